/*
 * globlcmp.cpp: the defglobals of generated C source: per module its item
 * header (Y) and its defglobals (Z). A defglobal is written without a
 * value; the image initialiser's ResetDefglobals gives each the value of
 * its initial expression.
 */
#include "globlcmp.h"

#include "conscomp.h"
#include "globldef.h"
#include "moduldef.h"

namespace {

// The bsaveIDs set here are what DefglobalCConstructReference later splits into an array number
// and a slot, so numbering has to come before any reference is written.
void NumberDefglobals() { MarkConstructBsaveIDs(DefglobalModuleIndex); }

void DefglobalInit(FILE *fp, int, int) { fprintf(fp, "   ResetDefglobals();\n"); }

int DefglobalGenerate(const char *baseName, int group, FILE *headerFP, int imageID,
                      int maxIndices) {
  char **names = DefglobalCodeItem->arrayNames;
  fprintf(headerFP, "#include \"globldef.h\"\n");
  FILE *moduleFile = NULL, *globalFile = NULL;
  // Both arrays draw their file numbers from fileCount, so their files cannot share a number,
  // while moduleArray and globalArray each count their own arrays from 1.
  int fileCount = 1, moduleArray = 1, globalArray = 1, moduleCount = 0, globalCount = 0;
  int ok = TRUE;
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && ok; m = GetNextDefmodule(m)) {
    // GetNextDefglobal(NULL) starts in the current module, so m is made current first; the module
    // that was current before is put back after the loop.
    SetCurrentModule(m);
    moduleFile = OpenFileIfNeeded(moduleFile, baseName, group, imageID, &fileCount, moduleArray,
                                  headerFP, "struct defglobalModule", names[0], FALSE, NULL);
    // Leaving by break rather than return still restores the current module and closes the other
    // array's file.
    if (moduleFile == NULL) { ok = FALSE; break; }
    fprintf(moduleFile, "{");
    ConstructModuleToCode(moduleFile, m, imageID, maxIndices, DefglobalModuleIndex, names[1]);
    fprintf(moduleFile, "}");
    moduleCount++;
    moduleFile = CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);
    for (struct defglobal *g = (struct defglobal *) GetNextDefglobal(NULL); g != NULL;
         g = (struct defglobal *) GetNextDefglobal(g)) {
      globalFile = OpenFileIfNeeded(globalFile, baseName, group, imageID, &fileCount, globalArray,
                                    headerFP, "struct defglobal", names[1], FALSE, NULL);
      if (globalFile == NULL) { ok = FALSE; break; }
      fprintf(globalFile, "{");
      ConstructHeaderToCode(globalFile, &g->header, imageID, maxIndices, (int) m->bsaveID,
                            names[0], names[1]);
      // The value starts as RVOID with no pointer because a static C initialiser cannot evaluate
      // the initial expression, which is written next as a reference.
      fprintf(globalFile, ",0,0,%ld,{NULL,RVOID},", (long) g->busyCount);
      PrintHashedExpressionReference(globalFile, g->initial, imageID, maxIndices);
      fprintf(globalFile, "}");
      globalCount++;
      globalFile = CloseFileIfNeeded(globalFile, &globalCount, &globalArray, maxIndices, NULL,
                                     NULL);
    }
  }
  SetCurrentModule(saved);
  // Raising both counts to maxIndices makes partly filled arrays count as full, so the calls below
  // finish and close them.
  moduleCount = globalCount = maxIndices;
  if (moduleFile != NULL) CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);
  if (globalFile != NULL) CloseFileIfNeeded(globalFile, &globalCount, &globalArray, maxIndices, NULL, NULL);
  return ok;
}

}  // namespace

extern "C" {

struct CodeGeneratorItem *DefglobalCodeItem = NULL;

void DefglobalCompilerSetup(void) {
  DefglobalCodeItem =
      AddCodeGeneratorItem("defglobal", 0, NumberDefglobals, DefglobalInit, DefglobalGenerate, 2);
  // Lets the expression writer turn a DEFGLOBAL_PTR argument into the address of the generated
  // record.
  SetExpressionReferenceWriter(DEFGLOBAL_PTR, DefglobalCConstructReference);
}

void DefglobalCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices) {
  // Arrays are numbered from 1 and slots from 0: with maxIndices 5, module 7 is array 7 / 5 + 1 =
  // 2, slot 7 % 5 = 2.
  fprintf(theFile, "MIHS &%s%d_%d[%d]", DefglobalCodeItem->arrayNames[0], imageID,
          moduleIndex / maxIndices + 1, moduleIndex % maxIndices);
}

void DefglobalCConstructReference(FILE *theFile, void *theDefglobal, int imageID, int maxIndices) {
  struct defglobal *g = (struct defglobal *) theDefglobal;
  if (g == NULL) {
    fprintf(theFile, "NULL");
    return;
  }
  fprintf(theFile, "&%s%d_%ld[%ld]", DefglobalCodeItem->arrayNames[1], imageID,
          (long) g->header.bsaveID / maxIndices + 1, (long) g->header.bsaveID % maxIndices);
}

}  // extern "C"
