#include "commands/ops_resource.h"

#include "core/error_report.h"
#include "gfx/charset.h"
#include "script/scheduler.h"
#include "script/script_fetch.h"
#include "script/text_operand.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/background_loader.h"
#include "store/globs.h"
#include "system/file_handles.h"
#include "world/objects.h"

namespace {

// Activity codes of the trace around the resource command, and around its
// queueing of a sound.
constexpr int kActivityResourceCommand = 22;
constexpr int kActivityQueueSound = 8;

// Every queue request of a script is read in the order it was made.
constexpr int kScriptQueueOrder = 1;

// A sound's directory size counts the headers around its sample data.
constexpr int32_t kSoundHeaderBytes = 40;

struct ResourceOpsState {
    int costume;  // the costume command's costume
};
ResourceOpsState g_resourceOps;

// What a sub-opcode of the resource command does with its glob number.
enum class GlobAction : uint8_t {
    kLoad,
    kNuke,
    kNukeUnmodified,  // clears the modified bit first, so that the glob can go
    kLock,
    kUnlock,
    kQueue,
    kLoadCharset,
    kNukeCharset,
    kLoadFlObject,
    kKeepFlObject,
    kDropFlObject,
};

// Rows name one or two globs of that number; the second (0: none) follows the
// first. Rows for global scripts only drop room-local script numbers, which
// name no glob.
struct ResourceSubop {
    uint8_t sub;
    GlobAction action;
    uint8_t type;
    uint8_t secondType = 0;
    bool globalScriptsOnly = false;
};

constexpr ResourceSubop kResourceSubops[] = {
    {100, GlobAction::kLoad, kGlobScript, 0},
    {101, GlobAction::kLoad, kGlobSound, 0},
    {102, GlobAction::kLoad, kGlobCostume, 0},
    {103, GlobAction::kLoad, kGlobRoomImage, kGlobRoom},
    {201, GlobAction::kLoad, kGlobImages, 0},
    {104, GlobAction::kNuke, kGlobScript, 0},
    {105, GlobAction::kNuke, kGlobSound, 0},
    {106, GlobAction::kNuke, kGlobCostume, 0},
    {107, GlobAction::kNuke, kGlobRoom, kGlobRoomImage},
    {192, GlobAction::kNukeUnmodified, kGlobImages, 0},
    {108, GlobAction::kLock, kGlobScript, 0, true},
    {109, GlobAction::kLock, kGlobSound, 0},
    {110, GlobAction::kLock, kGlobCostume, 0},
    {111, GlobAction::kLock, kGlobRoom, kGlobRoomImage},
    {202, GlobAction::kLock, kGlobImages, 0},
    {112, GlobAction::kUnlock, kGlobScript, 0, true},
    {113, GlobAction::kUnlock, kGlobSound, 0},
    {114, GlobAction::kUnlock, kGlobCostume, 0},
    {115, GlobAction::kUnlock, kGlobRoom, kGlobRoomImage},
    {159, GlobAction::kUnlock, kGlobImages, 0},
    {117, GlobAction::kLoadCharset, 0, 0},
    {118, GlobAction::kNukeCharset, 0, 0},
    {119, GlobAction::kLoadFlObject, 0, 0},
    {233, GlobAction::kKeepFlObject, 0, 0},
    {235, GlobAction::kDropFlObject, 0, 0},
    {120, GlobAction::kQueue, kGlobScript, 0, true},
    {121, GlobAction::kQueue, kGlobSound, 0},
    {122, GlobAction::kQueue, kGlobCostume, 0},
    {123, GlobAction::kQueue, kGlobRoomImage, kGlobRoom},
    {203, GlobAction::kQueue, kGlobImages, 0},
};

const ResourceSubop* FindResourceSubop(int sub) {
    for (const ResourceSubop& row : kResourceSubops)
        if (row.sub == sub) return &row;
    return nullptr;
}

void ActOnGlob(GlobAction action, int type, int32_t n) {
    switch (action) {
        case GlobAction::kLoad:
            EnsureGlobLoaded(type, n);
            break;
        case GlobAction::kNukeUnmodified:
            GLOBUNMODIFIED(type, n);
            NukeGlob(type, n);
            break;
        case GlobAction::kNuke:
            NukeGlob(type, n);
            break;
        case GlobAction::kLock:
            GLOBLOCKED(type, n);
            SetGlobAge(type, n, 1);
            break;
        case GlobAction::kUnlock:
            GLOBUNLOCKED(type, n);
            break;
        case GlobAction::kQueue:
            if (type == kGlobSound) {
                TraceScope trace(kActivityQueueSound);
                QL_QueueGlobForLoad(type, n, kScriptQueueOrder);
            } else {
                QL_QueueGlobForLoad(type, n, kScriptQueueOrder);
            }
            break;
        case GlobAction::kLoadCharset:
            LoadCharset(n);
            break;
        case GlobAction::kNukeCharset:
            NukeCharset(n);
            break;
        case GlobAction::kLoadFlObject:
            LoadFlObject(n, -1);
            break;
        case GlobAction::kKeepFlObject:
            SetFlObjectKeep(n, true);
            break;
        case GlobAction::kDropFlObject:
            SetFlObjectKeep(n, false);
            break;
    }
}

// The size of sound n's data. A sound of the index that is not in memory is
// measured from its directory size (read from its data file when the index
// does not give it); every other sound number asks the sound layer, which
// loads the sound or looks at the streamed music.
int32_t SoundSize(int32_t n) {
    if (n >= 1 && n < GlobCount(kGlobSound) && !GetRawGlobAddr(kGlobSound, n))
        return GetGlobSize(kGlobSound, n) - kSoundHeaderBytes;
    return GetSoundDataSize(n);
}

// Stack: file name. Replaces the glob of the costume that sub-opcode 57
// named with the costume block at the start of a loose file.
void LoadCostumeFromFile() {
    char name[kMaxPathLength];
    PopTextOperand(name, kMaxPathLength - 1);
    const int costume = g_resourceOps.costume;
    if (costume == 0) return;
    if (IsGlobInUse(kGlobCostume, costume))
        DRISKERROR("Unable to load costume %d (was in use by an actor).", costume);
    // Scripts read the outcome in the failure flag; a file that cannot be
    // opened leaves the flag alone.
    const LooseGlobRead read = LoadGlobFromFile(name, kGlobCostume, costume);
    if (read != LooseGlobRead::kNotOpened) SetFailureFlagVariable(read == LooseGlobRead::kFailed ? 1 : 0);
}

}  // namespace

// Sub-opcode byte, then a glob number (none for 116). Unknown sub-opcodes
// leave their operand on the stack.
void OpResourceCommand() {
    TraceScope trace(kActivityResourceCommand);
    const int sub = FetchScriptByte();
    if (sub == 116) {
        FreeAllUnusedGlobs();
        return;
    }
    const ResourceSubop* row = FindResourceSubop(sub);
    if (!row) return;
    const int32_t n = PopValue();
    if (row->globalScriptsOnly && n >= kFirstLocalScript) return;
    ActOnGlob(row->action, row->type, n);
    if (row->secondType != 0) ActOnGlob(row->action, row->secondType, n);
}

// Sub-opcode byte (the glob type); n → percent of n read.
void OpQueueState() {
    const int sub = FetchScriptByte();
    int type;
    switch (sub) {
        case 18:
            type = kGlobImages;
            break;
        case 226:
            type = kGlobRoom;
            break;
        case 227:
            type = kGlobCostume;
            break;
        case 228:
            type = kGlobSound;
            break;
        case 229:
            type = kGlobScript;
            break;
        default:
            IllegalSubopcode(sub);
    }
    PushValue(QL_GetGlobLoadProgress(type, PopValue()));
}

// n, then a sub-opcode byte → the size of the glob or sound; unknown
// sub-opcodes push nothing.
void OpResourceSize() {
    const int32_t n = PopValue();
    switch (FetchScriptByte()) {
        case 13:
            PushValue(SoundSize(n));
            break;
        case 14:
            PushValue(GetGlobSize(kGlobRoomImage, n) + GetGlobSize(kGlobRoom, n));
            break;
        case 15:
            PushValue(GetGlobSize(kGlobImages, n));
            break;
        case 16:
            PushValue(GetGlobSize(kGlobCostume, n));
            break;
        case 17:
            PushValue(GetGlobSize(kGlobScript, n));
            break;
        default:
            break;
    }
}

// Sub-opcode byte: 57 names the costume, 49 loads it from a file.
void OpCostumeCommand() {
    const int sub = FetchScriptByte();
    switch (sub) {
        case 57: {
            const int32_t costume = PopValue();
            CheckGlob("costume command", kGlobCostume, costume);
            g_resourceOps.costume = costume;
            break;
        }
        case 49:
            LoadCostumeFromFile();
            break;
        case 255:
            break;
        default:
            DRISKERROR("Unknown sub-opcode %d", sub);
    }
}

int CostumeCommandNumber() {
    return g_resourceOps.costume;
}

void ResetResourceOpcodes() {
    g_resourceOps = ResourceOpsState{};
}

void RegisterResourceOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_RESOURCE_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
