/*
 * Keeps SDL's joystick subsystem and the devices opened through it in one file-wide state, g_js.
 * OpenJoystickSystem must succeed first; until then the count is 0 and no device can be opened.
 * GetJoystickCaps opens a device the first time it is asked about and keeps its handle by device
 * number. ReadJoystick reads only devices opened that way, polling SDL on each call.
 * CloseJoystickSystem closes every kept handle and resets the state.
 */
#include "platform/joystick.h"

#include <SDL.h>

#include <map>

namespace platform {
namespace {

// Only buttons 0..3 are read, as bits 0..3 of a reading; any further buttons are ignored.
constexpr int kButtonsRead = 4;

struct JoystickSystem {
    bool open = false;
    // Handles are kept by SDL device number and are only removed by CloseJoystickSystem, so a
    // detached device stays here.
    std::map<int, SDL_Joystick*> devices;
};

JoystickSystem g_js;

// SDL's axes run -32768..32767.
uint32_t AxisValue(int16_t value) {
    // Widening first keeps the sum from overflowing 16 bits: -32768 gives 0, 0 gives 32768 and
    // 32767 gives 65535.
    return static_cast<uint32_t>(static_cast<int32_t>(value) + 32768);
}

SDL_Joystick* OpenedDevice(int device) {
    auto it = g_js.devices.find(device);
    return it == g_js.devices.end() ? nullptr : it->second;
}

}  // namespace

bool OpenJoystickSystem() {
    if (g_js.open) return true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    // The engine polls; joystick events would only fill the event queue.
    SDL_JoystickEventState(SDL_IGNORE);
    g_js.open = true;
    return true;
}

void CloseJoystickSystem() {
    if (!g_js.open) return;
    for (auto& [device, joystick] : g_js.devices) SDL_JoystickClose(joystick);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    // Resetting clears both the flag and the map, so a later OpenJoystickSystem starts with no
    // stale handles.
    g_js = JoystickSystem{};
}

int JoystickDeviceCount() {
    if (!g_js.open) return 0;
    const int count = SDL_NumJoysticks();
    // SDL reports an error as a negative count, which is passed on as no devices.
    return count < 0 ? 0 : count;
}

bool GetJoystickCaps(int device, JoystickCaps* caps) {
    if (!g_js.open || device < 0 || device >= JoystickDeviceCount()) return false;
    SDL_Joystick* joystick = OpenedDevice(device);
    if (!joystick) {
        joystick = SDL_JoystickOpen(device);
        if (!joystick) return false;
        g_js.devices[device] = joystick;
    }
    // The ranges are fixed rather than asked of the device, because AxisValue always maps into
    // 0..65535.
    caps->xMin = caps->yMin = kJoystickAxisMin;
    caps->xMax = caps->yMax = kJoystickAxisMax;
    caps->buttons = SDL_JoystickNumButtons(joystick);
    return true;
}

bool ReadJoystick(int device, JoystickReading* reading) {
    SDL_Joystick* joystick = OpenedDevice(device);
    if (!joystick) return false;
    // Joystick events are ignored, so SDL's state must be refreshed here; without it, axes and
    // buttons would keep old values.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(joystick)) return false;
    reading->x = AxisValue(SDL_JoystickGetAxis(joystick, 0));
    reading->y = AxisValue(SDL_JoystickGetAxis(joystick, 1));
    reading->buttons = 0;
    for (int b = 0; b < kButtonsRead; ++b)
        if (SDL_JoystickGetButton(joystick, b)) reading->buttons |= 1u << b;
    return true;
}

}  // namespace platform
