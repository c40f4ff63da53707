// The engine's outer control: the one-time start (screen size, index file,
// heap, random seed, object-image IDs), the reset that puts every subsystem
// into its starting state and starts the boot script, the restart, and the
// frame, the fixed sequence of steps that the main loop runs once per frame.
//
// The main window calls EngineStart once after platform initialisation,
// EngineReset at start and after each restart, and EngineTick once per frame.
// When RestartRequested() (script/restart_request.h) is found set after a
// loop pass, it calls
// EngineRestart, which stops the sounds, frees the non-disk globs, resets the
// engine and clears the request.
#pragma once

#include <cstdint>

#include "store/index_file.h"

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

// Heap sizes, in bytes.
inline constexpr int64_t kDefaultHeapBytes = 2097152;  // 2 MB
// The heap is one block addressed with 32-bit signed sizes; a setting or a
// machine that asks for more gets this much.
inline constexpr int64_t kMaxHeapBytes = 1024LL * 1024 * 1024;  // 1 GB

// The boot script: script 1, started with the boot value as its first argument.
inline constexpr int kBootScript = 1;

// Jiffies counted off the sleeping scripts per frame: at least 1, at most 15.
inline constexpr int kMaxSleepJiffiesPerFrame = 15;
// Extra jiffies per frame while the fast-forward toggle is on.
inline constexpr int kFastForwardJiffies = 15;
// Allowed range of variable 2 (minimum frame length in jiffies).
inline constexpr int kMaxMinFrameJiffies = 600;

// The display test: a machine that copies the whole screen fewer times than
// this in one second gets the slow-video note in the settings.
inline constexpr int kMinDisplayTestPasses = 10;

// ---- Start, reset, restart ----
// Once, after platform initialisation and the background loader's set-up
// (PlatformStartLoader): the opcode families, screen size, index file first
// pass, heap, random seed, object-image IDs. A heap that cannot be had shows
// the out-of-memory dialog and ends the program in order.
void EngineStart();
// EngineStart for a program whose index file's first pass is still held
// (ResetModulesButProgramStart, engine/module_reset.h): the glob types are
// registered again from the held maxima instead of reading the file again.
void EngineStartOnHeldIndex();

// Sizes the tables that the index's maxima bound: object states, the room's
// object table, arrays, global and room-local variables, room scripts and
// the palette store
// (engine start, after ReadIndexFile and before ReadIndexBlocks and
// FillTablesFromIndex fill them).
void SizeTablesFromIndex(const IndexMaxima& maxima);

// Fills the tables of other modules from what the last ReadIndexBlocks kept:
// the global objects' starting states, owners, rooms and classes, then the
// start-up arrays, each in its variable. Every reset calls it right after
// ReadIndexBlocks, before anything reads those tables.
void FillTablesFromIndex();

// At start and after each restart: resets the game state and starts the boot
// script with the boot value; from then on the game is running.
void EngineReset();

// Stops the sounds, frees every in-memory glob that does not come from disk
// (buffer globs and temp globs 2, 6 and 7 excepted), resets the engine and
// clears the restart request.
void EngineRestart();

// The variables that hold the index's counts and the facts of this machine
// and build (the highest room, script, sound, costume, image, charset,
// object, sprite and group; the palette and extra counts; the system version,
// display colours, joysticks and video). The reset sets them, and a loaded
// game gets them again: they describe this run, not the saved one.
void SetSystemCounts();

// Whether the boot script has been started (a game is running).
bool IsGameRunning();

// ---- The frame ----
// One frame with painting.
void EngineTick();
// One frame; with paint 0 the palette update and the copy to the window are
// skipped.
void EngineFrame(int paint);

// The fast-forward toggle of the debug keys: while on, every frame counts 15
// extra jiffies.
void SetFastForward(bool on);
bool IsFastForward();

// The display test's result: variable 58 and "LastVideoSpeedResult" get the
// passes, and fewer than 10 leave the slow-video note in "VideoSpeedMsg".
void RecordDisplaySpeedResult(int passes);

// ---- Helpers for other modules ----

int ScreenWidth();
int ScreenHeight();

// Block ID of object image n (0..255): "IM" and n in two upper-case hex
// digits (IM00 .. IMFF).
uint32_t ObjectImageId(int n);

// Heap size in bytes from the HeapSize setting (-1: 2 MB; -2: a quarter of
// physical memory, at least 2 MB; else bytes) and the index's heap size in KB
// (non-zero replaces the setting). Worked in 64 bits; the result is capped at
// kMaxHeapBytes. A setting of 0 or below -2 leaves no heap (0).
int64_t ComputeHeapBytes(int setting, uint32_t indexHeapKb, uint64_t physicalMemoryBytes);

// ---- Tests ----
// Called with the name of every frame step as it starts, so that a test can
// check the steps' order. nullptr switches it off.
using FrameStepObserver = void (*)(const char* stepName);
void SetFrameStepObserver(FrameStepObserver observer);

// Forgets everything the engine holds (restart request, running flag,
// fast-forward, screen size, ID table); the other modules keep their state.
void ResetEngineState();
// The frame's part of it: fast-forward off, no step observer.
void ResetFrameState();
