/*
 * Returns the process to a fresh state between game-loading tests: module state, settings file,
 * dialogs and the printer.
 */
#include "testkit/game_state.h"

#include <cstdio>

#include "engine/module_reset.h"
#include "testkit/fake_printer.h"
#include "testkit/test_env.h"

namespace testkit {

void ResetGameState() {
    ResetAllModules();
    std::remove(SettingsFilePath().c_str());
    PresetDriveSpeed();
    ClearDialogs();
    ClearDialogScripts();
    ResetFakePrinter();
}

}  // namespace testkit
