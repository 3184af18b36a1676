/*
 * genrcpsr.h: the defgeneric and defmethod parsers, the order of methods
 * from most to least specific, and the insertion, replacement and move of
 * methods in that order.
 */
#ifndef VORLA_GENRCPSR_H
#define VORLA_GENRCPSR_H

#include "genrcfun.h"

VORLA_BEGIN_C

struct expr;
struct symbolHashNode;

int ParseDefgeneric(const char *readSource);
int ParseDefmethod(const char *readSource);

/* While a method is parsed or built, its parameters form a list of symbol
   nodes (the names; none for implicit methods), each node's argList holding
   the parameter's temporary RESTRICTION, whose query is not packed yet. */
RESTRICTION *TempRestriction(struct expr *parameter);
struct expr *NewTempParameter(struct symbolHashNode *name, RESTRICTION *rst);
RESTRICTION *NewTempRestriction(void);
void DeleteTempRestricts(struct expr *parameters);
void PackRestrictionTypes(RESTRICTION *rst, struct expr *classNodes);

DEFMETHOD *AddMethod(DEFGENERIC *generic, DEFMETHOD *meth, int mposn, unsigned mi, struct expr *params,
                     int rcnt, int lvars, int wildcard, struct expr *actions, char *ppForm, int copyRestricts);
DEFMETHOD *FindMethodByRestrictions(DEFGENERIC *generic, struct expr *params, int rcnt, int wildcard,
                                    int *posn);
int CheckGenericName(const char *name);
int CompareMethodRestrictions(struct expr *params, int rcnt, int min, int max, DEFMETHOD *meth);
int CompareClassLists(RESTRICTION *r1, RESTRICTION *r2);

VORLA_END_C

#endif
