/*
 * constructbin.h: the binary item of a construct kind that lives in modules
 * and owns one expression per construct. Its data block is one module item
 * header per module, then per construct a record that opens with the
 * construct header image, goes on with the kind's own fields and ends with
 * the expression index of the construct's expression (-1 for none): an
 * expression this item writes into the expression section, or a hashed
 * one the expression item writes.
 *
 * The skeleton (counting, storage block, module headers, list checks,
 * arrays, refresh and release) is written once here; a kind gives a traits
 * type with its types, its names and hooks for its own fields:
 *
 *   using Construct, Module;                 the runtime records
 *   static int ModuleIndex();                its module item index
 *   static constexpr BinaryField lastField;  its last own field (the
 *                                            construct header when none)
 *   static constexpr bool constructsFirst;   order of the two storage counts
 *   static constexpr bool ownsExpression;    FALSE: the expression is a
 *                                            shared hashed one, written by
 *                                            the expression item
 *   static struct expr *&Expression(Construct *);
 *   static void PutFields(FILE *, Construct *);
 *   static int CheckFields(const unsigned char *record);
 *   static void RefreshFields(const unsigned char *record, Construct *);
 *   static void Checked(long constructCount);  after the storage check
 *   static void Release(Construct *);          before the arrays are freed
 */
#ifndef VORLA_CONSTRUCTBIN_H
#define VORLA_CONSTRUCTBIN_H

#include "bincodec.h"
#include "bload.h"
#include "bsave.h"
#include "expressn.h"
#include "exprnbin.h"
#include "moduldef.h"

/* The loaded module item header at index from its image; the kinds with
   several record kinds use these two pieces of the skeleton alone. */
template <typename Module, typename Construct>
void RefreshModuleItemHeader(const unsigned char *record, Module *modules, long index, Construct *constructs)
{
  struct bsaveDefmoduleItemHeader image;
  BinaryDecodeDefmoduleItemHeader(record, &image);
  UpdateDefmoduleItemHeader(&image, &modules[index].header, sizeof(Construct), constructs);
}

/* The loaded module item header of the module at moduleIndex, or NULL. */
template <typename Module>
void *LoadedModuleItemHeader(Module *modules, long count, int moduleIndex)
{
  if ((modules == NULL) || (moduleIndex < 0) || (moduleIndex >= count)) return NULL;
  return &modules[moduleIndex];
}

/* The storage block of an item with several record kinds: its counts in
   the order the file holds them, each with the size of the records it
   counts in the data block (a module item header, a record kind, or the
   sum of the kinds that come one per counted item). The storage block
   (its size, then the counts), its check, its load and the size of the
   data block all follow from this one list. */
template <typename Counts>
struct StorageCount {
  long Counts::*count;
  long recordSize;
};

template <typename Counts, size_t N>
struct StorageCounts {
  StorageCount<Counts> fields[N];

  static constexpr long size = (long) N * BINARY_INT32_WIDTH;

  void Put(FILE *file, const Counts &counts) const
  {
    BinaryPutInt32(file, size);
    for (const StorageCount<Counts> &f : fields) BinaryPutInt32(file, counts.*f.count);
  }

  /* Reads the counts (the block size already read); FALSE if one is
     negative. */
  bool GetCounts(struct binaryInput *input, Counts *counts) const
  {
    bool sound = true;
    for (const StorageCount<Counts> &f : fields) {
      counts->*f.count = BinaryGetInt32(input);
      if (counts->*f.count < 0) sound = false;
    }
    return sound;
  }

  /* The storage block checked against the file: its size, then counts
     that are none of them negative. */
  bool Check(Counts *counts) const
  {
    *counts = Counts();
    if (!BloadCheckBlockSize(size)) return false;
    return GetCounts(BloadInput(), counts);
  }

  /* The storage block of a checked file read into counts. */
  void Load(Counts *counts) const
  {
    struct binaryInput *input = BloadInput();
    *counts = Counts();
    BinaryGetInt32(input);
    GetCounts(input, counts);
  }

  long long BlockSize(const Counts &counts) const
  {
    long long total = 0;
    for (const StorageCount<Counts> &f : fields) total += (long long) (counts.*f.count) * f.recordSize;
    return total;
  }

  /* The data block's size in the file checked against the counts. */
  bool CheckBlock(const Counts &counts) const
  {
    long long expected = BlockSize(counts);
    return (expected <= INT32_MAX) && BloadCheckBlockSize((long) expected);
  }
};

/* Registers a binary item with its checks under one name. */
inline void AddCheckedBinaryItem(const char *name, int priority, void (*find)(void),
                                 void (*expressions)(FILE *), void (*storage)(FILE *),
                                 void (*bsave)(FILE *), void (*bloadStorage)(void),
                                 void (*bload)(void), void (*clear)(void), int (*checkStorage)(void),
                                 int (*check)(void), int checkFlag)
{
  AddBinaryItem(name, priority, find, expressions, storage, bsave, bloadStorage, bload, clear);
  AddBinaryItemChecks(name, checkStorage, check, checkFlag);
}

template <typename Kind>
struct ModuleConstructImage {
  using Construct = typename Kind::Construct;
  using Module = typename Kind::Module;

  /* The record: the kind's fields, then the expression index. */
  static constexpr BinaryField expressionField = BinaryFieldAfter(Kind::lastField, BINARY_INT32_WIDTH);
  static constexpr long recordSize = (long) expressionField.End();

  struct Counts {
    long modules = 0, constructs = 0;
  };
  static constexpr StorageCount<Counts> moduleCount = {&Counts::modules, BSAVE_MODULE_ITEM_HEADER_SIZE};
  static constexpr StorageCount<Counts> constructCount = {&Counts::constructs, recordSize};
  /* The two storage counts in the kind's order. */
  static constexpr StorageCounts<Counts, 2> storage = {
      {Kind::constructsFirst ? constructCount : moduleCount, Kind::constructsFirst ? moduleCount : constructCount}};

  static inline Counts saved, checked, loaded;
  static inline Module *moduleArray = NULL;
  static inline Construct *constructArray = NULL;

  template <typename Action>
  static void ForEach(Action action)
  {
    ForEachModuleConstruct<Construct>(Kind::ModuleIndex(), action);
  }

  static void Find(void)
  {
    saved = Counts();
    ForEachModuleItemHeader(Kind::ModuleIndex(), [](struct defmoduleItemHeader *) { saved.modules++; });
    ForEach([](Construct *c) {
      MarkConstructHeaderNeededItems(&c->header, saved.constructs++);
      if constexpr (Kind::ownsExpression) {
        ExpressionCount += ExpressionSize(Kind::Expression(c));
        MarkNeededItems(Kind::Expression(c));
      }
    });
  }

  static void BsaveExpressions(FILE *file)
  {
    ForEach([file](Construct *c) { BsaveExpression(Kind::Expression(c), file); });
  }

  static void BsaveStorage(FILE *file) { storage.Put(file, saved); }

  static void Bsave(FILE *file)
  {
    BinaryPutInt32(file, storage.BlockSize(saved));
    BsaveModuleItemHeaders(file, Kind::ModuleIndex());
    ForEach([file](Construct *c) {
      struct bsaveConstructHeader image;
      AssignBsaveConstructHeaderVals(&image, &c->header);
      BinaryPutConstructHeader(file, &image);
      Kind::PutFields(file, c);
      if constexpr (!Kind::ownsExpression) {
        BinaryPutInt32(file, HashedExpressionIndex(Kind::Expression(c)));
      } else if (Kind::Expression(c) == NULL) {
        BinaryPutInt32(file, -1);
      } else {
        BinaryPutInt32(file, ExpressionCount);
        ExpressionCount += ExpressionSize(Kind::Expression(c));
      }
    });
  }

  static int CheckStorage(void)
  {
    if (!storage.Check(&checked)) return FALSE;
    Kind::Checked(checked.constructs);
    return TRUE;
  }

  static int Check(void)
  {
    struct binaryInput *input = BloadInput();
    if (!storage.CheckBlock(checked)) return FALSE;
    const unsigned char *modules =
        BinaryGetBytes(input, (size_t) checked.modules * BSAVE_MODULE_ITEM_HEADER_SIZE);
    const unsigned char *records = BinaryGetBytes(input, (size_t) checked.constructs * recordSize);
    if (input->failed) return FALSE;
    if (!BloadCheckConstructLists(modules, checked.modules, records, checked.constructs, recordSize))
      return FALSE;
    for (long c = 0; c < checked.constructs; c++) {
      const unsigned char *record = records + c * recordSize;
      if (!Kind::CheckFields(record)) return FALSE;
      long expression = BinaryDecodeInt32(record, expressionField);
      if (!BloadCheckExpressionIndex(expression) || !BloadCheckExpressionOutsideMatch(expression))
        return FALSE;
    }
    return TRUE;
  }

  static void BloadStorage(void)
  {
    storage.Load(&loaded);
    moduleArray = (Module *) BloadAllocate(sizeof(Module) * (size_t) loaded.modules);
    constructArray = (Construct *) BloadAllocate(sizeof(Construct) * (size_t) loaded.constructs);
  }

  static void RefreshModule(const unsigned char *record, long index)
  {
    RefreshModuleItemHeader(record, moduleArray, index, constructArray);
  }

  static void RefreshConstruct(const unsigned char *record, long index)
  {
    Construct *c = &constructArray[index];
    struct bsaveConstructHeader image;
    BinaryDecodeConstructHeader(record, &image);
    UpdateConstructHeader(&image, &c->header, sizeof(Module), moduleArray, sizeof(Construct),
                          constructArray);
    Kind::RefreshFields(record, c);
    Kind::Expression(c) = BloadExpressionPointer(BinaryDecodeInt32(record, expressionField));
  }

  static void Bload(void)
  {
    BinaryGetInt32(BloadInput());
    BloadandRefresh(loaded.modules, BSAVE_MODULE_ITEM_HEADER_SIZE, RefreshModule);
    BloadandRefresh(loaded.constructs, recordSize, RefreshConstruct);
  }

  static void Clear(void)
  {
    for (long c = 0; (constructArray != NULL) && (c < loaded.constructs); c++) {
      UnmarkConstructHeader(&constructArray[c].header);
      Kind::Release(&constructArray[c]);
    }
    BloadFree(moduleArray, sizeof(Module) * (size_t) loaded.modules);
    BloadFree(constructArray, sizeof(Construct) * (size_t) loaded.constructs);
    moduleArray = NULL;
    constructArray = NULL;
    loaded = Counts();
  }

  /* Registers the item under name with its checks. */
  static void Setup(const char *name)
  {
    AddCheckedBinaryItem(name, 0, Find, Kind::ownsExpression ? BsaveExpressions : NULL, BsaveStorage,
                         Bsave, BloadStorage, Bload, Clear, CheckStorage, Check, FALSE);
  }

  static Construct *Element(long index)
  {
    return ((index >= 0) && (index < loaded.constructs)) ? &constructArray[index] : NULL;
  }

  static void *ModuleReference(int moduleIndex)
  {
    return LoadedModuleItemHeader(moduleArray, loaded.modules, moduleIndex);
  }
};

/* Defaults for kinds without fields of their own. */
struct ModuleConstructNoFields {
  static constexpr bool ownsExpression = true;
  static constexpr BinaryField lastField = BSAVE_CONSTRUCT_HEADER_FIELD;
  static void PutFields(FILE *, void *) {}
  static int CheckFields(const unsigned char *) { return TRUE; }
  static void RefreshFields(const unsigned char *, void *) {}
  static void Checked(long) {}
  static void Release(void *) {}
};

#endif
