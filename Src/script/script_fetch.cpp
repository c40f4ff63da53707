#include "script/script_fetch.h"

#include <cstring>

#include "core/error_report.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/room.h"
#include "world/objects.h"

namespace {

// Bytes of the glob that the code may read: its memory block, narrowed to
// the size its block header gives.
uint32_t CodeSizeOf(int type, int number, const uint8_t* base) {
    const int32_t heapSize = GetGlobHeapSize(type, number);
    uint32_t size = heapSize > 0 ? static_cast<uint32_t>(heapSize) : 0;
    if (size >= kBlockHeaderSize || heapSize < 0) {
        const uint32_t headerSize = BlockSize(base);
        if (heapSize < 0 || (headerSize >= kBlockHeaderSize && headerSize < size)) size = headerSize;
    }
    return size;
}

}  // namespace

void ResolveScriptCodeBase() {
    ScriptRegisters& r = g_scriptRegisters;
    if (r.currentSlot == kStopMarker) return;
    const int32_t slotIndex = r.currentSlot;
    const ScriptSlot& slot = GetScriptSlot(slotIndex);
    int type = 0;
    int number = 0;
    switch (slot.kind) {
        case kKindGlobal:
            type = kGlobScript;
            number = slot.number;
            break;
        case kKindRoomCode:
        case kKindRoomLocal:
            type = kGlobRoom;
            number = CurrentRoom();
            break;
        case kKindInventoryObject:
            type = kGlobInventory;
            // Upward: object code lives in globs that the world's object tables name.
            number = FindInventorySlot(slot.number);
            if (number <= 0) DRISKERROR("Code for object %d not in room %d", slot.number, CurrentRoom());
            break;
        case kKindFlobject:
            type = kGlobFlobject;
            // Upward: as above, for floating objects.
            number = GetObjectFlobjectGlob(slot.number);
            if (number <= 0) DRISKERROR("Code for object %d not in room %d", slot.number, CurrentRoom());
            break;
        default:
            DRISKERROR("Bad type %d while getting base address (s=%d,n=%d)", slot.kind, slotIndex,
                       slot.number);
    }
    SetScriptCodeRegisters(type, number, GetGlobAddr(type, number));
}

void SetScriptCodeRegisters(int type, int number, uint8_t* base) {
    ScriptRegisters& r = g_scriptRegisters;
    if (base == nullptr) DRISKERROR("Code of %s %d not found", GlobTypeName(type), number);
    r.codeBase = base;
    r.codeSize = CodeSizeOf(type, number, base);
    // The move test compares the base with the glob's directory entry, which
    // every move, purge or free of the glob rewrites, on the heap or off it.
    // Code that the directory does not hold (a redirected glob, an address
    // from the plug-in) never moves, and is compared with itself.
    uint8_t* const* entry = GlobDirectoryEntry(type, number);
    r.baseRef = *entry == base ? entry : &r.codeBase;
}

void ReloadMovedScriptCode(int activity) {
    TraceScope trace(activity);
    ResolveScriptCodeBase();
}

void ReportScriptPCOutsideCode(int width) {
    const ScriptRegisters& r = g_scriptRegisters;
    DRISKERROR("Script PC %d outside its code (%d bytes wanted, size %u)", static_cast<int32_t>(r.pc), width,
               r.codeSize);
}

namespace {

// The text at the PC, with its terminator wholly inside the code; available
// is what remains of the code from the PC.
const uint8_t* TextAtPC(uint32_t& available) {
    ScriptRegisters& r = g_scriptRegisters;
    if (r.codeBase != *r.baseRef) ReloadMovedScriptCode(kActivityFetchByte);
    if (r.pc >= r.codeSize) ReportScriptPCOutsideCode(1);
    const uint8_t* text = r.codeBase + r.pc;
    available = r.codeSize - r.pc;
    if (std::memchr(text, 0, available) == nullptr)
        ReportScriptPCOutsideCode(static_cast<int>(available) + 1);
    return text;
}

}  // namespace

void FetchScriptStringToStack() {
    uint32_t available = 0;
    const uint8_t* text = TextAtPC(available);
    g_scriptRegisters.pc += static_cast<uint32_t>(PushStringBytes(text, static_cast<int>(available)));
}

std::string FetchScriptText() {
    uint32_t available = 0;
    const char* text = reinterpret_cast<const char*>(TextAtPC(available));
    std::string copy(text);
    g_scriptRegisters.pc += static_cast<uint32_t>(copy.size() + 1);
    return copy;
}
