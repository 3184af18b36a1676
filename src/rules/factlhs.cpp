/*
 * factlhs.cpp: the parser of fact patterns in rule left-hand sides: ordered
 * patterns of implied deftemplates, template patterns slot by slot, the
 * single-slot form of fuzzy deftemplates, and the initial-fact pattern.
 */
#include "factlhs.h"

#include <string.h>

#include "constrnt.h"
#include "cstrcpsr.h"
#include "memory.h"
#include "moduldef.h"
#include "modulpsr.h"
#include "pattern.h"
#include "pprint.h"
#include "prntutil.h"
#include "reorder.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"
#include "tmpltdef.h"
#include "tmpltutl.h"

namespace {

// Turns the text of one fact pattern into a chain of parse nodes: a head that tests the relation
// name, then the field or slot nodes along its right links. FactPatternParse looks the name up and
// hands over to the ordered or the template parser, which both start from RelationNode. The head
// owns whatever has been linked to it, so releasing it drops the pattern built so far, and a
// failed parse returns NULL. Along the way tokens are taken back from the pretty-print buffer and
// saved again with the right spacing.
struct lhsParseNode *RelationNode(SYMBOL_HN *name, int index)
{
  struct lhsParseNode *first = GetLHSParseNode();
  first->type = SINGLEFIELD_WILDCARD;
  first->index = index;
  first->slotNumber = 1;
  first->bottom = GetLHSParseNode();
  first->bottom->type = SYMBOL;
  first->bottom->negated = FALSE;
  first->bottom->value = (void *) name;
  return first;
}

// Checks what one slot's restriction parsed to: a multifield value in a
// single-field slot (when singleField) or a slot not closed by its right
// parenthesis is reported, and both the node and the pattern so far are
// released. Returns whether the slot parsed cleanly.
bool SlotRestrictionClosed(struct lhsParseNode *node, struct lhsParseNode *head,
                           struct templateSlot *slot, int singleField, struct token *theToken)
{
  // The node is not linked to the head yet, so the two are released separately; after a false
  // result the caller must use neither.
  if (singleField && ((node->type == MULTIFIELD_VARIABLE) || (node->type == MULTIFIELD_WILDCARD))) {
    SingleFieldSlotCardinalityError(ValueToString(slot->slotName));
    ReturnLHSParseNodes(node);
    ReturnLHSParseNodes(head);
    return false;
  }
  if (theToken->type != RIGHT_PAREN) {
    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(theToken->printForm);
    SyntaxErrorMessage("deftemplate patterns");
    ReturnLHSParseNodes(node);
    ReturnLHSParseNodes(head);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

// No relation name is turned away here, since FactPatternParse can still create an implied
// deftemplate for a name it does not find.
int FactPatternParserFind(struct symbolHashNode *)
{
  return TRUE;
}

// On entry theToken holds the relation name; on success it holds the closing right parenthesis.
struct lhsParseNode *SequenceRestrictionParse(const char *readSource, struct token *theToken)
{
  // Must run before GetToken, which overwrites the name held in theToken.
  struct lhsParseNode *topNode = RelationNode((SYMBOL_HN *) theToken->value, -1);

  SavePPBuffer(" ");
  GetToken(readSource, theToken);
  // The relation name has to stand alone: in (foo|bar 1) the token after foo is a connective, so
  // the pattern is refused.
  if ((theToken->type == BAR_TOKEN) || (theToken->type == AMPERSAND_TOKEN)) {
    ReturnLHSParseNodes(topNode);
    SyntaxErrorMessage("the first field of a pattern");
    return NULL;
  }

  struct lhsParseNode *fields = RestrictionParse(readSource, theToken, TRUE, NULL, 1, NULL, 1);
  if (fields == NULL) {
    ReturnLHSParseNodes(topNode);
    return NULL;
  }
  // Linked before the parenthesis check, so that releasing topNode there releases the fields too.
  topNode->right = fields;

  if (theToken->type != RIGHT_PAREN) {
    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(theToken->printForm);
    ReturnLHSParseNodes(topNode);
    SyntaxErrorMessage("fact patterns");
    return NULL;
  }
  // With nothing below the first field node, as for (foo ), the parenthesis and the blank before
  // it are taken back and the parenthesis is saved alone, giving (foo).
  if (fields->bottom == NULL) {
    PPBackup();
    PPBackup();
    SavePPBuffer(")");
  }
  return topNode;
}

// Reads the rest of the pattern into a local token, so the caller's own token is not moved on to
// the closing parenthesis.
struct lhsParseNode *DeftemplateLHSParse(const char *readSource, struct deftemplate *theDeftemplate)
{
  struct token theToken;
  GetToken(readSource, &theToken);
  if ((theToken.type == BAR_TOKEN) || (theToken.type == AMPERSAND_TOKEN)) {
    SyntaxErrorMessage("deftemplate patterns");
    return NULL;
  }

  struct lhsParseNode *head = RelationNode(theDeftemplate->header.name, 0);
  // Cleared for each template pattern, so that a fuzzy deftemplate set by an earlier one does not
  // carry over.
  FuzzyDeftemplate = NULL;

  if (theDeftemplate->fuzzyTemplate != NULL) {
    FuzzyDeftemplate = theDeftemplate;
    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(theToken.printForm);
    // This form names no slot: the token after the template name already begins the restriction,
    // which applies to the first slot of the list and must be a single field.
    struct templateSlot *slot = theDeftemplate->slotList;
    struct lhsParseNode *node =
        RestrictionParse(readSource, &theToken, FALSE, slot->slotName, 1, slot->constraints, 0);
    if (node == NULL) {
      ReturnLHSParseNodes(head);
      return NULL;
    }
    if (!SlotRestrictionClosed(node, head, slot, TRUE, &theToken)) return NULL;
    head->right = node;
    return head;
  }

  struct lhsParseNode *last = NULL;
  // Each pass starts at a slot's left parenthesis and ends by reading the token after its right
  // one. A pattern without slots, such as (foo), skips the loop and returns the head alone.
  while (theToken.type != RIGHT_PAREN) {
    PPBackup();
    SavePPBuffer(" ");
    SavePPBuffer(theToken.printForm);
    if (theToken.type != LEFT_PAREN) {
      SyntaxErrorMessage("deftemplate patterns");
      ReturnLHSParseNodes(head);
      return NULL;
    }
    GetToken(readSource, &theToken);
    if (theToken.type != SYMBOL) {
      SyntaxErrorMessage("deftemplate patterns");
      ReturnLHSParseNodes(head);
      return NULL;
    }
    long position;
    struct templateSlot *slot =
        FindSlot(theDeftemplate, (SYMBOL_HN *) theToken.value, &position);
    if (slot == NULL) {
      InvalidDeftemplateSlotMessage(ValueToString(theToken.value),
                                    ValueToString(theDeftemplate->header.name));
      ReturnLHSParseNodes(head);
      return NULL;
    }
    // Compares name pointers with the slots linked so far: in (foo (a 1) (a 2)) the second a meets
    // the first one's node and is refused.
    for (struct lhsParseNode *n = head->right; n != NULL; n = n->right) {
      if (n->slot == slot->slotName) {
        AlreadyParsedErrorMessage("slot ", ValueToString(theToken.value));
        ReturnLHSParseNodes(head);
        return NULL;
      }
    }

    SavePPBuffer(" ");
    GetToken(readSource, &theToken);
    struct lhsParseNode *node;
    if (slot->multislot) {
      node = RestrictionParse(readSource, &theToken, TRUE, slot->slotName, position,
                              slot->constraints, 1);
    } else {
      node = RestrictionParse(readSource, &theToken, FALSE, slot->slotName, position,
                              slot->constraints, 0);
    }
    if (node == NULL) {
      ReturnLHSParseNodes(head);
      return NULL;
    }
    if (!SlotRestrictionClosed(node, head, slot, !slot->multislot, &theToken)) return NULL;
    if (slot->multislot && (node->bottom == NULL)) {
      PPBackup();
      PPBackup();
      SavePPBuffer(")");
    }
    // Appending at the end keeps the slots in the order they were written.
    if (last == NULL) head->right = node;
    else last->right = node;
    last = node;
    GetToken(readSource, &theToken);
  }
  return head;
}

struct lhsParseNode *FactPatternParse(const char *readSource, struct token *theToken)
{
  const char *name = ValueToString(theToken->value);
  if (FindModuleSeparator(name)) {
    IllegalModuleSpecifierMessage();
    return NULL;
  }

  int count;
  struct deftemplate *theDeftemplate = (struct deftemplate *) FindImportedConstruct(
      "deftemplate", NULL, name, &count, TRUE, NULL);
  if (count > 1) {
    AmbiguousReferenceErrorMessage("deftemplate", name);
    return NULL;
  }
  // A conflict is checked first because creating the implied deftemplate adds a new name to the
  // current module.
  if (theDeftemplate == NULL) {
    if (FindImportExportConflict("deftemplate", GetCurrentModule(), name)) {
      ImportExportConflictMessage("implied deftemplate", name, NULL, NULL);
      return NULL;
    }
    theDeftemplate = CreateImpliedDeftemplate((SYMBOL_HN *) theToken->value, TRUE);
  }

  // Covers both a deftemplate just created and an implied one found from earlier use.
  if (theDeftemplate->implied) return SequenceRestrictionParse(readSource, theToken);
  return DeftemplateLHSParse(readSource, theDeftemplate);
}

struct lhsParseNode *CreateInitialFactPattern(void)
{
  int count;
  struct deftemplate *theDeftemplate = (struct deftemplate *) FindImportedConstruct(
      "deftemplate", NULL, "initial-fact", &count, TRUE, NULL);
  if (theDeftemplate == NULL) {
    PrintWarningMessage("FACTLHS", 1, FALSE, "Creating implied initial-fact deftemplate in module %s.\n  You probably want to import this deftemplate from the MAIN module.\n",
                        GetDefmoduleName(GetCurrentModule()));
    CreateImpliedDeftemplate(AddSymbol("initial-fact"), FALSE);
  }
  // The node refers to the deftemplate by name only, so the pattern is the same whether it was
  // found or just created.
  return RelationNode(AddSymbol("initial-fact"), 0);
}

}  // extern "C"
