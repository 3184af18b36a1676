/*
 * objrtbin.cpp: the object pattern network in a binary image. Data block:
 * the alpha nodes in the order of the terminal list, then the pattern
 * nodes in pre-order (a node, the nodes below it, then those to its
 * right). In that order a node's first child comes right after it, its
 * right sibling later and its parent and left sibling earlier; the checks
 * hold the links to that, which also keeps every walk of the network
 * finite.
 */
#include "objrtbin.h"

#include <vector>

#include "atombin.h"
#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "expressn.h"
#include "exprnbin.h"
#include "memory.h"
#include "network.h"
#include "objrtbld.h"
#include "rulebin.h"
#include "symbol.h"

/* An alpha node record: the pattern node header, its class and slot bit
   maps, the last pattern node of its pattern and the next alpha nodes of
   its group and of all terminals (-1 for none). */
constexpr BinaryField ALPHA_CLASSES = BinaryFieldAfter(BSAVE_PATTERN_HEADER_FIELD, BINARY_INT32_WIDTH);
// Each offset follows from the end of the field before it. BsaveObjectPatterns writes the fields
// one after another without using these offsets, so both must keep the same order.
constexpr BinaryField ALPHA_SLOTS = BinaryFieldAfter(ALPHA_CLASSES, BINARY_INT32_WIDTH);
constexpr BinaryField ALPHA_PATTERN = BinaryFieldAfter(ALPHA_SLOTS, BINARY_INT32_WIDTH);
constexpr BinaryField ALPHA_NEXT_IN_GROUP = BinaryFieldAfter(ALPHA_PATTERN, BINARY_INT32_WIDTH);
constexpr BinaryField ALPHA_NEXT_TERMINAL = BinaryFieldAfter(ALPHA_NEXT_IN_GROUP, BINARY_INT32_WIDTH);
constexpr long ALPHA_RECORD_SIZE = (long) ALPHA_NEXT_TERMINAL.End();
// The pattern header takes 5 bytes and the five 32-bit fields 20. A change in a field's width
// stops the build here instead of silently shifting every record in the file.
static_assert(ALPHA_RECORD_SIZE == 25, "the object alpha node record is 25 bytes");

/* An object pattern node record: its flags with the field it tests, the
   fields it leaves, its slot, the hashed expression index of its test, its
   four neighbours and its alpha node (-1 for none). */
constexpr BinaryField PATTERN_FLAGS{0, BINARY_INT16_WIDTH};
constexpr BinaryField PATTERN_LEAVE = BinaryFieldAfter(PATTERN_FLAGS, BINARY_BYTE_WIDTH);
constexpr BinaryField PATTERN_SLOT = BinaryFieldAfter(PATTERN_LEAVE, BINARY_INT16_WIDTH);
constexpr BinaryField PATTERN_TEST = BinaryFieldAfter(PATTERN_SLOT, BINARY_INT32_WIDTH);
constexpr BinaryField PATTERN_NEXT_LEVEL = BinaryFieldAfter(PATTERN_TEST, BINARY_INT32_WIDTH);
constexpr BinaryField PATTERN_LAST_LEVEL = BinaryFieldAfter(PATTERN_NEXT_LEVEL, BINARY_INT32_WIDTH);
constexpr BinaryField PATTERN_LEFT = BinaryFieldAfter(PATTERN_LAST_LEVEL, BINARY_INT32_WIDTH);
constexpr BinaryField PATTERN_RIGHT = BinaryFieldAfter(PATTERN_LEFT, BINARY_INT32_WIDTH);
constexpr BinaryField PATTERN_ALPHA = BinaryFieldAfter(PATTERN_RIGHT, BINARY_INT32_WIDTH);
constexpr long PATTERN_RECORD_SIZE = (long) PATTERN_ALPHA.End();
// 2 bytes of flags, 1 for the fields left, 2 for the slot and six 32-bit fields make 29.
static_assert(PATTERN_RECORD_SIZE == 29, "the object pattern node record is 29 bytes");

namespace {

struct Counts {
  long alphas = 0, patterns = 0;
};

// Kept apart because an image can be written or checked while the counts of a loaded one are still
// needed to release its arrays.
Counts Saved, Checked, Loaded;
/* The node records of the image being checked. */
const unsigned char *CheckedAlphaRecords = NULL;
// Set only after every check has passed, and used by BloadCheckObjectPatternReads to go over the
// tests again.
const unsigned char *CheckedPatternRecords = NULL;
OBJECT_ALPHA_NODE *AlphaArray = NULL;
OBJECT_PATTERN_NODE *PatternArray = NULL;

// Gives the pre-order successor without a stack: down if possible, otherwise right, otherwise up
// until an ancestor has a right sibling. If A has children B and C and right sibling D, the walk
// is A, B, C, D. The node passed in must not be NULL.
OBJECT_PATTERN_NODE *NextNode(OBJECT_PATTERN_NODE *n)
{
  if (n->nextLevel != NULL) return n->nextLevel;
  while (n != NULL) {
    if (n->rightNode != NULL) return n->rightNode;
    n = n->lastLevel;
  }
  return NULL;
}

template <typename Action>
void ForEachPatternNode(Action action)
{
  for (OBJECT_PATTERN_NODE *n = ObjectNetworkPointer(); n != NULL; n = NextNode(n)) action(n);
}

template <typename Action>
void ForEachAlphaNode(Action action)
{
  for (OBJECT_ALPHA_NODE *a = ObjectNetworkTerminalPointer(); a != NULL; a = a->nxtTerminal) action(a);
}

// Valid only after FindObjectPatterns has numbered the nodes; a missing node becomes -1 in the
// record.
long AlphaIndex(OBJECT_ALPHA_NODE *a) { return (a == NULL) ? -1L : (long) a->bsaveID; }
long PatternIndex(OBJECT_PATTERN_NODE *n) { return (n == NULL) ? -1L : (long) n->bsaveID; }
long AtomOf(BITMAP_HN *atom) { return (atom == NULL) ? -1L : (long) atom->atomIndex; }

// Numbers both kinds of node in the order BsaveObjectPatterns writes them, so that links can be
// stored as record numbers, and marks the bit maps the records refer to as needed in the image. A
// node's class map must exist; its slot map may be missing.
void FindObjectPatterns(void)
{
  Saved = Counts();
  ForEachAlphaNode([](OBJECT_ALPHA_NODE *a) {
    a->bsaveID = (unsigned int) Saved.alphas++;
    a->classbmp->neededSymbol = TRUE;
    if (a->slotbmp != NULL) a->slotbmp->neededSymbol = TRUE;
  });
  ForEachPatternNode([](OBJECT_PATTERN_NODE *n) { n->bsaveID = (unsigned int) Saved.patterns++; });
  // The block length is a signed 32-bit number, so the total is computed in 64 bits and refused
  // when larger. With pattern nodes alone, the limit is 2147483647 / 29, or 74051160 nodes.
  if ((long long) Saved.alphas * ALPHA_RECORD_SIZE + (long long) Saved.patterns * PATTERN_RECORD_SIZE >
      INT32_MAX)
    BsaveValueTooLarge("more object pattern nodes than an image can hold");
}

void BsaveStorage(FILE *file)
{
  // The length of the block: two 32-bit counts.
  BinaryPutInt32(file, 8);
  BinaryPutInt32(file, Saved.alphas);
  BinaryPutInt32(file, Saved.patterns);
}

void BsaveObjectPatterns(FILE *file)
{
  BinaryPutInt32(file, (long long) Saved.alphas * ALPHA_RECORD_SIZE +
                           (long long) Saved.patterns * PATTERN_RECORD_SIZE);
  ForEachAlphaNode([file](OBJECT_ALPHA_NODE *a) {
    struct bsavePatternHeader header;
    AssignBsavePatternHeaderValues(&header, &a->header);
    BinaryPutPatternHeader(file, &header);
    BinaryPutInt32(file, AtomOf(a->classbmp));
    BinaryPutInt32(file, AtomOf(a->slotbmp));
    BinaryPutInt32(file, PatternIndex(a->patternNode));
    BinaryPutInt32(file, AlphaIndex(a->nxtInGroup));
    BinaryPutInt32(file, AlphaIndex(a->nxtTerminal));
  });
  ForEachPatternNode([file](OBJECT_PATTERN_NODE *n) {
    // Bit 0 is the multifield flag, bit 1 the end-of-slot flag and the field number starts at bit
    // 2. A multifield node for field 3 that doesn't end its slot is stored as 1 + 12 = 13, which
    // RefreshPattern splits back into 1, 0 and 3.
    BinaryPutUInt16(file, (long) (n->multifieldNode | (n->endSlot << 1) | (n->whichField << 2)));
    BinaryPutByte(file, n->leaveFields);
    BinaryPutInt16(file, n->slotNameID);
    BinaryPutInt32(file, HashedExpressionIndex(n->networkTest));
    BinaryPutInt32(file, PatternIndex(n->nextLevel));
    BinaryPutInt32(file, PatternIndex(n->lastLevel));
    BinaryPutInt32(file, PatternIndex(n->leftNode));
    BinaryPutInt32(file, PatternIndex(n->rightNode));
    BinaryPutInt32(file, AlphaIndex(n->alphaNode));
  });
}

/* ---- checks ---- */

int CheckStorage(void)
{
  struct binaryInput *input = BloadInput();
  Checked = Counts();
  // Cleared first, so that if this image fails a check, the records of an earlier one are not
  // examined in its place.
  CheckedAlphaRecords = NULL;
  CheckedPatternRecords = NULL;
  if (!BloadCheckBlockSize(8)) return FALSE;
  Checked.alphas = BinaryGetInt32(input);
  Checked.patterns = BinaryGetInt32(input);
  /* Every alpha node hangs below a pattern node. */
  return (Checked.alphas >= 0) && (Checked.patterns >= 0) && ((Checked.alphas == 0) || (Checked.patterns > 0));
}

/* A bit map the network tests ids against: its maximum id and a byte for
   every eight ids up to it. */
bool UsableBitMap(long index)
{
  const unsigned char *bytes;
  int length = CheckedBitMapBytes(index, &bytes);
  if (length < 2) return false;
  // The map starts with its maximum id, low byte first. A maximum of 20 needs ids 0 to 20, thus 20
  // / 8 + 1 = 3 bytes after the 2 of the maximum, 5 in all.
  unsigned maxid = (unsigned) (bytes[0] | (bytes[1] << 8));
  return (size_t) length >= 2 + (size_t) maxid / 8 + 1;
}

// A link is either absent or points strictly past the node and within the records. Following such
// links always moves forward, so they can't form a loop.
bool Later(long link, long node, long count) { return (link == -1) || ((link > node) && (link < count)); }
bool Earlier(long link, long node) { return (link == -1) || ((link >= 0) && (link < node)); }

// Checks the records in place, without building any node. The counts come from CheckStorage, and
// the block must be exactly as long as they imply. Alpha records are checked first because the
// pattern checks look up the pattern number of an alpha node.
int CheckObjectPatterns(void)
{
  struct binaryInput *input = BloadInput();
  long long expected =
      (long long) Checked.alphas * ALPHA_RECORD_SIZE + (long long) Checked.patterns * PATTERN_RECORD_SIZE;
  // The sum is compared in 64 bits before it is narrowed to long, so large counts can't wrap round
  // to a plausible size.
  if ((expected > INT32_MAX) || !BloadCheckBlockSize((long) expected)) return FALSE;
  const unsigned char *alphas = BinaryGetBytes(input, (size_t) Checked.alphas * ALPHA_RECORD_SIZE);
  const unsigned char *patterns = BinaryGetBytes(input, (size_t) Checked.patterns * PATTERN_RECORD_SIZE);
  if (input->failed) return FALSE;

  auto alphaPattern = [alphas](long a) { return BinaryDecodeInt32(alphas + a * ALPHA_RECORD_SIZE, ALPHA_PATTERN); };
  for (long a = 0; a < Checked.alphas; a++) {
    const unsigned char *record = alphas + a * ALPHA_RECORD_SIZE;
    long slotMap = BinaryDecodeInt32(record, ALPHA_SLOTS);
    long pattern = BinaryDecodeInt32(record, ALPHA_PATTERN);
    long group = BinaryDecodeInt32(record, ALPHA_NEXT_IN_GROUP);
    if (!BloadCheckPatternHeader(record) || !BloadCheckBitMapIndex(BinaryDecodeInt32(record, ALPHA_CLASSES)) ||
        !UsableBitMap(BinaryDecodeInt32(record, ALPHA_CLASSES)) ||
        ((slotMap != -1) && (!BloadCheckBitMapIndex(slotMap) || !UsableBitMap(slotMap))) ||
        (pattern < 0) || (pattern >= Checked.patterns))
      return FALSE;
    /* The terminal list is the order of the records. */
    if (BinaryDecodeInt32(record, ALPHA_NEXT_TERMINAL) != ((a + 1 == Checked.alphas) ? -1 : a + 1)) return FALSE;
    // Alpha nodes of one group belong to the same pattern node, so a group link must lead to a
    // record with the same pattern number.
    if ((group != -1) && ((group < 0) || (group >= Checked.alphas) || (alphaPattern(group) != pattern)))
      return FALSE;
  }
  /* Each group of alpha nodes is a chain that ends. */
  std::vector<unsigned char> state((size_t) Checked.alphas, 0);
  for (long start = 0; start < Checked.alphas; start++) {
    std::vector<long> path;
    long a = start;
    while ((a >= 0) && (state[(size_t) a] == 0)) {
      state[(size_t) a] = 1;
      path.push_back(a);
      a = BinaryDecodeInt32(alphas + a * ALPHA_RECORD_SIZE, ALPHA_NEXT_IN_GROUP);
    }
    // Running into the current chain is a loop: 0 to 1 and back to 0 meets state 1 again. Running
    // into state 2 joins a chain already shown to end, so each record is followed only once
    // overall.
    if ((a >= 0) && (state[(size_t) a] == 1)) return FALSE;
    for (long p : path) state[(size_t) p] = 2;
  }

  for (long n = 0; n < Checked.patterns; n++) {
    const unsigned char *record = patterns + n * PATTERN_RECORD_SIZE;
    long nextLevel = BinaryDecodeInt32(record, PATTERN_NEXT_LEVEL);
    long alpha = BinaryDecodeInt32(record, PATTERN_ALPHA);
    // A first child must be the very next record and still inside the array. Parent and left
    // sibling must come earlier and the right sibling later, as pre-order demands.
    if ((BinaryDecodeInt16(record, PATTERN_SLOT) < 0) ||
        !BloadCheckExpressionIndex(BinaryDecodeInt32(record, PATTERN_TEST)) ||
        ((nextLevel != -1) && (nextLevel != n + 1)) || (nextLevel >= Checked.patterns) ||
        !Earlier(BinaryDecodeInt32(record, PATTERN_LAST_LEVEL), n) ||
        !Earlier(BinaryDecodeInt32(record, PATTERN_LEFT), n) ||
        !Later(BinaryDecodeInt32(record, PATTERN_RIGHT), n, Checked.patterns))
      return FALSE;
    // The link must agree from both sides: the alpha node named here has to name this pattern node
    // as its own.
    if ((alpha != -1) && ((alpha < 0) || (alpha >= Checked.alphas) || (alphaPattern(alpha) != n)))
      return FALSE;
  }
  if ((Checked.patterns > 0) &&
      ((BinaryDecodeInt32(patterns, PATTERN_LAST_LEVEL) != -1) || (BinaryDecodeInt32(patterns, PATTERN_LEFT) != -1)))
    return FALSE;
  CheckedAlphaRecords = alphas;
  CheckedPatternRecords = patterns;
  return TRUE;
}

/* ---- loading ---- */

void BloadStorage(void)
{
  // Relies on CheckStorage having accepted the block. The arrays are allocated here but filled
  // only by BloadObjectPatterns, and a count of zero leaves the pointer NULL.
  struct binaryInput *input = BloadInput();
  BinaryGetInt32(input);
  Loaded.alphas = BinaryGetInt32(input);
  Loaded.patterns = BinaryGetInt32(input);
  AlphaArray = (Loaded.alphas == 0)
                   ? NULL
                   : (OBJECT_ALPHA_NODE *) BloadAllocate(sizeof(OBJECT_ALPHA_NODE) * (size_t) Loaded.alphas);
  PatternArray = (Loaded.patterns == 0) ? NULL
                                        : (OBJECT_PATTERN_NODE *) BloadAllocate(sizeof(OBJECT_PATTERN_NODE) *
                                                                                 (size_t) Loaded.patterns);
}

// Turns a record number into an address in the array. The node there may not be filled in yet,
// which is fine for storing links, but it must not be read before all records are refreshed.
OBJECT_ALPHA_NODE *AlphaPointer(long index) { return (index < 0) ? NULL : &AlphaArray[index]; }
OBJECT_PATTERN_NODE *PatternPointer(long index) { return (index < 0) ? NULL : &PatternArray[index]; }

// Each reference from an alpha node takes its own count on the bit map, which
// ClearBloadedObjectPatterns gives back.
BITMAP_HN *HeldBitMap(long index)
{
  if (index < 0) return NULL;
  IncrementBitMapCount(BitMapArray[index]);
  return BitMapArray[index];
}

void RefreshAlpha(const unsigned char *record, long index)
{
  OBJECT_ALPHA_NODE *a = &AlphaArray[index];
  struct bsavePatternHeader header;
  BinaryDecodePatternHeader(record, &header);
  UpdatePatternNodeHeader(&a->header, &header);
  // Matching state is not part of the record, so it starts from zero for a loaded node.
  a->matchTimeTag = 0;
  a->classbmp = HeldBitMap(BinaryDecodeInt32(record, ALPHA_CLASSES));
  a->slotbmp = HeldBitMap(BinaryDecodeInt32(record, ALPHA_SLOTS));
  a->patternNode = PatternPointer(BinaryDecodeInt32(record, ALPHA_PATTERN));
  a->nxtInGroup = AlphaPointer(BinaryDecodeInt32(record, ALPHA_NEXT_IN_GROUP));
  a->nxtTerminal = AlphaPointer(BinaryDecodeInt32(record, ALPHA_NEXT_TERMINAL));
  a->bsaveID = 0;
}

void RefreshPattern(const unsigned char *record, long index)
{
  OBJECT_PATTERN_NODE *n = &PatternArray[index];
  // Takes apart the packed flags from BsaveObjectPatterns; the field number is read from eight
  // bits.
  int flags = BinaryDecodeUInt16(record, PATTERN_FLAGS);
  n->blocked = 0;
  n->multifieldNode = flags & 1;
  n->endSlot = (flags >> 1) & 1;
  n->whichField = (unsigned short) ((flags >> 2) & 0xFF);
  n->leaveFields = (unsigned short) BinaryDecodeByte(record, PATTERN_LEAVE);
  n->matchTimeTag = 0;
  n->slotNameID = (short) BinaryDecodeInt16(record, PATTERN_SLOT);
  n->networkTest = BloadExpressionPointer(BinaryDecodeInt32(record, PATTERN_TEST));
  n->nextLevel = PatternPointer(BinaryDecodeInt32(record, PATTERN_NEXT_LEVEL));
  n->lastLevel = PatternPointer(BinaryDecodeInt32(record, PATTERN_LAST_LEVEL));
  n->leftNode = PatternPointer(BinaryDecodeInt32(record, PATTERN_LEFT));
  n->rightNode = PatternPointer(BinaryDecodeInt32(record, PATTERN_RIGHT));
  n->alphaNode = AlphaPointer(BinaryDecodeInt32(record, PATTERN_ALPHA));
  n->bsaveID = 0;
}

void BloadObjectPatterns(void)
{
  long size = BinaryGetInt32(BloadInput());
  if (size == 0) return;
  // Reads the two runs of records in the order they were written, alpha nodes first. Each record
  // is decoded into the array element with the same number.
  BloadandRefresh(Loaded.alphas, ALPHA_RECORD_SIZE, RefreshAlpha);
  BloadandRefresh(Loaded.patterns, PATTERN_RECORD_SIZE, RefreshPattern);
  // Record 0 is the first terminal and pattern record 0 the first node of the network, so the
  // array starts serve as the heads of both. Without alpha nodes the terminal list is NULL.
  SetObjectNetworkTerminalPointer(AlphaArray);
  SetObjectNetworkPointer(PatternArray);
}

void ClearBloadedObjectPatterns(void)
{
  // The bit maps are released while the nodes can still be read, before the arrays are freed.
  for (long a = 0; (AlphaArray != NULL) && (a < Loaded.alphas); a++) {
    if (AlphaArray[a].classbmp != NULL) DecrementBitMapCount(AlphaArray[a].classbmp);
    if (AlphaArray[a].slotbmp != NULL) DecrementBitMapCount(AlphaArray[a].slotbmp);
  }
  if (AlphaArray != NULL) BloadFree(AlphaArray, sizeof(OBJECT_ALPHA_NODE) * (size_t) Loaded.alphas);
  if (PatternArray != NULL) BloadFree(PatternArray, sizeof(OBJECT_PATTERN_NODE) * (size_t) Loaded.patterns);
  AlphaArray = NULL;
  PatternArray = NULL;
  // Reset only after the arrays are freed, since their sizes are computed from these counts.
  Loaded = Counts();
  // The network must not keep pointing into the freed arrays.
  SetObjectNetworkPointer(NULL);
  SetObjectNetworkTerminalPointer(NULL);
}

}  // namespace

extern "C" {

// Works on the records kept by CheckObjectPatterns and accepts an image for which there are none.
// Checks what each pattern node's test reads, then reports to each entry join that it is fed by an
// object pattern; the first refusal ends it with FALSE.
int BloadCheckObjectPatternReads(void)
{
  struct bloadReads reads = {BLOAD_READS_PATTERN, BLOAD_OBJECT_PATTERN, 0, FALSE, NULL};
  for (long n = 0; (CheckedPatternRecords != NULL) && (n < Checked.patterns); n++)
    if (!BloadCheckExpressionReads(
            BinaryDecodeInt32(CheckedPatternRecords + n * PATTERN_RECORD_SIZE, PATTERN_TEST), &reads))
      return FALSE;
  for (long a = 0; (CheckedAlphaRecords != NULL) && (a < Checked.alphas); a++) {
    // The pattern header lies at the start of the alpha record, so its field can be decoded
    // directly from the record's address. An alpha node without an entry join has -1 and is
    // skipped.
    long entryJoin = BinaryDecodeInt32(CheckedAlphaRecords + a * ALPHA_RECORD_SIZE, PATTERN_HEADER_ENTRY_JOIN);
    if ((entryJoin != -1) && !BloadNoteJoinPattern(entryJoin, BLOAD_OBJECT_PATTERN)) return FALSE;
  }
  return TRUE;
}

void SetupObjectPatternsBload(void)
{
  // The count, write, load and clear steps are registered under one name, and the checks are
  // attached to that same name, so the two strings must match.
  AddBinaryItem("object patterns", 0, FindObjectPatterns, NULL, BsaveStorage, BsaveObjectPatterns,
                BloadStorage, BloadObjectPatterns, ClearBloadedObjectPatterns);
  AddBinaryItemChecks("object patterns", CheckStorage, CheckObjectPatterns, FALSE);
}

}  // extern "C"
