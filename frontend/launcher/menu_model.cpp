/*
 * Drives the menu from the options file and the pointer: LoadScreen reads a section's bitmap,
 * hotspots, caption and background sound through one ProfileReader, and the mouse handlers
 * hit-test the hotspot list to play hover sounds, set cursors and run the action of a hotspot
 * pressed and released on. The view stays disabled through a load until the screen fully shows,
 * and each handler ignores input while disabled.
 */
#include "frontend/launcher/menu_model.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>

#include "frontend/common/host_paths.h"
#include "frontend/common/settings_access.h"
#include "frontend/launcher/launcher_resources.h"
#include "frontend/launcher/menu_actions.h"

namespace launcher {
namespace {

bool IsBlank(char c) {
    // isspace here, so newlines and other white space are skipped too, not only spaces and tabs.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void SkipBlanks(std::string_view text, size_t* i) {
    while (*i < text.size() && IsBlank(text[*i])) ++*i;
}

// A "%d" at i: blanks, a sign, at least one digit; held at the limits of an
// int32.
bool ReadNumber(std::string_view text, size_t* i, int32_t* value) {
    SkipBlanks(text, i);
    size_t at = *i;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    int64_t n = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        n = std::min<int64_t>(n * 10 + (text[at] - '0'), int64_t{INT32_MAX} + 1);
    *value = static_cast<int32_t>(std::clamp<int64_t>(negative ? -n : n, INT32_MIN, INT32_MAX));
    *i = at;
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<HotspotRecord> ParseHotspot(std::string_view value) {
    int32_t numbers[5];
    size_t i = 0;
    for (int n = 0; n < 5; ++n) {
        if (n > 0) {
            // ", " in the format: the comma itself, then any blanks.
            if (i >= value.size() || value[i] != ',') return std::nullopt;
            ++i;
        }
        if (!ReadNumber(value, &i, &numbers[n])) return std::nullopt;
    }
    HotspotRecord hotspot;
    hotspot.left = numbers[0];
    hotspot.top = numbers[1];
    hotspot.right = numbers[2];
    hotspot.bottom = numbers[3];
    hotspot.cursor = numbers[4];
    return hotspot;
}

void Menu::SetEnabled(bool enabled) {
    enabled_ = enabled;
    view_.SetEnabled(enabled);
}

void Menu::ReadHotspots(const frontend::ProfileReader& options, std::string_view section) {
    for (int n = 1;; ++n) {
        const std::string number = std::to_string(n);
        const std::string value = options.Text(section, "Hotspot" + number, "", frontend::kOptionTextLength);
        // Empty values up to 32 are skipped, so numbering may have gaps; past that the first empty
        // number ends the list. Example: Hotspot1 and Hotspot40 alone give one hotspot.
        if (value.empty()) {
            if (n <= kHotspotsWithGaps) continue;
            break;
        }
        std::optional<HotspotRecord> hotspot = ParseHotspot(value);
        // A value that does not parse is dropped but the scan goes on; its Action and Sound are
        // never read.
        if (!hotspot) continue;
        hotspot->action = options.Text(section, "Action" + number, "", frontend::kOptionTextLength);
        hotspot->sound = options.Path(section, "Sound" + number, frontend::kOptionTextLength);
        hotspots_.push_back(std::move(*hotspot));
    }
}

bool Menu::LoadScreen(std::string_view section) {
    view_.SetWaitCursor();
    SetEnabled(false);
    hovered_ = -1;
    pressed_ = -1;
    hotspots_.clear();

    // The screen's keys are read from one reading of the options file: a
    // screen of many hotspots reads dozens of them.
    const frontend::ProfileReader options(paths_.optionsFile);
    const std::string bitmap = options.Path(section, "Bitmap", frontend::kOptionTextLength);
    // Every failure returns before SetEnabled(true), leaving the window disabled and the old
    // hotspots gone.
    if (bitmap.empty()) return false;
    // A path too long to join loads nothing; the message names it as written.
    const std::optional<std::string> path = ResolveMenuPath(paths_, bitmap);
    const MenuView::PictureResult shown = path ? view_.ShowPicture(*path) : MenuView::PictureResult::kNotLoaded;
    // A picture that loaded but could not be attached fails further down, without a message.
    if (shown == MenuView::PictureResult::kNotLoaded) {
        system_.ShowError(std::string(LauncherString(3)) + path.value_or(bitmap) + "\n" +
                          std::string(LauncherString(4)));
        return false;
    }
    if (shown == MenuView::PictureResult::kNotAttached) return false;

    ReadHotspots(options, section);
    view_.SetTitle(options.Text(section, "Caption", kDefaultTitle, frontend::kOptionTextLength));
    const std::string sound = options.Text(section, "BkgSound", "", frontend::kOptionTextLength);
    if (EqualsNoCase(sound, "Off")) {
        system_.StopSound();
    } else if (!sound.empty()) {
        // A leading + means loop and is dropped from the name: +music.wav loops music.wav, Off in
        // any case stops the sound, and an empty value leaves the current sound playing.
        const bool loop = sound.front() == '+';
        system_.PlaySound(frontend::WindowsText(std::string_view(sound).substr(loop ? 1 : 0)), loop);
    }
    // Clicks queued during the load are dropped so one made on the old screen cannot hit the new
    // screen's hotspots.
    view_.DropQueuedClicks();
    SetEnabled(true);
    view_.SetCursor(cursor_);
    return true;
}

int Menu::HotspotAt(int x, int y) const {
    for (size_t i = 0; i < hotspots_.size(); ++i) {
        const HotspotRecord& h = hotspots_[i];
        // Earlier hotspots win where they overlap; one whose right is not above its left holds no
        // point.
        if (x >= h.left && x < h.right && y >= h.top && y < h.bottom) return static_cast<int>(i);
    }
    return -1;
}

void Menu::MouseMove(int x, int y) {
    if (!enabled_) return;
    const int at = HotspotAt(x, y);
    // The hover sound plays only on entering a different hotspot; moving within one, or off and
    // back onto the same one, does not replay it.
    if (at >= 0 && at != hovered_) {
        hovered_ = at;
        if (!hotspots_[at].sound.empty()) system_.PlaySound(hotspots_[at].sound, false);
    }
    cursor_ = at >= 0 ? HotspotCursorResource(hotspots_[at].cursor) : kFirstCursor;
    view_.SetCursor(cursor_);
}

void Menu::ButtonDown(int x, int y) {
    if (!enabled_) return;
    if (const int at = HotspotAt(x, y); at >= 0) pressed_ = at;
}

void Menu::ButtonUp(int x, int y) {
    if (!enabled_) return;
    const int at = HotspotAt(x, y);
    // The action runs only when press and release land on the same hotspot.
    if (at < 0 || at != pressed_) return;
    pressed_ = -1;
    // The action may load another screen, which replaces the list.
    const std::string action = hotspots_[at].action;
    RunAction(*this, action);
}

void Menu::RestoreCursor() {
    view_.SetCursor(cursor_);
}

}  // namespace launcher
