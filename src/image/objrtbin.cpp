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

#define ALPHA_RECORD_SIZE 25
#define PATTERN_RECORD_SIZE 29

namespace {

struct Counts {
  long alphas = 0, patterns = 0;
};

Counts Saved, Checked, Loaded;
/* The node records of the image being checked. */
const unsigned char *CheckedAlphaRecords = NULL;
const unsigned char *CheckedPatternRecords = NULL;
OBJECT_ALPHA_NODE *AlphaArray = NULL;
OBJECT_PATTERN_NODE *PatternArray = NULL;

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

long AlphaIndex(OBJECT_ALPHA_NODE *a) { return (a == NULL) ? -1L : (long) a->bsaveID; }
long PatternIndex(OBJECT_PATTERN_NODE *n) { return (n == NULL) ? -1L : (long) n->bsaveID; }
long AtomOf(BITMAP_HN *atom) { return (atom == NULL) ? -1L : (long) atom->atomIndex; }

void FindObjectPatterns(void)
{
  Saved = Counts();
  ForEachAlphaNode([](OBJECT_ALPHA_NODE *a) {
    a->bsaveID = (unsigned int) Saved.alphas++;
    a->classbmp->neededSymbol = TRUE;
    if (a->slotbmp != NULL) a->slotbmp->neededSymbol = TRUE;
  });
  ForEachPatternNode([](OBJECT_PATTERN_NODE *n) { n->bsaveID = (unsigned int) Saved.patterns++; });
  if ((long long) Saved.alphas * ALPHA_RECORD_SIZE + (long long) Saved.patterns * PATTERN_RECORD_SIZE >
      INT32_MAX)
    BsaveValueTooLarge("more object pattern nodes than an image can hold");
}

void BsaveStorage(FILE *file)
{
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
  unsigned maxid = (unsigned) (bytes[0] | (bytes[1] << 8));
  return (size_t) length >= 2 + (size_t) maxid / 8 + 1;
}

bool Later(long link, long node, long count) { return (link == -1) || ((link > node) && (link < count)); }
bool Earlier(long link, long node) { return (link == -1) || ((link >= 0) && (link < node)); }

int CheckObjectPatterns(void)
{
  struct binaryInput *input = BloadInput();
  long long expected =
      (long long) Checked.alphas * ALPHA_RECORD_SIZE + (long long) Checked.patterns * PATTERN_RECORD_SIZE;
  if ((expected > INT32_MAX) || !BloadCheckBlockSize((long) expected)) return FALSE;
  const unsigned char *alphas = BinaryGetBytes(input, (size_t) Checked.alphas * ALPHA_RECORD_SIZE);
  const unsigned char *patterns = BinaryGetBytes(input, (size_t) Checked.patterns * PATTERN_RECORD_SIZE);
  if (input->failed) return FALSE;

  auto alphaPattern = [alphas](long a) { return BinaryDecodeInt32(alphas + a * ALPHA_RECORD_SIZE + 13); };
  for (long a = 0; a < Checked.alphas; a++) {
    const unsigned char *record = alphas + a * ALPHA_RECORD_SIZE;
    long slotMap = BinaryDecodeInt32(record + 9);
    long pattern = BinaryDecodeInt32(record + 13);
    long group = BinaryDecodeInt32(record + 17);
    if (!BloadCheckPatternHeader(record) || !BloadCheckBitMapIndex(BinaryDecodeInt32(record + 5)) ||
        !UsableBitMap(BinaryDecodeInt32(record + 5)) ||
        ((slotMap != -1) && (!BloadCheckBitMapIndex(slotMap) || !UsableBitMap(slotMap))) ||
        (pattern < 0) || (pattern >= Checked.patterns))
      return FALSE;
    /* The terminal list is the order of the records. */
    if (BinaryDecodeInt32(record + 21) != ((a + 1 == Checked.alphas) ? -1 : a + 1)) return FALSE;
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
      a = BinaryDecodeInt32(alphas + a * ALPHA_RECORD_SIZE + 17);
    }
    if ((a >= 0) && (state[(size_t) a] == 1)) return FALSE;
    for (long p : path) state[(size_t) p] = 2;
  }

  for (long n = 0; n < Checked.patterns; n++) {
    const unsigned char *record = patterns + n * PATTERN_RECORD_SIZE;
    long nextLevel = BinaryDecodeInt32(record + 9);
    long alpha = BinaryDecodeInt32(record + 25);
    if ((BinaryDecodeInt16(record + 3) < 0) || !BloadCheckExpressionIndex(BinaryDecodeInt32(record + 5)) ||
        ((nextLevel != -1) && (nextLevel != n + 1)) || (nextLevel >= Checked.patterns) ||
        !Earlier(BinaryDecodeInt32(record + 13), n) || !Earlier(BinaryDecodeInt32(record + 17), n) ||
        !Later(BinaryDecodeInt32(record + 21), n, Checked.patterns))
      return FALSE;
    if ((alpha != -1) && ((alpha < 0) || (alpha >= Checked.alphas) || (alphaPattern(alpha) != n)))
      return FALSE;
  }
  if ((Checked.patterns > 0) && ((BinaryDecodeInt32(patterns + 13) != -1) || (BinaryDecodeInt32(patterns + 17) != -1)))
    return FALSE;
  CheckedAlphaRecords = alphas;
  CheckedPatternRecords = patterns;
  return TRUE;
}

/* ---- loading ---- */

void BloadStorage(void)
{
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

OBJECT_ALPHA_NODE *AlphaPointer(long index) { return (index < 0) ? NULL : &AlphaArray[index]; }
OBJECT_PATTERN_NODE *PatternPointer(long index) { return (index < 0) ? NULL : &PatternArray[index]; }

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
  a->matchTimeTag = 0;
  a->classbmp = HeldBitMap(BinaryDecodeInt32(record + 5));
  a->slotbmp = HeldBitMap(BinaryDecodeInt32(record + 9));
  a->patternNode = PatternPointer(BinaryDecodeInt32(record + 13));
  a->nxtInGroup = AlphaPointer(BinaryDecodeInt32(record + 17));
  a->nxtTerminal = AlphaPointer(BinaryDecodeInt32(record + 21));
  a->bsaveID = 0;
}

void RefreshPattern(const unsigned char *record, long index)
{
  OBJECT_PATTERN_NODE *n = &PatternArray[index];
  int flags = BinaryDecodeUInt16(record);
  n->blocked = 0;
  n->multifieldNode = flags & 1;
  n->endSlot = (flags >> 1) & 1;
  n->whichField = (unsigned short) ((flags >> 2) & 0xFF);
  n->leaveFields = (unsigned short) BinaryDecodeByte(record + 2);
  n->matchTimeTag = 0;
  n->slotNameID = (short) BinaryDecodeInt16(record + 3);
  n->networkTest = BloadExpressionPointer(BinaryDecodeInt32(record + 5));
  n->nextLevel = PatternPointer(BinaryDecodeInt32(record + 9));
  n->lastLevel = PatternPointer(BinaryDecodeInt32(record + 13));
  n->leftNode = PatternPointer(BinaryDecodeInt32(record + 17));
  n->rightNode = PatternPointer(BinaryDecodeInt32(record + 21));
  n->alphaNode = AlphaPointer(BinaryDecodeInt32(record + 25));
  n->bsaveID = 0;
}

void BloadObjectPatterns(void)
{
  long size = BinaryGetInt32(BloadInput());
  if (size == 0) return;
  BloadandRefresh(Loaded.alphas, ALPHA_RECORD_SIZE, RefreshAlpha);
  BloadandRefresh(Loaded.patterns, PATTERN_RECORD_SIZE, RefreshPattern);
  SetObjectNetworkTerminalPointer(AlphaArray);
  SetObjectNetworkPointer(PatternArray);
}

void ClearBloadedObjectPatterns(void)
{
  for (long a = 0; (AlphaArray != NULL) && (a < Loaded.alphas); a++) {
    if (AlphaArray[a].classbmp != NULL) DecrementBitMapCount(AlphaArray[a].classbmp);
    if (AlphaArray[a].slotbmp != NULL) DecrementBitMapCount(AlphaArray[a].slotbmp);
  }
  if (AlphaArray != NULL) BloadFree(AlphaArray, sizeof(OBJECT_ALPHA_NODE) * (size_t) Loaded.alphas);
  if (PatternArray != NULL) BloadFree(PatternArray, sizeof(OBJECT_PATTERN_NODE) * (size_t) Loaded.patterns);
  AlphaArray = NULL;
  PatternArray = NULL;
  Loaded = Counts();
  SetObjectNetworkPointer(NULL);
  SetObjectNetworkTerminalPointer(NULL);
}

}  // namespace

extern "C" {

int BloadCheckObjectPatternReads(void)
{
  struct bloadReads reads = {BLOAD_READS_PATTERN, BLOAD_OBJECT_PATTERN, 0, FALSE, NULL};
  for (long n = 0; (CheckedPatternRecords != NULL) && (n < Checked.patterns); n++)
    if (!BloadCheckExpressionReads(BinaryDecodeInt32(CheckedPatternRecords + n * PATTERN_RECORD_SIZE + 5), &reads))
      return FALSE;
  for (long a = 0; (CheckedAlphaRecords != NULL) && (a < Checked.alphas); a++) {
    long entryJoin = BinaryDecodeInt32(CheckedAlphaRecords + a * ALPHA_RECORD_SIZE);
    if ((entryJoin != -1) && !BloadNoteJoinPattern(entryJoin, BLOAD_OBJECT_PATTERN)) return FALSE;
  }
  return TRUE;
}

void SetupObjectPatternsBload(void)
{
  AddBinaryItem("object patterns", 0, FindObjectPatterns, NULL, BsaveStorage, BsaveObjectPatterns,
                BloadStorage, BloadObjectPatterns, ClearBloadedObjectPatterns);
  AddBinaryItemChecks("object patterns", CheckStorage, CheckObjectPatterns, FALSE);
}

}  // extern "C"
