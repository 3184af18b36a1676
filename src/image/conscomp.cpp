/*
 * conscomp.cpp: the constructs-to-c generator driver. It checks the
 * command's arguments, runs the sections in their fixed order (atoms,
 * function table, hashed expressions, constraint records, then every
 * code-generator item), writes the header and the main file with the image
 * initialiser, and owns the shared writers: expression arrays, construct
 * headers, module item headers and the array protocol that cuts every
 * array into files of at most MaxIndices elements.
 *
 * A run stops at the first file that cannot be created: the open error and
 * a closing error line are printed, the atom buckets are restored and no
 * further file is written.
 */
#include "conscomp.h"

#include <math.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "argacces.h"
#include "bload.h"
#include "constrct.h"
#include "cstrncmp.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "fuzzyval.h"
#include "moduldef.h"
#include "prntutil.h"
#include "router.h"
#include "symblcmp.h"
#include "symbol.h"
#include "memory.h"
#include "modulcmp.h"
#include "utility.h"

namespace {

// The files of the run that are open, with their names for the write error.
std::unordered_map<FILE *, std::string> OpenCFiles;

// Opens a file and records it in OpenCFiles, which is how CloseCFile later learns the name for a
// write error. A failed open marks the whole run as failed, so callers need only pass the NULL on.
FILE *OpenCFile(const std::string &name, const char *mode) {
  FILE *fp = fopen(name.c_str(), mode);
  if (fp == NULL) {
    OpenErrorMessage("constructs-to-c", name.c_str());
    CodeGenerationFailed = TRUE;
    return NULL;
  }
  OpenCFiles[fp] = name;
  return fp;
}

// A run that stopped early may leave files open; none outlives the run.
void CloseEveryCFile() {
  while (!OpenCFiles.empty()) CloseCFile(OpenCFiles.begin()->first);
}

// The 41 array-name prefixes in one sequence: single capitals that the fixed
// arrays do not use, then the capitals with an underscore.
const char SinglePrefixes[] = "ADGHJKMNOQRTUYZ";
// 15 is the number of letters in SinglePrefixes and 26 the underscore forms A_ to Z_. PrefixAt
// repeats the 15, so a longer letter string means changing both places.
const int MaximumPrefixes = 15 + 26;

// Maps a position to its prefix: 0 gives "A", 14 gives "Z", 15 gives "A_" and 40 gives "Z_". There
// is no range check, so callers have to keep n within 0..MaximumPrefixes-1.
std::string PrefixAt(int n) {
  if (n < 15) return std::string(1, SinglePrefixes[n]);
  return std::string(1, (char) ('A' + (n - 15))) + "_";
}

// Every item of the engine owns a fixed run of the sequence, whatever order
// the kinds are initialised in, so that the array names of a knowledge base do
// not depend on the start-up. The table is in the items' registration order,
// which also orders items of equal priority in the item list (the later one
// first).
struct FixedItem {
  // Matched by strcmp against the name passed to AddCodeGeneratorItem, so the spelling is part of
  // the contract.
  const char *name;
  // Position of the first prefix in the sequence of PrefixAt. The item owns firstPrefix up to
  // firstPrefix + prefixCount - 1.
  int firstPrefix;
  // Upper limit for the arrayCount an item may register with; asking for fewer is accepted and
  // leaves the rest of its run unused.
  int prefixCount;
};
// The runs follow each other without gap or overlap and together take positions 0 to 40, which is
// all of MaximumPrefixes. As the table stands, an item that is not listed can therefore register
// only without arrays. Enlarging one run shifts every later run, and with it the generated array
// names.
const FixedItem FixedItems[] = {
    {"defrules", 0, 4},      {"deffacts", 4, 2},      {"generics", 6, 5},
    {"deffunctions", 11, 2}, {"defglobal", 13, 2},    {"facts", 15, 1},
    {"deftemplate", 16, 5},  {"definstances", 21, 2}, {"objects", 23, 13},
    {"object-patterns", 36, 2}, {"defmodule", 38, 3},
};
const int FixedItemCount = (int) (sizeof(FixedItems) / sizeof(FixedItems[0]));

// Items that are not in the table take the positions no fixed item owns, in
// registration order, and rank after every fixed item.
int PrefixCount = 0;
// Number of unlisted items registered so far. FindFixedItem adds it to the table size, so the
// first such item ranks 11, the next 12.
int ExtraItemCount = 0;

// Tests n against each half-open run of the table. Positions past the last run count as not fixed,
// which is what ends the search in NextFreePosition.
bool PositionIsFixed(int n) {
  for (const FixedItem &fixed : FixedItems) {
    if ((n >= fixed.firstPrefix) && (n < fixed.firstPrefix + fixed.prefixCount)) return true;
  }
  return false;
}

// Counts what NextFreePosition can still hand out below MaximumPrefixes. AddCodeGeneratorItem
// compares it with the requested count before taking any position, so a refused item uses none up.
int FreePositions() {
  int count = 0;
  for (int n = PrefixCount; n < MaximumPrefixes; n++) {
    if (!PositionIsFixed(n)) count++;
  }
  return count;
}

// Skips the fixed runs and consumes the position it returns. It does not test the upper limit
// itself, so FreePositions must have confirmed enough room beforehand.
int NextFreePosition() {
  while (PositionIsFixed(PrefixCount)) PrefixCount++;
  return PrefixCount++;
}

// Returns the table entry, or NULL for an unlisted item, and sets *rank in both cases. The rank of
// a listed item is its table index: "defrules" gets 0 and "facts" gets 5, whatever the order of
// the calls.
const FixedItem *FindFixedItem(const char *name, int *rank) {
  for (int i = 0; i < FixedItemCount; i++) {
    if (strcmp(FixedItems[i].name, name) == 0) {
      *rank = i;
      return &FixedItems[i];
    }
  }
  *rank = FixedItemCount + ExtraItemCount;
  return NULL;
}

// Rank of each listed item, kept beside the list.
struct RankedItem {
  struct CodeGeneratorItem *item;
  int rank;
};
std::vector<RankedItem> ItemRanks;

// Looks an item up by address. Everything linked into CodeItemList is also entered in ItemRanks,
// so -1 does not arise for a listed item.
int RankOf(struct CodeGeneratorItem *item) {
  for (const RankedItem &ranked : ItemRanks) {
    if (ranked.item == item) return ranked.rank;
  }
  return -1;
}

// Expression arrays of the current run.
FILE *ExprArrayFile = NULL;
// TRUE while no expression array is open: the next expression then has to create the file and
// write the array's opening line before its nodes.
int ExprArrayPending = TRUE;
// Index the next node will get in the current array. WriteExpressionNodes advances it once per
// node, and the references it prints are computed from it.
long ExprArrayIndex = 0;
// Starts at 1 and moves on as soon as an array is full, before the next file exists, so it names
// the array the next expression will go into.
int ExprArrayNumber = 1;

// Indexed by the type code of an expression node. An entry is NULL until
// SetExpressionReferenceWriter installs a writer, and the entries stay in place from one run to
// the next.
CodeReferenceWriter ReferenceWriters[MAXIMUM_PRIMITIVES] = {};

// The file name "%s%d_%d.c" of a data file.
std::string DataFileName(const char *baseName, int group, int number) {
  return std::string(baseName) + std::to_string(group) + "_" + std::to_string(number) + ".c";
}

// Declares the C function behind every entry of the function list, which the function table needs
// because it stores their addresses. The return type code picks both halves of the declaration:
// 'd' with the C name Foo gives "extern double Foo(VOID_ARG);", and 'u' gives "extern VOID
// Foo(DATA_OBJECT_PTR_ARG);".
void WriteFunctionExterns(FILE *fp) {
  fprintf(fp, "\n");
  fprintf(fp, "/************************************/\n");
  fprintf(fp, "/* EXTERNAL FUNCTION DEFINITIONS    */\n");
  fprintf(fp, "/************************************/\n\n");
  for (struct FunctionDefinition *f = GetFunctionList(); f != NULL; f = f->next) {
    const char *returnText = NULL;
    const char *argText = NULL;
    switch (f->returnType) {
      case 'b': case 'i': returnText = "int "; break;
      case 'l': returnText = "long "; break;
      case 'F': returnText = "struct fuzzy_value *"; break;
      case 'f': returnText = "float "; break;
      case 'd': returnText = "double "; break;
      case 'o': case 's': case 'w': returnText = "SYMBOL_HN *"; break;
      case 'c': returnText = "char "; break;
      case 'a': case 'x': returnText = "VOID * "; break;
      case 'j': case 'k': case 'm': case 'n': case 'u': case 'v': returnText = "VOID "; break;
      default: break;
    }
    // A second switch because the grouping differs: 'v' shares its VOID return with 'j', 'k', 'm',
    // 'n' and 'u', but only those five take a data object pointer. A new type code has to be
    // entered in both switches.
    switch (f->returnType) {
      case 'F': case 'a': case 'b': case 'c': case 'd': case 'f': case 'i': case 'l':
      case 'o': case 's': case 'v': case 'w': case 'x':
        argText = "VOID_ARG";
        break;
      case 'j': case 'k': case 'm': case 'n': case 'u':
        argText = "DATA_OBJECT_PTR_ARG";
        break;
      default: break;
    }
    if (returnText == NULL) VORLASystemError("CONSCOMP", 1);
    fprintf(fp, "extern %s%s(%s);\n", (returnText != NULL) ? returnText : "", f->cName,
            (argText != NULL) ? argText : "");
  }
}

// The table of language functions, file group 2.
int WriteFunctionTable(const char *baseName) {
  // All functions are numbered before any record is written, because each record refers to its
  // successor and PrintFunctionReference works from bsaveIndex. The expression nodes written later
  // rely on the same numbers.
  long number = 0;
  for (struct FunctionDefinition *f = GetFunctionList(); f != NULL; f = f->next) {
    f->bsaveIndex = number++;
  }
  FILE *fp = NewCFile(baseName, 2, 1, FALSE);
  if (fp == NULL) return FALSE;
  fprintf(fp, "\n\n");
  fprintf(fp, "/************************************/\n");
  fprintf(fp, "/* FUNCTION LIST DEFINITION         */\n");
  fprintf(fp, "/************************************/\n\n");
  int arrayNumber = 1;
  int count = 0;
  int arrayStarted = FALSE;
  for (struct FunctionDefinition *f = GetFunctionList(); f != NULL; f = f->next) {
    // An array is opened only when there is a record to put into it, so a list that ends exactly
    // at MaxIndices leaves no empty array behind. The first file is already open here; later ones
    // are created on demand.
    if (!arrayStarted) {
      if (fp == NULL) {
        fp = NewCFile(baseName, 2, arrayNumber, FALSE);
        if (fp == NULL) return FALSE;
      }
      fprintf(fp, "struct FunctionDefinition P%d_%d[] = {\n", ImageID, arrayNumber);
      fprintf(HeaderFP, "extern struct FunctionDefinition P%d_%d[];\n", ImageID, arrayNumber);
      arrayStarted = TRUE;
    }
    fprintf(fp, "{");
    // The initialisers are positional, so their order and number must match the members of struct
    // FunctionDefinition.
    PrintSymbolReference(fp, f->callName);
    fprintf(fp, ",\"%s\",'%c',PTIF %s,NULL,", f->cName, f->returnType, f->cName);
    if (f->restrictions != NULL) {
      WriteCString(fp, f->restrictions);
      fprintf(fp, ",");
    } else {
      fprintf(fp, "NULL,");
    }
    fprintf(fp, "0,0,0,");
    PrintFunctionReference(fp, f->next);
    count++;
    // Cutting after exactly MaxIndices records is what makes the division in
    // PrintFunctionReference valid. With MaxIndices 100, function 100 is the first record of array
    // 2.
    if ((count == MaxIndices) || (f->next == NULL)) {
      fprintf(fp, "}};\n");
      CloseCFile(fp);
      fp = NULL;
      count = 0;
      arrayNumber++;
      arrayStarted = FALSE;
    } else {
      fprintf(fp, "},\n");
    }
  }
  // Still open only when the function list was empty, since the last record closes its own file.
  if (fp != NULL) CloseCFile(fp);
  return TRUE;
}

// Writes a chain of nodes in preorder: a node, then its whole argument subtree, then its nextArg.
// For (+ (* 2 3) 4) starting at index 0 the order is + at 0, * at 1, 2 at 2, 3 at 3 and 4 at 4.
// All nodes go into one array, as the links are printed with the current ExprArrayNumber.
void WriteExpressionNodes(FILE *fp, struct expr *node) {
  for (; node != NULL; node = node->nextArg) {
    fprintf(fp, "{%d,VS ", node->type);
    switch (node->type) {
      case FLOAT: PrintFloatReference(fp, (FLOAT_HN *) node->value); break;
      case INTEGER: PrintIntegerReference(fp, (INTEGER_HN *) node->value); break;
      case SYMBOL: case STRING: case INSTANCE_NAME: case GLOBAL_VARIABLE:
      case MULTIFIELD_GLOBAL_VARIABLE:
        PrintSymbolReference(fp, (SYMBOL_HN *) node->value);
        break;
      // The address held by the node means nothing in another process, so a placeholder record is
      // referenced instead.
      case FACT_ADDRESS: fprintf(fp, "&DummyFact"); break;
      case INSTANCE_ADDRESS: fprintf(fp, "&DummyInstance"); break;
      case FUZZY_VALUE: PrintFuzzyValueReference(fp, (FUZZY_VALUE_HN *) node->value); break;
      case FUNCTION_CALL: PrintFunctionReference(fp, (struct FunctionDefinition *) node->value); break;
      case RVOID: fprintf(fp, "NULL"); break;
      default:
        // The range test comes before either table is indexed. An installed writer takes
        // precedence over the bitmap form, and a type with neither is written as a NULL value.
        if ((node->type >= 0) && (node->type < MAXIMUM_PRIMITIVES) &&
            (ReferenceWriters[node->type] != NULL)) {
          ReferenceWriters[node->type](fp, node->value, ImageID, MaxIndices);
        } else if ((node->type >= 0) && (node->type < MAXIMUM_PRIMITIVES) &&
                   (PrimitivesArray[node->type] != NULL) &&
                   PrimitivesArray[node->type]->bitMap) {
          PrintBitMapReference(fp, (BITMAP_HN *) node->value);
        } else {
          fprintf(fp, "NULL");
        }
        break;
    }
    fprintf(fp, ",");
    // Counted before the links are printed, so the index now names the slot right after this node,
    // which is where its first argument will be written.
    ExprArrayIndex++;
    if (node->argList == NULL) {
      fprintf(fp, "NULL,");
    } else {
      fprintf(fp, "&E%d_%d[%ld],", ImageID, ExprArrayNumber, ExprArrayIndex);
    }
    if (node->nextArg == NULL) {
      fprintf(fp, "NULL}");
    } else {
      // The next sibling comes after the complete argument subtree. For * at index 1 with the
      // arguments 2 and 3, ExprArrayIndex is already 2 and the subtree has 2 nodes, so the sibling
      // is at index 4.
      fprintf(fp, "&E%d_%d[%ld]}", ImageID, ExprArrayNumber,
              ExprArrayIndex + ExpressionSize(node->argList));
    }
    if (node->argList != NULL) {
      fprintf(fp, ",\n");
      WriteExpressionNodes(fp, node->argList);
    }
    if (node->nextArg != NULL) fprintf(fp, ",\n");
  }
}

// Writes each expression of the hash table once and notes where it went, so that constructs can
// refer to it afterwards through PrintHashedExpressionReference.
int WriteHashedExpressions() {
  for (int i = 0; i < EXPRESSION_HASH_SIZE; i++) {
    for (struct exprHashNode *entry = ExpressionHashTable[i]; entry != NULL;
         entry = entry->next) {
      // Packs array number and index into one value, and must be taken before the expression is
      // written because writing advances both. With MaxIndices 10000, index 37 of array 2 becomes
      // 20037. The number starts at 1, so unlike the other references this one is decoded without
      // adding 1.
      entry->bsaveID = (long) ExprArrayNumber * MaxIndices + ExprArrayIndex;
      // Only a negative result means that a file could not be created; FALSE merely stands for an
      // empty expression and does not stop the loop.
      if (ExpressionToCode(NULL, entry->exp) < 0) return FALSE;
    }
  }
  return TRUE;
}

// Writes the main file, whose function installs the generated arrays at run time. HeaderFP must
// still be open, because the prototype of the initialiser goes into the header.
void WriteImageInitializer(const char *baseName) {
  FILE *fp = OpenCFile(std::string(baseName) + ".c", "w");
  if (fp == NULL) return;
  fprintf(fp, "#include \"%s.h\"\n", baseName);
  fprintf(fp, "\n");
  fprintf(fp, "#include \"utility.h\"\n");
  fprintf(fp, "#include \"generate.h\"\n");
  fprintf(fp, "#include \"expressn.h\"\n");
  fprintf(fp, "#include \"extnfunc.h\"\n");
  fprintf(fp, "#include \"objrtmch.h\"\n");
  fprintf(fp, "#include \"rulebld.h\"\n\n");

  fprintf(HeaderFP, "#if ANSI_COMPILER\n");
  fprintf(HeaderFP, "   VOID InitCImage_%d(void);\n", ImageID);
  fprintf(HeaderFP, "#else\n");
  fprintf(HeaderFP, "   VOID InitCImage_%d();\n", ImageID);
  fprintf(HeaderFP, "#endif\n");

  fprintf(fp, "\n");
  fprintf(fp, "/*******************************************/\n");
  fprintf(fp, "/* CONSTRUCT IMAGE INITIALIZATION FUNCTION */\n");
  fprintf(fp, "/*******************************************/\n");
  fprintf(fp, "\nVOID InitCImage_%d()\n", ImageID);
  fprintf(fp, "  {\n");
  fprintf(fp, "   Clear();\n");
  fprintf(fp, "   PeriodicCleanup(VORLA_TRUE,VORLA_FALSE);\n");
  // The generated function installs the atom tables before it refreshes the special symbols and
  // installs the function list, whose records point at symbols of the new table.
  fprintf(fp, "   SetSymbolTable(sht%d);\n", ImageID);
  fprintf(fp, "   SetFloatTable(fht%d);\n", ImageID);
  fprintf(fp, "   SetIntegerTable(iht%d);\n", ImageID);
  fprintf(fp, "   SetBitMapTable(bmht%d);\n", ImageID);
  fprintf(fp, "   SetFuzzyValueTable(fvht%d);\n", ImageID);
  fprintf(fp, "   RefreshSpecialSymbols();\n");
  // Passing the first array is enough: the records are linked through their next members, also
  // across array boundaries.
  fprintf(fp, "   InstallFunctionList(P%d_1);\n\n", ImageID);
  fprintf(fp, "   InitExpressionPointers();\n\n");
  // The items contribute their initialisation code in list order, so priority and rank also decide
  // the order in which the kinds are set up in the image.
  for (struct CodeGeneratorItem *item = CodeItemList; item != NULL; item = item->next) {
    if (item->initFunction == NULL) continue;
    item->initFunction(fp, ImageID, MaxIndices);
    fprintf(fp, "\n");
  }
  fprintf(fp, "  }\n");
  CloseCFile(fp);
}

// The image identifier or the maximum: an integer of lowest..32767.
int GetImageNumber(long position, VORLA_INT lowest, int *result) {
  DATA_OBJECT arg;
  if (!ArgTypeCheck("constructs-to-c", position, INTEGER, &arg)) return FALSE;
  VORLA_INT value = ValueToLong(arg.value);
  if ((value < lowest) || (value > 32767)) {
    ExpectedTypeError1("constructs-to-c", position, "positive integer");
    return FALSE;
  }
  *result = (int) value;
  return TRUE;
}

// A float that C cannot spell refuses the whole run before anything is
// written.
int AllFloatsFinite() {
  // Covers the numbers in both places where they occur, the float table and the x and y points of
  // every fuzzy value, and stops with a message at the first one that is infinite or not a number.
  size_t count;
  FLOAT_HN **floats = FloatsInTableOrder(&count);
  for (size_t i = 0; i < count; i++) {
    if (!isfinite(floats[i]->contents)) {
      PrintErrorMessage("CONSCOMP", 8, FALSE, "The float %s cannot be written as C source.\n",
                        FloatToString(floats[i]->contents));
      return FALSE;
    }
  }
  FUZZY_VALUE_HN **fuzzy = FuzzyValuesInTableOrder(&count);
  for (size_t i = 0; i < count; i++) {
    struct fuzzy_value *fv = fuzzy[i]->contents;
    for (int k = 0; k < fv->n; k++) {
      if (!isfinite(fv->x[k]) || !isfinite(fv->y[k])) {
        PrintErrorMessage("CONSCOMP", 8, FALSE, "The fuzzy value %s has a point that cannot be written as C source.\n",
                          (fv->name != NULL) ? fv->name : "");
        return FALSE;
      }
    }
  }
  return TRUE;
}

// Numbers constructs in the order they are visited, starting from the count the caller supplies
// through userData.
void MarkConstructID(void *theConstruct, void *userData) {
  long *count = static_cast<long *>(userData);
  static_cast<struct constructHeader *>(theConstruct)->bsaveID = (int32_t) (*count)++;
}

// A compiled knowledge base installs atom tables of its own; their records
// are the program's static data, which a clear could not free.
int CompiledImageClearReady() { return !ImageAtomTablesInstalled(); }

// Holds addresses, so membership means being the very same record, not having the same name or
// contents.
std::unordered_set<void *> CompiledConstructs;
// Tells an empty record from one that was not taken yet. Once set it stays set, so constructs of
// an image installed later are included only by another call of NoteCompiledImage.
bool CompiledConstructsNoted = false;

}  // namespace

extern "C" {

// Besides limiting the arrays, this is the divisor that turns a running number into array and
// index. It must not change during a run, or references would no longer match the arrays already
// written.
int MaxIndices = 10000;
int ImageID = 0;
// Open only while WriteConstructImage runs; the sections append an extern declaration to it for
// each array they start.
FILE *HeaderFP = NULL;
const char *BaseFileName = NULL;
int CodeGenerationFailed = FALSE;
struct CodeGeneratorItem *CodeItemList = NULL;

void ConstructsToCCommandDefinition(void) {
  AddClearReadyFunction("constructs-to-c", CompiledImageClearReady, 0);
  DefineFunction2("constructs-to-c", 'v', PTIF ConstructsToCCommand, "ConstructsToCCommand",
                  "23*kii");
}

// Checks everything before the generation starts, so a refused argument leaves no file behind. The
// name is copied into a local string that lives until WriteConstructImage has returned.
void ConstructsToCCommand(void) {
  int argCount = (int) ArgRangeCheck("constructs-to-c", 2, 3);
  if (argCount < 0) return;
  if (Bloaded()) {
    PrintErrorMessage("CONSCOMP", 6, FALSE, "Cannot perform constructs-to-c while a binary load is in effect.\n");
    return;
  }
  DATA_OBJECT arg;
  if (!ArgTypeCheck("constructs-to-c", 1, SYMBOL_OR_STRING, &arg)) return;
  std::string baseName = ValueToString(arg.value);
  // The run forms its file names by appending to the base name: "kb" leads to kb.h, kb.c and data
  // files such as kb2_1.c.
  if (baseName.find('.') != std::string::npos) {
    PrintErrorMessage("CONSCOMP", 1, FALSE, "Invalid file name %s contains '.'\n", baseName.c_str());
    return;
  }
  if (baseName.size() > 3) {
    PrintWarningMessage("CONSCOMP", 1, FALSE, "Base file name exceeds 3 characters.\n  This may cause files to be overwritten if file name length\n  is limited on your platform.\n");
  }
  int imageID = 0;
  if (!GetImageNumber(2, 0, &imageID)) return;
  int maxIndices = 10000;
  if ((argCount == 3) && !GetImageNumber(3, 1, &maxIndices)) return;
  WriteConstructImage(baseName.c_str(), imageID, maxIndices);
}

// Runs one generation from start to end. The order matters: the function table assigns the numbers
// that expressions refer to, and the hashed expressions are placed before the constructs that
// refer to them.
int WriteConstructImage(const char *baseName, int imageID, int maxIndices) {
  MaxIndices = maxIndices;
  for (struct CodeGeneratorItem *item = CodeItemList; item != NULL; item = item->next) {
    if (item->beforeFunction != NULL) item->beforeFunction();
  }
  PeriodicCleanup(FALSE, FALSE);
  if (!AllFloatsFinite()) return FALSE;

  // Only the pointer is kept, for ExpressionToCode, so the caller's string has to stay valid for
  // the whole run.
  BaseFileName = baseName;
  ImageID = imageID;
  // The expression state belongs to one run; leftovers from an earlier run would make the
  // references point into arrays of that run.
  ExprArrayFile = NULL;
  ExprArrayPending = TRUE;
  ExprArrayNumber = 1;
  ExprArrayIndex = 0;
  CodeGenerationFailed = FALSE;

  HeaderFP = OpenCFile(std::string(baseName) + ".h", "w");
  if (HeaderFP == NULL) return FALSE;
  fprintf(HeaderFP, "#ifndef _CONSTRUCT_COMPILER_HEADER_\n");
  fprintf(HeaderFP, "#define _CONSTRUCT_COMPILER_HEADER_\n\n");
  fprintf(HeaderFP, "#include <stdio.h>\n");
  fprintf(HeaderFP, "#include \"setup.h\"\n");
  fprintf(HeaderFP, "#include \"expressn.h\"\n");
  fprintf(HeaderFP, "#include \"extnfunc.h\"\n");
  fprintf(HeaderFP, "#include \"vorla.h\"\n");
  fprintf(HeaderFP, "#include \"fuzzylv.h\"\n");
  fprintf(HeaderFP, "#include \"fuzzyval.h\"\n");
  fprintf(HeaderFP, "\n#define VS (VOID *)\n");
  fprintf(HeaderFP, "\n");
  WriteFunctionExterns(HeaderFP);
  // The guard ends here, so the extern lines the sections append during the run lie outside it.
  // Repeating such a declaration is legal C.
  fprintf(HeaderFP, "\n#endif\n\n");
  fprintf(HeaderFP, "/****************************/\n");
  fprintf(HeaderFP, "/* EXTERN ARRAY DEFINITIONS */\n");
  fprintf(HeaderFP, "/****************************/\n\n");

  // Each section runs only while every file so far could be created.
  AtomicValuesToCode(baseName);
  if (!CodeGenerationFailed) WriteFunctionTable(baseName);
  if (!CodeGenerationFailed) WriteHashedExpressions();
  if (!CodeGenerationFailed) ConstraintsToCode(baseName, 4, HeaderFP, ImageID, MaxIndices);
  // Groups 2, 3 and 4 belong to the function table, the expressions and the constraints. The
  // number moves on only for items that have a generate function, so the items' file groups are
  // consecutive.
  int group = 5;
  for (struct CodeGeneratorItem *item = CodeItemList;
       (item != NULL) && !CodeGenerationFailed; item = item->next) {
    if (item->generateFunction == NULL) continue;
    item->generateFunction(baseName, group, HeaderFP, ImageID, MaxIndices);
    group++;
  }
  // Needed after a failed run as well, since the engine goes on using its atom tables afterwards.
  RestoreAtomicValueBuckets();
  // The last expression array usually remains open below MaxIndices, as any item may still add to
  // it. It can be ended only now, after all items have run.
  if (ExprArrayFile != NULL) {
    if (!CodeGenerationFailed) fprintf(ExprArrayFile, "};\n");
    CloseCFile(ExprArrayFile);
    ExprArrayFile = NULL;
  }
  if (!CodeGenerationFailed) WriteImageInitializer(baseName);
  // Closing can itself discover a write error and mark the run as failed, which is why the flag is
  // tested only after every file is closed.
  CloseCFile(HeaderFP);
  HeaderFP = NULL;
  CloseEveryCFile();
  if (CodeGenerationFailed) {
    PrintErrorMessage("CONSCOMP", 7, FALSE, "The C source of the knowledge base was not completed.\n");
    return FALSE;
  }
  return TRUE;
}

// Creates an item, gives it its array prefixes and links it into CodeItemList by falling priority.
// The name is kept by pointer and has to outlive the item. Returns NULL, with nothing linked, when
// more prefixes are requested than are available.
struct CodeGeneratorItem *AddCodeGeneratorItem(
    const char *name, int priority, void (*beforeFunction)(void),
    void (*initFunction)(FILE *, int, int),
    int (*generateFunction)(const char *, int, FILE *, int, int), int arrayCount) {
  struct CodeGeneratorItem *item = get_struct(CodeGeneratorItem);
  item->name = name;
  item->beforeFunction = beforeFunction;
  item->initFunction = initFunction;
  item->generateFunction = generateFunction;
  item->priority = priority;
  item->arrayNames = NULL;
  int rank;
  const FixedItem *fixed = FindFixedItem(name, &rank);
  if (arrayCount > 0) {
    if ((fixed != NULL) ? (arrayCount > fixed->prefixCount) : (arrayCount > FreePositions())) {
      VORLASystemFault("CONSCOMP", 2, 2);
      return NULL;
    }
    item->arrayNames = static_cast<char **>(gm2(sizeof(char *) * (size_t) arrayCount));
    for (int i = 0; i < arrayCount; i++) {
      std::string prefix = PrefixAt((fixed != NULL) ? fixed->firstPrefix + i : NextFreePosition());
      // Each prefix is copied with its terminator into memory of its own, because the string it
      // comes from ends with this pass of the loop.
      item->arrayNames[i] = static_cast<char *>(gm2(prefix.size() + 1));
      memcpy(item->arrayNames[i], prefix.c_str(), prefix.size() + 1);
    }
  }
  if (fixed == NULL) ExtraItemCount++;
  // Before the first item of lower priority, or of equal priority and an
  // earlier rank: among equals the later registered comes first.
  struct CodeGeneratorItem **link = &CodeItemList;
  // Walks past items of higher priority and past equals of higher rank. If "defrules" (rank 0) and
  // "facts" (rank 5) share a priority, "facts" stands first whichever of them registers first.
  while ((*link != NULL) &&
         (((*link)->priority > priority) ||
          (((*link)->priority == priority) && (RankOf(*link) > rank))))
    link = &(*link)->next;
  item->next = *link;
  *link = item;
  ItemRanks.push_back({item, rank});
  return item;
}

struct CodeGeneratorItem *FindCodeGeneratorItem(const char *name) {
  for (struct CodeGeneratorItem *item = CodeItemList; item != NULL; item = item->next) {
    if (strcmp(item->name, name) == 0) return item;
  }
  return NULL;
}

// A code outside the table is ignored without a message, and a second call for the same code
// replaces the earlier writer.
void SetExpressionReferenceWriter(int typeCode, CodeReferenceWriter writer) {
  if ((typeCode >= 0) && (typeCode < MAXIMUM_PRIMITIVES)) ReferenceWriters[typeCode] = writer;
}

// Creates a data file, or with reopen appends to an existing one. The include line is written only
// on creation, since an appended file is in the middle of an array. After a failure it opens
// nothing more, which stops sections that are still under way.
FILE *NewCFile(const char *baseName, int fileGroup, int fileNumber, int reopen) {
  if (CodeGenerationFailed) return NULL;
  FILE *fp = OpenCFile(DataFileName(baseName, fileGroup, fileNumber), reopen ? "a" : "w");
  if (fp == NULL) return NULL;
  if (!reopen) {
    fprintf(fp, "#include \"%s.h\"\n", baseName);
    fprintf(fp, "\n");
  }
  return fp;
}

// Every file of the run is to be closed here, because this is where buffered write errors surface.
// The entry is removed before fclose, as the library may hand out the same FILE pointer again.
// Only the first failure of a run is reported.
int CloseCFile(FILE *theFile) {
  auto entry = OpenCFiles.find(theFile);
  std::string name = (entry != OpenCFiles.end()) ? entry->second : std::string();
  if (entry != OpenCFiles.end()) OpenCFiles.erase(entry);
  bool written = (fflush(theFile) == 0) && !ferror(theFile);
  if (fclose(theFile) != 0) written = false;
  if (written) return TRUE;
  if (!CodeGenerationFailed) IncompleteWriteMessage("CONSCOMP", 9, name.c_str());
  CodeGenerationFailed = TRUE;
  return FALSE;
}

// Makes the file ready for the next array element and returns it. An open file just receives the
// separating comma. A reopened one is found through arrayFile and continues with a comma, while a
// new one gets the array's opening line and an extern line in the header. NULL means the element
// must not be written.
FILE *OpenFileIfNeeded(FILE *theFile, const char *baseName, int fileGroup, int imageID,
                       int *fileCount, int arrayNumber, FILE *headerFP,
                       const char *structureName, const char *prefix, int reopen,
                       struct ArrayFileInfo *arrayFile) {
  const char *name = baseName;
  int group = fileGroup;
  int number = *fileCount;
  // When reopening, the recorded place replaces baseName, fileGroup and *fileCount, because by
  // then the count may have moved on to other files.
  if (reopen) {
    if ((arrayFile == NULL) || (arrayFile->baseName == NULL)) {
      VORLASystemFault("CONSCOMP", 5, 2);
      return NULL;
    }
    name = arrayFile->baseName;
    group = arrayFile->fileGroup;
    number = arrayFile->fileNumber;
  } else if (arrayFile != NULL) {
    arrayFile->baseName = baseName;
    arrayFile->fileGroup = fileGroup;
    arrayFile->fileNumber = *fileCount;
  }
  if (theFile != NULL) {
    fprintf(theFile, ",\n");
    return theFile;
  }
  theFile = NewCFile(name, group, number, reopen);
  if (theFile == NULL) return NULL;
  if (!reopen) {
    (*fileCount)++;
    fprintf(theFile, "%s %s%d_%d[] = {\n", structureName, prefix, imageID, arrayNumber);
    fprintf(headerFP, "extern %s %s%d_%d[];\n", structureName, prefix, imageID, arrayNumber);
  } else {
    fprintf(theFile, ",\n");
  }
  return theFile;
}

// Called after elements were written, with *count as the number in the current array. Below the
// maximum the array stays unfinished: the file remains open, or is closed for later reopening if
// canBeReopened is given. To end a partly filled array, the caller has to raise *count to
// maxIndices first.
FILE *CloseFileIfNeeded(FILE *theFile, int *count, int *arrayNumber, int maxIndices,
                        int *canBeReopened, struct ArrayFileInfo *arrayFile) {
  if (*count < maxIndices) {
    if (canBeReopened == NULL) return theFile;
    if (theFile != NULL) {
      *canBeReopened = TRUE;
      CloseCFile(theFile);
    }
    return NULL;
  }
  // The array is full and its file is open, so it is ended here. The count and array number are
  // moved on for the caller, and the cleared flag makes the next element start a new file.
  if (theFile != NULL) {
    fprintf(theFile, "};\n");
    CloseCFile(theFile);
    *count = 0;
    (*arrayNumber)++;
    if (canBeReopened != NULL) *canBeReopened = FALSE;
    return NULL;
  }
  if ((canBeReopened == NULL) || (arrayFile == NULL)) {
    VORLASystemFault("CONSCOMP", 3, 2);
    return NULL;
  }
  // The array is full but its file was closed in between, so it is reopened in append mode merely
  // to write the closing brace. If nothing was ever started, the counters are left as they are.
  if (*canBeReopened && (arrayFile->baseName != NULL)) {
    theFile = NewCFile(arrayFile->baseName, arrayFile->fileGroup, arrayFile->fileNumber, TRUE);
    if (theFile == NULL) {
      if (CodeGenerationFailed) return NULL;
      VORLASystemFault("CONSCOMP", 4, 2);
      return NULL;
    }
    fprintf(theFile, "};\n");
    CloseCFile(theFile);
    *count = 0;
    (*arrayNumber)++;
    *canBeReopened = FALSE;
  }
  return NULL;
}

// Prints a reference to the expression's first node into theFile, if given, and writes the nodes
// themselves into the expression array. Returns TRUE when written, FALSE for an empty expression
// and -1 when the array file could not be created.
int ExpressionToCode(FILE *theFile, struct expr *theExpression) {
  if (theExpression == NULL) {
    if (theFile != NULL) fprintf(theFile, "NULL");
    return FALSE;
  }
  // Must come before the nodes are written, since that advances the index. The reference is right
  // even if the array is yet to be opened, because its number is already set.
  if (theFile != NULL) fprintf(theFile, "&E%d_%d[%ld]", ImageID, ExprArrayNumber, ExprArrayIndex);
  if (ExprArrayPending) {
    ExprArrayFile = NewCFile(BaseFileName, 3, ExprArrayNumber, FALSE);
    if (ExprArrayFile == NULL) return -1;
    fprintf(ExprArrayFile, "struct expr E%d_%d[] = {\n", ImageID, ExprArrayNumber);
    fprintf(HeaderFP, "extern struct expr E%d_%d[];\n", ImageID, ExprArrayNumber);
    ExprArrayPending = FALSE;
  } else {
    fprintf(ExprArrayFile, ",\n");
  }
  WriteExpressionNodes(ExprArrayFile, theExpression);
  // Checked only between expressions, so one expression is never split and an array may run past
  // MaxIndices. With a limit of 100, an expression of 8 nodes starting at 97 ends at 104. Every
  // start index stays below the limit, which the packed numbers of WriteHashedExpressions depend
  // on.
  if (ExprArrayIndex < MaxIndices) return TRUE;
  fprintf(ExprArrayFile, "};\n");
  CloseCFile(ExprArrayFile);
  ExprArrayFile = NULL;
  ExprArrayIndex = 0;
  ExprArrayNumber++;
  ExprArrayPending = TRUE;
  return TRUE;
}

void PrintHashedExpressionReference(FILE *theFile, struct expr *theExpression, int imageID,
                                    int maxIndices) {
  long number = HashedExpressionIndex(theExpression);
  if ((theExpression == NULL) || (number < 0)) {
    fprintf(theFile, "NULL");
    return;
  }
  // Undoes the packing of WriteHashedExpressions: with maxIndices 10000, the number 20037 becomes
  // array 2, index 37.
  fprintf(theFile, "&E%d_%ld[%ld]", imageID, number / maxIndices, number % maxIndices);
}

void PrintFunctionReference(FILE *theFile, struct FunctionDefinition *theFunction) {
  if (theFunction == NULL) {
    fprintf(theFile, "NULL");
    return;
  }
  // Arrays are numbered from 1 and functions from 0, hence the added 1: with MaxIndices 5000,
  // function 12345 is P<image>_3[2345]. The index must have been assigned by WriteFunctionTable.
  fprintf(theFile, "&P%d_%ld[%ld]", ImageID, theFunction->bsaveIndex / MaxIndices + 1,
          theFunction->bsaveIndex % MaxIndices);
}

// Numbers all constructs of one kind from 0. It has to run before their headers are written, and
// the records must then be written in the same order, since references are computed from these
// numbers alone.
void MarkConstructBsaveIDs(int moduleItemIndex) {
  long count = 0;
  DoForAllConstructs(MarkConstructID, moduleItemIndex, FALSE, &count);
}

// Writes the header part of a construct record as a positional initialiser. moduleCount is the
// zero-based number of the owning module's item record: 250 with maxIndices 100 refers to array 3,
// index 50.
void ConstructHeaderToCode(FILE *theFile, struct constructHeader *theConstruct, int imageID,
                           int maxIndices, int moduleCount, const char *modulePrefix,
                           const char *constructPrefix) {
  fprintf(theFile, "{");
  PrintSymbolReference(theFile, theConstruct->name);
  fprintf(theFile, ",NULL,");
  fprintf(theFile, "MIHS &%s%d_%d[%d],", modulePrefix, imageID, moduleCount / maxIndices + 1,
          moduleCount % maxIndices);
  fprintf(theFile, "0,");
  if (theConstruct->next == NULL) {
    fprintf(theFile, "NULL}");
  } else {
    // The successor may not be written yet and may belong to another array, so its place is
    // derived from its bsaveID in the same way.
    long id = theConstruct->next->bsaveID;
    fprintf(theFile, "CHS &%s%d_%ld[%ld]}", constructPrefix, imageID, id / maxIndices + 1,
            id % maxIndices);
  }
}

// Writes a module's item header: the module, then the first and last construct of this kind. A
// module without such constructs gets NULL for both.
void ConstructModuleToCode(FILE *theFile, struct defmodule *theModule, int imageID,
                           int maxIndices, int moduleItemIndex, const char *constructPrefix) {
  struct defmoduleItemHeader *header =
      static_cast<struct defmoduleItemHeader *>(GetModuleItem(theModule, moduleItemIndex));
  fprintf(theFile, "{");
  PrintDefmoduleReference(theFile, theModule);
  fprintf(theFile, ",");
  if ((header == NULL) || (header->firstItem == NULL)) {
    fprintf(theFile, "NULL,");
  } else {
    long id = header->firstItem->bsaveID;
    fprintf(theFile, "CHS &%s%d_%ld[%ld],", constructPrefix, imageID, id / maxIndices + 1,
            id % maxIndices);
  }
  if ((header == NULL) || (header->lastItem == NULL)) {
    fprintf(theFile, "NULL");
  } else {
    long id = header->lastItem->bsaveID;
    fprintf(theFile, "CHS &%s%d_%ld[%ld]", constructPrefix, imageID, id / maxIndices + 1,
            id % maxIndices);
  }
  fprintf(theFile, "}");
}

int CompiledImageInstalled(void) {
  return ImageAtomTablesInstalled();
}

void NoteCompiledImage(void) {
  CompiledConstructs.clear();
  CompiledConstructsNoted = true;
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    // The getNextFunction calls take no module argument and step through the current one, so each
    // module is made current in turn and the caller's module is restored at the end.
    SetCurrentModule(m);
    for (struct construct *kind = GetListOfConstructs(); kind != NULL; kind = kind->next) {
      if (kind->getNextFunction == NULL) continue;
      for (void *c = kind->getNextFunction(NULL); c != NULL; c = kind->getNextFunction(c)) {
        CompiledConstructs.insert(c);
      }
    }
  }
  SetCurrentModule(saved);
}

// If no record was taken yet, the first query takes it, and whatever constructs exist at that
// moment count as compiled. NoteCompiledImage should therefore be called before further constructs
// are defined.
int CompiledConstruct(void *theConstruct) {
  if (!CompiledImageInstalled()) return FALSE;
  if (!CompiledConstructsNoted) NoteCompiledImage();
  return CompiledConstructs.count(theConstruct) ? TRUE : FALSE;
}

void CompiledConstructMessage(const char *kind, const char *name) {
  PrintErrorMessage("CONSCOMP", 9, TRUE, "Cannot redefine %s %s: it is compiled into the program.\n", kind, name);
}

int WriteCDouble(FILE *theFile, double number) {
  if (!isfinite(number)) return FALSE;
  char text[40];
  snprintf(text, sizeof(text), "%.17g", number);
  fputs(text, theFile);
  // Without this, a whole number such as 3 would be written as an integer constant; it becomes
  // 3.0. A text like 1e+20 already is a floating constant and stays as it is.
  if ((strchr(text, '.') == NULL) && (strchr(text, 'e') == NULL)) fputs(".0", theFile);
  return TRUE;
}

void WriteCString(FILE *theFile, const char *text) {
  fputc('"', theFile);
  char previous = '\0';
  // Reading the bytes as unsigned keeps those above 0x7f positive, so that they print as three
  // octal digits, for instance \351. The text must not be NULL.
  for (const unsigned char *p = (const unsigned char *) text; *p != '\0'; p++) {
    unsigned char c = *p;
    if ((c == '"') || (c == '\\')) {
      fputc('\\', theFile);
      fputc(c, theFile);
    } else if (c == '\n') {
      fputs("\\n", theFile);
    } else if ((c < 0x20) || (c > 0x7e)) {
      // Always three digits, the most an octal escape can take, so a digit that follows is not
      // absorbed: a tab followed by "1" becomes \0111, which reads back as those two characters.
      fprintf(theFile, "\\%03o", c);
    } else if ((c == '?') && (previous == '?')) {
      // "??" followed by certain characters is a trigraph in older C.
      fputs("\\?", theFile);
    } else {
      fputc(c, theFile);
    }
    previous = (char) c;
  }
  fputc('"', theFile);
}

}  // extern "C"
