/*
 * symblcmp.cpp: the atoms of generated C source. Every atom of the five
 * tables is written as an element of a node array, chained and bucketed
 * exactly as in memory, so that installing the five bucket arrays is all
 * the run-time side has to do. Each atom's serial number (its atomIndex,
 * set by SetAtomicValueIndices) gives its place in the node arrays, and
 * every reference divides it by MaxIndices.
 *
 * Bitmap contents are written as bytes and fuzzy-value points as doubles
 * with 17 significant digits, so that the image reads back the same on any
 * host. All files are in file group 1, never reopened.
 */
#include "symblcmp.h"

#include <string>

#include "conscomp.h"
#include "fuzzyval.h"
#include "tmpltcmp.h"

namespace {

// The atoms of one table in walk order (SymbolsInTableOrder and its
// siblings): by bucket of the fixed-size table, oldest first.
template <typename Node>
struct Walk {
  Node **atoms;
  size_t count;
  explicit Walk(Node **(*ordered)(size_t *)) { atoms = ordered(&count); }
  // The atom after atoms[i] in its bucket's chain, or NULL.
  Node *ChainNext(size_t i) const {
    return ((i + 1 < count) && (atoms[i + 1]->bucket == atoms[i]->bucket)) ? atoms[i + 1] : NULL;
  }
};

template <typename Node>
void PrintAtomReference(FILE *fp, const char *prefix, Node *node) {
  if (node == NULL) {
    fprintf(fp, "NULL");
    return;
  }
  fprintf(fp, "&%s%d_%lu[%lu]", prefix, ImageID, node->atomIndex / MaxIndices + 1,
          node->atomIndex % MaxIndices);
}

template <typename Node>
void WriteBucketArray(FILE *fp, Node **(*ordered)(size_t *), int size, const char *structName,
                      const char *arrayName, const char *prefix) {
  Walk<Node> walk(ordered);
  fprintf(HeaderFP, "extern struct %s *%s%d[];\n", structName, arrayName, ImageID);
  fprintf(fp, "struct %s *%s%d[%d] = {\n", structName, arrayName, ImageID, size);
  size_t next = 0;
  for (int i = 0; i < size; i++) {
    while ((next < walk.count) && ((int) walk.atoms[next]->bucket < i)) next++;
    bool heads = (next < walk.count) && ((int) walk.atoms[next]->bucket == i);
    PrintAtomReference(fp, prefix, heads ? walk.atoms[next] : (Node *) NULL);
    if (i + 1 < size) fprintf(fp, ",\n");
  }
  fprintf(fp, "};\n");
}

// Positions kept while the node arrays are written, for the bitmap bytes
// and the fuzzy-value points that the nodes refer to.
struct GroupPosition {
  int arrayNumber = 1;
  long index = 0;
  // Moves past a group of size elements that is never split.
  void Advance(long size) {
    index += size;
    if (index >= MaxIndices) {
      arrayNumber++;
      index = 0;
    }
  }
};

long BitMapBytes(BITMAP_HN *node) { return (node->size == 0) ? 1 : node->size; }

// Ends one element of an atom array: the array closes after MaxIndices
// elements or after the last one, and the next file opens while elements
// remain. Answers false when that file cannot be created.
bool EndElement(FILE **fp, const char *baseName, int *fileNumber, int *arrayNumber, long *inArray,
                long written, long count) {
  (*inArray)++;
  if ((written < count) && (*inArray < MaxIndices)) {
    fprintf(*fp, "},\n");
    return true;
  }
  fprintf(*fp, "}};\n");
  CloseCFile(*fp);
  *fp = NULL;
  *inArray = 0;
  (*arrayNumber)++;
  if (written < count) {
    *fp = NewCFile(baseName, 1, *fileNumber, FALSE);
    if (*fp == NULL) return false;
    (*fileNumber)++;
  }
  return true;
}

// The node arrays of one table; contents(file, node) writes the element's
// last fields. Answers the next free file number, -1 when the first file
// could not be created and 0 when a later one could not.
template <typename Node, typename Contents>
int WriteNodes(const char *baseName, int fileNumber, Node **(*ordered)(size_t *),
               const char *prefix, const char *structName, Contents contents) {
  Walk<Node> walk(ordered);
  long count = (long) walk.count;
  if (count == 0) return fileNumber;
  for (long i = 1; i <= count / MaxIndices + 1; i++) {
    fprintf(HeaderFP, "extern struct %s %s%d_%ld[];\n", structName, prefix, ImageID, i);
  }
  FILE *fp = NewCFile(baseName, 1, fileNumber, FALSE);
  if (fp == NULL) return -1;
  fileNumber++;
  int arrayNumber = 1;
  long inArray = 0;
  long written = 0;
  for (size_t i = 0; i < walk.count; i++) {
    Node *node = walk.atoms[i];
    if (inArray == 0) fprintf(fp, "struct %s %s%d_%d[] = {\n", structName, prefix, ImageID, arrayNumber);
    fprintf(fp, "{");
    PrintAtomReference(fp, prefix, walk.ChainNext(i));
    fprintf(fp, ",%ld,0,0,0,%d,", node->count + 1, (int) node->bucket);
    contents(fp, node);
    if (!EndElement(&fp, baseName, &fileNumber, &arrayNumber, &inArray, ++written, count)) return 0;
  }
  return fileNumber;
}

// Arrays of groups that are never split (bitmap bytes, fuzzy-value
// points): a new array starts after the group that fills one.
template <typename Node, typename Size, typename Group>
int WriteGroups(const char *baseName, int fileNumber, Node **(*ordered)(size_t *),
                const char *prefix, const char *elementType, Size groupSize, Group group) {
  Walk<Node> walk(ordered);
  long total = 0;
  long groups = (long) walk.count;
  for (size_t i = 0; i < walk.count; i++) total += groupSize(walk.atoms[i]);
  if (total == 0) return fileNumber;
  for (long i = 1; i <= total / MaxIndices + 1; i++) {
    fprintf(HeaderFP, "extern %s %s%d_%ld[];\n", elementType, prefix, ImageID, i);
  }
  FILE *fp = NewCFile(baseName, 1, fileNumber, FALSE);
  if (fp == NULL) return -1;
  fileNumber++;
  int arrayNumber = 1;
  long inArray = 0;
  long done = 0;
  for (size_t i = 0; i < walk.count; i++) {
    Node *node = walk.atoms[i];
    if (inArray == 0) fprintf(fp, "%s %s%d_%d[] = {\n", elementType, prefix, ImageID, arrayNumber);
    group(fp, node);
    inArray += groupSize(node);
    done++;
    if ((done == groups) || (inArray >= MaxIndices)) {
      fprintf(fp, "};\n");
      CloseCFile(fp);
      fp = NULL;
      inArray = 0;
      arrayNumber++;
      if (done < groups) {
        fp = NewCFile(baseName, 1, fileNumber, FALSE);
        if (fp == NULL) return 0;
        fileNumber++;
      }
    } else {
      fprintf(fp, ",\n");
    }
  }
  return fileNumber;
}

// The fuzzy values' own records: exactly MaxIndices to an array, in the
// order of their V nodes.
int WriteFuzzyValueRecords(const char *baseName, int fileNumber) {
  Walk<FUZZY_VALUE_HN> walk(FuzzyValuesInTableOrder);
  long count = (long) walk.count;
  if (count == 0) return fileNumber;
  for (long i = 1; i <= count / MaxIndices + 1; i++) {
    fprintf(HeaderFP, "extern struct fuzzy_value W%d_%ld[];\n", ImageID, i);
  }
  FILE *fp = NewCFile(baseName, 1, fileNumber, FALSE);
  if (fp == NULL) return -1;
  fileNumber++;
  GroupPosition points;
  int arrayNumber = 1;
  long inArray = 0;
  long written = 0;
  for (size_t i = 0; i < walk.count; i++) {
    struct fuzzy_value *fv = walk.atoms[i]->contents;
    if (inArray == 0) fprintf(fp, "struct fuzzy_value W%d_%d[] = {\n", ImageID, arrayNumber);
    fprintf(fp, "{");
    DeftemplateCConstructReference(fp, fv->whichDeftemplate, ImageID, MaxIndices);
    fprintf(fp, ",");
    WriteCString(fp, (fv->name != NULL) ? fv->name : "");
    fprintf(fp, ",%d,%d,(double *)&X%d_%d[%ld], (double *)&X%d_%d[%ld]", fv->n, fv->n, ImageID,
            points.arrayNumber, points.index, ImageID, points.arrayNumber,
            points.index + fv->n);
    points.Advance(2L * fv->n);
    if (!EndElement(&fp, baseName, &fileNumber, &arrayNumber, &inArray, ++written, count)) return 0;
  }
  return fileNumber;
}

void WriteBitMapBytes(FILE *fp, BITMAP_HN *node) {
  const unsigned char *bytes = (const unsigned char *) node->contents;
  long size = BitMapBytes(node);
  for (long i = 0; i < size; i++) {
    fprintf(fp, "%s0x%02x", (i == 0) ? "" : ",", (i < node->size) ? bytes[i] : 0);
  }
}

void WriteFuzzyValuePoints(FILE *fp, FUZZY_VALUE_HN *node) {
  struct fuzzy_value *fv = node->contents;
  for (int i = 0; i < fv->n; i++) {
    WriteCDouble(fp, fv->x[i]);
    fprintf(fp, (i + 1 < fv->n) ? "," : ",\n");
  }
  for (int i = 0; i < fv->n; i++) {
    WriteCDouble(fp, fv->y[i]);
    if (i + 1 < fv->n) fprintf(fp, ",");
  }
}

}  // namespace

extern "C" {

void AtomicValuesToCode(const char *baseName) {
  SetAtomicValueIndices(TRUE);

  const char *names[5] = {"sht", "fht", "iht", "bmht", "fvht"};
  for (int file = 1; file <= 5; file++) {
    FILE *fp = NewCFile(baseName, 1, file, FALSE);
    if (fp == NULL) return;
    switch (file) {
      case 1: WriteBucketArray(fp, SymbolsInTableOrder, SYMBOL_HASH_SIZE, "symbolHashNode", names[0], "S"); break;
      case 2: WriteBucketArray(fp, FloatsInTableOrder, FLOAT_HASH_SIZE, "floatHashNode", names[1], "F"); break;
      case 3: WriteBucketArray(fp, IntegersInTableOrder, INTEGER_HASH_SIZE, "integerHashNode", names[2], "I"); break;
      case 4: WriteBucketArray(fp, BitMapsInTableOrder, BITMAP_HASH_SIZE, "bitMapHashNode", names[3], "B"); break;
      case 5: WriteBucketArray(fp, FuzzyValuesInTableOrder, FUZZY_VALUE_HASH_SIZE, "fuzzyValueHashNode", names[4], "V"); break;
    }
    CloseCFile(fp);
  }

  int next = 6;
  next = WriteNodes(baseName, next, SymbolsInTableOrder, "S", "symbolHashNode",
                    [](FILE *fp, SYMBOL_HN *node) { WriteCString(fp, node->contents); });
  if (CodeGenerationFailed) return;
  next = WriteNodes(baseName, next, FloatsInTableOrder, "F", "floatHashNode",
                    [](FILE *fp, FLOAT_HN *node) { WriteCDouble(fp, node->contents); });
  if (CodeGenerationFailed) return;
  next = WriteNodes(baseName, next, IntegersInTableOrder, "I", "integerHashNode",
                    [](FILE *fp, INTEGER_HN *node) { fprintf(fp, "%ld", (long) node->contents); });
  if (CodeGenerationFailed) return;
  GroupPosition bytes;
  next = WriteNodes(baseName, next, BitMapsInTableOrder, "B", "bitMapHashNode",
                    [&bytes](FILE *fp, BITMAP_HN *node) {
                      fprintf(fp, "(char *) &L%d_%d[%ld],%d", ImageID, bytes.arrayNumber,
                              bytes.index, node->size);
                      bytes.Advance(BitMapBytes(node));
                    });
  if (CodeGenerationFailed) return;
  next = WriteGroups(baseName, next, BitMapsInTableOrder, "L", "unsigned char",
                     BitMapBytes, WriteBitMapBytes);
  if (CodeGenerationFailed) return;
  next = WriteNodes(baseName, next, FuzzyValuesInTableOrder, "V",
                    "fuzzyValueHashNode", [](FILE *fp, FUZZY_VALUE_HN *node) {
                      fprintf(fp, "(struct fuzzy_value *) &W%d_%lu[%lu]", ImageID,
                              node->atomIndex / MaxIndices + 1, node->atomIndex % MaxIndices);
                    });
  if (CodeGenerationFailed) return;
  next = WriteFuzzyValueRecords(baseName, next);
  if (CodeGenerationFailed) return;
  WriteGroups(baseName, next, FuzzyValuesInTableOrder, "X", "double",
              [](FUZZY_VALUE_HN *node) { return 2L * node->contents->n; }, WriteFuzzyValuePoints);
}

void PrintSymbolReference(FILE *theFile, SYMBOL_HN *theSymbol) {
  PrintAtomReference(theFile, "S", theSymbol);
}

void PrintFloatReference(FILE *theFile, FLOAT_HN *theFloat) {
  PrintAtomReference(theFile, "F", theFloat);
}

void PrintIntegerReference(FILE *theFile, INTEGER_HN *theInteger) {
  PrintAtomReference(theFile, "I", theInteger);
}

void PrintBitMapReference(FILE *theFile, BITMAP_HN *theBitMap) {
  PrintAtomReference(theFile, "B", theBitMap);
}

void PrintFuzzyValueReference(FILE *theFile, FUZZY_VALUE_HN *theFuzzyValue) {
  PrintAtomReference(theFile, "V", theFuzzyValue);
}

}  // extern "C"
