// Talkie slots: lines of text kept for costumes to speak later. An actor
// lists the slots it owns among its talkie references; a slot no actor lists
// may be taken for a new line when none is free.
#pragma once

#include <cstdint>

inline constexpr int kNumTalkieSlots = 16;
// The text of a slot holds at most 259 characters and its zero.
inline constexpr int kTalkieTextBytes = 260;

struct TalkieSlot {
    uint32_t inUse;
    int32_t talkX, talkY;  // the actor's talk offsets at allocation
    uint32_t talkColour;   // low byte used
    char text[kTalkieTextBytes];
};

// Keeps the line in the first free slot, or in the lowest slot that no actor
// lists (freed for it); answers the slot number.
int AllocateTalkieSlot(const char* text, int32_t talkX, int32_t talkY, uint32_t colour);
// Marks the slot free.
void FreeTalkieSlot(int slot);
const TalkieSlot& GetTalkieSlot(int slot);

// Every slot free and empty (module reset).
void ResetTalkieSlots();

// Saved games: the 16 slots of 276 bytes, fields in order.
inline constexpr int kTalkieSlotBytes = 276;
inline constexpr int kTalkieSlotsRegionBytes = kNumTalkieSlots * kTalkieSlotBytes;
void SaveTalkieSlots(uint8_t* region);
void LoadTalkieSlots(const uint8_t* region);
