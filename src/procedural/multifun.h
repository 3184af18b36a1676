/*
 * multifun.h: the multifield function family and the multifield editing
 * services.
 */
#ifndef VORLA_MULTIFUN_H
#define VORLA_MULTIFUN_H

#include "setup.h"
#include "evaluatn.h"

VORLA_BEGIN_C

void MultifieldFunctionDefinitions(void);
void FirstFunction(DATA_OBJECT_PTR result);
void RestFunction(DATA_OBJECT_PTR result);
void SubseqFunction(DATA_OBJECT_PTR result);
void DeleteFunction(DATA_OBJECT_PTR result);
void ReplaceFunction(DATA_OBJECT_PTR result);
void InsertFunction(DATA_OBJECT_PTR result);
void ExplodeFunction(DATA_OBJECT_PTR result);
void *ImplodeFunction(void);
void NthFunction(DATA_OBJECT_PTR result);
void MemberFunction(DATA_OBJECT_PTR result);
int SubsetpFunction(void);
void MVReplaceFunction(DATA_OBJECT_PTR result);
void MVSubseqFunction(DATA_OBJECT_PTR result);
void MVDeleteFunction(DATA_OBJECT_PTR result);

/* Editing services: positions are 1-based within src's range; dst becomes
   a new multifield; FALSE after printing the index error. */
int DeleteMultiValueField(DATA_OBJECT *dst, DATA_OBJECT *src, long rb, long re, const char *funcName);
int ReplaceMultiValueField(DATA_OBJECT *dst, DATA_OBJECT *src, long rb, long re, DATA_OBJECT *field,
                           const char *funcName);
int InsertMultiValueField(DATA_OBJECT *dst, DATA_OBJECT *src, long theIndex, DATA_OBJECT *field,
                          const char *funcName);

VORLA_END_C

#endif
