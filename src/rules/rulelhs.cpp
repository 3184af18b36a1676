/*
 * rulelhs.cpp: reads the conditional elements of a defrule up to "=>" into
 * an lhsParseNode tree, echoing them into the pretty-print buffer in the
 * layout ppdefrule shows: the leading declaration (salience, auto-focus,
 * certainty factor), and, or, not, exists, forall, logical, test CEs,
 * ?f <- pattern bindings and pattern CEs handed to their kind's parser.
 */
#include "rulelhs.h"

#include <string.h>

#include "agenda.h"
#include "cfdecl.h"
#include "evaluatn.h"
#include "expressn.h"
#include "exprnpsr.h"
#include "memory.h"
#include "miscfun.h"
#include "pattern.h"
#include "pprint.h"
#include "prntutil.h"
#include "reorder.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"

extern "C" {

// Turns the text of a rule's conditions into a tree and leaves the declaration's results in the
// globals below. ParseRuleLHS resets that state, lets LHSPattern read the first element, which
// alone may be a declaration, and has GroupPatterns gather the rest up to the arrow. LHSPattern
// chooses a parser by the first word; connected elements call GroupPatterns again for their
// members, so nesting is handled by recursion. Elements of one group are linked through bottom and
// members hang from right. Errors travel up through a shared flag that is set but not cleared on
// the way, and the tree is finally passed to ReorderPatterns.
int GlobalSalience = 0;
struct expr *SalienceExpression = NULL;
int GlobalAutoFocus = FALSE;
double GlobalCF = 1.0;
struct expr *CFExpression = NULL;

}

namespace {

// TRUE while the members of a not, exists or forall are being read; pattern-address bindings and
// the logical CE are refused then.
int WithinNotCE = FALSE;

struct lhsParseNode *LHSPattern(const char *readSource, int terminator, const char *terminatorText,
                                int *error, int allowDeclaration, struct token *firstToken,
                                const char *ruleName);
struct lhsParseNode *GroupPatterns(const char *readSource, int terminator,
                                   const char *terminatorText, int *error,
                                   const char *ruleName);

bool IsSymbol(struct token *t, const char *text)
{
  return (t->type == SYMBOL) && (strcmp(ValueToString(t->value), text) == 0);
}

// Frees both declaration expressions and clears the pointers, so a second call on the same error
// path, as when DeclarationParse fails inside ParseRuleLHS, finds nothing left to free.
void ReleaseDeclarations()
{
  ReturnExpression(SalienceExpression);
  ReturnExpression(CFExpression);
  SalienceExpression = NULL;
  CFExpression = NULL;
}

// Marks a whole list and descends into and, or and not nodes. No case is needed for exists and
// forall, since ConnectedPatternParse has already rewritten them into not and and nodes. The
// fields below a pattern CE are not marked.
void SetLogicalFlags(struct lhsParseNode *list)
{
  for (; list != NULL; list = list->bottom) {
    list->logical = TRUE;
    if ((list->type == AND_CE) || (list->type == OR_CE) || (list->type == NOT_CE))
      SetLogicalFlags(list->right);
  }
}

/* Parses the declaration's salience item; TRUE on error. */
bool ParseSalience(const char *readSource, const char *ruleName)
{
  SavePPBuffer(" ");
  struct expr *salience = ParseAtomOrExpression(readSource, NULL);
  if (salience == NULL) return true;
  if (MisplacedExpansion(salience)) {
    ReturnExpression(salience);
    return true;
  }
  // Clears an error left by earlier evaluation before the salience expression is evaluated during
  // parsing.
  SetEvaluationError(FALSE);
  DATA_OBJECT value;
  if (EvaluateExpression(salience, &value)) {
    SalienceInformationError(ruleName);
    ReturnExpression(salience);
    return true;
  }
  if (value.type != INTEGER) {
    SalienceNonIntegerError();
    ReturnExpression(salience);
    return true;
  }
  VORLA_INT n = ValueToLong(value.value);
  // Both limits are themselves allowed. The check is made on the wide integer, before the value is
  // narrowed to int below.
  if ((n > MAX_SALIENCE) || (n < MIN_SALIENCE)) {
    SalienceRangeError();
    ReturnExpression(salience);
    return true;
  }
  // A literal needs no later evaluation, so only its value is kept: 10 gives GlobalSalience 10 and
  // no expression. For (+ 5 5) GlobalSalience is also 10, but the expression is kept in
  // SalienceExpression.
  if (salience->type == INTEGER) {
    ReturnExpression(salience);
    SalienceExpression = NULL;
  } else {
    SalienceExpression = salience;
  }
  GlobalSalience = (int) n;
  return false;
}

/* Parses (declare (item ...) ...); TRUE on error. */
bool DeclarationParse(const char *readSource, const char *ruleName)
{
  struct token theToken;
  bool salienceParsed = false, autoFocusParsed = false, cfParsed = false;
  bool error = false;

  SavePPBuffer(" ");
  GetToken(readSource, &theToken);
  if (theToken.type != LEFT_PAREN) {
    SyntaxErrorMessage("declare statement");
    return true;
  }

  // Each pass starts at the item's name, with its opening parenthesis already consumed, and ends
  // after its closing one. Each kind of item may appear once, in any order.
  for (;;) {
    GetToken(readSource, &theToken);
    if (theToken.type != SYMBOL) {
      SyntaxErrorMessage("declare statement");
      error = true;
    } else if (strcmp(ValueToString(theToken.value), "salience") == 0) {
      if (salienceParsed) {
        AlreadyParsedErrorMessage("salience declaration", NULL);
        error = true;
      } else {
        salienceParsed = true;
        error = ParseSalience(readSource, ruleName);
      }
    } else if (strcmp(ValueToString(theToken.value), "auto-focus") == 0) {
      if (autoFocusParsed) {
        AlreadyParsedErrorMessage("auto-focus declaration", NULL);
        error = true;
      } else {
        autoFocusParsed = true;
        SavePPBuffer(" ");
        GetToken(readSource, &theToken);
        if (IsSymbol(&theToken, "TRUE")) GlobalAutoFocus = TRUE;
        else if (IsSymbol(&theToken, "FALSE")) GlobalAutoFocus = FALSE;
        else {
          SyntaxErrorMessage("auto-focus statement");
          error = true;
        }
      }
    } else if ((strcmp(ValueToString(theToken.value), "cf") == 0) ||
               (strcmp(ValueToString(theToken.value), "CF") == 0)) {
      if (cfParsed) {
        AlreadyParsedErrorMessage("certainty factor declaration", NULL);
        error = true;
      } else {
        cfParsed = true;
        int cfError = FALSE;
        // Failure is reported through cfError, not through the returned expression. Whatever was
        // returned is stored first, so that ReleaseDeclarations can free it if the flag is set.
        CFExpression = ParseDeclareUncertainty(readSource, ruleName, &cfError, &GlobalCF);
        if (cfError) error = true;
      }
    } else {
      SyntaxErrorMessage("declare statement");
      error = true;
    }

    if (error) {
      ReleaseDeclarations();
      return true;
    }

    GetToken(readSource, &theToken);
    // The offending token was echoed directly after the item, so it is taken back and written
    // again with a space before the syntax error is reported.
    if (theToken.type != RIGHT_PAREN) {
      PPBackup();
      SavePPBuffer(" ");
      SavePPBuffer(theToken.printForm);
      ReleaseDeclarations();
      SyntaxErrorMessage("declare statement");
      return true;
    }
    // A right parenthesis here closes the declare itself, and a left one opens another item, whose
    // echo is rewritten with a space in front. Any other token is an error.
    GetToken(readSource, &theToken);
    if (theToken.type == RIGHT_PAREN) break;
    if (theToken.type == LEFT_PAREN) {
      PPBackup();
      SavePPBuffer(" (");
      continue;
    }
    ReleaseDeclarations();
    SyntaxErrorMessage("declare statement");
    return true;
  }

  return false;
}

// Function0Parse reads the whole call including its own parentheses, which leaves the one that
// closes the test CE to be read here. The call is converted into parse nodes and then released, so
// the node does not depend on it.
struct lhsParseNode *TestPattern(const char *readSource, int *error)
{
  SavePPBuffer(" ");
  struct expr *call = Function0Parse(readSource);
  if (call == NULL) {
    *error = TRUE;
    return NULL;
  }
  struct lhsParseNode *node = GetLHSParseNode();
  node->type = TEST_CE;
  node->expression = ExpressionToLHSParseNodes(call);
  ReturnExpression(call);

  struct token theToken;
  GetToken(readSource, &theToken);
  if (theToken.type != RIGHT_PAREN) {
    SyntaxErrorMessage("test conditional element");
    *error = TRUE;
    ReturnLHSParseNodes(node);
    return NULL;
  }
  return node;
}

struct lhsParseNode *SimplePatternParse(const char *readSource, struct token *theToken,
                                        int *error)
{
  if (theToken->type != SYMBOL) {
    SyntaxErrorMessage("the first field of a pattern");
    *error = TRUE;
    return NULL;
  }
  // These two words are scanned as symbols, so they pass the type check above and must be turned
  // away before a pattern parser is asked about them.
  if (IsSymbol(theToken, "=") || IsSymbol(theToken, ":")) {
    SyntaxErrorMessage("the field field of a pattern");
    *error = TRUE;
    return NULL;
  }

  struct lhsParseNode *node = GetLHSParseNode();
  node->type = PATTERN_CE;
  node->negated = FALSE;

  struct patternParser *parser;
  // Parsers are asked in list order and the first to recognize the word takes the pattern, so the
  // order matters if two would accept it. Parsers without a recognize function are skipped.
  for (parser = ListOfPatternParsers; parser != NULL; parser = parser->next) {
    if ((parser->recognize != NULL) &&
        (*parser->recognize)((struct symbolHashNode *) theToken->value))
      break;
  }
  if (parser == NULL) {
    SyntaxErrorMessage("the field field of a pattern");
    *error = TRUE;
    ReturnLHSParseNodes(node);
    return NULL;
  }
  node->patternType = parser;
  // The kind's parser must consume the pattern up to and including its closing parenthesis.
  // Nothing here reads it, and one left over would be taken by GroupPatterns as the end of the
  // enclosing group.
  node->right = (*parser->parse)(readSource, theToken);
  if (node->right == NULL) {
    *error = TRUE;
    ReturnLHSParseNodes(node);
    return NULL;
  }
  // Must happen before the CE is linked to its neighbours: PropagatePatternType also follows
  // bottom and would otherwise overwrite the type of the CEs that follow.
  PropagatePatternType(node, parser);
  return node;
}

// Reads the arrow and the pattern after a variable and stores the variable's symbol in the value
// of the pattern CE, where TemplateOfFactVariable later looks for it.
struct lhsParseNode *AssignmentParse(const char *readSource, SYMBOL_HN *factAddress, int *error)
{
  if (WithinNotCE) {
    PrintErrorMessage("RULELHS", 2, TRUE, "A pattern CE cannot be bound to a pattern-address within a not CE\n");
    *error = TRUE;
    return NULL;
  }

  struct token theToken;
  SavePPBuffer(" ");
  GetToken(readSource, &theToken);
  if (!IsSymbol(&theToken, "<-")) {
    SyntaxErrorMessage("binding patterns");
    *error = TRUE;
    return NULL;
  }
  SavePPBuffer(" ");
  GetToken(readSource, &theToken);
  if (theToken.type != LEFT_PAREN) {
    SyntaxErrorMessage("binding patterns");
    *error = TRUE;
    return NULL;
  }
  GetToken(readSource, &theToken);
  struct lhsParseNode *node = SimplePatternParse(readSource, &theToken, error);
  // The test relies on the flag being FALSE on entry, which holds because parsing stops at the
  // first error.
  if (*error) return NULL;
  node->value = (void *) factAddress;
  return node;
}

struct lhsParseNode *ConnectedPatternParse(const char *readSource, struct token *theToken,
                                           int *error, const char *ruleName)
{
  const char *word = ValueToString(theToken->value);
  int connector;
  bool isLogical = false;
  const char *errorText;

  // Five columns is the width of "(and " and "(not "; the or case writes two spaces to reach the
  // same column. The other connectors are longer and start their members on a new line. Each way
  // out must undo this indent.
  IncrementIndentDepth(5);
  if (strcmp(word, "or") == 0) {
    connector = OR_CE;
    errorText = "the or conditional element";
    SavePPBuffer("  ");
  } else if (strcmp(word, "and") == 0) {
    connector = AND_CE;
    errorText = "the and conditional element";
    SavePPBuffer(" ");
  } else if (strcmp(word, "not") == 0) {
    connector = NOT_CE;
    errorText = "the not conditional element";
    SavePPBuffer(" ");
  } else if (strcmp(word, "exists") == 0) {
    connector = EXISTS_CE;
    errorText = "the exists conditional element";
    PPCRAndIndent();
  } else if (strcmp(word, "forall") == 0) {
    connector = FORALL_CE;
    errorText = "the forall conditional element";
    PPCRAndIndent();
  } else {
    connector = AND_CE;
    isLogical = true;
    errorText = "the logical conditional element";
    PPCRAndIndent();
  }

  if (isLogical && WithinNotCE) {
    PrintErrorMessage("RULELHS", 1, TRUE, "The logical CE cannot be used within a not/exists/forall CE.\n");
    *error = TRUE;
    DecrementIndentDepth(5);
    return NULL;
  }

  // The old value is saved and restored rather than reset to FALSE, so that leaving an inner not
  // does not lift the restriction while an outer one is still being read.
  int saveWithinNot = WithinNotCE;
  if ((connector == NOT_CE) || (connector == EXISTS_CE) || (connector == FORALL_CE))
    WithinNotCE = TRUE;
  struct lhsParseNode *members = GroupPatterns(readSource, RIGHT_PAREN, ")", error, ruleName);
  WithinNotCE = saveWithinNot;
  DecrementIndentDepth(5);

  if (*error) {
    ReturnLHSParseNodes(members);
    return NULL;
  }

  if (isLogical) SetLogicalFlags(members);

  int count = 0;
  for (struct lhsParseNode *m = members; m != NULL; m = m->bottom) count++;

  // An empty group is refused for each connector, a not takes exactly one member, and a forall
  // needs at least two: the condition and what must hold for it.
  if ((count == 0) || ((connector == NOT_CE) && (count > 1)) ||
      ((connector == FORALL_CE) && (count == 1))) {
    SyntaxErrorMessage(errorText);
    ReturnLHSParseNodes(members);
    *error = TRUE;
    return NULL;
  }

  // An and, or or logical group around a single CE needs no node of its own, so the member is
  // returned directly.
  if (((connector == AND_CE) || (connector == OR_CE)) && (count == 1)) {
    members->logical = isLogical ? TRUE : FALSE;
    return members;
  }

  struct lhsParseNode *node = GetLHSParseNode();
  node->logical = isLogical;
  if ((connector == AND_CE) || (connector == OR_CE) || (connector == NOT_CE)) {
    node->type = (short) connector;
    node->right = members;
  } else if (connector == EXISTS_CE) {
    // An exists becomes a double negation: (exists A) gives not(not A), and (exists A B) gives
    // not(not(and A B)). The extra and node is needed because a not holds one member.
    node->type = NOT_CE;
    struct lhsParseNode *inner = GetLHSParseNode();
    inner->type = NOT_CE;
    inner->logical = isLogical;
    node->right = inner;
    if (count == 1) {
      inner->right = members;
    } else {
      struct lhsParseNode *andNode = GetLHSParseNode();
      andNode->type = AND_CE;
      andNode->logical = isLogical;
      andNode->right = members;
      inner->right = andNode;
    }
  } else {
    /* forall M1 M2 ... = not (and M1 (not (and M2 ...))) */
    node->type = NOT_CE;
    struct lhsParseNode *andNode = GetLHSParseNode();
    andNode->type = AND_CE;
    andNode->logical = isLogical;
    node->right = andNode;
    struct lhsParseNode *first = members;
    struct lhsParseNode *rest = members->bottom;
    andNode->right = first;
    struct lhsParseNode *notNode = GetLHSParseNode();
    notNode->type = NOT_CE;
    notNode->logical = isLogical;
    // Cuts the first member off from the others and puts the inner not in their place. With A B C
    // the result is not(and A (not(and B C))); with only A B the inner and is left out, giving
    // not(and A (not B)).
    first->bottom = notNode;
    if (count == 2) {
      notNode->right = rest;
    } else {
      struct lhsParseNode *andRest = GetLHSParseNode();
      andRest->type = AND_CE;
      andRest->logical = isLogical;
      andRest->right = rest;
      notNode->right = andRest;
    }
  }
  return node;
}

// Reads one element. A NULL result without an error means that the terminator was reached or that
// a declaration was parsed, and callers tell the two apart by whether they allowed a declaration.
// A token already read by the caller is passed in firstToken and used instead of reading a new
// one.
struct lhsParseNode *LHSPattern(const char *readSource, int terminator, const char *terminatorText,
                                int *error, int allowDeclaration, struct token *firstToken,
                                const char *ruleName)
{
  struct token theToken;
  if (firstToken == NULL) GetToken(readSource, &theToken);
  else CopyToken(&theToken, firstToken);

  if (theToken.type == LEFT_PAREN) {
    GetToken(readSource, &theToken);
    if (theToken.type != SYMBOL) {
      SyntaxErrorMessage("the first field of a pattern");
      *error = TRUE;
      return NULL;
    }
    const char *word = ValueToString(theToken.value);
    // Where declarations are not allowed, the word declare falls through and is looked up like any
    // other pattern name.
    if (allowDeclaration && (strcmp(word, "declare") == 0)) {
      if (ruleName == NULL) {
        VORLASystemError("RULELHS", 1);
        *error = TRUE;
        return NULL;
      }
      if (DeclarationParse(readSource, ruleName)) *error = TRUE;
      return NULL;
    }
    if (strcmp(word, "test") == 0) return TestPattern(readSource, error);
    if ((strcmp(word, "and") == 0) || (strcmp(word, "logical") == 0) ||
        (strcmp(word, "not") == 0) || (strcmp(word, "exists") == 0) ||
        (strcmp(word, "forall") == 0) || (strcmp(word, "or") == 0))
      return ConnectedPatternParse(readSource, &theToken, error, ruleName);
    return SimplePatternParse(readSource, &theToken, error);
  }

  if (theToken.type == SINGLEFIELD_VARIABLE)
    return AssignmentParse(readSource, (SYMBOL_HN *) theToken.value, error);

  // For a parenthesis the token type is enough, but any word has the type SYMBOL, so the text must
  // match too before it counts as the arrow.
  if ((theToken.type == terminator) &&
      ((terminator != SYMBOL) || (strcmp(ValueToString(theToken.value), terminatorText) == 0)))
    return NULL;

  SyntaxErrorMessage("defrule");
  *error = TRUE;
  return NULL;
}

// Links elements through bottom until the terminator is read and returns the first, or NULL for an
// empty group. On an error it frees what it has gathered, so the caller receives nothing to
// release.
struct lhsParseNode *GroupPatterns(const char *readSource, int terminator,
                                   const char *terminatorText, int *error,
                                   const char *ruleName)
{
  struct lhsParseNode *first = NULL, *last = NULL;
  for (;;) {
    struct lhsParseNode *node =
        LHSPattern(readSource, terminator, terminatorText, error, FALSE, NULL, ruleName);
    if (*error) {
      ReturnLHSParseNodes(first);
      return NULL;
    }
    if (node == NULL) break;
    if (last == NULL) first = node;
    else last->bottom = node;
    last = node;
    PPCRAndIndent();
  }
  // Takes back the echoed terminator and the line break written after the last member, so that a
  // closing parenthesis follows that member directly. The arrow gets a line of its own instead.
  PPBackup();
  PPBackup();
  if (terminator != RIGHT_PAREN) PPCRAndIndent();
  SavePPBuffer(terminatorText);
  return first;
}

}  // namespace

extern "C" {

// Walks right in a loop and recurses into bottom and expression, so it reaches each node below and
// beside the start. Callers must pass a node whose bottom does not yet lead to unrelated CEs.
void PropagatePatternType(struct lhsParseNode *theLHS, struct patternParser *theParser)
{
  for (; theLHS != NULL; theLHS = theLHS->right) {
    theLHS->patternType = theParser;
    if (theLHS->bottom != NULL) PropagatePatternType(theLHS->bottom, theParser);
    if (theLHS->expression != NULL) PropagatePatternType(theLHS->expression, theParser);
  }
}

// Searches only the list linked through bottom, without entering and, or or not nodes, and
// compares the variable by symbol address. The first pattern bound to it decides: its relation
// field must hold one plain, unnegated symbol with no further constraint attached, or the result
// is NULL.
struct symbolHashNode *TemplateOfFactVariable(struct symbolHashNode *factVariable, void *theLHS)
{
  for (struct lhsParseNode *ce = (struct lhsParseNode *) theLHS; ce != NULL; ce = ce->bottom) {
    if ((ce->type != PATTERN_CE) || (ce->value != (void *) factVariable)) continue;
    struct lhsParseNode *relation = ce->right;
    if ((relation != NULL) && (relation->bottom != NULL) && (relation->bottom->type == SYMBOL) &&
        (relation->bottom->right == NULL) && (relation->bottom->bottom == NULL) &&
        !relation->bottom->negated)
      return (struct symbolHashNode *) relation->bottom->value;
    return NULL;
  }
  return NULL;
}

struct lhsParseNode *ParseRuleLHS(const char *readSource, struct token *theToken,
                                  const char *ruleName)
{
  // Defaults for a rule without a declaration. The expression pointers are overwritten, not freed,
  // so expressions left by an earlier rule must have been taken over by then.
  GlobalSalience = 0;
  SalienceExpression = NULL;
  GlobalAutoFocus = FALSE;
  GlobalCF = 1.0;
  CFExpression = NULL;
  FuzzyDeftemplate = NULL;
  WithinNotCE = FALSE;
  SetIndentDepth(3);

  struct lhsParseNode *theLHS = NULL;
  int error = FALSE;

  // If the arrow comes first, the rule has no conditions and an empty tree goes on to
  // ReorderPatterns.
  if (!IsSymbol(theToken, "=>")) {
    struct lhsParseNode *first =
        LHSPattern(readSource, SYMBOL, "=>", &error, TRUE, theToken, ruleName);
    if (error) {
      ReleaseDeclarations();
      return NULL;
    }
    PPCRAndIndent();
    struct lhsParseNode *rest = GroupPatterns(readSource, SYMBOL, "=>", &error, ruleName);
    if (error) {
      ReturnLHSParseNodes(first);
      ReleaseDeclarations();
      return NULL;
    }
    // With no error, first is NULL only when the first element was a declaration, which adds no
    // node; the tree then starts with the rest.
    if (first != NULL) {
      first->bottom = rest;
      theLHS = first;
    } else {
      theLHS = rest;
    }
  }

  return ReorderPatterns(theLHS, NULL);
}

}  // extern "C"
