// Texts that the array, string and file opcodes take from scripts: text
// operands popped from the value stack, and texts held in character arrays
// read element by element. A text in an array runs up to its first zero
// element; a row without one ends the text at the row's end, so no scan ever
// reads past the array. The comparison of two texts is here too: the opcode
// loop performs it itself where it can.
#pragma once

#include <cstdint>
#include <vector>

#include "script/arrays.h"

// Pops a text operand into buffer, which holds capacity + 1 bytes: -1 takes
// the top text of the string stack, any other value is an array handle whose
// text is read through global variable 0 (with the array library's reports
// for a zero, missing or out-of-bounds reference). A longer text is cut at
// capacity characters.
void PopTextOperand(char* buffer, int capacity);

// Whether value names an array that is in memory (the tag bits are ignored).
bool IsArrayInMemory(int32_t value);

// A text held in an array, opened for reading: its row 0, which starts the
// array's elements (the opening read of element [0][0] has made sure of it).
struct ScriptText {
    int32_t handle;
    int32_t length;  // elements before the first zero, or the whole row
    int32_t last;    // the row's last index (second high bound)
    // The row as it was found when the text was opened: valid until anything
    // allocates (the opcodes that allocate after opening read the
    // characters through ScriptTextChar or copy them first).
    ArrayRowView row;
};

// Fatal "Reference to zeroed array pointer" when handle names no array in
// memory. Leaves the handle in global variable 0 and measures the text.
ScriptText OpenScriptText(int32_t handle);
// The same in two steps: the opening, with length left at -1 for a caller
// that finds the text's end itself, and the measure.
ScriptText OpenScriptTextRow(int32_t handle);
void MeasureScriptText(ScriptText& text);

// Element i of the text's row, read through global variable 0 (the array
// library reports an index outside the array); the end of a row without a
// zero reads as the terminating 0. The text's own characters are those it
// held when it was opened (the opcodes change no text they read).
int32_t ScriptTextChar(const ScriptText& text, int32_t i);

// The comparison of two texts: -1, 0 or 1 as the text of array a sorts
// before, with or after the text of array b, by unsigned characters, a
// shorter text before a longer one that it starts. Both are opened as
// OpenScriptTextRow opens them (a first), with its reports.
int32_t CompareScriptTexts(int32_t a, int32_t b);
// CompareScriptTexts where neither text needs more than its common fetch:
// both arrays resident and fetched lately (GetGlobAddr changes only their
// clean bit), global variable 0 present, and each array holding element
// [0][0]. Then true, with order set and the same fetches, variable 0 and row
// caches as CompareScriptTexts leaves; else false, having changed only what
// CompareScriptTexts, called next, does again the same way. It never loads,
// allocates or reports: the opcode loop runs it in place of the table entry.
bool TryCompareScriptTexts(int32_t a, int32_t b, int32_t* order);
// The string compare opcode's table entry: pops b, then a, pushes the order.
void OpStringCompare();
// Whether two texts of bytes are compared whole (on by default); off, they
// take the path of texts of any width, character by character. For tests
// that compare the two.
void UseWholeTextCompare(bool on);
