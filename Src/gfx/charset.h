// Charsets and glyph printing.
#pragma once

// Advance of a character's glyph in the default charset of print slot 0:
// the glyph's width plus its signed x offset; 0 for a character without one.
int GetGlyphWidth(int character);

// 1 while text is shown and the rectangle (edges inclusive) meets the talk
// text area, else 0.
int RectOverlapsText(int left, int top, int right, int bottom);
