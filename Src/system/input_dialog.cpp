/*
 * Asks for a line of text through the program's dialog 4020. AskForText builds the dialog's
 * controls from its template and fills the prompt and edit controls. It shows the dialog through
 * the platform, and its command handler keeps the edit text when OK is pressed. InputDialog copies
 * that entry back into the caller's buffer. The debug prompts format their prompt first and
 * DebugInputNumber turns the entry into a number.
 */
#include "system/input_dialog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/decimal_text.h"
#include "system/dialog_resources.h"
#include "system/dialogs.h"

namespace {

constexpr int kInputDialog = 4020;
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kPrompt = 1001;
constexpr int kEdit = 1000;

// The text cut to a buffer of size bytes with its zero.
std::string Cut(const char* text, size_t size) {
    std::string s = text ? text : "";
    // size counts the zero: a size of 127 keeps at most 126 characters.
    if (s.size() > size - 1) s.resize(size - 1);
    return s;
}

// Across the middle of the screen, a quarter of the free height down.
platform::DialogPlace InputDialogPlace(const platform::DialogGeometry& g) {
    // Unlike CenterDialog, the owner window is not used; the dialog is placed on the screen alone.
    return {(g.screenWidth - g.width) / 2, (g.screenHeight - g.height) / 4};
}

// Shows the input dialog; the entry after OK, nothing after Cancel.
bool AskForText(const char* caption, const char* prompt, const char* text, std::string* entry) {
    const DialogTemplate* t = ProgramDialog(kInputDialog);
    // With no template the answer is false, the same as Cancel, so the caller's text is left as it
    // was.
    if (!t) return false;
    const std::string title = Cut(caption, kInputCaptionSize);
    std::vector<platform::DialogControlState> controls = TemplateControls(*t);
    DialogControlById(controls, kPrompt).text = Cut(prompt, kInputPromptSize);
    DialogControlById(controls, kEdit).text = Cut(text, kInputTextSize);
    const std::string shown = DialogControlById(controls, kPrompt).text;
    platform::DialogRequest request{.id = kInputDialog, .title = title, .text = shown, .defaultAnswer = 0};
    request.controls = controls;
    request.headlessPress = kCancel;
    request.place = InputDialogPlace;
    // The handler captures controls and entry by reference, which holds only because ShowDialog
    // returns before AskForText does. Controls other than OK and Cancel get the default command.
    request.onCommand = [&](int control) -> platform::DialogCommand {
        if (control == kOk) {
            *entry = Cut(DialogControlById(controls, kEdit).text.c_str(), kInputTextSize);
            return {.end = true, .answer = 1};
        }
        if (control == kCancel) return {.end = true, .answer = 0};
        return {};
    };
    return platform::ShowDialog(request) == 1;
}

std::string DebugPrompt(const char* caption, const char* format, va_list args, bool* ok) {
    char prompt[kInputPromptSize];
    // vsnprintf cuts a longer prompt to 255 characters and the zero.
    std::vsnprintf(prompt, sizeof prompt, format, args);
    std::string entry;
    *ok = AskForText(caption, prompt, "", &entry);
    return *ok ? entry : std::string();
}

}  // namespace

int InputDialog(const char* caption, const char* prompt, char* text, size_t textSize) {
    std::string entry;
    if (!AskForText(caption, prompt, text, &entry)) return 0;
    if (text && textSize > 0) {
        const std::string back = Cut(entry.c_str(), textSize);
        // The copy is cut to the caller's size: a textSize of 10 takes at most 9 characters and
        // the zero.
        std::memcpy(text, back.c_str(), back.size() + 1);
    }
    return 1;
}

std::string DebugInputString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = false;
    std::string entry = DebugPrompt("Debugging Input String", format, args, &ok);
    va_end(args);
    return entry;
}

int DebugInputNumber(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = false;
    std::string entry = DebugPrompt("Debugging Input Number", format, args, &ok);
    va_end(args);
    // An empty entry is answered like Cancel, before the number is parsed.
    if (!ok || entry.empty()) return kDebugInputCancelled;
    return ParseDecimalNumber(entry.c_str());
}
