/*
 * pattern.h: the registry of pattern kinds a rule's left-hand side may use
 * (facts, objects), the words reserved for conditional elements, and the
 * parser of the constraints of one pattern field or slot that every kind
 * uses.
 */
#ifndef VORLA_PATTERN_H
#define VORLA_PATTERN_H

#include <stdio.h>

#include "setup.h"

/* Sets out the record of callbacks through which a pattern kind joins in rule parsing, network
   building and code generation, and the functions that use it. A kind registers once with
   AddPatternParser and is then found by name, by position or by walking ListOfPatternParsers.
   RestrictionParse is the shared service the kinds call from their own parsers, and the reserved
   words are kept in a separate list. */
struct lhsParseNode;
struct expr;
struct token;
struct symbolHashNode;
struct constraintRecord;
struct patternEntityRecord;
struct patternNodeHeader;
struct patternEntity;

VORLA_BEGIN_C

#define MAX_POSITIONS 8

#define COLON_CONSTRAINT 93
#define EQUALS_CONSTRAINT 94

struct patternParser {
  const char *name;
  /* May be NULL for a kind without entities, which GetNextPatternEntity then skips. */
  struct patternEntityRecord *entity;
  /* The order of registration, from 0 to MAX_POSITIONS - 1. GetPatternParser and DetachPattern
     take this number, which says nothing about the kind's place in the priority list. */
  int position;
  int (*recognize)(struct symbolHashNode *);
  struct lhsParseNode *(*parse)(const char *, struct token *);
  /* Optional; TRUE makes PostPatternAnalysis stop and answer TRUE. */
  int (*postAnalysis)(struct lhsParseNode *);
  struct patternNodeHeader *(*addPattern)(struct lhsParseNode *);
  /* Optional; called by DetachPattern once the header's alpha memory has been emptied. */
  void (*removePattern)(struct patternNodeHeader *);
  struct expr *(*genJNConstant)(struct lhsParseNode *);
  void (*replaceJNGetvar)(struct expr *, struct lhsParseNode *);
  struct expr *(*genJNGetvar)(struct lhsParseNode *);
  struct expr *(*genJNCompare)(struct lhsParseNode *, struct lhsParseNode *);
  struct expr *(*genPNConstant)(struct lhsParseNode *);
  void (*replacePNGetfield)(struct expr *, struct lhsParseNode *);
  struct expr *(*genPNGetfield)(struct lhsParseNode *);
  struct expr *(*genPNCompare)(struct lhsParseNode *, struct lhsParseNode *);
  void (*returnUserData)(void *);
  void *(*copyUserData)(void *);
  void (*markIRPattern)(struct patternNodeHeader *, int);
  void (*incrementalReset)(void);
  struct lhsParseNode *(*initialPattern)(void);
  void (*codeReference)(void *, FILE *, int, int);
  /* Higher values stand earlier in the list. */
  int priority;
  struct patternParser *next;
};

struct reservedPatternSymbol {
  const char *theSymbol;
  /* The one construct allowed to use the word, or NULL when it is closed to all. Both strings are
     kept by pointer and must stay valid. */
  const char *reservedBy;
  struct reservedPatternSymbol *next;
};

/* Sorted by priority, highest first; extended only through AddPatternParser, which also fills the
   array of positions. */
extern struct patternParser *ListOfPatternParsers;

/* Returns FALSE when all MAX_POSITIONS places are taken. There is no call to withdraw a kind
   again. */
int AddPatternParser(const char *name, int priority, struct patternEntityRecord *entity,
                     int (*recognize)(struct symbolHashNode *),
                     struct lhsParseNode *(*parse)(const char *, struct token *),
                     int (*postAnalysis)(struct lhsParseNode *),
                     struct patternNodeHeader *(*addPattern)(struct lhsParseNode *),
                     void (*removePattern)(struct patternNodeHeader *),
                     struct expr *(*genJNConstant)(struct lhsParseNode *),
                     void (*replaceJNGetvar)(struct expr *, struct lhsParseNode *),
                     struct expr *(*genJNGetvar)(struct lhsParseNode *),
                     struct expr *(*genJNCompare)(struct lhsParseNode *, struct lhsParseNode *),
                     struct expr *(*genPNConstant)(struct lhsParseNode *),
                     void (*replacePNGetfield)(struct expr *, struct lhsParseNode *),
                     struct expr *(*genPNGetfield)(struct lhsParseNode *),
                     struct expr *(*genPNCompare)(struct lhsParseNode *, struct lhsParseNode *),
                     void (*returnUserData)(void *), void *(*copyUserData)(void *),
                     void (*markIRPattern)(struct patternNodeHeader *, int),
                     void (*incrementalReset)(void),
                     struct lhsParseNode *(*initialPattern)(void),
                     void (*codeReference)(void *, FILE *, int, int));
struct patternParser *FindPatternParser(const char *name);
struct patternParser *GetPatternParser(int position);
/* Start with *theParser NULL and pass both values back unchanged; FALSE means that no entity of
   any kind is left. */
int GetNextPatternEntity(struct patternParser **theParser, struct patternEntity **theEntity);
void DetachPattern(int position, struct patternNodeHeader *theHeader);
int PostPatternAnalysis(struct lhsParseNode *theLHS);
void PatternNodeHeaderToCode(FILE *fp, struct patternNodeHeader *theHeader, int imageID,
                             int maxIndices);
struct reservedPatternSymbol *AddReservedPatternSymbol(const char *theSymbol,
                                                        const char *reservedBy);
/* TRUE when the word is closed to checkingConstruct; a NULL construct is refused every listed
   word. */
int ReservedPatternSymbol(const char *theSymbol, const char *checkingConstruct);
void ReservedPatternSymbolErrorMsg(const char *theSymbol, const char *usedAs);
/* On entry the token must already be the first of the field or slot. The constraint record may be
   NULL, and the nodes returned can point to it, so it must outlive them. */
struct lhsParseNode *RestrictionParse(const char *readSource, struct token *theToken,
                                      int multifieldSlot, struct symbolHashNode *theSlot,
                                      int slotNumber, struct constraintRecord *theConstraints,
                                      int position);

/* The fuzzy deftemplate of the template pattern being parsed (none for
   other templates). */
extern struct deftemplate *FuzzyDeftemplate;

VORLA_END_C

#endif
