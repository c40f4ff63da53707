/*
 * Keeps one module-level input record that the device side writes and the scheduler reads: a key
 * stack, two mouse button bytes, the frame's input code with its click position, and the
 * user-input counter. ScriptKeyCode drains the key stack into a single code, and FlushInput uses
 * it to empty the stack while keeping a single-step key. ResetInputRecord restores every field to
 * its default.
 */
#include "script/input_state.h"

#include "core/byte_order.h"

namespace {

struct InputRecord {
    // A stack: the most recent key is popped first.
    int keys[kKeyBufferSize] = {};
    int keyCount = 0;
    uint8_t leftButton = 0, rightButton = 0;
    int inputCode = 0;
    int inputClickX = 0, inputClickY = 0;
    // The cursor opcode's user-input counter.
    int32_t userInput = 0;
};

InputRecord g_record;

}  // namespace

bool KeyBufferInit() {
    g_record.keyCount = 0;
    return true;
}

void KeyBufferDeinit() {
    g_record.keyCount = 0;
}

void KeyBufferPush(int code) {
    if (g_record.keyCount >= kKeyBufferSize) return;
    g_record.keys[g_record.keyCount++] = code;
}

int KeyBufferPop() {
    if (g_record.keyCount == 0) return 0;
    return g_record.keys[--g_record.keyCount];
}

bool KeyBufferHasKeys() {
    return g_record.keyCount > 0;
}

int ScriptKeyCode() {
    int code = 0;
    while (KeyBufferHasKeys()) {
        code = KeyBufferPop();
        // Keys pop newest first, so the code left when the loop ends is the oldest key. A popped 0
        // also consumes the value beneath it, offset by 256: pushes of 75 then 0 give 331, and a
        // lone 0 gives 256.
        if (code == 0) code = 256 + KeyBufferPop();
    }
    return code;
}

uint8_t LeftButtonByte() {
    return g_record.leftButton;
}
uint8_t RightButtonByte() {
    return g_record.rightButton;
}
void SetLeftButtonByte(uint8_t byte) {
    g_record.leftButton = byte;
}
void SetRightButtonByte(uint8_t byte) {
    g_record.rightButton = byte;
}

int InputCode() {
    return g_record.inputCode;
}
int InputClickX() {
    return g_record.inputClickX;
}
int InputClickY() {
    return g_record.inputClickY;
}

void SetInputCode(int code) {
    g_record.inputCode = code;
}

void SetInputClick(int code, int x, int y) {
    g_record.inputCode = code;
    g_record.inputClickX = x;
    g_record.inputClickY = y;
}

void FlushInput() {
    // ScriptKeyCode empties the stack; only when the oldest key was the single-step key is it
    // pushed back.
    if (ScriptKeyCode() == kSingleStepKey) KeyBufferPush(kSingleStepKey);
    g_record.inputCode = 0;
    // Only the held bits go; a click bit not yet taken survives the flush.
    g_record.leftButton &= ~kButtonHeld;
    g_record.rightButton &= ~kButtonHeld;
}

int32_t UserInputLevel() {
    return g_record.userInput;
}

void SetUserInputLevel(int32_t level) {
    g_record.userInput = level;
}

void SaveUserInputLevel(uint8_t* region) {
    // Four bytes, little-endian, matching kUserInputRegionBytes.
    WriteLE32(region, static_cast<uint32_t>(g_record.userInput));
}

void LoadUserInputLevel(const uint8_t* region) {
    g_record.userInput = static_cast<int32_t>(ReadLE32(region));
}

void ResetInputRecord() {
    g_record = InputRecord{};
}
