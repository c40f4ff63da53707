#include "engine/engine.h"

#include <algorithm>
#include <array>
#include <climits>
#include <ctime>

#include "commands/opcode_families.h"
#include "commands/ops_image.h"
#include "commands/ops_resource.h"
#include "commands/ops_sprite.h"
#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "devices/cursors.h"
#include "devices/display.h"
#include "devices/display_fade.h"
#include "devices/input.h"
#include "devices/main_window.h"
#include "devices/video.h"
#include "engine/save_state.h"
#include "gfx/charset.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/print_slots.h"
#include "gfx/room_redraw.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_tables.h"
#include "gfx/virtual_screens.h"
#include "net/net_play.h"
#include "platform/memory_status.h"
#include "script/arrays.h"
#include "script/plugin_host.h"
#include "script/random_range.h"
#include "script/restart_request.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/index_file.h"
#include "store/room.h"
#include "store/room_files.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/dialogs.h"
#include "system/file_handles.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "world/actors.h"
#include "world/camera.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/room_change.h"
#include "world/talk_text.h"

namespace {

inline constexpr int kNumObjectImageIds = 256;
// The message stack of the talk text lives in this temp glob.
inline constexpr int kOutOfMemoryDialog = 111;
// The display test lays the screens out this many times before it measures.
inline constexpr int kDisplayTestLayouts = 10;
// Variable 79 gives 31 on systems whose major version is below 4, else 40;
// this system is always of the later kind.
inline constexpr int32_t kSystemVersionValue = 40;
inline constexpr char kSlowVideoMessage[] =
    "Video card is slower than 10 frames/second -- you may notice video slowdowns.";

struct EngineState {
    int screenWidth = 0;
    int screenHeight = 0;
    bool gameRunning = false;
};

EngineState g_engine;

// The block ids "IM00" .. "IMFF" of the object images, by number.
constexpr std::array<uint32_t, kNumObjectImageIds> ObjectImageIds() {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::array<uint32_t, kNumObjectImageIds> ids{};
    for (int n = 0; n < kNumObjectImageIds; ++n) {
        const char id[5] = {'I', 'M', kHex[n >> 4], kHex[n & 15], 0};
        ids[n] = MakeId(id);
    }
    return ids;
}
constexpr auto kObjectImageIds = ObjectImageIds();
static_assert(kObjectImageIds[0x2A] == MakeId("IM2A") && kObjectImageIds[255] == MakeId("IMFF"));

// Screen 0 over the whole screen, screens 1 and 2 without rows.
void LayOutWholeScreen(ScreenFill fill = ScreenFill::kFilled) {
    SetupVirtualScreens(0, 0, kScreenWidth, kScreenHeight, fill);
}

// Ramps of 64 levels of grey, red, green and blue, black at 0 and white at
// 255. Set colour by colour: a whole-palette load would not take the white.
void LoadTestPalette() {
    constexpr int kLevels = 64;
    for (int i = 0; i < kLevels; ++i) {
        SetPaletteColor(i, i, i, i);
        SetPaletteColor(kLevels + i, i, 0, 0);
        SetPaletteColor(2 * kLevels + i, 0, i, 0);
        SetPaletteColor(3 * kLevels + i, 0, 0, i);
    }
    SetPaletteColor(0, 0, 0, 0);
    SetPaletteColor(kPaletteColours - 1, 255, 255, 255);
}

// The display test: the screens are laid out over and over, the test palette
// is shown, and the whole screen is copied to the window for a second. A slow
// machine gets a note in the settings.
// A layout of the size the screens have keeps their buffers where they are,
// so each layout but the last is followed by a fill of the same bytes and
// nothing reads them in between: only the last one fills.
void RunDisplayTest() {
    for (int i = 1; i < kDisplayTestLayouts; ++i) LayOutWholeScreen(ScreenFill::kUnfilled);
    LayOutWholeScreen();
    SetGlobalVar(kVarMachine57, 0);
    LoadTestPalette();
    UpdatePalette();
    // The screen copy is the display back end's.
    RecordDisplaySpeedResult(RunDisplaySpeedPasses());
    LayOutWholeScreen();
}

// The start values that scripts may change later.
void SetSystemDefaults() {
    SetGlobalVar(kVarDefaultCycle, 1);
    SetGlobalVar(kVarScriptPasses, 1);
    SetGlobalVar(kVarEight, 8);
    SetGlobalVar(kVarSpeechChannel, 2);
    SetGlobalVar(kVarSoundDefault, 1);
    SetGlobalVar(kVarFirstAutoChannel, 9);

    SetGlobalVar(kVarTalkTiming48, 4);
    SetGlobalVar(kVarTalkingActor, 0);
    SetGlobalVar(kVarZero85, 0);
    SetGlobalVar(kVarActorDraw95, 0);
}

}  // namespace

void SetSystemCounts() {
    SetGlobalVar(kVarHighestRoom, GlobCount(kGlobRoom) - 1);
    SetGlobalVar(kVarHighestScript, GlobCount(kGlobScript) - 1);
    SetGlobalVar(kVarHighestSound, GlobCount(kGlobSound) - 1);
    SetGlobalVar(kVarHighestCostume, GlobCount(kGlobCostume) - 1);
    SetGlobalVar(kVarHighestImage, GlobCount(kGlobImages) - 1);
    SetGlobalVar(kVarHighestCharset, GlobCount(kGlobCharset) - 1);
    SetGlobalVar(kVarHighestObject, GlobalObjectCount() - 1);
    SetGlobalVar(kVarOne, 1);
    SetGlobalVar(kVarWindowsVersion, kSystemVersionValue);
    // The display knows its colours.
    SetGlobalVar(kVarDisplayColours, GetDisplayColorCount());
    const IndexMaxima& maxima = GetIndexMaxima();
    SetGlobalVar(kVarPaletteCount, maxima.palettes);
    SetGlobalVar(kVarExtraCount, maxima.extraCount);
    // The highest sprite and sprite-group numbers; builds without sprites
    // leave them 0.
    if (Build().hasSprites) {
        SetGlobalVar(kVarHighestSprite, SpriteCount() - 1);
        SetGlobalVar(kVarHighestSpriteGroup, SpriteGroupCount() - 1);
    }
    // The joysticks are the platform's.
    SetGlobalVar(kVarJoystickMask, GetJoystickMask());
    // So is the video library.
    SetGlobalVar(kVarVideoAvailable, IsVideoAvailable() ? 1 : 0);
    // The plug-in's version; builds without a plug-in host leave it 0.
    if (Build().hasPluginHost) SetGlobalVar(kVarPluginVersion, CallUserCodeVersionID());
}

namespace {

// Puts every subsystem into its starting state, in the order the subsystems
// depend on each other: variables first, then the index's tables, then the
// state that refers to them.
void ResetGameState() {
    ClearScriptVariables();
    SetGlobalVar(kVarFadeColour, 0);
    SetGlobalVar(kVarDefaultTextColour, 0);
    SetGlobalVar(kVarPrintDefault94, 255);
    SetGlobalVar(kVarTransparentColour, 5);

    ResetScriptStacks();

    // The arrays of the old game are gone (restart) or never were; the index
    // makes its start-up arrays afresh.
    ResetArrays();
    ReadRoomNames();
    ReadIndexBlocks();
    FillTablesFromIndex();
    ResolveBootRoomName(RoomNameToNumber);

    // Nothing reads the screens' pixels before the display test's layouts,
    // the last of which fills them: this layout gives them their bands only.
    LayOutWholeScreen(ScreenFill::kUnfilled);

    // Every actor starts out of all rooms, clipped to the whole screen.
    SetActorClipRect(-1, 0, 0, kScreenWidth - 1, kScreenHeight - 1);
    for (int actor = 1; actor <= kMaxActor; ++actor) InitActor(actor, 1);

    // Slots, cutscenes, nested runs, deferred starts and sentences.
    ResetScheduler();
    // The costume command names no costume until a script does, and no
    // image command is under way.
    ResetResourceOpcodes();
    ResetImageOpcodes();

    // No talk, and no talk text on screen.
    StartTalkState();

    // The camera at rest; the mouse at its start, the cursor hidden; no room,
    // no room code, no local objects; the first
    // room change fades and the room entered is drawn whole; nothing queued
    // for drawing.
    ResetCamera();
    // The mouse position and the cursor are the main window's. The
    // cursor is hidden until the scripts count it on.
    SetMousePosition(kResetMouseX, kResetMouseY);
    SetCursorShowCount(0);
    SetCursorVisible(0);
    SetCurrentRoom(0);
    SetRoomCodeOffsets(0, 0);
    SetLocalObjectCount(0);
    ClearLocalScriptTables();
    SetFadeNeeded(0);
    SetFullRedraw();
    ClearDrawObjectQueue();

    // Every print slot starts at the top left with the whole width, and every
    // charset colour is the default text colour.
    SetPrintSlotDefaults(GetGlobalVar(kVarPrintDefault94));
    FillCharsetColorArray(GetGlobalVar(kVarDefaultTextColour));

    AllocateGlob(kGlobTemp, kMessageStackGlob, kMessageStackBytes);

    RunDisplayTest();

    SetSystemDefaults();
    SetSystemCounts();
    // No polygon survives a restart, and no actor keeps a talkie line.
    ClearPolygons();
    ResetAllTalkieSlotRefs();

    // The play count is held within 0 .. INT_MAX: a count at the top stays
    // there instead of overflowing.
    int plays = std::max(GetIniInt(kKeyPCount, 0), 0);
    PutIniInt(kKeyPCount, plays == INT_MAX ? plays : plays + 1);

    SetGlobalVar(kVarNoVoice, GetIniInt(kKeyNoVoice, 0));
    SetGlobalVar(kVarHideAllText, GetIniInt(kKeyHideAllText, 0));
    SetGlobalVar(kVarMouseOverride, GetIniInt(kKeyMouseOverride, 0));
    SetGlobalVar(kVarNetworkAvailable, Build().hasNetworkPlay ? NetPlayAvailable() : 0);

    StringToArray(kVarGameBaseName, BasePath());
    StringToArray(kVarGameDirectory, DataDirectory());
    StringToArray(kVarPlatformText, GetIniFilePath());

    // No sprite of the old game stays; the screen is redrawn anyway. The
    // sprite opcodes forget their range and selected group with them.
    ResetAllSprites(0);
    ResetSpriteOpcodes();
    // The reserved parts of a saved game's state start out as a new game's.
    ResetHeldStateRegions();
    // No clip of the old game plays on, no sound either, and nothing stays
    // queued.
    // The clip is the platform side's.
    CloseVideo();
    StopAllSounds();
}

}  // namespace

void RecordDisplaySpeedResult(int passes) {
    if (passes < kMinDisplayTestPasses)
        WriteProfileString(nullptr, kMachineSection, kKeyVideoSpeedMsg, kSlowVideoMessage);
    SetGlobalVar(kVarMachine58, passes);
    WriteProfileInt(nullptr, kMachineSection, kKeyLastVideoSpeedResult, passes);
}

int64_t ComputeHeapBytes(int setting, uint32_t indexHeapKb, uint64_t physicalMemoryBytes) {
    int64_t bytes;
    if (indexHeapKb != 0) {
        bytes = int64_t{indexHeapKb} * 1024;
    } else if (setting == kDefaultHeapSize) {
        bytes = kDefaultHeapBytes;
    } else if (setting == kHeapSizeQuarterOfMemory) {
        // A quarter of a large machine's memory is far more than a 32-bit
        // size can hold; the cap below takes care of it.
        const uint64_t quarter = physicalMemoryBytes / 4;
        bytes =
            quarter > static_cast<uint64_t>(kMaxHeapBytes) ? kMaxHeapBytes : static_cast<int64_t>(quarter);
        bytes = std::max(bytes, kDefaultHeapBytes);
    } else {
        // Any other value is a size in bytes; 0 or a negative one leaves no heap.
        bytes = std::max<int64_t>(setting, 0);
    }
    return std::min(bytes, kMaxHeapBytes);
}

void SizeTablesFromIndex(const IndexMaxima& maxima) {
    AllocateObjectStateTables(maxima.globalObjects);
    AllocateObjectTable(maxima.localObjects);
    AllocateInventory(maxima.inventoryObjects);
    AllocateArrayTables(maxima.arrays);
    AllocateScriptVariables(maxima.variables, maxima.roomLocalVariables);
    SetLocalScriptCount(maxima.localScripts);
    AllocatePalettes(maxima.palettes);
    if (Build().hasSprites)
        InitSpriteTables(maxima.sprites, SpriteGroupCountFor(maxima.sprites), kImageLists);
}

void FillTablesFromIndex() {
    const int objects = GlobalObjectCount();
    LoadObjectStateLists(IndexObjectLists(objects), objects);
    for (const IndexStartArray& a : IndexStartArrays())
        DimArray(a.variable, a.bits ? kArrayBit : kArrayLong, 0, a.firstBound, 0, a.secondBound);
}

namespace {

void StartBeforeIndex() {
    // The opcode families enter the table at every reset of the scheduler
    // from here on.
    SetOpcodeFamilies(RegisterOpcodeFamilies);
    // The room change fades through the display.
    SetRoomFade(RoomChangeFade);
    *CurrentResourceFileVariable() = kNoFile;
    g_engine.screenWidth = kScreenWidth;
    g_engine.screenHeight = kScreenHeight;
}

void StartAfterIndex() {
    SizeTablesFromIndex(GetIndexMaxima());

    const int64_t heapBytes = ComputeHeapBytes(GetIniInt(kKeyHeapSize, kDefaultHeapSize),
                                               GetIndexMaxima().heapKb, platform::PhysicalMemoryBytes());
    if (heapBytes <= 0 || !InitHeap(static_cast<int32_t>(heapBytes), 1)) {
        // The dialog and the orderly exit belong to the main window.
        ShowErrorDialog(kOutOfMemoryDialog, nullptr);
        // A game that cannot run ends with a non-zero status, as a fatal
        // error does: it must not look like a normal end.
        ExitGameWithStatus(kFatalExitStatus);
    }

    SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
    CallUserCodeInitOnce();
}

}  // namespace

void EngineStart() {
    StartBeforeIndex();
    ReadIndexFile();
    StartAfterIndex();
}

void EngineStartOnHeldIndex() {
    StartBeforeIndex();
    RegisterGlobTypes(GetIndexMaxima());
    StartAfterIndex();
}

void EngineReset() {
    ResetGameState();
    CallUserCodeBeforeBootScript();
    int32_t args[kNumScriptArgs] = {};
    args[0] = BootValue();
    StartScript(kBootScript, 0, 0, 0, args);
    g_engine.gameRunning = true;
}

void EngineRestart() {
    // The sounds stop before their globs go.
    StopAllSounds();
    NukeNonDiskGlobs();
    EngineReset();
    ClearRestartRequest();
}

bool IsGameRunning() {
    return g_engine.gameRunning;
}

int ScreenWidth() {
    return g_engine.screenWidth;
}
int ScreenHeight() {
    return g_engine.screenHeight;
}

uint32_t ObjectImageId(int n) {
    CheckRange("Object image %d out of range", n, 0, kNumObjectImageIds - 1);
    return kObjectImageIds[n];
}

void ResetEngineState() {
    g_engine = EngineState{};
    ClearRestartRequest();
    ResetFrameState();
}
