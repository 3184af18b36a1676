/*
 * tmpltcmp.cpp: the deftemplates of generated C source: per module its
 * item header (B_), its templates (C_) and their slots (D_). Templates are
 * numbered module by module before anything is written, so that fuzzy
 * values and expressions written earlier can refer to them. A fuzzy
 * template also has its linguistic variable (E_) with its primary terms
 * (F_), each variable's terms kept together in one array.
 */
#include "tmpltcmp.h"

#include "conscomp.h"
#include "cstrncmp.h"
#include "factcmp.h"
#include "fuzzylv.h"
#include "moduldef.h"
#include "symblcmp.h"
#include "tmpltdef.h"

namespace {

// Turns deftemplates into C array initializers that point at one another by array number and
// element. Numbering comes first, because a reference is computed from bsaveID and not looked up
// in what was written. A single walk over the modules then fills the five tables side by side, and
// its running counts predict where a slot, variable or term will land before that entry exists.
// The reference writers at the end repeat the same arithmetic for other tables, so the order of
// the walk, the numbering and maxIndices must agree.
void NumberDeftemplates() { MarkConstructBsaveIDs(DeftemplateModuleIndex); }

int DeftemplateGenerate(const char *baseName, int group, FILE *headerFP, int imageID,
                        int maxIndices) {
  char **names = DeftemplateCodeItem->arrayNames;
  fprintf(headerFP, "#include \"tmpltdef.h\"\n");
  FILE *moduleFile = NULL, *templateFile = NULL, *slotFile = NULL, *lvFile = NULL, *termFile = NULL;
  int fileCount = 1;
  // Array numbers start at 1 and element counts at 0, which is why the computed references add 1
  // to the quotient but not to the remainder. The files stay open across modules, so these
  // counters run on and are not reset per module.
  int moduleArray = 1, templateArray = 1, slotArray = 1, lvArray = 1, termArray = 1;
  int moduleCount = 0, templateCount = 0, slotCount = 0, lvCount = 0, termCount = 0;
  long slotsWritten = 0;
  int ok = TRUE;
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && ok; m = GetNextDefmodule(m)) {
    // GetNextDeftemplate(NULL) starts in the current module, so the module has to be switched
    // before the inner loop. The caller's module is put back after the loops, also when a file
    // could not be opened.
    SetCurrentModule(m);
    moduleFile = OpenFileIfNeeded(moduleFile, baseName, group, imageID, &fileCount, moduleArray,
                                  headerFP, "struct deftemplateModule", names[0], FALSE, NULL);
    if (moduleFile == NULL) { ok = FALSE; break; }
    fprintf(moduleFile, "{");
    ConstructModuleToCode(moduleFile, m, imageID, maxIndices, DeftemplateModuleIndex, names[1]);
    fprintf(moduleFile, "}");
    moduleCount++;
    moduleFile = CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);

    for (struct deftemplate *t = (struct deftemplate *) GetNextDeftemplate(NULL); t != NULL;
         t = (struct deftemplate *) GetNextDeftemplate(t)) {
      templateFile = OpenFileIfNeeded(templateFile, baseName, group, imageID, &fileCount,
                                      templateArray, headerFP, "struct deftemplate", names[1],
                                      FALSE, NULL);
      if (templateFile == NULL) { ok = FALSE; break; }
      fprintf(templateFile, "{");
      ConstructHeaderToCode(templateFile, &t->header, imageID, maxIndices, (int) m->bsaveID,
                            names[0], names[1]);
      fprintf(templateFile, ",");
      if (t->slotList == NULL) {
        fprintf(templateFile, "NULL,");
      } else {
        // At this point slotsWritten counts the slots of all earlier templates, so it is the
        // position of this template's first slot, which the loop below is about to write. With
        // maxIndices 100 and 250 slots written, the reference is array 3, element 50.
        fprintf(templateFile, "&%s%d_%ld[%ld],", names[2], imageID, slotsWritten / maxIndices + 1,
                slotsWritten % maxIndices);
      }
      // The two fields between implied and the slot count are written as 0 and not taken from the
      // live template.
      fprintf(templateFile, "%d,0,0,%lu,%ld,", t->implied, t->numberOfSlots, t->busyCount);
      FactPatternNodeReference(t->patternNetwork, templateFile, imageID, maxIndices);
      struct fuzzyLv *lv = t->fuzzyTemplate;
      if (lv == NULL) {
        fprintf(templateFile, ",%d,NULL}", t->hasFuzzySlots);
      } else {
        // lvArray and lvCount still name the next free element here. The variable must therefore
        // be written after this line and before the next fuzzy template, or the pointer would name
        // another template's entry.
        fprintf(templateFile, ",%d,(struct fuzzyLv *)&%s%d_%d[%d]}", t->hasFuzzySlots, names[3],
                imageID, lvArray, lvCount);
      }
      templateCount++;
      templateFile = CloseFileIfNeeded(templateFile, &templateCount, &templateArray, maxIndices,
                                       NULL, NULL);

      // A fuzzy template's linguistic variable, then its primary terms as
      // one group of the term arrays.
      if (lv != NULL) {
        lvFile = OpenFileIfNeeded(lvFile, baseName, group, imageID, &fileCount, lvArray, headerFP,
                                  "struct fuzzyLv", names[3], FALSE, NULL);
        if (lvFile == NULL) { ok = FALSE; break; }
        fprintf(lvFile, "{");
        WriteCDouble(lvFile, lv->from);
        fprintf(lvFile, ", ");
        WriteCDouble(lvFile, lv->to);
        fprintf(lvFile, ", ");
        PrintSymbolReference(lvFile, lv->units);
        fprintf(lvFile, ", &%s%d_%d[%d] }", names[4], imageID, termArray, termCount);
        lvCount++;
        lvFile = CloseFileIfNeeded(lvFile, &lvCount, &lvArray, maxIndices, NULL, NULL);
        if (lv->primary_term_list != NULL) {
          termFile = OpenFileIfNeeded(termFile, baseName, group, imageID, &fileCount, termArray,
                                      headerFP, "struct primary_term", names[4], FALSE, NULL);
          if (termFile == NULL) { ok = FALSE; break; }
          // The file is closed or rolled over only after the whole list, so termArray stays the
          // same for a group and an array may grow past maxIndices. Since the file stays open
          // between terms, the loop writes the separating comma itself.
          for (struct primary_term *term = lv->primary_term_list; term != NULL; term = term->next) {
            fprintf(termFile, "{");
            PrintFuzzyValueReference(termFile, term->fuzzy_value_description);
            // Counting before the link is printed makes termCount the element of the following
            // term: the term at element 4 points to element 5.
            termCount++;
            if (term->next == NULL) {
              fprintf(termFile, ",NULL}");
            } else {
              fprintf(termFile, ",&%s%d_%d[%d]},", names[4], imageID, termArray, termCount);
            }
          }
          termFile = CloseFileIfNeeded(termFile, &termCount, &termArray, maxIndices, NULL, NULL);
        }
      }

      for (struct templateSlot *s = t->slotList; s != NULL; s = s->next) {
        slotFile = OpenFileIfNeeded(slotFile, baseName, group, imageID, &fileCount, slotArray,
                                    headerFP, "struct templateSlot", names[2], FALSE, NULL);
        if (slotFile == NULL) { ok = FALSE; break; }
        fprintf(slotFile, "{");
        PrintSymbolReference(slotFile, s->slotName);
        fprintf(slotFile, ",%d,%d,%d,%d,", s->multislot, s->noDefault, s->defaultPresent,
                s->defaultDynamic);
        PrintConstraintReference(slotFile, s->constraints, imageID, maxIndices);
        fprintf(slotFile, ",");
        PrintHashedExpressionReference(slotFile, s->defaultList, imageID, maxIndices);
        fprintf(slotFile, ",");
        // Raised before the link is printed, so the quotient and remainder locate the next slot
        // even across an array boundary. With maxIndices 100, the slot at position 99 links to
        // array 2, element 0.
        slotsWritten++;
        if (s->next == NULL) {
          fprintf(slotFile, "NULL}");
        } else {
          fprintf(slotFile, "&%s%d_%ld[%ld]}", names[2], imageID, slotsWritten / maxIndices + 1,
                  slotsWritten % maxIndices);
        }
        slotCount++;
        slotFile = CloseFileIfNeeded(slotFile, &slotCount, &slotArray, maxIndices, NULL, NULL);
      }
      // The break in the slot loop leaves only that loop; this one passes the failure on, and the
      // module loop then stops on ok.
      if (!ok) break;
    }
  }
  SetCurrentModule(saved);
  // Raising the counts to the limit makes the usual close call treat a partly filled array as
  // full, so the files still open are finished, after a failure too.
  moduleCount = templateCount = slotCount = lvCount = termCount = maxIndices;
  if (moduleFile != NULL) CloseFileIfNeeded(moduleFile, &moduleCount, &moduleArray, maxIndices, NULL, NULL);
  if (templateFile != NULL) CloseFileIfNeeded(templateFile, &templateCount, &templateArray, maxIndices, NULL, NULL);
  if (slotFile != NULL) CloseFileIfNeeded(slotFile, &slotCount, &slotArray, maxIndices, NULL, NULL);
  if (lvFile != NULL) CloseFileIfNeeded(lvFile, &lvCount, &lvArray, maxIndices, NULL, NULL);
  if (termFile != NULL) CloseFileIfNeeded(termFile, &termCount, &termArray, maxIndices, NULL, NULL);
  return ok;
}

}  // namespace

extern "C" {

// Set by DeftemplateCompilerSetup; the generator and both reference writers take their array names
// from it, so setup has to run before them.
struct CodeGeneratorItem *DeftemplateCodeItem = NULL;

void DeftemplateCompilerSetup(void) {
  // The 5 covers names[0] to names[4] used in DeftemplateGenerate; another table there needs a
  // higher number here.
  DeftemplateCodeItem = AddCodeGeneratorItem("deftemplate", 0, NumberDeftemplates, NULL,
                                             DeftemplateGenerate, 5);
  SetExpressionReferenceWriter(DEFTEMPLATE_PTR, DeftemplateCConstructReference);
}

// Relies on moduleIndex counting modules from 0 in the order in which the generator writes them.
// With maxIndices 100, index 250 gives array 3, element 50.
void DeftemplateCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices) {
  fprintf(theFile, "MIHS &%s%d_%d[%d]", DeftemplateCodeItem->arrayNames[0], imageID,
          moduleIndex / maxIndices + 1, moduleIndex % maxIndices);
}

void DeftemplateCConstructReference(FILE *theFile, void *theDeftemplate, int imageID,
                                    int maxIndices) {
  struct deftemplate *t = (struct deftemplate *) theDeftemplate;
  if (t == NULL) {
    fprintf(theFile, "NULL");
    return;
  }
  // Valid only once NumberDeftemplates has run, since the position comes from bsaveID alone.
  fprintf(theFile, "&%s%d_%ld[%ld]", DeftemplateCodeItem->arrayNames[1], imageID,
          (long) t->header.bsaveID / maxIndices + 1, (long) t->header.bsaveID % maxIndices);
}

}  // extern "C"
