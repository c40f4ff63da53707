// Readers of the image format's memory: byte-order helpers and the finders
// of its four-character blocks (a tag, a big-endian size that counts the
// 8-byte header, the payload, where a container's payload is its children).
//
// The finders take the bytes that hold the container beside it, and no read
// leaves them: a child whose header or size runs past its container or past
// those bytes, or whose size is below 8 or has its top bit set, ends the
// walk, and the search answers none. Bad data never ends the program.
//
// The walk is process-wide: BLOCK_FindNext without a container continues the
// latest walk of any caller, so one search must end before another starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

uint16_t BLOCK_ReadU16LE(const void* p);
uint32_t BLOCK_ReadU32LE(const void* p);
uint32_t BLOCK_ReadU32BE(const void* p);

// The next child of container with the tag (its four bytes as stored, read
// as a little-endian word: MakeId("RGBS")), or none. With a container the
// walk starts at its first child; without one (nullptr) the latest walk
// continues after the block it answered last.
uint8_t* BLOCK_FindNext(uint32_t tag, uint8_t* container, std::span<uint8_t> bytes);
// The block with the tag for an image state: of a "MULT" container, in the
// state's entry of its WRAP's OFFS table, else in its "DEFA"; of any other
// container, among its children. None when there is none, the state is
// outside the table, or the entry would not lie inside the MULT.
uint8_t* BLOCK_FindForState(uint8_t* container, int32_t state, uint32_t tag, std::span<uint8_t> bytes);
// The children looked at by every search since the program started: the
// measure of a search's work, by which a caller bounds the work of many.
uint64_t BLOCK_StepsWalked();
