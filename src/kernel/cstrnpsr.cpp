/*
 * cstrnpsr.cpp: the parser of a slot's constraint attributes (type, range,
 * cardinality and the eight allowed-... lists). The slot parser owns the
 * loop over the attributes and calls ParseStandardConstraint for each one
 * StandardConstraint recognises, then CheckConstraintParseConflicts on the
 * finished record. Each reader echoes what it reads into the pretty-print
 * buffer with single blanks between tokens. OverlayConstraint copies an
 * inherited slot's constraints for the attributes a slot does not give.
 */
#include "cstrnpsr.h"

#include "constrct.h"
#include "cstrnchk.h"
#include "cstrnutl.h"
#include "expressn.h"
#include "memory.h"
#include "moduldef.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"
#include "scanner.h"
#include "symbol.h"

#include <cstring>
#include <string>

namespace {

// Pairs a type word as it is written in a type attribute with the type code that stands for it.
struct TypeName
  {
   const char *name;
   int code;
  };

// TypeCodeOfName searches this table, so a word missing here is a syntax error in a type
// attribute. LEXEME, NUMBER and INSTANCE have codes of their own rather than being expanded here,
// and FUZZY-VALUE is present because ParseTypeAttribute recognises it by its code.
const TypeName TypeNames[] =
  {
   { "SYMBOL", SYMBOL },
   { "STRING", STRING },
   { "LEXEME", LEXEME_TYPE },
   { "INTEGER", INTEGER },
   { "FLOAT", FLOAT },
   { "NUMBER", NUMBER_TYPE },
   { "INSTANCE-NAME", INSTANCE_NAME },
   { "INSTANCE-ADDRESS", INSTANCE_ADDRESS },
   { "INSTANCE", INSTANCE_TYPE },
   { "EXTERNAL-ADDRESS", EXTERNAL_ADDRESS },
   { "FACT-ADDRESS", FACT_ADDRESS },
   { "FUZZY-VALUE", FUZZY_VALUE },
  };

// Scans TypeNames with an exact, case-sensitive match. The result -1 means the word is no type,
// and ParseTypeAttribute tests for it with a value below zero, so codes in the table must not be
// negative.
int TypeCodeOfName(const char *name)
  {
   for (const TypeName &t : TypeNames)
     if (strcmp(t.name, name) == 0) return t.code;
   return -1;
  }

// The values serve as indexes into AttributeNames, so both lists must keep the same order.
// ATTR_NONE must stay last: it is the number of names as well as the answer for an unknown word.
enum Attribute
  {
   ATTR_TYPE, ATTR_RANGE, ATTR_CARDINALITY,
   ATTR_ALLOWED_SYMBOLS, ATTR_ALLOWED_STRINGS, ATTR_ALLOWED_LEXEMES,
   ATTR_ALLOWED_INTEGERS, ATTR_ALLOWED_FLOATS, ATTR_ALLOWED_NUMBERS,
   ATTR_ALLOWED_INSTANCE_NAMES, ATTR_ALLOWED_VALUES, ATTR_NONE
  };

// Indexed by Attribute. A new attribute needs an entry at the same position in both lists, and
// also a case in Seen and MarkSeen, or a repeat of it would go unnoticed.
const char *const AttributeNames[] =
  {
   "type", "range", "cardinality",
   "allowed-symbols", "allowed-strings", "allowed-lexemes",
   "allowed-integers", "allowed-floats", "allowed-numbers",
   "allowed-instance-names", "allowed-values"
  };

// Turns the position of the matching name into the enumerator. For example "cardinality" stands at
// index 2, which is ATTR_CARDINALITY. The loop ends before ATTR_NONE, so it stays within the
// table.
Attribute AttributeOfName(const char *name)
  {
   for (int i = 0; i < ATTR_NONE; i++)
     if (strcmp(AttributeNames[i], name) == 0) return (Attribute) i;
   return ATTR_NONE;
  }

// Maps an enumerator to its field in the parse record, so that FirstSeen and
// ParseStandardConstraint can treat the marks uniformly. ATTR_NONE counts as not seen.
int Seen(const CONSTRAINT_PARSE_RECORD *pc, Attribute a)
  {
   switch (a)
     {
      case ATTR_TYPE: return pc->type;
      case ATTR_RANGE: return pc->range;
      case ATTR_CARDINALITY: return pc->cardinality;
      case ATTR_ALLOWED_SYMBOLS: return pc->allowedSymbols;
      case ATTR_ALLOWED_STRINGS: return pc->allowedStrings;
      case ATTR_ALLOWED_LEXEMES: return pc->allowedLexemes;
      case ATTR_ALLOWED_INTEGERS: return pc->allowedIntegers;
      case ATTR_ALLOWED_FLOATS: return pc->allowedFloats;
      case ATTR_ALLOWED_NUMBERS: return pc->allowedNumbers;
      case ATTR_ALLOWED_INSTANCE_NAMES: return pc->allowedInstanceNames;
      case ATTR_ALLOWED_VALUES: return pc->allowedValues;
      default: return FALSE;
     }
  }

// The counterpart of Seen, and its cases must match those of Seen. A mark is set here and not
// taken back; InitializeConstraintParseRecord is what clears the marks.
void MarkSeen(CONSTRAINT_PARSE_RECORD *pc, Attribute a)
  {
   switch (a)
     {
      case ATTR_TYPE: pc->type = TRUE; break;
      case ATTR_RANGE: pc->range = TRUE; break;
      case ATTR_CARDINALITY: pc->cardinality = TRUE; break;
      case ATTR_ALLOWED_SYMBOLS: pc->allowedSymbols = TRUE; break;
      case ATTR_ALLOWED_STRINGS: pc->allowedStrings = TRUE; break;
      case ATTR_ALLOWED_LEXEMES: pc->allowedLexemes = TRUE; break;
      case ATTR_ALLOWED_INTEGERS: pc->allowedIntegers = TRUE; break;
      case ATTR_ALLOWED_FLOATS: pc->allowedFloats = TRUE; break;
      case ATTR_ALLOWED_NUMBERS: pc->allowedNumbers = TRUE; break;
      case ATTR_ALLOWED_INSTANCE_NAMES: pc->allowedInstanceNames = TRUE; break;
      case ATTR_ALLOWED_VALUES: pc->allowedValues = TRUE; break;
      default: break;
     }
  }

/* The first of the given attributes that the slot has, or NULL. */
const char *FirstSeen(const CONSTRAINT_PARSE_RECORD *pc, std::initializer_list<Attribute> order)
  {
   // The caller's order decides which attribute an error message names when several are present.
   for (Attribute a : order)
     if (Seen(pc, a)) return AttributeNames[a];
   return NULL;
  }

// Builds the place named in the message from the keyword, for example "allowed-symbols attribute".
void AttributeSyntaxError(const char *keyword)
  {
   std::string place = std::string(keyword) + " attribute";
   SyntaxErrorMessage(place.c_str());
  }

void CannotCombineErrorMessage(const char *attribute1, const char *attribute2)
  {
   PrintErrorMessage("CSTRNPSR", 3, TRUE, "The %s attribute cannot be used\nin conjunction with the %s attribute.\n",
                     attribute1, attribute2);
  }

void NextToken(const char *readSource, struct token *theToken)
  {
   // The blank has to be saved before the token is read, because GetToken adds the token's own
   // text to the echo. CloseEcho relies on this order.
   SavePPBuffer(" ");
   GetToken(readSource, theToken);
  }

/* Tidies the echo at the closing parenthesis: the blank before it goes. */
void CloseEcho(void)
  {
   // One backup removes the parenthesis that was just echoed and the other removes the blank saved
   // before it; then the parenthesis is put back alone. This is right only directly after
   // NextToken has read the closing parenthesis, with nothing else saved in between.
   PPBackup();
   PPBackup();
   SavePPBuffer(")");
  }

// The token's value holds the variable name without the question mark, hence the comparison with
// plain VARIABLE. Another variable, such as ?x, gives FALSE and ends up as a syntax error in the
// callers.
int IsVariableKeyword(const struct token *theToken)
  {
   return (theToken->type == SINGLEFIELD_VARIABLE) &&
          (strcmp(ValueToString(theToken->value), "VARIABLE") == 0);
  }

// Releases the old list before the new constant takes its place, so the caller must hold no other
// pointer into the old list. The list is passed by address so that the field in the constraint
// record itself changes.
void ReplaceList(struct expr **list, int type, void *value)
  {
   ReturnExpression(*list);
   *list = GenConstant(type, value);
  }

/* The deftemplate named after FUZZY-VALUE, looked up as the deftemplate
   kind's own find function does for qualified names and through the
   imports of the current module otherwise. */
void *FindFuzzyDeftemplate(const char *name, int *ambiguous)
  {
   *ambiguous = FALSE;
   // A qualified name already states its module, so the search through imports, and with it the
   // test for ambiguity, is skipped.
   if (FindModuleSeparator(name) != 0)
     {
      struct construct *kind = FindConstruct("deftemplate");
      if ((kind == NULL) || (kind->findFunction == NULL)) return NULL;
      return (*kind->findFunction)(name);
     }

   // The search reports how many constructs matched. More than one match returns NULL with the
   // ambiguous flag set, so the caller must test the flag before NULL to give the right message.
   int count = 0;
   void *found = FindImportedConstruct("deftemplate", NULL, name, &count, TRUE, NULL);
   if (count > 1)
     {
      *ambiguous = TRUE;
      return NULL;
     }
   return found;
  }

// Handles the rest of a type attribute once the word FUZZY-VALUE has been read: one deftemplate
// name, then the closing parenthesis. The deftemplate becomes the single entry of the restriction
// list. On success the parenthesis has been consumed and the echo tidied, so the caller returns
// this result directly.
int ParseFuzzyValueType(const char *readSource, CONSTRAINT_RECORD *c,
                        CONSTRAINT_PARSE_RECORD *pc, int multipleValuesAllowed)
  {
   struct token inputToken;

   if (multipleValuesAllowed)
     {
      SyntaxErrorMessage("type FUZZY-VALUE (not allowed in multifield)");
      return FALSE;
     }

   // pc->type is not part of this test, since ParseStandardConstraint marks an attribute only
   // after its reader returns and turns away a second type attribute before coming here.
   if (pc->range || pc->cardinality || pc->allowedSymbols || pc->allowedStrings ||
       pc->allowedLexemes || pc->allowedFloats || pc->allowedIntegers ||
       pc->allowedNumbers || pc->allowedValues || pc->allowedInstanceNames)
     {
      SyntaxErrorMessage("The 'type FUZZY-VALUE' attribute cannot be used \nwith any other attribute");
      return FALSE;
     }

   // A type named earlier in the same attribute is not yet visible in pc, so the record's own
   // flags are examined as well. The restriction list must be empty too, because it is about to be
   // replaced by the deftemplate.
   if (c->symbolsAllowed || c->stringsAllowed || c->floatsAllowed || c->integersAllowed ||
       c->instanceNamesAllowed || c->instanceAddressesAllowed ||
       c->externalAddressesAllowed || c->factAddressesAllowed ||
       (c->restrictionList != NULL) || c->anyRestriction || c->symbolRestriction ||
       c->stringRestriction || c->floatRestriction || c->integerRestriction ||
       c->instanceNameRestriction)
     {
      SyntaxErrorMessage("'type FUZZY-VALUE' \n(attribute cannot be used with any other attribute");
      return FALSE;
     }

   NextToken(readSource, &inputToken);
   if (inputToken.type != SYMBOL)
     {
      SyntaxErrorMessage("type attribute \n(expecting fuzzy deftemplate name)");
      return FALSE;
     }

   const char *name = ValueToString(inputToken.value);
   int ambiguous;
   void *theDeftemplate = FindFuzzyDeftemplate(name, &ambiguous);
   if (ambiguous)
     {
      AmbiguousReferenceErrorMessage("deftemplate", name);
      return FALSE;
     }
   if (theDeftemplate == NULL)
     {
      SyntaxErrorMessage("type attribute \n(expecting fuzzy deftemplate name)");
      return FALSE;
     }
   const char *moduleName = GetConstructModuleName(theDeftemplate);
   const char *plainName = GetConstructNameString(theDeftemplate);
   // An unqualified name is echoed with its module, so the printed form does not depend on which
   // module is current. If temp is found in MAIN, the echoed temp is backed out and MAIN::temp
   // saved instead. This must happen before the next token is read, while the name is still the
   // last thing in the echo.
   if ((FindModuleSeparator(name) == 0) && (moduleName != NULL) && (plainName != NULL))
     {
      std::string qualified = std::string(moduleName) + "::" + plainName;
      PPBackup();
      SavePPBuffer(qualified.c_str());
     }
   if (c->fuzzyValuesAllowed)
     {
      SyntaxErrorMessage("type attribute \n(type FUZZY-VALUE cannot be specified more than once)");
      return FALSE;
     }

   // The record is changed before the closing parenthesis is checked, so a FALSE result from the
   // check below leaves it holding the fuzzy type.
   c->fuzzyValuesAllowed = TRUE;
   c->fuzzyValueRestriction = TRUE;
   c->anyAllowed = FALSE;
   ReturnExpression(c->restrictionList);
   // The list entry keeps the deftemplate itself rather than its name. Its type, DEFTEMPLATE_PTR,
   // is what OverlayConstraint later uses to pick it out of an inherited list.
   c->restrictionList = GenConstant(DEFTEMPLATE_PTR, theDeftemplate);

   NextToken(readSource, &inputToken);
   if (inputToken.type != RIGHT_PAREN)
     {
      SyntaxErrorMessage("type attribute \n(expecting ')' after fuzzy deftemplate name)");
      return FALSE;
     }
   CloseEcho();
   return TRUE;
  }

// Reads either one or more type words or ?VARIABLE alone. Each type word goes through
// SetConstraintType; ?VARIABLE leaves the type flags of the record as they were. The two local
// flags keep the forms apart and also reveal an empty attribute.
int ParseTypeAttribute(const char *readSource, CONSTRAINT_RECORD *c,
                       CONSTRAINT_PARSE_RECORD *pc, int multipleValuesAllowed)
  {
   struct token inputToken;
   int typeParsed = FALSE, variableParsed = FALSE;

   NextToken(readSource, &inputToken);
   while (inputToken.type != RIGHT_PAREN)
     {
      if (inputToken.type == SYMBOL)
        {
         // Catches a type word after ?VARIABLE. The opposite order, (type SYMBOL ?VARIABLE), is
         // caught in the variable branch through typeParsed.
         if (variableParsed)
           {
            SyntaxErrorMessage("type attribute");
            return FALSE;
           }
         int theType = TypeCodeOfName(ValueToString(inputToken.value));
         if (theType < 0)
           {
            SyntaxErrorMessage("type attribute");
            return FALSE;
           }
         // The fuzzy reader consumes the closing parenthesis itself, so control must leave the
         // loop here instead of reading another token.
         if (theType == FUZZY_VALUE)
           return ParseFuzzyValueType(readSource, c, pc, multipleValuesAllowed);
         // A nonzero result is an error here, unlike the parsing functions in which FALSE means
         // failure.
         if (SetConstraintType(theType, c))
           {
            SyntaxErrorMessage("type attribute");
            return FALSE;
           }
         // Naming a type ends the state in which any type is accepted.
         // CheckConstraintParseConflicts compares types with the value restrictions only when this
         // flag is off.
         c->anyAllowed = FALSE;
         typeParsed = TRUE;
        }
      else if (inputToken.type == SINGLEFIELD_VARIABLE)
        {
         if (! IsVariableKeyword(&inputToken) || typeParsed || variableParsed)
           {
            SyntaxErrorMessage("type attribute");
            return FALSE;
           }
         variableParsed = TRUE;
        }
      else
        {
         SyntaxErrorMessage("type attribute");
         return FALSE;
        }
      NextToken(readSource, &inputToken);
     }

   CloseEcho();
   // Reached with both flags off only when the attribute was empty, as in (type).
   if (! typeParsed && ! variableParsed)
     {
      SyntaxErrorMessage("type attribute");
      return FALSE;
     }
   return TRUE;
  }

/* One bound of a range or cardinality: a number replaces the list, the
   word ?VARIABLE keeps what the record has. Field counts are whole and
   never negative. */
int ParseBound(const char *readSource, const char *keyword, int isRange, struct expr **list,
               struct token *theToken)
  {
   NextToken(readSource, theToken);
   // A float given for a cardinality does not enter this branch and is no variable either, so it
   // falls through to the syntax error at the end.
   if ((theToken->type == INTEGER) || ((theToken->type == FLOAT) && isRange))
     {
      // For example (cardinality -1 3) fails here, while (range -1 3) is accepted.
      if (! isRange && (ValueToLong(theToken->value) < 0))
        {
         AttributeSyntaxError(keyword);
         return FALSE;
        }
      ReplaceList(list, theToken->type, theToken->value);
      return TRUE;
     }
   if (IsVariableKeyword(theToken)) return TRUE;
   AttributeSyntaxError(keyword);
   return FALSE;
  }

// Reads range and cardinality alike; the keyword selects which pair of lists in the record is
// filled. Both bounds must be present, each a number or ?VARIABLE. Values are stored as they are
// read, so a failure further on leaves the record changed.
int ParseRangeCardinalityAttribute(const char *readSource, CONSTRAINT_RECORD *c,
                                   CONSTRAINT_PARSE_RECORD *pc, const char *keyword,
                                   int multipleValuesAllowed)
  {
   struct token inputToken;
   int isRange = (strcmp(keyword, "range") == 0);

   if (c->fuzzyValuesAllowed)
     {
      CannotCombineErrorMessage("range/cardinality", "type FUZZY-VALUE");
      return FALSE;
     }

   // The mark is set even if the checks below fail. ParseStandardConstraint sets the same mark
   // again after the return, which changes nothing.
   MarkSeen(pc, isRange ? ATTR_RANGE : ATTR_CARDINALITY);

   if (! isRange && ! multipleValuesAllowed)
     {
      PrintErrorMessage("CSTRNPSR", 5, TRUE, "The cardinality attribute can only be used with multifield slots.\n");
      return FALSE;
     }

   if (isRange)
     {
      // A range excludes only the lists that may hold numbers, so it can stand beside
      // allowed-symbols, for instance. ParseAllowedValuesAttribute makes the same test for the
      // opposite order of the two attributes.
      const char *other = FirstSeen(pc, { ATTR_ALLOWED_VALUES, ATTR_ALLOWED_INTEGERS,
                                          ATTR_ALLOWED_FLOATS, ATTR_ALLOWED_NUMBERS });
      if (other != NULL)
        {
         CannotCombineErrorMessage("range", other);
         return FALSE;
        }
     }

   // These point at the record's fields, so that ParseBound can replace the lists in place.
   struct expr **minList = isRange ? &c->minValue : &c->minFields;
   struct expr **maxList = isRange ? &c->maxValue : &c->maxFields;

   if (! ParseBound(readSource, keyword, isRange, minList, &inputToken)) return FALSE;
   if (! ParseBound(readSource, keyword, isRange, maxList, &inputToken)) return FALSE;

   NextToken(readSource, &inputToken);
   if (inputToken.type != RIGHT_PAREN)
     {
      SyntaxErrorMessage("range attribute");
      return FALSE;
     }
   CloseEcho();

   // A bound given as ?VARIABLE takes part with the value the record already held, so the record
   // must come in with both bounds set. Equal bounds pass: (range 5 5) is accepted, while (range
   // 10 5) compares as GREATER_THAN and fails.
   if (CompareNumbers((*minList)->type, (*minList)->value,
                      (*maxList)->type, (*maxList)->value) == GREATER_THAN)
     {
      if (isRange)
        {
         PrintErrorMessage("CSTRNPSR", 2, TRUE, "Minimum range value must be less than\nor equal to the maximum range value\n");
        }
      else
        {
         PrintErrorMessage("CSTRNPSR", 2, TRUE, "Minimum cardinality value must be less than\nor equal to the maximum cardinality value\n");
        }
      return FALSE;
     }
   return TRUE;
  }

/* Sets (or, for ?VARIABLE alone, clears again) the value restrictions of
   an allowed-... keyword. */
void SetValueRestrictions(CONSTRAINT_RECORD *c, Attribute a, unsigned int flag)
  {
   switch (a)
     {
      case ATTR_ALLOWED_VALUES: c->anyRestriction = flag; break;
      case ATTR_ALLOWED_SYMBOLS: c->symbolRestriction = flag; break;
      case ATTR_ALLOWED_STRINGS: c->stringRestriction = flag; break;
      // Lexemes and numbers have no flag of their own; each is expressed as the two flags of its
      // member types. The later checks and OverlayConstraint therefore see allowed-numbers as a
      // restriction on integers and on floats.
      case ATTR_ALLOWED_LEXEMES:
        c->symbolRestriction = flag;
        c->stringRestriction = flag;
        break;
      case ATTR_ALLOWED_INTEGERS: c->integerRestriction = flag; break;
      case ATTR_ALLOWED_FLOATS: c->floatRestriction = flag; break;
      case ATTR_ALLOWED_NUMBERS:
        c->integerRestriction = flag;
        c->floatRestriction = flag;
        break;
      case ATTR_ALLOWED_INSTANCE_NAMES: c->instanceNameRestriction = flag; break;
      default: break;
     }
  }

// Decides whether a literal of the given token type may stand in the list. For allowed-values the
// five types are the same ones the reader lets through as literals, so a change to one set needs a
// change to the other.
int AcceptsValueType(Attribute a, int type)
  {
   switch (a)
     {
      case ATTR_ALLOWED_VALUES:
        return (type == FLOAT) || (type == INTEGER) || (type == SYMBOL) ||
               (type == STRING) || (type == INSTANCE_NAME);
      case ATTR_ALLOWED_SYMBOLS: return (type == SYMBOL);
      case ATTR_ALLOWED_STRINGS: return (type == STRING);
      case ATTR_ALLOWED_LEXEMES: return (type == SYMBOL) || (type == STRING);
      case ATTR_ALLOWED_INTEGERS: return (type == INTEGER);
      case ATTR_ALLOWED_FLOATS: return (type == FLOAT);
      case ATTR_ALLOWED_NUMBERS: return (type == INTEGER) || (type == FLOAT);
      case ATTR_ALLOWED_INSTANCE_NAMES: return (type == INSTANCE_NAME);
      default: return FALSE;
     }
  }

// First rejects combinations with attributes already seen, then appends the literals to the
// record's restriction list. The list is shared by the allowed-... attributes, and the restriction
// flags tell which types in it are limited. Each exclusion is tested in both directions because
// the attributes may come in any order.
int ParseAllowedValuesAttribute(const char *readSource, CONSTRAINT_RECORD *c,
                                CONSTRAINT_PARSE_RECORD *pc, const char *keyword,
                                Attribute a)
  {
   struct token inputToken;
   const char *other;

   if (c->fuzzyValuesAllowed)
     {
      CannotCombineErrorMessage(keyword, "type FUZZY-VALUE");
      return FALSE;
     }

   // The assignment inside the condition keeps the name of the first conflicting attribute for the
   // message.
   if ((a == ATTR_ALLOWED_VALUES) &&
       ((other = FirstSeen(pc, { ATTR_ALLOWED_SYMBOLS, ATTR_ALLOWED_STRINGS,
                                 ATTR_ALLOWED_LEXEMES, ATTR_ALLOWED_INTEGERS,
                                 ATTR_ALLOWED_FLOATS, ATTR_ALLOWED_NUMBERS,
                                 ATTR_ALLOWED_INSTANCE_NAMES })) != NULL))
     {
      CannotCombineErrorMessage("allowed-values", other);
      return FALSE;
     }

   // Only keywords that can admit numbers clash with a range; symbols, strings, lexemes and
   // instance names may be combined with one.
   if (((a == ATTR_ALLOWED_VALUES) || (a == ATTR_ALLOWED_NUMBERS) ||
        (a == ATTR_ALLOWED_INTEGERS) || (a == ATTR_ALLOWED_FLOATS)) && pc->range)
     {
      CannotCombineErrorMessage(keyword, "range");
      return FALSE;
     }

   if ((a != ATTR_ALLOWED_VALUES) && pc->allowedValues)
     {
      CannotCombineErrorMessage(keyword, "allowed-values");
      return FALSE;
     }

   // Both would set the same restriction flags. If floats and integers were both given, the
   // message names allowed-floats.
   if ((a == ATTR_ALLOWED_NUMBERS) && (pc->allowedFloats || pc->allowedIntegers))
     {
      CannotCombineErrorMessage("allowed-numbers",
                                pc->allowedFloats ? "allowed-floats" : "allowed-integers");
      return FALSE;
     }

   if (((a == ATTR_ALLOWED_INTEGERS) || (a == ATTR_ALLOWED_FLOATS)) && pc->allowedNumbers)
     {
      CannotCombineErrorMessage(keyword, "allowed-number");
      return FALSE;
     }

   if ((a == ATTR_ALLOWED_LEXEMES) && (pc->allowedSymbols || pc->allowedStrings))
     {
      CannotCombineErrorMessage("allowed-lexemes",
                                pc->allowedSymbols ? "allowed-symbols" : "allowed-strings");
      return FALSE;
     }

   if (((a == ATTR_ALLOWED_SYMBOLS) || (a == ATTR_ALLOWED_STRINGS)) && pc->allowedLexemes)
     {
      CannotCombineErrorMessage(keyword, "allowed-lexemes");
      return FALSE;
     }

   // Set before the values are read, so an error return leaves the flags on; the ?VARIABLE form
   // turns them off again at the end.
   SetValueRestrictions(c, a, TRUE);

   // Finds the end of the list so that values of several attributes follow one another. With
   // (allowed-symbols a) already read, (allowed-integers 1 2) extends the list to a, 1, 2. On an
   // empty list lastValue stays NULL and the first value becomes the head.
   struct expr *lastValue = c->restrictionList;
   while ((lastValue != NULL) && (lastValue->nextArg != NULL)) lastValue = lastValue->nextArg;

   int valuesParsed = FALSE, variableParsed = FALSE;
   NextToken(readSource, &inputToken);
   // A token that is neither a literal nor ?VARIABLE returns with an error, so the loop cannot run
   // on past malformed input.
   while (inputToken.type != RIGHT_PAREN)
     {
      if (IsVariableKeyword(&inputToken))
        {
         // ?VARIABLE must stand alone: a value before it or a second ?VARIABLE is refused here,
         // and a value after it in the next branch.
         if (valuesParsed || variableParsed)
           {
            AttributeSyntaxError(keyword);
            return FALSE;
           }
         variableParsed = TRUE;
        }
      else if ((inputToken.type == FLOAT) || (inputToken.type == INTEGER) ||
               (inputToken.type == SYMBOL) || (inputToken.type == STRING) ||
               (inputToken.type == INSTANCE_NAME))
        {
         if (variableParsed)
           {
            AttributeSyntaxError(keyword);
            return FALSE;
           }
         if (! AcceptsValueType(a, inputToken.type))
           {
            PrintErrorMessage("CSTRNPSR", 4, TRUE, "Value does not match the expected type for the %s attribute\n",
                              keyword);
            return FALSE;
           }
         struct expr *value = GenConstant(inputToken.type, inputToken.value);
         if (lastValue == NULL) c->restrictionList = value;
         else lastValue->nextArg = value;
         lastValue = value;
         valuesParsed = TRUE;
        }
      else
        {
         AttributeSyntaxError(keyword);
         return FALSE;
        }
      NextToken(readSource, &inputToken);
     }

   CloseEcho();

   if (! valuesParsed && ! variableParsed)
     {
      AttributeSyntaxError(keyword);
      return FALSE;
     }
   // Clearing cannot undo the flag of another attribute in the slot, since the exclusions above
   // keep two keywords that share a flag from both being accepted.
   if (variableParsed) SetValueRestrictions(c, a, FALSE);
   return TRUE;
  }

/* Puts at the front of the target's value list a copy of every entry of
   the source's list of the given type that the target does not hold yet. */
void OverlayValuesOfType(CONSTRAINT_RECORD *cdst, CONSTRAINT_RECORD *csrc, int type)
  {
   for (struct expr *e = csrc->restrictionList; e != NULL; e = e->nextArg)
     {
      if (e->type != type) continue;
      int present = FALSE;
      // Values are compared by pointer, not by content, so two entries match only if they share
      // the same value object. Because copies join the target's list at once, a repeated value in
      // the source is also added just once.
      for (struct expr *d = cdst->restrictionList; d != NULL; d = d->nextArg)
        if ((d->type == e->type) && (d->value == e->value)) present = TRUE;
      if (present) continue;
      struct expr *copy = GenConstant(e->type, e->value);
      // Adding at the front reverses the source's order: symbols a, b, c laid over a list holding
      // z give c, b, a, z.
      copy->nextArg = cdst->restrictionList;
      cdst->restrictionList = copy;
     }
  }

} // namespace

VORLA_BEGIN_C

int StandardConstraint(const char *constraintName)
  {
   return (constraintName != NULL) && (AttributeOfName(constraintName) != ATTR_NONE);
  }

// Must run before the first attribute of a slot is parsed, because the checks for repeats and for
// forbidden combinations read these marks.
void InitializeConstraintParseRecord(struct constraintAttributesSeen *pc)
  {
   pc->type = FALSE;
   pc->range = FALSE;
   pc->allowedSymbols = FALSE;
   pc->allowedStrings = FALSE;
   pc->allowedLexemes = FALSE;
   pc->allowedFloats = FALSE;
   pc->allowedIntegers = FALSE;
   pc->allowedNumbers = FALSE;
   pc->allowedValues = FALSE;
   pc->allowedInstanceNames = FALSE;
   pc->cardinality = FALSE;
  }

// Looks up the attribute, refuses a repeat, passes the work to the matching reader and records the
// attribute as seen. FALSE means an unknown name or an error. The name must not be NULL, which
// StandardConstraint tolerates but this function does not test.
int ParseStandardConstraint(const char *readSource, const char *constraintName,
                            struct constraintRecord *constraints,
                            struct constraintAttributesSeen *parsedConstraints,
                            int multipleValuesAllowed)
  {
   Attribute a = AttributeOfName(constraintName);
   if (a == ATTR_NONE) return FALSE;

   // A repeat is refused before any of its tokens are read.
   if (Seen(parsedConstraints, a))
     {
      AlreadyParsedErrorMessage(constraintName, " attribute");
      return FALSE;
     }

   int rv;
   switch (a)
     {
      case ATTR_RANGE:
      case ATTR_CARDINALITY:
        rv = ParseRangeCardinalityAttribute(readSource, constraints, parsedConstraints,
                                            constraintName, multipleValuesAllowed);
        break;
      case ATTR_TYPE:
        rv = ParseTypeAttribute(readSource, constraints, parsedConstraints,
                                multipleValuesAllowed);
        break;
      // What remains after the three cases above is an allowed-... keyword, since ATTR_NONE has
      // already returned.
      default:
        rv = ParseAllowedValuesAttribute(readSource, constraints, parsedConstraints,
                                         constraintName, a);
        break;
     }

   // Done after the reader, so that an attribute is not yet marked while it is being parsed, and
   // done on failure too, so an attribute that failed still counts as given.
   MarkSeen(parsedConstraints, a);
   return rv;
  }

// Compares attributes with one another once the whole slot has been read, since the type may come
// after the lists it has to agree with. For example (allowed-symbols a) (type INTEGER) parses
// without error, but leaves symbolRestriction on and symbolsAllowed off, which is reported here.
// It stops at the first conflict.
int CheckConstraintParseConflicts(struct constraintRecord *c)
  {
   // With every type accepted, no value list can contradict the type, so this whole group is
   // skipped.
   if (! c->anyAllowed)
     {
      if (c->symbolRestriction && ! c->symbolsAllowed)
        {
         AttributeConflictErrorMessage("type", "allowed-symbols");
         return FALSE;
        }
      if (c->stringRestriction && ! c->stringsAllowed)
        {
         AttributeConflictErrorMessage("type", "allowed-strings");
         return FALSE;
        }
      if (c->integerRestriction && ! c->integersAllowed)
        {
         AttributeConflictErrorMessage("type", "allowed-integers/numbers");
         return FALSE;
        }
      if (c->floatRestriction && ! c->floatsAllowed)
        {
         AttributeConflictErrorMessage("type", "allowed-floats/numbers");
         return FALSE;
        }
      if (c->instanceNameRestriction && ! c->instanceNamesAllowed)
        {
         AttributeConflictErrorMessage("type", "allowed-instance-names");
         return FALSE;
        }
      // allowed-values mixes types under one flag, so each entry is checked against the record
      // separately. With (type INTEGER) (allowed-values 3 abc) the 3 passes and abc is a conflict.
      if (c->anyRestriction)
        {
         for (struct expr *e = c->restrictionList; e != NULL; e = e->nextArg)
           {
            if (ConstraintCheckValue(e->type, e->value, c) != NO_VIOLATION)
              {
               AttributeConflictErrorMessage("type", "allowed-values");
               return FALSE;
              }
           }
        }
      else if (c->fuzzyValueRestriction && ! c->fuzzyValuesAllowed)
        {
         AttributeConflictErrorMessage("FUZZY VALUE type", "FUZZY VALUE Restriction");
         return FALSE;
        }
     }

   // Only the range is examined, not the field counts. A bound must be of a type the slot accepts:
   // with (type INTEGER) (range 0.5 2) the lower bound is a FLOAT while floatsAllowed is off, so
   // it conflicts. A bound that is neither INTEGER nor FLOAT is passed over.
   struct expr *bounds[2] = { c->maxValue, c->minValue };
   for (struct expr *bound : bounds)
     {
      if (bound == NULL) continue;
      if (((bound->type == INTEGER) && ! c->anyAllowed && ! c->integersAllowed) ||
          ((bound->type == FLOAT) && ! c->anyAllowed && ! c->floatsAllowed))
        {
         AttributeConflictErrorMessage("type", "range");
         return FALSE;
        }
     }

   return TRUE;
  }

void AttributeConflictErrorMessage(const char *attribute1, const char *attribute2)
  {
   PrintErrorMessage("CSTRNPSR", 1, TRUE, "The %s attribute conflicts with the %s attribute.\n",
                     attribute1, attribute2);
  }

// A mark in pc means the slot gave the attribute itself, and what it gave is kept. The source is
// only read, and its lists are copied, so each record goes on owning its own expressions. The two
// records must be different ones, because the target's lists are released before the source's are
// copied.
void OverlayConstraint(struct constraintAttributesSeen *pc,
                       struct constraintRecord *cdst,
                       struct constraintRecord *csrc)
  {
   if (! pc->type)
     {
      cdst->anyAllowed = csrc->anyAllowed;
      cdst->symbolsAllowed = csrc->symbolsAllowed;
      cdst->stringsAllowed = csrc->stringsAllowed;
      cdst->floatsAllowed = csrc->floatsAllowed;
      cdst->integersAllowed = csrc->integersAllowed;
      cdst->instanceNamesAllowed = csrc->instanceNamesAllowed;
      cdst->instanceAddressesAllowed = csrc->instanceAddressesAllowed;
      cdst->externalAddressesAllowed = csrc->externalAddressesAllowed;
      cdst->factAddressesAllowed = csrc->factAddressesAllowed;
      cdst->fuzzyValuesAllowed = csrc->fuzzyValuesAllowed;
      cdst->fuzzyValueRestriction = csrc->fuzzyValueRestriction;
      // The fuzzy type consists of the flags and the deftemplate entry together, so the entry has
      // to come along with them.
      if (csrc->fuzzyValueRestriction) OverlayValuesOfType(cdst, csrc, DEFTEMPLATE_PTR);
     }

   if (! pc->range)
     {
      ReturnExpression(cdst->minValue);
      ReturnExpression(cdst->maxValue);
      cdst->minValue = CopyExpression(csrc->minValue);
      cdst->maxValue = CopyExpression(csrc->maxValue);
     }

   // A slot with allowed-values has stated its complete value list, so no inherited restriction is
   // merged into it.
   if (! pc->allowedValues)
     {
      // When the slot gives some typed lists, inheritance works type by type: only restrictions of
      // the source for attributes the slot lacks are added, and the slot's own values remain in
      // the list.
      if (pc->allowedSymbols || pc->allowedStrings || pc->allowedLexemes ||
          pc->allowedIntegers || pc->allowedFloats || pc->allowedNumbers ||
          pc->allowedInstanceNames)
        {
         if (! pc->allowedSymbols && csrc->symbolRestriction)
           {
            cdst->symbolRestriction = TRUE;
            OverlayValuesOfType(cdst, csrc, SYMBOL);
           }
         if (! pc->allowedStrings && csrc->stringRestriction)
           {
            cdst->stringRestriction = TRUE;
            OverlayValuesOfType(cdst, csrc, STRING);
           }
         // Values that the two steps above have already copied are found present by
         // OverlayValuesOfType and are not added twice. The same holds for the numbers further
         // down.
         if (! pc->allowedLexemes && csrc->symbolRestriction && csrc->stringRestriction)
           {
            cdst->symbolRestriction = TRUE;
            cdst->stringRestriction = TRUE;
            OverlayValuesOfType(cdst, csrc, SYMBOL);
            OverlayValuesOfType(cdst, csrc, STRING);
           }
         if (! pc->allowedIntegers && csrc->integerRestriction)
           {
            cdst->integerRestriction = TRUE;
            OverlayValuesOfType(cdst, csrc, INTEGER);
           }
         if (! pc->allowedFloats && csrc->floatRestriction)
           {
            cdst->floatRestriction = TRUE;
            OverlayValuesOfType(cdst, csrc, FLOAT);
           }
         if (! pc->allowedNumbers && csrc->integerRestriction && csrc->floatRestriction)
           {
            cdst->integerRestriction = TRUE;
            cdst->floatRestriction = TRUE;
            OverlayValuesOfType(cdst, csrc, INTEGER);
            OverlayValuesOfType(cdst, csrc, FLOAT);
           }
         if (! pc->allowedInstanceNames && csrc->instanceNameRestriction)
           {
            cdst->instanceNameRestriction = TRUE;
            OverlayValuesOfType(cdst, csrc, INSTANCE_NAME);
           }
        }
      else
        {
         cdst->anyRestriction = csrc->anyRestriction;
         cdst->symbolRestriction = csrc->symbolRestriction;
         cdst->stringRestriction = csrc->stringRestriction;
         cdst->floatRestriction = csrc->floatRestriction;
         cdst->integerRestriction = csrc->integerRestriction;
         cdst->instanceNameRestriction = csrc->instanceNameRestriction;
         ReturnExpression(cdst->restrictionList);
         cdst->restrictionList = CopyExpression(csrc->restrictionList);
        }
     }

   if (! pc->cardinality)
     {
      ReturnExpression(cdst->minFields);
      ReturnExpression(cdst->maxFields);
      cdst->minFields = CopyExpression(csrc->minFields);
      cdst->maxFields = CopyExpression(csrc->maxFields);
     }
  }

// Adds the marks of src to those of dst and clears none. After this, OverlayConstraint called with
// dst leaves the attributes of both alone.
void OverlayConstraintParseRecord(struct constraintAttributesSeen *dst,
                                  struct constraintAttributesSeen *src)
  {
   if (src->type) dst->type = TRUE;
   if (src->range) dst->range = TRUE;
   if (src->allowedSymbols) dst->allowedSymbols = TRUE;
   if (src->allowedStrings) dst->allowedStrings = TRUE;
   if (src->allowedLexemes) dst->allowedLexemes = TRUE;
   if (src->allowedFloats) dst->allowedFloats = TRUE;
   if (src->allowedIntegers) dst->allowedIntegers = TRUE;
   if (src->allowedNumbers) dst->allowedNumbers = TRUE;
   if (src->allowedValues) dst->allowedValues = TRUE;
   if (src->allowedInstanceNames) dst->allowedInstanceNames = TRUE;
   if (src->cardinality) dst->cardinality = TRUE;
  }

VORLA_END_C
