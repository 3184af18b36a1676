/*
 * factrete.h: the primitive value kinds of fact patterns and fact actions.
 */
#ifndef VORLA_FACTRETE_H
#define VORLA_FACTRETE_H

#include "setup.h"
#include "evaluatn.h"

/* Packs its argument values into one multifield slot value. */
#define FACT_STORE_MULTIFIELD 34

VORLA_BEGIN_C

void InitializeFactReteFunctions(void);
BOOLEAN FactStoreMultifield(void *theValue, DATA_OBJECT *theResult);

VORLA_END_C

#endif
