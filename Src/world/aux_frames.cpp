#include "world/aux_frames.h"

#include "core/error_report.h"
#include "gfx/virtual_screens.h"
#include "world/actors.h"

namespace {

struct AuxQueues {
    AuxFrameRow frames[kAuxQueueRows];
    int frameCount;
    AuxEraseRow erases[kAuxQueueRows];
    int eraseCount;
};

AuxQueues g_aux;

}  // namespace

void ZVQueueAnimAuxFrame(int actor, int frame) {
    if (g_aux.frameCount >= kAuxQueueRows) {
        DRISKWARNING("ZVQueueAnimAuxFrame():Queue full.");
        return;
    }
    g_aux.frames[g_aux.frameCount++] = AuxFrameRow{actor, frame};
}

void ZVQueueEraseAuxActor(int actor) {
    if (g_aux.eraseCount >= kAuxQueueRows) {
        DRISKWARNING("ZVQueueEraseAuxActor():Queue full.");
        return;
    }
    const AuxState& aux = GetActorRecord(actor).aux;
    if (aux.pending == 0) return;
    g_aux.erases[g_aux.eraseCount++] = AuxEraseRow{actor, aux.left, aux.top, aux.right, aux.bottom};
}

void EraseQueuedAuxRects() {
    if (!IsActorDrawingStopped()) {
        for (int i = 0; i < g_aux.eraseCount; ++i) {
            const AuxEraseRow& r = g_aux.erases[i];
            if (r.top <= r.bottom) RestoreBackgroundRect(r.left, r.top, r.right, r.bottom);
        }
    }
    g_aux.eraseCount = 0;
}

int AuxFrameQueueCount() {
    return g_aux.frameCount;
}

const AuxFrameRow& GetAuxFrameRow(int row) {
    CheckRange("Aux frame row %d out of range", row, 0, g_aux.frameCount - 1);
    return g_aux.frames[row];
}

int AuxEraseQueueCount() {
    return g_aux.eraseCount;
}

const AuxEraseRow& GetAuxEraseRow(int row) {
    CheckRange("Aux erase row %d out of range", row, 0, g_aux.eraseCount - 1);
    return g_aux.erases[row];
}

void ResetAuxQueues() {
    g_aux = AuxQueues{};
}
