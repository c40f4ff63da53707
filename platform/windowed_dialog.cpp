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

}  // namespace

int WindowedDialog(const DialogRequest& request) {
    if (OpenFltkDisplay()) return ShowFltkDialog(request);
    return MessageBoxDialog(request);
}

}  // namespace platform
