#include "platform/stop_signals.h"

#include <SDL.h>
#include <signal.h>

#include <initializer_list>

namespace platform {

namespace {

// Written by the handler only: a lock-free flag is all a handler may touch.
volatile sig_atomic_t g_stopSignalled = 0;

void NoteStopSignal(int) {
    g_stopSignalled = 1;
}

}  // namespace

void InstallStopSignals() {
    // SDL would otherwise install handlers of its own for SIGINT and SIGTERM
    // when its events start.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    InstallStopSignalHandlers();
}

void InstallStopSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on: the loop reads the note at its next pass.
    action.sa_flags = SA_RESTART;
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
        sigaddset(&stops, signal);
    }
    // A program started with them blocked would never see one (and one
    // already pending comes now, to the handler).
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

bool StopSignalled() {
    return g_stopSignalled != 0;
}

void ClearStopSignal() {
    g_stopSignalled = 0;
}

}  // namespace platform
