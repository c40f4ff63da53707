#include "world/camera.h"

#include <algorithm>
#include <cstdlib>

#include "core/byte_cursor.h"
#include "core/error_report.h"
#include "core/saved_field_check.h"
#include "gfx/virtual_screens.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/room.h"
#include "world/actors.h"
#include "world/room_change.h"
#include "world/talk_text.h"

namespace {

// The first visible strip lies this many strips left of the camera's strip.
constexpr int kHalfScreenStrips = 40;
// In follow mode the camera takes a new x only this far away or more.
constexpr int32_t kFollowJump = 321;

// Strips, relative to the first visible one, between which a followed actor
// stands without moving the camera.
constexpr int32_t kFollowLowStrip = 10;
constexpr int32_t kFollowHighStrip = 70;

struct CameraState {
    int32_t x = 0;
    int32_t targetX = 0;
    int32_t previousX = 0;
    int mode = kCameraReset;
    int followedActor = 0;
    int32_t followLow = kFollowLowStrip;
    int32_t followHigh = kFollowHighStrip;
    bool catchingUp = false;
    int32_t lastVisibleStrip = 2 * kHalfScreenStrips - 1;
};

CameraState g_camera;

// The largest x offset that keeps screen 0's visible area inside its buffers.
int64_t LastXOffset() {
    return GetVirtualScreen(0).extraRows ? kExtraRowBytes : 0;
}

// The visible strips and screen 0's x offset that follow from camera x.
// The window shows the room from its first strip only: a painted frame whose
// first visible strip is another ends at the copy to the window with the
// scroll error. A camera whose visible area would lie outside screen 0's
// buffers and their extra rows ends the game with it here, before the frame
// draws past the buffers into the globs beside them.
void SetVisibleStrips(int32_t x) {
    const int first = x / 8 - kHalfScreenStrips;
    if (first < 0 || int64_t{first} * 8 > LastXOffset()) DRISKERROR("Hi-res screen scroll not supported!");
    SetFirstVisibleStrip(first);
    g_camera.lastVisibleStrip = x / 8 + kHalfScreenStrips - 1;
    SetScreenXOffset(0, static_cast<uint32_t>(first * 8));
}

// A room narrower than the screen holds the camera at the screen's centre:
// its right edge would put the visible area left of the screen's buffers.
// The camera's step is taken in 64 bits: scripts may set its limits, and so
// its position, at the ends of the integer range.
int32_t RoomClamp(int64_t x) {
    const int32_t width = RoomWidthStrips() * 8;
    if (x < kRoomEntryCameraX) return kRoomEntryCameraX;
    if (x + kRoomEntryCameraX > width) return std::max(width - kRoomEntryCameraX, kRoomEntryCameraX);
    return static_cast<int32_t>(x);
}

// The followed actor's x; 0 when it is no actor in use.
int32_t FollowedActorX() {
    if (g_camera.followedActor < 1 || g_camera.followedActor > kMaxActor) return 0;
    return GetActorRecord(g_camera.followedActor).x;
}

}  // namespace

int32_t GetCameraX() {
    return g_camera.x;
}
int32_t GetCameraTargetX() {
    return g_camera.targetX;
}
int GetCameraMode() {
    return g_camera.mode;
}
int32_t GetCameraPreviousX() {
    return g_camera.previousX;
}

void RememberCameraPosition() {
    g_camera.previousX = g_camera.x;
}

void PlaceCameraForRoomEntry() {
    g_camera.mode = kCameraFixed;
    g_camera.x = kRoomEntryCameraX;
    g_camera.targetX = kRoomEntryCameraX;
    SetVisibleStrips(g_camera.x);
}

void SetCameraAt(int32_t x) {
    if (g_camera.mode != kCameraFollow || std::llabs(int64_t{x} - g_camera.x) >= kFollowJump) g_camera.x = x;
    g_camera.targetX = x;
    // Below the lower limit, then above the upper one: a room narrower than
    // the screen ends at the upper limit.
    if (g_camera.x < GetGlobalVar(kVarCameraMin)) g_camera.x = GetGlobalVar(kVarCameraMin);
    if (g_camera.x > GetGlobalVar(kVarCameraMax)) g_camera.x = GetGlobalVar(kVarCameraMax);
    SetGlobalVar(kVarCameraX, g_camera.x);
    StartScript(GetGlobalVar(kVarCameraScript), 0, 0, 0, nullptr);
    if (g_camera.x != g_camera.previousX && IsTalkTextShown()) StopTalking();
}

void MoveCamera() {
    const int32_t x0 = g_camera.x;
    int32_t x = x0 & ~int32_t{7};
    const int32_t low = GetGlobalVar(kVarCameraMin);
    const int32_t high = GetGlobalVar(kVarCameraMax);
    // Outside the script limits the camera only steps back toward them; the
    // room clamp still holds it within the room's strips.
    if (x < low || x > high) {
        x = RoomClamp(int64_t{x} + (x < low ? 8 : -8));
        SetVisibleStrips(x);
        g_camera.x = x;
        return;
    }
    bool outside = false;
    if (g_camera.mode == kCameraFollow) {
        const int32_t s = FollowedActorX() / 8 - FirstVisibleStrip();
        outside = s < g_camera.followLow || s > g_camera.followHigh;
        if (outside) g_camera.catchingUp = true;
    }
    int32_t target = g_camera.targetX;
    if ((g_camera.mode == kCameraFollow && outside) || g_camera.catchingUp) target = FollowedActorX();
    // Below the lower limit, then above the upper one, as SetCameraAt.
    if (target < low) target = low;
    if (target > high) target = high;
    g_camera.targetX = target;
    int64_t stepped = x;
    if (stepped < target) stepped += 8;
    if (stepped > target) stepped -= 8;
    if (g_camera.catchingUp && stepped / 8 == FollowedActorX() / 8) g_camera.catchingUp = false;
    x = RoomClamp(stepped);
    SetVisibleStrips(x);
    g_camera.x = x;
    SetGlobalVar(kVarCameraX, x);
    if (x != x0) StartScript(GetGlobalVar(kVarCameraScript), 0, 0, 0, nullptr);
}

void CameraFollowActor(int actor, int recentre) {
    CheckRange("Actor %d out of range", actor, 1, kMaxActor);
    g_camera.followedActor = actor;
    g_camera.mode = kCameraFollow;
    const ActorRecord& a = GetActorRecord(actor);
    if (static_cast<int>(a.room) != CurrentRoom()) {
        EnterRoom(static_cast<int>(a.room), 0, 0);
        g_camera.mode = kCameraFollow;
        g_camera.x = a.x;
        SetCameraAt(a.x);
    }
    const int32_t s = a.x / 8 - FirstVisibleStrip();
    if (s < g_camera.followLow || s > g_camera.followHigh || recentre != 0) SetCameraAt(a.x);
    for (int n = 1; n <= kMaxActor; ++n) {
        ActorRecord& r = MutableActorRecord(n);
        if (static_cast<int>(r.room) == CurrentRoom()) r.redraw = 1;
    }
    RunInventoryScript(0);
}

void SetCameraStrip(int strip) {
    g_camera.x = strip * 8;
    // The camera may land on an actor anywhere in the room here; the next
    // frame's move holds it inside the room. Until then the visible area is
    // held inside screen 0's buffers, so that nothing drawn meanwhile lands
    // outside them.
    const int64_t lowest = kHalfScreenStrips * 8;
    SetVisibleStrips(static_cast<int32_t>(std::clamp<int64_t>(g_camera.x, lowest, lowest + LastXOffset())));
}

int GetCameraFollowedActor() {
    return g_camera.followedActor;
}
bool IsCameraCatchingUp() {
    return g_camera.catchingUp;
}

void SetCameraFixedAt(int32_t x) {
    g_camera.mode = kCameraFixed;
    g_camera.x = x;
    SetCameraAt(x);
    g_camera.catchingUp = false;
}

void PanCameraTo(int32_t x) {
    g_camera.mode = kCameraPan;
    g_camera.targetX = x;
    g_camera.catchingUp = false;
}

void SetCameraPosition(int32_t x, int32_t targetX) {
    g_camera.x = x;
    g_camera.targetX = targetX;
}

void SaveCameraPosition(uint8_t* region) {
    ByteWriter w(region);
    w.I32(g_camera.x);
    w.I32(g_camera.previousX);
    w.U32(GetVirtualScreen(0).xOffset);
    w.I32(g_camera.lastVisibleStrip);
}

bool CheckLastVisibleStrip(const uint8_t* word, std::string& problem) {
    return SavedFieldInRange(problem, static_cast<int32_t>(ReadLE32(word)), 2 * kHalfScreenStrips - 1,
                             kNumRoomStrips - 1, "last visible strip");
}

void LoadCameraPosition(const uint8_t* region) {
    ByteReader r(region);
    g_camera.x = r.I32();
    g_camera.previousX = r.I32();
    SetScreenXOffset(0, r.U32());
    g_camera.lastVisibleStrip = r.I32();
    SetFirstVisibleStrip(g_camera.lastVisibleStrip - (2 * kHalfScreenStrips - 1));
}

void SaveCameraFollow(uint8_t* region) {
    ByteWriter w(region);
    w.I32(g_camera.targetX);
    w.U8(static_cast<uint32_t>(g_camera.mode));
    w.U8(static_cast<uint32_t>(g_camera.followedActor));
    w.I32(g_camera.followLow);
    w.I32(g_camera.followHigh);
    w.U8(g_camera.catchingUp ? 1 : 0);
}

bool CheckCameraFollow(const uint8_t* region, std::string& problem) {
    ByteReader r(region);
    r.I32();
    r.U8();
    return SavedFieldInRange(problem, r.U8(), 0, kMaxActor, "followed actor");
}

void LoadCameraFollow(const uint8_t* region) {
    ByteReader r(region);
    g_camera.targetX = r.I32();
    g_camera.mode = r.U8();
    g_camera.followedActor = r.U8();
    g_camera.followLow = r.I32();
    g_camera.followHigh = r.I32();
    g_camera.catchingUp = r.U8() != 0;
}

void ResetCamera() {
    g_camera = CameraState{};
    SetFirstVisibleStrip(0);
    SetScreenXOffset(0, 0);
}
