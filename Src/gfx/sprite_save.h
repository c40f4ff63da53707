// Saved games: the sprite table, the group table and the image-list table,
// each written whole (count + 1 records of its allocation) field by field,
// little-endian: a sprite in 100 bytes, a group in 64 with its scales as
// IEEE singles, the lists as 64 x 33 signed 16-bit entries.
//
// Loading has two steps: each reader checks the fields of its region that
// index tables and notes the region in a staging record; the commit then
// decodes the noted regions over the live tables at once. Builds without
// sprites have no tables and regions of 0 bytes.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/sprite_groups.h"
#include "gfx/sprite_tables.h"

int32_t SpriteTableRegionBytes();
int32_t SpriteGroupRegionBytes();
int32_t ImageListRegionBytes();

inline constexpr int32_t kSavedSpriteBytes = 100;
inline constexpr int32_t kSavedGroupBytes = 64;

void SaveSpriteTable(uint8_t* region);
// The records of count saved sprites, decoded over sprites: on a
// little-endian host in whole runs of bytes, else field by field as the
// second form does (which tests compare the first with).
void DecodeSavedSprites(const uint8_t* region, SpriteRecord* sprites, int count);
void DecodeSavedSpritesByFields(const uint8_t* region, SpriteRecord* sprites, int count);
void SaveSpriteGroups(uint8_t* region);
void SaveImageLists(uint8_t* region);

// The regions that passed their readers, each held where it lies until the
// commit (nullptr: not read, the live table stays).
struct SpriteSaveStaging {
    const uint8_t* sprites = nullptr;
    const uint8_t* groups = nullptr;
    const uint8_t* lists = nullptr;
};

// Each reader checks a region of its size and notes it in staging. False,
// with the first bad field named in problem, when a field lies outside its
// range: a sprite's image list (0..64) or group (0..count - 1), a list held
// by two sprites, a list's count (0..32), a group's scale denominator (not 0).
bool ReadSpriteTable(const uint8_t* region, SpriteSaveStaging& staging, std::string& problem);
bool ReadSpriteGroups(const uint8_t* region, SpriteSaveStaging& staging, std::string& problem);
bool ReadImageLists(const uint8_t* region, SpriteSaveStaging& staging, std::string& problem);

// Replaces the three tables with the noted regions' records, empties
// the active list (the next frame lists the sprites again) and rebuilds the
// free-list stack from the loaded sprites.
void CommitSpriteStaging(const SpriteSaveStaging& staging);
