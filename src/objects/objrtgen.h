/*
 * objrtgen.h: the compact tests of object patterns. Each is an expression
 * node of one of twelve types whose value is a bitmap atom holding a small
 * packed record: which slot, which field and, in the join network, which
 * pattern of the partial match to read. The records are kept byte for byte
 * in images and generated C source.
 */
#ifndef VORLA_OBJRTGEN_H
#define VORLA_OBJRTGEN_H

#include "object.h"

struct lhsParseNode;
struct expr;
struct multifieldMarker;

VORLA_BEGIN_C

#define OBJ_GET_SLOT_PNVAR1 45
#define OBJ_GET_SLOT_PNVAR2 46
#define OBJ_GET_SLOT_JNVAR1 47
#define OBJ_GET_SLOT_JNVAR2 48
#define OBJ_SLOT_LENGTH 49
#define OBJ_PN_CONSTANT 50
#define OBJ_PN_CMP1 51
#define OBJ_JN_CMP1 52
#define OBJ_PN_CMP2 53
#define OBJ_JN_CMP2 54
#define OBJ_PN_CMP3 55
#define OBJ_JN_CMP3 56

/* TRUE for the compact fetches and tests of object patterns
   (OBJ_GET_SLOT_PNVAR1 through OBJ_JN_CMP3): they read the instances being
   matched and change nothing. */
#define IsObjectNetworkTestType(type) (((type) >= OBJ_GET_SLOT_PNVAR1) && ((type) <= OBJ_JN_CMP3))

/* The join test that compares two whole single-field slots of instances
   (OBJ_JN_CMP1, 6 bytes): a word of the right slot's slot-name id with the
   bit answered when the values are equal, a word of the left slot's id with
   the bit answered when they differ, then the right and left pattern
   numbers (1-based). A word is 15 bits of value, low byte first, and a flag
   in its top bit. */
#define IsObjectSlotEqualityJoinTest(type) ((type) == OBJ_JN_CMP1)
#define OBJ_JN_CMP1_RIGHT_SLOT 0
#define OBJ_JN_CMP1_LEFT_SLOT 2
/* The words of every comparison but OBJ_JN_CMP2 (below) whose flags are
   the bits answered when the values are equal and when they differ. */
#define OBJ_CMP_PASS_WORD 0
#define OBJ_CMP_FAIL_WORD 2
#define OBJ_JN_CMP1_RIGHT_PATTERN 4
#define OBJ_JN_CMP1_LEFT_PATTERN 5
#define OBJ_JN_CMP1_BYTES 6
static inline unsigned ObjectTestWord(const unsigned char *b)
{
  return (unsigned) (b[0] | ((b[1] & 0x7F) << 8));
}
static inline int ObjectTestWordFlag(const unsigned char *b) { return (b[1] & 0x80) != 0; }
static inline void ObjectTestPutWord(unsigned char *b, unsigned value15, int flag)
{
  unsigned w = (value15 & 0x7FFF) | (flag ? 0x8000 : 0);
  b[0] = (unsigned char) (w & 0xFF);
  b[1] = (unsigned char) (w >> 8);
}

/* The comparisons that involve a field of a multifield slot open with the
   same two words. OBJ_PN_CMP2 (5 bytes) and OBJ_JN_CMP2 (7 bytes): a field
   of a multifield slot against a whole single-field slot; the words hold
   the multifield slot's id with the bit answered when the values are
   equal, and the single-field slot's id with the from-start bit of the
   field (in the join form; the fail bit in the pattern form). OBJ_PN_CMP3
   (6 bytes) and OBJ_JN_CMP3 (8 bytes): two fields of multifield slots,
   with the words of OBJ_JN_CMP1. A field byte holds the field's offset in
   its low 7 bits and a flag in its top bit: whether the offset counts from
   the start, but in OBJ_JN_CMP2 the bit answered when the values differ.
   Pattern numbers are 1-based. */
#define OBJ_PN_CMP1_BYTES 4
#define OBJ_CMP2_MULTI_SLOT 0
#define OBJ_CMP2_SINGLE_SLOT 2
#define OBJ_PN_CMP2_FIELD 4
#define OBJ_PN_CMP2_BYTES 5
#define OBJ_JN_CMP2_MULTI_PATTERN 4
#define OBJ_JN_CMP2_SINGLE_PATTERN 5
#define OBJ_JN_CMP2_FIELD 6
#define OBJ_JN_CMP2_BYTES 7
#define OBJ_CMP3_RIGHT_SLOT 0
#define OBJ_CMP3_LEFT_SLOT 2
#define OBJ_PN_CMP3_RIGHT_FIELD 4
#define OBJ_PN_CMP3_LEFT_FIELD 5
#define OBJ_PN_CMP3_BYTES 6
#define OBJ_JN_CMP3_RIGHT_PATTERN 4
#define OBJ_JN_CMP3_LEFT_PATTERN 5
#define OBJ_JN_CMP3_RIGHT_FIELD 6
#define OBJ_JN_CMP3_LEFT_FIELD 7
#define OBJ_JN_CMP3_BYTES 8
static inline unsigned ObjectTestFieldOffset(unsigned char field) { return field & 0x7Fu; }
static inline int ObjectTestFieldFlag(unsigned char field) { return (field & 0x80) != 0; }
static inline unsigned char ObjectTestFieldByte(unsigned offset, int flag)
{
  return (unsigned char) (offset | (flag ? 0x80u : 0u));
}

/* The fetches of a slot value, 5 bytes each, open with a word of the
   slot's slot-name id. Form 1 (OBJ_GET_SLOT_PNVAR1, OBJ_GET_SLOT_JNVAR1):
   the instance itself (instance bit), a whole slot (whole-slot bit) or a
   field of a multifield slot found through the stretches its multifield
   variables bound (the field's index, 1-based); the word's flag is clear.
   Form 2 (OBJ_GET_SLOT_PNVAR2, OBJ_GET_SLOT_JNVAR2): a field or stretch at
   a fixed position. The word's flag counts from the start: the field comes
   after the number of fields in the offset of the before byte. That byte's
   flag counts from the end: the field comes before the number of fields
   in the after byte. With both flags set the fetch is the stretch between.
   The join forms name the pattern (1-based); the pattern forms leave that
   byte 0. */
#define OBJ_GET_SLOT_ID 0
#define OBJ_GET_SLOT_JNVAR1_PATTERN 2
#define OBJ_GET_SLOT_VAR1_FIELD 3
#define OBJ_GET_SLOT_VAR1_FLAGS 4
#define OBJ_GET_SLOT_VAR1_INSTANCE_BIT 0
#define OBJ_GET_SLOT_VAR1_WHOLE_SLOT_BIT 1
#define OBJ_GET_SLOT_VAR2_BEFORE 2
#define OBJ_GET_SLOT_VAR2_AFTER 3
#define OBJ_GET_SLOT_JNVAR2_PATTERN 4
#define OBJ_GET_SLOT_BYTES 5

/* OBJ_SLOT_LENGTH (2 bytes): a word of the least number of fields of a
   multifield slot, its flag set when the slot must have exactly that
   many. */
#define OBJ_SLOT_LENGTH_MINIMUM 0
#define OBJ_SLOT_LENGTH_BYTES 2

/* OBJ_PN_CONSTANT (2 bytes): a slot value against the constant argument.
   A field byte holds the field's offset in a multifield slot and, as its
   flag, the bit answered when the values are equal; the flags byte holds
   the bit answered when they differ, the fetch bit (the value comes from
   a fetch, the first argument, and the constant is the second) and the
   from-start bit of the offset (counted from the end when clear). */
#define OBJ_PN_CONSTANT_FIELD 0
#define OBJ_PN_CONSTANT_FLAGS 1
#define OBJ_PN_CONSTANT_FAIL_BIT 0
#define OBJ_PN_CONSTANT_FETCH_BIT 1
#define OBJ_PN_CONSTANT_FROM_START_BIT 2
#define OBJ_PN_CONSTANT_BYTES 2
static inline int ObjectConstantTestPassBit(const unsigned char *b)
{
  return ObjectTestFieldFlag(b[OBJ_PN_CONSTANT_FIELD]);
}

/* A bit of a flags byte, and the byte with that bit alone set. */
static inline int ObjectTestFlag(unsigned char flags, int bit) { return (flags >> bit) & 1; }
static inline unsigned char ObjectTestFlagMask(int bit) { return (unsigned char) (1u << bit); }

/* Largest values the packed records hold. */
#define OBJ_MAX_SLOT_ID 0x7FFF
#define OBJ_MAX_OFFSET 0x7F
#define OBJ_MAX_BYTE 0xFF
#define OBJ_MAX_LENGTH 0x7FFF

/* Set when a generated test could not hold one of its values; the rule
   being built is refused (after one message). */
extern int ObjectNetworkOverflow;

void InstallObjectPrimitives(void);

void ReplaceGetJNObjectValue(struct expr *theItem, struct lhsParseNode *theNode);
struct expr *GenGetJNObjectValue(struct lhsParseNode *theNode);
struct expr *ObjectJNVariableComparison(struct lhsParseNode *selfNode,
                                        struct lhsParseNode *referringNode);
struct expr *GenObjectPNConstantCompare(struct lhsParseNode *theNode);
void ReplaceGetPNObjectValue(struct expr *theItem, struct lhsParseNode *theNode);
struct expr *GenGetPNObjectValue(struct lhsParseNode *theNode);
struct expr *ObjectPNVariableComparison(struct lhsParseNode *selfNode,
                                        struct lhsParseNode *referringNode);
void GenObjectLengthTest(struct lhsParseNode *theNode);
void GenObjectZeroLengthTest(struct lhsParseNode *theNode);

/* The instance and markers of pattern (0-based) in the rows being joined. */
INSTANCE_RECORD *FindBoundInstance(unsigned patternIndex, struct multifieldMarker **markers);
/* The stored value of a slot (a slot-name id the class has), or none. */
INSTANCE_SLOT *ObjectSlotById(INSTANCE_RECORD *ins, unsigned slotId);

VORLA_END_C

#endif
