// The camera: the x position of the centre of the visible part of the room,
// where it is heading, how it is steered, and where it stood at the end of
// the last frame. Room entry places it; the per-frame motion and the
// following of an actor come with the camera's movement.
#pragma once

#include <cstdint>

// Camera modes.
inline constexpr int kCameraReset = 0;
inline constexpr int kCameraFixed = 1;   // set directly
inline constexpr int kCameraFollow = 2;  // follows an actor
inline constexpr int kCameraPan = 3;     // moves toward the target

// The camera x of a room just entered: the centre of its first 640 pixels.
inline constexpr int32_t kRoomEntryCameraX = 320;

// Where the camera is, and where it is heading.
int32_t GetCameraX();
int32_t GetCameraTargetX();
int GetCameraMode();
// The camera x at the end of the last frame.
int32_t GetCameraPreviousX();
// The frame's end: the camera x becomes the previous x.
void RememberCameraPosition();

// Room entry: mode 1, camera x and target 320, and the first visible strip
// that follows from it (x / 8 - 40).
void PlaceCameraForRoomEntry();
// Places the camera at x (in follow mode only when x lies 321 pixels or more
// away): the target becomes x, the camera x is held within system variables
// 25 and 26 and written to variable 24, and the camera script (variable 28)
// starts. The room clamp and the visible strips follow at the next motion.
void SetCameraAt(int32_t x);

// Puts the camera's strip position (the room strip at its centre) at strip.
void SetCameraStrip(int strip);
// Makes the camera follow the actor; with jump non-zero it is placed on the
// actor at once.
void CameraFollowActor(int actor, int jump);

// The engine reset's camera: mode 0, first visible strip 0, position 0.
void ResetCamera();
