/*
 * fuzzymod.h: fuzzy modifiers (hedges): named transformations of a fuzzy
 * set such as "very" (squares the membership) and "not" (complements it).
 * One list holds the eleven built-in modifiers and the user modifiers that
 * add-fuzzy-modifier defines through a deffunction or a language function.
 */
#ifndef VORLA_FUZZYMOD_H
#define VORLA_FUZZYMOD_H

#include "setup.h"

VORLA_BEGIN_C

struct fuzzy_value;
struct FunctionDefinition;
struct deffunctionStruct;

struct fuzzyModifier {
  char *name;
  void (*cFunction)(struct fuzzy_value *);
  struct FunctionDefinition *userFunction;
  struct deffunctionStruct *deffunction;
  struct fuzzyModifier *next;
};

/* All modifiers, in ascending byte order of their names. */
extern struct fuzzyModifier *FuzzyModifierList;

void initFuzzyModifierList(void);
int AddFuzzyModifier(const char *name, void (*cFunction)(struct fuzzy_value *),
                     struct FunctionDefinition *userFunction,
                     struct deffunctionStruct *deffunction);
void RemoveFuzzyModifier(const char *name);
struct fuzzyModifier *FindModifier(const char *name);
/* Applies the modifier to the set in place. FALSE when a user modifier
   failed; the set is then partly mapped and must not be used. */
int executeModifyFunction(struct fuzzy_value *fv, struct fuzzyModifier *modifier);
/* Cuts every segment of the set into pieces of at most 0.1 membership. */
void expandFuzzySet(struct fuzzy_value *fv);

/* The language functions add-fuzzy-modifier and remove-fuzzy-modifier. */
void AddFuzzyModifierFunction(void);
void RemoveFuzzyModifierFunction(void);

VORLA_END_C

#endif
