/*
 * fuzzycom.h: the fuzzy extension's language functions: access to fuzzy
 * values and their linguistic variables, set operations, the settings, and
 * the registration of every fuzzy function (with the modifier, the
 * defuzzification and the plot functions of their own units).
 */
#ifndef VORLA_FUZZYCOM_H
#define VORLA_FUZZYCOM_H

#include "setup.h"

VORLA_BEGIN_C

struct dataObject;
struct fuzzy_value;
struct fuzzyLv;
struct expr;

void DeffuzzyCommands(void);

/* The fuzzy value an argument designates: a FUZZY_VALUE, or the fact index
   or address of a fact of a fuzzy deftemplate. None after a message. */
struct fuzzy_value *FuzzyValueArg(struct dataObject *argument, const char *functionName, long position);
/* The linguistic variable of an argument: as above, or the name of a fuzzy
   deftemplate. None after a message. */
struct fuzzyLv *FuzzyLvArg(struct dataObject *argument, const char *functionName, long position);

void *GetUFunction(void);
double GetUFromFunction(void);
double GetUToFunction(void);
void *GetUUnitsFunction(void);
void *GetFsFunction(void);
void *GetFsLvFunction(void);
void *GetFsTemplateFunction(void);
double GetFsValueFunction(void);
int GetFsLengthFunction(void);
double GetFsXFunction(void);
double GetFsYFunction(void);
void SetFuzzyInferenceTypeFunction(void);
void *GetFuzzyInferenceTypeFunction(void);
void SetFuzzyDisplayPrecisionFunction(void);
VORLA_INT GetFuzzyDisplayPrecisionFunction(void);
void SetAlphaValueFunction(void);
double GetAlphaValueFunction(void);
struct fuzzy_value *GetFuzzySlotFunction(void);
struct fuzzy_value *CreateFuzzyValueFunction(void);
struct fuzzy_value *FuzzyUnionFunction(void);
struct fuzzy_value *FuzzyIntersectionFunction(void);
struct fuzzy_value *FuzzyModifyFunction(void);
struct expr *ParseCreateFuzzyValue(struct expr *callNode, const char *readSource);

VORLA_END_C

#endif
