// The state image of a saved game: the engine's state in 81 regions, back to
// back, each written by the module that owns it, field by field and
// little-endian. A region has a fixed size or, for a table, the size of the
// table's allocation.
//
// Loading has two phases: every region is read from the image and checked
// (each field that indexes a table or bounds a loop against its range)
// without touching the live state; only when all 81 pass are they committed.
// A failure warns, naming the region and the field, and leaves the game as
// it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/virtual_screens.h"

inline constexpr int kNumStateRegions = 81;
inline constexpr int kSaveStateMode = 2;
inline constexpr int kLoadStateMode = 1;

// Region n (1..81): its size in bytes now (a table region: its allocation's).
int32_t StateRegionBytes(int n);
// Whether region n's size is a table's allocation rather than a fixed size.
bool IsTableRegion(int n);
// Offset of region n from the start of the image, and the whole image's size.
int32_t StateRegionOffset(int n);
int32_t StateImageBytes();
// Where every region of an image of the tables as they are now lies: region
// n's offset at [n] (1..81), the image's size at [kNumStateRegions + 1].
// Table regions ask the tracked allocator for their sizes: a caller that
// needs the size before a load works the layout out once and hands it on.
using StateImageLayout = std::array<int32_t, kNumStateRegions + 2>;
StateImageLayout CurrentStateImageLayout();

// Save (kSaveStateMode): replaces image with the 81 regions. Load
// (kLoadStateMode): image must hold exactly StateImageBytes(); the regions
// are checked and, when all pass, take effect; false (with the warning) when
// the size or a field is wrong, and nothing changed.
bool SaveLoadState(int mode, std::vector<uint8_t>& image);
// The save of SaveLoadState into bytes held elsewhere: the 81 regions over
// the StateImageBytes() bytes at image, which start cleared (bytes that no
// field covers stay as they are).
void SaveStateImage(uint8_t* image);
// The load of SaveLoadState from bytes held elsewhere (a saved game file's
// "VARS" payload). screens says how the loaded screens' buffers are left:
// unfilled only for a caller that lays the screens out again at once.
bool LoadStateImage(const uint8_t* image, size_t bytes, ScreenFill screens = ScreenFill::kFilled);
// The same with the layout of CurrentStateImageLayout(), taken while no
// table has been allocated again since.
bool LoadStateImage(const uint8_t* image, size_t bytes, const StateImageLayout& layout, ScreenFill screens);
// Reads and checks without committing: empty when the image would load, else
// the problem ("VARS region %d: ...") that the load would report.
std::string CheckStateImage(const std::vector<uint8_t>& image);

// The bytes of the reserved regions, zero in a new game (the identity
// colour table region 0..255), replaced by a load (game reset).
void ResetHeldStateRegions();
