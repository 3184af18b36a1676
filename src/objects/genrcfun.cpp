/*
 * genrcfun.cpp: support of generic functions: lookups, the method walk by
 * index, watch flags, method descriptions, the deletion of methods and
 * generic functions, and the checks and messages the commands share.
 */
#include "genrcfun.h"

#include <string.h>

#include <string>
#include <vector>

#include "bload.h"
#include "classcom.h"
#include "classfun.h"
#include "conscomp.h"
#include "constrct.h"
#include "cstrccom.h"
#include "evaluatn.h"
#include "expressn.h"
#include "memory.h"
#include "moduldef.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"

extern "C" {

// Finds, describes, traces and deletes generic functions and their methods. Callers name a method
// by its index, which FindMethodByIndex turns into an array position; the index identifies the
// method, the position gives its precedence. Deletion first checks that no method is busy, then
// frees the contents through DeleteMethodInfo and replaces the array, so method pointers and
// positions do not outlive it. Undefgeneric without a target strips methods before it calls
// ClearDefgenerics, because generic functions that call each other hold up each other's busy
// counts.
struct construct *DefgenericConstruct = NULL;
// GetNextDefgeneric and GetDefgenericModuleItem both pass this index on, so it must be set before
// either is used.
int DefgenericModuleIndex = -1;
int WatchGenerics = FALSE;
int WatchMethods = FALSE;
long OldGenericBusySave = 0;

}  // extern "C"

namespace {

inline DEFGENERIC *AsGeneric(void *generic) { return static_cast<DEFGENERIC *>(generic); }

// Appends as much of text as the buffer of the given size still holds.
void AppendBounded(char *buffer, int size, const char *text) {
  if (size <= 0) return;
  size_t used = strlen(buffer);
  if (used + 1 >= (size_t) size) return;
  // One byte is kept for the terminator that strncat adds: with size 8 and SYS already in the
  // buffer, 4 more characters fit.
  size_t room = (size_t) size - used - 1;
  strncat(buffer, text, room);
}

// Types are separated by blanks and a query appears only as a placeholder, as in INTEGER FLOAT
// <qry>. The parentheses come from PrintMethod.
void PrintRestrictionContents(char *buffer, int size, RESTRICTION *rst) {
  for (unsigned i = 0; i < rst->tcnt; i++) {
    AppendBounded(buffer, size, ValueToString(static_cast<DEFCLASS *>(rst->types[i])->header.name));
    if (i + 1 < rst->tcnt) AppendBounded(buffer, size, " ");
  }
  if (rst->query != NULL) {
    if (rst->tcnt != 0) AppendBounded(buffer, size, " ");
    AppendBounded(buffer, size, "<qry>");
  }
}

// PRNTUTIL4 for the methods of a generic function that cannot change.
void CantDeleteMethodsMessage(DEFGENERIC *generic) {
  PrintErrorMessage("PRNTUTIL", 4, FALSE, "Unable to delete method ");
  if (generic != NULL) {
    PrintGenericName(WERROR, generic);
    PrintVORLA(WERROR, " #");
  }
  PrintVORLA(WERROR, "*.\n");
}

// Removes the explicit methods of every generic function of the current
// module that the selection accepts; FALSE when one was refused.
template <typename Select>
int RemoveExplicitMethodsWhere(Select select) {
  int success = TRUE;
  // A refusal is recorded but does not stop the walk. The walk itself is undisturbed, since
  // removing methods leaves the generic function linked in its module.
  for (void *g = GetNextDefgeneric(NULL); g != NULL; g = GetNextDefgeneric(g)) {
    if (!select(AsGeneric(g))) continue;
    if (CompiledConstruct(g)) {
      CantDeleteMethodsMessage(AsGeneric(g));
      success = FALSE;
      continue;
    }
    if (RemoveAllExplicitMethods(AsGeneric(g)) == FALSE) {
      MethodAlterError(AsGeneric(g));
      success = FALSE;
    }
  }
  return success;
}

// Counts the calls of target in an expression.
long CountGenericCalls(struct expr *theExp, DEFGENERIC *target) {
  // Each occurrence counts, nested ones included, because the result is compared with a busy
  // count: an area call with another area call as its argument gives 2.
  long count = 0;
  for (; theExp != NULL; theExp = theExp->nextArg) {
    if ((theExp->type == GENERIC_CALL) && (theExp->value == (void *) target)) count++;
    count += CountGenericCalls(theExp->argList, target);
  }
  return count;
}

long CountCallsInMethods(DEFGENERIC *from, DEFGENERIC *target) {
  long count = 0;
  for (unsigned i = 0; i < from->mcnt; i++) {
    DEFMETHOD *meth = &from->methods[i];
    count += CountGenericCalls(meth->actions, target);
    // Restriction queries hold calls just as bodies do, so leaving them out would make a deletable
    // set look used from outside.
    for (int j = 0; j < meth->restrictionCount; j++) {
      count += CountGenericCalls(meth->restrictions[j].query, target);
    }
  }
  return count;
}

// The generic functions of the current module that can be deleted all
// together: none is running, and every use of each comes from the methods
// of the others. A generic function that something else uses, or that only
// such a function uses, stays as it is.
std::vector<DEFGENERIC *> DeletableTogether() {
  std::vector<DEFGENERIC *> set;
  for (void *g = GetNextDefgeneric(NULL); g != NULL; g = GetNextDefgeneric(g)) {
    if (!MethodsExecuting(AsGeneric(g)) && !CompiledConstruct(g)) set.push_back(AsGeneric(g));
  }
  // Repeats until nothing is dropped. If A and B call each other once, both have busy 1 and inside
  // 1 and stay. If a rule also calls A, its busy count 2 exceeds 1 and A goes; B then has inside 0
  // against busy 1 and goes too.
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t i = 0; i < set.size(); i++) {
      long inside = 0;
      for (DEFGENERIC *other : set) {
        // A function's calls to itself are not added; DeleteMethodInfo likewise keeps them from
        // changing the count.
        if (other != set[i]) inside += CountCallsInMethods(other, set[i]);
      }
      if (set[i]->busy > inside) {
        set.erase(set.begin() + (long) i);
        changed = true;
        // The erase shifts the vector and can lower the inside count of members already checked,
        // so the scan starts over.
        break;
      }
    }
  }
  return set;
}

bool Contains(const std::vector<DEFGENERIC *> &set, DEFGENERIC *g) {
  for (DEFGENERIC *each : set) {
    if (each == g) return true;
  }
  return false;
}

}  // namespace

extern "C" {

void *FindDefgeneric(const char *name) {
  // Before the construct is registered, lookups find nothing instead of passing on a NULL
  // construct.
  if (DefgenericConstruct == NULL) return NULL;
  return FindNamedConstruct(name, DefgenericConstruct);
}

DEFGENERIC *LookupDefgenericByMdlOrScope(const char *name) {
  if (DefgenericConstruct == NULL) return NULL;
  // Differs from LookupDefgenericInScope only in this last flag. CheckGenericExists goes through
  // this form.
  return AsGeneric(LookupConstruct(DefgenericConstruct, name, TRUE));
}

DEFGENERIC *LookupDefgenericInScope(const char *name) {
  if (DefgenericConstruct == NULL) return NULL;
  return AsGeneric(LookupConstruct(DefgenericConstruct, name, FALSE));
}

void *GetNextDefgeneric(void *previous) { return GetNextConstructItem(previous, DefgenericModuleIndex); }

DEFGENERIC_MODULE *GetDefgenericModuleItem(struct defmodule *theModule) {
  return reinterpret_cast<DEFGENERIC_MODULE *>(GetConstructModuleItemByIndex(theModule, DefgenericModuleIndex));
}

// Index 0 starts the walk and 0 also ends it, so 0 cannot be a method's index. The order is that
// of the array: methods stored as 3, 1, 2 are visited as 3, 1, 2. An unknown index ends the walk
// too.
unsigned GetNextDefmethod(void *vgeneric, unsigned index) {
  DEFGENERIC *generic = AsGeneric(vgeneric);
  if (index == 0) return (generic->mcnt != 0) ? generic->methods[0].index : 0;
  int position = FindMethodByIndex(generic, index);
  if ((position < 0) || (position + 1 >= (int) generic->mcnt)) return 0;
  return generic->methods[position + 1].index;
}

int FindMethodByIndex(DEFGENERIC *generic, unsigned index) {
  for (unsigned i = 0; i < generic->mcnt; i++) {
    if (generic->methods[i].index == index) return (int) i;
  }
  return -1;
}

// A method is also busy while its restrictions are being tested, so this can be TRUE before any
// body has started.
int MethodsExecuting(DEFGENERIC *generic) {
  for (unsigned i = 0; i < generic->mcnt; i++) {
    if (generic->methods[i].busy > 0) return TRUE;
  }
  return FALSE;
}

char *GetDefmethodPPForm(void *generic, unsigned index) {
  int position = FindMethodByIndex(AsGeneric(generic), index);
  // The string still belongs to the method and is released by DeleteMethodInfo, so it must not be
  // freed or kept past a deletion.
  return (position < 0) ? NULL : AsGeneric(generic)->methods[position].ppForm;
}

void GetDefmethodDescription(char *buffer, int size, void *generic, unsigned index) {
  int position = FindMethodByIndex(AsGeneric(generic), index);
  // Clears the buffer first, so an index without a method yields an empty string.
  if (size > 0) buffer[0] = '\0';
  if (position >= 0) PrintMethod(buffer, size, &AsGeneric(generic)->methods[position]);
}

// Text that does not fit is cut off. Method 2 with an INTEGER parameter and an unrestricted
// wildcard gives 2  (INTEGER) $?.
void PrintMethod(char *buffer, int size, DEFMETHOD *meth) {
  if (size <= 0) return;
  buffer[0] = '\0';
  if (meth->system) AppendBounded(buffer, size, "SYS");
  char number[16];
  // The index is padded to two columns, so descriptions of methods 3 and 12 line up.
  snprintf(number, sizeof(number), "%-2d ", (int) meth->index);
  AppendBounded(buffer, size, number);
  for (int j = 0; j < meth->restrictionCount; j++) {
    RESTRICTION *rst = &meth->restrictions[j];
    // Only the last restriction can be the wildcard, and only when the maximum is -1.
    bool wildcard = (j == meth->restrictionCount - 1) && (meth->maxRestrictions == -1);
    if (wildcard) {
      if ((rst->tcnt == 0) && (rst->query == NULL)) {
        AppendBounded(buffer, size, "$?");
        break;
      }
      AppendBounded(buffer, size, "($? ");
    } else {
      AppendBounded(buffer, size, "(");
    }
    PrintRestrictionContents(buffer, size, rst);
    AppendBounded(buffer, size, ")");
    if (j + 1 < meth->restrictionCount) AppendBounded(buffer, size, " ");
  }
}

int GetDefmethodWatch(void *generic, unsigned index) {
  int position = FindMethodByIndex(AsGeneric(generic), index);
  return (position < 0) ? FALSE : (int) AsGeneric(generic)->methods[position].trace;
}

void SetDefmethodWatch(int newState, void *generic, unsigned index) {
  int position = FindMethodByIndex(AsGeneric(generic), index);
  // An unknown index is ignored silently. Any nonzero state is stored as 1.
  if (position >= 0) AsGeneric(generic)->methods[position].trace = newState ? 1 : 0;
}

int GetDefgenericWatch(void *generic) { return AsGeneric(generic)->trace; }

int SetDefgenericWatch(int newState, void *generic) {
  AsGeneric(generic)->trace = newState ? 1 : 0;
  return newState;
}

int IsDefgenericDeletable(void *generic) {
  if (Bloaded() || CompiledConstruct(generic)) return FALSE;
  // The count covers calls held in other expressions as well as dispatches in progress, so a
  // function that is merely referenced is refused too.
  return (AsGeneric(generic)->busy == 0) ? TRUE : FALSE;
}

int IsDefmethodDeletable(void *generic, unsigned index) {
  if (Bloaded() || CompiledConstruct(generic)) return FALSE;
  int position = FindMethodByIndex(AsGeneric(generic), index);
  if ((position >= 0) && AsGeneric(generic)->methods[position].system) return FALSE;
  // One busy method blocks the removal of every other, since any removal replaces the whole array.
  // References to the generic function do not matter here, because it survives.
  return MethodsExecuting(AsGeneric(generic)) ? FALSE : TRUE;
}

int Undefgeneric(void *vgeneric) {
  if (vgeneric != NULL) {
    if (IsDefgenericDeletable(vgeneric) == FALSE) return FALSE;
    // Unlinked first, because RemoveDefgeneric releases the structure that the module's list would
    // still point to.
    RemoveConstructFromModule(vgeneric);
    RemoveDefgeneric(vgeneric);
    return TRUE;
  }
  if (Bloaded()) return FALSE;
  // Only the generic functions that can all go lose their methods first;
  // the others are reported below and keep every method.
  std::vector<DEFGENERIC *> together = DeletableTogether();
  // Dropping the bodies releases the calls in them, which brings the busy counts of functions that
  // only used each other down to zero for the next step.
  int success = RemoveExplicitMethodsWhere([&together](DEFGENERIC *g) { return Contains(together, g); });
  if (ClearDefgenerics() == FALSE) success = FALSE;
  return success;
}

// NULL with index 0 clears the explicit methods of all generic functions in the current module,
// and NULL with another index is an error. A generic function with index 0 loses all its explicit
// methods, with another index just that one.
int Undefmethod(void *vgeneric, unsigned index) {
  DEFGENERIC *generic = AsGeneric(vgeneric);
  if (Bloaded() || ((generic != NULL) && CompiledConstruct(generic))) {
    PrintErrorMessage("PRNTUTIL", 4, FALSE, "Unable to delete method ");
    if (generic != NULL) {
      PrintGenericName(WERROR, generic);
      PrintFormatted(WERROR, " #%ld", (long) index);
    } else {
      PrintVORLA(WERROR, "*");
    }
    PrintVORLA(WERROR, ".\n");
    return FALSE;
  }
  if (generic == NULL) {
    if (index != 0) {
      PrintErrorMessage("GENRCCOM", 3, FALSE, "Incomplete method specification for deletion.\n");
      return FALSE;
    }
    return ClearDefmethods();
  }
  // Tested before anything is freed, so a refusal leaves the generic function untouched.
  if (MethodsExecuting(generic)) {
    MethodAlterError(generic);
    return FALSE;
  }
  if (index == 0) return RemoveAllExplicitMethods(generic);

  int position = CheckMethodExists("undefmethod", generic, (long) index);
  if (position == -1) return FALSE;
  DEFMETHOD *meth = &generic->methods[position];
  if (meth->system) {
    SetEvaluationError(TRUE);
    PrintErrorMessage("GENRCCOM", 4, FALSE, "Cannot remove implicit system function method for generic function ");
    PrintGenericName(WERROR, generic);
    PrintVORLA(WERROR, ".\n");
    return FALSE;
  }
  DeleteMethodInfo(generic, meth);
  // Removing the only method leaves a NULL array with count 0 rather than a block of size zero.
  if (generic->mcnt == 1) {
    rm(generic->methods, sizeof(DEFMETHOD));
    generic->methods = NULL;
    generic->mcnt = 0;
    return TRUE;
  }
  DEFMETHOD *smaller = (DEFMETHOD *) gm2(sizeof(DEFMETHOD) * (size_t) (generic->mcnt - 1));
  unsigned out = 0;
  for (unsigned i = 0; i < generic->mcnt; i++) {
    // Structures are copied whole, so the new array takes over what the surviving methods own, and
    // the old block can go without freeing their contents. Order and indexes stay: 3, 1, 2 without
    // 1 becomes 3, 2.
    if ((int) i != position) smaller[out++] = generic->methods[i];
  }
  rm(generic->methods, sizeof(DEFMETHOD) * generic->mcnt);
  generic->methods = smaller;
  // Lowered only now, because the release above needs the old count to give the block's size.
  generic->mcnt--;
  return TRUE;
}

// Does no checks of its own: the caller must have found the function unused and taken it out of
// its module. System methods are freed here as well.
void RemoveDefgeneric(void *vgeneric) {
  DEFGENERIC *generic = AsGeneric(vgeneric);
  if (generic == NULL) return;
  for (unsigned i = 0; i < generic->mcnt; i++) DeleteMethodInfo(generic, &generic->methods[i]);
  if (generic->mcnt != 0) rm(generic->methods, sizeof(DEFMETHOD) * generic->mcnt);
  generic->methods = NULL;
  generic->mcnt = 0;
  DeinstallConstructHeader(&generic->header);
  rtn_struct(defgenericStruct, generic);
}

// The first pass frees the explicit methods and counts the system ones, the second copies the
// system ones in order into an array of exactly that size. Of 5 methods with 2 system ones, 2
// remain; with none, the array becomes NULL.
int RemoveAllExplicitMethods(DEFGENERIC *generic) {
  if (MethodsExecuting(generic)) return FALSE;
  unsigned systemCount = 0;
  for (unsigned i = 0; i < generic->mcnt; i++) {
    if (generic->methods[i].system) {
      systemCount++;
    } else {
      DeleteMethodInfo(generic, &generic->methods[i]);
    }
  }
  DEFMETHOD *kept = NULL;
  if (systemCount != 0) {
    kept = (DEFMETHOD *) gm2(sizeof(DEFMETHOD) * systemCount);
    unsigned out = 0;
    for (unsigned i = 0; i < generic->mcnt; i++) {
      if (generic->methods[i].system) kept[out++] = generic->methods[i];
    }
  }
  if (generic->mcnt != 0) rm(generic->methods, sizeof(DEFMETHOD) * generic->mcnt);
  generic->methods = kept;
  generic->mcnt = (unsigned short) systemCount;
  return TRUE;
}

void DeleteMethodInfo(DEFGENERIC *generic, DEFMETHOD *meth) {
  // Deinstalling a body that calls this same generic function would lower its count. The value is
  // saved here and put back at the end, so recursive calls leave it unchanged.
  long saved = generic->busy;
  OldGenericBusySave = saved;
  if (meth->actions != NULL) {
    ExpressionDeinstall(meth->actions);
    ReturnPackedExpression(meth->actions);
    // Released pointers are set to NULL and counts to zero, so a repeated call finds nothing to
    // free. The method's slot in the array is left to the caller.
    meth->actions = NULL;
  }
  if (meth->ppForm != NULL) {
    rm(meth->ppForm, strlen(meth->ppForm) + 1);
    meth->ppForm = NULL;
  }
  for (int j = 0; j < meth->restrictionCount; j++) {
    RESTRICTION *rst = &meth->restrictions[j];
    // Gives up this method's hold on each class while the types array that names them still
    // exists.
    for (unsigned k = 0; k < rst->tcnt; k++) DecrementDefclassBusyCount(rst->types[k]);
    if (rst->types != NULL) rm(rst->types, sizeof(void *) * rst->tcnt);
    rst->types = NULL;
    rst->tcnt = 0;
    if (rst->query != NULL) {
      ExpressionDeinstall(rst->query);
      ReturnPackedExpression(rst->query);
      rst->query = NULL;
    }
  }
  // Must come before restrictionCount is zeroed, since the size of the block is computed from it.
  if (meth->restrictions != NULL) rm(meth->restrictions, sizeof(RESTRICTION) * (size_t) meth->restrictionCount);
  meth->restrictions = NULL;
  meth->restrictionCount = 0;
  generic->busy = saved;
}

int ClearDefmethods(void) {
  if (Bloaded()) return FALSE;
  // Accepts every generic function, including those used elsewhere, because the functions
  // themselves remain.
  return RemoveExplicitMethodsWhere([](DEFGENERIC *) { return true; });
}

int ClearDefgenerics(void) {
  if (Bloaded()) return FALSE;
  int success = TRUE;
  void *g = GetNextDefgeneric(NULL);
  while (g != NULL) {
    // Fetched before the deletion, which releases g.
    void *next = GetNextDefgeneric(g);
    DEFGENERIC *generic = AsGeneric(g);
    // Judged in list order with the count as it stands: if A comes first and B calls it, A is
    // reported and kept although B may be deleted later in the same walk.
    if (MethodsExecuting(generic) || (generic->busy != 0) || CompiledConstruct(generic)) {
      CantDeleteItemErrorMessage("generic function", GetConstructNameString(generic));
      success = FALSE;
    } else {
      RemoveConstructFromModule(generic);
      RemoveDefgeneric(generic);
    }
    g = next;
  }
  return success;
}

void PrintGenericName(const char *logicalName, DEFGENERIC *generic) {
  struct defmodule *owner = generic->header.whichModule->theModule;
  // Compared with the module current at the time of printing, so one function can appear with or
  // without its prefix.
  if (owner != GetCurrentModule()) {
    PrintVORLA(logicalName, GetDefmoduleName(owner));
    PrintVORLA(logicalName, "::");
  }
  PrintVORLA(logicalName, ValueToString(generic->header.name));
}

DEFGENERIC *CheckGenericExists(const char *functionName, const char *name) {
  DEFGENERIC *generic = LookupDefgenericByMdlOrScope(name);
  if (generic == NULL) {
    PrintErrorMessage("GENRCFUN", 3, FALSE, "Unable to find generic function %s in function %s.\n",
                      name, functionName);
    // Sets the evaluation error as well as printing, so callers need only test for NULL and leave.
    SetEvaluationError(TRUE);
  }
  return generic;
}

int CheckMethodExists(const char *functionName, DEFGENERIC *generic, long index) {
  // The range is checked on the long value before the cast, so a negative index cannot turn into a
  // large unsigned one. The result is a position, where 0 is valid, so callers must compare with
  // -1.
  int position = ((index < 1) || (index > MAX_METHOD_INDEX)) ? -1 : FindMethodByIndex(generic, (unsigned) index);
  if (position == -1) {
    PrintErrorMessage("GENRCFUN", 2, FALSE, "Unable to find method %s #%ld in function %s.\n",
                      ValueToString(generic->header.name), (long) index, functionName);
    SetEvaluationError(TRUE);
  }
  return position;
}

// Only prints; unlike the two checks above it does not set the evaluation error, and callers
// report the refusal through their own return value.
void MethodAlterError(DEFGENERIC *generic) {
  PrintErrorMessage("GENRCFUN", 1, FALSE, "Defgeneric ");
  PrintGenericName(WERROR, generic);
  PrintVORLA(WERROR, " cannot be modified while one of its methods is executing.\n");
}

}  // extern "C"
