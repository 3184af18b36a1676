/*
 * agenda.h: activations, one per complete match of a rule disjunct, kept
 * per module in firing order; their salience and certainty factor, the
 * evaluation modes of dynamic salience and certainty factors, and the
 * agenda commands.
 */
#ifndef VORLA_AGENDA_H
#define VORLA_AGENDA_H

#include "setup.h"

struct defrule;
struct partialMatch;
struct defmodule;

#define WHEN_DEFINED 0
#define WHEN_ACTIVATED 1
#define EVERY_CYCLE 2

#define MAX_SALIENCE 10000
#define MIN_SALIENCE -10000

struct lexKey;

struct activation {
  struct defrule *theRule;
  struct partialMatch *basis;
  int salience;
  unsigned long timetag;
  /* The matches in the order the lex and mea strategies compare them, made
     at the first comparison (crstrtgy.cpp), in the keyRoom bytes kept after
     the record when it fits there. */
  struct lexKey *sortedBasis;
  int randomID;
  double CF;
  double stdConclCF;
  double fuzzyCrispConclCF;
  struct activation *prev;
  struct activation *next;
  /* Children in the agenda's placement index (crstrtgy.cpp), meaningful only
     while that index is in use. */
  struct activation *indexLeft;
  struct activation *indexRight;
  unsigned int keyRoom;
};

typedef struct activation ACTIVATION;

VORLA_BEGIN_C

void InitializeAgenda(void);
void AddActivation(void *theRule, void *binds);
void RemoveActivation(void *theActivation, int updateAgenda, int updateLinks);
int DetachActivation(void *theActivation);
int MoveActivationToTop(void *theActivation);
int DeleteActivation(void *theActivation);
void RemoveAllActivations(void);
void ClearRuleFromAgenda(void *theRule);
void *GetNextActivation(void *theActivation);
char *GetActivationName(void *theActivation);
void GetActivationPPForm(char *buffer, size_t bufferLength, void *theActivation);
int SetActivationSalience(void *theActivation, int value);
long GetNumberOfActivations(void);
int GetAgendaChanged(void);
void SetAgendaChanged(int value);
void ReorderAgenda(void *theModule);
int Refresh(void *theRule);
void RefreshAgenda(void *theModule);
int GetSalienceEvaluation(void);
int SetSalienceEvaluation(int value);
int GetCFEvaluation(void);
int SetCFEvaluation(int value);
void Agenda(const char *logicalName, void *theModule);
void SalienceInformationError(const char *ruleName);
void SalienceRangeError(void);
void SalienceNonIntegerError(void);
void PrintActivation(const char *logicalName, void *theActivation);
int EvaluateSalience(void *theRule);

VORLA_END_C

#endif
