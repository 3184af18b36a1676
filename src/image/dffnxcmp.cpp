/*
 * dffnxcmp.cpp: the deffunctions of generated C source: per module its
 * item header (T) and its deffunctions (U), each with its body in the
 * expression arrays. Calls of a deffunction refer to its U element.
 */
#include "dffnxcmp.h"

#include "conscomp.h"
#include "dffnxfun.h"
#include "moduldef.h"

namespace {

// Numbering comes first, so that a body can refer to its own deffunction or to one written later.
// DeffunctionGenerate then writes module headers and deffunctions into two parallel sets of
// arrays, sending each body through ExpressionToCode. PrintDeffunctionReference, installed at
// setup, builds the address of a called deffunction from its number, and must use the same
// maxIndices split as the arrays.
void NumberDeffunctions() { MarkConstructBsaveIDs(DeffunctionModuleIndex); }

int DeffunctionGenerate(const char *baseName, int group, FILE *headerFP, int imageID,
                        int maxIndices) {
  char **names = DeffunctionCodeItem->arrayNames;
  fprintf(headerFP, "#include \"dffnxfun.h\"\n");
  FILE *moduleFile = NULL, *functionFile = NULL;
  // The shared fileCount gives each new file of either array its own number within the group;
  // array numbers and element counts stay separate.
  int fileCount = 1, moduleArray = 1, functionArray = 1, moduleCount = 0, functionCount = 0;
  int ok = TRUE;
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && ok; m = GetNextDefmodule(m)) {
    // The inner loop's GetNextDeffunction has no module parameter and relies on the current module
    // set here.
    SetCurrentModule(m);
    moduleFile = OpenFileIfNeeded(moduleFile, baseName, group, imageID, &fileCount, moduleArray,
                                  headerFP, "DEFFUNCTION_MODULE", names[0], FALSE, NULL);
    if (moduleFile == NULL) { ok = FALSE; break; }
    fprintf(moduleFile, "{");
    ConstructModuleToCode(moduleFile, m, imageID, maxIndices, DeffunctionModuleIndex, names[1]);
    fprintf(moduleFile, "}");
    moduleCount++;
    moduleFile = CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);
    for (DEFFUNCTION *d = (DEFFUNCTION *) GetNextDeffunction(NULL); d != NULL;
         d = (DEFFUNCTION *) GetNextDeffunction(d)) {
      functionFile = OpenFileIfNeeded(functionFile, baseName, group, imageID, &fileCount,
                                      functionArray, headerFP, "DEFFUNCTION", names[1], FALSE,
                                      NULL);
      // The break leaves only the inner loop; the cleared ok then stops the module loop, and the
      // module file still gets closed below.
      if (functionFile == NULL) { ok = FALSE; break; }
      fprintf(functionFile, "{");
      ConstructHeaderToCode(functionFile, &d->header, imageID, maxIndices, (int) m->bsaveID,
                            names[0], names[1]);
      // These three fields start at zero in the generated record, whatever the running deffunction
      // holds. They sit between the header and the body, so the order of the pieces printed here
      // must follow the structure.
      fprintf(functionFile, ",0,0,0,");
      if (ExpressionToCode(functionFile, d->code) < 0) ok = FALSE;
      fprintf(functionFile, ",%d,%d,%d}", d->minNumberOfParameters, d->maxNumberOfParameters,
              d->numberOfLocalVars);
      functionCount++;
      functionFile = CloseFileIfNeeded(functionFile, &functionCount, &functionArray, maxIndices,
                                       NULL, NULL);
      if (!ok) break;
    }
  }
  SetCurrentModule(saved);
  // Raises both counts to the limit so that arrays still open and only partly filled are finished
  // and closed.
  moduleCount = functionCount = maxIndices;
  if (moduleFile != NULL) CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);
  if (functionFile != NULL) CloseFileIfNeeded(functionFile, &functionCount, &functionArray, maxIndices, NULL, NULL);
  return ok;
}

}  // namespace

extern "C" {

struct CodeGeneratorItem *DeffunctionCodeItem = NULL;

void SetupDeffunctionCompiler(void) {
  DeffunctionCodeItem =
      AddCodeGeneratorItem("deffunctions", 0, NumberDeffunctions, NULL, DeffunctionGenerate, 2);
  // Connects calls inside any generated expression to the arrays written here: a DEFFUNCTION_CALL
  // is printed as the address of its deffunction's element.
  SetExpressionReferenceWriter(DEFFUNCTION_CALL, PrintDeffunctionReference);
}

void DeffunctionCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices) {
  fprintf(theFile, "MIHS &%s%d_%d[%d]", DeffunctionCodeItem->arrayNames[0], imageID,
          moduleIndex / maxIndices + 1, moduleIndex % maxIndices);
}

void PrintDeffunctionReference(FILE *theFile, void *theDeffunction, int imageID, int maxIndices) {
  DEFFUNCTION *d = (DEFFUNCTION *) theDeffunction;
  if (d == NULL) {
    fprintf(theFile, "NULL");
    return;
  }
  // With maxIndices 10, a deffunction numbered 23 is element 3 of array 3. The number is the one
  // left by NumberDeffunctions.
  fprintf(theFile, "&%s%d_%d[%d]", DeffunctionCodeItem->arrayNames[1], imageID,
          (int) (d->header.bsaveID / maxIndices + 1), (int) (d->header.bsaveID % maxIndices));
}

}  // extern "C"
