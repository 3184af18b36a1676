/*
 * insquery.cpp: the search engine of the instance-set queries. Member i is
 * drawn from the instances of its classes and their subclasses; members
 * vary like the digits of a counter, the first the outermost. Every class of
 * a running query and every instance of the combination under test is held
 * busy; stored solutions hold their instances busy until they are consumed
 * or discarded, so a deleted instance is never freed under a query.
 */
#include "insquery.h"

#include <cstring>

#include "argacces.h"
#include "classcom.h"
#include "classfun.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "insfun.h"
#include "insmngr.h"
#include "memory.h"
#include "moduldef.h"
#include "multifld.h"
#include "prcdrfun.h"
#include "prntutil.h"
#include "router.h"
#include "utility.h"

extern "C" {

// ActiveQuery is the core of the innermost running query, and QueryStack keeps what each PushQuery
// interrupted. A query function calls StartQuery, searches, and calls EndQuery, in that order. The
// delimiter is recognized by pointer, so the parser and the evaluator must share this one symbol,
// and SetupQuery must run before either uses it. QueryAbort unwinds the levels of the current
// search, and PopQuery clears it so that an enclosing query can go on.
SYMBOL_HN *QUERY_DELIMETER_SYMBOL = NULL;
QUERY_SEARCH_CORE *ActiveQuery = NULL;
QUERY_STACK *QueryStack = NULL;
short QueryAbort = FALSE;

}  // extern "C"

namespace {

const char *CalledName()
{
  return ValueToString(((struct FunctionDefinition *) CurrentExpression->value)->callName);
}

// The match is by type and pointer, so a query that yields 0 or an empty multifield still counts
// as satisfied.
bool IsFalse(const DATA_OBJECT &v) { return (v.type == SYMBOL) && (v.value == VORLAFalseSymbol); }

// The module stored here decides later which subclasses SearchClass may enter: the current module
// if it can see the class, otherwise the class's own module. The busy count taken here is given
// back by ReleaseClassEntries, so an entry must end there.
QUERY_CLASS_ENTRY *NewEntry(DEFCLASS *cls)
{
  QUERY_CLASS_ENTRY *e = get_struct(queryClassEntry);
  e->queryClass = cls;
  e->module = DefclassInScope(cls, (struct defmodule *) GetCurrentModule())
                  ? (struct defmodule *) GetCurrentModule()
                  : cls->header.whichModule->theModule;
  e->nextClass = NULL;
  e->nextMember = NULL;
  IncrementDefclassBusyCount(cls);
  return e;
}

// The entries form a list of lists: nextMember leads from the head of one member to the next,
// nextClass runs through the classes of one member. NULL is accepted, and so is a chain that is
// not linked to a member yet.
void ReleaseClassEntries(QUERY_CLASS_ENTRY *members)
{
  while (members != NULL) {
    // Read before the inner loop, which frees the head that holds this link.
    QUERY_CLASS_ENTRY *nextMember = members->nextMember;
    for (QUERY_CLASS_ENTRY *e = members; e != NULL;) {
      QUERY_CLASS_ENTRY *next = e->nextClass;
      DecrementDefclassBusyCount(e->queryClass);
      rtn_struct(queryClassEntry, e);
      e = next;
    }
    members = nextMember;
  }
}

// The class named by a symbol, or NULL after the error.
DEFCLASS *NamedClass(SYMBOL_HN *name)
{
  DEFCLASS *cls = LookupDefclassByMdlOrScope(ValueToString(name));
  if (cls == NULL) ClassExistError(CalledName(), ValueToString(name));
  return cls;
}

void RestrictionError()
{
  SyntaxErrorMessage("instance-set query class restrictions");
  SetEvaluationError(TRUE);
}

// Evaluates the class restrictions starting at classExp; the chain of
// members (each a chain of classes) or NULL after an error.
QUERY_CLASS_ENTRY *DetermineQueryClasses(struct expr *classExp, unsigned short *count)
{
  // first and lastMember track the members already closed by a delimiter; memberHead and lastClass
  // track the one still open. For the arguments A B delimiter C delimiter, B hangs from A by
  // nextClass, C hangs from A by nextMember, and the count is 2.
  QUERY_CLASS_ENTRY *first = NULL, *lastMember = NULL, *memberHead = NULL, *lastClass = NULL;
  *count = 0;
  for (; classExp != NULL; classExp = classExp->nextArg) {
    if ((classExp->type == SYMBOL) && (classExp->value == QUERY_DELIMETER_SYMBOL)) {
      // A delimiter with no class before it would give a member that can never be filled. No
      // member is open here, so releasing the finished ones is enough.
      if (memberHead == NULL) {
        RestrictionError();
        ReleaseClassEntries(first);
        return NULL;
      }
      if (lastMember == NULL) {
        first = memberHead;
      } else {
        lastMember->nextMember = memberHead;
      }
      lastMember = memberHead;
      memberHead = lastClass = NULL;
      (*count)++;
      continue;
    }
    DATA_OBJECT value;
    int failed = EvaluateExpression(classExp, &value);
    QUERY_CLASS_ENTRY *entries = NULL, *entriesEnd = NULL;
    // The classes of one argument are gathered on a chain of their own and joined to the open
    // member only once the whole argument has proved good.
    auto add = [&](DEFCLASS *cls) {
      QUERY_CLASS_ENTRY *e = NewEntry(cls);
      if (entriesEnd == NULL) {
        entries = e;
      } else {
        entriesEnd->nextClass = e;
      }
      entriesEnd = e;
    };
    bool bad = failed;
    if (!bad) {
      if (value.type == DEFCLASS_PTR) {
        add((DEFCLASS *) value.value);
      } else if (value.type == SYMBOL) {
        DEFCLASS *cls = NamedClass((SYMBOL_HN *) value.value);
        if (cls == NULL) {
          bad = true;
        } else {
          add(cls);
        }
      } else if ((value.type == MULTIFIELD) && (GetpDOLength(&value) > 0)) {
        // A multifield of the names A and B adds both to the same member, as if they had been
        // written one after the other. An empty multifield takes the error branch below.
        for (long i = value.begin; !bad && (i <= value.end); i++) {
          if (GetMFType(value.value, i) != SYMBOL) {
            bad = true;
            break;
          }
          DEFCLASS *cls = NamedClass((SYMBOL_HN *) GetMFValue(value.value, i));
          if (cls == NULL) {
            bad = true;
          } else {
            add(cls);
          }
        }
      } else {
        bad = true;
      }
    }
    if (bad) {
      // The general message appears only when no evaluation error is set yet; the error flag is
      // set in either case.
      if (!GetEvaluationError()) RestrictionError();
      SetEvaluationError(TRUE);
      // The new entries, the open member and the finished members are three separate chains at
      // this point, so each busy count is given back exactly once.
      if (entries != NULL) ReleaseClassEntries(entries);
      if (memberHead != NULL) ReleaseClassEntries(memberHead);
      ReleaseClassEntries(first);
      return NULL;
    }
    if (lastClass == NULL) {
      memberHead = entries;
    } else {
      lastClass->nextClass = entries;
    }
    lastClass = entriesEnd;
  }
  return first;
}

// An entry is pushed even for an outermost query, where the saved core is NULL, so PopQuery has
// one to take back for each call. The solutions row has one place per member and always shows the
// combination under test.
void PushQuery(unsigned short size, struct expr *query, struct expr *action)
{
  QUERY_STACK *entry = get_struct(queryStackEntry);
  entry->core = ActiveQuery;
  entry->next = QueryStack;
  QueryStack = entry;
  QUERY_SEARCH_CORE *core = get_struct(querySearchCore);
  core->solutions = (INSTANCE_RECORD **) gm2(sizeof(INSTANCE_RECORD *) * size);
  memset(core->solutions, 0, sizeof(INSTANCE_RECORD *) * size);
  core->query = query;
  core->action = action;
  core->firstSolution = core->lastSolution = NULL;
  core->solutionSize = size;
  core->solutionCount = 0;
  core->result = NULL;
  ActiveQuery = core;
}

// The row is freed with the size kept in the core, so it goes before the core does. Stored
// solutions must be released earlier, because the core holds the only list of them.
void PopQuery()
{
  QueryAbort = FALSE;
  rm(ActiveQuery->solutions, sizeof(INSTANCE_RECORD *) * ActiveQuery->solutionSize);
  rtn_struct(querySearchCore, ActiveQuery);
  QUERY_STACK *entry = QueryStack;
  ActiveQuery = entry->core;
  QueryStack = entry->next;
  rtn_struct(queryStackEntry, entry);
}

// Calls with 1 and -1 must pair up over the same instances. An instance that stands for two
// members is counted twice and released twice, so the balance still holds.
void HoldSolution(INSTANCE_RECORD **instances, unsigned short size, int delta)
{
  for (unsigned short i = 0; i < size; i++) instances[i]->busy += delta;
}

// A busy count keeps the record readable but does not stop the instance from being deleted.
// Whoever uses a combination after user code has run must therefore ask here first.
bool SolutionLive(INSTANCE_RECORD **instances, unsigned short size)
{
  for (unsigned short i = 0; i < size; i++) {
    if (instances[i]->garbage) return false;
  }
  return true;
}

// The row is copied because the search overwrites it with the next combination. The test that
// accepted the combination may itself have deleted an instance, so a stored solution can be dead
// from the start; the consumers check it.
void AddSolution()
{
  QUERY_SOLUTION *s = get_struct(querySolution);
  size_t bytes = sizeof(INSTANCE_RECORD *) * ActiveQuery->solutionSize;
  s->instances = (INSTANCE_RECORD **) gm2(bytes);
  memcpy(s->instances, ActiveQuery->solutions, bytes);
  HoldSolution(s->instances, ActiveQuery->solutionSize, 1);
  s->next = NULL;
  if (ActiveQuery->lastSolution == NULL) {
    ActiveQuery->firstSolution = s;
  } else {
    ActiveQuery->lastSolution->next = s;
  }
  ActiveQuery->lastSolution = s;
  ActiveQuery->solutionCount++;
}

// Takes the oldest stored solution off the list; the caller releases it.
QUERY_SOLUTION *PopSolution()
{
  QUERY_SOLUTION *s = ActiveQuery->firstSolution;
  if (s == NULL) return NULL;
  ActiveQuery->firstSolution = s->next;
  // Without this, the next AddSolution would append to a solution that has left the list.
  if (s->next == NULL) ActiveQuery->lastSolution = NULL;
  ActiveQuery->solutionCount--;
  return s;
}

void ReleaseSolution(QUERY_SOLUTION *s)
{
  HoldSolution(s->instances, ActiveQuery->solutionSize, -1);
  rm(s->instances, sizeof(INSTANCE_RECORD *) * ActiveQuery->solutionSize);
  rtn_struct(querySolution, s);
}

void ReleaseAllSolutions()
{
  for (QUERY_SOLUTION *s = PopSolution(); s != NULL; s = PopSolution()) ReleaseSolution(s);
}

// SearchClass calls this right after dropping its hold on ins. No cleanup runs in between, so the
// link can still be read even if the test or action deleted ins.
INSTANCE_RECORD *NextLive(INSTANCE_RECORD *ins)
{
  ins = ins->nxtClass;
  while ((ins != NULL) && ins->garbage) ins = ins->nxtClass;
  return ins;
}

// Only the instance of the last member is held here, since SearchClass already holds those of the
// outer members. The hold spans the cleanup as well as the evaluation, because the query may
// delete the instance. After the cleanup the value is only compared, never followed.
bool TestQuery(INSTANCE_RECORD *ins)
{
  DATA_OBJECT value;
  ins->busy++;
  CurrentEvaluationDepth++;
  EvaluateExpression(ActiveQuery->query, &value);
  CurrentEvaluationDepth--;
  PeriodicCleanup(FALSE, TRUE);
  ins->busy--;
  if (HaltExecution) return false;
  return !IsFalse(value);
}

// FIRST stops at the first match and leaves it in ActiveQuery->solutions, ALL_STORE copies each
// match to the solution list, and ALL_ACTION runs the action while the search is still under way.
enum SearchMode { FIRST, ALL_STORE, ALL_ACTION };

bool SearchChain(QUERY_CLASS_ENTRY *member, unsigned short index, SearchMode mode);

// Runs the action of do-for-all-instances; true when the search must end.
bool RunAction(INSTANCE_RECORD *ins)
{
  ins->busy++;
  CurrentEvaluationDepth++;
  DATA_OBJECT *result = ActiveQuery->result;
  // QueryDoForAllInstances installs the result before the search. Each run trades the old
  // installation for one of the new value, so the latest value survives the cleanup and exactly
  // one installation is left for the caller to remove.
  ValueDeinstall(result);
  EvaluateExpression(ActiveQuery->action, result);
  ValueInstall(result);
  CurrentEvaluationDepth--;
  PeriodicCleanup(FALSE, TRUE);
  ins->busy--;
  // A break or return in the action ends the search for all members, not just this class. The
  // flags stay set here; the query function later clears only BreakFlag, so a return goes on to
  // the code around the query.
  if (BreakFlag || ReturnFlag) {
    QueryAbort = TRUE;
    return true;
  }
  return HaltExecution ? true : false;
}

// Searches one class and its subclasses for member index; true when the
// search ends (a first solution found, or an abort).
bool SearchClass(struct defmodule *module, int id, DEFCLASS *cls, QUERY_CLASS_ENTRY *member,
                 unsigned short index, SearchMode mode)
{
  // A class reached by two paths, such as D below both B and C, is searched once per traversal. A
  // class outside the module's scope ends its branch, so its subclasses are not reached through
  // it.
  if (TestTraversalID(cls->traversalMarks, id)) return false;
  SetTraversalID(cls->traversalMarks, id);
  if (!DefclassInScope(cls, module)) return false;
  INSTANCE_RECORD *ins = cls->firstInstance;
  while ((ins != NULL) && ins->garbage) ins = ins->nxtClass;
  while (ins != NULL) {
    // Stored before the test, because the query expression reads its members from this row.
    ActiveQuery->solutions[index] = ins;
    if (member->nextMember != NULL) {
      ins->busy++;
      // The instance stays held while the later members run through all their choices. With a and
      // b for the first member and c and d for the second, the order is ac, ad, bc, bd.
      bool done = SearchChain(member->nextMember, (unsigned short) (index + 1), mode);
      ins->busy--;
      if (done || HaltExecution || QueryAbort) return true;
    } else {
      bool satisfied = TestQuery(ins);
      if (HaltExecution) return true;
      if (satisfied) {
        if (mode == FIRST) return true;
        if (mode == ALL_STORE) {
          AddSolution();
        } else if (RunAction(ins)) {
          return true;
        }
      }
    }
    ins = NextLive(ins);
  }
  for (unsigned i = 0; i < cls->subclasses.count; i++) {
    if (SearchClass(module, id, cls->subclasses.classes[i], member, index, mode)) return true;
  }
  return false;
}

// Every listed class gets a traversal of its own, so if a member names A and its subclass B, the
// instances of B are tried twice. A true result means that the search stopped, not that it found
// something; callers also check the halt and error flags.
bool SearchChain(QUERY_CLASS_ENTRY *member, unsigned short index, SearchMode mode)
{
  for (QUERY_CLASS_ENTRY *e = member; e != NULL; e = e->nextClass) {
    int id = GetTraversalID();
    if (id == -1) return true;
    bool done = SearchClass(e->module, id, e->queryClass, member, index, mode);
    ReleaseTraversalID();
    if (done) return true;
  }
  return false;
}

// The common start of every query function: the classes, then a new core.
// NULL after an error.
QUERY_CLASS_ENTRY *StartQuery(bool hasAction)
{
  // The arguments are the query, then the action if there is one, then the class restrictions. The
  // restrictions are evaluated before PushQuery, so member references in them count their levels
  // from the enclosing query. On NULL nothing has been pushed, and EndQuery must not be called.
  struct expr *query = CurrentExpression->argList;
  struct expr *action = hasAction ? query->nextArg : NULL;
  struct expr *classes = hasAction ? action->nextArg : query->nextArg;
  unsigned short count;
  QUERY_CLASS_ENTRY *members = DetermineQueryClasses(classes, &count);
  if (members == NULL) return NULL;
  PushQuery(count, query, action);
  return members;
}

// The stored solutions need the size in the active core, so they go before PopQuery. The classes
// stay busy until everything that uses their instances is gone.
void EndQuery(QUERY_CLASS_ENTRY *members)
{
  ReleaseAllSolutions();
  PopQuery();
  ReleaseClassEntries(members);
}

// Depth 0 is the running query. Depth 1 is the core in the top stack entry, since PushQuery saved
// the interrupted core there, and each further level takes one step down.
QUERY_SEARCH_CORE *CoreAt(long depth)
{
  if (depth == 0) return ActiveQuery;
  QUERY_STACK *entry = QueryStack;
  for (long i = 1; (i < depth) && (entry != NULL); i++) entry = entry->next;
  return (entry == NULL) ? NULL : entry->core;
}


// An end below begin marks the empty range, so the callers already have a valid answer if
// StartQuery fails.
void SetEmptyMultifield(DATA_OBJECT *result)
{
  result->type = MULTIFIELD;
  result->value = CreateMultifield(0L);
  result->begin = 0;
  result->end = -1;
}

}  // namespace

extern "C" {

// Both arguments are integer constants placed by the parser, the number of levels outward and the
// index of the member, so they are read directly without evaluation.
void *GetQueryInstance(void)
{
  struct expr *arg = CurrentExpression->argList;
  QUERY_SEARCH_CORE *core = CoreAt((long) ValueToLong(arg->value));
  return GetFullInstanceName(core->solutions[ValueToLong(arg->nextArg->value)]);
}

void GetQueryInstanceSlot(DATA_OBJECT *result)
{
  SetFalseResult(result);
  struct expr *arg = CurrentExpression->argList;
  QUERY_SEARCH_CORE *core = CoreAt((long) ValueToLong(arg->value));
  INSTANCE_RECORD *ins = core->solutions[ValueToLong(arg->nextArg->value)];
  DATA_OBJECT name;
  EvaluateExpression(arg->nextArg->nextArg, &name);
  // The parser scans the text after the colon as a token of its own, so ?x:3 arrives here with an
  // integer instead of a slot name.
  if (name.type != SYMBOL) {
    ExpectedTypeError1("get", 1, "symbol");
    SetEvaluationError(TRUE);
    return;
  }
  // The query or action may have deleted the instance before reading the slot.
  if (ins->garbage) {
    StaleInstanceAddress("instance-set query");
    SetEvaluationError(TRUE);
    return;
  }
  INSTANCE_SLOT *sp = FindInstanceSlot(ins, (SYMBOL_HN *) name.value);
  if (sp == NULL) {
    SlotExistError(ValueToString(name.value), "instance-set query");
    return;
  }
  result->type = sp->type;
  result->value = sp->value;
  // A multifield slot is answered whole: a length of 3 gives the range 0 to 2.
  if (sp->type == MULTIFIELD) {
    result->begin = 0;
    result->end = ((struct multifield *) sp->value)->multifieldLength - 1;
  }
}

int AnyInstances(void)
{
  QUERY_CLASS_ENTRY *members = StartQuery(false);
  if (members == NULL) return FALSE;
  bool found = SearchChain(members, 0, FIRST) && !HaltExecution && !GetEvaluationError();
  EndQuery(members);
  return found ? TRUE : FALSE;
}

void QueryFindInstance(DATA_OBJECT *result)
{
  SetEmptyMultifield(result);
  QUERY_CLASS_ENTRY *members = StartQuery(false);
  if (members == NULL) return;
  // The search has dropped its holds, but nothing has been evaluated or cleaned up since, so the
  // row can still be read. The accepting test may have deleted one of the instances, in which case
  // the answer stays empty.
  if (SearchChain(members, 0, FIRST) && !HaltExecution && !GetEvaluationError() &&
      SolutionLive(ActiveQuery->solutions, ActiveQuery->solutionSize)) {
    unsigned short size = ActiveQuery->solutionSize;
    result->value = CreateMultifield((long) size);
    result->end = size - 1;
    for (unsigned short i = 0; i < size; i++) {
      SetMFType(result->value, i, INSTANCE_NAME);
      SetMFValue(result->value, i, GetFullInstanceName(ActiveQuery->solutions[i]));
    }
  }
  EndQuery(members);
}

void QueryFindAllInstances(DATA_OBJECT *result)
{
  SetEmptyMultifield(result);
  QUERY_CLASS_ENTRY *members = StartQuery(false);
  if (members == NULL) return;
  SearchChain(members, 0, ALL_STORE);
  unsigned short size = ActiveQuery->solutionSize;
  // A query may delete instances it has already accepted: only solutions
  // whose instances all still exist are answered.
  long live = 0;
  // The multifield needs its final length up front, so live solutions are counted before any is
  // copied. Three stored pairs with one dead give 4 fields and an end of 3. No user code runs
  // between the two passes, so they agree on which are live.
  for (QUERY_SOLUTION *s = ActiveQuery->firstSolution; s != NULL; s = s->next) {
    if (SolutionLive(s->instances, size)) live++;
  }
  result->value = CreateMultifield(live * size);
  result->end = live * size - 1;
  long at = 0;
  for (QUERY_SOLUTION *s = PopSolution(); s != NULL; s = PopSolution()) {
    if (SolutionLive(s->instances, size)) {
      for (unsigned short i = 0; i < size; i++, at++) {
        SetMFType(result->value, at, INSTANCE_NAME);
        SetMFValue(result->value, at, GetFullInstanceName(s->instances[i]));
      }
    }
    ReleaseSolution(s);
  }
  EndQuery(members);
}

void QueryDoForInstance(DATA_OBJECT *result)
{
  SetFalseResult(result);
  QUERY_CLASS_ENTRY *members = StartQuery(true);
  if (members == NULL) return;
  if (SearchChain(members, 0, FIRST) && !HaltExecution && !GetEvaluationError()) {
    unsigned short size = ActiveQuery->solutionSize;
    if (SolutionLive(ActiveQuery->solutions, size)) {
      // The search released its holds when it returned, and the action may delete the instances it
      // works on.
      HoldSolution(ActiveQuery->solutions, size, 1);
      EvaluateExpression(ActiveQuery->action, result);
      HoldSolution(ActiveQuery->solutions, size, -1);
    }
    BreakFlag = FALSE;
  }
  EndQuery(members);
}

void QueryDoForAllInstances(DATA_OBJECT *result)
{
  SetFalseResult(result);
  QUERY_CLASS_ENTRY *members = StartQuery(true);
  if (members == NULL) return;
  // Both steps must precede the search, because RunAction deinstalls this value before its first
  // evaluation.
  ActiveQuery->result = result;
  ValueInstall(result);
  SearchChain(members, 0, ALL_ACTION);
  ValueDeinstall(result);
  PropagateReturnValue(result);
  BreakFlag = FALSE;
  EndQuery(members);
}

void DelayedQueryDoForAllInstances(DATA_OBJECT *result)
{
  SetFalseResult(result);
  QUERY_CLASS_ENTRY *members = StartQuery(true);
  if (members == NULL) return;
  // All matches are found before the first action runs, so instances made by the actions do not
  // join the search.
  SearchChain(members, 0, ALL_STORE);
  unsigned short size = ActiveQuery->solutionSize;
  if (!HaltExecution) {
    for (QUERY_SOLUTION *s = PopSolution(); s != NULL; s = PopSolution()) {
      // An earlier action may have deleted an instance of this solution.
      if (SolutionLive(s->instances, size)) {
        // The action reads its members from the active row, so each solution is put back there
        // first. The stored solution keeps the instances busy until it is released below.
        memcpy(ActiveQuery->solutions, s->instances, sizeof(INSTANCE_RECORD *) * size);
        CurrentEvaluationDepth++;
        EvaluateExpression(ActiveQuery->action, result);
        CurrentEvaluationDepth--;
        PropagateReturnValue(result);
        PeriodicCleanup(FALSE, TRUE);
      }
      ReleaseSolution(s);
      // The current solution is already released; EndQuery discards those that remain.
      if (HaltExecution || BreakFlag || ReturnFlag) break;
    }
  }
  BreakFlag = FALSE;
  EndQuery(members);
}

void SetupQuery(void)
{
  QUERY_DELIMETER_SYMBOL = AddSymbol("(QDS)");
  // Keeps the symbol alive, since parsed queries are recognized by its address.
  IncrementSymbolCount(QUERY_DELIMETER_SYMBOL);
  DefineFunction2("any-instancep", 'b', PTIF AnyInstances, "AnyInstances", NULL);
  AddFunctionParser("any-instancep", ParseQueryNoAction);
  DefineFunction2("find-instance", 'm', PTIF QueryFindInstance, "QueryFindInstance", NULL);
  AddFunctionParser("find-instance", ParseQueryNoAction);
  DefineFunction2("find-all-instances", 'm', PTIF QueryFindAllInstances, "QueryFindAllInstances", NULL);
  AddFunctionParser("find-all-instances", ParseQueryNoAction);
  DefineFunction2("do-for-instance", 'u', PTIF QueryDoForInstance, "QueryDoForInstance", NULL);
  AddFunctionParser("do-for-instance", ParseQueryAction);
  DefineFunction2("do-for-all-instances", 'u', PTIF QueryDoForAllInstances, "QueryDoForAllInstances", NULL);
  AddFunctionParser("do-for-all-instances", ParseQueryAction);
  DefineFunction2("delayed-do-for-all-instances", 'u', PTIF DelayedQueryDoForAllInstances,
                  "DelayedQueryDoForAllInstances", NULL);
  AddFunctionParser("delayed-do-for-all-instances", ParseQueryAction);
  // These two have no parser of their own; the query parser builds calls to them by looking up
  // these names.
  DefineFunction2("(query-instance)", 'o', PTIF GetQueryInstance, "GetQueryInstance", NULL);
  DefineFunction2("(query-instance-slot)", 'u', PTIF GetQueryInstanceSlot, "GetQueryInstanceSlot", NULL);
}

}  // extern "C"
