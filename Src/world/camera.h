// The camera: the x position of the centre of the visible part of the room,
// where it is heading, how it is steered, and where it stood at the end of
// the last frame. Room entry places it; the per-frame motion and the
// following of an actor come with the camera's movement.
#pragma once

#include <cstdint>
#include <string>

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

// Puts the camera's strip position (the room strip at its centre) at strip:
// camera x = strip x 8, and the visible strips from it, held so that the
// visible area stays inside screen 0's buffers.
void SetCameraStrip(int strip);
// Makes the camera follow the actor (1..61), entering the actor's room when
// it is not the current one; with recentre non-zero, or the actor outside the
// follow bounds, the camera is placed on it. Marks the room's actors for
// redraw and runs the inventory script with 0.
void CameraFollowActor(int actor, int recentre);
int GetCameraFollowedActor();
bool IsCameraCatchingUp();

// Once per frame, after the actors walked: one 8-pixel step toward the
// target (the followed actor while it stands outside the follow bounds),
// within the script limits and the room; variable 24 and the camera script
// see the result. Outside the script limits the camera steps back toward
// them without either.
void MoveCamera();

// The camera opcodes: set at x (fixed mode), or pan toward x.
void SetCameraFixedAt(int32_t x);
void PanCameraTo(int32_t x);
// Camera x and target, as they are (the room clamp follows at the next
// motion).
void SetCameraPosition(int32_t x, int32_t targetX);

// Saved-game images: camera x, previous x, screen 0's x offset and the last
// visible strip (4 x 4 bytes); the follow state (target x, mode, followed
// actor, the two follow bounds, catching up: 15 bytes).
inline constexpr int kCameraPositionRegionBytes = 16;
inline constexpr int kCameraFollowRegionBytes = 15;
void SaveCameraPosition(uint8_t* region);
// Checked before loading: the last visible strip (the record's fourth word)
// keeps the view within the 320 strip masks; the followed actor is 0..61.
bool CheckLastVisibleStrip(const uint8_t* word, std::string& problem);
void LoadCameraPosition(const uint8_t* region);
void SaveCameraFollow(uint8_t* region);
bool CheckCameraFollow(const uint8_t* region, std::string& problem);
void LoadCameraFollow(const uint8_t* region);

// The engine reset's camera: mode 0, no followed actor, follow bounds 10 and
// 70, visible strips 0 to 79, screen offset 0.
void ResetCamera();
