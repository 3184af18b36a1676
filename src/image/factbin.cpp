/*
 * factbin.cpp: the fact pattern network below every deftemplate in a
 * binary image. The nodes are numbered and written in pre-order, template
 * by template, so a node's children and right siblings always come after
 * it and its parent and left sibling before it; the checks rely on that to
 * refuse cyclic links.
 */
#include "factbin.h"

#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "expressn.h"
#include "exprnbin.h"
#include "factbld.h"
#include "factmch.h"
#include "memory.h"
#include "moduldef.h"
#include "network.h"
#include "rulebin.h"
#include "tmpltbin.h"
#include "tmpltdef.h"

#include <vector>

namespace {

/* A fact pattern node record: the pattern header, the slot and field it
   tests, the fields it leaves, the hashed expression index of its test and
   the indexes of its four neighbours (-1 for none). */
constexpr BinaryField NODE_HEADER{0, BSAVE_PATTERN_HEADER_SIZE};
// The offsets are chained, each field starting where the one before it ends. With the 28-byte
// total, three single bytes and five 4-byte integers leave 5 bytes for the header, so the slot is
// at 5, the test at 8 and the right neighbour at 24.
constexpr BinaryField NODE_SLOT = BinaryFieldAfter(NODE_HEADER, BINARY_BYTE_WIDTH);
constexpr BinaryField NODE_FIELD = BinaryFieldAfter(NODE_SLOT, BINARY_BYTE_WIDTH);
constexpr BinaryField NODE_LEAVE = BinaryFieldAfter(NODE_FIELD, BINARY_BYTE_WIDTH);
constexpr BinaryField NODE_TEST = BinaryFieldAfter(NODE_LEAVE, BINARY_INT32_WIDTH);
constexpr BinaryField NODE_NEXT_LEVEL = BinaryFieldAfter(NODE_TEST, BINARY_INT32_WIDTH);
constexpr BinaryField NODE_LAST_LEVEL = BinaryFieldAfter(NODE_NEXT_LEVEL, BINARY_INT32_WIDTH);
constexpr BinaryField NODE_LEFT = BinaryFieldAfter(NODE_LAST_LEVEL, BINARY_INT32_WIDTH);
constexpr BinaryField NODE_RIGHT = BinaryFieldAfter(NODE_LEFT, BINARY_INT32_WIDTH);
constexpr long FACT_NODE_RECORD_SIZE = (long) NODE_RIGHT.End();
static_assert(FACT_NODE_RECORD_SIZE == 28, "the fact pattern node record is 28 bytes");

// Saving, checking and loading each keep their own count, so checking an image leaves the count of
// the loaded network untouched.
long SavedNodes = 0, CheckedNodes = 0, LoadedNodes = 0;
/* The node records of the image being checked. */
const unsigned char *CheckedNodeRecords = NULL;
// A node's position here is its index in the image, which is what lets a stored link become an
// address.
struct factPatternNode *FactPatternArray = NULL;
struct BinaryArray *FactBinaryArray = NULL;

// Steps through the network in pre-order without a stack, climbing by lastLevel when a subtree is
// done. If A has child B and right sibling C, the order is A, B, C: B has no right sibling, so the
// walk climbs to A and finds C. Right siblings need their own lastLevel set, or the walk would end
// early. theNode must not be NULL.
struct factPatternNode *NextNode(struct factPatternNode *theNode)
{
  if (theNode->nextLevel != NULL) return theNode->nextLevel;
  while (theNode != NULL) {
    if (theNode->rightNode != NULL) return theNode->rightNode;
    theNode = theNode->lastLevel;
  }
  return NULL;
}

// Numbering and writing both go through this walk, so the nth record written is the node numbered
// n. The network must not change between the two passes.
template <typename Action>
void ForEachNode(Action action)
{
  // The template iteration works on the current module, so the walk switches modules and must put
  // the caller's back at the end.
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (struct deftemplate *t = (struct deftemplate *) GetNextDeftemplate(NULL); t != NULL;
         t = (struct deftemplate *) GetNextDeftemplate(t))
      for (struct factPatternNode *n = t->patternNetwork; n != NULL; n = NextNode(n)) action(n);
  }
  SetCurrentModule(saved);
}

// Meaningful only after FindFactPatterns has numbered the nodes; until then bsaveID does not hold
// a position in this image.
long NodeIndex(struct factPatternNode *n) { return (n == NULL) ? -1L : n->bsaveID; }

void FindFactPatterns(void)
{
  SavedNodes = 0;
  ForEachNode([](struct factPatternNode *n) { n->bsaveID = SavedNodes++; });
  // The section's byte size is stored as a 32-bit integer. At 28 bytes a node the limit is
  // 76695844 nodes, or 2147483632 bytes.
  if (SavedNodes > INT32_MAX / FACT_NODE_RECORD_SIZE)
    BsaveValueTooLarge("more fact pattern nodes than an image can hold");
}

void BsaveStorage(FILE *file)
{
  // Size of the block that follows: just the 4-byte node count.
  BinaryPutInt32(file, 4);
  BinaryPutInt32(file, SavedNodes);
}

void BsaveFactPatterns(FILE *file)
{
  BinaryPutInt32(file, (long long) SavedNodes * FACT_NODE_RECORD_SIZE);
  // The order of these writes is the record layout; it must match the NODE_ fields, which the
  // checks and RefreshNode decode by offset.
  ForEachNode([file](struct factPatternNode *n) {
    struct bsavePatternHeader header;
    AssignBsavePatternHeaderValues(&header, &n->header);
    BinaryPutPatternHeader(file, &header);
    BinaryPutByte(file, n->whichSlot);
    BinaryPutByte(file, n->whichField);
    BinaryPutByte(file, n->leaveFields);
    BinaryPutInt32(file, HashedExpressionIndex(n->networkTest));
    BinaryPutInt32(file, NodeIndex(n->nextLevel));
    BinaryPutInt32(file, NodeIndex(n->lastLevel));
    BinaryPutInt32(file, NodeIndex(n->leftNode));
    BinaryPutInt32(file, NodeIndex(n->rightNode));
  });
}

// Takes the node count that CheckFactPatterns then relies on, and drops the record pointer of any
// earlier check so that stale records are not read.
int CheckStorage(void)
{
  if (!BloadCheckBlockSize(4)) return FALSE;
  CheckedNodes = BinaryGetInt32(BloadInput());
  CheckedNodeRecords = NULL;
  FactBinaryArray->checkedCount = (CheckedNodes < 0) ? 0 : CheckedNodes;
  return CheckedNodes >= 0;
}

/* -1, or an index on the given side of node. */
bool Later(long link, long node) { return (link == -1) || ((link > node) && (link < CheckedNodes)); }
// With 10 nodes, node 5 may have later links 6 to 9 and earlier links 0 to 4. Node 0 can only have
// -1 for an earlier link.
bool Earlier(long link, long node) { return (link == -1) || ((link >= 0) && (link < node)); }

int CheckFactPatterns(void)
{
  struct binaryInput *input = BloadInput();
  // Multiplied as long long because long may be 32 bits wide; the range test comes before the cast
  // back to long.
  long long expected = (long long) CheckedNodes * FACT_NODE_RECORD_SIZE;
  if ((expected > INT32_MAX) || !BloadCheckBlockSize((long) expected)) return FALSE;
  const unsigned char *nodes = BinaryGetBytes(input, (size_t) expected);
  if (input->failed) return FALSE;
  for (long n = 0; n < CheckedNodes; n++) {
    const unsigned char *record = nodes + n * FACT_NODE_RECORD_SIZE;
    if (!BloadCheckPatternHeader(record)) return FALSE;
    if (!BloadCheckExpressionIndex(BinaryDecodeInt32(record, NODE_TEST))) return FALSE;
    // Next-level and right links strictly increase, so a chain of them ends after at most
    // CheckedNodes steps.
    if (!Later(BinaryDecodeInt32(record, NODE_NEXT_LEVEL), n) ||
        !Earlier(BinaryDecodeInt32(record, NODE_LAST_LEVEL), n) ||
        !Earlier(BinaryDecodeInt32(record, NODE_LEFT), n) || !Later(BinaryDecodeInt32(record, NODE_RIGHT), n))
      return FALSE;
  }
  // Set only once every record has passed; BloadCheckFactPatternSlots decodes these bytes later
  // without repeating the link checks.
  CheckedNodeRecords = nodes;
  return TRUE;
}

void BloadStorage(void)
{
  struct binaryInput *input = BloadInput();
  BinaryGetInt32(input);
  LoadedNodes = BinaryGetInt32(input);
  // The whole array is allocated before any record is decoded, so a node can point to neighbours
  // that are not filled in yet.
  FactPatternArray = (struct factPatternNode *) BloadAllocate(sizeof(struct factPatternNode) *
                                                              (size_t) LoadedNodes);
}

// Only negative indexes are handled here; the upper bound was established by Later and Earlier
// during the checks.
struct factPatternNode *NodePointer(long index) { return (index < 0) ? NULL : &FactPatternArray[index]; }

void RefreshNode(const unsigned char *record, long index)
{
  struct factPatternNode *n = &FactPatternArray[index];
  struct bsavePatternHeader header;
  BinaryDecodePatternHeader(record, &header);
  UpdatePatternNodeHeader(&n->header, &header);
  // The image index is not kept in the node; the next save numbers the nodes again.
  n->bsaveID = 0;
  n->whichSlot = (unsigned int) BinaryDecodeByte(record, NODE_SLOT);
  n->whichField = (unsigned int) BinaryDecodeByte(record, NODE_FIELD);
  n->leaveFields = (unsigned int) BinaryDecodeByte(record, NODE_LEAVE);
  n->networkTest = BloadExpressionPointer(BinaryDecodeInt32(record, NODE_TEST));
  n->nextLevel = NodePointer(BinaryDecodeInt32(record, NODE_NEXT_LEVEL));
  n->lastLevel = NodePointer(BinaryDecodeInt32(record, NODE_LAST_LEVEL));
  n->leftNode = NodePointer(BinaryDecodeInt32(record, NODE_LEFT));
  n->rightNode = NodePointer(BinaryDecodeInt32(record, NODE_RIGHT));
}

void BloadFactPatterns(void)
{
  ForgetFactPatternIndexes();
  // Skips the block size, since LoadedNodes already determines how much to read.
  BinaryGetInt32(BloadInput());
  BloadandRefresh(LoadedNodes, FACT_NODE_RECORD_SIZE, RefreshNode);
}

void ClearBloadedFactPatterns(void)
{
  ForgetFactPatternIndexes();
  // The size is computed from LoadedNodes, as at allocation, so the count may be reset only
  // afterwards.
  BloadFree(FactPatternArray, sizeof(struct factPatternNode) * (size_t) LoadedNodes);
  FactPatternArray = NULL;
  LoadedNodes = 0;
}

void *NodeElement(long index) { return &FactPatternArray[index]; }

long TopNodeIndex(struct factPatternNode *topNode) { return NodeIndex(topNode); }

}  // namespace

extern "C" {

// Walks each deftemplate's network from its top node over the raw records, before any node
// structure is built. It needs the template and expression sections to have been checked already.
int BloadCheckFactPatternSlots(void)
{
  if (CheckedNodeRecords == NULL) return TRUE;
  /* Each node belongs to the network of one deftemplate; its tests read
     only that deftemplate's slots. */
  std::vector<char> owned((size_t) CheckedNodes, 0);
  for (long t = 0; t < BloadCheckedTemplateCount(); t++) {
    long top = BloadCheckedTemplateTopNode(t);
    if (top < 0) continue;
    long slots = BloadCheckedTemplateSlots(t);
    // A negative count marks an implied deftemplate, which is treated as having one slot.
    if (slots < 0) slots = 1;
    // An explicit stack keeps a deep network from using up the call stack.
    std::vector<long> pending(1, top);
    while (!pending.empty()) {
      long n = pending.back();
      pending.pop_back();
      // A node reached twice, whether from two deftemplates or by two links within one, makes the
      // image fail.
      if ((n < 0) || (n >= CheckedNodes) || owned[(size_t) n]) return FALSE;
      owned[(size_t) n] = 1;
      const unsigned char *record = CheckedNodeRecords + n * FACT_NODE_RECORD_SIZE;
      struct bsavePatternHeader header;
      BinaryDecodePatternHeader(record, &header);
      /* A multifield node measures its slot; a deftemplate without slots
         has only single field nodes, on slot 0. */
      long whichSlot = BinaryDecodeByte(record, NODE_SLOT);
      // With 3 slots, both kinds of node may use slots 0 to 2. With none, a multifield node is
      // refused and a single field node passes only on slot 0.
      if (header.multifieldNode ? (whichSlot >= slots) : (whichSlot >= ((slots > 0) ? slots : 1)))
        return FALSE;
      struct bloadReads reads = {BLOAD_READS_PATTERN, slots, 0, FALSE, NULL};
      if (!BloadCheckExpressionReads(BinaryDecodeInt32(record, NODE_TEST), &reads)) return FALSE;
      // Tells the join entered from this node how many slots its pattern has, so that tests in the
      // join network can be held to the same limit.
      if ((header.entryJoin != -1) && !BloadNoteJoinPattern(header.entryJoin, slots)) return FALSE;
      long next = BinaryDecodeInt32(record, NODE_NEXT_LEVEL), right = BinaryDecodeInt32(record, NODE_RIGHT);
      if (next != -1) pending.push_back(next);
      if (right != -1) pending.push_back(right);
    }
  }
  return TRUE;
}

void FactBinarySetup(void)
{
  AddBinaryItem("facts", 0, FindFactPatterns, NULL, BsaveStorage, BsaveFactPatterns, BloadStorage,
                BloadFactPatterns, ClearBloadedFactPatterns);
  AddBinaryItemChecks("facts", CheckStorage, CheckFactPatterns, FALSE);
  // CheckStorage stores its count through this pointer, so setup must run before an image is
  // checked.
  FactBinaryArray = AddBinaryArray("facts", NodeElement);
  // Lets the deftemplate section store a network's top node as an index, -1 for a template without
  // patterns.
  DeftemplatePatternNetworkIndex = TopNodeIndex;
}

}  // extern "C"
