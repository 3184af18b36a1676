/*
 * atombin.cpp: writing, checking and reading the atom section. Five
 * subsections in this order: symbols (texts of symbols, strings and
 * instance names), floats, integers, bit maps and fuzzy values; within each,
 * the needed atoms in hash-table order.
 */
#include "atombin.h"

#include <cmath>
#include <vector>

#include <string.h>

#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "fuzzyval.h"
#include "memory.h"
#include "symbol.h"
#include "tmpltdef.h"

namespace {

// Moves the atoms marked as needed between the hash tables and a section of a binary file. Writing
// walks each table once to count and again to write, so tables and flags must not change in
// between. Loading takes two passes over the same bytes: CheckNeededAtomicValues tests counts,
// lengths and values and remembers where symbols, integers and bit maps lie, then
// ReadNeededAtomicValues interns the atoms, relying on those tests. The Checked variables point
// into the input's own bytes and serve lookups by other checks, while the Loaded counts belong to
// the index arrays that FreeAtomicValueStorage gives up.
long CheckedCounts[5] = {0, 0, 0, 0, 0};
/* Where each bit map of the section being checked starts (its length
   byte), so that the checks of its users can look inside. */
std::vector<const unsigned char *> CheckedBitMaps;
/* The texts of the symbols of the section being checked. */
std::vector<const char *> CheckedSymbols;
/* The integer records of the section being checked. */
const unsigned char *CheckedIntegers = NULL;
// Lengths of the index arrays as allocated. BloadFree needs the block size again, so each count is
// set together with its array and cleared only after the array is freed.
long LoadedCounts[5] = {0, 0, 0, 0, 0};

template <typename Node>
bool IsNeeded(const Node *node) { return node->neededSymbol; }
// Fuzzy value nodes keep their mark in a field of another name. This plain overload is preferred
// to the template for them, so the generic walks work on all five tables.
bool IsNeeded(const FUZZY_VALUE_HN *node) { return node->neededFuzzyValue; }

template <typename Node>
void ClearNeeded(Node *node) { node->neededSymbol = 0; }
void ClearNeeded(FUZZY_VALUE_HN *node) { node->neededFuzzyValue = 0; }

/* ordered answers a table's atoms in walk order (SymbolsInTableOrder and
   its siblings). */
template <typename Node, typename Action>
void ForEachNeeded(Node **(*ordered)(size_t *), Action action)
{
  size_t count;
  // An atom's position in the file follows from this order, so the indices other records use must
  // have been numbered along the same walk.
  Node **atoms = ordered(&count);
  for (size_t i = 0; i < count; i++) {
    if (IsNeeded(atoms[i])) action(atoms[i]);
  }
}

template <typename Node>
void ClearTable(Node **(*ordered)(size_t *))
{
  size_t count;
  Node **atoms = ordered(&count);
  for (size_t i = 0; i < count; i++) ClearNeeded(atoms[i]);
}

// Selects what FuzzyTemplateIndex writes. It keeps its value until set again, so a writer has to
// choose the mode before the section is written.
bool TemplatesByName = false;

long FuzzyTemplateIndex(struct fuzzy_value *fv)
{
  // -1 marks a value without a deftemplate; the check lets it pass and the reader turns it back
  // into NULL.
  if (fv->whichDeftemplate == NULL) return -1L;
  if (TemplatesByName) return (long) fv->whichDeftemplate->header.name->atomIndex;
  return (long) fv->whichDeftemplate->header.bsaveID;
}

template <typename Node>
Node **NewIndexArray(long count)
{
  // An empty subsection has no array, so NULL alone is no failure; callers test for count > 0 as
  // well.
  if (count == 0) return NULL;
  return (Node **) BloadAllocate(sizeof(Node *) * (size_t) count);
}

template <typename Node>
void FreeIndexArray(Node **&array, long count)
{
  // The count must be the one the array was allocated with. Setting the pointer to NULL afterwards
  // makes a second call do nothing.
  if (array != NULL) BloadFree(array, sizeof(Node *) * (size_t) count);
  array = NULL;
}

/* The points of a fuzzy set, all x values then all y values: the fuzzy
   operations sweep them in order, so the x values are finite and never
   fall, and each membership is a number from 0 to 1 (give or take the
   rounding of the functions that made it). */
bool UsableFuzzySet(const unsigned char *xy, int points)
{
  // Starting below every finite number lets the first x pass the order test whatever its value.
  double previous = -HUGE_VAL;
  for (int i = 0; i < points; i++) {
    // The y values begin after all x values: with 3 points, x lies at bytes 0, 8 and 16 and y at
    // 24, 32 and 40.
    double x = BinaryDecodeDouble(xy + 8 * i), y = BinaryDecodeDouble(xy + 8 * (points + i));
    // Equal x values pass, since they form a vertical step. The y tests are written negated so
    // that a NaN, for which both comparisons are false, is rejected too.
    if (!std::isfinite(x) || (x < previous) || !(y >= -1e-9) || !(y <= 1.0 + 1e-9)) return false;
    previous = x;
  }
  return true;
}

}  // namespace

extern "C" {

SYMBOL_HN **SymbolArray = NULL;
FLOAT_HN **FloatArray = NULL;
INTEGER_HN **IntegerArray = NULL;
BITMAP_HN **BitMapArray = NULL;
FUZZY_VALUE_HN **FuzzyValueArray = NULL;

void InitAtomicValueNeededFlags(void)
{
  ClearTable(SymbolsInTableOrder);
  ClearTable(FloatsInTableOrder);
  ClearTable(IntegersInTableOrder);
  ClearTable(BitMapsInTableOrder);
  ClearTable(FuzzyValuesInTableOrder);
}

void WriteNeededAtomicValues(FILE *file)
{
  long long count = 0, total = 0;
  ForEachNeeded(SymbolsInTableOrder, [&](SYMBOL_HN *node) {
    count++;
    // The terminators count towards the total, as they are written with the texts: "ab" and "c"
    // give 3 + 2 = 5.
    total += (long long) strlen(node->contents) + 1;
  });
  BinaryPutInt32(file, count);
  BinaryPutInt32(file, total);
  ForEachNeeded(SymbolsInTableOrder,
                [&](SYMBOL_HN *node) { BinaryPutText(file, node->contents); });

  count = 0;
  ForEachNeeded(FloatsInTableOrder, [&](FLOAT_HN *) { count++; });
  BinaryPutInt32(file, count);
  ForEachNeeded(FloatsInTableOrder,
                [&](FLOAT_HN *node) { BinaryPutDouble(file, node->contents); });

  count = 0;
  ForEachNeeded(IntegersInTableOrder, [&](INTEGER_HN *) { count++; });
  BinaryPutInt32(file, count);
  ForEachNeeded(IntegersInTableOrder,
                [&](INTEGER_HN *node) { BinaryPutInt32(file, node->contents); });

  count = 0;
  total = 0;
  ForEachNeeded(BitMapsInTableOrder, [&](BITMAP_HN *node) {
    count++;
    // The extra byte is the length stored in front of each bit map, which is also why a size over
    // 255 cannot be written.
    total += (long long) node->size + 1;
    if (node->size > 255) BsaveValueTooLarge("a bit map longer than 255 bytes");
  });
  BinaryPutInt32(file, count);
  BinaryPutInt32(file, total);
  ForEachNeeded(BitMapsInTableOrder, [&](BITMAP_HN *node) {
    BinaryPutByte(file, node->size);
    BinaryPutBytes(file, node->contents, node->size);
  });

  count = 0;
  ForEachNeeded(FuzzyValuesInTableOrder, [&](FUZZY_VALUE_HN *) { count++; });
  BinaryPutInt32(file, count);
  ForEachNeeded(FuzzyValuesInTableOrder, [&](FUZZY_VALUE_HN *node) {
    struct fuzzy_value *fv = node->contents;
    const char *name = (fv->name != NULL) ? fv->name : "";
    size_t nameLength = strlen(name) + 1;
    // Both numbers go into signed 16-bit fields, and the name length includes the terminator, so a
    // name may have at most 32766 characters. The return leaves only this action; the walk goes on
    // with the next value.
    if ((nameLength > INT16_MAX) || (fv->n > INT16_MAX)) {
      BsaveValueTooLarge("a fuzzy value with a name or a point count over 32767");
      return;
    }
    BinaryPutInt32(file, FuzzyTemplateIndex(fv));
    BinaryPutInt16(file, (long) nameLength);
    BinaryPutBytes(file, name, nameLength);
    BinaryPutInt16(file, fv->n);
    for (int i = 0; i < fv->n; i++) BinaryPutDouble(file, fv->x[i]);
    for (int i = 0; i < fv->n; i++) BinaryPutDouble(file, fv->y[i]);
  });
}

/* The texts of a subsection: exactly count terminated texts filling total
   bytes. */
void SetFuzzyTemplatesByName(int byName) { TemplatesByName = (byName != FALSE); }

int CheckNeededAtomicValues(struct binaryInput *input, long fuzzyTemplateCount)
{
  // A count is stored only after its subsection has passed, so after a failure the lookups find
  // nothing in the subsections not yet accepted.
  for (long &count : CheckedCounts) count = 0;

  long count = BinaryGetInt32(input);
  long total = BinaryGetInt32(input);
  // Each text takes at least its terminator, so more texts than bytes cannot be right.
  if (input->failed || (count < 0) || (total < 0) || (count > total)) return FALSE;
  const unsigned char *texts = BinaryGetBytes(input, (size_t) total);
  if (texts == NULL) return FALSE;
  long found = 0;
  for (long i = 0; i < total; i++) {
    if (texts[i] == '\0') found++;
  }
  // As many terminators as texts, with one at the very end, means the bytes split into exactly
  // count texts: count 2 and total 5 fit "ab" and "c". The strlen walks here and in the reader
  // depend on this to stay inside the block.
  if ((found != count) || ((total > 0) && (texts[total - 1] != '\0'))) return FALSE;
  CheckedSymbols.clear();
  for (long i = 0; i < total; i += (long) strlen((const char *) texts + i) + 1)
    CheckedSymbols.push_back((const char *) texts + i);
  CheckedCounts[BINARY_SYMBOLS] = count;

  count = BinaryGetInt32(input);
  if (input->failed || (count < 0) || !BinarySkip(input, (size_t) count * 8)) return FALSE;
  CheckedCounts[BINARY_FLOATS] = count;

  count = BinaryGetInt32(input);
  // The address is taken before the skip moves the position. If the skip then fails, the integer
  // count is still 0 and CheckedIntegerValue refuses every index.
  CheckedIntegers = (input->failed || (count < 0)) ? NULL : input->data + input->position;
  if (input->failed || (count < 0) || !BinarySkip(input, (size_t) count * 4)) return FALSE;
  CheckedCounts[BINARY_INTEGERS] = count;

  count = BinaryGetInt32(input);
  total = BinaryGetInt32(input);
  if (input->failed || (count < 0) || (total < 0) || (count > total)) return FALSE;
  struct binaryInput bitmaps;
  // The bit maps get a window of their own, so a wrong length byte cannot run on into the fuzzy
  // values.
  if (!BinaryInputSub(input, (size_t) total, &bitmaps)) return FALSE;
  CheckedBitMaps.clear();
  for (long i = 0; i < count; i++) {
    CheckedBitMaps.push_back(bitmaps.data + bitmaps.position);
    int length = BinaryGetByte(&bitmaps);
    // When the window is used up, BinaryGetByte answers 0 but marks it failed, and even a skip of
    // 0 bytes then fails.
    if (!BinarySkip(&bitmaps, (size_t) length)) return FALSE;
  }
  // The lengths must use up the announced total exactly; bytes left over would mean that count and
  // total disagree.
  if (bitmaps.failed || (BinaryInputRemaining(&bitmaps) != 0)) return FALSE;
  CheckedCounts[BINARY_BITMAPS] = count;

  count = BinaryGetInt32(input);
  /* A fuzzy value takes at least 4 + 2 + 1 + 2 + 16 bytes. */
  if (input->failed || (count < 0) || ((size_t) count > BinaryInputRemaining(input) / 25))
    return FALSE;
  for (long i = 0; i < count; i++) {
    long templateIndex = BinaryGetInt32(input);
    int nameLength = BinaryGetInt16(input);
    // By name, the index refers to a symbol of this same section, whose count was stored above;
    // otherwise the caller's number of deftemplates is the bound.
    long templateBound =
        (fuzzyTemplateCount == BINARY_TEMPLATES_BY_NAME) ? CheckedCounts[BINARY_SYMBOLS] : fuzzyTemplateCount;
    if (input->failed || (templateIndex < -1) || (templateIndex >= templateBound) || (nameLength < 1))
      return FALSE;
    const unsigned char *name = BinaryGetBytes(input, (size_t) nameLength);
    // The first terminator must be the last byte. The reader allocates nameLength bytes while
    // rtnFuzzyValue releases strlen + 1, so an earlier terminator would make the two sizes differ.
    if ((name == NULL) || (memchr(name, '\0', (size_t) nameLength) != name + nameLength - 1))
      return FALSE;
    int points = BinaryGetInt16(input);
    if (input->failed || (points < 1)) return FALSE;
    // A point is two doubles of 8 bytes, so 3 points take 48 bytes.
    const unsigned char *xy = BinaryGetBytes(input, (size_t) points * 16);
    if ((xy == NULL) || !UsableFuzzySet(xy, points)) return FALSE;
  }
  CheckedCounts[BINARY_FUZZY_VALUES] = count;
  return !input->failed;
}

const char *CheckedSymbolText(long index)
{
  // The list may still hold texts of an earlier section when a check fails early; the count,
  // zeroed at the start, keeps those out of reach.
  if ((index < 0) || ((size_t) index >= CheckedSymbols.size()) || (index >= CheckedCounts[BINARY_SYMBOLS]))
    return NULL;
  return CheckedSymbols[(size_t) index];
}

int CheckedIntegerValue(long index, long *value)
{
  if ((CheckedIntegers == NULL) || (index < 0) || (index >= CheckedCounts[BINARY_INTEGERS])) return FALSE;
  *value = BinaryDecodeInt32(CheckedIntegers + index * 4);
  return TRUE;
}

int CheckedBitMapBytes(long index, const unsigned char **bytes)
{
  // The list is filled before the count is stored, so both bounds are tested: bit maps of a check
  // that failed halfway are not handed out.
  if ((index < 0) || ((size_t) index >= CheckedBitMaps.size()) ||
      (index >= CheckedCounts[BINARY_BITMAPS])) {
    *bytes = NULL;
    return -1;
  }
  *bytes = CheckedBitMaps[(size_t) index] + 1;
  return CheckedBitMaps[(size_t) index][0];
}

long CheckedAtomCount(int kind)
{
  // A kind outside the five subsections counts as empty.
  return ((kind < 0) || (kind > 4)) ? 0 : CheckedCounts[kind];
}

int ReadNeededAtomicValues(struct binaryInput *input, void *(*fuzzyTemplate)(long index))
{
  // Arrays of an earlier load are freed first, while LoadedCounts still describes them.
  FreeAtomicValueStorage();

  long count = BinaryGetInt32(input);
  long total = BinaryGetInt32(input);
  const char *texts = (const char *) BinaryGetBytes(input, (size_t) total);
  LoadedCounts[BINARY_SYMBOLS] = count;
  SymbolArray = NewIndexArray<SYMBOL_HN>(count);
  if ((count > 0) && (SymbolArray == NULL)) return FALSE;
  for (long i = 0; i < count; i++) {
    SymbolArray[i] = AddSymbol(texts);
    // Steps over the text and its terminator to the next one; the check has proved that count such
    // steps stay within total.
    texts += strlen(texts) + 1;
  }

  count = BinaryGetInt32(input);
  LoadedCounts[BINARY_FLOATS] = count;
  FloatArray = NewIndexArray<FLOAT_HN>(count);
  if ((count > 0) && (FloatArray == NULL)) return FALSE;
  for (long i = 0; i < count; i++) FloatArray[i] = AddDouble(BinaryGetDouble(input));

  count = BinaryGetInt32(input);
  LoadedCounts[BINARY_INTEGERS] = count;
  IntegerArray = NewIndexArray<INTEGER_HN>(count);
  if ((count > 0) && (IntegerArray == NULL)) return FALSE;
  for (long i = 0; i < count; i++) IntegerArray[i] = AddLong((VORLA_INT) BinaryGetInt32(input));

  count = BinaryGetInt32(input);
  // The byte total is read only to move past it, since each bit map carries its own length.
  BinaryGetInt32(input);
  LoadedCounts[BINARY_BITMAPS] = count;
  BitMapArray = NewIndexArray<BITMAP_HN>(count);
  if ((count > 0) && (BitMapArray == NULL)) return FALSE;
  for (long i = 0; i < count; i++) {
    int length = BinaryGetByte(input);
    const unsigned char *bytes = BinaryGetBytes(input, (size_t) length);
    BitMapArray[i] = AddBitMap(bytes, (unsigned) length);
  }

  count = BinaryGetInt32(input);
  LoadedCounts[BINARY_FUZZY_VALUES] = count;
  FuzzyValueArray = NewIndexArray<FUZZY_VALUE_HN>(count);
  if ((count > 0) && (FuzzyValueArray == NULL)) return FALSE;
  for (long i = 0; i < count; i++) {
    struct fuzzy_value *fv = get_struct(fuzzy_value);
    long templateIndex = BinaryGetInt32(input);
    // SymbolArray is complete by now, so for a section written by name the callback can look the
    // deftemplate's name up there.
    fv->whichDeftemplate =
        (templateIndex < 0) ? NULL : (struct deftemplate *) (*fuzzyTemplate)(templateIndex);
    if ((templateIndex >= 0) && (fv->whichDeftemplate == NULL)) {
      // Neither name nor arrays exist yet, so only the record is returned; rtnFuzzyValue would
      // read fields that have not been set.
      rtn_struct(fuzzy_value, fv);
      return FALSE;
    }
    int nameLength = BinaryGetInt16(input);
    fv->name = (char *) gm2((size_t) nameLength);
    memcpy(fv->name, BinaryGetBytes(input, (size_t) nameLength), (size_t) nameLength);
    fv->n = BinaryGetInt16(input);
    // maxn has to equal the length given to FgetArray below, because rtnFuzzyValue releases the
    // arrays by it.
    fv->maxn = fv->n;
    fv->x = FgetArray(fv->n);
    fv->y = FgetArray(fv->n);
    for (int k = 0; k < fv->n; k++) fv->x[k] = BinaryGetDouble(input);
    for (int k = 0; k < fv->n; k++) fv->y[k] = BinaryGetDouble(input);
    // fv only carries the file's data to AddFuzzyValue and is released at once; the index array
    // keeps the node that call returned, not fv.
    FuzzyValueArray[i] = AddFuzzyValue(fv);
    rtnFuzzyValue(fv);
  }
  return !input->failed;
}

void FreeAtomicValueStorage(void)
{
  FreeIndexArray(SymbolArray, LoadedCounts[BINARY_SYMBOLS]);
  FreeIndexArray(FloatArray, LoadedCounts[BINARY_FLOATS]);
  FreeIndexArray(IntegerArray, LoadedCounts[BINARY_INTEGERS]);
  FreeIndexArray(BitMapArray, LoadedCounts[BINARY_BITMAPS]);
  FreeIndexArray(FuzzyValueArray, LoadedCounts[BINARY_FUZZY_VALUES]);
  // Cleared last, because the calls above still need the counts for the block sizes.
  for (long &count : LoadedCounts) count = 0;
}

}  // extern "C"
