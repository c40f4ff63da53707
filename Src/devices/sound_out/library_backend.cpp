/*
 * Holds the pause and service bookkeeping shared by the library back ends, which pass in their own
 * functions to halt, resume and check channels.
 */
#include "devices/sound_out/library_backend.h"

#include "sound/sound_layer.h"
#include "store/globs.h"

namespace sound_out {

int PauseLibrary(LibraryRun& run, int pause, void (*stopAll)(), void (*resumeAll)()) {
    if (pause) {
        ++run.pauseCount;
        if (!run.paused) {
            run.paused = true;
            stopAll();
        }
        return 1;
    }
    if (run.pauseCount > 0) --run.pauseCount;
    if (run.paused) {
        run.pauseCount = 0;
        resumeAll();
        run.paused = false;
    }
    return 1;
}

void ServiceLibrary(LibraryRun& run, void (*checkChannels)()) {
    // inService makes a nested call, made while a service runs, return at once.
    if (run.paused || run.inService) return;
    run.inService = true;
    checkChannels();
    if (!IsGlobAllocationInProgress()) DeliverSoundCallbacks();
    run.inService = false;
}

}  // namespace sound_out
