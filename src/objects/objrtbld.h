/*
 * objrtbld.h: object patterns in rules. The "objects" pattern kind parses
 * "(object ...)" patterns into the rule compiler's nodes with the set of
 * classes that can satisfy them (a class bitmap), and keeps every object
 * pattern in one shared network of pattern nodes (one level per tested
 * field) whose leaves carry alpha nodes: one per class bitmap and slot
 * bitmap, the entries of the join network.
 *
 * A bitmap (class or slot) is an unsigned 16-bit maximum id followed by
 * maximum / 8 + 1 bytes; bit (id mod 8) of byte (id div 8) is set for an
 * id in the set.
 */
#ifndef VORLA_OBJRTBLD_H
#define VORLA_OBJRTBLD_H

#include "object.h"
#include "network.h"

struct lhsParseNode;
struct symbolHashNode;
struct token;
struct expr;

VORLA_BEGIN_C

struct objectAlphaNode;

struct objectPatternNode {
  unsigned short blocked : 1;
  unsigned short multifieldNode : 1;
  unsigned short endSlot : 1;
  unsigned short whichField : 8;
  unsigned short leaveFields : 8;
  unsigned int matchTimeTag;
  short slotNameID;
  struct expr *networkTest;
  struct objectPatternNode *nextLevel;
  struct objectPatternNode *lastLevel;
  struct objectPatternNode *leftNode;
  struct objectPatternNode *rightNode;
  struct objectAlphaNode *alphaNode;
  unsigned int bsaveID;
};
typedef struct objectPatternNode OBJECT_PATTERN_NODE;

struct objectAlphaNode {
  struct patternNodeHeader header;
  unsigned int matchTimeTag;
  BITMAP_HN *classbmp;
  BITMAP_HN *slotbmp;
  OBJECT_PATTERN_NODE *patternNode;
  struct objectAlphaNode *nxtInGroup;
  struct objectAlphaNode *nxtTerminal;
  unsigned int bsaveID;
};
typedef struct objectAlphaNode OBJECT_ALPHA_NODE;

/* Working bitmaps: plain pool blocks of BitmapBytes(maximum) bytes. */
#define BitmapBytes(maxid) ((size_t) (maxid) / 8 + 3)
unsigned BitmapMaxId(const void *bitmap);
int BitmapTest(const void *bitmap, unsigned id);
void BitmapSet(void *bitmap, unsigned id);

extern OBJECT_PATTERN_NODE *ObjectNetworkRoot;
extern OBJECT_ALPHA_NODE *ObjectAlphaNodeList;

void SetupObjectPatternStuff(void);

/* Class bitmaps. */
void *MakeClassSet(int maxid, int fill);
void FillClassSet(void *set, int fill);
void FreeClassSet(void *set);
int ClassSetIsEmpty(void *set);
int ClassSetsEqual(void *a, void *b);
void IntersectClassSets(void *a, void *b);
void UniteClassSets(void *a, void *b);
void *TrimClassSet(void *set);

int RecognizeObjectPattern(struct symbolHashNode *word);
struct lhsParseNode *ParseObjectPattern(const char *readSource, struct token *theToken);
int FinishObjectPattern(struct lhsParseNode *thePattern);
struct lhsParseNode *MakeInitialObjectPattern(void);
struct expr *ReadMatchDelayActions(struct expr *callNode, const char *readSource);

/* The network. */
struct patternNodeHeader *AddObjectPatternToNetwork(struct lhsParseNode *thePattern);
void DropObjectPatternFromNetwork(struct patternNodeHeader *theHeader);
void *ShareClassSetAtom(void *atom);
void ReleaseClassSetAtom(void *atom);
void SetObjectPatternInitializeFlag(struct patternNodeHeader *theHeader, int value);
void MatchAllInstancesForNewRules(void);
void AdjustClassSetBusy(BITMAP_HN *classSet, int delta);
int SlotSetsIntersect(const void *a, const void *b);

OBJECT_PATTERN_NODE *ObjectNetworkPointer(void);
void SetObjectNetworkPointer(OBJECT_PATTERN_NODE *node);
OBJECT_ALPHA_NODE *ObjectNetworkTerminalPointer(void);
void SetObjectNetworkTerminalPointer(OBJECT_ALPHA_NODE *node);

VORLA_END_C

#endif
