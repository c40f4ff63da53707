/*
 * Builds the FLTK widgets for the installer's dialog records and keeps them matched to those
 * records, draws the installer's own static text, group frame and group check list, and makes the
 * program icon. MakeControlWidget picks a widget class from the control's kind and then uses
 * SyncControlWidget for the first fill, so later syncs go through the same path. GroupCheckList
 * keeps a locked flag beside each item, in the order the items were added; its drawing and
 * RestoreLocked both read those flags. KeepAbove works only on windows that are already shown,
 * because it needs their X window ids.
 */
#include "frontend/installer/installer_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <array>

#include "platform/fltk_dialog.h"
#include "platform/latin1_text.h"

namespace installer {

// Each character of the UTF-8 result is copied, and any '@' is copied a second time. For example,
// "Q@A" becomes "Q@@A", while '&' is left alone.
std::string WidgetLabel(std::string_view text) {
    std::string out;
    for (char c : platform::Latin1ToUtf8(text)) {
        out += c;
        if (c == '@') out += '@';
    }
    return out;
}

PlainText::PlainText(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
    box(FL_NO_BOX);
}

// With no label nothing is drawn. The colour follows active_r(), so the text greys out when the
// widget or any parent is inactive.
void PlainText::draw() {
    platform::UseDialogFont();
    fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
    if (const char* text = label())
        fl_draw(text, x(), y(), w(), h(), FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP,
                nullptr, 0);
}

GroupFrame::GroupFrame(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
    box(FL_NO_BOX);
}

void GroupFrame::draw() {
    platform::UseDialogFont();
    // The frame's top edge runs through the middle of the caption line, not along the widget's
    // top.
    const int top = y() + fl_height() / 2;
    fl_draw_box(FL_ENGRAVED_FRAME, x(), top, w(), h() - (top - y()), FL_BACKGROUND_COLOR);
    if (const char* text = label(); text && *text) {
        int tw = 0, th = 0;
        fl_measure(text, tw, th, 0);
        fl_color(FL_BACKGROUND_COLOR);
        // Paints a strip of background from x+6, 4 pixels wider than the caption, over the frame
        // line. The caption is then drawn at x+8, which leaves a 2-pixel gap on each side.
        fl_rectf(x() + 6, y(), tw + 4, fl_height());
        fl_color(FL_FOREGROUND_COLOR);
        fl_draw(text, x() + 8, y(), tw, fl_height(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
    }
}

GroupCheckList::GroupCheckList(int x, int y, int w, int h) : Fl_Check_Browser(x, y, w, h) {
    // FL_WHEN_CHANGED makes each tick or untick fire the callback at once, so RestoreLocked can
    // run straight after a click.
    when(FL_WHEN_CHANGED);
}

void GroupCheckList::AddItem(std::string_view text, bool checked, bool locked) {
    add(platform::Latin1ToUtf8(text).c_str(), checked ? 1 : 0);
    // locked_ stays parallel to the browser's items only if every item goes through AddItem and
    // ClearItems.
    locked_.push_back(locked);
}

void GroupCheckList::ClearItems() {
    clear();
    locked_.clear();
}

bool GroupCheckList::RestoreLocked() {
    bool restored = false;
    // Item numbers start at 1, as in Fl_Check_Browser.
    for (int i = 1; i <= nitems(); ++i)
        if (Locked(i) && !checked(i)) {
            checked(i, 1);
            restored = true;
        }
    return restored;
}

bool GroupCheckList::Locked(int item) const {
    // Out-of-range numbers, 0 among them, count as unlocked, so any lookup is allowed.
    return item >= 1 && item <= static_cast<int>(locked_.size()) && locked_[size_t(item - 1)];
}

void GroupCheckList::item_draw(void* v, int x, int y, int, int) const {
    // As the check browser draws its items, with the locked ones greyed.
    const auto* item = static_cast<const cb_item*>(v);
    // The item number is found by comparing text pointers, not string contents. If no item
    // matches, number stays 0 and the item draws as unlocked.
    int number = 0;
    for (int i = 1; i <= nitems(); ++i)
        if (text(i) == item->text) number = i;
    const bool locked = Locked(number);
    const int size = textsize();
    const Fl_Color ink = active_r() && !locked ? textcolor() : fl_inactive(textcolor());
    // The check box is a square two pixels smaller than the text size, one pixel below the row's
    // top.
    const int box = size - 2;
    const int top = y + 1;
    fl_color(active_r() && !locked ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
    fl_loop(x, top, x, top + box, x + box, top + box, x + box, top);
    if (item->checked) {
        fl_line_style(FL_SOLID, 2);
        // The tick is two strokes, 2 pixels wide: from the left middle down to near the bottom
        // centre, then up to the top right.
        fl_line(x + 3, top + box / 2, x + box / 2 - 1, top + box - 4, x + box - 3, top + 3);
        // Sets the line style back, so later drawing does not use the thick line.
        fl_line_style(0);
    }
    fl_font(textfont(), size);
    fl_color(item->selected ? fl_contrast(ink, selection_color()) : ink);
    // The text starts 6 pixels right of the box, on a baseline taken from the text size and the
    // font's metrics.
    fl_draw(item->text, x + box + 6, y + size - 1 - fl_descent() + fl_height() - size);
}

Fl_Widget* MakeControlWidget(const DialogControl& control) {
    const PixelRect& r = control.rect;
    Fl_Widget* widget = nullptr;
    switch (control.kind) {
        case ControlKind::kLabel:
            widget = new PlainText(r.x, r.y, r.w, r.h);
            break;
        case ControlKind::kGroupBox:
            widget = new GroupFrame(r.x, r.y, r.w, r.h);
            break;
        case ControlKind::kCheckList:
            widget = new GroupCheckList(r.x, r.y, r.w, r.h);
            break;
        case ControlKind::kEdit: {
            auto* input = new Fl_Input(r.x, r.y, r.w, r.h);
            // With FL_WHEN_CHANGED the field's callback fires on every edit, not just when focus
            // leaves it.
            input->when(FL_WHEN_CHANGED);
            widget = input;
            break;
        }
        case ControlKind::kButton:
            widget = new Fl_Button(r.x, r.y, r.w, r.h);
            break;
        case ControlKind::kDefaultButton:
            widget = new Fl_Return_Button(r.x, r.y, r.w, r.h);
            break;
        case ControlKind::kCheckBox:
            widget = new Fl_Check_Button(r.x, r.y, r.w, r.h);
            widget->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
            break;
        case ControlKind::kProgress: {
            auto* progress = new Fl_Progress(r.x, r.y, r.w, r.h);
            // The bar runs from 0 to 100, so its value is a percentage.
            progress->minimum(0);
            progress->maximum(100);
            progress->selection_color(FL_BLUE);
            widget = progress;
            break;
        }
        case ControlKind::kPicture:
            // A picture is a PlainText that never gets a label, because SyncControlWidget skips
            // the text of pictures.
            widget = new PlainText(r.x, r.y, r.w, r.h);
            break;
    }
    SyncControlWidget(widget, control);
    return widget;
}

void SyncControlWidget(Fl_Widget* widget, const DialogControl& control) {
    const PixelRect& r = control.rect;
    // Each property is written only when it differs, so a repeated sync with an unchanged record
    // causes no redraw.
    if (widget->x() != r.x || widget->y() != r.y || widget->w() != r.w || widget->h() != r.h) {
        widget->resize(r.x, r.y, r.w, r.h);
        // The whole window is redrawn so that the widget's old area is repainted as well.
        if (widget->window()) widget->window()->redraw();
    }
    if (control.kind == ControlKind::kEdit) {
        auto* input = static_cast<Fl_Input*>(widget);
        const std::string utf8 = platform::Latin1ToUtf8(control.text);
        // The text is set only when it changed, so repeated syncs leave the field alone while the
        // user types.
        if (utf8 != input->value()) input->value(utf8.c_str());
    } else if (control.kind != ControlKind::kCheckList && control.kind != ControlKind::kProgress &&
               control.kind != ControlKind::kPicture) {
        const std::string label = WidgetLabel(control.text);
        // A widget with no label yet counts as changed. copy_label makes the widget keep its own
        // copy of the text.
        if (!widget->label() || label != widget->label()) {
            widget->copy_label(label.c_str());
            widget->redraw();
        }
    }
    if (control.kind == ControlKind::kCheckBox)
        static_cast<Fl_Button*>(widget)->value(control.checked ? 1 : 0);
    if (control.visible && !widget->visible()) widget->show();
    if (!control.visible && widget->visible()) widget->hide();
    if (control.enabled && !widget->active()) widget->activate();
    if (!control.enabled && widget->active()) widget->deactivate();
}

const Fl_RGB_Image* InstallerIcon() {
    // A disc above an open box, in the system's 16 colours.
    static std::array<unsigned char, 32 * 32 * 4> pixels = [] {
        std::array<unsigned char, 32 * 32 * 4> p{};
        auto put = [&](int x, int y, unsigned char r, unsigned char g, unsigned char b) {
            unsigned char* d = &p[size_t(y * 32 + x) * 4];
            d[0] = r;
            d[1] = g;
            d[2] = b;
            d[3] = 255;
        };
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // The disc is centred at (16, 11). A distance squared of up to 4 gives the black
                // centre, up to 9 a white ring, and up to 100 (radius 10) the grey disc.
                const int dx = x - 16, dy = y - 11, d2 = dx * dx + dy * dy;
                if (d2 <= 100) {
                    if (d2 <= 4)
                        put(x, y, 0, 0, 0);
                    else if (d2 <= 9)
                        put(x, y, 255, 255, 255);
                    else
                        put(x, y, 192, 192, 192);
                } else if (y >= 18 && y <= 29 && x >= 4 && x <= 27) {
                    const bool edge = y == 18 || y == 29 || x == 4 || x == 27;
                    if (edge)
                        put(x, y, 0, 0, 0);
                    else
                        put(x, y, 128, 128, 0);
                }
            }
        return p;
    }();
    // The image points into the static array, so the array has to live as long as the image does.
    static const Fl_RGB_Image icon(pixels.data(), 32, 32, 4);
    return &icon;
}

void KeepAbove(Fl_Window* window, Fl_Window* owner) {
    // fl_xid gives a window id only after the window is shown, which is why both windows are
    // checked first.
    if (window && owner && window->shown() && owner->shown())
        XSetTransientForHint(fl_display, fl_xid(window), fl_xid(owner));
}

}  // namespace installer
