// Aux frames: pictures that costume tokens queue for drawing after all
// actors, and the rectangles they leave behind, queued for erasing before
// the next actor pass. Each queue holds 16 rows and is emptied in the frame
// that fills it.
#pragma once

#include <cstdint>

inline constexpr int kAuxQueueRows = 16;

struct AuxFrameRow {
    int32_t actor;  // -1: skipped
    int32_t frame;
};

struct AuxEraseRow {
    int32_t actor;
    int32_t left, top, right, bottom;
};

// Queues the aux frame for the actor; a full queue gives a warning.
void ZVQueueAnimAuxFrame(int actor, int frame);
// Queues the actor's pending aux rectangle for erasing; a full queue gives a
// warning.
void ZVQueueEraseAuxActor(int actor);
// Restores the background under every queued rectangle (nothing while
// actor drawing is stopped) and empties the queue.
void EraseQueuedAuxRects();
// Draws every queued aux frame (nothing while actor drawing is stopped) and
// empties the queue. A frame may lie in the costume, elsewhere in the data
// file that holds the costume ("FREL") or in a file of its own ("DISP"),
// packed or not ("LZSS").
void ZVFlushAuxQueue();

int AuxFrameQueueCount();
const AuxFrameRow& GetAuxFrameRow(int row);
int AuxEraseQueueCount();
const AuxEraseRow& GetAuxEraseRow(int row);

// Both queues empty (module reset).
void ResetAuxQueues();
