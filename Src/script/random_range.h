// The random numbers of scripts: the runtime's classic 15-bit generator
// (0..32767), seeded once at engine start, and the inclusive range on top.
#pragma once

#include <cstdint>

// Seeds the generator (engine start uses the time in seconds; tests use a
// fixed seed to get a repeatable sequence).
void SeedRandom(uint32_t seed);

// Back to the seed before any seeding (tests).
void ResetRandom();

// The next number of the generator, 0..32767.
int32_t RandomNext();

// low + r mod (high - low + 1) for the next generator number r, so low..high
// inclusive; high = low - 1 gives low. The width is taken in 64 bits, so a
// range wider than 32 bits can neither divide by zero nor leave the range.
// For high < low - 1 the result is low + r mod (low - high - 1), wrapped to
// 32 bits.
int32_t RandomRange(int32_t low, int32_t high);
