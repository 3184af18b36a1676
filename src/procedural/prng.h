/*
 * prng.h: the engine's one pseudo-random generator, a PCG32 (XSH RR
 * variant: 64-bit linear congruential state, 32-bit permuted output).
 * random and seed draw from it, and so does the agenda's random conflict
 * resolution strategy through the kernel's genrand and genseed, so that a
 * seed given to the language reproduces every random choice of a run. The
 * generator starts from a fixed state: every run begins with the same
 * sequence until something reseeds it.
 */
#ifndef VORLA_PRNG_H
#define VORLA_PRNG_H

#include "setup.h"

VORLA_BEGIN_C

/* Restarts the sequence from a seed; equal seeds give equal sequences. */
void SeedRandomGenerator(uint32_t seed);
/* The next raw 32-bit output. */
uint32_t NextRandomWord(void);
/* The next value from 0 to 32767 (the top 15 bits of the next output). */
int NextRandomNumber(void);

VORLA_END_C

#endif
