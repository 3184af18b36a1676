/*
 * rulebin.h: the rules and the join network in a binary image, and the
 * pattern node header image through which the pattern networks attach
 * their terminal nodes to the joins.
 */
#ifndef VORLA_RULEBIN_H
#define VORLA_RULEBIN_H

#include <stdio.h>

#include "setup.h"

VORLA_BEGIN_C

struct patternNodeHeader;

/* The 5-byte pattern node header image. */
#define BSAVE_PATTERN_HEADER_SIZE 5
struct bsavePatternHeader {
  long entryJoin;
  unsigned int singlefieldNode : 1;
  unsigned int multifieldNode : 1;
  unsigned int stopNode : 1;
  unsigned int beginSlot : 1;
  unsigned int endSlot : 1;
};

void DefruleBinarySetup(void);
void *BloadDefruleModuleReference(int moduleIndex);
void AssignBsavePatternHeaderValues(struct bsavePatternHeader *theBsaveHeader,
                                    struct patternNodeHeader *theHeader);
void BinaryPutPatternHeader(FILE *file, const struct bsavePatternHeader *theBsaveHeader);
void BinaryDecodePatternHeader(const unsigned char *at, struct bsavePatternHeader *theBsaveHeader);
/* TRUE when the image's entry join is -1 or a join of the image being
   checked. */
int BloadCheckPatternHeader(const unsigned char *at);
/* While an image is checked, after the rules: a pattern network's check
   names the joins the pattern whose entry join is entryJoin enters, and
   what the pattern holds (the slot count of a fact pattern's deftemplate,
   or BLOAD_OBJECT_PATTERN). FALSE when a join is named twice, is joined
   from the right, or expects another kind of pattern. */
int BloadNoteJoinPattern(long entryJoin, long holds);
/* After the pattern networks have named their joins: every join is entered
   by a pattern or from the right, and the tests of the joins and the
   actions of the rules read only patterns their partial matches hold. */
int BloadCheckRuleReads(void);
void UpdatePatternNodeHeader(struct patternNodeHeader *theHeader,
                             const struct bsavePatternHeader *theBsaveHeader);

VORLA_END_C

#ifdef __cplusplus
#include "bsave.h"

/* The pattern node header image: the entry join (-1 for none), then the
   node's flags. */
constexpr BinaryField PATTERN_HEADER_ENTRY_JOIN{0, BINARY_INT32_WIDTH};
constexpr BinaryField PATTERN_HEADER_FLAGS = BinaryFieldAfter(PATTERN_HEADER_ENTRY_JOIN, BINARY_BYTE_WIDTH);
constexpr BinaryField BSAVE_PATTERN_HEADER_FIELD{0, BSAVE_PATTERN_HEADER_SIZE};
static_assert(PATTERN_HEADER_FLAGS.End() == BSAVE_PATTERN_HEADER_SIZE, "the pattern node header is 5 bytes");
#endif

#endif
