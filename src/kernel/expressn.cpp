/*
 * expressn.cpp: expression trees and the table of hashed expressions.
 *
 * Owns the node operations (build, copy, compare, count, print, free), the
 * packed form in which constructs keep their code (one block of nodes in
 * pre-order whose argList and nextArg point into the same block), and the
 * 503-bucket table through which identical network tests and constraint
 * expressions are stored once with a count of their users.
 */
#include "expressn.h"

#include <stdint.h>

#include "constrnt.h"
#include "cstrnchk.h"
#include "cstrnops.h"
#include "cstrnutl.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "memory.h"
#include "nameidx.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"

struct exprHashNode **ExpressionHashTable = NULL;

struct FunctionDefinition *PTR_AND = NULL;
struct FunctionDefinition *PTR_OR = NULL;
struct FunctionDefinition *PTR_EQ = NULL;
struct FunctionDefinition *PTR_NEQ = NULL;
struct FunctionDefinition *PTR_NOT = NULL;

namespace {

constexpr uint32_t kHashStart = 269;
constexpr uint32_t kArgumentFactor = 257;
constexpr int kTypeFactor = 263;

/* Bucket of an expression chain. Only the first node's argument subtree is
   hashed; the subtrees of later siblings are told apart by
   IdenticalExpression. */
unsigned HashExpression(struct expr *theExp)
{
  uint32_t tally = kHashStart;

  if (theExp->argList != NULL) {
    tally += (uint16_t) (HashExpression(theExp->argList) * kArgumentFactor);
  }
  for (; theExp != NULL; theExp = theExp->nextArg) {
    tally += (uint32_t) (int32_t) (int16_t) (theExp->type * kTypeFactor);
    tally += (uint32_t) (uintptr_t) theExp->value;
  }
  return (unsigned) (tally % EXPRESSION_HASH_SIZE);
}

/* A hash of every node of the expression (type and value, in the shape
   of the tree): expressions IdenticalExpression takes for equal get equal
   hashes. */
size_t ContentHash(struct expr *theExp)
{
  uint64_t h = 0x84222325CBF29CE4ull;
  for (; theExp != NULL; theExp = theExp->nextArg) {
    h ^= (uint64_t) (uint32_t) theExp->type;
    h *= 0x100000001B3ull;
    h ^= (uint64_t) (uintptr_t) theExp->value;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    if (theExp->argList != NULL) {
      h ^= (uint64_t) ContentHash(theExp->argList) + 0x632BE59BD9B4E019ull;
      h *= 0xBF58476D1CE4E5B9ull;
    }
    h ^= 0x5A;  // closes this node's arguments before the next sibling
  }
  return (size_t) h;
}

// The hash is taken again whenever the index needs an entry's key, so that
// the table's records carry nothing for it.
struct SharedExpressionKey {
  static const void *First(struct exprHashNode *entry) { return (const void *) ContentHash(entry->exp); }
  static const void *Second(struct exprHashNode *) { return NULL; }
};

/* The bucket of an expression hashes only the first node's argument
   subtree, so expressions that differ further on (tests on one slot with
   different constants) share one bucket. A bucket that grows long has its
   entries entered in an index by the hash of their whole content, the
   second pointer of each being the entry before it in the bucket, so that
   neither finding nor unlinking walks the bucket; short buckets are walked
   as they are. The buckets keep their order, which images follow. */
const size_t kIndexedBucketLength = 16;
size_t BucketLength[EXPRESSION_HASH_SIZE];
bool BucketIndexed[EXPRESSION_HASH_SIZE];
RecordIndex<struct exprHashNode, SharedExpressionKey> LongBuckets;

void IndexBucket(unsigned bucket)
{
  struct exprHashNode *previous = NULL;
  for (struct exprHashNode *entry = ExpressionHashTable[bucket]; entry != NULL; entry = entry->next) {
    LongBuckets.Insert(entry, previous);
    previous = entry;
  }
  BucketIndexed[bucket] = true;
}

/* Finds the table entry holding an expression equal to theExp; its
   bucket and its predecessor in the bucket are handed back for
   unlinking. */
struct exprHashNode *FindHashedExpression(struct expr *theExp, unsigned *bucket,
                                          struct exprHashNode **previous)
{
  *previous = NULL;
  if ((theExp == NULL) || (ExpressionHashTable == NULL)) {
    return NULL;
  }
  *bucket = HashExpression(theExp);
  if (BucketIndexed[*bucket]) {
    struct exprHashNode *entry = LongBuckets.FindIf(
        (const void *) ContentHash(theExp), NULL, [theExp](struct exprHashNode *candidate) {
          return (candidate->exp == theExp) || IdenticalExpression(candidate->exp, theExp);
        });
    if (entry != NULL) *previous = LongBuckets.Locate(entry)->aux;
    return entry;
  }
  for (struct exprHashNode *entry = ExpressionHashTable[*bucket]; entry != NULL;
       entry = entry->next) {
    if ((entry->exp == theExp) || IdenticalExpression(entry->exp, theExp)) {
      return entry;
    }
    *previous = entry;
  }
  return NULL;
}

/* Fills the packed block from position *next on with the chain original;
   answers the element where the chain starts. */
struct expr *FillPacked(struct expr *block, long *next, struct expr *original)
{
  struct expr *first = &block[*next];

  while (original != NULL) {
    struct expr *node = &block[*next];
    (*next)++;
    node->type = original->type;
    node->value = original->value;
    node->argList = (original->argList != NULL) ? FillPacked(block, next, original->argList) : NULL;
    node->nextArg = (original->nextArg != NULL) ? &block[*next] : NULL;
    original = original->nextArg;
  }
  return first;
}

bool IsAndCall(struct expr *theExp)
{
  return (PTR_AND != NULL) && (theExp->type == FUNCTION_CALL) &&
         (theExp->value == (void *) PTR_AND);
}

void AppendToArguments(struct expr *call, struct expr *arguments)
{
  call->argList = AppendExpressions(call->argList, arguments);
}

/* The 503 empty buckets. Code that shares an expression before start-up
   has initialised the expression data gets the table on first use, without
   the function look-ups of InitExpressionData. */
void CreateExpressionHashTable(void)
{
  if (ExpressionHashTable != NULL) {
    return;
  }
  ExpressionHashTable =
      (struct exprHashNode **) gm2(sizeof(struct exprHashNode *) * EXPRESSION_HASH_SIZE);
  for (int i = 0; i < EXPRESSION_HASH_SIZE; i++) {
    ExpressionHashTable[i] = NULL;
  }
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Initialisation                                                          */
/* ---------------------------------------------------------------------- */

void InitExpressionData(void)
{
  InitExpressionPointers();
  CreateExpressionHashTable();
}

void InitExpressionPointers(void)
{
  PTR_AND = FindFunction("and");
  PTR_OR = FindFunction("or");
  PTR_EQ = FindFunction("eq");
  PTR_NEQ = FindFunction("neq");
  PTR_NOT = FindFunction("not");

  if ((PTR_AND == NULL) || (PTR_OR == NULL) || (PTR_EQ == NULL) || (PTR_NEQ == NULL) ||
      (PTR_NOT == NULL)) {
    VORLASystemFault("EXPRESSN", 1, 4);
  }
}

/* ---------------------------------------------------------------------- */
/* Building and freeing                                                    */
/* ---------------------------------------------------------------------- */

struct expr *GenConstant(int type, void *value)
{
  struct expr *top = get_struct(expr);
  top->type = (short) type;
  top->value = value;
  top->argList = NULL;
  top->nextArg = NULL;
  return top;
}

struct expr *CopyExpression(struct expr *original)
{
  struct expr *head = NULL;
  struct expr *last = NULL;

  for (; original != NULL; original = original->nextArg) {
    struct expr *node = GenConstant(original->type, original->value);
    node->argList = CopyExpression(original->argList);
    if (last == NULL) {
      head = node;
    } else {
      last->nextArg = node;
    }
    last = node;
  }
  return head;
}

struct expr *AppendExpressions(struct expr *first, struct expr *second)
{
  if (first == NULL) {
    return second;
  }
  struct expr *last = first;
  while (last->nextArg != NULL) {
    last = last->nextArg;
  }
  last->nextArg = second;
  return first;
}

struct expr *CombineExpressions(struct expr *first, struct expr *second)
{
  if (first == NULL) {
    return second;
  }
  if (second == NULL) {
    return first;
  }

  /* Code that combines tests before start-up looked the records up still
     needs the "and" record; without it no conjunction can be built. */
  if (PTR_AND == NULL) {
    PTR_AND = FindFunction("and");
    if (PTR_AND == NULL) {
      VORLASystemFault("EXPRESSN", 1, 4);
      return first;
    }
  }

  bool firstIsAnd = IsAndCall(first);
  bool secondIsAnd = IsAndCall(second);

  if (firstIsAnd && !secondIsAnd) {
    if (first->argList == NULL) {
      rtn_struct(expr, first);
      return second;
    }
    AppendToArguments(first, second);
    return first;
  }

  if (!firstIsAnd && secondIsAnd) {
    if (second->argList == NULL) {
      rtn_struct(expr, second);
      return first;
    }
    first->nextArg = second->argList;
    second->argList = first;
    return second;
  }

  if (firstIsAnd && secondIsAnd) {
    if (first->argList == NULL) {
      rtn_struct(expr, first);
      return second;
    }
    AppendToArguments(first, second->argList);
    rtn_struct(expr, second);
    return first;
  }

  struct expr *andCall = GenConstant(FUNCTION_CALL, PTR_AND);
  first->nextArg = second;
  andCall->argList = first;
  return andCall;
}

void ReturnExpression(struct expr *chain)
{
  while (chain != NULL) {
    struct expr *next = chain->nextArg;
    if (chain->argList != NULL) {
      ReturnExpression(chain->argList);
    }
    rtn_struct(expr, chain);
    chain = next;
  }
}

struct expr *PackExpression(struct expr *original)
{
  if (original == NULL) {
    return NULL;
  }
  long size = ExpressionSize(original);
  struct expr *block = (struct expr *) gm3(sizeof(struct expr) * (size_t) size);
  long next = 0;
  FillPacked(block, &next, original);
  return block;
}

void ReturnPackedExpression(struct expr *packed)
{
  if (packed == NULL) {
    return;
  }
  rm3(packed, sizeof(struct expr) * (size_t) ExpressionSize(packed));
}

void ExpressionInstall(struct expr *chain)
{
  for (; chain != NULL; chain = chain->nextArg) {
    AtomInstall(chain->type, chain->value);
    ExpressionInstall(chain->argList);
  }
}

void ExpressionDeinstall(struct expr *chain)
{
  for (; chain != NULL; chain = chain->nextArg) {
    AtomDeinstall(chain->type, chain->value);
    ExpressionDeinstall(chain->argList);
  }
}

/* ---------------------------------------------------------------------- */
/* Inspecting                                                              */
/* ---------------------------------------------------------------------- */

long CountArguments(struct expr *chain)
{
  long count = 0;
  for (; chain != NULL; chain = chain->nextArg) {
    count++;
  }
  return count;
}

long ExpressionSize(struct expr *chain)
{
  long size = 0;
  for (; chain != NULL; chain = chain->nextArg) {
    size++;
    if (chain->argList != NULL) {
      size += ExpressionSize(chain->argList);
    }
  }
  return size;
}

int IdenticalExpression(struct expr *first, struct expr *second)
{
  for (; (first != NULL) && (second != NULL);
       first = first->nextArg, second = second->nextArg) {
    if ((first->type != second->type) || (first->value != second->value)) {
      return FALSE;
    }
    if (!IdenticalExpression(first->argList, second->argList)) {
      return FALSE;
    }
  }
  return ((first == NULL) && (second == NULL)) ? TRUE : FALSE;
}

int ConstantType(int type)
{
  switch (type) {
    case FLOAT:
    case INTEGER:
    case SYMBOL:
    case STRING:
    case INSTANCE_ADDRESS:
    case INSTANCE_NAME:
      return TRUE;
    default:
      return FALSE;
  }
}

int ConstantExpression(struct expr *chain)
{
  for (; chain != NULL; chain = chain->nextArg) {
    if (!ConstantType(chain->type)) {
      return FALSE;
    }
  }
  return TRUE;
}

int ExpressionContainsVariables(struct expr *chain, int globalsAreVariables)
{
  for (; chain != NULL; chain = chain->nextArg) {
    switch (chain->type) {
      case SINGLEFIELD_VARIABLE:
      case MULTIFIELD_VARIABLE:
      case FACT_ADDRESS:
        return TRUE;
      case GLOBAL_VARIABLE:
      case MULTIFIELD_GLOBAL_VARIABLE:
        if (globalsAreVariables) {
          return TRUE;
        }
        break;
      default:
        break;
    }
    if (ExpressionContainsVariables(chain->argList, globalsAreVariables)) {
      return TRUE;
    }
  }
  return FALSE;
}

int CheckArgumentAgainstRestriction(struct expr *argument, int restrictionLetter)
{
  struct constraintRecord *produced = ExpressionToConstraintRecord(argument);
  struct constraintRecord *admitted = ArgumentTypeToConstraintRecord(restrictionLetter);
  struct constraintRecord *both = IntersectConstraints(produced, admitted);

  int unmatchable = UnmatchableConstraint(both);

  RemoveConstraint(produced);
  RemoveConstraint(admitted);
  RemoveConstraint(both);

  return unmatchable ? TRUE : FALSE;
}

void PrintExpression(const char *logicalName, struct expr *chain)
{
  for (struct expr *node = chain; node != NULL; node = node->nextArg) {
    switch (node->type) {
      case FUNCTION_CALL:
        PrintVORLA(logicalName, "(");
        PrintVORLA(logicalName, ValueToString(ExpressionFunctionCallName(node)));
        if (node->argList != NULL) {
          PrintVORLA(logicalName, " ");
          PrintExpression(logicalName, node->argList);
        }
        PrintVORLA(logicalName, ")");
        break;
      case GLOBAL_VARIABLE:
      case SINGLEFIELD_VARIABLE:
        PrintVORLA(logicalName, "?");
        PrintVORLA(logicalName, ValueToString(node->value));
        break;
      case MULTIFIELD_GLOBAL_VARIABLE:
      case MULTIFIELD_VARIABLE:
        PrintVORLA(logicalName, "$?");
        PrintVORLA(logicalName, ValueToString(node->value));
        break;
      default: {
        struct expr *saved = CurrentExpression;
        CurrentExpression = node;
        PrintAtom(logicalName, node->type, node->value);
        CurrentExpression = saved;
        break;
      }
    }
    if (node->nextArg != NULL) {
      PrintVORLA(logicalName, " ");
    }
  }
}

/* ---------------------------------------------------------------------- */
/* Hashed expressions                                                      */
/* ---------------------------------------------------------------------- */

struct expr *AddHashedExpression(struct expr *original)
{
  if (original == NULL) {
    return NULL;
  }
  CreateExpressionHashTable();

  unsigned bucket = 0;
  struct exprHashNode *previous;
  struct exprHashNode *entry = FindHashedExpression(original, &bucket, &previous);
  if (entry != NULL) {
    entry->count++;
    return entry->exp;
  }

  entry = get_struct(exprHashNode);
  entry->hashValue = bucket;
  entry->count = 1;
  entry->exp = PackExpression(original);
  ExpressionInstall(entry->exp);
  entry->next = ExpressionHashTable[bucket];
  entry->bsaveID = 0;
  ExpressionHashTable[bucket] = entry;
  if (BucketIndexed[bucket]) {
    LongBuckets.Insert(entry, NULL);
    if (entry->next != NULL) LongBuckets.Locate(entry->next)->aux = entry;
  } else if (++BucketLength[bucket] >= kIndexedBucketLength) {
    IndexBucket(bucket);
  }
  return entry->exp;
}

void RemoveHashedExpression(struct expr *packed)
{
  unsigned bucket = 0;
  struct exprHashNode *previous;
  struct exprHashNode *entry = FindHashedExpression(packed, &bucket, &previous);
  if (entry == NULL) {
    return;
  }
  entry->count--;
  if (entry->count > 0) {
    return;
  }
  if (previous == NULL) {
    ExpressionHashTable[bucket] = entry->next;
  } else {
    previous->next = entry->next;
  }
  if (BucketIndexed[bucket]) {
    if (entry->next != NULL) LongBuckets.Locate(entry->next)->aux = previous;
    LongBuckets.Erase(entry);
  } else {
    BucketLength[bucket]--;
  }
  ExpressionDeinstall(entry->exp);
  ReturnPackedExpression(entry->exp);
  rtn_struct(exprHashNode, entry);
}

struct expr *FindSharedExpression(struct expr *original)
{
  unsigned bucket = 0;
  struct exprHashNode *previous;
  struct exprHashNode *entry = FindHashedExpression(original, &bucket, &previous);
  return (entry == NULL) ? NULL : entry->exp;
}

long HashedExpressionIndex(struct expr *packed)
{
  unsigned bucket = 0;
  struct exprHashNode *previous;
  struct exprHashNode *entry = FindHashedExpression(packed, &bucket, &previous);
  return (entry == NULL) ? -1L : entry->bsaveID;
}
