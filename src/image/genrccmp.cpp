/*
 * genrccmp.cpp: the generic functions of generated C source: per module
 * its item header (M) and its generic functions (N); each generic
 * function's methods as one group (O), each method's restrictions as one
 * group (Q) written right after the method, and each restriction's classes
 * as one group (R) right after the restriction. All five arrays grow in
 * their own files in turn, so each is parked between its elements and
 * reopened for the next. Calls of a generic function refer to its N
 * element.
 */
#include "genrccmp.h"

#include "conscomp.h"
#include "genrcfun.h"
#include "moduldef.h"
#include "objcmp.h"

namespace {

// One of the five arrays of the item while it is written.
struct GenericArray {
  FILE *file = NULL;
  int count = 0;
  int arrayNumber = 1;
  int parked = FALSE;
  struct ArrayFileInfo info = {NULL, 0, 0};
};

struct GenerationState {
  const char *baseName;
  int group;
  FILE *headerFP;
  int imageID;
  int maxIndices;
  int fileCount;
  GenericArray arrays[5];
};

enum { MODULES, GENERICS, METHODS, RESTRICTIONS, TYPES };
const char *const StructureNames[5] = {"DEFGENERIC_MODULE", "DEFGENERIC", "DEFMETHOD", "RESTRICTION",
                                       "VOID *"};

void NumberGenerics() { MarkConstructBsaveIDs(DefgenericModuleIndex); }

// Opens the array for its next element (or the first of a group); NULL when
// the file could not be created.
FILE *OpenArray(GenerationState *state, int which)
{
  GenericArray &a = state->arrays[which];
  a.file = OpenFileIfNeeded(a.file, state->baseName, state->group, state->imageID, &state->fileCount,
                            a.arrayNumber, state->headerFP, StructureNames[which],
                            GenericCodeItem->arrayNames[which], a.parked, &a.info);
  return a.file;
}

// Counts what was written and applies the close test.
void CloseArray(GenerationState *state, int which, int written)
{
  GenericArray &a = state->arrays[which];
  a.count += written;
  a.file = CloseFileIfNeeded(a.file, &a.count, &a.arrayNumber, state->maxIndices, &a.parked, &a.info);
}

void EndArray(GenerationState *state, int which)
{
  GenericArray &a = state->arrays[which];
  a.count = state->maxIndices;
  a.file = CloseFileIfNeeded(a.file, &a.count, &a.arrayNumber, state->maxIndices, &a.parked, &a.info);
  if (a.file != NULL) {
    CloseCFile(a.file);
    a.file = NULL;
  }
}

// The element that the next one written into an array will be.
void PrintNextElement(FILE *fp, GenerationState *state, int which)
{
  const GenericArray &a = state->arrays[which];
  fprintf(fp, "&%s%d_%d[%d]", GenericCodeItem->arrayNames[which], state->imageID, a.arrayNumber, a.count);
}

int WriteRestrictionClasses(GenerationState *state, RESTRICTION *restriction)
{
  if (restriction->tcnt == 0) return TRUE;
  FILE *fp = OpenArray(state, TYPES);
  if (fp == NULL) return FALSE;
  for (unsigned t = 0; t < restriction->tcnt; t++) {
    if (t > 0) fprintf(fp, ",\n");
    fprintf(fp, "VS ");
    PrintClassReference(fp, restriction->types[t], state->imageID, state->maxIndices);
  }
  CloseArray(state, TYPES, (int) restriction->tcnt);
  return TRUE;
}

int WriteMethodRestrictions(GenerationState *state, DEFMETHOD *method)
{
  if (method->restrictionCount == 0) return TRUE;
  FILE *fp = OpenArray(state, RESTRICTIONS);
  if (fp == NULL) return FALSE;
  for (int r = 0; r < method->restrictionCount; r++) {
    RESTRICTION *restriction = &method->restrictions[r];
    if (r > 0) fprintf(fp, ",\n");
    fprintf(fp, "{");
    if (restriction->tcnt == 0) {
      fprintf(fp, "NULL,");
    } else {
      PrintNextElement(fp, state, TYPES);
      fprintf(fp, ",");
    }
    if (ExpressionToCode(fp, restriction->query) < 0) return FALSE;
    fprintf(fp, ",%u}", (unsigned) restriction->tcnt);
    if (!WriteRestrictionClasses(state, restriction)) return FALSE;
  }
  CloseArray(state, RESTRICTIONS, method->restrictionCount);
  return TRUE;
}

int WriteGenericMethods(GenerationState *state, DEFGENERIC *generic)
{
  if (generic->mcnt == 0) return TRUE;
  FILE *fp = OpenArray(state, METHODS);
  if (fp == NULL) return FALSE;
  for (unsigned m = 0; m < generic->mcnt; m++) {
    DEFMETHOD *method = &generic->methods[m];
    if (m > 0) fprintf(fp, ",\n");
    fprintf(fp, "{%u,0,%d,%d,%d,%d,%u,0,", (unsigned) method->index, method->restrictionCount,
            method->minRestrictions, method->maxRestrictions, method->localVarCount, (unsigned) method->system);
    if (method->restrictionCount == 0) {
      fprintf(fp, "NULL,");
    } else {
      PrintNextElement(fp, state, RESTRICTIONS);
      fprintf(fp, ",");
    }
    if (ExpressionToCode(fp, method->actions) < 0) return FALSE;
    fprintf(fp, ",NULL}");
    if (!WriteMethodRestrictions(state, method)) return FALSE;
  }
  CloseArray(state, METHODS, (int) generic->mcnt);
  return TRUE;
}

int WriteModuleGenerics(GenerationState *state, struct defmodule *theModule)
{
  char **names = GenericCodeItem->arrayNames;
  FILE *fp = OpenArray(state, MODULES);
  if (fp == NULL) return FALSE;
  fprintf(fp, "{");
  ConstructModuleToCode(fp, theModule, state->imageID, state->maxIndices, DefgenericModuleIndex, names[GENERICS]);
  fprintf(fp, "}");
  CloseArray(state, MODULES, 1);
  for (DEFGENERIC *generic = (DEFGENERIC *) GetNextDefgeneric(NULL); generic != NULL;
       generic = (DEFGENERIC *) GetNextDefgeneric(generic)) {
    fp = OpenArray(state, GENERICS);
    if (fp == NULL) return FALSE;
    fprintf(fp, "{");
    ConstructHeaderToCode(fp, &generic->header, state->imageID, state->maxIndices, (int) theModule->bsaveID,
                          names[MODULES], names[GENERICS]);
    fprintf(fp, ",0,0,");
    if (generic->mcnt == 0) fprintf(fp, "NULL");
    else PrintNextElement(fp, state, METHODS);
    fprintf(fp, ",%u,0}", (unsigned) generic->mcnt);
    CloseArray(state, GENERICS, 1);
    if (!WriteGenericMethods(state, generic)) return FALSE;
  }
  return TRUE;
}

int GenericGenerate(const char *baseName, int group, FILE *headerFP, int imageID, int maxIndices)
{
  fprintf(headerFP, "#include \"genrcfun.h\"\n");
  GenerationState state = {baseName, group, headerFP, imageID, maxIndices, 1, {}};
  int ok = TRUE;
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && ok; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    ok = WriteModuleGenerics(&state, m);
  }
  SetCurrentModule(saved);
  for (int which = MODULES; which <= TYPES; which++) EndArray(&state, which);
  return ok;
}

}  // namespace

extern "C" {

struct CodeGeneratorItem *GenericCodeItem = NULL;

void SetupGenericsCompiler(void)
{
  GenericCodeItem = AddCodeGeneratorItem("generics", 0, NumberGenerics, NULL, GenericGenerate, 5);
  SetExpressionReferenceWriter(GENERIC_CALL, PrintGenericFunctionReference);
}

void DefgenericCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices)
{
  fprintf(theFile, "MIHS &%s%d_%d[%d]", GenericCodeItem->arrayNames[MODULES], imageID, moduleIndex / maxIndices + 1,
          moduleIndex % maxIndices);
}

void PrintGenericFunctionReference(FILE *theFile, void *theGeneric, int imageID, int maxIndices)
{
  DEFGENERIC *generic = (DEFGENERIC *) theGeneric;
  if (generic == NULL) {
    fprintf(theFile, "NULL");
    return;
  }
  fprintf(theFile, "&%s%d_%d[%d]", GenericCodeItem->arrayNames[GENERICS], imageID,
          (int) (generic->header.bsaveID / maxIndices + 1), (int) (generic->header.bsaveID % maxIndices));
}

}  // extern "C"
