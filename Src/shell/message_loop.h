// The message loop: handles the main window's events and, when none waits,
// makes the idle pass that paces the engine's frames by variable 2 (the
// minimum frame length in jiffies).
#pragma once

enum class LoopEnd {
    kQuit,     // the quit event came: the program ends
    kRestart,  // a restart was requested: the caller restarts the engine and runs the loop again
};

// Runs passes until the quit event or a restart request. The frame clock
// starts now.
LoopEnd RunMessageLoop();

// The deadline of the next frame in milliseconds of the engine clock: the
// start of the last frame plus minFrameJiffies sixtieths of a second
// (truncated). Worked in 64 bits; the result wraps like the clock.
unsigned FrameDeadline(unsigned frameStart, int minFrameJiffies);

// Everything a frame needs but its deadline: the application is active, the
// game has the focus, the main window is not minimised, and the keyboard
// focus is in one of the game's own windows (the main window or a script
// window) or the game runs whatever has it.
bool FrameMayRun();

// Non-zero: every frame's length in ms and the average of the last 15 go to
// the window title as "m=%04d:a=%04d".
void SetShowAverageMsecs(int value);

// Whether a frame is on the stack (events handled inside it come from
// dialogs and other message pumps).
bool IsFrameRunning();

// Marks a frame on the stack for its lifetime.
class FrameScope {
public:
    FrameScope();
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    bool outer_;
};

// Forgets the loop's state (tests).
void ResetMessageLoopState();
