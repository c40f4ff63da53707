/*
 * Shows the program's dialogs with FLTK on X11: plain message boxes (text, optional icon and check
 * box, a row of buttons), template dialogs built from a list of control states, and modeless
 * template dialogs that stay open while the caller goes on. The modal kinds build their window,
 * register it on g_open for the length of the call and run RunModal, which waits for FLTK events
 * and pumps the main window until the dialog's ended flag is set. In template dialogs every widget
 * callback goes through TemplateCommand, which reads the widgets into the request's control
 * states, asks the request's onCommand what to do, and then either ends the dialog or writes the
 * states back to the widgets. The functions after the anonymous namespace let other code open the
 * display, pump FLTK and reach the innermost modal dialog for automation.
 */
#include "platform/fltk_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/latin1_text.h"
#include "platform/stop_signals.h"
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
constexpr int kGroupHeight = 22;
constexpr int kEditHeight = 26;
// The report and the list raise the inner width to at least these values; their heights are fixed.
constexpr int kReportWidth = 460;
constexpr int kReportHeight = 280;
constexpr int kProgressHeight = 20;
constexpr int kListWidth = 320;
constexpr int kListHeight = 140;
constexpr Fl_Font kFont = FL_HELVETICA;
constexpr Fl_Fontsize kFontSize = 14;
// How long one wait for FLTK's events lasts before the main window is
// looked after again.
constexpr double kPumpSeconds = 0.01;

// Remembers the single attempt to open the display: tried stops a second XOpenDisplay, and open is
// the answer every later call gets.
struct FltkState {
    bool tried = false;
    bool open = false;
};

FltkState g_fltk;

// The dialogs open now, the innermost last: owners of nested dialogs, and
// what the tests' automation reaches.
struct OpenDialog {
    int id;
    Fl_Window* window;
    // press answers true when the control matched something in this dialog and was acted on; list
    // fills a view of a list control and is left empty for message boxes.
    std::function<bool(int control)> press;
    std::function<bool(int control, DialogListView* out)> list;
};
// Only the two modal show functions push here; modeless dialogs are kept in g_modeless instead.
std::vector<OpenDialog> g_open;

// Keeps a dialog on the open list for its lifetime.
class OpenDialogScope {
public:
    // Each modal show function holds one of these on its stack while RunModal runs, so nested
    // dialogs pop in the reverse order they pushed and pop_back removes this scope's own entry.
    OpenDialogScope(int id, Fl_Window* window, std::function<bool(int)> press,
                    std::function<bool(int, DialogListView*)> list = {}) {
        g_open.push_back({id, window, std::move(press), std::move(list)});
    }
    ~OpenDialogScope() { g_open.pop_back(); }
    OpenDialogScope(const OpenDialogScope&) = delete;
    OpenDialogScope& operator=(const OpenDialogScope&) = delete;
};

// Searches from the innermost dialog outwards, so of two open dialogs with the same id the newer
// one is the owner; id 0 or an id not open gives no owning dialog, and Place then falls back to
// the main window.
Fl_Window* OwnerWindow(int ownerId) {
    if (ownerId == 0) return nullptr;
    for (auto it = g_open.rbegin(); it != g_open.rend(); ++it)
        if (it->id == ownerId) return it->window;
    return nullptr;
}

// The dialog's text: drawn as it stands, wrapped, with no '@' symbols and no
// '&' underlines, which FLTK would otherwise read into a label.
class DialogText : public Fl_Widget {
public:
    DialogText(int x, int y, int w, int h, std::string text) : Fl_Widget(x, y, w, h), text_(std::move(text)) {
        box(FL_NO_BOX);
    }

    // The final 0 turns off FLTK's '@' symbol parsing; wrapping follows the widget's width, so the
    // height the builders measured must come from the same font and width.
    void draw() override {
        fl_font(kFont, kFontSize);
        fl_color(FL_FOREGROUND_COLOR);
        fl_draw(text_.c_str(), x(), y(), w(), h(),
                FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP, nullptr, 0);
    }

    // Used when a command changed a text control; the widget keeps the size measured when the
    // window was built.
    void SetText(std::string text) {
        text_ = std::move(text);
        redraw();
    }

private:
    std::string text_;
};

// A message box's icon: a filled circle with a white mark, a cross for an
// error (red), a question mark for a question (blue).
class DialogIconWidget : public Fl_Widget {
public:
    DialogIconWidget(int x, int y, int size, DialogIcon icon) : Fl_Widget(x, y, size, size), icon_(icon) {
        box(FL_NO_BOX);
    }

    // Any icon other than kError takes the blue question-mark branch.
    void draw() override {
        const bool error = icon_ == DialogIcon::kError;
        fl_color(error ? fl_rgb_color(200, 30, 30) : fl_rgb_color(30, 80, 200));
        fl_pie(x(), y(), w(), h(), 0, 360);
        fl_color(FL_WHITE);
        if (error) {
            // For the 36-pixel icon the inset is 36*3/10 = 10, so each stroke runs from 10 to 26
            // pixels in, with a line width of max(2, 36/8) = 4.
            const int inset = w() * 3 / 10;
            fl_line_style(FL_SOLID | FL_CAP_ROUND, std::max(2, w() / 8));
            fl_line(x() + inset, y() + inset, x() + w() - inset, y() + h() - inset);
            fl_line(x() + w() - inset, y() + inset, x() + inset, y() + h() - inset);
            // Resets the line style so the thick round-capped pen does not carry over to later
            // drawing.
            fl_line_style(0);
        } else {
            // Two thirds of the height: 24 points for the 36-pixel icon.
            fl_font(FL_HELVETICA_BOLD, h() * 2 / 3);
            fl_draw("?", x(), y(), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
        }
    }

private:
    DialogIcon icon_;
};

constexpr int kIconSize = 36;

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
    // w starts at 0, so fl_measure measures the label unwrapped on one line; the 1 reads symbols,
    // so a doubled "@@" counts as the single '@' the widget draws.
    fl_measure(label.c_str(), w, h, 1);
    return w;
}

// The answer the dialog ends with, set by the buttons and the close box.
struct Outcome {
    const DialogRequest* request = nullptr;
    Fl_Window* window = nullptr;
    // Null when the message box has no check box; End then always takes the plain result.
    Fl_Check_Button* check = nullptr;
    // Watched by RunModal's loop, which stops once it is true.
    bool ended = false;
    int answer = 0;
};

struct ButtonAction {
    Outcome* outcome;
    DialogButton button;
};

// A ticked check box selects checkedResult, so one button can answer two ways. Hiding the window
// also stops RunModal's loop. Called from buttons, the close box, Escape, the timeout and
// automation; for the last two, Fl::event_state reports whatever event FLTK handled last, so the
// Shift flag comes from that event.
void End(Outcome* outcome, const DialogButton& button) {
    bool ticked = outcome->check && outcome->check->value() != 0;
    outcome->answer = ticked ? button.checkedResult : button.result;
    outcome->ended = true;
    outcome->window->hide();
    if (outcome->request && outcome->request->onButtonEnd)
        outcome->request->onButtonEnd(button.control, (Fl::event_state() & FL_SHIFT) != 0);
}

// Shared by the buttons and the window's close box; data is a ButtonAction that must live as long
// as the window.
void ButtonPressed(Fl_Widget*, void* data) {
    auto* action = static_cast<ButtonAction*>(data);
    End(action->outcome, action->button);
}

// The owner's rectangle: the owning dialog, or the main window when it is on
// the screen; false when there is none.
bool OwnerRect(Fl_Window* owner, int* x, int* y, int* w, int* h) {
    if (owner) {
        *x = owner->x();
        *y = owner->y();
        *w = owner->w();
        *h = owner->h();
        return true;
    }
    WindowRect r = MainWindowRectangle();
    if (!MainWindowExists() || MainWindowMinimised() || r.right - r.left <= 1 || r.bottom - r.top <= 1)
        return false;
    *x = r.left;
    *y = r.top;
    *w = r.right - r.left;
    *h = r.bottom - r.top;
    return true;
}

// Places the dialog as the request says, else over the middle of its owner
// (or of the screen when the owner is not on it).
void Place(Fl_Window* window, const DialogRequest& request, Fl_Window* owner) {
    int x = 0, y = 0, w = 0, h = 0;
    bool hasOwner = OwnerRect(owner, &x, &y, &w, &h);
    if (request.place) {
        DialogGeometry g;
        g.width = window->w();
        g.height = window->h();
        // Without an owner the owner edges keep DialogGeometry's defaults, and the place callback
        // must rely on the screen size.
        if (hasOwner) {
            g.ownerLeft = x;
            g.ownerTop = y;
            g.ownerRight = x + w;
            g.ownerBottom = y + h;
        }
        g.screenWidth = Fl::w();
        g.screenHeight = Fl::h();
        DialogPlace p = request.place(g);
        window->position(p.x, p.y);
        return;
    }
    // No owner on the screen: centre over the work area FLTK reports, which leaves out desktop
    // panels.
    if (!hasOwner) Fl::screen_work_area(x, y, w, h);
    window->position(x + (w - window->w()) / 2, y + (h - window->h()) / 2);
}

// Shows a modal dialog window above its owner and runs its loop until ended
// says so, closing it after closeAfterMs when that is set (then calling
// onTimeout). The main window is looked after meanwhile.
void RunModal(Fl_Window* window, Fl_Window* owner, Fl_Widget* focus, const bool& ended, int closeAfterMs,
              const std::function<void()>& onTimeout) {
    window->set_modal();
    window->show();
    if (focus) focus->take_focus();
    // fl_xid is read after show, when the X windows exist; the hint goes to the owning dialog,
    // else the main window, and 0 means neither has an X window, so no hint is set.
    unsigned long ownerId = owner ? fl_xid(owner) : MainWindowX11Id();
    if (ownerId) {
        // Kept above its owner by the window manager.
        XSetTransientForHint(fl_display, fl_xid(window), ownerId);
    }
    // Elapsed time uses unsigned subtraction, which stays right when the millisecond clock wraps
    // around.
    uint32_t start = ClockMs();
    // A stop signal ends the dialog as its close button would; the program
    // then ends in order.
    while (!ended && window->shown() && !StopSignalled()) {
        Fl::wait(kPumpSeconds);
        PumpMainWindowWhileModal();
        // closeAfterMs of 0 or less turns the timer off; onTimeout is expected to set ended,
        // otherwise it runs again on each later turn.
        if (closeAfterMs > 0 && !ended && ClockMs() - start >= static_cast<uint32_t>(closeAfterMs))
            onTimeout();
    }
}

// ---- Template dialogs ----

struct TemplateSession {
    const DialogRequest* request = nullptr;
    Fl_Window* window = nullptr;
    Fl_Window* owner = nullptr;
    std::vector<Fl_Widget*> widgets;  // one per control; nullptr when not drawn
    // The report control's text buffer, null when the dialog has none; WriteWidgets writes report
    // text through it rather than through the widget.
    Fl_Text_Buffer* report = nullptr;
    bool ended = false;
    // Stays 0 until a command ends the dialog.
    int answer = 0;
};

// Callback data naming the session and the control id a widget reports; kept in
// TemplateWindow::actions, whose addresses must not move.
struct ControlAction {
    TemplateSession* session;
    int control;
};

// What the player did to the controls goes into the request's states.
void ReadWidgets(TemplateSession* s) {
    for (size_t i = 0; i < s->widgets.size(); ++i) {
        Fl_Widget* w = s->widgets[i];
        DialogControlState& c = s->request->controls[i];
        if (!w) continue;
        if (c.kind == DialogControlKind::kCheck || c.kind == DialogControlKind::kRadio)
            c.checked = static_cast<Fl_Button*>(w)->value() != 0;
        else if (c.kind == DialogControlKind::kEdit)
            c.text = Utf8ToLatin1(static_cast<Fl_Input*>(w)->value());
        else if (c.kind == DialogControlKind::kList)
            c.selected = static_cast<Fl_Hold_Browser*>(w)->value() - 1;
    }
}

// A list's items into its browser, taken as they stand (no format
// characters), the selected one marked.
void FillList(Fl_Hold_Browser* browser, const DialogControlState& c) {
    browser->clear();
    // format_char(0) stops items that start with '@' being read as FLTK format codes.
    browser->format_char(0);
    for (const std::string& item : c.items) browser->add(Latin1ToUtf8(item).c_str());
    if (c.selected >= 0 && c.selected < static_cast<int>(c.items.size())) {
        browser->value(c.selected + 1);
        browser->middleline(c.selected + 1);
    }
}

// Drops every carriage return, so Windows line ends "a\r\nb" become "a\nb" in the text buffer,
// then converts to UTF-8.
std::string ReportText(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return Latin1ToUtf8(out);
}

// And what a command changed goes back to the widgets.
void WriteWidgets(TemplateSession* s) {
    for (size_t i = 0; i < s->widgets.size(); ++i) {
        Fl_Widget* w = s->widgets[i];
        const DialogControlState& c = s->request->controls[i];
        if (!w) continue;
        switch (c.kind) {
            case DialogControlKind::kText:
                static_cast<DialogText*>(w)->SetText(Latin1ToUtf8(c.text));
                break;
            case DialogControlKind::kEdit:
                static_cast<Fl_Input*>(w)->value(Latin1ToUtf8(c.text).c_str());
                break;
            case DialogControlKind::kReport:
                s->report->text(ReportText(c.text).c_str());
                break;
            case DialogControlKind::kList:
                FillList(static_cast<Fl_Hold_Browser*>(w), c);
                break;
            case DialogControlKind::kCheck:
            case DialogControlKind::kRadio:
                static_cast<Fl_Button*>(w)->value(c.checked ? 1 : 0);
                w->copy_label(WidgetLabel(c.text).c_str());
                break;
            default:
                w->copy_label(WidgetLabel(c.text).c_str());
                break;
        }
        // Visibility and enabled state are applied after each kind, so a command can hide, show,
        // enable or disable any control that has a widget; a control that was hidden when the
        // window was built has no widget and cannot be shown later.
        if (c.hidden)
            w->hide();
        else
            w->show();
        if (c.disabled)
            w->deactivate();
        else
            w->activate();
    }
    s->window->redraw();
}

// Without onCommand, any control ends the dialog with its own id as answer, flag bits included. A
// command arriving after the end is ignored, so callbacks fired while the window hides change
// nothing.
void TemplateCommand(TemplateSession* s, int control) {
    if (s->ended) return;
    ReadWidgets(s);
    DialogCommand command =
        s->request->onCommand ? s->request->onCommand(control) : DialogCommand{true, control};
    if (command.end) {
        s->answer = command.answer;
        s->ended = true;
        s->window->hide();
        return;
    }
    WriteWidgets(s);
    // Runs Place again, which centres the window or asks the request's place callback anew.
    if (command.centreAgain) Place(s->window, *s->request, s->owner);
}

void TemplateButtonPressed(Fl_Widget*, void* data) {
    auto* action = static_cast<ControlAction*>(data);
    TemplateCommand(action->session, action->control);
}

// A list: only a double click on an item is a command.
void TemplateListClicked(Fl_Widget* w, void* data) {
    auto* action = static_cast<ControlAction*>(data);
    // Fl::event_clicks() is above 0 on the second click of a double click, and value() > 0
    // requires a selected item, so double clicks on empty space do nothing. The double-click flag
    // is ORed into the control id.
    if (Fl::event_clicks() > 0 && static_cast<Fl_Hold_Browser*>(w)->value() > 0)
        TemplateCommand(action->session, action->control | kDialogListDoubleClick);
}

// An edit field that reports its changes.
void TemplateEditChanged(Fl_Widget*, void* data) {
    auto* action = static_cast<ControlAction*>(data);
    // Installed only when notifyChange is set, with FL_WHEN_CHANGED, so each keystroke runs a full
    // read, onCommand and write round trip.
    TemplateCommand(action->session, action->control | kDialogEditChanged);
}

// A progress bar control: a black frame, filled from the left in blue to
// its percentage inside a 2-pixel border.
class ProgressBar : public Fl_Widget {
public:
    ProgressBar(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) { box(FL_NO_BOX); }

    void draw() override {
        fl_rectf(x(), y(), w(), h(), FL_BACKGROUND_COLOR);
        fl_rect(x(), y(), w(), h(), FL_BLACK);
        const int inner = w() - 2 * kProgressBorder;
        // Example: a 200-pixel bar at 37% has an inner width of 196 and fills 196 * 37 / 100 = 72
        // pixels.
        const int filled = inner * percent_ / 100;
        if (filled > 0 && h() > 2 * kProgressBorder)
            fl_rectf(x() + kProgressBorder, y() + kProgressBorder, filled, h() - 2 * kProgressBorder,
                     FL_BLUE);
    }

    void SetPercent(int percent) {
        // Clamped so the fill never runs past the inner width or goes negative.
        percent_ = std::clamp(percent, 0, 100);
        redraw();
    }

private:
    static constexpr int kProgressBorder = 2;
    int percent_ = 0;
};

// A template dialog's window with its widgets, not yet shown. It must stay
// where it is: the widgets' callbacks point into it.
struct TemplateWindow {
    // Owns the window, which owns every widget created between its construction and end().
    std::unique_ptr<Fl_Double_Window> window;
    // The report's text buffer, which the Fl_Text_Display uses but does not own.
    std::unique_ptr<Fl_Text_Buffer> report;
    TemplateSession session;
    std::vector<ControlAction> actions;
    // The first edit field or list, else the default button; RunModal gives it the focus.
    Fl_Widget* focus = nullptr;
};

void BuildTemplateWindow(const DialogRequest& request, TemplateWindow* tw) {
    std::span<DialogControlState> controls = request.controls;
    fl_font(kFont, kFontSize);
    // The width: the widest of the texts (wrapped beyond the limit), the
    // labels, the report and the row of buttons.
    int innerWidth = kMinTextWidth, rowWidth = 0, buttonCount = 0;
    for (const DialogControlState& c : controls) {
        if (c.hidden) continue;
        std::string label = WidgetLabel(c.text);
        switch (c.kind) {
            case DialogControlKind::kText: {
                int w = 0, h = 0;
                fl_measure(Latin1ToUtf8(c.text).c_str(), w, h, 0);
                // Example: a 600-pixel text raises innerWidth to 420, a 300-pixel text to 300, and
                // a short one leaves the 240 minimum.
                innerWidth = std::max(innerWidth, std::min(w, kMaxTextWidth));
                break;
            }
            case DialogControlKind::kButton:
                rowWidth += std::max(kMinButtonWidth, LabelWidth(label) + kButtonPadding);
                ++buttonCount;
                break;
            case DialogControlKind::kReport:
                innerWidth = std::max(innerWidth, kReportWidth);
                break;
            case DialogControlKind::kList:
                innerWidth = std::max(innerWidth, kListWidth);
                break;
            case DialogControlKind::kProgress:
                break;
            default:
                // The remaining kinds (group, check box, radio, edit field) are measured as a
                // label plus the room of a check box.
                innerWidth = std::max(innerWidth, LabelWidth(label) + kCheckPadding);
                break;
        }
    }
    // Example: buttons 80 and 100 pixels wide make a row of 80 + 10 + 100 = 190.
    if (buttonCount > 0) rowWidth += kGap * (buttonCount - 1);
    innerWidth = std::max(innerWidth, rowWidth);

    // The height of each drawn control, the buttons' row excepted.
    std::vector<int> heights(controls.size(), 0);
    int height = kMargin;
    for (size_t i = 0; i < controls.size(); ++i) {
        const DialogControlState& c = controls[i];
        if (c.hidden || c.kind == DialogControlKind::kButton) continue;
        switch (c.kind) {
            case DialogControlKind::kText: {
                int w = innerWidth, h = 0;
                // w starts at innerWidth, so fl_measure wraps at the width DialogText will draw
                // with and h covers every wrapped line; a single line is given at least 14 + 4 =
                // 18 pixels.
                fl_measure(Latin1ToUtf8(c.text).c_str(), w, h, 0);
                heights[i] = std::max(h, kFontSize + 4);
                break;
            }
            case DialogControlKind::kGroup:
                heights[i] = kGroupHeight;
                break;
            case DialogControlKind::kEdit:
                heights[i] = kEditHeight;
                break;
            case DialogControlKind::kReport:
                heights[i] = kReportHeight;
                break;
            case DialogControlKind::kProgress:
                heights[i] = kProgressHeight;
                break;
            case DialogControlKind::kList:
                heights[i] = kListHeight;
                break;
            default:
                heights[i] = kCheckHeight;
                break;
        }
        // Each drawn control adds its height and half a gap, 5 pixels, matching the y steps of the
        // building loop below.
        height += heights[i] + kGap / 2;
    }
    // After the controls come a gap and then the button row with its bottom margin, or only the
    // gap when there are no buttons.
    height += kGap + (buttonCount > 0 ? kButtonHeight + kMargin : 0);

    TemplateSession& session = tw->session;
    session.request = &request;
    session.owner = OwnerWindow(request.ownerId);
    session.widgets.assign(controls.size(), nullptr);
    // One action per control plus one for the close box, so the push_backs below never reallocate
    // and each &actions.back() given to a callback stays valid.
    tw->actions.reserve(controls.size() + 1);

    // Widgets created with new from here until end() become children of this window.
    tw->window = std::make_unique<Fl_Double_Window>(innerWidth + 2 * kMargin, height);
    tw->window->copy_label(Latin1ToUtf8(request.title).c_str());
    session.window = tw->window.get();
    int y = kMargin;
    // Centres the button row: x starts half of the spare inner width in.
    int x = kMargin + (innerWidth - rowWidth) / 2;
    for (size_t i = 0; i < controls.size(); ++i) {
        const DialogControlState& c = controls[i];
        if (c.hidden) continue;
        std::string label = WidgetLabel(c.text);
        Fl_Widget* w = nullptr;
        switch (c.kind) {
            case DialogControlKind::kText:
                w = new DialogText(kMargin, y, innerWidth, heights[i], Latin1ToUtf8(c.text));
                break;
            case DialogControlKind::kGroup: {
                auto* box = new Fl_Box(kMargin, y, innerWidth, heights[i]);
                box->copy_label(label.c_str());
                box->labelfont(kFont | FL_BOLD);
                box->labelsize(kFontSize);
                box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
                w = box;
                break;
            }
            case DialogControlKind::kCheck:
            case DialogControlKind::kRadio: {
                Fl_Button* b =
                    c.kind == DialogControlKind::kCheck
                        ? static_cast<Fl_Button*>(new Fl_Check_Button(kMargin, y, innerWidth, heights[i]))
                        : new Fl_Round_Button(kMargin, y, innerWidth, heights[i]);
                // FL_RADIO_BUTTON makes FLTK clear the other radio buttons of the same group;
                // every widget here is a direct child of the window, so all radios of a dialog
                // form one set.
                if (c.kind == DialogControlKind::kRadio) b->type(FL_RADIO_BUTTON);
                b->copy_label(label.c_str());
                b->labelsize(kFontSize);
                b->value(c.checked ? 1 : 0);
                w = b;
                break;
            }
            case DialogControlKind::kEdit: {
                auto* input = new Fl_Input(kMargin, y, innerWidth, heights[i]);
                input->textsize(kFontSize);
                input->value(Latin1ToUtf8(c.text).c_str());
                if (c.notifyChange) {
                    input->when(FL_WHEN_CHANGED);
                    tw->actions.push_back({&session, c.id});
                    input->callback(TemplateEditChanged, &tw->actions.back());
                }
                w = input;
                if (!tw->focus) tw->focus = input;
                break;
            }
            case DialogControlKind::kReport: {
                tw->report = std::make_unique<Fl_Text_Buffer>();
                tw->report->text(ReportText(c.text).c_str());
                auto* display = new Fl_Text_Display(kMargin, y, innerWidth, heights[i]);
                display->buffer(tw->report.get());
                display->textfont(FL_COURIER);
                display->textsize(kFontSize - 2);
                session.report = tw->report.get();
                w = display;
                break;
            }
            case DialogControlKind::kProgress:
                w = new ProgressBar(kMargin, y, innerWidth, heights[i]);
                break;
            case DialogControlKind::kList: {
                auto* browser = new Fl_Hold_Browser(kMargin, y, innerWidth, heights[i]);
                browser->textsize(kFontSize);
                FillList(browser, c);
                tw->actions.push_back({&session, c.id});
                browser->callback(TemplateListClicked, &tw->actions.back());
                w = browser;
                if (!tw->focus) tw->focus = browser;
                break;
            }
            case DialogControlKind::kButton: {
                int bw = std::max(kMinButtonWidth, LabelWidth(label) + kButtonPadding);
                Fl_Button* b =
                    c.isDefault ? new Fl_Return_Button(x, height - kMargin - kButtonHeight, bw, kButtonHeight)
                                : new Fl_Button(x, height - kMargin - kButtonHeight, bw, kButtonHeight);
                b->copy_label(label.c_str());
                b->labelsize(kFontSize);
                tw->actions.push_back({&session, c.id});
                b->callback(TemplateButtonPressed, &tw->actions.back());
                if (c.isDefault && !tw->focus) tw->focus = b;
                x += bw + kGap;
                w = b;
                break;
            }
        }
        if (c.disabled) w->deactivate();
        session.widgets[i] = w;
        // Buttons leave y alone because they share their own row.
        if (c.kind != DialogControlKind::kButton) y += heights[i] + kGap / 2;
    }
    tw->window->end();
    // The close box and Escape send closeControl down the same command path as a button.
    tw->actions.push_back({&session, request.closeControl});
    tw->window->callback(TemplateButtonPressed, &tw->actions.back());
    Place(tw->window.get(), request, session.owner);
}

int ShowTemplateDialog(const DialogRequest& request) {
    TemplateWindow tw;
    BuildTemplateWindow(request, &tw);
    TemplateSession& session = tw.session;
    Fl_Window& window = *tw.window;
    // Automation presses only a button that has a widget and is visible and active, as a player
    // could.
    OpenDialogScope open(request.id, &window, [&session](int control) {
        for (size_t i = 0; i < session.widgets.size(); ++i) {
            const DialogControlState& c = session.request->controls[i];
            if (c.id == control && c.kind == DialogControlKind::kButton && session.widgets[i] &&
                session.widgets[i]->visible() && session.widgets[i]->active()) {
                TemplateCommand(&session, control);
                return true;
            }
        }
        return false;
    }, [&session](int control, DialogListView* out) {
        for (size_t i = 0; i < session.widgets.size(); ++i) {
            const DialogControlState& c = session.request->controls[i];
            if (c.id != control || c.kind != DialogControlKind::kList || !session.widgets[i]) continue;
            auto* browser = static_cast<Fl_Hold_Browser*>(session.widgets[i]);
            out->items.clear();
            for (int line = 1; line <= browser->size(); ++line) out->items.emplace_back(browser->text(line));
            out->selected = browser->value() - 1;
            out->x = browser->x();
            out->y = browser->y();
            out->width = browser->w();
            out->height = browser->h();
            return true;
        }
        return false;
    });
    // Template dialogs have no timeout.
    RunModal(&window, session.owner, tw.focus, session.ended, 0, [] {});
    // A loop that stopped without an answer, through a hidden window or a stop signal, counts as
    // the close control.
    if (!session.ended) TemplateCommand(&session, request.closeControl);
    window.hide();
    Fl::flush();
    EndModalDialog();
    return session.answer;
}

// ---- Modeless dialogs ----

// An open modeless dialog keeps its own copy of the request.
struct ModelessDialog {
    int id = 0;
    // The dialog's own copies of the caller's title and controls; the stored request is pointed at
    // them below so it does not depend on the caller's storage.
    std::string title;
    std::vector<DialogControlState> controls;
    DialogRequest request{};
    // Built from request, with callbacks pointing into tw; the dialog lives on the heap, so moving
    // its unique_ptr into g_modeless leaves those addresses unchanged.
    TemplateWindow tw;
};
std::vector<std::unique_ptr<ModelessDialog>> g_modeless;

ModelessDialog* FindModeless(int id) {
    for (const auto& d : g_modeless)
        if (d->id == id) return d.get();
    return nullptr;
}

// Lets FLTK draw what changed and handle what came in.
void Refresh() {
    Fl::check();
    Fl::flush();
}

// The close box of a modeless dialog without commands does nothing: its
// caller closes it.
void IgnoreClose(Fl_Widget*, void*) {}

// Fails when the display cannot be opened or a modeless dialog with that id is already open, so
// ids stay unique in g_modeless.
bool OpenModeless(const DialogRequest& request) {
    if (!OpenFltkDisplay()) return false;
    if (FindModeless(request.id)) return false;
    auto d = std::make_unique<ModelessDialog>();
    d->id = request.id;
    d->title = request.title;
    d->controls.assign(request.controls.begin(), request.controls.end());
    d->request = request;
    d->request.title = d->title;
    d->request.text = {};
    d->request.controls = d->controls;
    BuildTemplateWindow(d->request, &d->tw);
    Fl_Window* window = d->tw.window.get();
    // Without onCommand the close box is made inert; TemplateCommand would otherwise end the
    // session and hide the window while it stays listed in g_modeless.
    if (!d->request.onCommand) window->callback(IgnoreClose);
    window->show();
    unsigned long ownerId = d->tw.session.owner ? fl_xid(d->tw.session.owner) : MainWindowX11Id();
    if (ownerId) XSetTransientForHint(fl_display, fl_xid(window), ownerId);
    g_modeless.push_back(std::move(d));
    // Lets the window appear at once instead of at the caller's next pump.
    Refresh();
    return true;
}

// An unknown id or control changes nothing; only progress controls that have a widget are updated.
void ModelessProgress(int id, int control, int percent) {
    ModelessDialog* d = FindModeless(id);
    if (!d) return;
    for (size_t i = 0; i < d->controls.size(); ++i)
        if (d->controls[i].id == control && d->controls[i].kind == DialogControlKind::kProgress &&
            d->tw.session.widgets[i])
            static_cast<ProgressBar*>(d->tw.session.widgets[i])->SetPercent(percent);
    Refresh();
}

// Hides first; erasing then destroys the dialog, its window and its widgets. An unknown id does
// nothing.
void CloseModeless(int id) {
    for (auto it = g_modeless.begin(); it != g_modeless.end(); ++it) {
        if ((*it)->id != id) continue;
        (*it)->tw.window->hide();
        g_modeless.erase(it);
        Refresh();
        return;
    }
}

}  // namespace

bool OpenFltkDisplay() {
    // The result of the first attempt, success or failure, is returned from then on, so a missing
    // display is not tried again.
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

// Sets FLTK's current font to the dialogs' font, so text measured afterwards matches what these
// dialogs draw.
void UseDialogFont() {
    fl_font(kFont, kFontSize);
}

int ShowFltkDialog(const DialogRequest& request) {
    // A request with controls is a template dialog; otherwise a message box is built from text,
    // icon, check box and buttons.
    if (!request.controls.empty()) return ShowTemplateDialog(request);
    std::string text = Latin1ToUtf8(request.text);
    std::string title = Latin1ToUtf8(request.title);
    std::string checkLabel = request.checkBoxText.empty() ? std::string() : WidgetLabel(request.checkBoxText);

    std::vector<DialogButton> buttons(request.buttons.begin(), request.buttons.end());
    // No buttons given: a single OK that answers defaultAnswer whether the check box is ticked or
    // not.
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
    // Measured unwrapped first; only text wider than 420 pixels is measured again, wrapped at 420,
    // which gives the height of all its lines.
    if (textWidth > kMaxTextWidth) {
        textWidth = kMaxTextWidth;
        textHeight = 0;
        fl_measure(text.c_str(), textWidth, textHeight, 0);
    }
    int checkWidth = checkLabel.empty() ? 0 : LabelWidth(checkLabel) + kCheckPadding;
    // The icon stands left of the text, which moves right by its width.
    const bool withIcon = request.icon != DialogIcon::kNone;
    const int textLeft = withIcon ? kIconSize + kGap : 0;
    if (withIcon) textHeight = std::max(textHeight, kIconSize);
    // Example: an icon and a 200-pixel text need 36 + 10 + 200 = 246 pixels, which beats the 240
    // minimum.
    int innerWidth = std::max({kMinTextWidth, textLeft + textWidth, checkWidth, rowWidth});
    // height = 12 + text height + 10, plus 24 + 10 with a check box, plus 26 + 12 for the buttons
    // and bottom margin.
    int height = kMargin + textHeight + kGap;
    if (!checkLabel.empty()) height += kCheckHeight + kGap;
    height += kButtonHeight + kMargin;

    Outcome outcome;
    outcome.request = &request;
    std::vector<ButtonAction> actions;
    // Reserved so that the addresses handed to the button callbacks stay valid while actions
    // grows.
    actions.reserve(buttons.size());
    Fl_Double_Window window(innerWidth + 2 * kMargin, height, title.c_str());
    outcome.window = &window;
    int y = kMargin;
    // These widgets are children of the window on the stack, which deletes them when it goes out
    // of scope.
    if (withIcon) new DialogIconWidget(kMargin, y, kIconSize, request.icon);
    new DialogText(kMargin + textLeft, y, innerWidth - textLeft, textHeight, text);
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
        // Only the first button whose result equals defaultAnswer becomes the Return button; when
        // none matches, RunModal gives no widget the focus.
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
    Fl_Window* owner = OwnerWindow(request.ownerId);
    Place(&window, request, owner);
    // Automation matches a button by its result rather than a control id; the first button with
    // that result ends the dialog.
    OpenDialogScope open(request.id, &window, [&](int control) {
        for (const DialogButton& b : buttons) {
            if (b.result != control) continue;
            End(&outcome, b);
            return true;
        }
        return false;
    });
    RunModal(&window, owner, defaultButton, outcome.ended, request.closeAfterMs,
             [&] { End(&outcome, closeButton); });
    // A loop that stopped without an answer ends as the close button would, so onButtonEnd still
    // runs.
    if (!outcome.ended) End(&outcome, closeButton);
    window.hide();
    Fl::flush();
    EndModalDialog();
    return outcome.answer;
}

const ModelessSink* FltkModelessSink() {
    // One table of the modeless functions, made once and shared by every caller.
    static const ModelessSink sink = {OpenModeless, ModelessProgress, CloseModeless, Refresh};
    return &sink;
}

unsigned long ModelessDialogX11Id(int id) {
    ModelessDialog* d = FindModeless(id);
    // 0 when the id is unknown or its window is not shown.
    return d && d->tw.window->shown() ? fl_xid(d->tw.window.get()) : 0;
}

void PumpFltk(int ms) {
    const uint32_t start = ClockMs();
    // Waits in steps of up to 10 ms until ms milliseconds have passed; the do-while makes at least
    // one wait.
    do Fl::wait(kPumpSeconds);
    while (ClockMs() - start < static_cast<uint32_t>(ms));
}

void RunInDialogLoopAfter(int ms, void (*fn)(void*), void* data) {
    // fn runs once, from whichever later Fl::wait serves FLTK's timers; 250 ms becomes 0.25
    // seconds.
    Fl::add_timeout(ms / 1000.0, fn, data);
}

int InnermostDialogId() {
    // 0 when no modal dialog is open.
    return g_open.empty() ? 0 : g_open.back().id;
}

bool InnermostDialogList(int control, DialogListView* out) {
    // False with no modal dialog open, for a message box, which has no list function, or when no
    // list control has that id.
    if (g_open.empty() || !g_open.back().list) return false;
    return g_open.back().list(control, out);
}

unsigned long InnermostDialogX11Id() {
    // 0 when no modal dialog is open or the innermost window is not shown.
    if (g_open.empty() || !g_open.back().window->shown()) return 0;
    return fl_xid(g_open.back().window);
}

bool PressInnermostDialogButton(int control) {
    // False when no modal dialog is open or the press matched nothing.
    if (g_open.empty()) return false;
    // The press may open or close dialogs: the function is taken off first.
    std::function<bool(int)> press = g_open.back().press;
    return press(control);
}

}  // namespace platform
