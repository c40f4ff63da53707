// The input record: what the frame's input step leaves for the scripts. The
// typed keys wait in the key buffer, the mouse buttons in their button bytes,
// and the input code of this frame (a key or a click, with the click's
// position) is what the scheduler hands to the input script. The cursor
// opcode's user-input counter decides whether that script runs at all.
//
// The record is plain data: the input device (devices/input.cpp) fills it
// from the window's events, and the scheduler and the cutscenes read and
// clear it, so that the script machine needs nothing of the devices.
#pragma once

#include <cstdint>

inline constexpr int kKeyBufferSize = 64;
// Bits of a mouse button byte.
inline constexpr uint8_t kButtonHeld = 0x80;
inline constexpr uint8_t kButtonClicked = 0x01;
// Input codes of the clicks.
inline constexpr int kInputLeftClick = 32768;
inline constexpr int kInputRightClick = 16384;
// The back-quote key steps the game one frame at a time (QuickStep).
inline constexpr int kSingleStepKey = 96;

// ---- The key buffer ----
// Empty the buffer (platform start and shutdown).
bool KeyBufferInit();
void KeyBufferDeinit();
// Pushes a code; a push into a full buffer is dropped.
void KeyBufferPush(int code);
// The most recent code, or 0 when the buffer is empty.
int KeyBufferPop();
bool KeyBufferHasKeys();

// The key of this frame: the earliest key typed since the last frame (the
// others are dropped); a 0 followed by a code gives 256 + code.
int ScriptKeyCode();

// ---- The mouse buttons ----
// The button bytes (bit 7 held, bit 0 a click not yet taken).
uint8_t LeftButtonByte();
uint8_t RightButtonByte();
void SetLeftButtonByte(uint8_t byte);
void SetRightButtonByte(uint8_t byte);

// ---- The input code ----
// The input code of this frame: 32768 a left click, 16384 a right click, a
// key code, or 0 when no input waits; with the click position.
int InputCode();
int InputClickX();
int InputClickY();
// A key, or no input (0): the click position stays as it was.
void SetInputCode(int code);
// A click's code with its position.
void SetInputClick(int code, int x, int y);

// Drains the key buffer (a pending back-quote key is kept, so that single
// stepping survives) and clears the input code and the held bits of both
// buttons; pending clicks stay.
void FlushInput();

// ---- The user-input counter ----
// The cursor opcode's user-input counter; the input script runs only while
// it is above 0.
int32_t UserInputLevel();
void SetUserInputLevel(int32_t level);
// Saved games: the counter (i32).
inline constexpr int kUserInputRegionBytes = 4;
void SaveUserInputLevel(uint8_t* region);
void LoadUserInputLevel(const uint8_t* region);

// Forgets the whole record (the input reset).
void ResetInputRecord();
