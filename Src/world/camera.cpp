#include "world/camera.h"

#include <cstdlib>

#include "gfx/talk_text.h"
#include "gfx/virtual_screens.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"

namespace {

// The first visible strip lies this many strips left of the camera's strip.
constexpr int kHalfScreenStrips = 40;
// In follow mode the camera takes a new x only this far away or more.
constexpr int32_t kFollowJump = 321;

struct CameraState {
    int32_t x = 0;
    int32_t targetX = 0;
    int32_t previousX = 0;
    int mode = kCameraReset;
};

CameraState g_camera;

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
    SetFirstVisibleStrip(g_camera.x / 8 - kHalfScreenStrips);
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

void ResetCamera() {
    g_camera = CameraState{};
    SetFirstVisibleStrip(0);
}

// The camera's motion and the following of an actor are not built yet. The
// strip position will set the camera x to strip x 8 and the first visible
// strip from it; following will put the camera in follow mode on the actor,
// centred on it at once with jump set, and run the camera script.
void SetCameraStrip(int) {}
void CameraFollowActor(int, int) {}
