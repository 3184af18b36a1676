/*
 * cstrcpsr.h: the construct loader. Reads construct text from a logical
 * name or a file, frames each construct and hands it to its kind's parser,
 * recovers after a construct with errors, and provides the shared first step
 * of every construct parser (name, module prefix, comment, redefinition).
 */
#ifndef VORLA_CSTRCPSR_H
#define VORLA_CSTRCPSR_H

#include "setup.h"

struct symbolHashNode;
struct token;

VORLA_BEGIN_C

int Load(const char *fileName);
int LoadConstructsFromLogicalName(const char *logicalName);
int ParseConstruct(const char *keyword, const char *logicalName);
struct symbolHashNode *GetConstructNameAndComment(const char *logicalName, struct token *theToken,
                                                  const char *kindName,
                                                  void *(*findFunction)(const char *),
                                                  int (*deleteFunction)(void *),
                                                  const char *mark, int fullMessageNewLine,
                                                  int getComment, int moduleNameAllowed);
void ImportExportConflictMessage(const char *kindName, const char *name,
                                 const char *causeKind, const char *causeName);

VORLA_END_C

#endif
