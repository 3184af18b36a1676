/*
 * pattern.cpp: the registry of pattern kinds (at most eight, asked in
 * priority order), the reserved conditional-element words, and
 * RestrictionParse, which reads the constraints of one field or of a whole
 * multifield slot into lhsParseNode trees: binding variables, wildcards,
 * literals, "~", "&", "|", ":" and "=" constraints.
 */
#include "pattern.h"

#include <string.h>

#include "constrnt.h"
#include "cstrnops.h"
#include "cstrnutl.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "memindex.h"
#include "memory.h"
#include "network.h"
#include "pprint.h"
#include "prntutil.h"
#include "reorder.h"
#include "router.h"
#include "rowreuse.h"
#include "scanner.h"
#include "symbol.h"
#include "fuzzypsr.h"
#include "fuzzyval.h"
#include "tmpltdef.h"
#include "drive.h"
#include "retract.h"
#include "reteutil.h"
#include "rulecmp.h"
#include "conscomp.h"

extern "C" {

// Keeps the registered pattern kinds twice, in an array indexed by registration position and in a
// list sorted by falling priority, and hands work to their callbacks. It also turns the text of a
// field or slot into lhsParseNode trees. RestrictionParse loops over the fields,
// ConjuctiveRestrictionParse joins the terms of one field, and LiteralRestrictionParse reads one
// term. They share a single token, which has moved on to the first unread one once a field is
// finished. In a field's tree "bottom" leads to the next alternative and "right" to the next term
// of the same alternative.
struct patternParser *ListOfPatternParsers = NULL;
struct deftemplate *FuzzyDeftemplate = NULL;

}

namespace {

// Indexed by the position given at registration. Entries do not move afterwards, so a position
// stays valid while the priority list is reordered around it. Unused places stay NULL.
struct patternParser *PatternParserArray[MAX_POSITIONS];
// Both the number of kinds registered and the position the next one will get.
int NextPosition = 0;
struct reservedPatternSymbol *ListOfReservedPatternSymbols = NULL;

struct lhsParseNode *ConjuctiveRestrictionParse(const char *readSource, struct token *theToken,
                                                 struct constraintRecord *theConstraints,
                                                 int fuzzySlot, int *error);
struct lhsParseNode *LiteralRestrictionParse(const char *readSource, struct token *theToken,
                                              struct constraintRecord *theConstraints,
                                              int fuzzySlot, int *error);

/* Single and multifield constraints may not meet in one field. */
int CheckForVariableMixing(struct lhsParseNode *theRestriction)
{
  // The flags record what the field holds anywhere in its tree; the verdict comes only after the
  // whole walk, since the conflicting terms may stand in different alternatives.
  int singleVar = FALSE, multiVar = FALSE, constant = FALSE;
  int singleReturn = FALSE, multiReturn = FALSE;

  // The top node counts only when it is a variable. A wildcard there merely stands for the field,
  // and its terms hang below it.
  if (theRestriction->type == SINGLEFIELD_VARIABLE) singleVar = TRUE;
  else if (theRestriction->type == MULTIFIELD_VARIABLE) multiVar = TRUE;

  for (struct lhsParseNode *alt = theRestriction->bottom; alt != NULL; alt = alt->bottom) {
    for (struct lhsParseNode *node = alt; node != NULL; node = node->right) {
      if (node->type == SINGLEFIELD_VARIABLE) singleVar = TRUE;
      else if (node->type == MULTIFIELD_VARIABLE) multiVar = TRUE;
      else if (node->type == EQUALS_CONSTRAINT) {
        // A "=" term is judged by what its function is declared to return. A function that may
        // return anything gives no evidence either way, and one that may return a multifield
        // counts as multifield.
        if ((node->expression != NULL) && (node->expression->type == FUNCTION_CALL)) {
          struct constraintRecord *cr = FunctionCallToConstraintRecord(node->expression->value);
          if (!cr->anyAllowed) {
            if (cr->multifieldsAllowed) multiReturn = TRUE;
            else singleReturn = TRUE;
          }
          RemoveConstraint(cr);
        }
      } else if (node->type != COLON_CONSTRAINT) {
        // What remains is a literal or a fuzzy value, and either one needs a single field. A ":"
        // term is left out because it tests a condition and says nothing about the field's own
        // size.
        constant = TRUE;
      }
    }
  }

  // For example, "$?x&a" sets multiVar and constant and is refused, while "$?x&~$?y" sets only
  // multiVar and passes.
  if ((singleVar || constant || singleReturn) && (multiVar || multiReturn)) {
    PrintErrorMessage("PATTERN", 2, TRUE, "Single and multifield constraints cannot be mixed in a field constraint\n");
    return TRUE;
  }
  return FALSE;
}

// Reads one term starting at the current token. On failure it releases its node, sets *error and
// returns NULL. On success the token still belongs to the term, except after a fuzzy value, where
// the reading has already gone past it; callers must make that distinction before they fetch the
// next token.
struct lhsParseNode *LiteralRestrictionParse(const char *readSource, struct token *theToken,
                                              struct constraintRecord *theConstraints,
                                              int fuzzySlot, int *error)
{
  struct lhsParseNode *topNode = GetLHSParseNode();

  // In a fuzzy slot "~" is not consumed here, so it falls through to the switch below and ends as
  // a syntax error.
  if ((theToken->type == TILDE_TOKEN) && !fuzzySlot) {
    topNode->negated = TRUE;
    GetToken(readSource, theToken);
  } else {
    topNode->negated = FALSE;
  }

  // The scanner delivers "=" and ":" as ordinary symbols, so they have to be caught before the
  // switch would take them for literals.
  if ((theToken->type == SYMBOL) && !fuzzySlot &&
      ((strcmp(ValueToString(theToken->value), "=") == 0) ||
       (strcmp(ValueToString(theToken->value), ":") == 0))) {
    int isEquals = (strcmp(ValueToString(theToken->value), "=") == 0);
    topNode->type = (short) (isEquals ? EQUALS_CONSTRAINT : COLON_CONSTRAINT);
    struct expr *call = Function0Parse(readSource);
    if (call == NULL) {
      *error = TRUE;
      ReturnLHSParseNodes(topNode);
      return NULL;
    }
    // The node gets its own copy of the call in lhsParseNode form, so the parsed expression is
    // returned straight away.
    topNode->expression = ExpressionToLHSParseNodes(call);
    ReturnExpression(call);
    return topNode;
  }

  if ((theToken->type == SYMBOL) && fuzzySlot) {
    // The template of the pattern is the default, but a slot restricted to particular fuzzy values
    // names its own through the first entry of its restriction list. Reading theConstraints needs
    // no NULL test because RestrictionParse sets fuzzySlot only when there is a constraint record.
    struct deftemplate *fuzzyTemplate = FuzzyDeftemplate;
    if (theConstraints->fuzzyValueRestriction && (theConstraints->restrictionList != NULL))
      fuzzyTemplate = (struct deftemplate *) theConstraints->restrictionList->value;
    if ((fuzzyTemplate == NULL) || (fuzzyTemplate->fuzzyTemplate == NULL)) {
      /* A slot that allows fuzzy values of no particular deftemplate has
         no terms to read the expression with. */
      SyntaxErrorMessage("Fuzzy Value slot\n(only ?, ?var, or linguistic expression allowed)");
      *error = TRUE;
      ReturnLHSParseNodes(topNode);
      return NULL;
    }
    int fuzzyError = FALSE;
    struct fuzzy_value *fv =
        GetFuzzyLHSPattern(readSource, theToken, fuzzyTemplate->fuzzyTemplate, &fuzzyError);
    if (fuzzyError || (fv == NULL)) {
      *error = TRUE;
      ReturnLHSParseNodes(topNode);
      return NULL;
    }
    topNode->type = FUZZY_VALUE;
    // The node keeps what AddFuzzyValue returns, and the value built by the parser is then
    // released.
    topNode->value = (void *) AddFuzzyValue(fv);
    rtnFuzzyValue(fv);
    return topNode;
  }

  switch (theToken->type) {
    case SYMBOL:
    case STRING:
    case INSTANCE_NAME:
    case SINGLEFIELD_VARIABLE:
    case MULTIFIELD_VARIABLE:
    case FLOAT:
    case INTEGER:
      // The value is taken from the token as it is. Variables and literals share this path, and
      // the type alone tells them apart later.
      topNode->type = theToken->type;
      topNode->value = theToken->value;
      return topNode;
    default:
      break;
  }

  SyntaxErrorMessage("defrule");
  *error = TRUE;
  ReturnLHSParseNodes(topNode);
  return NULL;
}

// Builds the tree of one field. The node returned is a variable that binds the field or a wildcard
// standing in for it, so callers need to tell only single from multifield. The caller must pass
// *error as FALSE, because it is tested after each term and never cleared here.
struct lhsParseNode *ConjuctiveRestrictionParse(const char *readSource, struct token *theToken,
                                                 struct constraintRecord *theConstraints,
                                                 int fuzzySlot, int *error)
{
  struct lhsParseNode *bindNode;
  struct lhsParseNode *theNode = LiteralRestrictionParse(readSource, theToken, theConstraints, fuzzySlot, error);
  if (*error) return NULL;

  // A fuzzy slot takes a linguistic expression or a single-field variable as its first term;
  // numbers, strings and multifield variables are turned away here.
  if (fuzzySlot && (theNode->type != FUZZY_VALUE) && (theNode->type != SINGLEFIELD_VARIABLE)) {
    SyntaxErrorMessage("Fuzzy Value slot\n(only ?, ?var, or linguistic expression allowed)");
    ReturnLHSParseNodes(theNode);
    *error = TRUE;
    return NULL;
  }
  // The fuzzy parser has already left the token after its expression in place, so fetching another
  // one would lose the connector or the closing parenthesis.
  if (theNode->type != FUZZY_VALUE) GetToken(readSource, theToken);

  struct lhsParseNode *nextOr = NULL, *nextAnd = NULL;
  // A leading variable binds the field only when it is not negated and no "|" follows. In "?x&a"
  // the variable becomes the top node. In "?x|a" it is merely one alternative, so a wildcard is
  // put on top and ?x hangs below it.
  if (((theNode->type == SINGLEFIELD_VARIABLE) || (theNode->type == MULTIFIELD_VARIABLE)) &&
      (theNode->negated == FALSE) && (theToken->type != BAR_TOKEN)) {
    theNode->bindingVariable = TRUE;
    bindNode = theNode;
  } else {
    bindNode = GetLHSParseNode();
    bindNode->type = (short) ((theNode->type == MULTIFIELD_VARIABLE) ? MULTIFIELD_WILDCARD
                                                                     : SINGLEFIELD_WILDCARD);
    bindNode->negated = FALSE;
    bindNode->bottom = theNode;
    // nextOr is the head of the latest alternative and nextAnd its last term. Both stay NULL under
    // a binding variable, which has no term below it yet.
    nextOr = theNode;
    nextAnd = theNode;
  }

  // In a fuzzy slot "|" does not continue the field; the loop ends and the token is left for the
  // caller.
  while ((theToken->type == AMPERSAND_TOKEN) || ((theToken->type == BAR_TOKEN) && !fuzzySlot)) {
    int connector = theToken->type;
    GetToken(readSource, theToken);
    theNode = LiteralRestrictionParse(readSource, theToken, theConstraints, fuzzySlot, error);
    if (*error) {
      ReturnLHSParseNodes(bindNode);
      return NULL;
    }
    // An alternative hangs below the head of the previous one, and later "&" terms extend it to
    // the right. "a|b&c" gives a wildcard with a below it, b below a, and c to the right of b, so
    // "&" binds tighter than "|".
    if (connector == BAR_TOKEN) {
      if (nextOr == NULL) bindNode->bottom = theNode;
      else nextOr->bottom = theNode;
      nextOr = theNode;
      nextAnd = theNode;
    } else if (connector == AMPERSAND_TOKEN) {
      // The first "&" after a binding variable starts the first alternative, so it goes below the
      // variable. For "?x&a|b" that puts a under ?x and then b under a.
      if (nextAnd == NULL) {
        bindNode->bottom = theNode;
        nextOr = theNode;
      } else {
        nextAnd->right = theNode;
      }
      nextAnd = theNode;
    } else {
      VORLASystemFault("RULEPSR", 1, 4);
    }
    if (theNode->type != FUZZY_VALUE) GetToken(readSource, theToken);
  }

  // This can be checked only now, since a later term may conflict with the first one.
  if (CheckForVariableMixing(bindNode)) {
    *error = TRUE;
    ReturnLHSParseNodes(bindNode);
    return NULL;
  }
  return bindNode;
}

/* Gives every node hanging from a field of a multifield slot the counts of
   the fields around it. */
void PropagateFieldCounts(struct lhsParseNode *node, int sb, int mb, int sa, int ma)
{
  // The top row of the tree is reached through "bottom" and each row through "right", so every
  // term learns the place of its field. A field without terms passes NULL and nothing happens.
  for (struct lhsParseNode *alt = node; alt != NULL; alt = alt->bottom) {
    for (struct lhsParseNode *n = alt; n != NULL; n = n->right) {
      n->singlefieldsBefore = sb;
      n->multifieldsBefore = mb;
      n->singlefieldsAfter = sa;
      n->multifieldsAfter = ma;
      n->withinMultifieldSlot = TRUE;
    }
  }
}

}  // namespace

extern "C" {

int AddPatternParser(const char *name, int priority, struct patternEntityRecord *entity,
                     int (*recognize)(struct symbolHashNode *),
                     struct lhsParseNode *(*parse)(const char *, struct token *),
                     int (*postAnalysis)(struct lhsParseNode *),
                     struct patternNodeHeader *(*addPattern)(struct lhsParseNode *),
                     void (*removePattern)(struct patternNodeHeader *),
                     struct expr *(*genJNConstant)(struct lhsParseNode *),
                     void (*replaceJNGetvar)(struct expr *, struct lhsParseNode *),
                     struct expr *(*genJNGetvar)(struct lhsParseNode *),
                     struct expr *(*genJNCompare)(struct lhsParseNode *, struct lhsParseNode *),
                     struct expr *(*genPNConstant)(struct lhsParseNode *),
                     void (*replacePNGetfield)(struct expr *, struct lhsParseNode *),
                     struct expr *(*genPNGetfield)(struct lhsParseNode *),
                     struct expr *(*genPNCompare)(struct lhsParseNode *, struct lhsParseNode *),
                     void (*returnUserData)(void *), void *(*copyUserData)(void *),
                     void (*markIRPattern)(struct patternNodeHeader *, int),
                     void (*incrementalReset)(void),
                     struct lhsParseNode *(*initialPattern)(void),
                     void (*codeReference)(void *, FILE *, int, int))
{
  // A full registry is refused before anything is allocated, so a failed call leaves no trace.
  if (NextPosition >= MAX_POSITIONS) return FALSE;

  struct patternParser *p = get_struct(patternParser);
  // Only the pointer is stored, so the string must outlive the registry.
  p->name = name;
  p->entity = entity;
  p->recognize = recognize;
  p->parse = parse;
  p->postAnalysis = postAnalysis;
  p->addPattern = addPattern;
  p->removePattern = removePattern;
  p->genJNConstant = genJNConstant;
  p->replaceJNGetvar = replaceJNGetvar;
  p->genJNGetvar = genJNGetvar;
  p->genJNCompare = genJNCompare;
  p->genPNConstant = genPNConstant;
  p->replacePNGetfield = replacePNGetfield;
  p->genPNGetfield = genPNGetfield;
  p->genPNCompare = genPNCompare;
  p->returnUserData = returnUserData;
  p->copyUserData = copyUserData;
  p->markIRPattern = markIRPattern;
  p->incrementalReset = incrementalReset;
  p->initialPattern = initialPattern;
  p->codeReference = codeReference;
  p->priority = priority;
  p->position = NextPosition;
  PatternParserArray[NextPosition] = p;
  NextPosition++;

  struct patternParser *last = NULL, *cur = ListOfPatternParsers;
  // The walk stops at the first kind whose priority is not higher, so among equals the newest goes
  // first. Adding priority 10 to a list of 20 and 10 places the new kind between the two.
  while ((cur != NULL) && (cur->priority > priority)) {
    last = cur;
    cur = cur->next;
  }
  p->next = cur;
  if (last == NULL) ListOfPatternParsers = p;
  else last->next = p;
  return TRUE;
}

struct patternParser *FindPatternParser(const char *name)
{
  for (struct patternParser *p = ListOfPatternParsers; p != NULL; p = p->next)
    if (strcmp(p->name, name) == 0) return p;
  return NULL;
}

struct patternParser *GetPatternParser(int position)
{
  // A position in range that was never registered also answers NULL, because the array starts out
  // zeroed.
  if ((position < 0) || (position >= MAX_POSITIONS)) return NULL;
  return PatternParserArray[position];
}

int GetNextPatternEntity(struct patternParser **theParser, struct patternEntity **theEntity)
{
  // A NULL parser starts the walk with the kind of highest priority. A NULL entity asks that kind
  // for its first one.
  if (*theParser == NULL) {
    *theParser = ListOfPatternParsers;
    *theEntity = NULL;
  } else if (theEntity == NULL) {
    VORLASystemFault("PATTERN", 1, 4);
    return FALSE;
  }

  while (*theParser != NULL) {
    struct patternEntityRecord *rec = (*theParser)->entity;
    // Kinds without entities, or without a way to step through them, are passed over.
    if ((rec != NULL) && (rec->base.getNextFunction != NULL)) {
      *theEntity = (struct patternEntity *) (*rec->base.getNextFunction)(*theEntity);
      // Parser and entity together are the cursor, and the caller hands both back unchanged to get
      // the next one. When a kind runs out, the entity is reset so that the next kind starts from
      // its beginning. At the end both are NULL, and another call would start over.
      if (*theEntity != NULL) return TRUE;
    }
    *theParser = (*theParser)->next;
    *theEntity = NULL;
  }
  return FALSE;
}

void DetachPattern(int position, struct patternNodeHeader *theHeader)
{
  struct patternParser *p = GetPatternParser(position);
  if (p == NULL) return;
  AlphaMemoryChanges++;
  // The index goes first, while the rows it refers to still exist. The header's pointers are
  // cleared before removePattern gets the header, so the callback does not meet flushed rows.
  IndexAlphaFlush(theHeader);
  FlushAlphaBetaMemory(theHeader->alphaMemory);
  theHeader->alphaMemory = NULL;
  theHeader->endOfQueue = NULL;
  if (p->removePattern != NULL) (*p->removePattern)(theHeader);
}

int PostPatternAnalysis(struct lhsParseNode *theLHS)
{
  // Patterns are linked through "bottom". The first callback that answers TRUE ends the walk, and
  // the patterns after it are not analysed.
  for (; theLHS != NULL; theLHS = theLHS->bottom) {
    if ((theLHS->type == PATTERN_CE) && (theLHS->patternType != NULL) &&
        (theLHS->patternType->postAnalysis != NULL)) {
      if ((*theLHS->patternType->postAnalysis)(theLHS)) return TRUE;
    }
  }
  return FALSE;
}

void PatternNodeHeaderToCode(FILE *fp, struct patternNodeHeader *theHeader, int imageID,
                             int maxIndices)
{
  // The values follow the field order of patternNodeHeader. Both memory pointers are written as
  // NULL, so the generated network starts with empty alpha memories.
  fprintf(fp, "{NULL,NULL,");
  if (theHeader->entryJoin == NULL) {
    fprintf(fp, "NULL,");
  } else {
    // Joins are spread over arrays of maxIndices elements, numbered from 1. With maxIndices 100, a
    // bsaveID of 250 gives array 3, element 50. The bsaveID must have been assigned before this is
    // called.
    fprintf(fp, "&%s%d_%d[%d],", DefruleCodeItem->arrayNames[2], imageID,
            (int) (theHeader->entryJoin->bsaveID / maxIndices) + 1,
            (int) (theHeader->entryJoin->bsaveID % maxIndices));
  }
  // The two fixed zeros stand for initialize and marked, which are not carried over.
  fprintf(fp, "%d,%d,%d,0,0,%d,%d}", theHeader->singlefieldNode, theHeader->multifieldNode,
          theHeader->stopNode, theHeader->beginSlot, theHeader->endSlot);
}

struct reservedPatternSymbol *AddReservedPatternSymbol(const char *theSymbol,
                                                        const char *reservedBy)
{
  struct reservedPatternSymbol *n = get_struct(reservedPatternSymbol);
  n->theSymbol = theSymbol;
  n->reservedBy = reservedBy;
  // New entries go to the front, so when a word is entered twice the later entry decides.
  n->next = ListOfReservedPatternSymbols;
  ListOfReservedPatternSymbols = n;
  return n;
}

int ReservedPatternSymbol(const char *theSymbol, const char *checkingConstruct)
{
  for (struct reservedPatternSymbol *n = ListOfReservedPatternSymbols; n != NULL; n = n->next) {
    if ((theSymbol[0] == n->theSymbol[0]) && (strcmp(theSymbol, n->theSymbol) == 0)) {
      // A word reserved by nobody in particular is refused to all, and so is any listed word when
      // the caller does not say who is asking. Otherwise only the construct that reserved it may
      // use it, so FALSE here means permitted.
      if ((n->reservedBy == NULL) || (checkingConstruct == NULL)) return TRUE;
      if (strcmp(checkingConstruct, n->reservedBy) == 0) return FALSE;
      return TRUE;
    }
  }
  return FALSE;
}

void ReservedPatternSymbolErrorMsg(const char *theSymbol, const char *usedAs)
{
  PrintErrorMessage("PATTERN", 1, TRUE, "The symbol %s has special meaning\nand may not be used as %s.\n",
                    theSymbol, usedAs);
}

// Reads one field when multifieldSlot is FALSE, and otherwise every field up to the closing
// parenthesis. A single field is returned as its own node; a multifield slot is returned as a
// wildcard node with the fields below it. NULL means failure, and an empty multifield slot is no
// failure: its node simply has nothing below.
struct lhsParseNode *RestrictionParse(const char *readSource, struct token *theToken,
                                      int multifieldSlot, struct symbolHashNode *theSlot,
                                      int slotNumber, struct constraintRecord *theConstraints,
                                      int position)
{
  struct lhsParseNode *topNode = NULL, *lastNode = NULL;
  int numberOfSingleFields = 0, numberOfMultifields = 0;
  int fuzzySlot = (theConstraints != NULL) && theConstraints->fuzzyValuesAllowed;
  int startPosition = position;

  while (theToken->type != RIGHT_PAREN) {
    struct lhsParseNode *nextNode;
    if ((theToken->type == SINGLEFIELD_WILDCARD) || (theToken->type == MULTIFIELD_WILDCARD)) {
      nextNode = GetLHSParseNode();
      nextNode->type = theToken->type;
      nextNode->negated = FALSE;
      GetToken(readSource, theToken);
    } else {
      int error = FALSE;
      nextNode = ConjuctiveRestrictionParse(readSource, theToken, theConstraints, fuzzySlot, &error);
      if (nextNode == NULL) {
        ReturnLHSParseNodes(topNode);
        return NULL;
      }
    }

    if ((theToken->type != RIGHT_PAREN) && multifieldSlot) {
      // The token just read is already in the pretty-print buffer, so it is taken back and written
      // again after a space. A closing parenthesis is left attached to the last field.
      PPBackup();
      SavePPBuffer(" ");
      SavePPBuffer(theToken->printForm);
    }

    // Only variables and wildcards arrive here, since a field of literals comes back under a
    // single-field wildcard.
    if ((nextNode->type == SINGLEFIELD_WILDCARD) || (nextNode->type == SINGLEFIELD_VARIABLE))
      numberOfSingleFields++;
    else
      numberOfMultifields++;

    nextNode->slot = theSlot;
    nextNode->slotNumber = slotNumber;
    nextNode->index = position++;

    if (!multifieldSlot) {
      if (theConstraints == NULL) {
        if (nextNode->type == SINGLEFIELD_VARIABLE) {
          // derivedConstraints marks the records made in this function. A record passed in by the
          // caller is shared without the mark.
          nextNode->constraints = GetConstraintRecord();
          nextNode->derivedConstraints = TRUE;
        } else {
          nextNode->constraints = NULL;
        }
      } else {
        nextNode->constraints = theConstraints;
      }
      // Only one field is read; the token after it is left for the caller to check.
      return nextNode;
    }

    if (lastNode == NULL) topNode = nextNode;
    else lastNode->right = nextNode;
    lastNode = nextNode;
  }

  if ((topNode == NULL) && !multifieldSlot) {
    SyntaxErrorMessage("defrule");
    return NULL;
  }

  for (struct lhsParseNode *f = topNode; f != NULL; f = f->right) {
    struct constraintRecord *tempConstraints;
    if (theConstraints == NULL) {
      if (f->type == SINGLEFIELD_VARIABLE) {
        f->constraints = GetConstraintRecord();
        f->derivedConstraints = TRUE;
      }
      continue;
    }
    // Each field gets a copy of its own. The limits on the number of fields describe the slot as a
    // whole, so in the copy they are replaced by an open range.
    tempConstraints = CopyConstraintRecord(theConstraints);
    ReturnExpression(tempConstraints->minFields);
    ReturnExpression(tempConstraints->maxFields);
    tempConstraints->minFields = GenConstant(SYMBOL, NegativeInfinity);
    tempConstraints->maxFields = GenConstant(SYMBOL, PositiveInfinity);
    f->derivedConstraints = TRUE;

    if ((f->type == MULTIFIELD_WILDCARD) || (f->type == MULTIFIELD_VARIABLE)) {
      struct constraintRecord *mf = GetConstraintRecord();
      SetConstraintType(MULTIFIELD, mf);
      mf->singlefieldsAllowed = FALSE;
      mf->multifield = tempConstraints;
      // The single fields use up part of the slot's maximum. With a maximum of 5 and "?a $?b ?c",
      // $?b may take at most 3. An unlimited maximum is left alone.
      if ((theConstraints->maxFields != NULL) && (theConstraints->maxFields->value != PositiveInfinity)) {
        ReturnExpression(mf->maxFields);
        mf->maxFields = GenConstant(INTEGER,
            AddLong((VORLA_INT) (ValueToLong(theConstraints->maxFields->value) - numberOfSingleFields)));
      }
      // A minimum can be passed on only when there is one multifield. With two, either may be
      // empty while the other makes up the number.
      if ((numberOfMultifields == 1) && (theConstraints->minFields != NULL) &&
          (theConstraints->minFields->value != NegativeInfinity)) {
        ReturnExpression(mf->minFields);
        mf->minFields = GenConstant(INTEGER,
            AddLong((VORLA_INT) (ValueToLong(theConstraints->minFields->value) - numberOfSingleFields)));
      }
      f->constraints = mf;
    } else {
      f->constraints = tempConstraints;
    }
  }

  struct lhsParseNode *slotNode = GetLHSParseNode();
  slotNode->type = MULTIFIELD_WILDCARD;
  slotNode->multifieldSlot = TRUE;
  slotNode->bottom = topNode;
  slotNode->slot = theSlot;
  slotNode->slotNumber = slotNumber;
  // The slot node shares the index of its first field, not the position reached after the last
  // one.
  slotNode->index = startPosition;
  slotNode->constraints = theConstraints;

  int sb = 0, mb = 0;
  for (struct lhsParseNode *f = topNode; f != NULL; f = f->right) {
    int isSingle = (f->type == SINGLEFIELD_WILDCARD) || (f->type == SINGLEFIELD_VARIABLE);
    // A field counts neither before nor after itself. In "?a $?b ?c" the totals are 2 single and 1
    // multifield, so $?b gets 1 single before, 1 single after and no multifields on either side.
    int sa = numberOfSingleFields - sb - (isSingle ? 1 : 0);
    int ma = numberOfMultifields - mb - (isSingle ? 0 : 1);
    f->singlefieldsBefore = sb;
    f->multifieldsBefore = mb;
    f->singlefieldsAfter = sa;
    f->multifieldsAfter = ma;
    f->withinMultifieldSlot = TRUE;
    PropagateFieldCounts(f->bottom, sb, mb, sa, ma);
    if (isSingle) sb++;
    else mb++;
  }
  return slotNode;
}

}  // extern "C"
