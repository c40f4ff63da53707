#include "commands/ops_kludge.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

#include "commands/math_helpers.h"
#include "core/build_profile.h"
#include "core/error_report.h"
#include "devices/input.h"
#include "gfx/charset.h"
#include "gfx/room_redraw.h"
#include "gfx/sprite_tables.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw.h"
#include "net/net_messages.h"
#include "net/net_play.h"
#include "net/net_wizard.h"
#include "commands/screen_rle.h"
#include "script/arrays.h"
#include "script/plugin_host.h"
#include "script/variables.h"
#include "store/globs.h"
#include "system/settings.h"
#include "world/actor_strips.h"
#include "world/actors.h"
#include "world/aux_frames.h"

namespace {

// The list as popped: list[0] the command, list[i] argument i.
using KludgeList = int32_t*;
using KludgeStatement = void (*)(KludgeList list, int count);
using KludgeFunction = int32_t (*)(KludgeList list, int count);

// One command: what each form does; none where the form does not define it
// (the statement form then does nothing, the function form pushes nothing).
struct KludgeRow {
    int32_t command;
    KludgeStatement statement;
    KludgeFunction function;
};

constexpr char kDisableOffHeapGlobs[] = "DisableOffHeapGlobs";
// The auxiliary rectangle of an actor that has none.
constexpr AuxState kNoAuxRect{0, 0, -1, 0, -2};

// Rows of the largest table (checked where the table is made).
constexpr int kMaxKludgeRows = 64;

struct KludgeState {
    // The selected build's table.
    KludgeRow rows[kMaxKludgeRows];
    int rowCount = 0;
    bool offHeapSettingRead = false;
    bool offHeapDisabled = false;
};

KludgeState g_kludge;

// ---- Commands of every build ----

void PreloadWarning(KludgeList, int) {
    DRISKWARNING("Preload KLUDGE not working.  Use command.");
}

void EraseAuxActor(KludgeList list, int) {
    CheckedActor(list[1]);
    // The aux-frame queues belong to the actors' drawing.
    ZVQueueEraseAuxActor(list[1]);
}

void StopDrawingObjects(KludgeList, int) {
    SetObjectDrawingOff(true);
}

void StartDrawingObjects(KludgeList, int) {
    SetObjectDrawingOff(false);
}

void RedrawEverything(KludgeList, int) {
    ClearTextMask();
    SetFullRedraw();
    MarkAllActorsForRedraw();
}

void StopActors(KludgeList, int) {
    StopDrawingActors();
}

void StartActors(KludgeList, int) {
    StartDrawingActors();
}

void ResetAuxRect(KludgeList list, int) {
    CheckedActor(list[1]).aux = kNoAuxRect;
}

void PushKeys(KludgeList list, int count) {
    // The key buffer is the input layer's.
    for (int i = 1; i < count; ++i) KeyBufferPush(list[i]);
}

void SetImageClip(KludgeList list, int) {
    SetWizClipRect(list[1], list[2], list[3], list[4]);
}

void ClearImageClip(KludgeList, int) {
    ClearWizClipRect();
}

void MakeOffHeap(KludgeList list, int) {
    KludgeState& k = g_kludge;
    if (!k.offHeapSettingRead) {
        k.offHeapSettingRead = true;
        k.offHeapDisabled = GetIniInt(kDisableOffHeapGlobs, 0) != 0;
    }
    if (!k.offHeapDisabled) MakeGlobOffHeap(list[1], list[2], list[3]);
}

int32_t IsOffHeap(KludgeList list, int) {
    return ISGLOBOFFHEAP(list[1], list[2]) ? 1 : 0;
}

int32_t Sine(KludgeList list, int) {
    return IntSin(list[1]);
}
int32_t Cosine(KludgeList list, int) {
    return IntCos(list[1]);
}
int32_t SquareRoot(KludgeList list, int) {
    return IntSqrt(list[1]);
}
int32_t Distance(KludgeList list, int) {
    return IntDistance(list[1], list[2], list[3], list[4]);
}
int32_t Atan2(KludgeList list, int) {
    return IntAtan2Degrees(list[1], list[2]);
}
int32_t AngleBetween(KludgeList list, int) {
    return IntAngleBetween(list[1], list[2], list[3], list[4]);
}

void SetUserConditions(KludgeList list, int) {
    CheckedActor(list[1]);
    SetActorUserConditions(list[1], static_cast<uint32_t>(list[2]));
}

int32_t UserConditions(KludgeList list, int) {
    CheckedActor(list[1]);
    return static_cast<int32_t>(GetActorUserConditions(list[1]));
}

void MarkScreenDirty(KludgeList, int) {
    const VirtualScreen& vs = GetVirtualScreen(0);
    MarkDirtyRect(0, 0, static_cast<int>(vs.width) - 1, 0, static_cast<int>(vs.height), 0);
}

void SpriteToBackground(KludgeList list, int) {
    SetSpriteDrawToBackground(list[1], list[2]);
}

[[noreturn]] void SpriteKludgesDisabled() {
    DRISKERROR("Sprite kludge commands disabled");
}
void SpriteKludge(KludgeList, int) {
    SpriteKludgesDisabled();
}
int32_t SpriteKludgeFunction(KludgeList, int) {
    SpriteKludgesDisabled();
}

// The list's second value is the plug-in's command and the values after it
// its arguments; the count is the list's less two. A list of the command
// 2001 alone names command 0 (the zeros past the list) with count -1, which
// the plug-in tells from a list (2001, 0). The list buffer is zero-filled to
// its end, so a plug-in reading a fixed number of arguments stays inside it.
int32_t PluginCommand(KludgeList list, int count) {
    return CallUserCodeDispatch(list[1], count - 2, list + 2);
}
void PluginCommandStatement(KludgeList list, int count) {
    PluginCommand(list, count);
}

// ---- Commands that differ between builds ----

// Builds without the screen run-length command keep it inert: the function
// form answers 1.
int32_t InertScreenRunLength(KludgeList, int) {
    return 1;
}

// Command 1 of the older builds: the function form saves a rectangle of the
// room's background as a run-length array, the statement form draws one.
int32_t ScreenRunLengthEncode(KludgeList list, int) {
    return ScreenRectToRLEArray(list[1], list[2], list[3], list[4]);
}
void ScreenRunLengthDecode(KludgeList list, int) {
    RLEArrayToScreenRect(list[1], list[2], list[3], list[4], list[5]);
}

// ---- Network play (brelt90r) ----

// A name as a new character array in global variable 0, its handle the
// result. Numbers count from 1; a bad one gives an empty text.
int32_t NameArray(int (*get)(int, char*, int), int32_t number) {
    char name[kNetNameSize] = {};
    if (number < 1 || get(number - 1, name, sizeof name) < 0) name[0] = '\0';
    StringToArray(0, name);
    return GetGlobalVar(0);
}

// The text of a script's string array: its bytes up to the first zero, at
// most 127 of them, never past the array's data. A value that names no
// array gets the array layer's own report.
void ArrayText(int32_t handle, char (&text)[kNetNameSize]) {
    int64_t size = 0;
    const uint8_t* bytes = ArrayElementBytes(handle, &size);
    if (!bytes) {
        ArrayToCString(handle, text, kNetNameSize - 1);
        return;
    }
    size_t n = 0;
    while (n < size_t(std::min<int64_t>(size, kNetNameSize - 1)) && bytes[n] != 0) ++n;
    std::memcpy(text, bytes, n);
    text[n] = '\0';
}

// Kind a[1], id a[2], flags a[3], then the call's default a[4]; the values
// after those are the arguments (missing ones read 0).
int32_t NetRemoteCall(KludgeList list, int count) {
    return PN_RemoteCallScript(list[1], list[2], list[3], list[4], std::max(0, count - 5), list + 5);
}
void NetRemoteStart(KludgeList list, int count) {
    PN_RemoteStartScript(list[1], list[2], list[3], std::max(0, count - 4), list + 4);
}
void NetSendArray(KludgeList list, int) {
    PN_SendArray(list[1], list[2], list[3], list[4]);
}

int32_t NetConnectWizard(KludgeList, int) {
    return PN_ConnectWizard();
}
int32_t NetChooseConnection(KludgeList, int) {
    return PN_ChooseConnectionDialog();
}
int32_t NetHostOrJoin(KludgeList, int) {
    return PN_HostOrJoinDialog();
}
int32_t NetPlayerName(KludgeList, int) {
    return PN_PlayerNameDialog();
}
int32_t NetEnumConnections(KludgeList, int) {
    return PN_EnumConnections();
}
int32_t NetConnectionName(KludgeList list, int) {
    return NameArray(PN_GetConnectionName, list[1]);
}
int32_t NetSelectConnection(KludgeList list, int) {
    return list[1] >= 1 ? PN_SelectConnection(list[1] - 1) : 0;
}
int32_t NetCloseConnection(KludgeList, int) {
    return PN_CloseConnection();
}
int32_t NetEnumSessions(KludgeList, int) {
    return PN_EnumSessions();
}
int32_t NetSessionName(KludgeList list, int) {
    return NameArray(PN_GetSessionName, list[1]);
}
int32_t NetCreateSession(KludgeList list, int) {
    char name[kNetNameSize];
    ArrayText(list[1], name);
    return PN_CreateSession(name);
}
int32_t NetJoinSession(KludgeList list, int) {
    return list[1] >= 1 ? PN_JoinSession(list[1] - 1) : 0;
}
int32_t NetCloseSession(KludgeList, int) {
    return PN_CloseSession();
}
int32_t NetCreatePlayer(KludgeList list, int) {
    char name[kNetNameSize];
    ArrayText(list[1], name);
    return PN_CreatePlayer(name);
}
int32_t NetDestroyPlayer(KludgeList, int) {
    return PN_DestroyPlayer();
}
int32_t NetRemotePlayer(KludgeList, int) {
    return PN_GetRemotePlayer();
}
int32_t NetLocalPlayer(KludgeList, int) {
    return PN_GetLocalPlayer();
}

constexpr KludgeRow kCommonRows[] = {
    {10, PreloadWarning, nullptr},
    {20, EraseAuxActor, nullptr},
    {21, StopDrawingObjects, nullptr},
    {22, StartDrawingObjects, nullptr},
    {23, RedrawEverything, nullptr},
    {24, StopActors, nullptr},
    {25, StartActors, nullptr},
    {26, ResetAuxRect, nullptr},
    {27, PushKeys, nullptr},
    {42, SetImageClip, nullptr},
    {43, ClearImageClip, nullptr},
    {714, MakeOffHeap, IsOffHeap},
    {1001, nullptr, Sine},
    {1002, nullptr, Cosine},
    {1003, nullptr, SquareRoot},
    {1004, nullptr, Distance},
    {1005, nullptr, Atan2},
    {1006, nullptr, AngleBetween},
    {1969, SetUserConditions, UserConditions},
    {1975, MarkScreenDirty, nullptr},
    {1997, SpriteKludge, SpriteKludgeFunction},
    {2001, PluginCommandStatement, PluginCommand},
};

constexpr KludgeRow kInertScreenRunLengthRows[] = {{1, nullptr, InertScreenRunLength}};
constexpr KludgeRow kScreenRunLengthRows[] = {{1, ScreenRunLengthDecode, ScreenRunLengthEncode}};
constexpr KludgeRow kSpriteRows[] = {{1942, SpriteToBackground, nullptr}};
constexpr KludgeRow kNetworkRows[] = {
    {1492, NetRemoteStart, NetRemoteCall},   {1509, NetSendArray, nullptr},
    {1493, nullptr, NetConnectWizard},   {1494, nullptr, NetChooseConnection}, {1495, nullptr, NetHostOrJoin},
    {1496, nullptr, NetPlayerName},
    {1497, nullptr, NetEnumConnections}, {1498, nullptr, NetConnectionName}, {1499, nullptr, NetSelectConnection},
    {1500, nullptr, NetCloseConnection}, {1501, nullptr, NetEnumSessions},   {1502, nullptr, NetSessionName},
    {1503, nullptr, NetCreateSession},   {1504, nullptr, NetJoinSession},    {1505, nullptr, NetCloseSession},
    {1506, nullptr, NetCreatePlayer},    {1507, nullptr, NetDestroyPlayer},  {1508, nullptr, NetRemotePlayer},
    {1510, nullptr, NetLocalPlayer},
};

void AddRows(std::span<const KludgeRow> rows) {
    KludgeState& k = g_kludge;
    for (const KludgeRow& row : rows) k.rows[k.rowCount++] = row;
}

const KludgeRow* FindKludge(int32_t command) {
    const KludgeState& k = g_kludge;
    for (int i = 0; i < k.rowCount; ++i)
        if (k.rows[i].command == command) return &k.rows[i];
    return nullptr;
}

}  // namespace

void InitKludgeTable() {
    static_assert(std::size(kCommonRows) + std::size(kScreenRunLengthRows) + std::size(kSpriteRows) +
                      std::size(kNetworkRows) <=
                  kMaxKludgeRows);
    g_kludge.rowCount = 0;
    AddRows(kCommonRows);
    AddRows(Build().hasScreenRunLength ? std::span(kScreenRunLengthRows)
                                       : std::span(kInertScreenRunLengthRows));
    if (Build().hasSprites) AddRows(kSpriteRows);
    if (Build().hasNetworkPlay) AddRows(kNetworkRows);
}

void ForgetKludgeSettings() {
    g_kludge.offHeapSettingRead = false;
    g_kludge.offHeapDisabled = false;
}

void OpKludge() {
    int32_t list[kKludgeListSize];
    const int count = PopList(list, kKludgeListSize);
    const KludgeRow* row = FindKludge(list[0]);
    if (row && row->statement) row->statement(list, count);
}

void OpKludgeFunction() {
    int32_t list[kKludgeListSize];
    const int count = PopList(list, kKludgeListSize);
    const KludgeRow* row = FindKludge(list[0]);
    if (row && row->function) PushValue(row->function(list, count));
}
