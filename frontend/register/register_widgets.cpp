/*
 * Helpers for the registration program's FLTK dialogs: a text widget that paints its own
 * background, a button that Enter presses as a shortcut, options texts turned into labels, fonts
 * and boxes set on widgets, and a modal wait that also ends on a quit request.
 */
#include "frontend/register/register_widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <utility>

#include "frontend/common/child_wait.h"
#include "platform/fltk_dialog.h"
#include "platform/latin1_text.h"

namespace frontend::startup {

StaticText::StaticText(int x, int y, int w, int h, std::string utf8Text)
    : Fl_Widget(x, y, w, h), text_(std::move(utf8Text)) {
    box(FL_NO_BOX);
}

void StaticText::draw() {
    fl_push_clip(x(), y(), w(), h());
    // The box is FL_NO_BOX, so the parent's colour is painted here; without a parent the default
    // background is used.
    fl_color(parent() ? parent()->color() : FL_BACKGROUND_COLOR);
    fl_rectf(x(), y(), w(), h());
    platform::UseDialogFont();
    fl_color(FL_FOREGROUND_COLOR);
    // No image, and 0 turns off '@' symbols so the text is drawn as is.
    fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP,
            nullptr, 0);
    fl_pop_clip();
}

int DefaultButton::handle(int event) {
    // FL_SHORTCUT reaches the button even when another widget has the focus; an inactive or hidden
    // button leaves the key to others.
    if (event == FL_SHORTCUT && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) && active_r() &&
        visible_r()) {
        simulate_key_action();
        do_callback();
        return 1;
    }
    return Fl_Button::handle(event);
}

std::string WidgetLabel(std::string_view optionsText) {
    std::string out;
    for (char c : platform::Latin1ToUtf8(optionsText)) {
        out += c;
        // FLTK reads '@' in a label as the start of a symbol; doubling it shows it, so "a@b"
        // becomes "a@@b".
        if (c == '@') out += '@';
    }
    return out;
}

void PlaceWidget(Fl_Widget* widget, const Box& box) {
    widget->resize(box.x, box.y, box.w, box.h);
}

void UseDialogLabelFont(Fl_Widget* widget) {
    platform::UseDialogFont();
    widget->labelfont(fl_font());
    widget->labelsize(fl_size());
}

void RunModalWindow(Fl_Window* window, Fl_Widget* focus, const bool& ended) {
    window->set_modal();
    window->show();
    if (focus) focus->take_focus();
    // A quit request (SIGTERM, SIGINT, SIGHUP) ends the dialog as well; the wait is
    // cut into slices so that a signal between the check and the wait is
    // seen within one of them.
    while (!ended && window->shown() && !QuitRequested()) Fl::wait(kQuitCheckSeconds);
    // Hidden on every way out of the loop; the flush shows the change at once.
    window->hide();
    Fl::flush();
}

}  // namespace frontend::startup
