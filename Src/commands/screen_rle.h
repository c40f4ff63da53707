// Screen run-length arrays of the older builds: a script saves a rectangle
// of the room's background (virtual screen 0) into a byte array and draws
// such an array back into the screen and the background later.
//
// The array holds the rectangle's rows one after another, each encoded on
// its own (no code crosses a row end); the rectangle itself is not stored,
// the reader passes it again. A code byte c is followed by c / 2 + 1 literal
// bytes when even, or by one byte repeated c / 2 + 1 times when odd. The
// encoder writes literal groups of 1 to 128 bytes and repeats of 2 to 128;
// a repeat needs 3 equal bytes after literal bytes but only 2 at the start of
// a group. The array has one byte more than its codes (index range 0 to the
// code length).
#pragma once

#include <cstdint>

// One literal group of count (1..128) bytes, or one repeat of count (2..128)
// times value: written to out, or only counted where out is null. Both
// answer the number of bytes the code takes.
int32_t RLEPutLiterals(uint8_t* out, const uint8_t* bytes, int32_t count);
int32_t RLEPutRun(uint8_t* out, int32_t count, uint8_t value);

// Encodes a row of n bytes into out (or only counts where out is null);
// answers the number of bytes produced (0 for no bytes).
int32_t RLEEncodeRow(uint8_t* out, const uint8_t* row, int32_t n);

// The function form of kludge command 1: encodes the background of virtual
// screen 0 in x1..x2, y1..y2 (inclusive, logical screen rows) into a new
// byte array in global variable 0 and answers the array's handle. A pixel
// outside the screen's buffers reads as 0; no rows (y2 < y1, or x2 < x1)
// make an array of one byte.
int32_t ScreenRectToRLEArray(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The statement form: decodes the array into the pixels and the background
// of virtual screen 0 in x1..x2, y1..y2 and marks that rectangle dirty with
// the objects bit. Pixels outside the buffers consume their codes but store
// nothing; decoding stops at the array's last byte. A value that names no
// array draws nothing and clears the decoder's state.
void RLEArrayToScreenRect(int32_t array, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The decoder's state, kept from one statement to the next: the read
// position in the array's bytes, the current code's remaining count, its
// mode and the repeated value.
enum class RLEDecodeMode : uint8_t { kNone, kRepeat, kLiteral };
struct RLEDecoderState {
    int64_t position;
    int32_t remaining;
    RLEDecodeMode mode;
    uint8_t value;
};
const RLEDecoderState& GetRLEDecoderState();

// Forgets the decoder's state (restart and tests).
void ResetScreenRLE();
