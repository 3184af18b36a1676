/*
 * insfile.cpp: instance files. A text file holds one instance form per
 * instance, read back through make-instance; a binary instance file holds
 * the atoms its instances need, then one record per instance.
 *
 * Both saves write a temporary file beside the target and rename it over
 * the target only when every write and the close succeeded, so a failed
 * save never destroys the previous file. A binary file is read whole and
 * every count and index in it is checked before it is used: a damaged
 * file stops the load with the instances made so far.
 */
#include "insfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "argacces.h"
#include "atombin.h"
#include "bincodec.h"
#include "classcom.h"
#include "classfun.h"
#include "evaluatn.h"
#include "utility.h"
#include "expressn.h"
#include "extnfunc.h"
#include "factmngr.h"
#include "inscom.h"
#include "insfun.h"
#include "insmngr.h"
#include "inspsr.h"
#include "memory.h"
#include "moduldef.h"
#include "multifld.h"
#include "prntutil.h"
#include "sysdep.h"
#include "tmpltdef.h"
#include "fuzzyval.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"

namespace {

// Saves instances and makes them again, in a text and a binary form. The command functions read
// their arguments through SaveCommand and LoadCommand, then call the functions that take a file
// name. A save resolves its class list, then walks the instances with a callback per record; the
// binary save walks twice, first to mark atoms and add up sizes, then to write. A binary load
// checks the header, rebuilds the atom tables, reads the records through a bounded window and
// frees the tables. Failures show in the global evaluation error flag as well as in the returned
// count.
const unsigned char Prefix[9] = {0x05, 0x06, 0x07, 'V', 'O', 'R', 'L', 'A', 0};
const char Version[6] = "V6.00";
// The limit suits a format whose sizes and counts are signed 32-bit numbers; BinaryLoadInstances
// tests it before allocating the buffer.
const size_t MaximumFileSize = (size_t) INT32_MAX;

using ClassList = std::vector<DEFCLASS *>;

// The class list of a save; false after the error.
bool BuildSaveClassList(const char *func, struct expr *classExps, int saveCode, int inherit, ClassList &list)
{
  // Argument number for the error message. The file name is 1 and the save code 2, so the classes
  // start at 3, or at 4 when the word inherit takes place 3.
  long position = inherit ? 4 : 3;
  struct defmodule *current = GetCurrentModule();
  for (struct expr *e = classExps; e != NULL; e = e->nextArg, position++) {
    DATA_OBJECT value;
    bool bad = (EvaluateExpression(e, &value) != FALSE) || (value.type != SYMBOL);
    DEFCLASS *cls = NULL;
    if (!bad) {
      cls = (saveCode == LOCAL_SAVE) ? LookupDefclassAnywhere(current, ValueToString(value.value))
                                     : LookupDefclassInScope(ValueToString(value.value));
      // Without inherit an abstract class is refused. With it the class is accepted, because the
      // walk goes on from there to its subclasses.
      bad = (cls == NULL) || (cls->abstract && !inherit);
    }
    // A class may be listed once. With inherit, a class related to one already listed is refused
    // too, since the walk down from the superclass covers the subclass. If A is a superclass of B,
    // the list "inherit A B" fails at B, argument 5.
    for (size_t i = 0; !bad && (i < list.size()); i++) {
      if ((list[i] == cls) || (inherit && (HasSuperclass(list[i], cls) || HasSuperclass(cls, list[i])))) bad = true;
    }
    if (bad) {
      ExpectedTypeError1(func, position, inherit ? "valid class name" : "valid concrete class name");
      SetEvaluationError(TRUE);
      // WalkInstancesToSave takes an empty list to mean no restriction by class, so a caller must
      // stop on the false result and not go on with the list.
      list.clear();
      return false;
    }
    list.push_back(cls);
  }
  return true;
}

// Calls op on each direct instance of the class if the save code admits the class, then with
// inherit goes down to the subclasses; the result is the number of calls. The traversal mark keeps
// a class that is reachable along two paths from being saved twice. A class the save code rejects
// still passes the walk on, since a subclass may belong to another module.
template <typename Op>
long WalkClassInstancesToSave(DEFCLASS *cls, int id, int saveCode, int inherit, Op &op)
{
  if (TestTraversalID(cls->traversalMarks, id)) return 0;
  SetTraversalID(cls->traversalMarks, id);
  long count = 0;
  struct defmodule *current = GetCurrentModule();
  if (((saveCode == LOCAL_SAVE) && (cls->header.whichModule->theModule == current)) ||
      ((saveCode == VISIBLE_SAVE) && DefclassInScope(cls, current))) {
    for (INSTANCE_RECORD *ins = cls->firstInstance; ins != NULL; ins = ins->nxtClass) {
      op(ins);
      count++;
    }
  }
  if (inherit) {
    for (unsigned i = 0; i < cls->subclasses.count; i++) {
      count += WalkClassInstancesToSave(cls->subclasses.classes[i], id, saveCode, inherit, op);
    }
  }
  return count;
}

// With a class list the walk goes class by class in the listed order, without one through the
// instances in scope. The next record is read from the current one after op returns, so op must
// not remove instances. The binary save passes false for interruptible because its two walks must
// visit the same records: a halt in the second would leave the count already written larger than
// the records that follow.
template <typename Op>
long WalkInstancesToSave(int saveCode, const ClassList &classes, int inherit, bool interruptible, Op op)
{
  long count = 0;
  struct defmodule *current = GetCurrentModule();
  if (!classes.empty()) {
    int id = GetTraversalID();
    if (id == -1) return 0;
    for (DEFCLASS *cls : classes) {
      if (interruptible && HaltExecution) break;
      count += WalkClassInstancesToSave(cls, id, saveCode, inherit, op);
    }
    ReleaseTraversalID();
    return count;
  }
  for (INSTANCE_RECORD *ins = (INSTANCE_RECORD *) GetNextInstanceInScope(NULL); ins != NULL;
       ins = (INSTANCE_RECORD *) GetNextInstanceInScope(ins)) {
    if (interruptible && HaltExecution) break;
    // The scope walk is wider than a local save, so instances whose class belongs to another
    // module are passed over uncounted.
    if ((saveCode == LOCAL_SAVE) && (ins->cls->header.whichModule->theModule != current)) continue;
    op(ins);
    count++;
  }
  return count;
}

void WriteFailedError(const char *func, const char *fileName)
{
  PrintErrorMessage("INSFILE", 5, FALSE, "Function %s could not completely write file %s.\n",
                    func, fileName);
}

// Writes one form to the stream set with SetFastSave. An instance a of class B with the slot x
// holding 1 gives "([a] of B", then "(x 1)" on an indented line of its own, then the closing
// parenthesis and an empty line.
void SaveSingleInstanceText(INSTANCE_RECORD *ins)
{
  const char *out = FastSaveName;
  PrintVORLA(out, "([");
  PrintVORLA(out, ValueToString(ins->name));
  PrintVORLA(out, "] of ");
  PrintVORLA(out, ValueToString(ins->cls->header.name));
  for (unsigned i = 0; i < ins->cls->templateSlotCount; i++) {
    INSTANCE_SLOT *sp = ins->slotAddresses[i];
    PrintVORLA(out, "\n   (");
    PrintVORLA(out, ValueToString(sp->desc->slotName->name));
    if (sp->type != MULTIFIELD) {
      PrintVORLA(out, " ");
      PrintAtom(out, (int) sp->type, sp->value);
    } else {
      struct multifield *mf = (struct multifield *) sp->value;
      // PrintMultifield takes the last index, not the length. The test keeps an empty multifield
      // from asking for the range 0 to -1, and the slot is then written as its bare name, as in
      // "(x)".
      if (mf->multifieldLength > 0) {
        PrintVORLA(out, " ");
        PrintMultifield(out, mf, 0, mf->multifieldLength - 1, FALSE);
      }
    }
    PrintVORLA(out, ")");
  }
  PrintVORLA(out, ")\n\n");
}

// The arguments of save-instances and bsave-instances, then the save.
long SaveCommand(const char *func, long (*save)(const char *, int, struct expr *, int))
{
  DATA_OBJECT value;
  if (ArgTypeCheck(func, 1, SYMBOL_OR_STRING, &value) == FALSE) return 0;
  // The copy keeps the name usable while later arguments are evaluated and during the save,
  // whatever becomes of the value it came from.
  std::string fileName(DOToString(value));
  int saveCode = LOCAL_SAVE;
  struct expr *classExps = NULL;
  int inherit = FALSE;
  struct expr *second = CurrentExpression->argList->nextArg;
  if (second != NULL) {
    DATA_OBJECT word;
    EvaluateExpression(second, &word);
    const char *text = (word.type == SYMBOL) ? ValueToString(word.value) : NULL;
    if ((text != NULL) && (strcmp(text, "local") == 0)) {
      saveCode = LOCAL_SAVE;
    } else if ((text != NULL) && (strcmp(text, "visible") == 0)) {
      saveCode = VISIBLE_SAVE;
    } else {
      if (word.type != SYMBOL) ArgTypeCheck(func, 2, SYMBOL, &word);
      ExpectedTypeError1(func, 2, "symbol \"local\" or \"visible\"");
      SetEvaluationError(TRUE);
      return 0;
    }
    classExps = second->nextArg;
    // The word inherit is the keyword only when another expression follows it. In (save-instances
    // f local inherit) it stands last and is taken as a class name.
    if ((classExps != NULL) && (classExps->nextArg != NULL) && (classExps->type == SYMBOL) &&
        (strcmp(ValueToString(classExps->value), "inherit") == 0)) {
      inherit = TRUE;
      classExps = classExps->nextArg;
    }
  }
  return (*save)(fileName.c_str(), saveCode, classExps, inherit);
}

// Runs a load for its command and adds a closing message if the evaluation error is set
// afterwards. A load that stopped halfway is therefore reported, yet its count of instances made
// is still returned.
long LoadCommand(const char *func, long (*load)(const char *))
{
  DATA_OBJECT value;
  if (ArgTypeCheck(func, 1, SYMBOL_OR_STRING, &value) == FALSE) return 0;
  std::string fileName(DOToString(value));
  long count = (*load)(fileName.c_str());
  if (GetEvaluationError()) {
    PrintErrorMessage("INSFILE", 1, FALSE, "Function %s could not completely process file %s.\n",
                      func, fileName.c_str());
  }
  return count;
}

// Turns each form of the file into a make-instance call and evaluates it. The result is -1 if the
// file cannot be opened, else the number of forms counted. The value of messages goes into
// MkInsMsgPass for the length of the load and is the one difference between load-instances and
// restore-instances. That flag and the fast-load stream are global, so both are put back for a
// load that may be running outside this one.
long LoadInstanceText(const char *fileName, int messages)
{
  FILE *file = GenOpenFile(fileName, "r");
  if (file == NULL) {
    SetEvaluationError(TRUE);
    return -1;
  }
  FILE *outerLoad = GetFastLoad();
  SetFastLoad(file);
  int oldMsgPass = MkInsMsgPass;
  MkInsMsgPass = messages;
  /* Each instance is read and made one level deeper, and what it left
     behind is collected as a loop collects, not all when the command
     returns. */
  struct token tok;
  long count = 0;
  CurrentEvaluationDepth++;
  GetToken(FastLoadName, &tok);
  while ((tok.type != STOP_TOKEN) && !HaltExecution) {
    if (tok.type != LEFT_PAREN) {
      SyntaxErrorMessage("instance definition");
      SetEvaluationError(TRUE);
      break;
    }
    struct expr *call = GenConstant(FUNCTION_CALL, FindFunction("make-instance"));
    if (ParseSimpleInstance(call, FastLoadName) == NULL) {
      SetEvaluationError(TRUE);
      break;
    }
    DATA_OBJECT result;
    // The call is installed before it runs, so its atoms stay held during evaluation, and
    // deinstalled before ReturnExpression gives the expression back.
    ExpressionInstall(call);
    EvaluateExpression(call, &result);
    ExpressionDeinstall(call);
    // A syntax error or a halt ends the loop, an evaluation error does not; a form counts only if
    // the error flag is clear once it has been evaluated.
    if (!GetEvaluationError()) count++;
    ReturnExpression(call);
    // Collectors such as CleanupInstances free just what lies deeper than the current depth, so
    // the depth is lowered around the cleanup and raised again for the next form.
    CurrentEvaluationDepth--;
    PeriodicCleanup(FALSE, TRUE);
    CurrentEvaluationDepth++;
    GetToken(FastLoadName, &tok);
  }
  CurrentEvaluationDepth--;
  fclose(file);
  SetFastLoad(outerLoad);
  MkInsMsgPass = oldMsgPass;
  return count;
}

// ---- binary instance files ----

void MarkAtom(int type, void *value, long long *size)
{
  *size += 6;
  // The 6 bytes added above are the 2-byte type and 4-byte index that WriteAtom puts out. These
  // cases must stay in step with WriteAtom: an atom written by index has to be marked here, or the
  // atom tables of the file will lack it.
  switch (type) {
    case FLOAT:
    case INTEGER:
    case SYMBOL:
    case STRING:
    case INSTANCE_NAME:
      ((struct genericHashNode *) value)->neededSymbol = TRUE;
      break;
    case INSTANCE_ADDRESS:
      // WriteAtom stores an instance address as the full instance name, so it is that name that
      // must reach the symbol table of the file.
      GetFullInstanceName((INSTANCE_RECORD *) value)->neededSymbol = TRUE;
      break;
    case FUZZY_VALUE: {
      // The file names the value's deftemplate by its name.
      FUZZY_VALUE_HN *node = (FUZZY_VALUE_HN *) value;
      node->neededFuzzyValue = TRUE;
      struct deftemplate *theTemplate = node->contents->whichDeftemplate;
      if (theTemplate != NULL) theTemplate->header.name->neededSymbol = TRUE;
      break;
    }
    default:
      break;
  }
}

// Adds an upper bound of the record's size to the total and marks the atoms the record refers to.
// WriteBinaryInstance puts 14 bytes, 6 per slot and 6 per value; two slots with one value each
// take 38 bytes, while 46 are added here. The loader uses the sum only as a limit, so it may be
// too large but never too small.
void MarkBinaryInstance(INSTANCE_RECORD *ins, long long *size)
{
  *size += 22 + 6LL * ins->cls->templateSlotCount;
  ins->name->neededSymbol = TRUE;
  ins->cls->header.name->neededSymbol = TRUE;
  for (unsigned i = 0; i < ins->cls->templateSlotCount; i++) {
    INSTANCE_SLOT *sp = ins->slotAddresses[i];
    sp->desc->slotName->name->neededSymbol = TRUE;
    if (sp->type == MULTIFIELD) {
      struct multifield *mf = (struct multifield *) sp->value;
      for (long j = 0; j < mf->multifieldLength; j++) MarkAtom(GetMFType(mf, j), GetMFValue(mf, j), size);
    } else {
      MarkAtom((int) sp->type, sp->value, size);
    }
  }
}

// Writes a 2-byte type and the 4-byte index given by SetAtomicValueIndices, so it may run only
// between that call and RestoreAtomicValueBuckets. Types without an atom table get the index -1;
// of these the loader turns external and fact addresses into placeholders and refuses the others.
void WriteAtom(FILE *file, int type, void *value)
{
  switch (type) {
    case FLOAT:
      BinaryPutInt16(file, FLOAT);
      BinaryPutInt32(file, (long long) ((FLOAT_HN *) value)->atomIndex);
      break;
    case INTEGER:
      BinaryPutInt16(file, INTEGER);
      BinaryPutInt32(file, (long long) ((INTEGER_HN *) value)->atomIndex);
      break;
    case SYMBOL:
    case STRING:
    case INSTANCE_NAME:
      BinaryPutInt16(file, type);
      BinaryPutInt32(file, (long long) ((SYMBOL_HN *) value)->atomIndex);
      break;
    case INSTANCE_ADDRESS:
      BinaryPutInt16(file, INSTANCE_NAME);
      BinaryPutInt32(file, (long long) GetFullInstanceName((INSTANCE_RECORD *) value)->atomIndex);
      break;
    case FUZZY_VALUE:
      BinaryPutInt16(file, FUZZY_VALUE);
      BinaryPutInt32(file, (long long) ((FUZZY_VALUE_HN *) value)->atomIndex);
      break;
    default:
      BinaryPutInt16(file, type);
      BinaryPutInt32(file, -1);
      break;
  }
}

long SlotValueCount(INSTANCE_SLOT *sp)
{
  return (sp->type == MULTIFIELD) ? ((struct multifield *) sp->value)->multifieldLength : 1;
}

// The record holds the name index, class index and slot count, then a name index and value count
// per slot, then the total of values, then the values in slot order. Slots with 1 and 3 values
// give the counts 1 and 3 and the total 4. Without slots the record ends after 10 bytes.
// ReadBinaryInstance must follow any change made here.
void WriteBinaryInstance(FILE *file, INSTANCE_RECORD *ins)
{
  BinaryPutInt32(file, (long long) ins->name->atomIndex);
  BinaryPutInt32(file, (long long) ins->cls->header.name->atomIndex);
  unsigned n = ins->cls->templateSlotCount;
  BinaryPutUInt16(file, n);
  if (n == 0) return;
  long long total = 0;
  for (unsigned i = 0; i < n; i++) {
    INSTANCE_SLOT *sp = ins->slotAddresses[i];
    long count = SlotValueCount(sp);
    BinaryPutInt32(file, (long long) sp->desc->slotName->name->atomIndex);
    // The count field has 16 bits. A longer multifield is reported as an output overflow, which
    // BinarySaveInstances asks about through BinaryOutputFailed before it closes the file.
    if (count > 0xFFFF) BinaryOutputOverflow("a multifield slot of more than 65535 values");
    BinaryPutUInt16(file, count);
    total += count;
  }
  BinaryPutInt32(file, total);
  for (unsigned i = 0; i < n; i++) {
    INSTANCE_SLOT *sp = ins->slotAddresses[i];
    if (sp->type == MULTIFIELD) {
      struct multifield *mf = (struct multifield *) sp->value;
      for (long j = 0; j < mf->multifieldLength; j++) WriteAtom(file, GetMFType(mf, j), GetMFValue(mf, j));
    } else {
      WriteAtom(file, (int) sp->type, sp->value);
    }
  }
}

void UnableToLoadError(SYMBOL_HN *name, DEFCLASS *cls)
{
  PrintErrorMessage("INSFILE", 4, FALSE, "Function bload-instances unable to load instance [%s] of class %s\n",
                    ValueToString(name), ClassNameText(cls).c_str());
}

// The head of one slot as read: nameIndex is an index into SymbolArray, and valueCount says how
// many entries of the record's common value list belong to the slot.
struct RecordSlot {
  long nameIndex;
  unsigned valueCount;
};

// A value as read, with its index still unchecked: the valid range depends on the type and is
// tested when the value is converted for its slot.
struct RecordValue {
  int type;
  long index;
};

// The deftemplate a fuzzy value of the file names, looked up by its name
// from the current module; none (after a message) when there is no fuzzy
// deftemplate of that name.
void *FuzzyTemplateByName(long index)
{
  // This runs from inside ReadNeededAtomicValues, so the symbols must be in SymbolArray before the
  // first fuzzy value is read.
  const char *name = ValueToString(SymbolArray[index]);
  int count = 0;
  struct deftemplate *found =
      (struct deftemplate *) FindImportedConstruct("deftemplate", NULL, name, &count, TRUE, NULL);
  // More than one match is ambiguous and counts as none, and so does a deftemplate that has no
  // fuzzy definition.
  if ((found != NULL) && (count == 1) && (found->fuzzyTemplate != NULL)) return found;
  PrintErrorMessage("INSFILE", 5, FALSE, "Function bload-instances found no fuzzy deftemplate %s for a fuzzy value.\n",
                    name);
  return NULL;
}

// Reads one record; the outcome: 1 made, 0 refused (a message printed),
// -1 damaged (the record does not fit the file or its tables).
int ReadBinaryInstance(struct binaryInput *input, long symbolCount)
{
  // The whole record is read before an instance is built, so the outcome -1 never leaves a
  // half-made instance to undo.
  long nameIndex = BinaryGetInt32(input);
  long classIndex = BinaryGetInt32(input);
  unsigned n = (unsigned) BinaryGetUInt16(input);
  if (input->failed || (nameIndex < 0) || (nameIndex >= symbolCount) || (classIndex < 0) ||
      (classIndex >= symbolCount)) {
    return -1;
  }
  std::vector<RecordSlot> slots(n);
  std::vector<RecordValue> values;
  if (n > 0) {
    long long sum = 0;
    for (unsigned i = 0; i < n; i++) {
      slots[i].nameIndex = BinaryGetInt32(input);
      slots[i].valueCount = (unsigned) BinaryGetUInt16(input);
      if (input->failed || (slots[i].nameIndex < 0) || (slots[i].nameIndex >= symbolCount)) return -1;
      sum += slots[i].valueCount;
    }
    long total = BinaryGetInt32(input);
    // Each value takes 6 bytes, so with 60 bytes left a total above 10 cannot be true. Testing
    // this before the resize keeps a damaged total from asking for a huge table. A negative total
    // fails too, as the sum is never negative.
    if (input->failed || (total != sum) || ((size_t) total > BinaryInputRemaining(input) / 6)) return -1;
    values.resize((size_t) total);
    for (RecordValue &v : values) {
      v.type = BinaryGetInt16(input);
      v.index = BinaryGetInt32(input);
    }
    if (input->failed) return -1;
  }
  SYMBOL_HN *name = SymbolArray[nameIndex];
  SYMBOL_HN *className = SymbolArray[classIndex];
  DEFCLASS *cls = LookupDefclassInScope(ValueToString(className));
  if (cls == NULL) {
    ClassExistError("bload-instances", ValueToString(className));
    return 0;
  }
  // The class may have been defined differently since the save; a different number of slots is
  // refused before any instance is made.
  if (cls->templateSlotCount != n) {
    UnableToLoadError(name, cls);
    return 0;
  }
  INSTANCE_RECORD *ins = BuildInstance(name, cls, FALSE);
  if (ins == NULL) {
    UnableToLoadError(name, cls);
    return 0;
  }
  if (n == 0) return 1;
  // Converts one value of the file; false for a value the file cannot hold.
  auto atom = [&](const RecordValue &v, int *type, void **value) -> bool {
    *type = v.type;
    // Each kind of atom has a table of its own, so the bound depends on the type, and *value is
    // set only after the index has passed.
    switch (v.type) {
      case FLOAT:
        if ((v.index < 0) || (v.index >= CheckedAtomCount(BINARY_FLOATS))) return false;
        *value = FloatArray[v.index];
        return true;
      case INTEGER:
        if ((v.index < 0) || (v.index >= CheckedAtomCount(BINARY_INTEGERS))) return false;
        *value = IntegerArray[v.index];
        return true;
      case SYMBOL:
      case STRING:
      case INSTANCE_NAME:
        if ((v.index < 0) || (v.index >= symbolCount)) return false;
        *value = SymbolArray[v.index];
        return true;
      case FUZZY_VALUE:
        if ((v.index < 0) || (v.index >= CheckedAtomCount(BINARY_FUZZY_VALUES))) return false;
        *value = FuzzyValueArray[v.index];
        return true;
      // An address means nothing in another run, so the stored index is ignored: an external
      // address becomes null, and a fact address the dummy fact.
      case EXTERNAL_ADDRESS:
        *value = NULL;
        return true;
      case FACT_ADDRESS:
        *value = &DummyFact;
        return true;
      default:
        // Multifields and instance addresses are never written as values.
        return false;
    }
  };
  bool ok = true;
  size_t next = 0;
  for (unsigned i = 0; ok && (i < n); i++) {
    INSTANCE_SLOT *sp = ins->slotAddresses[i];
    // The slots must have the names and the order the class has now. Comparing pointers is enough
    // because equal symbols share one node.
    if (SymbolArray[slots[i].nameIndex] != sp->desc->slotName->name) {
      ok = false;
      break;
    }
    DATA_OBJECT value;
    unsigned count = slots[i].valueCount;
    // The file does not tell a single value from a multifield of length one. One value is passed
    // as an atom, which DirectPutSlotValue wraps if the slot is a multislot. Any other count
    // becomes a multifield; a count of 0 gives begin 0 and end -1, the empty range.
    if (count == 1) {
      int type;
      void *v = NULL;
      ok = atom(values[next++], &type, &v);
      value.type = (unsigned short) type;
      value.value = v;
    } else {
      struct multifield *mf = CreateMultifield((long) count);
      for (unsigned j = 0; ok && (j < count); j++) {
        int type;
        void *v = NULL;
        ok = atom(values[next++], &type, &v);
        SetMFType(mf, j, type);
        SetMFValue(mf, j, v);
      }
      value.type = MULTIFIELD;
      value.value = mf;
      value.begin = 0;
      value.end = (long) count - 1;
    }
    // PutSlotValue applies the same checks to a value from a file as to one from a command, and
    // its refusal ends the loop.
    if (ok) ok = (PutSlotValue(ins, sp, &value, "bload-instances") != FALSE);
  }
  if (!ok) {
    UnableToLoadError(name, cls);
    // The partly filled instance is taken out again, so it is neither kept nor counted.
    QuashInstance(ins);
    return 0;
  }
  return 1;
}

}  // namespace

extern "C" {

long SaveInstancesCommand(void) { return SaveCommand("save-instances", SaveInstances); }
long BinarySaveInstancesCommand(void) { return SaveCommand("bsave-instances", BinarySaveInstances); }
long LoadInstancesCommand(void) { return LoadCommand("load-instances", LoadInstances); }
long RestoreInstancesCommand(void) { return LoadCommand("restore-instances", RestoreInstances); }
long BinaryLoadInstancesCommand(void) { return LoadCommand("bload-instances", BinaryLoadInstances); }

// The classes are resolved before the file is opened, so a bad class argument touches no file. The
// result 0 can mean an empty save or a failure; the evaluation error tells them apart.
long SaveInstances(const char *fileName, int saveCode, struct expr *classExps, int inheritFlag)
{
  ClassList classes;
  if (!BuildSaveClassList("save-instances", classExps, saveCode, inheritFlag, classes)) return 0;
  struct SaveFile save;
  if (!OpenSaveFile(fileName, "w", &save)) {
    OpenErrorMessage("save-instances", fileName);
    SetEvaluationError(TRUE);
    return 0;
  }
  // These print settings are global, so they are kept here and put back right after the walk. With
  // InstanceAddressesToNames set, for example, PrintInstanceAddressForm writes an address as a
  // bracketed name that can be read back.
  int oldPreserve = PreserveEscapedCharacters;
  int oldAddresses = AddressesToStrings;
  int oldInstances = InstanceAddressesToNames;
  int oldExact = ExactFloatPrinting;
  PreserveEscapedCharacters = TRUE;
  AddressesToStrings = TRUE;
  InstanceAddressesToNames = TRUE;
  ExactFloatPrinting = TRUE;
  FILE *outerSave = GetFastSave();
  SetFastSave(save.stream);
  long count = WalkInstancesToSave(saveCode, classes, inheritFlag, true, SaveSingleInstanceText);
  SetFastSave(outerSave);
  PreserveEscapedCharacters = oldPreserve;
  AddressesToStrings = oldAddresses;
  InstanceAddressesToNames = oldInstances;
  ExactFloatPrinting = oldExact;
  if (!CloseSaveFile(&save, TRUE)) {
    WriteFailedError("save-instances", fileName);
    SetEvaluationError(TRUE);
    return 0;
  }
  return count;
}

long LoadInstances(const char *fileName) { return LoadInstanceText(fileName, TRUE); }

long RestoreInstances(const char *fileName) { return LoadInstanceText(fileName, FALSE); }

// The order of steps is fixed: clear the needed flags, mark in a first walk, give indices, write
// the atoms, write the records that use those indices, restore the buckets. Nothing may create or
// delete instances between the two walks, or the size and count in the file no longer fit its
// records.
long BinarySaveInstances(const char *fileName, int saveCode, struct expr *classExps, int inheritFlag)
{
  ClassList classes;
  if (!BuildSaveClassList("bsave-instances", classExps, saveCode, inheritFlag, classes)) return 0;
  long long declared = 0;
  InitAtomicValueNeededFlags();
  long count = WalkInstancesToSave(saveCode, classes, inheritFlag, false,
                                   [&](INSTANCE_RECORD *ins) { MarkBinaryInstance(ins, &declared); });
  struct SaveFile save;
  if (!OpenSaveFile(fileName, "wb", &save)) {
    OpenErrorMessage("bsave-instances", fileName);
    SetEvaluationError(TRUE);
    return 0;
  }
  FILE *file = save.stream;
  BinaryOutputBegin();
  BinaryPutBytes(file, Prefix, sizeof(Prefix));
  BinaryPutBytes(file, Version, sizeof(Version));
  SetAtomicValueIndices(FALSE);
  // With this switch on, fuzzy values name their deftemplate by a symbol, which the load expects
  // through BINARY_TEMPLATES_BY_NAME and FuzzyTemplateByName. The switch is global, so it goes off
  // again at once.
  SetFuzzyTemplatesByName(TRUE);
  WriteNeededAtomicValues(file);
  SetFuzzyTemplatesByName(FALSE);
  // The sum is kept in 64 bits so that a total too large for the 32-bit field is noticed here
  // instead of wrapping.
  if (declared > INT32_MAX) BinaryOutputOverflow("the instances' size");
  BinaryPutInt32(file, declared);
  BinaryPutInt32(file, count);
  WalkInstancesToSave(saveCode, classes, inheritFlag, false,
                      [&](INSTANCE_RECORD *ins) { WriteBinaryInstance(file, ins); });
  // This must wait for the last record, because WriteAtom reads the indices until then, and must
  // not be left out, because HashInstance depends on the buckets.
  RestoreAtomicValueBuckets();
  // Write failures are gathered before the close, since the close decides whether the target is
  // replaced.
  bool ok = !BinaryOutputFailed();
  if (!CloseSaveFile(&save, ok)) {
    WriteFailedError("bsave-instances", fileName);
    SetEvaluationError(TRUE);
    return 0;
  }
  return count;
}

/* The header checks' refusal: the message names the file first, sets the
   evaluation error and gives the load's failure count. */
static long RefuseBinaryInstancesFile(const char *fileName, int id, const char *text)
{
  PrintErrorMessage("INSFILE", id, FALSE, "%s%s", fileName, text);
  SetEvaluationError(TRUE);
  return -1;
}

// Returns -1 for a wrong header, 0 when the atoms cannot be read, and otherwise the number of
// instances made, with the evaluation error set if the records ended early. The caller keeps the
// bytes and frees them.
long BinaryLoadInstancesFromMemory(const char *fileName, const unsigned char *bytes, size_t size)
{
  struct binaryInput input;
  BinaryInputOpen(&input, bytes, size);
  const unsigned char *prefix = BinaryGetBytes(&input, sizeof(Prefix));
  if ((prefix == NULL) || (memcmp(prefix, Prefix, sizeof(Prefix)) != 0)) {
    return RefuseBinaryInstancesFile(fileName, 2, " file is not a binary instances file.\n");
  }
  const unsigned char *version = BinaryGetBytes(&input, sizeof(Version));
  if ((version == NULL) || (memcmp(version, Version, sizeof(Version)) != 0)) {
    return RefuseBinaryInstancesFile(fileName, 3, " file is not a compatible binary instances file.\n");
  }
  // The atoms are gone through twice: a first pass checks them, then the input is opened again and
  // skipped to this position for the pass that builds the tables.
  size_t atomsAt = input.position;
  if (!CheckNeededAtomicValues(&input, BINARY_TEMPLATES_BY_NAME)) {
    SetEvaluationError(TRUE);
    return 0;
  }
  size_t atomsEnd = input.position;
  BinaryInputOpen(&input, bytes, size);
  BinarySkip(&input, atomsAt);
  // Both passes must end at the same byte. If they do not, they disagree about the layout and the
  // start of the records is unknown.
  if (!ReadNeededAtomicValues(&input, FuzzyTemplateByName) || (input.position != atomsEnd)) {
    FreeAtomicValueStorage();
    SetEvaluationError(TRUE);
    return 0;
  }
  long symbolCount = CheckedAtomCount(BINARY_SYMBOLS);
  long declared = BinaryGetInt32(&input);
  long records = BinaryGetInt32(&input);
  // The records may reach neither past the declared size nor past the end
  // of the file; each takes at least 10 bytes.
  bool damaged = input.failed || (declared < 0) || (records < 0) || (records > declared / 10);
  long made = 0;
  if (!damaged) {
    // The window is the smaller of the declared size and what is left: 500 declared with 300 bytes
    // remaining gives 300. A record that runs past it fails its reads and comes back as damaged.
    size_t bound = BinaryInputRemaining(&input);
    if ((size_t) declared < bound) bound = (size_t) declared;
    struct binaryInput window;
    BinaryInputSub(&input, bound, &window);
    for (long i = 0; i < records; i++) {
      int outcome = ReadBinaryInstance(&window, symbolCount);
      // A refused record ends the load just as a damaged one does; the instances made before it
      // stay.
      if (outcome != 1) {
        damaged = true;
        break;
      }
      made++;
    }
  }
  FreeAtomicValueStorage();
  if (damaged) {
    SetEvaluationError(TRUE);
    return made;
  }
  return made;
}

long BinaryLoadInstances(const char *fileName)
{
  FILE *file = fopen(fileName, "rb");
  if (file == NULL) {
    OpenErrorMessage("bload-instances", fileName);
    SetEvaluationError(TRUE);
    return -1;
  }
  struct stat status;
  size_t size = 0;
  // Only a regular file has a size that can be relied on before reading; a directory or a pipe is
  // turned away here.
  bool regular = (fstat(fileno(file), &status) == 0) && S_ISREG(status.st_mode) &&
                 ((unsigned long long) status.st_size <= MaximumFileSize);
  unsigned char *bytes = NULL;
  bool read = false;
  if (regular) {
    size = (size_t) status.st_size;
    // The extra byte keeps the request above zero for an empty file, and genlongfree must be given
    // the same size + 1. An empty file counts as read and is then refused at the prefix check.
    bytes = (unsigned char *) genlongalloc(size + 1);
    read = (size == 0) || (fread(bytes, 1, size, file) == size);
  }
  fclose(file);
  if (!read) {
    if (bytes != NULL) genlongfree(bytes, size + 1);
    return RefuseBinaryInstancesFile(fileName, 2, " file is not a binary instances file.\n");
  }
  long made = BinaryLoadInstancesFromMemory(fileName, bytes, size);
  genlongfree(bytes, size + 1);
  return made;
}

void SetupInstanceFileCommands(void)
{
  DefineFunction2("save-instances", 'l', PTIF SaveInstancesCommand, "SaveInstancesCommand", "1*wk");
  DefineFunction2("load-instances", 'l', PTIF LoadInstancesCommand, "LoadInstancesCommand", "11k");
  DefineFunction2("restore-instances", 'l', PTIF RestoreInstancesCommand, "RestoreInstancesCommand", "11k");
  DefineFunction2("bsave-instances", 'l', PTIF BinarySaveInstancesCommand, "BinarySaveInstancesCommand", "1*wk");
  DefineFunction2("bload-instances", 'l', PTIF BinaryLoadInstancesCommand, "BinaryLoadInstancesCommand", "11k");
}

}  // extern "C"
