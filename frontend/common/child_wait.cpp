#include "frontend/common/child_wait.h"

#include <FL/Fl.H>

#include "platform/process.h"
#include "platform/stop_signals.h"

namespace frontend {

// The quit requests are the platform's stop signals (SIGTERM, SIGINT and
// SIGHUP), the ones the interpreter ends on too.
void InstallQuitHandlers() {
    platform::InstallStopSignals();
}

bool QuitRequested() {
    return platform::StopSignalled();
}

void ClearQuitRequest() {
    platform::ClearStopSignal();
}

WaitEnd WaitForChild(int pid, int sliceMs, int* status) {
    for (;;) {
        if (platform::ChildEnded(pid, status)) return WaitEnd::kChildEnded;
        if (QuitRequested()) {
            platform::LeaveChild(pid);
            return WaitEnd::kQuit;
        }
        Fl::wait(sliceMs / 1000.0);
    }
}

}  // namespace frontend
