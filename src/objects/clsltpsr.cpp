/*
 * clsltpsr.cpp: reads one slot definition of a defclass with its facets,
 * takes the unspecified facets of a composite slot from the next class of
 * the precedence list that has the slot, checks the facets against each
 * other, settles the default and shares the constraint record.
 */
#include "clsltpsr.h"

#include <cstring>

#include "classfun.h"
#include "constrct.h"
#include "cstrnchk.h"
#include "cstrnpsr.h"
#include "cstrnutl.h"
#include "default.h"
#include "evaluatn.h"
#include "insfun.h"
#include "memory.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "classpsr.h"

namespace {

// Bits of the facets-given mark.
enum {
  // Builds the descriptor of one slot and appends it to the caller's list. ParseSlot starts from
  // NewSlot, passes each facet to ParseFacet and keeps a bit mark of the facets the text gave. A
  // composite slot then fills unmarked facets from a superclass, after which the facets are
  // checked and the default gets its final form. The default pointer holds either an expression or
  // a value, and dynamicDefault must agree with it whenever a slot may be freed. On failure
  // ParseSlot frees the whole list and answers NULL.
  STORAGE_BIT = 0,
  FIELD_BIT = 1,
  ACCESS_BIT = 2,
  PROPAGATION_BIT = 3,
  SOURCE_BIT = 4,
  MATCH_BIT = 5,
  DEFAULT_BIT = 6,
  DEFAULT_DYNAMIC_BIT = 7,
  VISIBILITY_BIT = 8,
  CREATE_ACCESSOR_BIT = 9,
  OVERRIDE_MSG_BIT = 10
};

// Values a one-word facet reader answers besides the word positions 0-2.
const int SPECIAL_VARIABLE = 3;
const int ANY_SYMBOL = 4;
const int FACET_ERROR = -1;

int Marked(unsigned mark, int bit) { return (mark & (1u << bit)) != 0; }

// Zeroing makes the cleared flags the defaults: single-field, local, read-write, inherit,
// exclusive, private, no accessors. Slot name, constraint and override symbol are references that
// FreeSlot gives back.
SLOT_DESC *NewSlot(SYMBOL_HN *name)
{
  SLOT_DESC *sd = get_struct(slotDescriptor);
  memset(sd, 0, sizeof(SLOT_DESC));
  sd->reactive = 1;
  sd->dynamicDefault = 1;
  sd->constraint = GetConstraintRecord();
  sd->slotName = AddSlotName(name, 0, FALSE);
  sd->overrideMessage = sd->slotName->putHandlerName;
  IncrementSymbolCount(sd->overrideMessage);
  return sd;
}

// The flag picks the way of release: a packed expression when set, a data object when clear. A
// flag that disagrees with the pointer would free the memory as the wrong type.
void DeleteSlotDefault(SLOT_DESC *sd)
{
  if (sd->defaultValue == NULL) return;
  if (sd->dynamicDefault) {
    ExpressionDeinstall((struct expr *) sd->defaultValue);
    ReturnPackedExpression((struct expr *) sd->defaultValue);
  } else {
    ValueDeinstall((DATA_OBJECT *) sd->defaultValue);
    rtn_struct(dataObject, sd->defaultValue);
  }
  sd->defaultValue = NULL;
}

void FreeSlot(SLOT_DESC *sd)
{
  DeleteSlotDefault(sd);
  DeleteSlotName(sd->slotName);
  DecrementSymbolCount(sd->overrideMessage);
  RemoveConstraint(sd->constraint);
  rtn_struct(slotDescriptor, sd);
}

// Reads the value of a one-word facet up to its closing parenthesis.
int ParseSimpleFacet(const char *readSource, unsigned *mark, const char *facetName, int bit,
                     const char *words[3], const char *specialName, SYMBOL_HN **facetSymbol)
{
  if (Marked(*mark, bit)) {
    PrintErrorMessage("CLSLTPSR", 2, FALSE, "%s facet already specified.\n", facetName);
    return FACET_ERROR;
  }
  *mark |= (1u << bit);
  SavePPBuffer(" ");
  GetToken(readSource, &ObjectParseToken);
  int value = FACET_ERROR;
  if (GetType(ObjectParseToken) == SINGLEFIELD_VARIABLE) {
    // A variable is accepted only as the facet's special word, such as ?NONE for create-accessor.
    // Its answer, 3, lies outside the word positions, so both accessor flags come out clear.
    if ((specialName != NULL) && (strcmp(ValueToString(ObjectParseToken.value), specialName) == 0)) {
      value = SPECIAL_VARIABLE;
    }
  } else if (GetType(ObjectParseToken) == SYMBOL) {
    if (facetSymbol != NULL) {
      *facetSymbol = (SYMBOL_HN *) ObjectParseToken.value;
      value = ANY_SYMBOL;
    } else {
      for (int i = 0; (i < 3) && (words[i] != NULL); i++) {
        if (strcmp(ValueToString(ObjectParseToken.value), words[i]) == 0) value = i;
      }
    }
  }
  if (value == FACET_ERROR) {
    SyntaxErrorMessage("slot facet");
    return FACET_ERROR;
  }
  GetToken(readSource, &ObjectParseToken);
  if (GetType(ObjectParseToken) != RIGHT_PAREN) {
    SyntaxErrorMessage("slot facet");
    return FACET_ERROR;
  }
  return value;
}

// Handles both default facets under one mark, so a static and a dynamic expression in the same
// slot are refused. The expression is packed and installed but not evaluated; SettleDefault sees
// to it once all facets are known.
int ParseDefaultFacet(const char *readSource, unsigned *mark, int dynamic, SLOT_DESC *sd)
{
  if (Marked(*mark, DEFAULT_BIT)) {
    PrintErrorMessage("CLSLTPSR", 2, FALSE, "default facet already specified.\n");
    return FALSE;
  }
  *mark |= (1u << DEFAULT_BIT);
  int noneSpecified;
  int deriveSpecified;
  int error = FALSE;
  struct expr *defaults = ParseDefault(readSource, TRUE, dynamic, FALSE, &noneSpecified,
                                       &deriveSpecified, &error);
  if (error) return FALSE;
  if (noneSpecified) {
    sd->noDefault = 1;
    sd->defaultSpecified = 1;
  } else if (deriveSpecified) {
    *mark &= ~(1u << DEFAULT_BIT);
    // ?DERIVE counts as no default given. A composite slot may then still inherit one, and
    // otherwise SettleDefault derives it from the constraint.
    return TRUE;
  } else {
    struct expr *packed = PackExpression(defaults);
    ReturnExpression(defaults);
    ExpressionInstall(packed);
    sd->defaultValue = packed;
    sd->defaultSpecified = 1;
  }
  if (dynamic) *mark |= (1u << DEFAULT_DYNAMIC_BIT);
  return TRUE;
}

// Reads one parenthesised facet after its opening parenthesis.
int ParseFacet(const char *readSource, unsigned *mark, SLOT_DESC *sd, CONSTRAINT_PARSE_RECORD *parsed)
{
  GetToken(readSource, &ObjectParseToken);
  if (GetType(ObjectParseToken) != SYMBOL) {
    SyntaxErrorMessage("defclass slot");
    return FALSE;
  }
  const char *facet = ValueToString(ObjectParseToken.value);
  if (strcmp(facet, "default") == 0) return ParseDefaultFacet(readSource, mark, FALSE, sd);
  if (strcmp(facet, "default-dynamic") == 0) return ParseDefaultFacet(readSource, mark, TRUE, sd);

  struct oneWordFacet {
    const char *name;
    int bit;
    const char *words[3];
    const char *specialName;
  };
  // A word's place in its row is the value tested in the switch below, so reordering words changes
  // their meaning: "local" is 0 and clears the shared flag, "shared" is 1 and sets it.
  static const oneWordFacet facets[] = {
      {"access", ACCESS_BIT, {"read-write", "read-only", "initialize-only"}, NULL},
      {"storage", STORAGE_BIT, {"local", "shared", NULL}, NULL},
      {"propagation", PROPAGATION_BIT, {"inherit", "no-inherit", NULL}, NULL},
      {"source", SOURCE_BIT, {"exclusive", "composite", NULL}, NULL},
      {"pattern-match", MATCH_BIT, {"non-reactive", "reactive", NULL}, NULL},
      {"visibility", VISIBILITY_BIT, {"private", "public", NULL}, NULL},
      {"create-accessor", CREATE_ACCESSOR_BIT, {"read", "write", "read-write"}, "NONE"},
      {"override-message", OVERRIDE_MSG_BIT, {NULL, NULL, NULL}, "DEFAULT"},
  };
  for (const oneWordFacet &f : facets) {
    if (strcmp(facet, f.name) != 0) continue;
    SYMBOL_HN *message = NULL;
    int overrideFacet = (f.bit == OVERRIDE_MSG_BIT);
    int value = ParseSimpleFacet(readSource, mark, f.name, f.bit, (const char **) f.words,
                                 f.specialName, overrideFacet ? &message : NULL);
    if (value == FACET_ERROR) return FALSE;
    switch (f.bit) {
      case ACCESS_BIT:
        sd->noWrite = (value == 1);
        sd->initializeOnly = (value == 2);
        break;
      case STORAGE_BIT: sd->shared = (value == 1); break;
      case PROPAGATION_BIT: sd->noInherit = (value == 1); break;
      case SOURCE_BIT: sd->composite = (value == 1); break;
      case MATCH_BIT: sd->reactive = (value == 1); break;
      case VISIBILITY_BIT: sd->publicVisibility = (value == 1); break;
      case CREATE_ACCESSOR_BIT:
        sd->createReadAccessor = (value == 0) || (value == 2);
        sd->createWriteAccessor = (value == 1) || (value == 2);
        break;
      case OVERRIDE_MSG_BIT:
        if (value == ANY_SYMBOL) {
          DecrementSymbolCount(sd->overrideMessage);
          sd->overrideMessage = message;
          IncrementSymbolCount(message);
        }
        // Set for ?DEFAULT too, which keeps the message chosen in NewSlot; CheckSlotFacets refuses
        // either form on a read-only slot.
        sd->overrideSpecified = 1;
        break;
      default: break;
    }
    return TRUE;
  }
  if (StandardConstraint(facet)) {
    return ParseStandardConstraint(readSource, facet, sd->constraint, parsed, TRUE);
  }
  SyntaxErrorMessage("defclass slot");
  return FALSE;
}

// Completes a composite slot from the nearest superclass slot that may be inherited. The search
// starts at entry 1, since entry 0 stands for the class being defined. Propagation and source are
// not taken over, and if no slot is found the descriptor stays as it is. It has to run before the
// checks, so that they see the merged facets.
void InheritSlotFacets(SLOT_DESC *sd, unsigned mark, CONSTRAINT_PARSE_RECORD *parsed,
                       CLASS_LINK_LIST *preclist)
{
  SLOT_DESC *found = NULL;
  for (unsigned i = 1; (i < preclist->count) && (found == NULL); i++) {
    SLOT_DESC *csp = FindClassSlot(preclist->classes[i], sd->slotName->name);
    if ((csp != NULL) && (csp->noInherit == 0)) found = csp;
  }
  if (found == NULL) return;

  // A default that the superclass slot merely derived has defaultSpecified clear and is not
  // copied; a new one is derived from the merged constraint. A copied default gets its own memory
  // and references, because each slot releases its own.
  if ((sd->defaultSpecified == 0) && found->defaultSpecified) {
    sd->dynamicDefault = found->dynamicDefault;
    sd->noDefault = found->noDefault;
    sd->defaultSpecified = 1;
    if (found->defaultValue != NULL) {
      if (found->dynamicDefault) {
        struct expr *copy = PackExpression((struct expr *) found->defaultValue);
        ExpressionInstall(copy);
        sd->defaultValue = copy;
      } else {
        DATA_OBJECT *copy = get_struct(dataObject);
        *copy = *(DATA_OBJECT *) found->defaultValue;
        ValueInstall(copy);
        sd->defaultValue = copy;
      }
    }
  }
  if (!Marked(mark, FIELD_BIT)) sd->multiple = found->multiple;
  if (!Marked(mark, STORAGE_BIT)) sd->shared = found->shared;
  if (!Marked(mark, ACCESS_BIT)) {
    sd->noWrite = found->noWrite;
    sd->initializeOnly = found->initializeOnly;
  }
  if (!Marked(mark, MATCH_BIT)) sd->reactive = found->reactive;
  if (!Marked(mark, VISIBILITY_BIT)) sd->publicVisibility = found->publicVisibility;
  if (!Marked(mark, CREATE_ACCESSOR_BIT)) {
    sd->createReadAccessor = found->createReadAccessor;
    sd->createWriteAccessor = found->createWriteAccessor;
  }
  if (!Marked(mark, OVERRIDE_MSG_BIT) && found->overrideSpecified) {
    DecrementSymbolCount(sd->overrideMessage);
    sd->overrideMessage = found->overrideMessage;
    IncrementSymbolCount(sd->overrideMessage);
    sd->overrideSpecified = 1;
  }
  OverlayConstraint(parsed, sd->constraint, found->constraint);
}

int CheckSlotFacets(SLOT_DESC *sd, CONSTRAINT_PARSE_RECORD *parsed)
{
  if (sd->multiple == 0) {
    if (parsed->cardinality) {
      PrintErrorMessage("CLSLTPSR", 3, TRUE, "Cardinality facet can only be used with multifield slots\n");
      return FALSE;
    }
    // A single-field slot holds exactly one value, so both bounds become 1. This also replaces
    // bounds overlaid from a multifield slot of a superclass.
    ReturnExpression(sd->constraint->minFields);
    ReturnExpression(sd->constraint->maxFields);
    sd->constraint->minFields = GenConstant(INTEGER, AddLong(1));
    sd->constraint->maxFields = GenConstant(INTEGER, AddLong(1));
  }
  if (sd->noDefault && sd->noWrite) {
    PrintErrorMessage("CLSLTPSR", 4, TRUE, "read-only slots must have a default value\n");
    return FALSE;
  }
  // The accessor words "write" and "read-write" both fail here, while "read" alone passes.
  if (sd->noWrite && (sd->createWriteAccessor || sd->overrideSpecified)) {
    PrintErrorMessage("CLSLTPSR", 5, TRUE, "read-only slots cannot have a write accessor\n");
    return FALSE;
  }
  if (sd->noInherit && sd->publicVisibility) {
    PrintErrorMessage("CLSLTPSR", 6, TRUE, "no-inherit slots cannot also be public\n");
    return FALSE;
  }
  return TRUE;
}

// Replaces the default expression by the value it yields. The value check follows the static
// constraint setting, which is lent to the dynamic switch meanwhile; both settings are restored
// before the outcome is looked at, so a failure leaves them as they were.
int EvaluateStaticDefault(SLOT_DESC *sd)
{
  int oldExecuting = ExecutingConstruct();
  SetExecutingConstruct(TRUE);
  int oldDynamic = SetDynamicConstraintChecking(GetStaticConstraintChecking());
  DATA_OBJECT result;
  struct expr *defaults = (struct expr *) sd->defaultValue;
  int valid = EvaluateAndStoreInDataObject((int) sd->multiple, defaults, &result);
  if (valid) valid = ValidSlotValue(&result, sd, NULL, "slot default value");
  SetDynamicConstraintChecking(oldDynamic);
  SetExecutingConstruct(oldExecuting);
  if (!valid) {
    // The pointer still holds the expression, so the flag goes back to 1 and DeleteSlotDefault
    // will release it as one.
    sd->dynamicDefault = 1;
    return FALSE;
  }
  ExpressionDeinstall(defaults);
  ReturnPackedExpression(defaults);
  DATA_OBJECT *stored = get_struct(dataObject);
  *stored = result;
  ValueInstall(stored);
  sd->defaultValue = stored;
  return TRUE;
}

// A slot is made with dynamicDefault set, so that until this point a
// default given here is released as the expression it still is.
int SettleDefault(SLOT_DESC *sd, unsigned mark, int inheritedDynamic)
{
  int dynamicHere = Marked(mark, DEFAULT_DYNAMIC_BIT);
  int staticHere = Marked(mark, DEFAULT_BIT) && !dynamicHere && !sd->noDefault;
  // From here on a clear flag stands for a data object. The static case holds an expression a
  // little longer, until EvaluateStaticDefault swaps it.
  if (!dynamicHere && !inheritedDynamic) sd->dynamicDefault = 0;
  if (sd->noDefault) return TRUE;
  if (sd->dynamicDefault) {
    // A dynamic default stays an expression, so only that expression can be compared with the
    // constraint here, and only while static checking is on.
    if (!GetStaticConstraintChecking()) return TRUE;
    int violation = ConstraintCheckExpressionChain((struct expr *) sd->defaultValue, sd->constraint);
    if (violation == NO_VIOLATION) return TRUE;
    std::string slot = SlotText(sd, NULL, "dynamic default value");
    PrintErrorMessage("CSTRNCHK", 1, FALSE, "Expression for %s%s", slot.c_str(),
                      ConstraintViolationText(NULL, FALSE, 0, NULL, 0, violation, sd->constraint).c_str());
    return FALSE;
  }
  if (staticHere) return EvaluateStaticDefault(sd);
  if (sd->defaultSpecified) return TRUE;
  // With no default given or inherited, one is built from the constraint, as a multifield if the
  // slot is one. defaultSpecified stays clear, so a composite slot further down derives its own.
  DATA_OBJECT *derived = get_struct(dataObject);
  DeriveDefaultFromConstraints(sd->constraint, derived, (int) sd->multiple);
  ValueInstall(derived);
  sd->defaultValue = derived;
  return TRUE;
}

}  // namespace

extern "C" {

void DeleteSlots(TEMP_SLOT_LINK *slots)
{
  while (slots != NULL) {
    TEMP_SLOT_LINK *next = slots->next;
    FreeSlot(slots->desc);
    rtn_struct(tempSlotLink, slots);
    slots = next;
  }
}

// Entered after the slot keyword, with slist NULL for the first slot. On success the slot's
// closing parenthesis has been consumed and the new slot stands last, which keeps the order of the
// text.
TEMP_SLOT_LINK *ParseSlot(const char *readSource, TEMP_SLOT_LINK *slist, CLASS_LINK_LIST *preclist,
                          int multiSlot, int fieldSpecified)
{
  unsigned mark = 0;
  SavePPBuffer(" ");
  GetToken(readSource, &ObjectParseToken);
  if ((GetType(ObjectParseToken) != SYMBOL) || (ObjectParseToken.value == (void *) ISA_SYMBOL) ||
      (ObjectParseToken.value == (void *) NAME_SYMBOL)) {
    DeleteSlots(slist);
    SyntaxErrorMessage("defclass slot");
    return NULL;
  }
  SLOT_DESC *sd = NewSlot((SYMBOL_HN *) ObjectParseToken.value);
  TEMP_SLOT_LINK *last = NULL;
  for (TEMP_SLOT_LINK *link = slist; link != NULL; link = link->next) {
    // The comparison is by slot-name entry, not by text. The new slot is not in the list yet, so
    // it has to be freed separately.
    if (link->desc->slotName == sd->slotName) {
      FreeSlot(sd);
      DeleteSlots(slist);
      PrintErrorMessage("CLSLTPSR", 1, FALSE, "Duplicate slots not allowed.\n");
      return NULL;
    }
    last = link;
  }
  TEMP_SLOT_LINK *link = get_struct(tempSlotLink);
  link->desc = sd;
  link->next = NULL;
  if (last == NULL) {
    slist = link;
  } else {
    last->next = link;
  }

  if (multiSlot) sd->multiple = 1;
  if (fieldSpecified) mark |= (1u << FIELD_BIT);

  GetToken(readSource, &ObjectParseToken);
  IncrementIndentDepth(3);
  CONSTRAINT_PARSE_RECORD parsed;
  InitializeConstraintParseRecord(&parsed);
  int ok = TRUE;
  while (ok && (GetType(ObjectParseToken) != RIGHT_PAREN)) {
    if (GetType(ObjectParseToken) != LEFT_PAREN) {
      SyntaxErrorMessage("defclass slot");
      ok = FALSE;
      break;
    }
    PPBackup();
    PPCRAndIndent();
    SavePPBuffer("(");
    ok = ParseFacet(readSource, &mark, sd, &parsed);
    if (ok) GetToken(readSource, &ObjectParseToken);
  }

  int inheritedDynamic = FALSE;
  if (ok) {
    if (sd->composite) {
      int hadDefault = sd->defaultSpecified;
      InheritSlotFacets(sd, mark, &parsed, preclist);
      // The text sets no mark for a dynamic default taken from a superclass. Without this flag
      // SettleDefault would clear dynamicDefault, and the expression would be taken for a value.
      inheritedDynamic = !hadDefault && sd->defaultSpecified && sd->dynamicDefault && !sd->noDefault;
    }
    // The constraint is checked for conflicts before a default is tested against it or derived
    // from it, and the chain stops at the first error.
    ok = CheckSlotFacets(sd, &parsed) && CheckConstraintParseConflicts(sd->constraint) &&
         SettleDefault(sd, mark, inheritedDynamic);
  }
  DecrementIndentDepth(3);
  if (!ok) {
    DeleteSlots(slist);
    return NULL;
  }
  // A read-only slot with a static default would hold the same value in each instance, so it
  // becomes shared even if its storage was given as local.
  if ((sd->dynamicDefault == 0) && sd->noWrite && (sd->initializeOnly == 0)) sd->shared = 1;
  // Done last, because a shared record may serve other slots and must not change afterwards. The
  // returned pointer replaces the slot's own.
  sd->constraint = AddConstraint(sd->constraint);
  return slist;
}

}  // extern "C"
