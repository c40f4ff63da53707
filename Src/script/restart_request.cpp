/*
 * Keeps the restart flag in a file-local bool. RequestRestart may ask first and sets it, and
 * starts the system event script whenever it stands.
 */
#include "script/restart_request.h"

#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "system/dialogs.h"

namespace {

bool g_restartRequested = false;

}  // namespace

void RequestRestart(int ask, int) {
    if (ask == 0 || ConfirmRestart()) SetRestartRequest();
    // An earlier request still standing is told again as well.
    if (!RestartRequested()) return;
    // StartScriptWithArgs starts nothing when the variable holds 0.
    StartScriptWithArgs(GetGlobalVar(kVarSystemEventScript), 2, 1003, 0, 0);
}

void SetRestartRequest() {
    g_restartRequested = true;
}

bool RestartRequested() {
    return g_restartRequested;
}

void ClearRestartRequest() {
    g_restartRequested = false;
}
