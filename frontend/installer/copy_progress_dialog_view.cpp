/*
 * Puts a CopyProgressDialog model on an FLTK window. The constructor makes one widget per model
 * control, keeps the From, To and progress widgets, and shows the window at once. ShowFiles and
 * SetPosition change the model first, and then Sync copies the model's texts and position onto
 * those widgets. Cancel, Escape and the close box only set the caller's abort flag; the window
 * stays until this object is destroyed.
 */
#include "frontend/installer/copy_progress_dialog_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Progress.H>

#include <string>

#include "frontend/common/dialog_units.h"
#include "frontend/installer/installer_widgets.h"

namespace installer {
namespace {

// data is the address of the abort flag that the constructor registered.
void RaiseAbort(Fl_Widget*, void* data) {
    *static_cast<bool*>(data) = true;
}

}  // namespace

CopyProgressWindow::CopyProgressWindow(Fl_Window* owner, bool& abortFlag)
    : model_(frontend::FltkTextMeasurer()), abort_(abortFlag) {
    int x = 0, y = 0, w = 0, h = 0;
    // Centres over the owner when it is shown, or else over the screen's work area. For example,
    // an owner at x 100 and 600 wide, with a dialog 300 wide, puts the dialog at x 250.
    if (owner && owner->shown()) {
        x = owner->x();
        y = owner->y();
        w = owner->w();
        h = owner->h();
    } else {
        Fl::screen_work_area(x, y, w, h);
    }
    window_ = std::make_unique<Fl_Double_Window>(x + (w - model_.Width()) / 2, y + (h - model_.Height()) / 2,
                                                 model_.Width(), model_.Height());
    window_->copy_label(std::string(kCopyProgressTitle).c_str());
    Fl_Widget* cancel = nullptr;
    for (const DialogControl& c : model_.Controls()) {
        Fl_Widget* widget = MakeControlWidget(c);
        if (c.id == kIdCopyFrom) from_ = widget;
        if (c.id == kIdCopyTo) to_ = widget;
        if (c.id == kIdCopyProgress) progress_ = static_cast<Fl_Progress*>(widget);
        if (c.id == kIdCancel) cancel = widget;
    }
    window_->end();
    // kTemplate has a kIdCancel entry, so cancel has been set by the loop.
    cancel->callback(RaiseAbort, &abort_);
    // Escape and the close box are Cancel too.
    window_->callback(RaiseAbort, &abort_);
    window_->show();
    KeepAbove(window_.get(), owner);
    cancel->take_focus();
    // Draws the window now, before the copy's first block.
    Fl::flush();
}

CopyProgressWindow::~CopyProgressWindow() {
    window_->hide();
}

void CopyProgressWindow::ShowFiles(std::string_view source, std::string_view target) {
    model_.ShowFiles(source, target);
    Sync();
}

void CopyProgressWindow::SetPosition(int position) {
    model_.SetPosition(position);
    Sync();
}

void CopyProgressWindow::Sync() {
    SyncControlWidget(from_, model_.Control(kIdCopyFrom));
    SyncControlWidget(to_, model_.Control(kIdCopyTo));
    // The bar is set only when the model's position differs from what it already shows.
    if (progress_->value() != float(model_.Position())) progress_->value(float(model_.Position()));
}

}  // namespace installer
