#include "platform/windowed_dialog.h"

#include <string>
#include <vector>

#include "platform/fltk_dialog.h"
#include "platform/latin1_text.h"
#include "platform/window.h"

namespace platform {
namespace {

// The stand-in: a message box, whose buttons are unticked answers only.
int MessageBoxDialog(const DialogRequest& request) {
    std::string title = Latin1ToUtf8(request.title);
    std::string text = Latin1ToUtf8(request.text);
    // Button labels lose their '&' accelerator marks.
    std::vector<std::string> labels;
    std::vector<MessageButton> buttons;
    if (request.buttons.empty()) {
        labels.emplace_back("OK");
        buttons.push_back({nullptr, request.defaultAnswer, true});
    } else {
        for (const DialogButton& b : request.buttons) {
            std::string label;
            for (char c : b.label)
                if (c != '&') label += c;
            labels.push_back(Latin1ToUtf8(label));
            buttons.push_back({nullptr, b.result, b.result == request.defaultAnswer});
        }
    }
    for (size_t i = 0; i < buttons.size(); ++i) buttons[i].label = labels[i].c_str();
    return ShowMessageBox(title.c_str(), text.c_str(), buttons.data(), static_cast<int>(buttons.size()));
}

// A template dialog as message boxes: its visible, enabled buttons, shown
// again after each command that leaves it open. Its other controls keep the
// states they were given.
int MessageBoxTemplate(const DialogRequest& request) {
    std::vector<std::string> labels;
    std::vector<DialogButton> buttons;
    for (const DialogControlState& c : request.controls) {
        if (c.kind != DialogControlKind::kButton || c.hidden || c.disabled) continue;
        labels.push_back(c.text);
    }
    for (const DialogControlState& c : request.controls)
        if (c.kind == DialogControlKind::kButton && !c.hidden && !c.disabled)
            buttons.push_back({{}, c.id, c.id});
    for (size_t i = 0; i < buttons.size(); ++i) buttons[i].label = labels[i];
    if (buttons.empty() || !request.onCommand) return request.defaultAnswer;
    DialogRequest plain = request;
    plain.controls = {};
    plain.buttons = buttons;
    plain.defaultAnswer = request.headlessPress;
    for (;;) {
        DialogCommand command = request.onCommand(MessageBoxDialog(plain));
        if (command.end) return command.answer;
    }
}

}  // namespace

int WindowedDialog(const DialogRequest& request) {
    if (OpenFltkDisplay()) return ShowFltkDialog(request);
    if (!request.controls.empty()) return MessageBoxTemplate(request);
    return MessageBoxDialog(request);
}

}  // namespace platform
