/*
 * objcmp.cpp: the classes of generated C source. Before anything is
 * written every class gets its number, every slot descriptor its array and
 * index in the descriptor arrays (the slots of one class always share one
 * array) and every slot-name entry its number. The class id map, the class
 * and slot-name tables and the slot-name entries go into files of their
 * own; then per module the module item header and each class with its
 * groups: class lists, slot descriptors, instance template, slot-name map,
 * handlers and handler order. Those eight arrays grow in turn, so each is
 * parked between elements and reopened for the next.
 *
 * The run-time half, ObjectsRunTimeInitialize, installs the compiled tables
 * in a compiled program.
 */
#include "objcmp.h"

#include <string.h>

#include "classcom.h"
#include "classfun.h"
#include "classini.h"
#include "conscomp.h"
#include "cstrncmp.h"
#include "evaluatn.h"
#include "expressn.h"
#include "insfun.h"
#include "insquery.h"
#include "memory.h"
#include "moduldef.h"
#include "msgcom.h"
#include "object.h"
#include "symblcmp.h"
#include "symbol.h"

namespace {

// The first eight values index ClassWriter's growing arrays and the structure names in Open, so
// they must stay first and in this order. The whole list also indexes the prefixes of
// ObjectCodeItem, and its 13 values match the count passed to AddCodeGeneratorItem in
// SetupObjectsCompiler.
enum {
  MODULE_ARRAY, CLASS_ARRAY, LINK_ARRAY, SLOT_ARRAY, TEMPLATE_ARRAY, SLOT_MAP_ARRAY,
  HANDLER_ARRAY, ORDER_ARRAY, SLOT_NAME_ARRAY, SLOT_NAME_TABLE, CLASS_TABLE, ID_MAP, ID_COUNT
};

// Needs ObjectCodeItem, so nothing here can print a reference before SetupObjectsCompiler has run.
const char *Prefix(int which) { return ObjectCodeItem->arrayNames[which]; }

// A descriptor's place: the array number in the low 16 bits, the index above.
long PackSlotPosition(int arrayNumber, long index) { return (index << 16) | (long) arrayNumber; }
// Undoes PackSlotPosition: array 2, index 5 is packed as 5 * 65536 + 2 = 327682, whose low 16 bits
// give 2 and whose upper part gives 5.
unsigned SlotArrayOf(const SLOT_DESC *sd) { return (unsigned) (sd->bsaveIndex & 0xFFFF); }
unsigned SlotIndexOf(const SLOT_DESC *sd) { return (unsigned) (sd->bsaveIndex >> 16); }

// Every class of every module, module by module, each module's in order.
template <typename Visit>
void ForEachClass(Visit visit) {
  // GetNextDefclass walks the current module, so each module is made current in turn and the
  // caller's module is put back at the end.
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (DEFCLASS *cls = GetNextDefclass(NULL); cls != NULL; cls = GetNextDefclass(cls)) {
      visit(cls);
    }
  }
  SetCurrentModule(saved);
}

// Runs before any source is written, because references can point forward to classes, slots and
// names whose definitions come later. The slot positions found here must agree with the places
// where WriteClassGroups later puts the descriptors, so both walk modules, classes and slots in
// the same order.
void NumberObjects() {
  MarkConstructBsaveIDs(DefclassModuleIndex);
  int arrayNumber = 1;
  long index = 0;
  ForEachClass([&](DEFCLASS *cls) {
    // A class without slots takes no position, just as WriteClassGroups writes no descriptor group
    // for it.
    if (cls->slotCount == 0) return;
    for (unsigned i = 0; i < cls->slotCount; i++) {
      cls->slots[i].bsaveIndex = PackSlotPosition(arrayNumber, index++);
    }
    // Tested only after a whole class, so an array may run past MaxIndices but no class is split.
    // With MaxIndices 1000, a class of four slots starting at 998 gets 998 to 1001 in array 1, and
    // the next class with slots starts at index 0 of array 2.
    if (index >= MaxIndices) {
      arrayNumber++;
      index = 0;
    }
  });
  // Entries are numbered straight through in bucket order, then chain order. ObjectsGenerate
  // writes them in the same walk, so changing one loop without the other would make references hit
  // the wrong entry.
  long count = 0;
  for (int i = 0; i < SLOT_NAME_TABLE_HASH_SIZE; i++) {
    for (SLOT_NAME *entry = SlotNameTable[i]; entry != NULL; entry = entry->next) {
      entry->bsaveIndex = count++;
    }
  }
}

void SlotNameReference(FILE *fp, SLOT_NAME *entry, int imageID, int maxIndices) {
  if (entry == NULL) {
    fprintf(fp, "NULL");
    return;
  }
  // Splits the running number into an array, counted from 1, and an index. With maxIndices 1000,
  // entry 2345 is index 345 of array 3.
  fprintf(fp, "&%s%d_%ld[%ld]", Prefix(SLOT_NAME_ARRAY), imageID,
          entry->bsaveIndex / maxIndices + 1, entry->bsaveIndex % maxIndices);
}

// Uses the packed position instead of dividing a running number, because descriptor arrays can
// hold more than maxIndices elements.
void SlotReference(FILE *fp, SLOT_DESC *sd, int imageID) {
  fprintf(fp, "&%s%d_%u[%u]", Prefix(SLOT_ARRAY), imageID, SlotArrayOf(sd), SlotIndexOf(sd));
}

// One of the arrays that grow in turn: parked between elements, reopened
// for the next, ended once at the end of the kind.
struct GrowingArray {
  FILE *fp = NULL;
  // Elements written to the current array so far, and therefore the index the next element will
  // get; Place and LinkList rely on that.
  int count = 0;
  int arrayNumber = 1;
  int reopen = FALSE;
  struct ArrayFileInfo info = {NULL, 0, 0};
};

// Writes the per-module part of the class source. ObjectsGenerate fills in the first five members
// before use, then calls Open, Close and WriteClass in turn and EndAll last. The file counter is
// also handed to the table and slot-name writers, so all of them draw on one sequence of files.
struct ClassWriter {
  const char *baseName;
  int group;
  FILE *headerFP;
  int imageID;
  int maxIndices;
  int fileCount = 1;
  // One entry for each kind from MODULE_ARRAY to ORDER_ARRAY, eight in all.
  GrowingArray arrays[ORDER_ARRAY + 1];

  FILE *Open(int which) {
    // Indexed by the array enum: the position of each type name decides the element type declared
    // for that kind.
    static const char *const structures[] = {"DEFCLASS_MODULE", "DEFCLASS",   "DEFCLASS *",
                                             "SLOT_DESC",       "SLOT_DESC *", "unsigned short",
                                             "HANDLER",         "unsigned short"};
    GrowingArray &a = arrays[which];
    a.fp = OpenFileIfNeeded(a.fp, baseName, group, imageID, &fileCount, a.arrayNumber, headerFP,
                            structures[which], Prefix(which), a.reopen, &a.info);
    return a.fp;
  }

  // Takes the number of elements just written, which may be a whole group. Since the array can
  // only be ended here, a group stays contiguous even when it passes maxIndices, as a class's
  // single pointer to its group requires.
  void Close(int which, long written) {
    GrowingArray &a = arrays[which];
    a.count += (int) written;
    a.fp = CloseFileIfNeeded(a.fp, &a.count, &a.arrayNumber, maxIndices, &a.reopen, &a.info);
  }

  void EndAll() {
    for (GrowingArray &a : arrays) {
      // Pretending that the array is full makes CloseFileIfNeeded end it instead of parking it for
      // another element.
      a.count = maxIndices;
      a.fp = CloseFileIfNeeded(a.fp, &a.count, &a.arrayNumber, maxIndices, &a.reopen, &a.info);
    }
  }

  // "&X..[i]," at the current end of a growing array, or "NULL,".
  void Place(FILE *fp, int which, int present, long offset = 0) {
    if (!present) {
      fprintf(fp, "NULL,");
      return;
    }
    // Gives the address the group will have once written: the current count is its first index.
    // This holds only while the class's groups have not been written yet, so the class record must
    // come before them.
    fprintf(fp, "&%s%d_%d[%ld],", Prefix(which), imageID, arrays[which].arrayNumber,
            arrays[which].count + offset);
  }

  // The three class lists of a class share one run in the link array, and the offset says where in
  // that run this list starts. An empty list gets a NULL pointer rather than an address belonging
  // to the next list.
  void LinkList(FILE *fp, const CLASS_LINK_LIST &list, long offset, const char *last) {
    if (list.count == 0) {
      fprintf(fp, "{ 0,NULL },%s", last);
    } else {
      fprintf(fp, "{ %u,&%s%d_%d[%ld] },%s", (unsigned) list.count, Prefix(LINK_ARRAY), imageID,
              arrays[LINK_ARRAY].arrayNumber, arrays[LINK_ARRAY].count + offset, last);
    }
  }

  // Writes the class record first and its groups afterwards, because the record's pointers are
  // worked out from the current ends of the group arrays. Returns FALSE if an array can't be
  // opened or a group fails.
  int WriteClass(DEFCLASS *cls, int moduleNumber) {
    FILE *fp = Open(CLASS_ARRAY);
    if (fp == NULL) return FALSE;
    fprintf(fp, "{");
    ConstructHeaderToCode(fp, &cls->header, imageID, maxIndices, moduleNumber,
                          Prefix(MODULE_ARRAY), Prefix(CLASS_ARRAY));
    fprintf(fp, ",1,%u,%u,%u,0,0,%u,0,%u,\n   ", (unsigned) cls->system,
            (unsigned) cls->abstract, (unsigned) cls->reactive, (unsigned) cls->id,
            (unsigned) cls->bucket);
    // With 1 superclass, 3 subclasses and 4 classes in the precedence list, the offsets are 0, 1
    // and 4, and WriteClassGroups writes the 8 pointers in that same order.
    LinkList(fp, cls->superclasses, 0, "");
    LinkList(fp, cls->subclasses, cls->superclasses.count, "");
    LinkList(fp, cls->precedence, cls->superclasses.count + cls->subclasses.count, "\n   ");
    // Each presence test here must match the condition under which WriteClassGroups writes the
    // group; otherwise the pointer would land on elements of another class.
    Place(fp, SLOT_ARRAY, cls->slotCount != 0);
    Place(fp, TEMPLATE_ARRAY, cls->templateSlotCount != 0);
    Place(fp, SLOT_MAP_ARRAY, cls->templateSlotCount != 0);
    fprintf(fp, "%u,%u,%u,%u,NULL,NULL,\n   ", (unsigned) cls->slotCount,
            (unsigned) cls->localSlotCount, (unsigned) cls->templateSlotCount,
            (unsigned) cls->maxSlotNameId);
    Place(fp, HANDLER_ARRAY, cls->handlerCount != 0);
    Place(fp, ORDER_ARRAY, cls->handlerCount != 0);
    fprintf(fp, "%u,", (unsigned) cls->handlerCount);
    PrintClassReference(fp, cls->nextInBucket, imageID, maxIndices);
    fprintf(fp, ",");
    PrintBitMapReference(fp, cls->scope);
    fprintf(fp, ",\"\"}");
    // The class array is parked before the groups are written, since only one of the growing
    // arrays is written at a time.
    Close(CLASS_ARRAY, 1);
    return WriteClassGroups(cls);
  }

  // Writes every non-empty group in one Open and Close pair of its own, which keeps the group in
  // one array. An early FALSE leaves an array open; ObjectsGenerate still calls EndAll after a
  // failure.
  int WriteClassGroups(DEFCLASS *cls) {
    long links = (long) cls->superclasses.count + cls->subclasses.count + cls->precedence.count;
    if (links != 0) {
      FILE *fp = Open(LINK_ARRAY);
      if (fp == NULL) return FALSE;
      const CLASS_LINK_LIST *lists[] = {&cls->superclasses, &cls->subclasses, &cls->precedence};
      // Kept across all three lists because they form one comma-separated run, and any of them may
      // be empty.
      int first = TRUE;
      for (const CLASS_LINK_LIST *list : lists) {
        for (unsigned i = 0; i < list->count; i++) {
          if (!first) fprintf(fp, ",");
          first = FALSE;
          PrintClassReference(fp, list->classes[i], imageID, maxIndices);
        }
      }
      Close(LINK_ARRAY, links);
    }
    if (cls->slotCount != 0) {
      FILE *fp = Open(SLOT_ARRAY);
      if (fp == NULL) return FALSE;
      for (unsigned i = 0; i < cls->slotCount; i++) {
        if (i > 0) fprintf(fp, ",\n");
        if (!WriteSlot(fp, &cls->slots[i])) return FALSE;
      }
      Close(SLOT_ARRAY, cls->slotCount);
    }
    if (cls->templateSlotCount != 0) {
      FILE *fp = Open(TEMPLATE_ARRAY);
      if (fp == NULL) return FALSE;
      for (unsigned i = 0; i < cls->templateSlotCount; i++) {
        if (i > 0) fprintf(fp, ",");
        // The template holds pointers to descriptors, possibly those of other classes, so each one
        // is printed from the position stored in the descriptor itself.
        SlotReference(fp, cls->instanceTemplate[i], imageID);
      }
      Close(TEMPLATE_ARRAY, cls->templateSlotCount);
      fp = Open(SLOT_MAP_ARRAY);
      if (fp == NULL) return FALSE;
      // The map is indexed by slot-name id from 0 up to and including maxSlotNameId. A highest id
      // of 7 gives 8 entries, hence the added 1 when the array is closed.
      for (unsigned i = 0; i <= cls->maxSlotNameId; i++) {
        if (i > 0) fprintf(fp, ",");
        fprintf(fp, "%u", (unsigned) cls->slotIndexByName[i]);
      }
      Close(SLOT_MAP_ARRAY, (long) cls->maxSlotNameId + 1);
    }
    if (cls->handlerCount != 0) {
      FILE *fp = Open(HANDLER_ARRAY);
      if (fp == NULL) return FALSE;
      for (unsigned i = 0; i < cls->handlerCount; i++) {
        HANDLER *hnd = &cls->handlers[i];
        if (i > 0) fprintf(fp, ",\n");
        fprintf(fp, "{ %u,%u,0,0,0,", (unsigned) hnd->system, (unsigned) hnd->type);
        PrintSymbolReference(fp, hnd->name);
        fprintf(fp, ",");
        PrintClassReference(fp, hnd->cls, imageID, maxIndices);
        fprintf(fp, ",%d,%d,%d,", hnd->minParams, hnd->maxParams, hnd->localVarCount);
        // A negative result means the handler's actions could not be written, and the whole
        // generation is given up.
        if (ExpressionToCode(fp, hnd->actions) < 0) return FALSE;
        fprintf(fp, ",NULL }");
      }
      Close(HANDLER_ARRAY, cls->handlerCount);
      fp = Open(ORDER_ARRAY);
      if (fp == NULL) return FALSE;
      // The order map has one entry per handler, so handlerCount serves as the length of both
      // arrays.
      for (unsigned i = 0; i < cls->handlerCount; i++) {
        if (i > 0) fprintf(fp, ",");
        fprintf(fp, "%u", (unsigned) cls->handlerOrder[i]);
      }
      Close(ORDER_ARRAY, cls->handlerCount);
    }
    return TRUE;
  }

  // Writes one descriptor initializer. A failing default expression is remembered and reported
  // only at the end, so the initializer's remaining members are still written.
  int WriteSlot(FILE *fp, SLOT_DESC *sd) {
    fprintf(fp, "{ %u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,", (unsigned) sd->shared,
            (unsigned) sd->multiple, (unsigned) sd->composite, (unsigned) sd->noInherit,
            (unsigned) sd->noWrite, (unsigned) sd->initializeOnly, (unsigned) sd->dynamicDefault,
            (unsigned) sd->defaultSpecified, (unsigned) sd->noDefault, (unsigned) sd->reactive,
            (unsigned) sd->publicVisibility, (unsigned) sd->createReadAccessor,
            (unsigned) sd->createWriteAccessor, (unsigned) sd->overrideSpecified);
    PrintClassReference(fp, sd->owner, imageID, maxIndices);
    fprintf(fp, ",");
    SlotNameReference(fp, sd->slotName, imageID, maxIndices);
    fprintf(fp, ",\n   ");
    PrintSymbolReference(fp, sd->overrideMessage);
    int ok = TRUE;
    if (sd->defaultValue == NULL) {
      fprintf(fp, ",NULL");
    } else {
      // The default member is an untyped pointer. In generated source it points to an expression
      // for both kinds of default; ObjectsRunTimeInitialize later uses dynamicDefault to tell
      // which ones to turn into values.
      fprintf(fp, ",(VOID *) ");
      if (sd->dynamicDefault) {
        ok = ExpressionToCode(fp, (struct expr *) sd->defaultValue) >= 0;
      } else {
        // A stored value is written as the constant expression that gives
        // it back; the compiled program evaluates it once when it starts.
        struct expr *value = ConvertValueToExpression((DATA_OBJECT *) sd->defaultValue);
        ok = ExpressionToCode(fp, value) >= 0;
        // The converted expression is only a temporary for writing and is given back here; the
        // slot's own value is left alone.
        ReturnExpression(value);
      }
    }
    fprintf(fp, ",");
    PrintConstraintReference(fp, sd->constraint, imageID, maxIndices);
    fprintf(fp, ",0,0L,");
    // A shared value carries a pointer back to its descriptor, which is kept here. Its other
    // members are written as zero and NULL, so the current shared value itself is not carried
    // over.
    if (sd->shared && (sd->sharedValue.desc != NULL)) {
      fprintf(fp, "{ ");
      SlotReference(fp, sd->sharedValue.desc, imageID);
      fprintf(fp, ",0,0,0,NULL } }");
    } else {
      fprintf(fp, "{ NULL,0,0,0,NULL } }");
    }
    return ok;
  }
};

// A table of 167 first entries, an array in a file of its own.
template <typename Entry, typename Write>
int WriteTable(const char *baseName, int group, FILE *headerFP, int imageID, int *fileCount,
               const char *structure, int which, Entry **table, Write write) {
  FILE *fp = OpenFileIfNeeded(NULL, baseName, group, imageID, fileCount, 1, headerFP, structure,
                              Prefix(which), FALSE, NULL);
  if (fp == NULL) return FALSE;
  for (int i = 0; i < 167; i++) {
    if (i > 0) fprintf(fp, ",\n");
    // An empty bucket reaches the writer as NULL and is printed as "NULL", so every entry keeps
    // its bucket number as its index.
    write(fp, table[i]);
  }
  fprintf(fp, "};\n");
  CloseCFile(fp);
  return TRUE;
}

// Expects the numbers assigned by NumberObjects to be in place. Returns FALSE as soon as a file
// can't be opened or an expression can't be written.
int ObjectsGenerate(const char *baseName, int group, FILE *headerFP, int imageID,
                    int maxIndices) {
  fprintf(headerFP, "#include \"classcom.h\"\n");
  fprintf(headerFP, "#include \"classini.h\"\n");
  ClassWriter writer;
  writer.baseName = baseName;
  writer.group = group;
  writer.headerFP = headerFP;
  writer.imageID = imageID;
  writer.maxIndices = maxIndices;

  // The class id map and its length.
  FILE *fp = OpenFileIfNeeded(NULL, baseName, group, imageID, &writer.fileCount, 1, headerFP,
                              "DEFCLASS *", Prefix(ID_MAP), FALSE, NULL);
  if (fp == NULL) return FALSE;
  for (unsigned i = 0; i < MaxClassID; i++) {
    if (i > 0) fprintf(fp, ",\n");
    PrintClassReference(fp, ClassIDMap[i], imageID, maxIndices);
  }
  // Keeps the initializer from being empty when there are no class ids; the count written below
  // still says 0.
  if (MaxClassID == 0) fprintf(fp, "NULL");
  fprintf(fp, "};\n\n");
  fprintf(fp, "unsigned %s%d = %u;\n", Prefix(ID_COUNT), imageID, (unsigned) MaxClassID);
  // Declared in the header so that the initialization code, written elsewhere, can pass the count
  // along.
  fprintf(headerFP, "extern unsigned %s%d;\n", Prefix(ID_COUNT), imageID);
  CloseCFile(fp);

  auto classEntry = [&](FILE *out, DEFCLASS *cls) {
    PrintClassReference(out, cls, imageID, maxIndices);
  };
  auto slotNameEntry = [&](FILE *out, SLOT_NAME *entry) {
    SlotNameReference(out, entry, imageID, maxIndices);
  };
  if (!WriteTable(baseName, group, headerFP, imageID, &writer.fileCount, "DEFCLASS *",
                  CLASS_TABLE, ClassTable, classEntry) ||
      !WriteTable(baseName, group, headerFP, imageID, &writer.fileCount, "SLOT_NAME *",
                  SLOT_NAME_TABLE, SlotNameTable, slotNameEntry)) {
    return FALSE;
  }

  // The slot-name entries, counted one by one.
  fp = NULL;
  int count = 0, arrayNumber = 1;
  for (int i = 0; i < SLOT_NAME_TABLE_HASH_SIZE; i++) {
    for (SLOT_NAME *entry = SlotNameTable[i]; entry != NULL; entry = entry->next) {
      fp = OpenFileIfNeeded(fp, baseName, group, imageID, &writer.fileCount, arrayNumber,
                            headerFP, "SLOT_NAME", Prefix(SLOT_NAME_ARRAY), FALSE, NULL);
      if (fp == NULL) return FALSE;
      fprintf(fp, "{ %u,1,%u,", (unsigned) entry->bucket, (unsigned) entry->id);
      PrintSymbolReference(fp, entry->name);
      fprintf(fp, ",");
      PrintSymbolReference(fp, entry->putHandlerName);
      fprintf(fp, ",");
      // The next entry of a bucket has the next higher number, so it may lie in another array:
      // with maxIndices 1000, entry 999 links to index 0 of array 2.
      SlotNameReference(fp, entry->next, imageID, maxIndices);
      fprintf(fp, ",0L }");
      count++;
      // These entries are the only array growing at this point, so no reopen flag or parking
      // information is passed.
      fp = CloseFileIfNeeded(fp, &count, &arrayNumber, maxIndices, NULL, NULL);
    }
  }
  // Makes the last array look full so that it is ended, unless the previous call has already
  // closed it or there were no entries.
  count = maxIndices;
  if (fp != NULL) CloseFileIfNeeded(fp, &count, &arrayNumber, maxIndices, NULL, NULL);

  int ok = TRUE;
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && ok; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    fp = writer.Open(MODULE_ARRAY);
    if (fp == NULL) {
      ok = FALSE;
      // Leaves the loop instead of returning, so the current module is restored and the arrays are
      // still ended.
      break;
    }
    fprintf(fp, "{");
    ConstructModuleToCode(fp, m, imageID, maxIndices, DefclassModuleIndex, Prefix(CLASS_ARRAY));
    fprintf(fp, "}");
    writer.Close(MODULE_ARRAY, 1);
    for (DEFCLASS *cls = GetNextDefclass(NULL); (cls != NULL) && ok; cls = GetNextDefclass(cls)) {
      ok = writer.WriteClass(cls, (int) m->bsaveID);
    }
  }
  SetCurrentModule(saved);
  writer.EndAll();
  return ok;
}

// Writes the call that hands the tables to ObjectsRunTimeInitialize. The three tables are named
// with array number 1, the number they were opened with; the id count is a plain variable without
// one.
void ObjectsInit(FILE *fp, int imageID, int) {
  fprintf(fp, "   ObjectsRunTimeInitialize(%s%d_1,%s%d_1,%s%d_1,%s%d);\n", Prefix(CLASS_TABLE),
          imageID, Prefix(SLOT_NAME_TABLE), imageID, Prefix(ID_MAP), imageID, Prefix(ID_COUNT),
          imageID);
}

// An atom the object system keeps its own hold on, taken again from the
// tables the compiled program installed.
SYMBOL_HN *RepinSymbol(SYMBOL_HN *old) {
  // Looks the symbol up again by its text and takes a count on the result, so the atom stays while
  // the object system points to it.
  if (old == NULL) return NULL;
  SYMBOL_HN *atom = AddSymbol(ValueToString(old));
  IncrementSymbolCount(atom);
  return atom;
}

DEFCLASS *FindSystemClass(const char *name) {
  for (int i = 0; i < CLASS_TABLE_HASH_SIZE; i++) {
    for (DEFCLASS *cls = ClassTable[i]; cls != NULL; cls = cls->nextInBucket) {
      // Only system classes qualify, so another class with the same name is passed over.
      if (cls->system && (strcmp(ValueToString(cls->header.name), name) == 0)) return cls;
    }
  }
  return NULL;
}

}  // namespace

extern "C" {

struct CodeGeneratorItem *ObjectCodeItem = NULL;

void SetupObjectsCompiler(void) {
  ObjectCodeItem =
      AddCodeGeneratorItem("objects", 0, NumberObjects, ObjectsInit, ObjectsGenerate, 13);
  // Expression nodes that hold a class are written through the same function, which is why it
  // takes the class as an untyped pointer.
  SetExpressionReferenceWriter(DEFCLASS_PTR, PrintClassReference);
}

void PrintClassReference(FILE *theFile, void *theClass, int imageID, int maxIndices) {
  DEFCLASS *cls = (DEFCLASS *) theClass;
  if (cls == NULL) {
    fprintf(theFile, "NULL");
    return;
  }
  // The class number is split like a slot-name number: with maxIndices 1000, class 1000 is index 0
  // of array 2.
  fprintf(theFile, "&%s%d_%ld[%ld]", Prefix(CLASS_ARRAY), imageID,
          (long) cls->header.bsaveID / maxIndices + 1, (long) cls->header.bsaveID % maxIndices);
}

void DefclassCModuleReference(FILE *theFile, int moduleIndex, int imageID, int maxIndices) {
  fprintf(theFile, "MIHS &%s%d_%d[%d]", Prefix(MODULE_ARRAY), imageID,
          moduleIndex / maxIndices + 1, moduleIndex % maxIndices);
}

void ObjectsRunTimeInitialize(DEFCLASS **classTable, SLOT_NAME **slotNameTable,
                              DEFCLASS **classIDMap, unsigned maxClassID) {
  // Must come first: the primitive class lookup and the slot walk below both go through
  // ClassTable.
  InstallClassTables(classTable, slotNameTable, classIDMap, maxClassID);

  ISA_SYMBOL = RepinSymbol(ISA_SYMBOL);
  NAME_SYMBOL = RepinSymbol(NAME_SYMBOL);
  INITIAL_OBJECT_SYMBOL = RepinSymbol(INITIAL_OBJECT_SYMBOL);
  INIT_SYMBOL = RepinSymbol(INIT_SYMBOL);
  DELETE_SYMBOL = RepinSymbol(DELETE_SYMBOL);
  SELF_SYMBOL = RepinSymbol(SELF_SYMBOL);
  QUERY_DELIMETER_SYMBOL = RepinSymbol(QUERY_DELIMETER_SYMBOL);

  static const char *const primitiveNames[10] = {
      "FLOAT", "INTEGER", "SYMBOL", "STRING", "MULTIFIELD", "EXTERNAL-ADDRESS", "FACT-ADDRESS",
      "INSTANCE-ADDRESS", "INSTANCE-NAME", "FUZZY-VALUE"};
  // The position in the name list is the index in PrimitiveClassMap, so the order of the names
  // matters. A name with no system class leaves NULL there.
  for (int i = 0; i < 10; i++) PrimitiveClassMap[i] = FindSystemClass(primitiveNames[i]);

  for (int i = 0; i < CLASS_TABLE_HASH_SIZE; i++) {
    for (DEFCLASS *cls = ClassTable[i]; cls != NULL; cls = cls->nextInBucket) {
      // Classes typed later become subclasses of compiled ones: the list
      // must be one the engine can grow and shrink.
      if (cls->subclasses.count != 0) {
        // The compiled list is a stretch in the middle of a generated array shared by many classes
        // and can't be freed or resized by itself, so it is replaced by an allocated copy of
        // exactly count pointers.
        size_t bytes = sizeof(DEFCLASS *) * cls->subclasses.count;
        DEFCLASS **copy = (DEFCLASS **) genalloc(bytes);
        memcpy(copy, cls->subclasses.classes, bytes);
        cls->subclasses.classes = copy;
      }
      // A static default was written as the expression of its value.
      for (unsigned s = 0; s < cls->slotCount; s++) {
        SLOT_DESC *sd = &cls->slots[s];
        // A dynamic default stays an expression, to be evaluated when it is needed.
        if ((sd->defaultValue == NULL) || sd->dynamicDefault) continue;
        DATA_OBJECT value;
        EvaluateAndStoreInDataObject((int) sd->multiple, (struct expr *) sd->defaultValue,
                                     &value);
        DATA_OBJECT *stored = get_struct(dataObject);
        *stored = value;
        // Takes the holds for the stored copy before the slot refers to it. From here on the slot
        // has a value instead of an expression, so this conversion must run only once for each
        // descriptor.
        ValueInstall(stored);
        sd->defaultValue = stored;
      }
    }
  }
}

}  // extern "C"
