// Where the rows start in the run-length images whose rows were last looked
// up by number. Passing the rows above a row by their count words is a walk
// in which every step waits for the load before it; the pixel queries (hit
// tests at the mouse, pixel reads) ask for rows far down the same images
// again and again.
//
// The index keeps the row starts it found for the last few images, known by
// the address and end of their rows. Before it answers from them, it checks
// the count word of every row above the one asked for against the distance
// between the starts it holds. Those loads do not wait on one another, so
// the check is several times quicker than the walk, and it makes the answer
// the walk's own for whatever the bytes are now: an image that was changed
// in place, or another one put at the same address, is found out and walked
// again from its first changed row. No one has to tell the index of a change.
#pragma once

#include <cstdint>

#include "gfx/pixel_buffers.h"

// The first byte of row `row` (0-based) of the rows, as SkipRleRows(codes,
// row) answers it: nullptr when the data ends first.
const uint8_t* FindRleRow(RleCodes codes, int32_t row);

// How the count words are checked against the recorded starts: one row at a
// time, or sixteen rows' words gathered at once (AVX-512 F).
enum class RleRowCheck { kPlain, kGather16 };
bool IsRleRowCheckAvailable(RleRowCheck check);

// The first row below limit whose count word (at begin + start[r]) no longer
// spans the distance to start[r + 1], or limit when none; every start up to
// start[limit] lies inside the rows and each row below limit holds its count
// word. FindRleRow uses the gathered check where the processor has it; the
// plain one is the reference the tests hold it to.
uint32_t FirstChangedRleRow(RleRowCheck check, const uint8_t* begin, const uint32_t* start, uint32_t limit);

// Forgets every image (for tests; a stale entry is never used, so nothing
// else needs to call it).
void ResetRleRowIndex();
