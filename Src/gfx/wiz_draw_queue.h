// The queue of image draws that scripts make while the room is being
// redrawn in full; they are drawn after the room background.
#pragma once

// Empties the queue (room entry).
void ResetWizDrawQueue();
// Draws the queued image draws and empties the queue (after the room
// background).
void DrawQueuedWizImages();
