#include "platform/windowed_dialog.h"

#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

int WindowedDialog(const DialogRequest& request) {
    std::string title(request.title);
    std::string text(request.text);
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
            labels.push_back(label);
            buttons.push_back({nullptr, b.result, b.result == request.defaultAnswer});
        }
    }
    for (size_t i = 0; i < buttons.size(); ++i) buttons[i].label = labels[i].c_str();
    return ShowMessageBox(title.c_str(), text.c_str(), buttons.data(), static_cast<int>(buttons.size()));
}

}  // namespace platform
