// The queue of image draws that scripts make while the room is being
// redrawn in full; they are drawn after the room background.
#pragma once

#include <cstdint>

inline constexpr int kMaxQueuedWizDraws = 255;

// Draws the image at once, or queues the draw while the room is redrawn in
// full; a 256th queued draw is fatal "Wiz buffer overflow max %d
// draw-images".
void QueueWizDraw(int image, int state, int32_t x, int32_t y, int32_t flags);
// The same with a shadow image and a script palette (0: none).
void QueueWizDrawWith(int image, int state, int32_t x, int32_t y, int32_t flags, int shadow, int palette);
// Number of draws waiting.
int QueuedWizDrawCount();
// Empties the queue (room entry).
void ResetWizDrawQueue();
// Draws the queued image draws in order and empties the queue (after the
// room background).
void DrawQueuedWizImages();
