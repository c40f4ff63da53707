#include "testkit/game_state.h"

#include <cstdio>

#include "SrcPWin/sys/command_line.h"
#include "SrcPWin/sys/data_file_names.h"
#include "SrcPWin/sys/file_handles.h"
#include "SrcPWin/sys/settings.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/index_file.h"
#include "store/room.h"
#include "testkit/test_env.h"
#include "world/object_state.h"

namespace testkit {

void ResetGameState() {
    ResetFileHandles();
    PF_InitFileSubSystem();
    FreeArrayTables();
    FreeScriptVariables();
    FreeObjectStateTables();
    ResetIndexFile();
    ResetGlobStore();
    DeinitHeap();
    SetCompactOnEveryAllocation(false);
    ResetRoomState();
    ResetScheduler();
    ResetCommandLine();
    ResetDataFileNames();
    ResetSettings();
    std::remove(SettingsFilePath().c_str());
    ClearDialogs();
}

}  // namespace testkit
