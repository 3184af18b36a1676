/*
 * dffctcmp.cpp: the deffacts of generated C source: per module its item
 * header (J) and its deffacts (K), each with its assert expression in the
 * expression arrays.
 */
#include "dffctcmp.h"

#include "conscomp.h"
#include "dffctdef.h"
#include "moduldef.h"

namespace {

// The numbers assigned here are what the generated references are built from, so this step has to
// precede DeffactsGenerate. That function fills two arrays side by side, one for module headers
// and one for deffacts, each moving to a new file once maxIndices elements are reached. Any
// failure clears ok, which ends both loops but still passes through the common closing code.
void NumberDeffacts() { MarkConstructBsaveIDs(DeffactsModuleIndex); }

int DeffactsGenerate(const char *baseName, int group, FILE *headerFP, int imageID,
                     int maxIndices) {
  char **names = DeffactsCodeItem->arrayNames;
  fprintf(headerFP, "#include \"dffctdef.h\"\n");
  FILE *moduleFile = NULL, *deffactsFile = NULL;
  // Both arrays draw file numbers from the one fileCount, so their files cannot collide, while
  // each keeps its own array number and element count.
  int fileCount = 1, moduleArray = 1, deffactsArray = 1, moduleCount = 0, deffactsCount = 0;
  int ok = TRUE;
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && ok; m = GetNextDefmodule(m)) {
    // GetNextDeffacts takes no module argument, so the current module selects which deffacts the
    // inner loop visits.
    SetCurrentModule(m);
    moduleFile = OpenFileIfNeeded(moduleFile, baseName, group, imageID, &fileCount, moduleArray,
                                  headerFP, "struct deffactsModule", names[0], FALSE, NULL);
    if (moduleFile == NULL) { ok = FALSE; break; }
    fprintf(moduleFile, "{");
    ConstructModuleToCode(moduleFile, m, imageID, maxIndices, DeffactsModuleIndex, names[1]);
    fprintf(moduleFile, "}");
    moduleCount++;
    moduleFile = CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);
    for (struct deffacts *d = (struct deffacts *) GetNextDeffacts(NULL); d != NULL;
         d = (struct deffacts *) GetNextDeffacts(d)) {
      deffactsFile = OpenFileIfNeeded(deffactsFile, baseName, group, imageID, &fileCount,
                                      deffactsArray, headerFP, "struct deffacts", names[1], FALSE,
                                      NULL);
      if (deffactsFile == NULL) { ok = FALSE; break; }
      fprintf(deffactsFile, "{");
      ConstructHeaderToCode(deffactsFile, &d->header, imageID, maxIndices, (int) m->bsaveID,
                            names[0], names[1]);
      fprintf(deffactsFile, ",");
      // On failure the record is still closed and counted before the loop is left.
      if (ExpressionToCode(deffactsFile, d->assertCall) < 0) { ok = FALSE; }
      fprintf(deffactsFile, "}");
      deffactsCount++;
      deffactsFile = CloseFileIfNeeded(deffactsFile, &deffactsCount, &deffactsArray, maxIndices,
                                       NULL, NULL);
      if (!ok) break;
    }
  }
  // Reached after failures too, since the loops break instead of returning, so the caller's
  // current module is restored either way.
  SetCurrentModule(saved);
  // Setting the counts to the limit makes partly filled arrays count as full, so the calls below
  // finish and close them.
  moduleCount = deffactsCount = maxIndices;
  if (moduleFile != NULL) CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);
  if (deffactsFile != NULL) CloseFileIfNeeded(deffactsFile, &deffactsCount, &deffactsArray, maxIndices, NULL, NULL);
  return ok;
}

}  // namespace

extern "C" {

struct CodeGeneratorItem *DeffactsCodeItem = NULL;

void DeffactsCompilerSetup(void) {
  DeffactsCodeItem = AddCodeGeneratorItem("deffacts", 0, NumberDeffacts, NULL, DeffactsGenerate, 2);
}

// With maxIndices 5, module 7 is element 2 of array 2 (7 / 5 + 1 and 7 % 5).
void DeffactsCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices) {
  fprintf(theFile, "MIHS &%s%d_%d[%d]", DeffactsCodeItem->arrayNames[0], imageID,
          moduleIndex / maxIndices + 1, moduleIndex % maxIndices);
}

}  // extern "C"
