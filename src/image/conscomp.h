/*
 * conscomp.h: the constructs-to-c generator of C source. The command writes
 * the whole knowledge base as a header, a main file holding the image
 * initialiser and data files of initialised arrays of the engine's own
 * records. This unit is the driver: the command, the registry of
 * code-generator items (one per construct kind), the function table, the
 * expression arrays and the protocol by which every array is cut into files
 * of bounded size. Each kind's arrays are written by its own *cmp unit.
 */
#ifndef VORLA_CONSCOMP_H
#define VORLA_CONSCOMP_H

#include <stdio.h>

#include "setup.h"

/* The words the generated source is written with. */
#ifndef VOID
#define VOID void
#endif
#define VOID_ARG void
#define DATA_OBJECT_PTR_ARG struct dataObject *
#define ANSI_COMPILER 1
#define VORLA_TRUE 1
#define VORLA_FALSE 0
#define MIHS (struct defmoduleItemHeader *)
#define CHS (struct constructHeader *)

VORLA_BEGIN_C

struct expr;
struct FunctionDefinition;
struct constructHeader;
struct defmodule;

/* One construct kind's part of the generated source. */
struct CodeGeneratorItem {
  const char *name;
  void (*beforeFunction)(void);
  void (*initFunction)(FILE *mainFile, int imageID, int maxIndices);
  int (*generateFunction)(const char *baseName, int fileGroup, FILE *headerFP, int imageID,
                          int maxIndices);
  int priority;
  char **arrayNames;
  struct CodeGeneratorItem *next;
};

/* Where an array that grows in several files in turn continues: none as
   base name until its first file was created. */
struct ArrayFileInfo {
  const char *baseName;
  int fileGroup;
  int fileNumber;
};

/* Run state of one constructs-to-c command. */
extern int MaxIndices;
extern int ImageID;
extern FILE *HeaderFP;
extern const char *BaseFileName;
/* Set when a file of the run could not be created or completely written:
   the run stops there. */
extern int CodeGenerationFailed;

extern struct CodeGeneratorItem *CodeItemList;

void ConstructsToCCommandDefinition(void);
void ConstructsToCCommand(void);
/* The generation itself; FALSE when it stopped on an error. */
int WriteConstructImage(const char *baseName, int imageID, int maxIndices);

struct CodeGeneratorItem *AddCodeGeneratorItem(
    const char *name, int priority, void (*beforeFunction)(void),
    void (*initFunction)(FILE *, int, int),
    int (*generateFunction)(const char *, int, FILE *, int, int), int arrayCount);
struct CodeGeneratorItem *FindCodeGeneratorItem(const char *name);

/* Writers of references from expression nodes to construct records, by the
   node's type code (deffunction and generic calls, deftemplate, class and
   defglobal pointers); each kind installs its own when it registers. */
typedef void (*CodeReferenceWriter)(FILE *theFile, void *theValue, int imageID, int maxIndices);
void SetExpressionReferenceWriter(int typeCode, CodeReferenceWriter writer);

FILE *NewCFile(const char *baseName, int fileGroup, int fileNumber, int reopen);
/* Closes a file of the run; FALSE, with the write error reported and the
   run failed, when any write to it or the close failed. */
int CloseCFile(FILE *theFile);
FILE *OpenFileIfNeeded(FILE *theFile, const char *baseName, int fileGroup, int imageID,
                       int *fileCount, int arrayNumber, FILE *headerFP,
                       const char *structureName, const char *prefix, int reopen,
                       struct ArrayFileInfo *arrayFile);
FILE *CloseFileIfNeeded(FILE *theFile, int *count, int *arrayNumber, int maxIndices,
                        int *canBeReopened, struct ArrayFileInfo *arrayFile);

int ExpressionToCode(FILE *theFile, struct expr *theExpression);
void PrintHashedExpressionReference(FILE *theFile, struct expr *theExpression, int imageID,
                                    int maxIndices);
void PrintFunctionReference(FILE *theFile, struct FunctionDefinition *theFunction);
void MarkConstructBsaveIDs(int moduleItemIndex);
void ConstructHeaderToCode(FILE *theFile, struct constructHeader *theConstruct, int imageID,
                           int maxIndices, int moduleCount, const char *modulePrefix,
                           const char *constructPrefix);
void ConstructModuleToCode(FILE *theFile, struct defmodule *theModule, int imageID,
                           int maxIndices, int moduleItemIndex, const char *constructPrefix);

/* A knowledge base compiled into the program is its static data: its
   constructs can be neither deleted nor redefined. CompiledConstruct is
   TRUE for a construct installed by an image initialiser; the record of
   those constructs is taken by NoteCompiledImage (or, failing a call, when
   first asked). CompiledConstructMessage reports a refused redefinition. */
int CompiledImageInstalled(void);
void NoteCompiledImage(void);
int CompiledConstruct(void *theConstruct);
void CompiledConstructMessage(const char *kind, const char *name);

/* A double as C source: 17 significant digits, always with a "." or an
   exponent. FALSE (and nothing written) for a value that is not finite. */
int WriteCDouble(FILE *theFile, double number);
/* A text as a C string literal that reads back byte for byte on any host. */
void WriteCString(FILE *theFile, const char *text);

VORLA_END_C

#endif
