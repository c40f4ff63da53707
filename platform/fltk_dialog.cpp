#include "platform/fltk_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/latin1_text.h"
#include "platform/window.h"

namespace platform {
namespace {

// Layout in pixels.
constexpr int kMargin = 12;
constexpr int kGap = 10;
constexpr int kMinTextWidth = 240;
constexpr int kMaxTextWidth = 420;
constexpr int kButtonHeight = 26;
constexpr int kMinButtonWidth = 80;
constexpr int kButtonPadding = 24;
constexpr int kCheckHeight = 24;
constexpr int kCheckPadding = 28;  // the box and the space before the label
constexpr Fl_Font kFont = FL_HELVETICA;
constexpr Fl_Fontsize kFontSize = 14;
// How long one wait for FLTK's events lasts before the main window is
// looked after again.
constexpr double kPumpSeconds = 0.01;

struct FltkState {
    bool tried = false;
    bool open = false;
};

FltkState g_fltk;

// The dialog's text: drawn as it stands, wrapped, with no '@' symbols and no
// '&' underlines, which FLTK would otherwise read into a label.
class DialogText : public Fl_Widget {
public:
    DialogText(int x, int y, int w, int h, std::string text) : Fl_Widget(x, y, w, h), text_(std::move(text)) {
        box(FL_NO_BOX);
    }

    void draw() override {
        fl_font(kFont, kFontSize);
        fl_color(FL_FOREGROUND_COLOR);
        fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP,
                nullptr, 0);
    }

private:
    std::string text_;
};

// Labels of buttons and the check box keep their '&' accelerator marks, which
// FLTK reads the same way; an '@' is doubled so that it is not a symbol.
std::string WidgetLabel(std::string_view label) {
    std::string utf8 = Latin1ToUtf8(label);
    std::string out;
    for (char c : utf8) {
        out += c;
        if (c == '@') out += '@';
    }
    return out;
}

// Width of a label as FLTK draws it (the '&' marks take no room).
int LabelWidth(const std::string& label) {
    fl_font(kFont, kFontSize);
    int w = 0, h = 0;
    fl_measure(label.c_str(), w, h, 1);
    return w;
}

// The answer the dialog ends with, set by the buttons and the close box.
struct Outcome {
    Fl_Window* window = nullptr;
    Fl_Check_Button* check = nullptr;
    bool ended = false;
    int answer = 0;
};

struct ButtonAction {
    Outcome* outcome;
    DialogButton button;
};

void End(Outcome* outcome, const DialogButton& button) {
    bool ticked = outcome->check && outcome->check->value() != 0;
    outcome->answer = ticked ? button.checkedResult : button.result;
    outcome->ended = true;
    outcome->window->hide();
}

void ButtonPressed(Fl_Widget*, void* data) {
    auto* action = static_cast<ButtonAction*>(data);
    End(action->outcome, action->button);
}

// Places the dialog over the middle of the main window, or of the screen when
// the main window is not on it.
void Centre(Fl_Window* window) {
    int x, y, w, h;
    Fl::screen_work_area(x, y, w, h);
    WindowRect r = MainWindowRectangle();
    if (MainWindowExists() && !MainWindowMinimised() && r.right - r.left > 1 && r.bottom - r.top > 1) {
        x = r.left;
        y = r.top;
        w = r.right - r.left;
        h = r.bottom - r.top;
    }
    window->position(x + (w - window->w()) / 2, y + (h - window->h()) / 2);
}

}  // namespace

bool OpenFltkDisplay() {
    if (g_fltk.tried) return g_fltk.open;
    g_fltk.tried = true;
    // FLTK ends the process when it cannot open the display itself, so the
    // connection is opened here and handed to it.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    fl_open_display(display);
    Fl::scheme("gtk+");
    g_fltk.open = true;
    return true;
}

int ShowFltkDialog(const DialogRequest& request) {
    std::string text = Latin1ToUtf8(request.text);
    std::string title = Latin1ToUtf8(request.title);
    std::string checkLabel = request.checkBoxText.empty() ? std::string() : WidgetLabel(request.checkBoxText);

    std::vector<DialogButton> buttons(request.buttons.begin(), request.buttons.end());
    if (buttons.empty()) buttons.push_back({"OK", request.defaultAnswer, request.defaultAnswer});
    std::vector<std::string> labels;
    int rowWidth = 0;
    for (const DialogButton& b : buttons) {
        labels.push_back(WidgetLabel(b.label));
        rowWidth += std::max(kMinButtonWidth, LabelWidth(labels.back()) + kButtonPadding);
    }
    rowWidth += kGap * (static_cast<int>(buttons.size()) - 1);

    // The text's size: its own width up to the limit, wrapped beyond it.
    fl_font(kFont, kFontSize);
    int textWidth = 0, textHeight = 0;
    fl_measure(text.c_str(), textWidth, textHeight, 0);
    if (textWidth > kMaxTextWidth) {
        textWidth = kMaxTextWidth;
        textHeight = 0;
        fl_measure(text.c_str(), textWidth, textHeight, 0);
    }
    int checkWidth = checkLabel.empty() ? 0 : LabelWidth(checkLabel) + kCheckPadding;
    int innerWidth = std::max({kMinTextWidth, textWidth, checkWidth, rowWidth});
    int height = kMargin + textHeight + kGap;
    if (!checkLabel.empty()) height += kCheckHeight + kGap;
    height += kButtonHeight + kMargin;

    Outcome outcome;
    std::vector<ButtonAction> actions;
    actions.reserve(buttons.size());
    Fl_Double_Window window(innerWidth + 2 * kMargin, height, title.c_str());
    outcome.window = &window;
    int y = kMargin;
    new DialogText(kMargin, y, innerWidth, textHeight, text);
    y += textHeight + kGap;
    if (!checkLabel.empty()) {
        outcome.check = new Fl_Check_Button(kMargin, y, checkWidth, kCheckHeight, checkLabel.c_str());
        outcome.check->labelsize(kFontSize);
        y += kCheckHeight + kGap;
    }
    int x = kMargin + (innerWidth - rowWidth) / 2;
    Fl_Button* defaultButton = nullptr;
    for (size_t i = 0; i < buttons.size(); ++i) {
        int w = std::max(kMinButtonWidth, LabelWidth(labels[i]) + kButtonPadding);
        bool isDefault = buttons[i].result == request.defaultAnswer && !defaultButton;
        Fl_Button* button = isDefault ? new Fl_Return_Button(x, y, w, kButtonHeight, labels[i].c_str())
                                      : new Fl_Button(x, y, w, kButtonHeight, labels[i].c_str());
        button->labelsize(kFontSize);
        actions.push_back({&outcome, buttons[i]});
        button->callback(ButtonPressed, &actions.back());
        if (isDefault) defaultButton = button;
        x += w + kGap;
    }
    window.end();
    // The close box and Escape.
    DialogButton closeButton =
        request.closeButton.value_or(DialogButton{{}, request.defaultAnswer, request.defaultAnswer});
    ButtonAction closeAction{&outcome, closeButton};
    window.callback(ButtonPressed, &closeAction);
    window.set_modal();
    Centre(&window);
    window.show();
    if (defaultButton) defaultButton->take_focus();
    if (unsigned long owner = MainWindowX11Id()) {
        // Kept above the main window by the window manager.
        XSetTransientForHint(fl_display, fl_xid(&window), owner);
    }

    uint32_t start = ClockMs();
    while (!outcome.ended && window.shown()) {
        Fl::wait(kPumpSeconds);
        PumpMainWindowWhileModal();
        if (request.closeAfterMs > 0 && !outcome.ended &&
            ClockMs() - start >= static_cast<uint32_t>(request.closeAfterMs))
            End(&outcome, closeButton);
    }
    if (!outcome.ended) End(&outcome, closeButton);
    window.hide();
    Fl::flush();
    EndModalDialog();
    return outcome.answer;
}

}  // namespace platform
