// The engine's time base: milliseconds of the system clock since start-up
// with every paused span taken out, the frame-time measurement in ticks of
// 1/240 s, and the fifteen script timers (1..15) that scripts and the sound
// layer start and read. Timers 4..11 belong to the sound layer's logical
// channels 0..7.
#pragma once

#include <cstdint>

// Ticks per second of the frame-time measurement.
inline constexpr uint32_t kTicksPerSecond = 240;
// Ticks per jiffy: a jiffy is 1/60 s, the unit of script time.
inline constexpr uint32_t Jiffy = 4;
// Script timers are numbered 1..kScriptTimerCount.
inline constexpr int kScriptTimerCount = 15;

// Takes the clock's reading now as time zero. Runs once in platform
// initialisation, before anything reads the time. Always true.
bool InitClock();

// Milliseconds since time zero, in unsigned 32-bit arithmetic, so the clock's
// wrap does not show.
uint32_t GetClockMs();

// The system clock's reading (platform::ClockMs) at which engine time reaches
// engineMs, as things stand: a later resume moves it.
uint32_t ClockReadingAt(uint32_t engineMs);

// Non-zero pauses, 0 resumes. Pauses nest: only the first pause and the last
// resume matter. Engine time keeps running while paused; the whole paused
// span is taken out at the last resume.
void PauseClock(int flag);
// Whether a pause is in force.
bool IsClockPaused();

// Ticks since the last measurement, which becomes now. The remainder of a
// tick is dropped, not carried to the next measurement. A last measurement
// that lies ahead of engine time (taken during a pause whose span has since
// been taken out) gives 0.
uint32_t TicksSinceLastFrame();

// Stores the tick count and makes now the last measurement.
void ResetFrameTicks(uint32_t ticks);

// Restarts timer n (1..15) at the engine time now and returns that time.
// Any other n is fatal.
uint32_t StartTimer(int n);

// Milliseconds since timer n (1..15) was started; any other n is fatal.
// Negative when the timer was started inside a paused span that has since
// been taken out.
int32_t ReadTimer(int n);

// Puts the time base back to its state before InitClock: no pause, timers 0.
// For tests only; the engine's restart keeps the timers running.
void ResetTimeBase();
