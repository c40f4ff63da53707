// What both of the registration program's FLTK dialogs use: word-wrapped
// static texts, labels from options texts, boxes placed from the layouts,
// and a modal loop.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <string>
#include <string_view>

#include "frontend/register/dialog_layout.h"

namespace frontend::startup {

// A static text: drawn word-wrapped from its top-left corner, no symbols.
class StaticText : public Fl_Widget {
public:
    StaticText(int x, int y, int w, int h, std::string utf8Text);
    void draw() override;

private:
    std::string text_;
};

// A dialog's default button: Enter presses it wherever the focus is. Drawn
// as any button, so that its caption has the whole of its measured width.
class DefaultButton : public Fl_Button {
public:
    DefaultButton(int x, int y, int w, int h, const char* label = nullptr) : Fl_Button(x, y, w, h, label) {}
    int handle(int event) override;
};

// An options text (Latin-1) as a widget label: UTF-8, "@" shown as itself;
// "&" marks the key as in the system's captions.
std::string WidgetLabel(std::string_view optionsText);

// The widget gets the box's place and size; a label in the dialogs' font.
void PlaceWidget(Fl_Widget* widget, const Box& box);
void UseDialogLabelFont(Fl_Widget* widget);

// Shows window modally, the focus on focus, until ended is set, the window
// is hidden or the program is asked to quit.
void RunModalWindow(Fl_Window* window, Fl_Widget* focus, const bool& ended);

}  // namespace frontend::startup
