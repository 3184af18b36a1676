/*
 * textpro.h: text-entry files and the help dialogue. A text-entry file is
 * divided into entries, each with a level, a kind (menu or information)
 * and a name; the levels arrange the entries into a tree of menus. Only the
 * index of a loaded file (names, levels, file positions) is kept in
 * memory; entry texts are read from the file when they are shown.
 */
#ifndef VORLA_TEXTPRO_H
#define VORLA_TEXTPRO_H

#include "setup.h"
#include "evaluatn.h"

VORLA_BEGIN_C

/* Size of the name fields: names hold at most 79 characters. */
#define NAMESIZE 80

/* Kinds of entries. */
#define LOOKUP_MENU 0
#define LOOKUP_INFO 1

/* Lookup results of one step. */
#define LOOKUP_FOUND 0
#define LOOKUP_NO_FILE -10
#define LOOKUP_NO_TOPIC -25
#define LOOKUP_EXIT -30
#define LOOKUP_BRANCH_UP -35
#define LOOKUP_BRANCH_DOWN -40

struct lookupEntry {
  short level;
  int type;
  char name[NAMESIZE];
  long offset;
  struct lookupEntry *child;
  struct lookupEntry *parent;
  struct lookupEntry *next;
};

struct lookupFile {
  char file[NAMESIZE];
  struct lookupEntry *topics;
  struct lookupEntry *curr_menu;
  struct lookupFile *next;
};

/* One word of a lookup path. end_list, on the first word of a path, marks
   where the words that are not part of the current path begin. */
struct topicWord {
  char name[NAMESIZE];
  struct topicWord *end_list;
  struct topicWord *next;
};

/* The path of the help file, in engine memory (length + 1 bytes); NULL
   means the default "vorla.hlp". The front end sets it at start-up. */
extern char *help_file;

void HelpFunctionDefinitions(void);
void HelpFunction(void);
void HelpPathFunction(void);
void FetchCommand(DATA_OBJECT_PTR result);
int TossCommand(void);
int PrintRegionCommand(void);

/* Loads the index of a text-entry file: the number of entries, 0 on
   failure with the reason written into errorBuffer when it holds at least
   60 characters (an empty text when the file holds no entry). */
int TextLookupFetch(const char *file, char *errorBuffer, size_t bufferSize);
/* Hands every entry of the file to the visitor, depth first in the order
   of the file's menus, with its depth and its text (comment lines left
   out); loads the index for the walk when it is not loaded. FALSE when
   the file cannot be read. */
int TextLookupEntries(const char *file,
                      void (*visit)(const struct lookupEntry *entry, int depth, const char *text, void *data),
                      void *data);
/* Drops the index of a loaded file; TRUE when it was loaded. */
int TextLookupToss(const char *file);

VORLA_END_C

#endif
