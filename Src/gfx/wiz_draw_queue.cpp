#include "gfx/wiz_draw_queue.h"

// Image drawing comes with the image commands. Until then no draw is ever
// queued and there is nothing to empty; it will set the queue's count to 0.
void ResetWizDrawQueue() {}

// Nothing is queued until image drawing comes: there is nothing to draw.
void DrawQueuedWizImages() {}
