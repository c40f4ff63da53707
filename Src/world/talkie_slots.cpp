/*
 * Holds 16 lines of text, each with the talk offsets and colour given when it was stored.
 * AllocateTalkieSlot takes the first free slot, or reclaims the lowest one that no actor
 * references. It copies the text in with zero padding, and the slot stays in use until
 * FreeTalkieSlot. Saving and loading write and read each slot's fields in order through a byte
 * writer and reader.
 */
#include "world/talkie_slots.h"

#include <cstring>

#include "core/byte_cursor.h"
#include "core/error_report.h"
#include "world/actors.h"

namespace {

TalkieSlot g_slots[kNumTalkieSlots];

// The first free slot; else the lowest that no actor lists, freed; -1 when
// every slot is listed.
int TakeSlot() {
    // First pass: any slot marked free.
    for (int s = 0; s < kNumTalkieSlots; ++s)
        if (g_slots[s].inUse == 0) return s;
    // Second pass: any slot that no actor references is freed and reused.
    for (int s = 0; s < kNumTalkieSlots; ++s) {
        if (IsTalkieSlotReferenced(s)) continue;
        FreeTalkieSlot(s);
        return s;
    }
    return -1;
}

}  // namespace

int AllocateTalkieSlot(const char* text, int32_t talkX, int32_t talkY, uint32_t colour) {
    const int slot = TakeSlot();
    // Every slot is still referenced.
    if (slot < 0) DRISKERROR("Tried to allocate more then %d talkie slots", kNumTalkieSlots);
    const size_t length = strnlen(text, kTalkieTextBytes);
    // strnlen stops at 260, so a length of 260 means no zero within the slot; at most 259
    // characters fit.
    if (length >= static_cast<size_t>(kTalkieTextBytes))
        DRISKERROR("Talkie line longer than %d characters.", kTalkieTextBytes);
    TalkieSlot& s = g_slots[slot];
    // Zero padding makes the bytes past the text the same in every saved game.
    std::memset(s.text, 0, sizeof(s.text));
    std::memcpy(s.text, text, length);
    s.talkX = talkX;
    s.talkY = talkY;
    s.talkColour = colour;
    s.inUse = 1;
    return slot;
}

void FreeTalkieSlot(int slot) {
    // Slot numbers outside 0..15 are reported.
    CheckRange("Talkie slot %d out of range", slot, 0, kNumTalkieSlots - 1);
    g_slots[slot].inUse = 0;
}

const TalkieSlot& GetTalkieSlot(int slot) {
    CheckRange("Talkie slot %d out of range", slot, 0, kNumTalkieSlots - 1);
    return g_slots[slot];
}

void ResetTalkieSlots() {
    for (TalkieSlot& s : g_slots) s = TalkieSlot{};
}

void SaveTalkieSlots(uint8_t* region) {
    ByteWriter w(region);
    // 4 + 4 + 4 + 4 + 260 bytes make the 276 bytes of a saved slot.
    for (const TalkieSlot& s : g_slots) {
        w.U32(s.inUse);
        w.I32(s.talkX);
        w.I32(s.talkY);
        w.U32(s.talkColour);
        w.Bytes(s.text, sizeof(s.text));
    }
}

void LoadTalkieSlots(const uint8_t* region) {
    ByteReader r(region);
    for (TalkieSlot& s : g_slots) {
        s.inUse = r.U32();
        s.talkX = r.I32();
        s.talkY = r.I32();
        s.talkColour = r.U32();
        r.Bytes(s.text, sizeof(s.text));
        // A text without its zero would run past the slot when read.
        s.text[kTalkieTextBytes - 1] = 0;
    }
}
