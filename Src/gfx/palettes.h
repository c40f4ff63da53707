// The palette store: the current (shown) palette, palette 1, with a remap byte
// per colour; palette 0, its unscaled copy, from which brightness changes are
// worked; and the script palettes 1..count that scripts fill, copy and query.
// A change counter (the palette stamp) tells images when their remap tables
// are stale, and the range of changed colours decides whether the frame hands
// the palette over; the display takes it from here when it copies.
//
// Builds without script palettes keep palettes 0 and 1 only; every
// script-palette operation then refuses every palette number.
#pragma once

#include <cstdint>

inline constexpr int kPaletteColours = 256;
inline constexpr int kPaletteRgbBytes = 3 * kPaletteColours;
// The current palette.
inline constexpr int kCurrentPalette = 1;

// The store for palettes 0..count, one tracked block "Palettes", zero-filled.
// A count of 0 still gets palettes 0 and 1. Allocated once at start-up from
// the index's palette count.
void AllocatePalettes(int count);
// The highest script palette number: the allocated count, 0 in builds
// without script palettes.
int PaletteCount();

// Palette 1's 256 RGB triples and its 256 map bytes. Images and sprites pass
// this map to mean no remapping.
uint8_t* GetCurrentPalette();
uint8_t* GetCurrentPaletteMap();
// Starts at 1; every change of the current palette adds 1.
uint32_t GetPaletteStamp();
// The changed range of the current palette; clean is low 1000, high -1.
int PaletteDirtyLow();
int PaletteDirtyHigh();
// Colour count of the last room palette loaded.
int LastLoadedColorCount();

// Loads colours 0..count - 1 (count 0..256) into the current palette and its
// unscaled copy. A colour whose red, green and blue are all 252 or more is
// not taken (the system's static white), except at index 15.
void SetPaletteColors(const uint8_t* rgb, int count);
// Loads palette n of the room's "PALS" into the current palette.
void SetPaletteFromRoom(int n, int room);
// The same from the given "PALS" block, or from the current room's when pals
// is nullptr.
void SetPaletteFromPals(int n, uint8_t* pals);
// After a saved game is loaded: the colours of the last loaded palette count
// as changed.
void MarkPaletteChanged();
// All 256 colours count as changed: a game loaded in a run that has loaded
// no room palette yet shows its own colours too.
void MarkWholePaletteChanged();
// Single colours and ranges of the current palette. An index outside 0..255
// changes nothing; ranges are cut to 0..255.
void SetPaletteColor(int index, int r, int g, int b);
void CopyPaletteColor(int dst, int src);
// Current colours from..to = unscaled colour x factor / 255 per component,
// capped at 255.
void ScalePaletteRange(int from, int to, int r, int g, int b);
// Once per frame and after a refresh or a loaded game: when anything
// changed, the whole current palette, as it is now, waits for the display,
// and the changed range is clean again. The display takes it when it next
// copies to the window (TakePaletteHandOver); a later hand-over replaces one
// that is still waiting.
void UpdatePalette();
// The hand-over waiting for the display: colours first..last of the 256 RGB
// triples at *colours (valid until the next UpdatePalette or reset). False,
// and nothing set, when none waits; taking it clears it.
bool TakePaletteHandOver(const uint8_t** colours, int* first, int* last);
// Byte slot x 3 + component % 3 of the current palette (0 red, 1 green, 2
// blue); 0 for a byte outside the palette.
int GetCurrentPaletteComponent(int slot, int component);

// Maps image colours 10..245 onto the nearest current colour 10..245 by
// squared RGB distance, ties to the higher index; entries 0..9 and 246..255
// are not written.
void BuildRemapTable(uint8_t* map, const uint8_t* current, const uint8_t* image);

// ---- Script palettes ----
// Palette p must be 1..PaletteCount() ("Invalid palette %d") and a slot
// 0..255 ("Invalid palette slot %d"). Changes to p = 1 write the current
// palette's bytes without touching the stamp or the changed range.

// The slot of from..to whose colour lies nearest to (r, g, b) by squared RGB
// distance; the earliest of equal distances; from when from > to.
int FindClosestPaletteSlot(int p, int r, int g, int b, int from, int to);
int GetPaletteSlotMap(int p, int s);
void SetPaletteSlotColor(int p, int s, int r, int g, int b);
// Slot s = colour k of the current palette, map[s] = k.
void SetPaletteSlotFromCurrent(int p, int s, int k);
void SaveCurrentPalette(int p);
void CopyPalette(int dst, int src);
// Palette p = palette n of the room's "PALS", identity map.
void SetPaletteSlotsFromRoom(int p, int room, int n);
// Palette p = the image state's "RGBS", identity map; nothing without one.
void SetPaletteSlotsFromWiz(int p, int image, int state);
// Palette p = the 256 triples, identity map.
void SetPaletteSlotsFromRGB(int p, const uint8_t* rgb);
uint8_t* GetPaletteMap(int p);
int GetPaletteSlotComponent(int p, int s, int component);

// Frees the store and forgets the stamp and the changed range (shutdown and
// tests).
void ResetPalettes();

// The colour hook for colours that scripts give: returns the colour as it is.
int MapColor(int colour);

// Saved games: the whole store, palettes 0..count of 768 colour bytes and
// 256 map bytes each. Loading counts as a change of the current palette.
int32_t PaletteStoreRegionBytes();
void SavePaletteStore(uint8_t* region);
void LoadPaletteStore(const uint8_t* region);
