// The dispatch commands of the ferncart plug-in, shared by its exports and
// its tests.
#pragma once
#include <cstdint>

#include "plugin/user_memory_block.h"

namespace ferncart {

enum UserCodeCommand : int32_t {
    UCMD_ATAN2 = 1003,
    UCMD_SQRT = 1004,
    UCMD_SET_CAMERA = 1100,
    UCMD_SET_CAMERA_ANGLES = 1101,
    UCMD_SET_CAMERA_POSITION = 1102,
    UCMD_POLAR_TO_XY = 1103,
    UCMD_GET_PIXEL_ANGLES = 1110,
    UCMD_PROJECT_POINT = 1120,
    UCMD_ROTATE_XY = 1130,
    UCMD_BOUNCE = 1140,
};

// A floating result as a script value: the low 32 bits of the value
// truncated toward zero to 64 bits; 0 for infinities, NaN and values beyond
// the 64-bit range.
int32_t ToScriptValue(double v);

// Runs one command with the script's arguments (read by position: the
// caller's list holds every position a command reads). Unknown commands
// write nothing and answer 0.
int32_t Dispatch(UserMemoryBlock* block, int32_t command, const int32_t* arguments);

}  // namespace ferncart
