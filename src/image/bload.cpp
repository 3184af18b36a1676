/*
 * bload.cpp: the binary-image load state. The image driver sets the flag
 * when an image is in effect; construct parsers and deletion tests ask
 * Bloaded and refuse while it is set.
 */
#include "bload.h"

#include "prntutil.h"
#include "router.h"

extern "C" {

int16_t BloadActive = FALSE;

int Bloaded(void) { return BloadActive; }

void CannotLoadWithBloadMessage(const char *constructName) {
  PrintErrorID("BLOAD", 1, TRUE);
  PrintVORLA(WERROR, "Cannot load ");
  PrintVORLA(WERROR, constructName);
  PrintVORLA(WERROR, " construct with binary load in effect.\n");
}

}  // extern "C"
