#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>

#include "core/build_profile.h"
#include "core/time_base.h"
#include "devices/cursors.h"
#include "devices/display.h"
#include "devices/input.h"
#include "devices/main_window.h"
#include "devices/printing.h"
#include "devices/script_windows.h"
#include "devices/sound_out/mixer.h"
#include "devices/sound_out/sound_device.h"
#include "devices/video.h"
#include "engine/engine.h"
#include "net/net_play.h"
#include "platform/dialog_sink.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/fltk_dialog.h"
#include "platform/memory_status.h"
#include "platform/program_identity.h"
#include "platform/single_instance.h"
#include "platform/win_path.h"
#include "platform/window.h"
#include "platform/windowed_dialog.h"
#include "script/restart_request.h"
#include "shell/debug_keys.h"
#include "shell/game_dialog_sink.h"
#include "shell/message_loop.h"
#include "shell/pause_dialog.h"
#include "shell/plugin_loading.h"
#include "shell/window_events.h"
#include "sound/speech_music.h"
#include "store/background_loader.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/heap_check.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/dialog_resources.h"
#include "system/dialogs.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "system/tracked_memory.h"

namespace {

struct StartupState {
    bool shutDown = false;
};

StartupState g_start;

}  // namespace

bool PlayTestFileExists(const char* name) {
    int fd = platform::FileOpen(name, platform::FileOpenMode::kRead);
    if (fd < 0) return false;
    platform::FileClose(fd);
    return true;
}

void EndForPlayTest() {
    ShowExitNotice();
    platform::Beep();
    std::fflush(nullptr);
    std::exit(0);
}

std::string CompanionPath(const std::string& programPath) {
    return platform::ProgramSiblingPath(programPath, ".d32");
}

bool PlatformInit() {
    if (!LoadConfig()) return false;
    InstallBlockFinders();
    platform::PhysicalMemoryBytes();  // the heap sizing and the system report ask for it again
    if (!InitClock()) return false;
    if (!PM_init()) return false;
    InitMemoryChecker();
    InitRedirectGlobs();
    if (!InitDisplay()) return false;
    if (!PC_InitCursorSubSystem()) return false;
    if (!KeyBufferInit()) return false;
    if (!PF_InitFileSubSystem()) return false;
    if (!InitSoundSystem()) return false;
    LoadSpoolingMusicTable();
    if (!LoadPrintSettings()) return false;
    if (!LoadUserCodeDll()) return false;
    // Network play is not essential: without it variable 100 stays 0.
    if (Build().hasNetworkPlay) PN_InitNetSubSystem();
    if (!LoadSmackerLibrary()) return false;
    if (!InitJoysticks()) return false;
    return PSWNDWIN_Init();
}

bool PlatformStartLoader() {
    QL_InitQueueLoader();
    return true;
}

void PlatformShutdown() {
    if (g_start.shutDown) return;
    g_start.shutDown = true;
    // First, so that the other players see this one leave at once.
    if (Build().hasNetworkPlay) PN_DeinitNetSubSystem();
    PSWNDWIN_DestroyAll();
    UnloadSmackerLibrary();
    UnloadUserCodeDll();
    DeinitHeap();
    SavePrintSettings();
    ShutdownSoundSystem();
    PF_DeinitFileSubSystem();
    KeyBufferDeinit();
    DeinitJoysticks();
    PC_DeinitCursorSubSystem();
    DeinitDisplay();
    PM_freeAll();
    UnloadConfig();
}

void RemoveStaleReplacements() {
    platform::RemoveStaleReplacements(GetIniFilePath());
    // The save slots' files: the base path followed by ".%03d".
    const std::string base = platform::HostPath(BasePath());
    const size_t slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : base.substr(0, slash);
    const std::string stem = (slash == std::string::npos ? base : base.substr(slash + 1)) + ".";
    platform::RemoveStaleReplacementsIn(folder, [&stem](std::string_view name) {
        if (name.size() != stem.size() + 3 || name.substr(0, stem.size()) != stem) return false;
        for (const char c : name.substr(stem.size()))
            if (c < '0' || c > '9') return false;
        return true;
    });
}

void ResetStartupState() {
    g_start = StartupState{};
}

namespace {
constexpr int kFailedStartStatus = 1;
}

int WinMain(int argc, const char* const* argv) {
    SetProcessArguments(argc, argv);
    InstallPauseKey();
    InstallDebugKeys();

    // 1. The play-test kill switch.
    if (PlayTestFileExists("diedie.die")) EndForPlayTest();

    // 2. One copy at a time, unless the settings allow more. The game's
    // section is named first so that its setting counts.
    // A start that fails ends with a non-zero status, so that whoever started
    // the program can tell it from a normal end.
    if (!LoadConfig()) return kFailedStartStatus;
    bool allowMultiple = Build().hasAllowMultipleGames && GetIniInt("AllowMultipleGames", 0) != 0;
    if (!allowMultiple && platform::RaiseOtherInstance()) return 0;
    RemoveStaleReplacements();

    // 3. The window system; its message boxes take over from standard error
    // while a display is open, under the game's guard either way. Notices go
    // to the window's title, and a wait inside a frame hands the window's
    // events to its handlers.
    platform::OpenWindowSystem();
    InstallGameDialogSink(platform::Headless() ? platform::HeadlessDialog : platform::WindowedDialog);
    if (!platform::Headless()) platform::SetModelessSink(platform::FltkModelessSink());
    platform::SetNoticeSink(ShowNoticeInTitle);
    SetMessagePump(PumpMessages);

    // 4. The resource companion.
    if (!Build().dialogsInOwnResources && !LoadResourceCompanion(CompanionPath(platform::ProgramPath()))) {
        platform::ShowDialog({0, kMainWindowTitle, kNoCompanionText, 1});
        return kFailedStartStatus;
    }

    // 5. and 6. The geometry defaults and the main window.
    SetDefaultGeometry();
    if (!platform::CreateMainWindow(kMainWindowTitle)) return kFailedStartStatus;

    // 7. Play-test builds re-check the kill switch every ten seconds.
    if (PlayTestFileExists("runrun.run")) StartKillSwitchTimer();

    // 8. to 10.
    if (!PlatformInit()) {
        PlatformShutdown();
        return -1;
    }
    SetWindowTitle(kMainWindowTitle);
    SetAlwaysRun(GetIniInt("AllwaysRunGame", 0));

    // 11. Showing the window activates it.
    platform::ShowMainWindow();
    platform::WindowEvent activate;
    activate.kind = platform::WindowEventKind::kActivateApp;
    activate.active = 1;
    MainWndProc(activate);

    // 12. to 15. Zoom and window mode from the settings.
    int zoom = GetIniInt("MainWindowZoom", 1);
    SetZoom(GetIniInt("MainWindowZoomX", zoom), GetIniInt("MainWindowZoomY", zoom));
    SendWindowModeRequest(GetIniInt("MainWindowStyle", kWindowModeFullScreen), 0);
    RefreshWindowRect();
    SetShowAverageMsecs(GetIniInt("ShowAverageMsecs", 0));

    // 16. to 18. The engine, and the loop that restarts it.
    PlatformStartLoader();
    EngineStart();
    EngineReset();
    ClearRestartRequest();
    while (RunMessageLoop() == LoopEnd::kRestart) EngineRestart();

    // 19.
    FreeResourceCompanion();
    platform::CloseWindowSystem();
    return 0;
}
