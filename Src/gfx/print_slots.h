// Print slots: the settings that each kind of printed text is laid out with
// (0 talk, 1 text on the room, 2 debug, 3 system; 4 and 5 are kept but not
// used). The print opcodes change the current settings and save them as the
// defaults; every message starts from the defaults.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kNumPrintSlots = 6;

// One slot: 22 signed 32-bit fields in this order (saved games keep it).
// Flags are 0 or 1; colour and charset are used by their low byte.
struct PrintSlot {
    int32_t defaultX, defaultY;
    int32_t defaultCentred, defaultAboveActor, defaultNoTalkAnimation;
    int32_t defaultRightLimit, defaultColour, defaultCharset;
    int32_t x, y;
    int32_t lastX, lastY;  // where the next text continues
    int32_t centred, aboveActor, noTalkAnimation;
    int32_t rightLimit, colour, charset;
    // The talk text area (slot 0 only); left is -1 while no talk text is on
    // screen.
    int32_t talkTop, talkBottom, talkRight, talkLeft;
};
static_assert(sizeof(PrintSlot) == 22 * 4);

// Slot n (0..5); a number outside is fatal "Print slot %d" with the range.
PrintSlot& MutablePrintSlot(int n);
const PrintSlot& GetPrintSlot(int n);

// The current settings of slot n := its defaults (position, flags, right
// limit, colour, charset).
void ResetPrintSlot(int n);

// Engine reset: every slot's defaults become x 2, y 5, not centred, right
// limit 639, colour `colour`, charset 0; the other fields keep their values.
void SetPrintSlotDefaults(int32_t colour);

// Module reset: every field 0.
void ResetPrintSlots();

// Saved games: the six slots, fields in order.
inline constexpr int kPrintSlotsRegionBytes = kNumPrintSlots * 22 * 4;
void SavePrintSlots(uint8_t* region);
// Checked before loading: each slot's charset and default charset within
// the index's charset count.
bool CheckPrintSlots(const uint8_t* region, std::string& problem);
void LoadPrintSlots(const uint8_t* region);
