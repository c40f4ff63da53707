/*
 * Holds the script machine's global and room-local variable tables, the string stack, and the pops
 * that read lists and strings off the value stack. The tables come from RMEM once the index gives
 * their counts; until then globalCount is 0 and RoomLocalLimit is -1, so the ranges handed to
 * CheckRange are empty. Every read or write of a variable decodes the reference, checks the index
 * against its kind's range, and only then touches the table; locals come from the scheduler's
 * running slot. The saved-game functions copy each table whole, sized by its allocation.
 */
#include "script/variables.h"

#include <algorithm>
#include <cstring>

#include "core/byte_cursor.h"
#include "core/error_report.h"
#include "core/saved_field_check.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "store/rmem.h"
#include "system/settings.h"

namespace {

// The string stack holds zero-terminated strings packed end to end. Byte 0 stays a zero that marks
// the bottom, so stringTop starts at 1 and a pop can scan back to the previous zero without
// running below the array.
struct VariableState {
    uint8_t strings[kStringStackSize] = {};
    int stringTop = 1;
};

VariableState g_vars;

// Locals belong to the running slot; with none running there are none to use.
int32_t* CurrentLocals() {
    int32_t slot = CurrentSlot();
    if (slot == kStopMarker) DRISKERROR("Local variable referenced with no script running");
    return ScriptLocals(slot);
}

}  // namespace

ScriptValueStorage g_scriptValues;

namespace {

// The highest room-local index: none before the index has sized the table
// (the plug-in's init may ask that early).
int RoomLocalLimit() {
    return g_scriptValues.roomLocals ? kRoomLocalMax : -1;
}

}  // namespace

namespace {

void FreeVariableTables() {
    RMEM_free(g_scriptValues.globals);
    RMEM_free(g_scriptValues.roomLocals);
    g_scriptValues.globals = g_scriptValues.roomLocals = nullptr;
    g_scriptValues.globalCount = 0;
}

}  // namespace

// Any earlier tables are freed first, so a second call resizes them, and a negative count becomes
// 0. With roomLocalCount 100, the room-local table still gets 257 entries, indices 0..256.
void AllocateScriptVariables(int variableCount, int roomLocalCount) {
    FreeVariableTables();
    g_scriptValues.globalCount = std::max(variableCount, 0);
    g_scriptValues.globals =
        static_cast<int32_t*>(RMEM_alloc(g_scriptValues.globalCount * 4, "DriskVariables"));
    // References up to 256 pass the range check whatever the index says, so
    // the table always covers them.
    int roomLocals = std::max(roomLocalCount, kRoomLocalMax + 1);
    g_scriptValues.roomLocals = static_cast<int32_t*>(RMEM_alloc(roomLocals * 4, "RoomLocalVariables"));
    // From now on every settings lookup and write tells scripts its outcome.
    SetSettingOutcomeSink([](bool failed) { SetFailureFlagVariable(failed ? 1 : 0); });
}

// Value-initialising g_vars zeroes strings[0] and puts stringTop back at 1, the same state that
// ResetScriptStacks sets.
void ResetScriptVariables() {
    FreeVariableTables();
    g_vars = VariableState{};
    g_scriptValues = ScriptValueStorage{};
}

int VariableCount() {
    return g_scriptValues.globalCount;
}

void ClearScriptVariables() {
    if (g_scriptValues.globals) RMEM_clear(g_scriptValues.globals);
    if (g_scriptValues.roomLocals) RMEM_clear(g_scriptValues.roomLocals);
}

void ClearRoomLocalVariables() {
    // The first 256: the table always holds at least that many.
    if (g_scriptValues.roomLocals) std::fill_n(g_scriptValues.roomLocals, kRoomLocalMax, 0);
}

// For example, 0x4003 reads local 3 of the running slot, 0x8005 reads room-local 5, 0x0007 reads
// global 7, and 0x1000 is kVarNone and reads 0 without any check.
int32_t ReadVariable(int reference) {
    const DecodedVarRef v = DecodeVarRef(reference);
    switch (v.kind) {
        case kVarLocal:
            CheckRange("Local variable %d out of range(r)", v.index, 0, kNumLocals - 1);
            return CurrentLocals()[v.index];
        case kVarRoomLocal:
            CheckRange("Room local variable %d out of range(r)", v.index, 0, RoomLocalLimit());
            return g_scriptValues.roomLocals[v.index];
        case kVarGlobal:
            CheckRange("Variable %d out of range(r)", v.index, 0, g_scriptValues.globalCount - 1);
            return g_scriptValues.globals[v.index];
        default:
            return 0;
    }
}

// The same decoding and checks as ReadVariable; a reference of kind kVarNone writes nothing.
void WriteVariable(int reference, int32_t value) {
    const DecodedVarRef v = DecodeVarRef(reference);
    switch (v.kind) {
        case kVarGlobal:
            CheckRange("Variable %d out of range(w)", v.index, 0, g_scriptValues.globalCount - 1);
            g_scriptValues.globals[v.index] = value;
            return;
        case kVarLocal:
            CheckRange("Local variable %d out of range(w)", v.index, 0, kNumLocals - 1);
            CurrentLocals()[v.index] = value;
            return;
        case kVarRoomLocal:
            CheckRange("Room local variable %d out of range(w)", v.index, 0, RoomLocalLimit());
            g_scriptValues.roomLocals[v.index] = value;
            return;
        default:
            return;
    }
}

// Unlike SetGlobalVar, this skips the write instead of reporting when the table is too short to
// hold the flag.
void SetFailureFlagVariable(int32_t value) {
    if (kVarFailureFlag < g_scriptValues.globalCount) g_scriptValues.globals[kVarFailureFlag] = value;
}

int32_t GetGlobalVar(int n) {
    CheckRange("Variable %d out of range(r)", n, 0, g_scriptValues.globalCount - 1);
    return g_scriptValues.globals[n];
}

void SetGlobalVar(int n, int32_t value) {
    CheckRange("Variable %d out of range(w)", n, 0, g_scriptValues.globalCount - 1);
    g_scriptValues.globals[n] = value;
}

void ReportValueStackOverflow() {
    DRISKERROR("Value stack overflow");
}

void ReportValueStackUnderflow() {
    DRISKERROR("Value stack underflow");
}

// With capacity 4 and a list of 2, buffer[2] and buffer[3] become 0.
int PopList(int32_t* buffer, int capacity) {
    const int count = PopListOnly(buffer, capacity);
    for (int i = count; i < capacity; ++i) buffer[i] = 0;
    return count;
}

// The count comes off first. For example, if depth is 5 after that pop and count is 3, the list
// lies at indices 3..5, buffer[0] gets the deepest entry, and depth drops to 2. A count larger
// than the depth is popped one entry at a time from the back, so PopValue reports the underflow.
int PopListOnly(int32_t* buffer, int capacity) {
    int32_t count = PopValue();
    if (count > capacity) DRISKERROR("Too many items in stack list");
    if (count < 0) DRISKERROR("Negative count in stack list");
    ScriptValueStorage& v = g_scriptValues;
    if (count <= v.depth) {
        // The whole list is on the stack: copied as it lies, deepest first.
        const int32_t* list = &v.valueStack[v.depth - count + 1];
        for (int i = 0; i < count; ++i) buffer[i] = list[i];
        v.depth -= count;
    } else {
        for (int i = count - 1; i >= 0; --i) buffer[i] = PopValue();
    }
    return count;
}

// For example, with strings = {0,'h','i',0} and top 4, the scan back stops at index 1, so the
// length is 2 and top becomes 1. The max keeps byte 0 as the bottom marker. An array string longer
// than capacity is fatal here, whereas PopTextOperand cuts it.
void PopString(char* buffer, int capacity) {
    int32_t value = PopValue();
    if (value == -1) {
        int top = g_vars.stringTop;
        if (top <= 1) DRISKERROR("String stack underflow");
        // The popped string runs from just after the previous terminator up to
        // the terminator at top - 1.
        int start = top - 1;
        while (start > 0 && g_vars.strings[start - 1] != 0) --start;
        int length = top - 1 - start;
        if (length > capacity) DRISKERROR("String too long to pop");
        std::memcpy(buffer, g_vars.strings + start, static_cast<size_t>(length));
        buffer[length] = '\0';
        g_vars.stringTop = std::max(start, 1);
        return;
    }
    SetGlobalVar(kVarScratchArray, value);
    int length = 0;
    for (;;) {
        int32_t c = ReadArray(kVarScratchArray, 0, length);
        if (c == 0) break;
        if (length >= capacity) DRISKERROR("String too long to pop");
        buffer[length++] = static_cast<char>(c);
    }
    buffer[length] = '\0';
}

// The check after each byte keeps every write below kStringStackSize. available bounds the read to
// what is left of the script. For example, "ab\0" with 10 available pushes 3 bytes and returns 3.
int PushStringBytes(const uint8_t* text, int available) {
    if (g_vars.stringTop >= kStringStackSize) DRISKERROR("String stack overflow");
    int n = 0;
    while (n < available && text[n] != 0) {
        g_vars.strings[g_vars.stringTop++] = text[n++];
        if (g_vars.stringTop >= kStringStackSize) DRISKERROR("String stack overflow");
    }
    if (n >= available) DRISKERROR("String runs past the end of the script");
    // The terminator may take the last byte; a further push then overflows
    // before it writes anything.
    g_vars.strings[g_vars.stringTop++] = 0;
    return n + 1;
}

int StringStackTop() {
    return g_vars.stringTop;
}

// Writing the zero at index 0 restores the bottom marker that PopString scans back to.
void ResetScriptStacks() {
    g_vars.stringTop = 1;
    g_vars.strings[0] = 0;
    g_scriptValues.depth = 0;
}

void EmptyValueStack() {
    g_scriptValues.depth = 0;
}

// ---- Saved games ----

namespace {

// The region sizes follow the allocations, so the room-local region is at least 257 words even
// when the index asks for fewer.
int32_t TableBytes(const int32_t* table) {
    return table != nullptr ? RMEM_sizeof(table) : 0;
}

}  // namespace

int32_t GlobalVariablesRegionBytes() {
    return TableBytes(g_scriptValues.globals);
}

int32_t RoomLocalVariablesRegionBytes() {
    return TableBytes(g_scriptValues.roomLocals);
}

void SaveGlobalVariables(uint8_t* region) {
    WriteWords(region, g_scriptValues.globals, GlobalVariablesRegionBytes() / 4);
}

// The word count comes from the current table's allocation, not from the region, so the tables
// must already be sized by the same index before a load.
void LoadGlobalVariables(const uint8_t* region) {
    ReadWords(region, g_scriptValues.globals, GlobalVariablesRegionBytes() / 4);
}

void SaveRoomLocalVariables(uint8_t* region) {
    WriteWords(region, g_scriptValues.roomLocals, RoomLocalVariablesRegionBytes() / 4);
}

void LoadRoomLocalVariables(const uint8_t* region) {
    ReadWords(region, g_scriptValues.roomLocals, RoomLocalVariablesRegionBytes() / 4);
}

// The +1 skips the spare index 0. All 256 entries are copied, whatever the depth.
void SaveValueStack(uint8_t* region) {
    WriteWords(region, g_scriptValues.valueStack + 1, kValueStackSize);
}

void LoadValueStack(const uint8_t* region) {
    ReadWords(region, g_scriptValues.valueStack + 1, kValueStackSize);
}

void SaveValueStackDepth(uint8_t* region) {
    WriteLE32(region, static_cast<uint32_t>(g_scriptValues.depth));
}

// LoadValueStackDepth stores the value as read, so this check is the only place its range is
// tested.
bool CheckValueStackDepth(const uint8_t* region, std::string& problem) {
    return SavedFieldInRange(problem, static_cast<int32_t>(ReadLE32(region)), 0, kValueStackSize,
                             "value stack pointer");
}

void LoadValueStackDepth(const uint8_t* region) {
    g_scriptValues.depth = static_cast<int32_t>(ReadLE32(region));
}
