/*
 * classpsr.cpp: parses a defclass and installs the new class: its links to
 * the superclasses, its slots, the instance template of own and inherited
 * slots, the slot-name map, its id, scope and default accessors. A class
 * that replaces an older one replaces that class's whole subtree, and only
 * once the new definition has been read without error.
 */
#include "classpsr.h"

#include <cstring>
#include <vector>

#include "bload.h"
#include "classcom.h"
#include "classfun.h"
#include "clsltpsr.h"
#include "constrct.h"
#include "cstrcpsr.h"
#include "evaluatn.h"
#include "inherpsr.h"
#include "memory.h"
#include "msgpsr.h"
#include "pprint.h"
#include "prntutil.h"
#include "router.h"

extern "C" {

// Turns the text of a defclass into an installed class. ParseDefclass reads name, superclasses,
// attributes and slots into temporary lists, sharing ObjectParseToken with the superclass and slot
// parsers. Once the whole text has passed, it fills a DEFCLASS from those lists, and
// InstallParsedClass deletes the old class of that name and links the new one. Until then the
// parser owns the lists and frees them on error. ParseDefclass answers TRUE for an error, while
// its status helpers here answer TRUE for success.
struct token ObjectParseToken;

}  // extern "C"

namespace {

void *FindDefclassItem(const char *name) { return FindDefclass(name); }

void RedefinitionRefused(SYMBOL_HN *cname)
{
  PrintErrorMessage("CLASSPSR", 3, FALSE, "%s class cannot be redefined while\n    outstanding references to it still exist.\n",
                    ValueToString(cname));
}

// Answers FALSE after the error when a class of that name may not be
// replaced now.
int ValidClassName(SYMBOL_HN *cname, DEFCLASS **oldClass)
{
  *oldClass = FindDefclass(ValueToString(cname));
  if (*oldClass == NULL) return TRUE;
  if ((*oldClass)->system) {
    PrintErrorMessage("CLASSPSR", 2, FALSE, "Cannot redefine a predefined system class.\n");
    return FALSE;
  }
  if (IsDefclassDeletable(*oldClass) == FALSE) {
    RedefinitionRefused(cname);
    return FALSE;
  }
  return TRUE;
}

// Reads "role" or "pattern-match" with its value: TRUE for the second word.
int ParseClassAttribute(const char *readSource, int *given, int *value, const char *facet,
                        const char *firstWord, const char *secondWord)
{
  // The mark is set only after the closing parenthesis. It makes a second declaration an error and
  // also tells ParseDefclass not to take the value from the superclass.
  if (*given) {
    PrintErrorMessage("CLASSPSR", 4, FALSE, "Class %s already declared.\n", facet);
    return FALSE;
  }
  SavePPBuffer(" ");
  GetToken(readSource, &ObjectParseToken);
  if (GetType(ObjectParseToken) != SYMBOL) {
    SyntaxErrorMessage("defclass");
    return FALSE;
  }
  const char *word = ValueToString(ObjectParseToken.value);
  if (strcmp(word, secondWord) == 0) {
    *value = TRUE;
  } else if (strcmp(word, firstWord) == 0) {
    *value = FALSE;
  } else {
    SyntaxErrorMessage("defclass");
    return FALSE;
  }
  GetToken(readSource, &ObjectParseToken);
  if (GetType(ObjectParseToken) != RIGHT_PAREN) {
    SyntaxErrorMessage("defclass");
    return FALSE;
  }
  *given = TRUE;
  return TRUE;
}

// A message-handler declaration only reaches the pretty-print form.
int SkipHandlerDeclaration(const char *readSource)
{
  // The declaration's own opening parenthesis has been read already, so counting starts at one.
  // For "(message-handler f (x))" depth goes 1, 2, 1, 0.
  int depth = 1;
  int afterOpen = FALSE;
  while (depth > 0) {
    if (!afterOpen) SavePPBuffer(" ");
    GetToken(readSource, &ObjectParseToken);
    if (GetType(ObjectParseToken) == STOP_TOKEN) {
      SyntaxErrorMessage("message-handler declaration");
      return FALSE;
    }
    if (GetType(ObjectParseToken) == LEFT_PAREN) {
      depth++;
      afterOpen = TRUE;
      continue;
    }
    if (GetType(ObjectParseToken) == RIGHT_PAREN) {
      depth--;
      if (!afterOpen) {
        // Takes back both the space saved before this token and the parenthesis itself, so that
        // the text reads "x)" and not "x )".
        PPBackup();
        PPBackup();
        SavePPBuffer(")");
      }
    }
    afterOpen = FALSE;
  }
  return TRUE;
}

// Moves the parsed descriptors into one array, in the order of the text. The plain copy takes over
// slot name, constraint, default and override symbol, so the old descriptors go back as bare
// memory; releasing them with DeleteSlots would drop references the copies still hold.
void PackSlots(DEFCLASS *cls, TEMP_SLOT_LINK *slots)
{
  unsigned count = 0;
  for (TEMP_SLOT_LINK *link = slots; link != NULL; link = link->next) count++;
  cls->slotCount = (unsigned short) count;
  cls->slots = (SLOT_DESC *) genalloc(sizeof(SLOT_DESC) * count);
  unsigned i = 0;
  while (slots != NULL) {
    TEMP_SLOT_LINK *next = slots->next;
    SLOT_DESC *copy = &cls->slots[i++];
    *copy = *slots->desc;
    copy->owner = cls;
    // Must name the descriptor's final address, because the one in the list is freed just below.
    copy->sharedValue.desc = copy;
    copy->sharedValue.value = NULL;
    rtn_struct(slotDescriptor, slots->desc);
    rtn_struct(tempSlotLink, slots);
    slots = next;
  }
}

// Inherited slots first, those of the most general class at the very front;
// a slot redefined below stands once, as the most specific descriptor.
void BuildInstanceTemplate(DEFCLASS *cls)
{
  std::vector<SLOT_DESC *> chain;
  for (unsigned c = 0; c < cls->precedence.count; c++) {
    DEFCLASS *owner = cls->precedence.classes[c];
    // Walked backwards because each slot goes to the front, which keeps a class's slots in text
    // order. With B (y, x) below A (x, z), B gives y, x and A adds only z, so the result is z, y,
    // x.
    for (long s = (long) owner->slotCount - 1; s >= 0; s--) {
      SLOT_DESC *sd = &owner->slots[s];
      if (sd->noInherit && (owner != cls)) continue;
      int present = FALSE;
      for (SLOT_DESC *other : chain) {
        if (other->slotName == sd->slotName) present = TRUE;
      }
      if (!present) chain.insert(chain.begin(), sd);
    }
  }
  cls->templateSlotCount = (unsigned short) chain.size();
  cls->localSlotCount = 0;
  if (chain.empty()) return;
  cls->instanceTemplate = (SLOT_DESC **) genalloc(sizeof(SLOT_DESC *) * chain.size());
  unsigned maxId = 0;
  for (size_t i = 0; i < chain.size(); i++) {
    cls->instanceTemplate[i] = chain[i];
    if (!chain[i]->shared) cls->localSlotCount++;
    if (chain[i]->slotName->id > maxId) maxId = chain[i]->slotName->id;
  }
  cls->maxSlotNameId = (unsigned short) maxId;
  // Indexed by slot-name id. Zero means that the class has no such slot, so positions are stored
  // plus one: a template with ids 7 and 3 gets eight entries, entry 7 holding 1 and entry 3
  // holding 2.
  cls->slotIndexByName = (unsigned short *) genalloc(sizeof(unsigned short) * (maxId + 1));
  for (unsigned i = 0; i <= maxId; i++) cls->slotIndexByName[i] = 0;
  for (size_t i = 0; i < chain.size(); i++) {
    cls->slotIndexByName[chain[i]->slotName->id] = (unsigned short) (i + 1);
  }
}

// Puts a filled class in the place of an older one. It answers FALSE only when the old class
// cannot be deleted, and at that point the new class is not yet in the class table or in a
// superclass's list.
int InstallParsedClass(DEFCLASS *cls)
{
  cls->bucket = (unsigned short) HashClass(cls->header.name);
  int oldWatchInstances = FALSE;
  int oldWatchSlots = FALSE;
  // Looked up before the new class enters the table under the same name. The watch switches are
  // saved first because the deletion takes the old class away.
  DEFCLASS *old = FindDefclass(ValueToString(cls->header.name));
  if (old != NULL) {
    oldWatchInstances = old->watchInstances;
    oldWatchSlots = old->watchSlots;
    if (DeleteClassUAG(old) == FALSE) return FALSE;
  }
  PutClassInTable(cls);
  for (unsigned i = 0; i < cls->superclasses.count; i++) {
    AddClassLink(&cls->superclasses.classes[i]->subclasses, cls, -1);
  }
  InstallClass(cls, TRUE);
  AddConstructToModule(cls);
  BuildInstanceTemplate(cls);
  AssignClassID(cls);
  // An abstract class has no direct instances to watch. For a concrete one the old switches can
  // turn watching on but not off.
  if (cls->abstract) {
    cls->watchInstances = 0;
    cls->watchSlots = 0;
  } else {
    if (oldWatchInstances) cls->watchInstances = 1;
    if (oldWatchSlots) cls->watchSlots = 1;
  }
  if (!GetConserveMemory()) SetConstructPPForm(cls, CopyPPBuffer());
  SetClassScope(cls);
  for (unsigned i = 0; i < cls->slotCount; i++) CreateGetAndPutHandlers(&cls->slots[i]);
  for (unsigned i = 0; i < cls->handlerCount; i++) cls->handlers[i].system = 1;
  return TRUE;
}

}  // namespace

extern "C" {

int ParseDefclass(const char *readSource)
{
  SetPPBufferStatus(TRUE);
  FlushPPBuffer();
  SetIndentDepth(3);
  SavePPBuffer("(defclass ");

  if (Bloaded()) {
    CannotLoadWithBloadMessage("defclass");
    return TRUE;
  }
  SYMBOL_HN *cname = GetConstructNameAndComment(readSource, &ObjectParseToken, "defclass",
                                                FindDefclassItem, NULL, "#", TRUE, TRUE, TRUE);
  if (cname == NULL) return TRUE;
  DEFCLASS *oldClass;
  if (ValidClassName(cname, &oldClass) == FALSE) return TRUE;

  CLASS_LINK_LIST *supers = ParseSuperclasses(readSource, cname);
  if (supers == NULL) return TRUE;
  CLASS_LINK_LIST *preclist = FindPrecedenceList(oldClass, supers);
  if (preclist == NULL) {
    DeletePackedClassLinks(supers, TRUE);
    return TRUE;
  }

  int roleGiven = FALSE;
  int abstract = FALSE;
  int matchGiven = FALSE;
  int reactive = TRUE;
  TEMP_SLOT_LINK *slots = NULL;
  int ok = TRUE;
  GetToken(readSource, &ObjectParseToken);
  while (ok && (GetType(ObjectParseToken) != RIGHT_PAREN)) {
    if (GetType(ObjectParseToken) != LEFT_PAREN) {
      SyntaxErrorMessage("defclass");
      ok = FALSE;
      break;
    }
    PPBackup();
    PPCRAndIndent();
    SavePPBuffer("(");
    GetToken(readSource, &ObjectParseToken);
    if (GetType(ObjectParseToken) != SYMBOL) {
      SyntaxErrorMessage("defclass");
      ok = FALSE;
      break;
    }
    const char *word = ValueToString(ObjectParseToken.value);
    if (strcmp(word, "role") == 0) {
      ok = ParseClassAttribute(readSource, &roleGiven, &abstract, "role", "concrete", "abstract");
    } else if (strcmp(word, "pattern-match") == 0) {
      ok = ParseClassAttribute(readSource, &matchGiven, &reactive, "pattern-match", "non-reactive",
                               "reactive");
    } else if ((strcmp(word, "slot") == 0) || (strcmp(word, "single-slot") == 0) ||
               (strcmp(word, "multislot") == 0)) {
      int multiple = (strcmp(word, "multislot") == 0);
      // Plain "slot" leaves the field count open, so a composite slot may become multifield
      // through its superclass; the other two words fix it.
      int explicitField = (strcmp(word, "slot") != 0);
      slots = ParseSlot(readSource, slots, preclist, multiple, explicitField);
      // ParseSlot has freed the whole list when it answers NULL, so the clean-up below finds
      // nothing left to release twice.
      ok = (slots != NULL);
    } else if (strcmp(word, "message-handler") == 0) {
      ok = SkipHandlerDeclaration(readSource);
    } else {
      SyntaxErrorMessage("defclass");
      ok = FALSE;
    }
    // Each branch has consumed its own closing parenthesis, so this token either opens the next
    // attribute or ends the class.
    if (ok) GetToken(readSource, &ObjectParseToken);
  }

  if (ok) {
    SavePPBuffer("\n");
    // Entry 0 is kept for the class being defined, so entry 1 is the nearest superclass and
    // supplies a role or reactivity left unstated. A class that states only "(role abstract)"
    // below a reactive one therefore gets the error.
    DEFCLASS *first = preclist->classes[1];
    if (!roleGiven) abstract = first->abstract;
    if (!matchGiven) reactive = first->reactive;
    if (abstract && reactive) {
      PrintErrorMessage("CLASSPSR", 1, FALSE, "An abstract class cannot be reactive.\n");
      ok = FALSE;
    }
  }
  // A static default evaluated above may have put the old class to use.
  if (ok && (oldClass != NULL) && (FindDefclass(ValueToString(cname)) == oldClass) &&
      (IsDefclassDeletable(oldClass) == FALSE)) {
    RedefinitionRefused(cname);
    ok = FALSE;
  }
  if (!ok) {
    DeletePackedClassLinks(supers, TRUE);
    DeletePackedClassLinks(preclist, TRUE);
    DeleteSlots(slots);
    return TRUE;
  }

  DEFCLASS *cls = NewClass(cname);
  cls->abstract = abstract ? 1 : 0;
  cls->reactive = reactive ? 1 : 0;
  cls->superclasses = *supers;
  cls->precedence = *preclist;
  cls->precedence.classes[0] = cls;
  // Only the list heads go back; the arrays inside them now belong to the class.
  rtn_struct(classLinkList, supers);
  rtn_struct(classLinkList, preclist);
  if (slots != NULL) PackSlots(cls, slots);
  if (InstallParsedClass(cls) == FALSE) {
    // Nothing has been linked yet: the class goes as it came.
    RedefinitionRefused(cname);
    cls->installed = 1;
    IncrementSymbolCount(cls->header.name);
    RemoveDefclass(cls);
    return TRUE;
  }
  return FALSE;
}

}  // extern "C"
