// The camera: the x position of the centre of the visible part of the room.
#pragma once

#include <cstdint>

// Where the camera is, and where it is heading.
int32_t GetCameraX();
int32_t GetCameraTargetX();
