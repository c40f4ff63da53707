/*
 * Keeps the six print slots in one file-scope table, reached only through the range-checked
 * accessors. Resetting a slot copies its eight default fields into the matching current fields.
 * Saving, checking and loading all walk the same member-pointer list, so the byte layout of every
 * slot is that list's order. CheckPrintSlots reads a region without touching the table; calling it
 * before LoadPrintSlots is what catches a bad charset.
 */
#include "gfx/print_slots.h"

#include <algorithm>
#include <iterator>

#include "core/byte_cursor.h"
#include "core/error_report.h"
#include "core/saved_field_check.h"
#include "store/index_file.h"

namespace {

PrintSlot g_slots[kNumPrintSlots];

// The fields of a slot in their saved order.
constexpr int32_t PrintSlot::*kFields[] = {
    &PrintSlot::defaultX,
    &PrintSlot::defaultY,
    &PrintSlot::defaultCentred,
    &PrintSlot::defaultAboveActor,
    &PrintSlot::defaultNoTalkAnimation,
    &PrintSlot::defaultRightLimit,
    &PrintSlot::defaultColour,
    &PrintSlot::defaultCharset,
    &PrintSlot::x,
    &PrintSlot::y,
    &PrintSlot::lastX,
    &PrintSlot::lastY,
    &PrintSlot::centred,
    &PrintSlot::aboveActor,
    &PrintSlot::noTalkAnimation,
    &PrintSlot::rightLimit,
    &PrintSlot::colour,
    &PrintSlot::charset,
    &PrintSlot::talkTop,
    &PrintSlot::talkBottom,
    &PrintSlot::talkRight,
    &PrintSlot::talkLeft,
};
static_assert(std::size(kFields) == 22);

}  // namespace

PrintSlot& MutablePrintSlot(int n) {
    CheckRange("Print slot %d", n, 0, kNumPrintSlots - 1);
    return g_slots[n];
}

const PrintSlot& GetPrintSlot(int n) {
    return MutablePrintSlot(n);
}

// lastX, lastY and the talk area fields are left as they are.
void ResetPrintSlot(int n) {
    PrintSlot& s = MutablePrintSlot(n);
    s.x = s.defaultX;
    s.y = s.defaultY;
    s.centred = s.defaultCentred;
    s.aboveActor = s.defaultAboveActor;
    s.noTalkAnimation = s.defaultNoTalkAnimation;
    s.rightLimit = s.defaultRightLimit;
    s.colour = s.defaultColour;
    s.charset = s.defaultCharset;
}

// defaultAboveActor and defaultNoTalkAnimation are not touched here.
void SetPrintSlotDefaults(int32_t colour) {
    for (PrintSlot& s : g_slots) {
        s.defaultX = 2;
        s.defaultY = 5;
        s.defaultCentred = 0;
        s.defaultRightLimit = 639;
        s.defaultColour = colour;
        s.defaultCharset = 0;
    }
}

void ResetPrintSlots() {
    for (PrintSlot& s : g_slots) s = PrintSlot{};
}

void SavePrintSlots(uint8_t* region) {
    ByteWriter w(region);
    for (PrintSlot& s : g_slots)
        for (const auto field : kFields) w.I32(s.*field);
}

bool CheckPrintSlots(const uint8_t* region, std::string& problem) {
    ByteReader r(region);
    // With 12 charsets, 0..11 pass; with none, only 0 passes.
    const int lastCharset = std::max(GetIndexMaxima().charsets - 1, 0);
    for (int n = 0; n < kNumPrintSlots; ++n) {
        // A scratch slot is parsed so that a failed check leaves the live table unchanged.
        PrintSlot s{};
        for (const auto field : kFields) s.*field = r.I32();
        if (!SavedFieldInRange(problem, s.charset, 0, lastCharset, "charset of print slot", n) ||
            !SavedFieldInRange(problem, s.defaultCharset, 0, lastCharset, "default charset of print slot", n))
            return false;
    }
    return true;
}

void LoadPrintSlots(const uint8_t* region) {
    ByteReader r(region);
    for (PrintSlot& s : g_slots)
        for (const auto field : kFields) s.*field = r.I32();
}
