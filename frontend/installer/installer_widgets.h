// The FLTK side of the installer's dialogs: a widget for each control of a
// dialog record, kept in step with it, the group check list, and the
// installer's icon.
#pragma once

#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <string>
#include <string_view>
#include <vector>

#include "frontend/installer/dialog_controls.h"

namespace installer {

// A label's text as FLTK draws it: Latin-1 made UTF-8, "@" doubled so that
// it is no symbol; "&" marks the underlined letter (Alt + letter), as the
// dialogs' labels have it.
std::string WidgetLabel(std::string_view text);

// Static text: wrapped within the control, from its top-left corner.
class PlainText : public Fl_Widget {
public:
    PlainText(int x, int y, int w, int h);
    void draw() override;
};

// A frame with its caption over its top edge.
class GroupFrame : public Fl_Widget {
public:
    GroupFrame(int x, int y, int w, int h);
    void draw() override;
};

// The list of component groups: a check box before each name. Locked items
// are drawn inactive, and a click that clears one ticks it again.
class GroupCheckList : public Fl_Check_Browser {
public:
    GroupCheckList(int x, int y, int w, int h);
    // Adds an item at the end.
    void AddItem(std::string_view text, bool checked, bool locked);
    void ClearItems();
    // Ticks every locked item that a click cleared; true when one was.
    bool RestoreLocked();
    bool Locked(int item) const;  // item from 1

protected:
    void item_draw(void* item, int x, int y, int w, int h) const override;

private:
    std::vector<bool> locked_;
};

// The widget for a control (FLTK's current group gets it), placed and
// labelled as the record says.
Fl_Widget* MakeControlWidget(const DialogControl& control);
// Puts the record's place, text, visibility, activity and check into the
// widget.
void SyncControlWidget(Fl_Widget* widget, const DialogControl& control);

// The installer's icon, 32 x 32.
const Fl_RGB_Image* InstallerIcon();

// Keeps window above owner (the window manager's transient hint); both
// must be shown.
void KeepAbove(Fl_Window* window, Fl_Window* owner);

}  // namespace installer
