// The start menu without its toolkit: the screens of the options file, their
// hotspots, what the pointer hovers and what the button went down on. The
// model talks to its window and to the rest of the system through the two
// interfaces below, so that all of it runs without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/settings_access.h"
#include "frontend/launcher/launcher_paths.h"

namespace launcher {

// One hotspot of the current screen: the point test includes left and top
// and excludes right and bottom.
struct HotspotRecord {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t cursor = 0;
    std::string action;
    std::string sound;
    bool operator==(const HotspotRecord&) const = default;
};

// The menu's window.
class MenuView {
public:
    virtual ~MenuView() = default;
    enum class PictureResult { kShown, kNotLoaded, kNotAttached };
    // Loads the picture file (a Windows-style path) into a surface, shows it,
    // sizes the window so that its client area is the picture and centres it.
    virtual PictureResult ShowPicture(const std::string& path) = 0;
    virtual void SetTitle(std::string_view title) = 0;
    // Cursor resource 101..118, or the wait cursor.
    virtual void SetCursor(int id) = 0;
    virtual void SetWaitCursor() = 0;
    // Whether the window takes input.
    virtual void SetEnabled(bool enabled) = 0;
    // Hides the window (a started program runs), or shows it again.
    virtual void SetVisible(bool visible) = 0;
    // Drops the button presses and releases already queued for the window.
    virtual void DropQueuedClicks() = 0;
    // Closes the menu: the program ends.
    virtual void Close() = 0;
};

// The system around the menu.
class MenuSystem {
public:
    virtual ~MenuSystem() = default;
    // Plays a wave file once or in a loop, stopping the sound that plays.
    virtual void PlaySound(const std::string& file, bool loop) = 0;
    virtual void StopSound() = 0;
    // An error box: the error icon, no title.
    virtual void ShowError(const std::string& text) = 0;
    // Starts a command line in a working folder (empty: this program's);
    // the child's id, or -1.
    virtual int StartCommand(const std::string& command, const std::string& folder) = 0;
    // Opens a document, address or program with parameters; the child's id,
    // or -1.
    virtual int ShellOpen(const std::string& target, const std::string& parameters) = 0;
    // Waits for a child while the window's events go on; false when a quit
    // was asked for during the wait (the child runs on).
    virtual bool WaitForChild(int pid) = 0;
    // Lets a child run on without waiting for it.
    virtual void LeaveChild(int pid) = 0;
    // Whether the game is installed and its setup may be skipped.
    virtual bool GameReady() = 0;
};

// The title of a screen without a Caption.
inline constexpr std::string_view kDefaultTitle = "Vorlitane Entertainment";

// Hotspot numbers up to this one are all looked at; after it the list ends
// at the first missing number.
inline constexpr int kHotspotsWithGaps = 32;

// A Hotspot value read as "%d, %d, %d, %d, %d"; nothing with fewer than five
// numbers.
std::optional<HotspotRecord> ParseHotspot(std::string_view value);

class Menu {
public:
    Menu(const LauncherPaths& paths, MenuView& view, MenuSystem& system)
        : paths_(paths), view_(view), system_(system) {}

    // Shows the screen of the options file's section; false when it cannot
    // be shown (the window stays disabled, and the caller closes the menu).
    bool LoadScreen(std::string_view section);

    // The pointer moved, the left button went down or came up, at a point
    // of the client area.
    void MouseMove(int x, int y);
    void ButtonDown(int x, int y);
    void ButtonUp(int x, int y);

    const std::vector<HotspotRecord>& Hotspots() const { return hotspots_; }
    const LauncherPaths& Paths() const { return paths_; }
    MenuView& View() { return view_; }
    MenuSystem& System() { return system_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Shows the cursor of the last pointer move again (after the wait cursor).
    void RestoreCursor();

private:
    // The index of the first hotspot holding the point, or -1.
    int HotspotAt(int x, int y) const;
    void ReadHotspots(const frontend::ProfileReader& options, std::string_view section);

    LauncherPaths paths_;
    MenuView& view_;
    MenuSystem& system_;
    std::vector<HotspotRecord> hotspots_;
    int hovered_ = -1;
    int pressed_ = -1;
    int cursor_ = 101;
    bool enabled_ = true;
};

}  // namespace launcher
