// Joysticks: up to eight devices found at platform start and polled once a
// frame into variables 122 (directions) and 123 (buttons). Joystick number j
// has the masks 1, 2, 4, 8 shifted left by 4 j for left, right, up and down
// and for buttons 1 to 4.
#include <algorithm>
#include <cstdio>

#include "core/build_profile.h"
#include "devices/input.h"
#include "platform/joystick.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "system/settings.h"

namespace {

// Each joystick takes four bits of both variables, so joystick j's group starts at bit 4 j; with
// eight rows the last row's down mask is bit 31.
constexpr int kMasksPerJoystick = 4;
constexpr int kJoystickButtons = 4;

// One found device. Device is the platform's device index; it differs from the row number once a
// device is skipped.
struct JoystickRecord {
    uint32_t left, right, up, down;
    uint32_t buttons[kJoystickButtons];
    platform::JoystickReading reading;
    platform::JoystickCaps caps;
    // Raw axis readings and the caps range are both divided by this before comparing, so the
    // thresholds and readings share one scale.
    uint32_t divisor;
    uint32_t xCentre, yCentre;
    // Thresholds at half and one and a half times the centre: a scaled reading at or below the low
    // one counts as left or up, at or above the high one as right or down.
    uint32_t xLow, xHigh, yLow, yHigh;
    int device;
};

struct JoystickState {
    JoystickRecord rows[kMaxJoysticks] = {};
    int count = 0;
};

JoystickState g_joy;

// Setting names count from 1: device 0 is turned off by DisableJoystick1.
bool DeviceDisabled(int device) {
    char key[32];
    std::snprintf(key, sizeof key, "DisableJoystick%d", device + 1);
    return GetIniInt(key, 0) != 0;
}

// Number is the row index and picks the bit group: row 2 shifts by 8, giving left 0x100 and
// buttons 0x100, 0x200, 0x400, 0x800.
void FillRow(JoystickRecord& row, int device, const platform::JoystickCaps& caps, int number) {
    const uint32_t shift = kMasksPerJoystick * static_cast<uint32_t>(number);
    row = JoystickRecord{};
    row.device = device;
    row.caps = caps;
    row.left = 1u << shift;
    row.right = 2u << shift;
    row.up = 4u << shift;
    row.down = 8u << shift;
    for (int b = 0; b < kJoystickButtons; ++b) row.buttons[b] = (1u << b) << shift;
    // Floored at 1, so a zero or negative JoyDivValue can never make the divisions here or in
    // PollJoysticks divide by zero.
    row.divisor = static_cast<uint32_t>(std::max(GetIniInt("JoyDivValue", 1), 1));
    // Example: caps 0 .. 65535 with divisor 1 give centre 32767, low 16383 and high 49150.
    row.xCentre = (caps.xMin + caps.xMax) / (2 * row.divisor);
    row.xLow = row.xCentre / 2;
    row.xHigh = row.xCentre * 3 / 2;
    row.yCentre = (caps.yMin + caps.yMax) / (2 * row.divisor);
    row.yLow = row.yCentre / 2;
    row.yHigh = row.yCentre * 3 / 2;
}

}  // namespace

// The count is cleared first, so every early return leaves no joysticks. NoJoysticks takes
// precedence over NoJoystick when both are set.
bool InitJoysticks() {
    g_joy.count = 0;
    if (!Build().hasJoystick) return true;
    if (GetIniInt("NoJoysticks", GetIniInt("NoJoystick", 0)) != 0) return true;
    if (!platform::OpenJoystickSystem()) return true;
    const int devices = platform::JoystickDeviceCount();
    // A device that is disabled, or whose caps or first reading fails, takes no row. The rows
    // therefore stay packed, and the bit groups follow the order in which devices were found.
    for (int device = 0; device < devices && g_joy.count < kMaxJoysticks; ++device) {
        if (DeviceDisabled(device)) continue;
        platform::JoystickCaps caps;
        platform::JoystickReading reading;
        if (!platform::GetJoystickCaps(device, &caps) || !platform::ReadJoystick(device, &reading)) continue;
        FillRow(g_joy.rows[g_joy.count], device, caps, g_joy.count);
        ++g_joy.count;
    }
    return true;
}

// With the rows cleared, GetJoystickMask gives 0 and PollJoysticks writes zeros.
void DeinitJoysticks() {
    platform::CloseJoystickSystem();
    g_joy = JoystickState{};
}

// Both variables are written on every call, as 0 while the poll variable is nonzero. A row whose
// read fails this frame adds nothing.
void PollJoysticks() {
    int32_t directions = 0;
    int32_t buttons = 0;
    if (GetGlobalVar(kVarJoystickPoll) == 0) {
        for (int j = 0; j < g_joy.count; ++j) {
            JoystickRecord& row = g_joy.rows[j];
            if (!platform::ReadJoystick(row.device, &row.reading)) continue;
            for (int b = 0; b < kJoystickButtons; ++b)
                if (row.reading.buttons & (1u << b)) buttons |= static_cast<int32_t>(row.buttons[b]);
            const uint32_t x = row.reading.x / row.divisor;
            const uint32_t y = row.reading.y / row.divisor;
            // Example with the thresholds above: x 10000 sets left, 40000 sets neither. Within one
            // row the left and right bits, and likewise up and down, exclude each other.
            if (x <= row.xLow) {
                directions |= static_cast<int32_t>(row.left);
            } else if (x >= row.xHigh) {
                directions |= static_cast<int32_t>(row.right);
            }
            if (y <= row.yLow) {
                directions |= static_cast<int32_t>(row.up);
            } else if (y >= row.yHigh) {
                directions |= static_cast<int32_t>(row.down);
            }
        }
    }
    SetGlobalVar(kVarJoystickDirections, directions);
    SetGlobalVar(kVarJoystickButtons, buttons);
}

// One bit per found joystick: three rows give 7, none gives 0.
int GetJoystickMask() {
    return (1 << g_joy.count) - 1;
}
