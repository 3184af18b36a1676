/*
 * multifun.cpp: the functions on multifield values (taking apart,
 * searching, editing, converting to and from text, and their older names)
 * and the three editing services that the multifield slot functions use.
 * Narrowing functions return the same record with a new range; editing
 * functions build a new ephemeral record and never change their source.
 */
#include "multifun.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "argacces.h"
#include "evaluatn.h"
#include "expressn.h"
#include "extnfunc.h"
#include "mfprogn.h"
#include "multifld.h"
#include "prntutil.h"
#include "router.h"
#include "strngrtr.h"
#include "symbol.h"

namespace {

// Both ends are inclusive, so begin 2 and end 4 give 3 fields. An empty range has end one below
// begin and gives 0.
inline long RangeLength(const DATA_OBJECT *value) { return value->end - value->begin + 1; }

// Equal begin and end are reported as a single index, otherwise as a range: 2, 9 and bound 5 give
// "range 2..9 out of range 1..5". A NULL functionName leaves out the function part.
void IndexErrorMessage(long begin, long end, long bound, const char *functionName) {
  char number[64];
  PrintErrorMessage("MULTIFUN", 1, FALSE, "Multifield index ");
  if (begin != end) {
    snprintf(number, sizeof(number), "range %ld..", begin);
    PrintVORLA(WERROR, number);
  }
  snprintf(number, sizeof(number), "%ld out of range 1..%ld", end, bound);
  PrintVORLA(WERROR, number);
  if (functionName != NULL) {
    PrintFormatted(WERROR, " in function %s", functionName);
  }
  PrintVORLA(WERROR, ".\n");
}

// Copies count fields of a value's range, starting at 0-based offset
// from its begin, into dst at position at.
void CopyFields(struct multifield *dst, long at, const DATA_OBJECT *src, long offset, long count) {
  // Offsets count from src->begin and not from the start of the segment, so a narrowed value
  // copies the right fields: begin 2 with offset 1 starts at segment field 3. A count of 0 copies
  // nothing, which the editing services rely on at either edge.
  struct multifield *from = static_cast<struct multifield *>(src->value);
  for (long i = 0; i < count; i++) {
    SetMFType(dst, at + i, GetMFType(from, src->begin + offset + i));
    SetMFValue(dst, at + i, GetMFValue(from, src->begin + offset + i));
  }
}

// Places the new value (its fields, or itself) into dst at position at;
// answers the number of fields placed.
long PlaceValue(struct multifield *dst, long at, const DATA_OBJECT *value) {
  // A multifield is spliced in field by field, so no multifield ends up nested inside another; an
  // empty one places nothing and answers 0.
  if (value->type == MULTIFIELD) {
    CopyFields(dst, at, value, 0, RangeLength(value));
    return RangeLength(value);
  }
  SetMFType(dst, at, value->type);
  SetMFValue(dst, at, value->value);
  return 1;
}

// Must agree with what PlaceValue answers, because the editing services size the new segment from
// this before PlaceValue fills it.
inline long ValueLength(const DATA_OBJECT *value) {
  return (value->type == MULTIFIELD) ? RangeLength(value) : 1;
}

// The range covers the whole segment. Length 0 gives end -1, the empty range that RangeLength
// counts as 0.
void SetMultifield(DATA_OBJECT *dst, struct multifield *segment, long length) {
  dst->type = MULTIFIELD;
  dst->value = segment;
  dst->begin = 0;
  dst->end = length - 1;
}

// Compares the value pointers and not the contents, so two fields match when they share both type
// and stored value. The symbol abc and the string "abc" differ by type, as do 3 and 3.0.
bool SameField(int typeA, void *valueA, int typeB, void *valueB) { return typeA == typeB && valueA == valueB; }

// Answers the 1-based position of the first match within the range, not within the segment: begin
// 2 and a match at segment field 4 give 3. With duplicates the lowest position wins, and 0 means
// not found.
long FindField(int type, void *value, const DATA_OBJECT *in) {
  struct multifield *segment = static_cast<struct multifield *>(in->value);
  for (long i = in->begin; i <= in->end; i++) {
    if (SameField(type, value, GetMFType(segment, i), GetMFValue(segment, i))) return i - in->begin + 1;
  }
  return 0;
}

// The new values of replace$ and insert$: the argument at position alone,
// or every argument from it on gathered into one multifield.
void GatherValues(long position, DATA_OBJECT *values) {
  // Reads the arguments of the call being evaluated, so it must run while CurrentExpression is
  // still the replace$ or insert$ call.
  struct expr *arg = CurrentExpression->argList;
  for (long i = 1; i < position && arg != NULL; i++) arg = arg->nextArg;
  // A lone argument keeps its own type; PlaceValue takes either an atom or a multifield. Failures
  // are not reported from here, so the callers test EvaluationError afterwards.
  if (arg != NULL && arg->nextArg == NULL) EvaluateExpression(arg, values);
  else StoreInMultifield(values, arg, TRUE);
}

// The kernel's printed form of a field that has no text of its own (an
// address or a fuzzy value).
std::string PrintedForm(int type, void *value) {
  return PrintedText([type, value](const char *logicalName) { PrintAtom(logicalName, type, value); });
}

}  // namespace

extern "C" {

// Several older names share the function of the newer name, so an error in nth is reported as
// nth$. The mv- functions have code of their own because they take the index before the
// multifield, the reverse of delete$, replace$ and subseq$.
void MultifieldFunctionDefinitions(void) {
  DefineFunction2("first$", 'm', PTIF FirstFunction, "FirstFunction", "11m");
  DefineFunction2("rest$", 'm', PTIF RestFunction, "RestFunction", "11m");
  DefineFunction2("subseq$", 'm', PTIF SubseqFunction, "SubseqFunction", "33im");
  DefineFunction2("delete$", 'm', PTIF DeleteFunction, "DeleteFunction", "33im");
  DefineFunction2("replace$", 'm', PTIF ReplaceFunction, "ReplaceFunction", "4**mii");
  DefineFunction2("insert$", 'm', PTIF InsertFunction, "InsertFunction", "3**mi");
  DefineFunction2("explode$", 'm', PTIF ExplodeFunction, "ExplodeFunction", "11s");
  DefineFunction2("implode$", 's', PTIF ImplodeFunction, "ImplodeFunction", "11m");
  DefineFunction2("nth$", 'u', PTIF NthFunction, "NthFunction", "22*im");
  DefineFunction2("member$", 'u', PTIF MemberFunction, "MemberFunction", "22*um");
  DefineFunction2("subsetp", 'b', PTIF SubsetpFunction, "SubsetpFunction", "22*mm");
  DefineFunction2("progn$", 'u', PTIF MultifieldPrognFunction, "MultifieldPrognFunction", NULL);
  DefineFunction2("str-implode", 's', PTIF ImplodeFunction, "ImplodeFunction", "11m");
  DefineFunction2("str-explode", 'm', PTIF ExplodeFunction, "ExplodeFunction", "11s");
  DefineFunction2("subset", 'b', PTIF SubsetpFunction, "SubsetpFunction", "22*mm");
  DefineFunction2("nth", 'u', PTIF NthFunction, "NthFunction", "22*im");
  DefineFunction2("mv-replace", 'm', PTIF MVReplaceFunction, "MVReplaceFunction", "33*im");
  DefineFunction2("member", 'u', PTIF MemberFunction, "MemberFunction", "22*um");
  DefineFunction2("mv-subseq", 'm', PTIF MVSubseqFunction, "MVSubseqFunction", "33*iim");
  DefineFunction2("mv-delete", 'm', PTIF MVDeleteFunction, "MVDeleteFunction", "22*im");
  DefineFunction2("(get-progn$-field)", 'u', PTIF GetMvPrognField, "GetMvPrognField", "00");
  DefineFunction2("(get-progn$-index)", 'l', PTIF GetMvPrognIndex, "GetMvPrognIndex", "00");
  AddFunctionParser("progn$", MultifieldPrognParser);
  // Uses the same flags that prcdrfun.cpp sets for progn and the other control structures to
  // refuse sequence expansion in their arguments.
  FuncSeqOvlFlags("progn$", FALSE, FALSE);
}

// Removes positions rb to re, both included. On failure dst is left untouched; on success it is
// written last, after src has been read.
int DeleteMultiValueField(DATA_OBJECT *dst, DATA_OBJECT *src, long rb, long re, const char *funcName) {
  long length = RangeLength(src);
  // An empty source fails for any position, since nothing lies between 1 and 0. A range partly
  // outside is refused rather than cut down, unlike in Narrow.
  if (re < rb || rb < 1 || re < 1 || rb > length || re > length) {
    IndexErrorMessage(rb, re, length, funcName);
    return FALSE;
  }
  long newLength = length - (re - rb + 1);
  struct multifield *segment = CreateMultifield(newLength);
  CopyFields(segment, 0, src, 0, rb - 1);
  // Position re is offset re - 1, so offset re is the first field after the gap. Deleting 2..3
  // from 5 fields copies 1 field, then 2 fields from offset 3 to position 1, which fills the 3 new
  // fields.
  CopyFields(segment, rb - 1, src, re, length - re);
  SetMultifield(dst, segment, newLength);
  return TRUE;
}

// Works like a delete with the new value placed in the gap; an empty multifield as field therefore
// just deletes the range.
int ReplaceMultiValueField(DATA_OBJECT *dst, DATA_OBJECT *src, long rb, long re, DATA_OBJECT *field,
                           const char *funcName) {
  long length = RangeLength(src);
  if (re < rb || rb < 1 || re < 1 || rb > length || re > length) {
    IndexErrorMessage(rb, re, length, funcName);
    return FALSE;
  }
  // Replacing 2..3 of 5 fields by a three-field value gives 5 - 2 + 3 = 6 fields. The tail of 2
  // then starts at 1 + 3 = 4, directly after the placed fields.
  long newLength = length - (re - rb + 1) + ValueLength(field);
  struct multifield *segment = CreateMultifield(newLength);
  CopyFields(segment, 0, src, 0, rb - 1);
  long placed = PlaceValue(segment, rb - 1, field);
  CopyFields(segment, rb - 1 + placed, src, re, length - re);
  SetMultifield(dst, segment, newLength);
  return TRUE;
}

// The new value goes in front of the field now at theIndex, so index 1 puts it ahead of
// everything.
int InsertMultiValueField(DATA_OBJECT *dst, DATA_OBJECT *src, long theIndex, DATA_OBJECT *field,
                          const char *funcName) {
  long length = RangeLength(src);
  if (theIndex < 1) {
    IndexErrorMessage(theIndex, theIndex, length + 1, funcName);
    return FALSE;
  }
  // An index past the end appends: with 3 fields, index 10 becomes 4, all 3 fields are copied
  // ahead of the value and the tail count is 0. Without this the copies below would read and write
  // beyond their segments.
  if (theIndex > length + 1) theIndex = length + 1;
  long newLength = length + ValueLength(field);
  struct multifield *segment = CreateMultifield(newLength);
  CopyFields(segment, 0, src, 0, theIndex - 1);
  long placed = PlaceValue(segment, theIndex - 1, field);
  CopyFields(segment, theIndex - 1 + placed, src, theIndex - 1, length - (theIndex - 1));
  SetMultifield(dst, segment, newLength);
  return TRUE;
}

// Shares the argument's segment and shortens the range, so no fields are copied.
void FirstFunction(DATA_OBJECT_PTR result) {
  DATA_OBJECT arg;
  if (ArgTypeCheck("first$", 1, MULTIFIELD, &arg) == FALSE) {
    SetMultifieldErrorValue(result);
    return;
  }
  *result = arg;
  // An empty range is returned as it is; setting end to begin would make it claim a field it does
  // not have.
  if (RangeLength(&arg) > 0) result->end = result->begin;
}

void RestFunction(DATA_OBJECT_PTR result) {
  DATA_OBJECT arg;
  if (ArgTypeCheck("rest$", 1, MULTIFIELD, &arg) == FALSE) {
    SetMultifieldErrorValue(result);
    return;
  }
  *result = arg;
  // Moving begin past a single field leaves begin one above end, the empty range. An already empty
  // range must not move, or its length would become -1.
  if (RangeLength(&arg) > 0) result->begin++;
}

// Turns a 1-based request into a range over the same segment. A request that misses the value
// altogether gives the multifield error value, while one that overlaps it is cut to fit.
static void Narrow(DATA_OBJECT_PTR result, DATA_OBJECT *value, long begin, long end) {
  long length = RangeLength(value);
  if (end < 1 || end < begin || begin > length) {
    SetMultifieldErrorValue(result);
    return;
  }
  // Cutting comes after the overlap test, so a non-empty value keeps at least one field. On an
  // empty value a request of 0..3 becomes 1..0, which is again an empty range.
  if (end > length) end = length;
  if (begin < 1) begin = 1;
  *result = *value;
  // Positions are relative to the value's own begin: if that is 2, a request for 1..3 selects
  // segment fields 2 to 4.
  result->begin = value->begin + begin - 1;
  result->end = value->begin + end - 1;
}

// Indexes outside the value are no error here, since Narrow trims them; delete$ and replace$
// refuse the same indexes.
void SubseqFunction(DATA_OBJECT_PTR result) {
  DATA_OBJECT value, begin, end;
  if (ArgTypeCheck("subseq$", 1, MULTIFIELD, &value) == FALSE ||
      ArgTypeCheck("subseq$", 2, INTEGER, &begin) == FALSE ||
      ArgTypeCheck("subseq$", 3, INTEGER, &end) == FALSE) {
    SetMultifieldErrorValue(result);
    return;
  }
  Narrow(result, &value, DOToLong(begin), DOToLong(end));
}

void MVSubseqFunction(DATA_OBJECT_PTR result) {
  DATA_OBJECT value, begin, end;
  if (ArgTypeCheck("mv-subseq", 1, INTEGER, &begin) == FALSE ||
      ArgTypeCheck("mv-subseq", 2, INTEGER, &end) == FALSE) {
    SetMultifieldErrorValue(result);
    return;
  }
  long b = DOToLong(begin), e = DOToLong(end);
  // An impossible range is answered before the third argument is fetched, so a wrong type there
  // goes unreported in this case. Narrow repeats the test for subseq$.
  if (e < 1 || e < b) {
    SetMultifieldErrorValue(result);
    return;
  }
  if (ArgTypeCheck("mv-subseq", 3, MULTIFIELD, &value) == FALSE) {
    SetMultifieldErrorValue(result);
    return;
  }
  Narrow(result, &value, b, e);
}

// The checks run left to right and stop at the first failure, so the edit starts with all three
// arguments valid. A refused index joins the same failure path and also raises the evaluation
// error.
void DeleteFunction(DATA_OBJECT_PTR result) {
  DATA_OBJECT value, begin, end;
  if (ArgTypeCheck("delete$", 1, MULTIFIELD, &value) == FALSE ||
      ArgTypeCheck("delete$", 2, INTEGER, &begin) == FALSE ||
      ArgTypeCheck("delete$", 3, INTEGER, &end) == FALSE ||
      DeleteMultiValueField(result, &value, DOToLong(begin), DOToLong(end), "delete$") == FALSE) {
    SetEvaluationError(TRUE);
    SetMultifieldErrorValue(result);
  }
}

// Passing the one index as both ends deletes a single field, and makes a range error print as a
// single index.
void MVDeleteFunction(DATA_OBJECT_PTR result) {
  DATA_OBJECT index, value;
  if (ArgTypeCheck("mv-delete", 1, INTEGER, &index) == FALSE ||
      ArgTypeCheck("mv-delete", 2, MULTIFIELD, &value) == FALSE ||
      DeleteMultiValueField(result, &value, DOToLong(index), DOToLong(index), "mv-delete") == FALSE) {
    SetEvaluationError(TRUE);
    SetMultifieldErrorValue(result);
  }
}

void ReplaceFunction(DATA_OBJECT_PTR result) {
  DATA_OBJECT value, begin, end, values;
  if (ArgTypeCheck("replace$", 1, MULTIFIELD, &value) == FALSE ||
      ArgTypeCheck("replace$", 2, INTEGER, &begin) == FALSE ||
      ArgTypeCheck("replace$", 3, INTEGER, &end) == FALSE) {
    SetEvaluationError(TRUE);
    SetMultifieldErrorValue(result);
    return;
  }
  // The new values are evaluated after the multifield and both indexes have passed their type
  // checks; the positions themselves are checked later, by ReplaceMultiValueField.
  GatherValues(4, &values);
  // EvaluationError is tested first so that a value whose evaluation failed is never placed into a
  // new segment.
  if (EvaluationError ||
      ReplaceMultiValueField(result, &value, DOToLong(begin), DOToLong(end), &values, "replace$") == FALSE) {
    SetEvaluationError(TRUE);
    SetMultifieldErrorValue(result);
  }
}

void MVReplaceFunction(DATA_OBJECT_PTR result) {
  DATA_OBJECT index, value, newValue;
  if (ArgTypeCheck("mv-replace", 1, INTEGER, &index) == FALSE ||
      ArgTypeCheck("mv-replace", 2, MULTIFIELD, &value) == FALSE) {
    SetEvaluationError(TRUE);
    SetMultifieldErrorValue(result);
    return;
  }
  // The new value may have any type and is a single argument, so no gathering is needed; a
  // multifield is still spliced in field by field.
  RtnUnknown(3, &newValue);
  if (EvaluationError ||
      ReplaceMultiValueField(result, &value, DOToLong(index), DOToLong(index), &newValue, "mv-replace") == FALSE) {
    SetEvaluationError(TRUE);
    SetMultifieldErrorValue(result);
  }
}

void InsertFunction(DATA_OBJECT_PTR result) {
  DATA_OBJECT value, index, values;
  if (ArgTypeCheck("insert$", 1, MULTIFIELD, &value) == FALSE ||
      ArgTypeCheck("insert$", 2, INTEGER, &index) == FALSE) {
    SetEvaluationError(TRUE);
    SetMultifieldErrorValue(result);
    return;
  }
  // Everything from the third argument on is inserted as one run in argument order, so inserting x
  // and y at 2 into (a b) gives (a x y b).
  GatherValues(3, &values);
  if (EvaluationError || InsertMultiValueField(result, &value, DOToLong(index), &values, "insert$") == FALSE) {
    SetEvaluationError(TRUE);
    SetMultifieldErrorValue(result);
  }
}

// Argument errors also halt execution here, which the other functions of this family do not do
// themselves.
void ExplodeFunction(DATA_OBJECT_PTR result) {
  DATA_OBJECT arg;
  if (ArgCountCheck("explode$", EXACTLY, 1) == -1 || ArgTypeCheck("explode$", 1, STRING, &arg) == FALSE) {
    SetHaltExecution(TRUE);
    SetEvaluationError(TRUE);
    SetMultifieldErrorValue(result);
    return;
  }
  struct multifield *segment = StringToMultifield(DOToString(arg));
  // A NULL segment must be caught before its length is read.
  if (segment == NULL) {
    SetMultifieldErrorValue(result);
    return;
  }
  SetMultifield(result, segment, GetMFLength(segment));
}

// Failure and an empty multifield both give the empty text, so a caller cannot tell them apart by
// the result alone.
void *ImplodeFunction(void) {
  DATA_OBJECT arg;
  if (ArgCountCheck("implode$", EXACTLY, 1) == -1) return AddSymbol("");
  if (ArgTypeCheck("implode$", 1, MULTIFIELD, &arg) == FALSE) return AddSymbol("");

  std::string text;
  char digits[NUMBER_TEXT_SIZE];
  struct multifield *segment = static_cast<struct multifield *>(arg.value);
  for (long i = arg.begin; i <= arg.end; i++) {
    // The blank goes before each field but the first, so the text has no blank at either end.
    if (i > arg.begin) text += ' ';
    void *value = GetMFValue(segment, i);
    switch (GetMFType(segment, i)) {
      case FLOAT: text += FormatFloat(ValueToDouble(value), digits); break;
      case INTEGER: text += FormatLongInteger(ValueToLong(value), digits); break;
      case STRING:
        text += '"';
        // A quote inside the string gets a backslash, so that it does not read as the closing
        // quote: a"b becomes "a\"b".
        for (const char *c = ValueToString(value); *c != '\0'; c++) {
          if (*c == '"') text += '\\';
          text += *c;
        }
        text += '"';
        break;
      // The brackets keep an instance name distinct from a symbol with the same characters.
      case INSTANCE_NAME:
        text += '[';
        text += ValueToString(value);
        text += ']';
        break;
      case SYMBOL: text += ValueToString(value); break;
      default: text += PrintedForm(GetMFType(segment, i), value); break;
    }
  }
  return AddSymbol(text.c_str());
}

// The result starts as the symbol nil, so each early return below answers nil.
void NthFunction(DATA_OBJECT_PTR result) {
  SetpType(result, SYMBOL);
  SetpValue(result, AddSymbol("nil"));
  if (ArgCountCheck("nth$", EXACTLY, 2) == -1) return;
  DATA_OBJECT index, value;
  if (ArgTypeCheck("nth$", 1, INTEGER, &index) == FALSE) return;
  if (ArgTypeCheck("nth$", 2, MULTIFIELD, &value) == FALSE) return;
  long n = DOToLong(index);
  // A position outside the value is no error and leaves nil in the result.
  if (n < 1 || n > RangeLength(&value)) return;
  struct multifield *segment = static_cast<struct multifield *>(value.value);
  // Position 1 is the field at value.begin, which need not be segment field 0 when the argument
  // was narrowed by rest$ or subseq$.
  SetpType(result, GetMFType(segment, value.begin + n - 1));
  SetpValue(result, GetMFValue(segment, value.begin + n - 1));
}

// Answers the 1-based position rather than TRUE, and FALSE when the item is not found or an
// argument fails.
void MemberFunction(DATA_OBJECT_PTR result) {
  SetFalseResult(result);
  if (ArgCountCheck("member$", EXACTLY, 2) == -1) return;
  DATA_OBJECT item, value;
  RtnUnknown(1, &item);
  // A multifield item falls to the default and is an error: the search looks for one field and not
  // for a run of fields.
  switch (GetType(item)) {
    case SYMBOL: case STRING: case INTEGER: case FLOAT:
    case INSTANCE_NAME: case INSTANCE_ADDRESS: case EXTERNAL_ADDRESS:
      break;
    default:
      ExpectedTypeError1("member$", 1, "primitive data type");
      SetEvaluationError(TRUE);
      return;
  }
  if (ArgTypeCheck("member$", 2, MULTIFIELD, &value) == FALSE) return;
  long position = FindField(GetType(item), GetValue(item), &value);
  if (position == 0) return;
  SetpType(result, INTEGER);
  SetpValue(result, AddLong(static_cast<VORLA_INT>(position)));
}

// Repeats are not counted, so (a a) is a subset of (a), and an empty first multifield gives TRUE.
// Each field triggers a new search of the second value, so the cost grows with the product of both
// lengths.
int SubsetpFunction(void) {
  if (ArgCountCheck("subsetp", EXACTLY, 2) == -1) return FALSE;
  DATA_OBJECT first, second;
  if (ArgTypeCheck("subsetp", 1, MULTIFIELD, &first) == FALSE) return FALSE;
  if (ArgTypeCheck("subsetp", 2, MULTIFIELD, &second) == FALSE) return FALSE;
  struct multifield *segment = static_cast<struct multifield *>(first.value);
  for (long i = first.begin; i <= first.end; i++) {
    if (FindField(GetMFType(segment, i), GetMFValue(segment, i), &second) == 0) return FALSE;
  }
  return TRUE;
}

}  // extern "C"
