/*
 * Script image draws are either made at once or, while the room is redrawn in full, stored in a
 * fixed array of up to 255 rows and replayed in order by DrawQueuedWizImages. Both paths go
 * through DrawAndDrop, so a buffer that a flag 32 draw returns is freed and not kept. The queue's
 * count is its only changing state; ResetWizDrawQueue and a replay both set it back to 0.
 */
#include "gfx/wiz_draw_queue.h"

#include <array>

#include "core/error_report.h"
#include "gfx/room_redraw.h"
#include "gfx/wiz_draw.h"
#include "system/tracked_memory.h"

namespace {

struct QueuedWizDraw {
    int32_t image;
    int32_t x;
    int32_t y;
    int32_t state;
    int32_t flags;
    int32_t shadow;
    int32_t palette;
};

struct WizDrawQueue {
    std::array<QueuedWizDraw, kMaxQueuedWizDraws> rows;
    int count = 0;
};
WizDrawQueue g_queue;

// A draw whose flags ask for a new buffer hands that buffer to its caller; a
// queued or script draw has no use for it, so it is freed here.
void DrawAndDrop(int image, int state, int32_t x, int32_t y, int32_t flags, int shadow, int palette) {
    uint8_t* drawn = DrawWiz(image, state, x, y, flags, shadow, nullptr, palette, nullptr);
    if (drawn && (flags & kWizFlagNewBuffer)) PM_free(drawn);
}

}  // namespace

void QueueWizDraw(int image, int state, int32_t x, int32_t y, int32_t flags) {
    QueueWizDrawWith(image, state, x, y, flags, 0, 0);
}

void QueueWizDrawWith(int image, int state, int32_t x, int32_t y, int32_t flags, int shadow, int palette) {
    if (!IsFullRedraw()) {
        DrawAndDrop(image, state, x, y, flags, shadow, palette);
        return;
    }
    if (g_queue.count >= kMaxQueuedWizDraws)
        DRISKERROR("Wiz buffer overflow max %d draw-images", kMaxQueuedWizDraws);
    // QueuedWizDraw holds x and y before state, unlike the parameter order; DrawAndDrop takes them
    // back in call order when the row is replayed.
    g_queue.rows[g_queue.count++] = QueuedWizDraw{image, x, y, state, flags, shadow, palette};
}

int QueuedWizDrawCount() {
    return g_queue.count;
}

void ResetWizDrawQueue() {
    g_queue.count = 0;
}

void DrawQueuedWizImages() {
    for (int i = 0; i < g_queue.count; ++i) {
        const QueuedWizDraw& d = g_queue.rows[i];
        DrawAndDrop(d.image, d.state, d.x, d.y, d.flags, d.shadow, d.palette);
    }
    g_queue.count = 0;
}
