// Dialog templates: the numbered dialogs of the resource companion file
// "<game>.d32" and the program's own. Both are text in one form (see
// resources/companion.d32): nothing in them is executed, and a file that does
// not follow the form is not loaded at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct DialogControl {
    std::string kind;  // "text", "button", "check", "radio", "edit", "list", "group", "icon"
    int id = 0;        // -1 for controls that need none
    std::string text;  // for icons: empty
    int icon = 0;      // for icons: the icon number
    bool isDefault = false;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    bool modeless = false;
    std::vector<DialogControl> controls;

    const DialogControl* Control(int controlId) const;
};

// Limits of the form; larger files, texts or numbers are refused.
inline constexpr size_t kMaxResourceFileBytes = 1 << 20;
inline constexpr size_t kMaxDialogText = 8095;  // the dialogs' text buffers hold 8096 with the zero
inline constexpr size_t kMaxDialogControls = 64;
inline constexpr size_t kMaxDialogTemplates = 512;

// Reads templates from text. False (with the line and the trouble in error)
// when the text does not follow the form; out is then left empty.
bool ParseDialogResources(std::string_view text, std::vector<DialogTemplate>* out, std::string* error);

// The resource companion: loaded at start-up from a host path; false when the
// file is missing, unreadable, too large or malformed.
bool LoadResourceCompanion(const std::string& hostPath);
bool LoadResourceCompanionText(std::string_view text);
void FreeResourceCompanion();
bool IsResourceCompanionLoaded();

// Template id of the companion (in builds that keep their dialogs in their
// own resources, of the program), or nullptr.
const DialogTemplate* CompanionDialog(int id);
// Template id of the program's own resources, or nullptr.
const DialogTemplate* ProgramDialog(int id);

// The shipped texts, built into every program and the test kit.
const char* CompanionResourceText();
const char* ProgramResourceText();
