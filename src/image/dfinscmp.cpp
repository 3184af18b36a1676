/*
 * dfinscmp.cpp: the definstances of generated C source: per module its
 * item header (G_) and its definstances (H_), each with the make-instance
 * calls in the expression arrays.
 */
#include "dfinscmp.h"

#include "conscomp.h"
#include "defins.h"
#include "moduldef.h"

namespace {

void NumberDefinstances() { MarkConstructBsaveIDs(DefinstancesModuleIndex); }

// Returns FALSE once a file cannot be opened or an expression cannot be written. The files opened
// so far are still closed and the current module is still restored.
int DefinstancesGenerate(const char *baseName, int group, FILE *headerFP, int imageID,
                         int maxIndices) {
  char **names = DefinstancesCodeItem->arrayNames;
  fprintf(headerFP, "#include \"defins.h\"\n");
  FILE *moduleFile = NULL, *definstancesFile = NULL;
  // Both arrays draw on the one fileCount, while each keeps its own array number, starting at 1,
  // and its own element count.
  int fileCount = 1, moduleArray = 1, definstancesArray = 1, moduleCount = 0, definstancesCount = 0;
  int ok = TRUE;
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && ok; m = GetNextDefmodule(m)) {
    // GetNextDefinstances walks the current module, so each module is made current before its
    // definstances are listed.
    SetCurrentModule(m);
    moduleFile = OpenFileIfNeeded(moduleFile, baseName, group, imageID, &fileCount, moduleArray,
                                  headerFP, "DEFINSTANCES_MODULE", names[0], FALSE, NULL);
    if (moduleFile == NULL) { ok = FALSE; break; }
    fprintf(moduleFile, "{");
    ConstructModuleToCode(moduleFile, m, imageID, maxIndices, DefinstancesModuleIndex, names[1]);
    fprintf(moduleFile, "}");
    moduleCount++;
    moduleFile = CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);
    for (DEFINSTANCES *d = (DEFINSTANCES *) GetNextDefinstances(NULL); d != NULL;
         d = (DEFINSTANCES *) GetNextDefinstances(d)) {
      definstancesFile = OpenFileIfNeeded(definstancesFile, baseName, group, imageID, &fileCount,
                                          definstancesArray, headerFP, "DEFINSTANCES", names[1],
                                          FALSE, NULL);
      if (definstancesFile == NULL) { ok = FALSE; break; }
      fprintf(definstancesFile, "{");
      ConstructHeaderToCode(definstancesFile, &d->header, imageID, maxIndices, (int) m->bsaveID,
                            names[0], names[1]);
      // The 0 is the busy count: a definstances starts out not in use, as it does when loaded from
      // a binary image.
      fprintf(definstancesFile, ",0,");
      if (ExpressionToCode(definstancesFile, d->mkinstance) < 0) ok = FALSE;
      fprintf(definstancesFile, "}");
      definstancesCount++;
      definstancesFile = CloseFileIfNeeded(definstancesFile, &definstancesCount,
                                           &definstancesArray, maxIndices, NULL, NULL);
      // Tested only after the closing brace and the count, so a failed expression still leaves a
      // finished entry. This leaves the inner loop, and the outer one stops on ok.
      if (!ok) break;
    }
  }
  SetCurrentModule(saved);
  // Setting both counts to the limit makes the arrays look full, so the calls below close files
  // that hold a partly filled array.
  moduleCount = definstancesCount = maxIndices;
  if (moduleFile != NULL) CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);
  if (definstancesFile != NULL) {
    CloseFileIfNeeded(definstancesFile, &definstancesCount, &definstancesArray, maxIndices, NULL,
                      NULL);
  }
  return ok;
}

}  // namespace

extern "C" {

struct CodeGeneratorItem *DefinstancesCodeItem = NULL;

void SetupDefinstancesCompiler(void) {
  DefinstancesCodeItem = AddCodeGeneratorItem("definstances", 0, NumberDefinstances, NULL,
                                              DefinstancesGenerate, 2);
}

// Array numbers start at 1 and elements at 0, matching the generator's arrays. With maxIndices 5,
// module 7 is in array 7 / 5 + 1 = 2 at element 7 % 5 = 2.
void DefinstancesCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices) {
  fprintf(theFile, "MIHS &%s%d_%d[%d]", DefinstancesCodeItem->arrayNames[0], imageID,
          moduleIndex / maxIndices + 1, moduleIndex % maxIndices);
}

}  // extern "C"
