#include "system/dialogs.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_sink.h"
#include "system/data_file_names.h"
#include "system/dialog_resources.h"
#include "system/settings.h"

namespace {

constexpr char kGameOptionsSection[] = "GameOptions";

// The generic dialog formats its text into a buffer of this many characters.
constexpr size_t kDialogTextLimit = 1024;

// Formats a dialog's text control: its one "%s" takes text, "%%" gives "%";
// anything else is copied as it stands. The result stops at the limit.
std::string FormatDialogText(const std::string& format, const char* text) {
    std::string out;
    bool substituted = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (!substituted) out += text ? text : "";
            substituted = true;
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    if (out.size() > kDialogTextLimit - 1) out.resize(kDialogTextLimit - 1);
    return out;
}

// The play-test notice closes itself after this long.
constexpr int kExitNoticeCloseMs = 5000;

// The check box of a numbered dialog: when ticked, OK and Cancel answer 1.
constexpr int kCheckBoxControl = 1002;
constexpr int kYesControl = 1004;
constexpr int kNoControl = 1005;
constexpr int kOkControl = 1;
constexpr int kCancelControl = 2;
constexpr int kOtherOkControl = 1007;

// What a push button ends the generic dialog with: Yes 1, No 0; OK, Cancel
// and the other OK give 1 with a ticked check box, else 0. Other buttons do
// nothing in the generic dialog and answer 0.
platform::DialogButton GenericButton(std::string_view label, int control, bool hasCheckBox) {
    if (control == kYesControl) return {label, 1, 1, control};
    if (control == kNoControl) return {label, 0, 0, control};
    return {label, 0, IsOkOrCancelButton(control) && hasCheckBox ? 1 : 0, control};
}

// Shows a template with text put into its format control (1001, else the
// first text control). Returns the answer, or -1 when there is no template.
int ShowTemplate(const DialogTemplate* t, const char* text, int closeAfterMs = 0) {
    if (!t) return -1;
    const DialogControl* body = t->Control(1001);
    if (!body || body->kind != "text") {
        body = nullptr;
        for (const DialogControl& c : t->controls)
            if (c.kind == "text" && !body) body = &c;
    }
    std::string shown = body ? FormatDialogText(body->text, text) : std::string(text ? text : "");
    const DialogControl* check = t->Control(kCheckBoxControl);
    if (check && check->kind != "check") check = nullptr;
    std::vector<platform::DialogButton> buttons;
    int defaultAnswer = 0;
    for (const DialogControl& c : t->controls) {
        if (c.kind != "button") continue;
        buttons.push_back(GenericButton(c.text, c.id, check != nullptr));
        if (c.isDefault) defaultAnswer = buttons.back().result;
    }
    platform::DialogRequest request{
        .id = t->id,
        .title = t->caption,
        .text = shown,
        .defaultAnswer = defaultAnswer,
        .buttons = buttons,
        .checkBoxText = check ? std::string_view(check->text) : std::string_view(),
        .closeAfterMs = closeAfterMs,
        // Closing the window is the Cancel command.
        .closeButton = GenericButton({}, kCancelControl, check != nullptr),
        .place = CenterDialog};
    return platform::ShowDialog(request);
}

// A question of the game's defaults file in a Yes/No dialog; true unless the
// answer was No (a missing template counts as Yes).
bool AskQuestion(const char* disableKey, const char* messageKey, const char* defaultText, int dialog) {
    if (GetIniInt(disableKey, 0) != 0) return true;
    const char* text = ReadProfileString(DefaultsFileName(), kGameOptionsSection, messageKey, defaultText);
    return ShowErrorDialog(dialog, text ? text : "") != 0;
}

platform::DialogControlKind ControlKind(const std::string& kind) {
    using K = platform::DialogControlKind;
    if (kind == "button") return K::kButton;
    if (kind == "check") return K::kCheck;
    if (kind == "radio") return K::kRadio;
    if (kind == "edit") return K::kEdit;
    if (kind == "group") return K::kGroup;
    if (kind == "list") return K::kList;
    return K::kText;
}

}  // namespace

bool IsOkOrCancelButton(int control) {
    return control == kOkControl || control == kCancelControl || control == kOtherOkControl;
}

std::vector<platform::DialogControlState> TemplateControls(const DialogTemplate& t) {
    std::vector<platform::DialogControlState> controls;
    for (const DialogControl& c : t.controls) {
        if (c.kind == "icon") continue;
        platform::DialogControlState state;
        state.kind = ControlKind(c.kind);
        state.id = c.id;
        state.text = c.text;
        state.isDefault = c.isDefault;
        controls.push_back(std::move(state));
    }
    return controls;
}

platform::DialogControlState& DialogControlById(std::vector<platform::DialogControlState>& controls, int id) {
    if (platform::DialogControlState* c = platform::FindDialogControl(controls, id)) return *c;
    // A companion template without the control: what is set goes nowhere and
    // what is read is unticked and empty, as with a missing control window.
    static platform::DialogControlState missing;
    missing = {};
    missing.id = id;
    missing.hidden = true;
    return missing;
}

platform::DialogPlace CenterDialog(const platform::DialogGeometry& g) {
    int left = g.ownerLeft, top = g.ownerTop, right = g.ownerRight, bottom = g.ownerBottom;
    if (right <= left || bottom <= top) {
        left = top = 0;
        right = g.screenWidth;
        bottom = g.screenHeight;
    }
    platform::DialogPlace p;
    p.x = left + (right - left - g.width) / 2;
    p.y = top + (bottom - top - g.height) / 4;
    if (p.x < 0 || p.x > g.screenWidth - g.width || p.y < 0 || p.y > g.screenHeight - g.height) {
        p.x = (g.screenWidth - g.width) / 2;
        p.y = (g.screenHeight - g.height) / 4;
    }
    return p;
}

int ShowErrorDialog(int id, const char* text) {
    return ShowTemplate(CompanionDialog(id), text);
}

bool ConfirmQuit() {
    return AskQuestion("DisableQuitMessage", "QuitMsg", "[Do you want to quit this game?]", 123);
}

bool ConfirmRestart() {
    return AskQuestion("DisableRestartMessage", "RestartMsg", "[Do you want to restart this game?]", 4084);
}

void ShowExitNotice() {
    ShowTemplate(ProgramDialog(4085), nullptr, kExitNoticeCloseMs);
}

namespace {
constexpr int kDriveTestDialog = 4060;
constexpr int kDriveTestProgressControl = 1000;
}  // namespace

bool OpenDriveTestDialog() {
    const DialogTemplate* t = CompanionDialog(kDriveTestDialog);
    if (!t) return false;
    std::vector<platform::DialogControlState> controls = TemplateControls(*t);
    DialogControlById(controls, kDriveTestProgressControl).kind = platform::DialogControlKind::kProgress;
    // The text, for a sink that shows no window.
    std::string_view text;
    for (const platform::DialogControlState& c : controls)
        if (c.kind == platform::DialogControlKind::kText && text.empty()) text = c.text;
    platform::DialogRequest request{.id = kDriveTestDialog,
                                    .title = t->caption,
                                    .text = text,
                                    .defaultAnswer = 0,
                                    .controls = controls,
                                    .place = CenterDialog};
    return platform::OpenModelessDialog(request);
}

void SetDriveTestProgress(int percent) {
    platform::SetModelessDialogProgress(kDriveTestDialog, kDriveTestProgressControl, percent);
}

void CloseDriveTestDialog() {
    platform::CloseModelessDialog(kDriveTestDialog);
}

void MessageBoxPrintf(const char* format, ...) {
    char text[260];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    platform::ShowDialog({0, "Message", text, 1});
}

void QuickInfo(const char* text) {
    platform::ShowDialog({0, "Quick Info", text ? text : "", 1});
}

void NoticePrintf(const char* format, ...) {
    char text[260];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    platform::ShowNotice(text);
}
