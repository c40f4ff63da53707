// Charsets and glyph printing.
#pragma once

// Advance of a character's glyph in the default charset of print slot 0:
// the glyph's width plus its signed x offset; 0 for a character without one.
int GetGlyphWidth(int character);
