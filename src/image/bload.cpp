/*
 * bload.cpp: loading a binary image. No image can be loaded yet, so no
 * image is ever in effect.
 */
#include "bload.h"

#include "prntutil.h"
#include "router.h"

extern "C" {

int Bloaded(void) { return FALSE; }

void CannotLoadWithBloadMessage(const char *constructName) {
  PrintErrorID("BLOAD", 1, TRUE);
  PrintVORLA(WERROR, "Cannot load ");
  PrintVORLA(WERROR, constructName);
  PrintVORLA(WERROR, " construct with binary load in effect.\n");
}

}  // extern "C"
