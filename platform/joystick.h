// Joysticks over SDL's joystick interface, in the terms the engine polls them
// in: devices by number, axes as 0..65535 and up to four buttons as bits.
#pragma once

#include <cstdint>

namespace platform {

// The range every axis is reported in.
inline constexpr uint32_t kJoystickAxisMin = 0;
inline constexpr uint32_t kJoystickAxisMax = 65535;

struct JoystickCaps {
    uint32_t xMin, xMax, yMin, yMax;
    int buttons;
};

struct JoystickReading {
    uint32_t x, y;     // 0..65535
    uint32_t buttons;  // bit n: button n + 1 (buttons 1..4) held
};

// Starts SDL's joystick system; false when it cannot start (no joysticks).
bool OpenJoystickSystem();
// Closes the devices opened here and the joystick system.
void CloseJoystickSystem();
// Devices the system knows of, connected or not.
int JoystickDeviceCount();
// Opens device n (kept open until CloseJoystickSystem) and gives its ranges;
// false when it cannot be opened.
bool GetJoystickCaps(int device, JoystickCaps* caps);
// The device's current axes and buttons; false when it is not open or no
// longer attached.
bool ReadJoystick(int device, JoystickReading* reading);

}  // namespace platform
