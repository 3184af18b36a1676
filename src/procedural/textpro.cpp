/*
 * textpro.cpp: text-entry files (fetch, toss, print-region) and the help
 * dialogue over the help file (help, help-path). A loaded file keeps its
 * index and the menu its last lookup ended in; lookups walk the tree one
 * word at a time and the entry found is read from the file when shown.
 *
 * Files are read in binary mode, in pieces of at most 255 characters, so
 * that file positions are exact; a carriage return before a line feed is
 * dropped, so files with either line end read alike. Every name field is
 * filled with a bound, whatever the file or the caller hands over.
 */
#include "textpro.h"

#include <string>

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "argacces.h"
#include "commline.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "memory.h"
#include "prntutil.h"
#include "router.h"
#include "symbol.h"
#include "utility.h"

char *help_file = NULL;

namespace {

const char DefaultHelpFile[] = "vorla.hlp";
const char HelpRouterName[] = "whelp";
const size_t LineSize = 256;    // a piece of a line: 255 characters and the terminator
const size_t TopicLineSize = 255;  // a typed topic line: 254 characters

struct lookupFile *LookupFiles = NULL;
bool HelpLoaded = false;

// ---------------------------------------------------------------------
// Small helpers.

void CopyName(char *destination, const char *source, size_t length) {
  if (length > NAMESIZE - 1) length = NAMESIZE - 1;
  memcpy(destination, source, length);
  destination[length] = '\0';
}

void UpperCase(char *text) {
  for (; *text != '\0'; text++) {
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Writes an error text when the buffer can hold one.
void SetError(char *buffer, size_t size, const char *format, const char *text, long line) {
  if (buffer == NULL || size < 60) return;
  if (text != NULL) snprintf(buffer, size, format, text);
  else snprintf(buffer, size, format, line);
}

// Reads one piece of a line (at most 255 characters, the line feed
// included); a carriage return before the line feed is dropped. FALSE at
// the end of the file.
bool ReadPiece(FILE *file, char *buffer) {
  if (fgets(buffer, static_cast<int>(LineSize), file) == NULL) return false;
  size_t length = strlen(buffer);
  if (length >= 2 && buffer[length - 2] == '\r' && buffer[length - 1] == '\n') {
    buffer[length - 2] = '\n';
    buffer[length - 1] = '\0';
  } else if (length >= 1 && buffer[length - 1] == '\r') {
    int next = getc(file);
    if (next == '\n') buffer[length - 1] = '\n';
    else if (next != EOF) ungetc(next, file);
  }
  return true;
}

bool IsComment(const char *line) { return line[0] == '$' && line[1] == '$'; }

// ---------------------------------------------------------------------
// The index.

struct lookupFile *FindLookupFile(const char *file) {
  for (struct lookupFile *lf = LookupFiles; lf != NULL; lf = lf->next) {
    if (strcmp(lf->file, file) == 0) return lf;
  }
  return NULL;
}

// Frees a tree of entries without recursion, since the depth of the tree
// is whatever the file's levels make it.
void FreeEntries(struct lookupEntry *node) {
  while (node != NULL) {
    if (node->child != NULL) {
      node = node->child;
      continue;
    }
    struct lookupEntry *victim = node;
    if (node->next != NULL) {
      node = node->next;
    } else {
      node = node->parent;
      if (node != NULL) node->child = NULL;
    }
    rtn_struct(lookupEntry, victim);
  }
}

void Unlink(struct lookupFile *target) {
  struct lookupFile **link = &LookupFiles;
  while (*link != NULL && *link != target) link = &(*link)->next;
  if (*link != NULL) *link = target->next;
  FreeEntries(target->topics);
  rtn_struct(lookupFile, target);
}

// Reads an entry header: level, kind letter, the 12-character token and
// the name, blanks between them optional. FALSE when fewer than four
// fields are there.
bool ReadHeader(const char *line, long *level, char *kind, char *token, char *name) {
  const char *p = line;
  while (IsBlank(*p)) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (*p < '0' || *p > '9') return false;
  long value = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    if (value < 100000) value = value * 10 + (*p - '0');
  }
  *level = negative ? -value : value;
  while (IsBlank(*p)) p++;
  if (*p == '\0') return false;
  *kind = *p++;
  while (IsBlank(*p)) p++;
  size_t length = 0;
  while (length < 12 && p[length] != '\0' && !IsBlank(p[length])) length++;
  if (length == 0) return false;
  memcpy(token, p, length);
  token[length] = '\0';
  p += length;
  while (IsBlank(*p)) p++;
  length = 0;
  while (p[length] != '\0' && !IsBlank(p[length])) length++;
  if (length == 0) return false;
  CopyName(name, p, length);
  return true;
}

// Links a new entry after the entry linked just before it; FALSE when the
// earlier entry is an information entry that the new one would nest in.
bool LinkEntry(struct lookupFile *lf, struct lookupEntry *last, struct lookupEntry *entry) {
  if (last == NULL) {
    lf->topics = entry;
    return true;
  }
  if (entry->level > last->level) {
    if (last->type != LOOKUP_MENU) return false;
    entry->parent = last;
    entry->next = last->child;
    last->child = entry;
    return true;
  }
  struct lookupEntry *reached = last;
  if (entry->level < last->level) {
    reached = last->parent;
    while (reached != NULL && entry->level < reached->level) reached = reached->parent;
    if (reached == NULL) {
      entry->next = lf->topics;
      lf->topics = entry;
      return true;
    }
    if (reached->level < entry->level) {
      entry->parent = reached;
      entry->next = reached->child;
      reached->child = entry;
      return true;
    }
  }
  entry->parent = reached->parent;
  entry->next = reached->next;
  reached->next = entry;
  return true;
}

// Opens a file positioned at an entry's text; NULL when it cannot be read.
FILE *OpenAt(const char *file, long offset) {
  FILE *fp = fopen(file, "rb");
  if (fp == NULL) return NULL;
  if (fseek(fp, offset, SEEK_SET) != 0) {
    fclose(fp);
    return NULL;
  }
  return fp;
}

// Prints an entry's text from the file's position up to its end marker;
// comment lines are shown with blanks for their two "$".
void PrintEntryText(const char *logicalName, FILE *fp) {
  char line[LineSize];
  while (ReadPiece(fp, line)) {
    if (IsComment(line)) {
      line[0] = ' ';
      line[1] = ' ';
    } else if (strstr(line, "END-ENTRY") != NULL) {
      break;
    }
    PrintVORLA(logicalName, line);
  }
}

// One lookup step from the file's current menu: a name searches the
// current menu's children (the top level without one), no name moves up.
// The file is returned open at the text of the entry the result names.
int LookupStep(const char *file, const char *name, FILE **fp) {
  *fp = NULL;
  struct lookupFile *lf = FindLookupFile(file);
  if (lf == NULL) return LOOKUP_NO_FILE;
  struct lookupEntry *at = NULL;
  int status;
  if (name != NULL) {
    char wanted[NAMESIZE];
    CopyName(wanted, name, strlen(name));
    UpperCase(wanted);
    size_t length = strlen(wanted);
    struct lookupEntry *entry = (lf->curr_menu != NULL) ? lf->curr_menu->child : lf->topics;
    while (entry != NULL && strncmp(entry->name, wanted, length) != 0) entry = entry->next;
    if (entry == NULL) {
      status = LOOKUP_NO_TOPIC;
      at = lf->curr_menu;
    } else if (entry->type == LOOKUP_MENU) {
      lf->curr_menu = entry;
      status = LOOKUP_BRANCH_DOWN;
      at = entry;
    } else {
      status = LOOKUP_FOUND;
      at = entry;
    }
  } else {
    if (lf->curr_menu == NULL) return LOOKUP_EXIT;
    lf->curr_menu = lf->curr_menu->parent;
    if (lf->curr_menu == NULL) return LOOKUP_EXIT;
    status = LOOKUP_BRANCH_UP;
    at = lf->curr_menu;
  }
  if (at != NULL) {
    *fp = OpenAt(file, at->offset);
    if (*fp == NULL) return LOOKUP_NO_FILE;
  }
  return status;
}

// Walks a path of words: "^" moves up, "?" as the last word shows the
// current menu again, any other word searches by name. Stops early when a
// file or a topic is missing; an empty path is one step up.
int WalkPath(const char *file, struct topicWord *path, FILE **fp) {
  *fp = NULL;
  if (path == NULL) return LookupStep(file, NULL, fp);
  int status = LOOKUP_EXIT;
  for (struct topicWord *word = path; word != NULL; word = word->next) {
    if (*fp != NULL) {
      fclose(*fp);
      *fp = NULL;
    }
    if (strcmp(word->name, "^") == 0) {
      status = LookupStep(file, NULL, fp);
    } else if (strcmp(word->name, "?") == 0 && word->next == NULL) {
      struct lookupFile *lf = FindLookupFile(file);
      if (lf == NULL) return LOOKUP_NO_FILE;
      if (lf->curr_menu == NULL) return LOOKUP_NO_TOPIC;
      *fp = OpenAt(file, lf->curr_menu->offset);
      if (*fp == NULL) return LOOKUP_NO_FILE;
      status = LOOKUP_BRANCH_DOWN;
    } else {
      status = LookupStep(file, word->name, fp);
    }
    if (status == LOOKUP_NO_FILE || status == LOOKUP_NO_TOPIC) break;
  }
  return status;
}

struct topicWord *NewWord(const char *text, size_t length) {
  struct topicWord *word = get_struct(topicWord);
  CopyName(word->name, text, length);
  word->end_list = NULL;
  word->next = NULL;
  return word;
}

void ReleasePath(struct topicWord *path) {
  while (path != NULL) {
    struct topicWord *next = path->next;
    rtn_struct(topicWord, path);
    path = next;
  }
}

// Appends a word to a path whose last word is *tail.
void AppendWord(struct topicWord **head, struct topicWord **tail, struct topicWord *word) {
  if (*tail == NULL) *head = word;
  else (*tail)->next = word;
  *tail = word;
  (*head)->end_list = word->next;
}

// The topic words among a call's arguments from position first on.
struct topicWord *ArgumentPath(long first, struct topicWord *head) {
  struct topicWord *tail = head;
  while (tail != NULL && tail->next != NULL) tail = tail->next;
  long count = RtnArgCount();
  for (long i = first; i <= count; i++) {
    DATA_OBJECT arg;
    RtnUnknown(i, &arg);
    char digits[NUMBER_TEXT_SIZE];
    const char *text;
    switch (GetType(arg)) {
      case SYMBOL:
      case STRING:
      case INSTANCE_NAME: text = DOToString(arg); break;
      case INTEGER: text = FormatLongInteger(DOToLong(arg), digits); break;
      case FLOAT: text = FormatFloat(DOToDouble(arg), digits); break;
      default: text = "***ERROR***"; break;
    }
    AppendWord(&head, &tail, NewWord(text, strlen(text)));
  }
  return head;
}

// ---------------------------------------------------------------------
// The help dialogue.

int HelpQuery(const char *logicalName) { return strcmp(logicalName, HelpRouterName) == 0; }
int HelpPrint(const char *, const char *text) { return PrintVORLA(STDOUT, text); }
int HelpGetc(const char *) { return GetcVORLA(STDIN); }
int HelpUngetc(int ch, const char *) { return UngetcVORLA(ch, STDIN); }

const char *HelpFileName() { return (help_file != NULL) ? help_file : DefaultHelpFile; }

void ReleaseHelpFile() {
  if (help_file != NULL) rm(help_file, strlen(help_file) + 1);
  help_file = NULL;
}

// Drops the help file's index and the router that shows it.
void UnloadHelp() {
  TextLookupToss(HelpFileName());
  DeleteRouter(HelpRouterName);
  HelpLoaded = false;
}

// Reads one typed topic line from "whelp" and splits it at blanks. The
// line ends at a line feed, after 254 characters, at a halt, or at the end
// of input, which *ended reports so that the dialogue stops instead of
// asking again.
struct topicWord *ReadTopicLine(bool *ended) {
  char line[TopicLineSize];
  size_t length = 0;
  *ended = false;
  VORLAInputCount = 0;
  while (length < TopicLineSize - 1) {
    int c = GetcVORLA(HelpRouterName);
    if (c == EOF) {
      *ended = (length == 0);
      break;
    }
    VORLAInputCount++;
    if (c == '\n' || c == '\r') break;
    if (HaltExecution) break;
    if (c == '\b') {
      if (length > 0) length--;
      continue;
    }
    line[length++] = (c == '\t') ? ' ' : static_cast<char>(c);
  }
  VORLAInputCount = -1;
  line[length] = '\0';

  struct topicWord *head = NULL, *tail = NULL;
  for (size_t i = 0; i < length;) {
    while (i < length && line[i] == ' ') i++;
    size_t start = i;
    while (i < length && line[i] != ' ') i++;
    if (i > start) AppendWord(&head, &tail, NewWord(line + start, i - start));
  }
  return head;
}

// Steps up from the help file's current menu until the top is left.
void LeaveHelpMenus() {
  FILE *fp = NULL;
  int status;
  do {
    status = LookupStep(HelpFileName(), NULL, &fp);
    if (fp != NULL) fclose(fp);
  } while (status != LOOKUP_EXIT && status != LOOKUP_NO_FILE);
}

}  // namespace

extern "C" {

void HelpFunctionDefinitions(void) {
  DefineFunction2("help", 'v', PTIF HelpFunction, "HelpFunction", NULL);
  DefineFunction2("help-path", 'v', PTIF HelpPathFunction, "HelpPathFunction", "*1k");
  DefineFunction2("fetch", 'u', PTIF FetchCommand, "FetchCommand", "11k");
  DefineFunction2("toss", 'b', PTIF TossCommand, "TossCommand", "11k");
  DefineFunction2("print-region", 'b', PTIF PrintRegionCommand, "PrintRegionCommand", "2**wk");
}

int TextLookupFetch(const char *file, char *errorBuffer, size_t bufferSize) {
  if (errorBuffer != NULL && bufferSize > 0) errorBuffer[0] = '\0';
  if (strlen(file) >= NAMESIZE) {
    SetError(errorBuffer, bufferSize, "File name \"%s\" is too long.", file, 0);
    return 0;
  }
  FILE *fp = fopen(file, "rb");
  if (fp == NULL) {
    SetError(errorBuffer, bufferSize, "Could not open file \"%s\".", file, 0);
    return 0;
  }
  if (FindLookupFile(file) != NULL) {
    fclose(fp);
    SetError(errorBuffer, bufferSize, "File \"%s\" already loaded.", file, 0);
    return 0;
  }
  struct lookupFile *lf = get_struct(lookupFile);
  CopyName(lf->file, file, strlen(file));
  lf->topics = NULL;
  lf->curr_menu = NULL;
  lf->next = NULL;
  struct lookupFile **end = &LookupFiles;
  while (*end != NULL) end = &(*end)->next;
  *end = lf;

  char line[LineSize];
  long lineNumber = 0;
  int entries = 0;
  bool open = false;
  const char *failure = NULL;
  struct lookupEntry *last = NULL;
  bool halted = false;
  while (failure == NULL && ReadPiece(fp, line)) {
    if (InputHaltRaised(LineSize)) {
      halted = true;
      break;
    }
    lineNumber++;
    if (IsComment(line)) continue;
    if (strstr(line, "END-ENTRY") != NULL) {
      if (!open) failure = "Line %ld : Unmatched end marker.";
      open = false;
      entries++;
    } else if (strstr(line, "BEGIN-ENTRY-") != NULL) {
      if (open) {
        failure = "Line %ld : Previous entry not closed.";
        break;
      }
      long level;
      char kind, token[13], name[NAMESIZE];
      if (!ReadHeader(line, &level, &kind, token, name) || strcmp(token, "BEGIN-ENTRY-") != 0) {
        failure = "Line %ld : Invalid delimeter string.";
        break;
      }
      if (kind != 'M' && kind != 'I') {
        failure = "Line %ld : Invalid entry type.";
        break;
      }
      long offset = ftell(fp);
      if (offset < 0 || offset > INT32_MAX) {
        failure = "Line %ld : Invalid delimeter string.";
        break;
      }
      struct lookupEntry *entry = get_struct(lookupEntry);
      entry->level = static_cast<short>((level > SHRT_MAX) ? SHRT_MAX : ((level < SHRT_MIN) ? SHRT_MIN : level));
      entry->type = (kind == 'M') ? LOOKUP_MENU : LOOKUP_INFO;
      strcpy(entry->name, name);
      UpperCase(entry->name);
      entry->offset = offset;
      entry->child = NULL;
      entry->parent = NULL;
      entry->next = NULL;
      if (!LinkEntry(lf, last, entry)) {
        rtn_struct(lookupEntry, entry);
        failure = "Line %ld : Non-menu entries cannot have subtopics.";
        break;
      }
      last = entry;
      open = true;
    }
  }
  fclose(fp);
  if (halted) {
    Unlink(lf);
    return 0;
  }
  if (failure == NULL && open) failure = "Line %ld : Previous entry not closed.";
  if (failure != NULL) {
    Unlink(lf);
    SetError(errorBuffer, bufferSize, failure, NULL, lineNumber);
    return 0;
  }
  if (entries == 0) {
    Unlink(lf);
    return 0;
  }
  return entries;
}

// Hands each entry under the node, depth first, to the visitor with its
// text read from the file.
void VisitEntries(const char *file, struct lookupEntry *node, int depth,
                  void (*visit)(const struct lookupEntry *, int, const char *, void *), void *data) {
  for (; node != NULL; node = node->next) {
    std::string text;
    FILE *fp = OpenAt(file, node->offset);
    if (fp != NULL) {
      char line[LineSize];
      while (ReadPiece(fp, line)) {
        if (IsComment(line)) continue;
        if (strstr(line, "END-ENTRY") != NULL) break;
        text += line;
      }
      fclose(fp);
    }
    visit(node, depth, text.c_str(), data);
    VisitEntries(file, node->child, depth + 1, visit, data);
  }
}

int TextLookupEntries(const char *file,
                      void (*visit)(const struct lookupEntry *entry, int depth, const char *text, void *data),
                      void *data) {
  bool loadedHere = false;
  if (FindLookupFile(file) == NULL) {
    char error[80];
    if (TextLookupFetch(file, error, sizeof(error)) == 0) return FALSE;
    loadedHere = true;
  }
  struct lookupFile *lf = FindLookupFile(file);
  if (lf != NULL) VisitEntries(lf->file, lf->topics, 0, visit, data);
  if (loadedHere) TextLookupToss(file);
  return TRUE;
}

int TextLookupToss(const char *file) {
  struct lookupFile *lf = FindLookupFile(file);
  if (lf == NULL) return FALSE;
  Unlink(lf);
  return TRUE;
}

void HelpFunction(void) {
  if (!HelpLoaded) {
    const char *file = HelpFileName();
    PrintVORLA(WDIALOG, "Loading help file entries from ");
    PrintVORLA(WDIALOG, file);
    PrintVORLA(WDIALOG, ".\nPlease wait...\n");
    char error[256];
    if (TextLookupFetch(file, error, sizeof(error)) == 0) {
      PrintErrorMessage("TEXTPRO", 1, FALSE, "Unable to access help file.\n%s\n", error);
      return;
    }
    AddRouter(HelpRouterName, 10, HelpQuery, HelpPrint, HelpGetc, HelpUngetc, NULL);
    HelpLoaded = true;
  }

  const char *file = HelpFileName();
  ActivateRouter(HelpRouterName);
  struct topicWord *path = ArgumentPath(1, NewWord("MAIN", 4));
  PrintVORLA(HelpRouterName, "\n");
  int status;
  do {
    FILE *fp = NULL;
    status = WalkPath(file, path, &fp);
    ReleasePath(path);
    path = NULL;
    if (status == LOOKUP_NO_FILE) {
      PrintErrorMessage("TEXTPRO", 1, FALSE, "Unable to access help file.\n");
      break;
    }
    if (status == LOOKUP_NO_TOPIC) {
      if (fp == NULL) {
        PrintVORLA(HelpRouterName, "Root entry \"MAIN\" not found in ");
        PrintVORLA(HelpRouterName, file);
        PrintVORLA(HelpRouterName, ".\nSee external documentation.\n");
        break;
      }
      PrintVORLA(HelpRouterName, "\nSorry, no information available.\n\n");
    }
    if (fp != NULL) {
      if (status != LOOKUP_BRANCH_UP) PrintEntryText(HelpRouterName, fp);
      fclose(fp);
    }
    if (status == LOOKUP_EXIT) break;

    struct lookupFile *lf = FindLookupFile(file);
    PrintVORLA(HelpRouterName, (lf != NULL && lf->curr_menu != NULL) ? lf->curr_menu->name : "");
    PrintVORLA(HelpRouterName, " Topic? ");
    bool ended;
    path = ReadTopicLine(&ended);
    if (HaltExecution || ended) {
      PrintVORLA(HelpRouterName, "\n");
      ReleasePath(path);
      path = NULL;
      LeaveHelpMenus();
      break;
    }
  } while (status != LOOKUP_EXIT);
  DeactivateRouter(HelpRouterName);
  ReleasePath(path);
}

void HelpPathFunction(void) {
  if (ArgCountCheck("help-path", NO_MORE_THAN, 1) == -1) return;
  if (RtnArgCount() == 0) {
    PrintVORLA(WDIALOG, "The current help entries file is ");
    PrintVORLA(WDIALOG, HelpFileName());
    PrintVORLA(WDIALOG, "\n");
    return;
  }
  if (HelpLoaded) {
    PrintVORLA(WDIALOG, "Releasing help entries from file ");
    PrintVORLA(WDIALOG, HelpFileName());
    PrintVORLA(WDIALOG, "...\n");
    UnloadHelp();
  }
  ReleaseHelpFile();
  DATA_OBJECT arg;
  if (ArgTypeCheck("help-path", 1, SYMBOL_OR_STRING, &arg) == FALSE) return;
  const char *path = DOToString(arg);
  size_t size = strlen(path) + 1;
  help_file = static_cast<char *>(gm2(size));
  memcpy(help_file, path, size);
  PrintVORLA(WDIALOG, "Help entries file reset to ");
  PrintVORLA(WDIALOG, help_file);
  PrintVORLA(WDIALOG, "\n");
}

void FetchCommand(DATA_OBJECT_PTR result) {
  SetFalseResult(result);
  if (ArgCountCheck("fetch", EXACTLY, 1) == -1) return;
  DATA_OBJECT arg;
  if (ArgTypeCheck("fetch", 1, SYMBOL_OR_STRING, &arg) == FALSE) return;
  char error[NAMESIZE];
  unsigned long haltsBefore = GetPeriodicHaltCount();
  int count = TextLookupFetch(DOToString(arg), error, sizeof(error));
  if (count > 0) {
    SetpType(result, INTEGER);
    SetpValue(result, AddLong(count));
    return;
  }
  /* An interrupt stops the fetch without a message. */
  if (GetPeriodicHaltCount() != haltsBefore) return;
  PrintErrorMessage("TEXTPRO", 2, FALSE, "Unable to load file.\n%s\n",
                    (error[0] != '\0') ? error : "No entries found.");
}

int TossCommand(void) {
  if (ArgCountCheck("toss", EXACTLY, 1) == -1) return FALSE;
  DATA_OBJECT arg;
  if (ArgTypeCheck("toss", 1, SYMBOL_OR_STRING, &arg) == FALSE) return FALSE;
  const char *file = DOToString(arg);
  if (HelpLoaded && strcmp(file, HelpFileName()) == 0) {
    DeleteRouter(HelpRouterName);
    HelpLoaded = false;
    ReleaseHelpFile();
  }
  return TextLookupToss(file);
}

int PrintRegionCommand(void) {
  if (ArgCountCheck("print-region", AT_LEAST, 2) == -1) return FALSE;
  DATA_OBJECT arg;
  if (ArgTypeCheck("print-region", 1, SYMBOL, &arg) == FALSE) return FALSE;
  const char *logicalName = DOToString(arg);
  if (strcmp(logicalName, "t") == 0) logicalName = STDOUT;
  if (ArgTypeCheck("print-region", 2, SYMBOL_OR_STRING, &arg) == FALSE) return FALSE;
  // The file name lives in the atom table; the topic words are evaluated
  // after it, so copy it first.
  char file[NAMESIZE];
  const char *name = DOToString(arg);
  if (strlen(name) >= NAMESIZE) return FALSE;
  strcpy(file, name);

  struct topicWord *path = ArgumentPath(3, NULL);
  FILE *fp = NULL;
  int status = WalkPath(file, path, &fp);
  ReleasePath(path);
  if (status == LOOKUP_NO_FILE || status == LOOKUP_NO_TOPIC || status == LOOKUP_EXIT) {
    if (fp != NULL) fclose(fp);
    return FALSE;
  }
  PrintVORLA(logicalName, "\n");
  if (fp != NULL) {
    PrintEntryText(logicalName, fp);
    fclose(fp);
  }
  return TRUE;
}

}  // extern "C"
