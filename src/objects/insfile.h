/*
 * insfile.h: saving instances to files and making them again from files,
 * as text (save-instances, load-instances, restore-instances) and as a
 * binary instance file (bsave-instances, bload-instances).
 */
#ifndef VORLA_INSFILE_H
#define VORLA_INSFILE_H

#include "object.h"

VORLA_BEGIN_C

struct expr;

/* Save codes: instances of classes of the current module, or in scope. */
#define LOCAL_SAVE 1
#define VISIBLE_SAVE 2

void SetupInstanceFileCommands(void);
long SaveInstancesCommand(void);
long LoadInstancesCommand(void);
long RestoreInstancesCommand(void);
long BinarySaveInstancesCommand(void);
long BinaryLoadInstancesCommand(void);
long SaveInstances(const char *file, int saveCode, struct expr *classExps, int inheritFlag);
long LoadInstances(const char *file);
long RestoreInstances(const char *file);
long BinarySaveInstances(const char *file, int saveCode, struct expr *classExps, int inheritFlag);
long BinaryLoadInstances(const char *file);
/* Loads a binary instance file already in memory (what BinaryLoadInstances
   reads from its file); the same answers. */
long BinaryLoadInstancesFromMemory(const char *file, const unsigned char *bytes, size_t size);

VORLA_END_C

#endif
