/*
 * Runs the print and talk opcodes, which configure one of four print slots and send text through
 * it. Each print opcode reads a sub-opcode byte from the script and either changes a setting of
 * the slot, saves the current settings as its defaults (255), or builds a message and hands it to
 * the slot's output routine. The message comes from inline script text, from a string formatted
 * with popped values, or from a talkie resource's TEXT block. Sub-opcode 254 resets the slot and,
 * for the actor forms, sets the speaker whose talk colour the slot takes. The talk opcodes do the
 * reset, the speaker and the inline text in one step.
 */
#include "commands/ops_print.h"

#include <cstring>
#include <string>
#include <vector>

#include "commands/text_format.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "gfx/charset.h"
#include "gfx/palettes.h"
#include "gfx/print_slots.h"
#include "script/opcodes.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "world/actors.h"
#include "world/talk_text.h"

namespace {

// Slot indices: PrintWith routes 0, 1 and 2 to their own routines and any other index, 3 included,
// to the system message.
constexpr int kSlotTalk = 0;
constexpr int kSlotText = 1;
constexpr int kSlotDebug = 2;
constexpr int kSlotSystem = 3;
// The formatted message: the expansion of a format with up to 32 values.
constexpr int kFormattedBytes = 1064;
constexpr int kFormatValues = 32;
constexpr uint32_t kTEXT = MakeId("TEXT");

// How a print opcode names the talk actor at sub-opcode 254.
enum class ActorOperand { kNone, kPopped, kFollowed };

// The talk actor of the next message (low byte); unless it is the narrator,
// its talk colour becomes the slot's colour.
void SetSpeaker(int slot, int32_t actor) {
    // Only the low byte names the actor, so 0x105 becomes 5. The narrator returns before the range
    // check and leaves the slot colour as it was.
    const int speaker = actor & 0xFF;
    SetTalkActor(speaker);
    if (speaker == kNarrator) return;
    if (speaker < 1 || speaker > kMaxActor) DRISKERROR("Actor %d out of range", speaker);
    MutablePrintSlot(slot).colour = GetActorRecord(speaker).talkColour;
}

void PrintWith(int slot, const std::string& text) {
    // The length counts the terminating NUL as part of the source.
    SetMessageSource(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
    switch (slot) {
        case kSlotTalk:
            ActorTalk();
            break;
        case kSlotText:
            PrintTextMessage(kSlotText, true);
            break;
        case kSlotDebug:
            PrintDebugMessage();
            break;
        default:
            PrintSystemMessage();
            break;
    }
}

void SaveSlotDefaults(PrintSlot& s) {
    s.defaultX = s.x;
    s.defaultY = s.y;
    s.defaultCentred = s.centred;
    s.defaultAboveActor = s.aboveActor;
    s.defaultNoTalkAnimation = s.noTalkAnimation;
    s.defaultRightLimit = s.rightLimit;
    s.defaultColour = s.colour;
    s.defaultCharset = s.charset;
}

// Colours of the slot's default charset and the text colour map, or with a
// single value just the slot's colour.
void SetSlotColours(PrintSlot& s) {
    // Room for kCharsetColours * 16 values, but only the first kCharsetColours are mapped and set.
    // A single value changes the slot colour alone and leaves the charset untouched.
    int32_t colours[kCharsetColours * 16];
    const int count = PopList(colours, kCharsetColours * 16);
    if (count == 1) {
        s.colour = MapColor(colours[0]);
        return;
    }
    for (int i = 0; i < kCharsetColours; ++i) colours[i] = MapColor(colours[i]);
    SetCharsetColours(s.defaultCharset, colours);
    s.colour = colours[0];
}

std::string FormattedMessage() {
    const std::string format = FetchScriptText();
    int32_t values[kFormatValues];
    // The list is on top and fills values[1..]; the value below it becomes values[0], so a list of
    // 3 passes 4 values to the formatter.
    const int count = PopList(values + 1, kFormatValues - 1);
    values[0] = PopValue();
    // The formatter is given this size for its output, and the result is read up to its first NUL.
    char out[kFormattedBytes];
    FormatScriptString(out, sizeof out, format.c_str(), values, count + 1);
    return out;
}

// The text of the talkie resource's first "TEXT" block, cut at the block's
// end; the block finder reports a talkie without one.
std::string TalkieText(int32_t n) {
    uint8_t* glob = GetGlobAddr(kGlobTalkie, n);
    if (!glob) DRISKERROR("Talkie %d has no TEXT", n);
    const uint8_t* block = findMultiBlock(kTEXT, glob, 0, true);
    // BlockSize counts the 8-byte header, so a block of 8 bytes or less gives an empty string;
    // strnlen stops at a NUL or at the block end.
    const size_t size = BlockSize(block) > 8 ? BlockSize(block) - 8 : 0;
    const char* text = reinterpret_cast<const char*>(block + 8);
    return std::string(text, strnlen(text, size));
}

void RunPrintOpcode(int slot, ActorOperand actor) {
    PrintSlot& s = MutablePrintSlot(slot);
    switch (FetchScriptByte()) {
        case 254:
            // The speaker is set after the reset, so the speaker's talk colour is applied to the
            // freshly reset slot.
            ResetPrintSlot(slot);
            if (actor == ActorOperand::kPopped) SetSpeaker(slot, PopValue());
            if (actor == ActorOperand::kFollowed) SetSpeaker(slot, GetGlobalVar(kVarFollowedActor));
            break;
        case 65:
            // An explicit position turns off placement above the actor; 69 and 71 do the same.
            s.y = PopValue();
            s.x = PopValue();
            s.aboveActor = 0;
            break;
        case 66:
            s.colour = MapColor(PopValue());
            break;
        case 249:
            SetSlotColours(s);
            break;
        case 67:
            s.rightLimit = PopValue();
            break;
        case 69:
            s.centred = 1;
            s.aboveActor = 0;
            break;
        case 71:
            s.centred = 0;
            s.aboveActor = 0;
            break;
        case 72:
            s.aboveActor = 1;
            s.noTalkAnimation = 0;
            break;
        case 74:
            s.noTalkAnimation = 1;
            break;
        case 73:
            PopValue();
            PopValue();
            break;
        case 255:
            SaveSlotDefaults(s);
            break;
        case 75:
            PrintWith(slot, FetchScriptText());
            break;
        case 194:
            PrintWith(slot, FormattedMessage());
            break;
        case 225:
            PrintWith(slot, TalkieText(PopValue()));
            break;
        // Unknown sub-opcodes are ignored without an error and pop nothing.
        default:
            break;
    }
}

// Takes no sub-opcode byte: the talk slot is reset, the speaker is set, and then the inline script
// text is printed.
void TalkWithText(int32_t actor) {
    ResetPrintSlot(kSlotTalk);
    SetSpeaker(kSlotTalk, actor);
    PrintWith(kSlotTalk, FetchScriptText());
}

}  // namespace

void OpPrintLine() {
    RunPrintOpcode(kSlotTalk, ActorOperand::kNone);
}

void OpPrintText() {
    RunPrintOpcode(kSlotText, ActorOperand::kNone);
}

void OpPrintDebug() {
    RunPrintOpcode(kSlotDebug, ActorOperand::kNone);
}

void OpPrintSystem() {
    RunPrintOpcode(kSlotSystem, ActorOperand::kNone);
}

void OpPrintActor() {
    RunPrintOpcode(kSlotTalk, ActorOperand::kPopped);
}

// The followed actor goes to sub-opcode 254 only: pushed before every
// sub-opcode it would be left on the stack by the others.
void OpPrintEgo() {
    RunPrintOpcode(kSlotTalk, ActorOperand::kFollowed);
}

void OpTalkActor() {
    TalkWithText(PopValue());
}

void OpTalkEgo() {
    TalkWithText(GetGlobalVar(kVarFollowedActor));
}

void OpStopTalking() {
    StopTalking();
}

void RegisterPrintOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_PRINT_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
