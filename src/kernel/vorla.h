/*
 * vorla.h: the umbrella header of the engine. Generated C source and
 * embedding programs include it to reach every public record and routine.
 * Each unit adds its header here once it exists.
 */
#ifndef VORLA_VORLA_H
#define VORLA_VORLA_H

#include "setup.h"

#ifdef _CONSTRUCT_COMPILER_HEADER_
/* Included by the header of generated C source, which declares every
   language routine itself with the type its return letter gives: only the
   records the generated arrays initialise and the routines the image
   initialiser calls are declared here. */
#include "memory.h"
#include "symbol.h"
#include "fuzzyval.h"
#include "utility.h"
#include "expressn.h"
#include "extnfunc.h"
#include "evaluatn.h"
#include "constrnt.h"
#include "constrct.h"
#include "moduldef.h"
#include "conscomp.h"
#else
#include "memory.h"
#include "symbol.h"
#include "fuzzyval.h"
#include "fuzzyutl.h"
#include "fuzzymod.h"
#include "fuzzylv.h"
#include "fuzzypsr.h"
#include "utility.h"
#include "router.h"
#include "filertr.h"
#include "strngrtr.h"
#include "prntutil.h"
#include "watch.h"
#include "scanner.h"
#include "pprint.h"

#include "expressn.h"
#include "extnfunc.h"
#include "argacces.h"
#include "exprnpsr.h"

#include "evaluatn.h"
#include "multifld.h"
#include "prccode.h"

#include "constrnt.h"
#include "cstrnutl.h"
#include "cstrnops.h"
#include "cstrnchk.h"
#include "cstrnpsr.h"
#include "default.h"

#include "constrct.h"
#include "cstrcpsr.h"
#include "cstrccom.h"
#include "moduldef.h"
#include "modulpsr.h"
#include "filecom.h"
#include "commline.h"
#include "sysdep.h"
#include "frontend.h"
#include "bmathfun.h"
#include "emathfun.h"
#include "prdctfun.h"
#include "prcdrfun.h"
#include "prcdrpsr.h"
#include "miscfun.h"
#include "iofun.h"
#include "multifun.h"
#include "strngfun.h"
#include "textpro.h"
#include "dffnxfun.h"
#include "globldef.h"
#include "globlpsr.h"
#include "genrccom.h"
#include "classini.h"
#include "insfun.h"
#include "bload.h"
#include "conscomp.h"
#include "modulbin.h"
#include "modulcmp.h"
#include "ruledef.h"
#include "dffctdef.h"
#include "tmpltdef.h"
#include "fuzzydef.h"
#include "cfdef.h"
#endif

#endif
