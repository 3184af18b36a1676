/*
 * factlhs.h: the parser of fact patterns in rule left-hand sides.
 */
#ifndef VORLA_FACTLHS_H
#define VORLA_FACTLHS_H

#include "setup.h"

/* Declares the fact pattern parsers, which return a chain of parse nodes, or NULL when the pattern
   is refused. FactPatternParse chooses between the sequence and deftemplate parsers;
   CreateInitialFactPattern builds its node without reading any source. */
struct lhsParseNode;
struct token;
struct symbolHashNode;
struct deftemplate;

VORLA_BEGIN_C

int FactPatternParserFind(struct symbolHashNode *theRelation);
struct lhsParseNode *FactPatternParse(const char *readSource, struct token *theToken);
struct lhsParseNode *SequenceRestrictionParse(const char *readSource, struct token *theToken);
struct lhsParseNode *DeftemplateLHSParse(const char *readSource,
                                         struct deftemplate *theDeftemplate);
struct lhsParseNode *CreateInitialFactPattern(void);

VORLA_END_C

#endif
