// The ageing pass over a directory's time stamps, run on every allocation:
// each stamp whose age (lock bit aside) is 1..126 grows by one; ages 0 and
// 127 stay, and the lock bit is kept. The plain loop, and vector kernels
// chosen at run time by what the processor has.
#pragma once

#include <cstdint>

// Ages stamps[0..count - 1] with the widest kernel this processor runs.
void AgeStamps(uint8_t* stamps, int count);
// The one-stamp-at-a-time loop that the kernels must match.
void AgeStampsPlain(uint8_t* stamps, int count);
// The kernels, for tests: each may be called only where its Has... says so.
bool HasAgeStampsAvx2();
bool HasAgeStampsAvx512();
void AgeStampsAvx2(uint8_t* stamps, int count);
void AgeStampsAvx512(uint8_t* stamps, int count);
