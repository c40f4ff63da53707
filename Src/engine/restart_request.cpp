#include "engine/restart_request.h"

#include "engine/engine.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "system/dialogs.h"

void RequestRestart(int ask, int) {
    if (ask == 0 || ConfirmRestart()) SetRestartRequest();
    // An earlier request still standing is told again as well.
    if (!RestartRequested()) return;
    StartScriptWithArgs(GetGlobalVar(kVarSystemEventScript), 2, 1003, 0, 0);
}
