// Block finders: the walk over a block's children by ID, the "WRAP"/"OFFS"
// indexed container and the "MULT"/"DEFA" per-state container.
//
// A block is a four-character ID, a big-endian 32-bit size that counts the
// 8-byte header, and a payload that is often a run of child blocks.
#pragma once

#include <cstdint>

#include "core/byte_order.h"

inline constexpr uint32_t kBlockHeaderSize = 8;

inline uint32_t BlockId(const uint8_t* block) { return ReadLE32(block); }
inline uint32_t BlockSize(const uint8_t* block) { return ReadBigEndianLong(block + 4); }

// Finder entry shape: (ID, container or nullptr for a continuation).
using FindBlockFn = uint8_t* (*)(uint32_t id, uint8_t* container);

// All searches of the system go through FindBlockHook; FindBlockNestedHook
// serves parsers that search inside a block found by an enclosing walk.
extern FindBlockFn FindBlockHook;
extern FindBlockFn FindBlockNestedHook;

// Platform initialisation: installs the portable finders in both hooks.
void InstallBlockFinders();
// Forgets the search positions and installs the portable finders again (tests).
void ResetBlockFinder();

// First child with the ID (container given) or the next one after the last
// find (nullptr); nullptr when there is none.
uint8_t* findBlock(uint32_t id, uint8_t* container);
// The same on a second, independent search position.
uint8_t* findBlockNested(uint32_t id, uint8_t* container);

// Entry n of the container's "WRAP"; nullptr without "WRAP" or "OFFS".
uint8_t* findWrappedBlock(uint8_t* container, int n);
// Number of "OFFS" entries; 0 without "WRAP" or "OFFS".
int countWrappedBlocks(uint8_t* container);
// The block with the ID for state n of a "MULT" container (falling back on its
// "DEFA"), or among a plain container's children.
uint8_t* findMultiBlock(uint32_t id, uint8_t* container, int n, bool fatalIfMissing);

// Printable text of an ID in one static buffer shared by all callers.
const char* GetIdString(uint32_t id);
