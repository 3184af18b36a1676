/*
 * helpview.h: the shell's help as one HTML page for the help viewer: a
 * contents list of every entry of the help file, then each entry under a
 * heading whose anchor is the entry's name, its text kept as written.
 */
#ifndef VORLA_HELPVIEW_H
#define VORLA_HELPVIEW_H

#include "setup.h"

VORLA_BEGIN_C

/* The page in a new heap block (free it with free), or NULL when the file
   cannot be read. */
char *BuildHelpHtml(const char *helpFile);
/* The anchor of a keyword: the entry name it looks up (upper case), in a
   new heap block. */
char *HelpAnchor(const char *keyword);

VORLA_END_C

#endif
