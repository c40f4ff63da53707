// What the fuzz targets share: the test kit's environment, a run that takes
// a fatal report as the expected end of bad data, and the check that an
// input left no tracked memory behind.
#pragma once
#include <cstdlib>

#include "SrcPWin/sys/tracked_memory.h"
#include "core/error_report.h"
#include "testkit/game_state.h"
#include "testkit/test_env.h"

namespace fuzzkit {

// Fatal reports throw, and the settings file they write goes to a private
// folder ($BRELT_WINDIR), never the real one. Answers the tracked blocks
// alive now: every input must come back to that count.
inline int InstallFuzzEnvironment() {
    testkit::InstallTestEnvironment();
    return PM_liveCount();
}

// Runs f; answers false when it ended in a fatal report.
template <typename F>
bool RunUntilFatal(F f) {
    try {
        f();
        return true;
    } catch (const FatalError&) {
        return false;
    }
}

// Resets every module and stops the run when the input leaked a table.
inline void ResetAndCheckTracked(int trackedAtStart) {
    testkit::ResetGameState();
    if (PM_liveCount() != trackedAtStart) std::abort();
}

}  // namespace fuzzkit
