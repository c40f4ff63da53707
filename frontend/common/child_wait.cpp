#include "frontend/common/child_wait.h"

#include <FL/Fl.H>

#include <csignal>

#include "platform/process.h"

namespace frontend {
namespace {

volatile std::sig_atomic_t g_quitRequested = 0;

extern "C" void OnQuitSignal(int) {
    g_quitRequested = 1;
}

}  // namespace

void InstallQuitHandlers() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for events is cut short by the signal.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool QuitRequested() {
    return g_quitRequested != 0;
}

void ClearQuitRequest() {
    g_quitRequested = 0;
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
