/*
 * prng.cpp: the PCG32 generator behind random, seed and the agenda's
 * random strategy. The state advances by the 64-bit multiplier and
 * increment published with the generator; each output is the state's top
 * bits, xor-shifted and rotated by its top five bits.
 */
#include "prng.h"

namespace {

const uint64_t Multiplier = 6364136223846793005ULL;
const uint64_t Increment = 1442695040888963407ULL;  // odd, so every state is reached

// The state a seed of 1 gives, so that a fresh engine and (seed 1) agree.
uint64_t State = 0;
bool Seeded = false;

void Step() { State = State * Multiplier + Increment; }

}  // namespace

extern "C" {

void SeedRandomGenerator(uint32_t seed) {
  State = 0;
  Step();
  State += seed;
  Step();
  Seeded = true;
}

uint32_t NextRandomWord(void) {
  if (!Seeded) SeedRandomGenerator(1);
  uint64_t old = State;
  Step();
  uint32_t shifted = static_cast<uint32_t>(((old >> 18U) ^ old) >> 27U);
  uint32_t rotation = static_cast<uint32_t>(old >> 59U);
  return (shifted >> rotation) | (shifted << ((32U - rotation) & 31U));
}

int NextRandomNumber(void) { return static_cast<int>(NextRandomWord() >> 17U); }

}  // extern "C"
