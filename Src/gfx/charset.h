// Charsets and glyph printing. A charset ("CHAR" glob) holds a colour table
// and one glyph per character code, packed 1-, 2- or 4-bit pixels or
// run-length rows. Glyphs are drawn at the text cursor on screen 0; their
// opaque pixels set bits of the text mask (plane 0 of buffer glob 9), which
// keeps printed text from being painted over by room strips and actors.
#pragma once

#include <cstdint>

inline constexpr int kCharsetColours = 16;

// Byte offsets in a charset glob (block header included).
inline constexpr int kCharsetColourBytes = 14;  // colours of glyph colours 1..15
inline constexpr int kCharsetBase = 29;         // bits per pixel; glyph offsets count from here
inline constexpr int kCharsetLineHeight = 30;
inline constexpr int kCharsetGlyphOffsets = 33;  // 256 little-endian i32
inline constexpr int kCharsetHeaderBytes = kCharsetGlyphOffsets + 4 * 256;

// Makes charset n the one to print with: loads it, makes it the default
// charset of print slots 0 and 1, copies its colour row into the text colour
// map and sets variable 80.
void SetCharset(int n);
// Loads charset n (1..charsets - 1) and copies its 15 colours into its row of
// the charset colour table.
void LoadCharset(int n);
// Frees charset n (1..charsets - 1).
void NukeCharset(int n);

// Row n of the charset colour table (16 entries), sized when first used
// after the index names the number of charsets. Fatal "CharsetColorArray
// fixed size  %d" outside the table in the builds whose table is fixed.
int32_t* CharsetColorArray(int n);
// Rows of the table.
int CharsetColorRows();
// Row n of the table and the text colour map := the 16 colours.
void SetCharsetColours(int n, const int32_t* colours);
// Every entry of the table := value (engine reset).
void FillCharsetColorArray(int32_t value);

// The state that the glyph printer works with. The message printers set the
// cursor, the limits, the colour and the flags before they print.
struct TextState {
    uint8_t charset = 0;
    int32_t colourMap[kCharsetColours] = {};  // entry 1 := colour at every glyph
    uint8_t remap[256] = {};                  // colours of 8-bit run-length glyphs
    uint8_t colour = 0;
    int32_t cursorX = 0, cursorY = 0;
    int32_t rightLimit = 0;   // glyphs end at or before rightLimit + 1
    bool firstGlyph = false;  // the next glyph ignores its x offset
    // The area that text printed since the last box reset covers.
    int32_t boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
    bool boxReset = false;
    bool shown = false;   // text is on screen
    bool noMask = false;  // glyphs leave the text mask alone
    uint8_t eraseColour = 0;
    int32_t recordedXOffset = 0;  // screen 0's visible x offset when the talk text was laid out
};
TextState& MutableTextState();
const TextState& GetTextState();

// The text cursor's sums with a glyph's size and offsets, a line's height or
// half a line's width, formed in 64 bits and kept as the 32-bit words they are
// stored in: scripts may put the cursor and the right limit anywhere, and
// such sums then wrap.
inline int32_t CursorSum(int64_t a, int64_t b) {
    return static_cast<int32_t>(a + b);
}

// Draws character's glyph at the text cursor and moves the cursor past it;
// with alsoBackground into the background buffer as well.
void PrintGlyph(int character, bool alsoBackground);

// Advance of a character's glyph in the default charset of print slot 0
// (made current): the glyph's width plus its signed x offset; 0 for a
// character without one or when that charset does not exist.
int GetGlyphWidth(int character);
// Advance of a character's glyph in charset n: width plus signed x offset; 0
// without a glyph or when the charset is not there.
int GlyphAdvance(int charset, int character);
// Line height of charset n; 0 when it is not there.
int CharsetLineHeight(int charset);

// Erases the text rectangle (edges inclusive): the room background where the
// screen has one, else the erase colour; the text mask under it is cleared.
void ClearTextRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Zeroes the whole text mask.
void ClearTextMask();

// 1 while text is shown and the rectangle (edges inclusive) meets the talk
// text area, else 0.
int RectOverlapsText(int left, int top, int right, int bottom);

// Module reset: the text state and the colour table cleared.
void ResetCharsets();

// Saved games: the text colour map (16 x i32) and the charset colour table.
inline constexpr int kTextColourMapRegionBytes = kCharsetColours * 4;
int CharsetColorArrayRegionBytes();
void SaveTextColourMap(uint8_t* region);
void LoadTextColourMap(const uint8_t* region);
void SaveCharsetColorArray(uint8_t* region);
void LoadCharsetColorArray(const uint8_t* region);
