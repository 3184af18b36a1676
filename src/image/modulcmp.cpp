/*
 * modulcmp.cpp: the defmodules of generated C source. One array (X_) holds
 * the module item headers of every module, one entry per registered module
 * item, written by each kind's C reference; the modules (Y_) point into it
 * and into the port items (Z_) of their import and export lists.
 */
#include "modulcmp.h"

#include "conscomp.h"
#include "constrct.h"
#include "moduldef.h"
#include "symblcmp.h"

namespace {

// The compiled modules come with their construct lists complete; the
// name index beside them is built here.
void IndexCompiledConstructs() {
  // Without an installed compiled image there is nothing to index and the call does nothing.
  if (CompiledImageInstalled()) IndexAllConstructs();
}

// Numbers modules from 0 in list order. References to modules are computed from this number, so it
// must agree with the order in which DefmoduleGenerate writes the records.
void NumberDefmodules() {
  long count = 0;
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    m->bsaveID = count++;
  }
}

// The first element of the first module array is the head of the list, so the bare array name is
// enough. With no modules no such array is generated, and the list is set to NULL instead.
void DefmoduleInit(FILE *fp, int imageID, int) {
  if (GetNextDefmodule(NULL) != NULL) {
    fprintf(fp, "   SetListOfDefmodules((VOID *) %s%d_1);\n", DefmoduleCodeItem->arrayNames[1],
            imageID);
  } else {
    fprintf(fp, "   SetListOfDefmodules(NULL);\n");
  }
  // Written after the list is set, because the generated call picks the first module from that
  // list.
  fprintf(fp, "   SetCurrentModule((VOID *) GetNextDefmodule(NULL));\n");
}

long PortListLength(struct portItem *list) {
  long n = 0;
  for (; list != NULL; list = list->next) n++;
  return n;
}

// Writes the address the list's first item will have and moves *portCount past the list, before
// any port item is written. WritePortItems must later visit the lists in the same order, imports
// then exports for each module, or these addresses would be wrong.
void PrintPortList(FILE *fp, struct portItem *list, long *portCount, const char *prefix,
                   int imageID, int maxIndices) {
  if (list == NULL) {
    fprintf(fp, "NULL,");
    return;
  }
  // With maxIndices 5 and *portCount 7 this names array 2, slot 2; a list of three items then
  // leaves *portCount at 10.
  fprintf(fp, "&%s%d_%ld[%ld],", prefix, imageID, *portCount / maxIndices + 1,
          *portCount % maxIndices);
  *portCount += PortListLength(list);
}

// Answers FALSE when a file could not be created.
int WritePortItems(FILE *fp, struct portItem *list, long *portIndex, const char *baseName,
                   int group, int imageID, int maxIndices, int *fileCount, int *arrayNumber,
                   int *count, FILE **portFile, FILE *headerFP) {
  const char *prefix = DefmoduleCodeItem->arrayNames[2];
  (void) fp;
  for (; list != NULL; list = list->next) {
    *portFile = OpenFileIfNeeded(*portFile, baseName, group, imageID, fileCount, *arrayNumber,
                                 headerFP, "struct portItem", prefix, FALSE, NULL);
    if (*portFile == NULL) return FALSE;
    fprintf(*portFile, "{");
    PrintSymbolReference(*portFile, list->moduleName);
    fprintf(*portFile, ",");
    PrintSymbolReference(*portFile, list->constructType);
    fprintf(*portFile, ",");
    PrintSymbolReference(*portFile, list->constructName);
    fprintf(*portFile, ",");
    (*portIndex)++;
    // *portIndex has already moved on, so it is the position of the next item. With maxIndices 5,
    // the item at 4 links to position 5, which is array 2, slot 0.
    if (list->next == NULL) {
      fprintf(*portFile, "NULL}");
    } else {
      fprintf(*portFile, "&%s%d_%ld[%ld]}", prefix, imageID, *portIndex / maxIndices + 1,
              *portIndex % maxIndices);
    }
    (*count)++;
    *portFile = CloseFileIfNeeded(*portFile, count, arrayNumber, maxIndices, NULL, NULL);
  }
  return TRUE;
}

// Writes the header table and the module records together in one walk, and the port items in a
// second walk. The module records need only the positions of their port items, which PrintPortList
// predicts.
int DefmoduleGenerate(const char *baseName, int group, FILE *headerFP, int imageID,
                      int maxIndices) {
  const char *itemPrefix = DefmoduleCodeItem->arrayNames[0];
  const char *modulePrefix = DefmoduleCodeItem->arrayNames[1];
  const char *portPrefix = DefmoduleCodeItem->arrayNames[2];

  fprintf(headerFP, "#include \"moduldef.h\"\n");
  // The header table takes file 1 and stays one array whatever maxIndices is. That is why
  // fileCount begins at 2 and why itemIndex is used as a slot without being divided.
  FILE *itemFile = NewCFile(baseName, group, 1, FALSE);
  if (itemFile == NULL) return FALSE;
  fprintf(itemFile, "struct defmoduleItemHeader *%s%d_%d[] = {\n", itemPrefix, imageID, 1);
  fprintf(headerFP, "extern struct defmoduleItemHeader *%s%d_%d[];\n", itemPrefix, imageID, 1);

  int fileCount = 2;
  int arrayNumber = 1;
  int count = 0;
  FILE *moduleFile = NULL;
  long itemIndex = 0;
  long portCount = 0;
  int items = GetNumberOfModuleItems();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    moduleFile = OpenFileIfNeeded(moduleFile, baseName, group, imageID, &fileCount, arrayNumber,
                                  headerFP, "struct defmodule", modulePrefix, FALSE, NULL);
    if (moduleFile == NULL) {
      // The table's file was opened here directly, so this early return has to close it.
      CloseCFile(itemFile);
      return FALSE;
    }
    fprintf(moduleFile, "{");
    PrintSymbolReference(moduleFile, m->name);
    // Points at the module's own row in the header table: with 6 items, module 2 starts at slot
    // 12.
    fprintf(moduleFile, ",NULL,&%s%d_1[%ld],", itemPrefix, imageID, itemIndex);
    for (struct moduleItem *item = GetListOfModuleItems(); item != NULL; item = item->next) {
      // A kind without a reference writer still gets an entry, so each row keeps the same width
      // and the later rows stay in place.
      if (item->cModuleReference == NULL) {
        fprintf(itemFile, "NULL");
      } else {
        item->cModuleReference(itemFile, (int) m->bsaveID, imageID, maxIndices);
      }
      if (item->next != NULL) fprintf(itemFile, ",");
    }
    itemIndex += items;
    if (m->next != NULL) fprintf(itemFile, ",\n");
    PrintPortList(moduleFile, m->importList, &portCount, portPrefix, imageID, maxIndices);
    PrintPortList(moduleFile, m->exportList, &portCount, portPrefix, imageID, maxIndices);
    fprintf(moduleFile, "0,%ld,", m->bsaveID);
    if (m->next == NULL) {
      fprintf(moduleFile, "NULL}");
    } else {
      fprintf(moduleFile, "&%s%d_%ld[%ld]}", modulePrefix, imageID,
              m->next->bsaveID / maxIndices + 1, m->next->bsaveID % maxIndices);
    }
    count++;
    moduleFile = CloseFileIfNeeded(moduleFile, &count, &arrayNumber, maxIndices, NULL, NULL);
  }
  // Makes a partly filled module array count as full, so that the next call finishes it and closes
  // its file.
  count = maxIndices;
  if (moduleFile != NULL) CloseFileIfNeeded(moduleFile, &count, &arrayNumber, maxIndices, NULL, NULL);
  fprintf(itemFile, "};\n");
  CloseCFile(itemFile);
  // With no port items the module records hold NULL for their lists and no third array is needed.
  if (portCount == 0) return TRUE;

  // The port items continue the group's file count, their arrays numbered
  // from 1.
  FILE *portFile = NULL;
  arrayNumber = 1;
  count = 0;
  // Starts again from 0 to retrace the positions already written into the module records.
  long portIndex = 0;
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    if (!WritePortItems(NULL, m->importList, &portIndex, baseName, group, imageID, maxIndices,
                        &fileCount, &arrayNumber, &count, &portFile, headerFP) ||
        !WritePortItems(NULL, m->exportList, &portIndex, baseName, group, imageID, maxIndices,
                        &fileCount, &arrayNumber, &count, &portFile, headerFP)) {
      return FALSE;
    }
  }
  count = maxIndices;
  if (portFile != NULL) CloseFileIfNeeded(portFile, &count, &arrayNumber, maxIndices, NULL, NULL);
  return TRUE;
}

}  // namespace

extern "C" {

struct CodeGeneratorItem *DefmoduleCodeItem = NULL;

void DefmoduleCompilerSetup(void) {
  // Asks for three array names, used in this order: header table, modules, port items.
  DefmoduleCodeItem = AddCodeGeneratorItem("defmodule", 200, NumberDefmodules, DefmoduleInit,
                                           DefmoduleGenerate, 3);
  AddModuleListInstalledFunction(IndexCompiledConstructs);
}

// Takes the image number and array size from ImageID and MaxIndices, not from parameters, so both
// must hold the values of the current generation. Module 7 with MaxIndices 5 becomes array 2, slot
// 2.
void PrintDefmoduleReference(FILE *theFile, struct defmodule *theModule) {
  if (theModule == NULL) {
    fprintf(theFile, "NULL");
    return;
  }
  fprintf(theFile, "&%s%d_%ld[%ld]", DefmoduleCodeItem->arrayNames[1], ImageID,
          theModule->bsaveID / MaxIndices + 1, theModule->bsaveID % MaxIndices);
}

}  // extern "C"
