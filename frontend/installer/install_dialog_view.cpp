/*
 * Puts the install dialog record on screen as an FLTK window with one widget per record control.
 * Every widget routes through one static callback to OnControl, which turns widget activity into
 * the owner's InstallDialogEvents. The record stays the source of truth. Sync copies its size,
 * title and controls into the widgets, and edits to the folder field are written back into the
 * record. RunModal runs FLTK's event loop until End, until the window closes, or until a quit
 * request arrives.
 */
#include "frontend/installer/install_dialog_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Native_File_Chooser.H>

#include "frontend/common/child_wait.h"
#include "frontend/installer/installer_widgets.h"
#include "platform/latin1_text.h"

namespace installer {

InstallDialogWindow::InstallDialogWindow(InstallDialog& model, InstallDialogEvents events)
    : model_(model), events_(std::move(events)) {
    window_ = std::make_unique<Fl_Double_Window>(model_.Width(), model_.Height());
    for (const DialogControl& c : model_.Controls()) {
        Fl_Widget* widget = MakeControlWidget(c);
        // widgets_ maps control ids to widgets, for the lookups and pointer comparisons in
        // OnControl.
        widgets_[c.id] = widget;
        widget->callback(ControlCallback, this);
    }
    window_->end();
    // These casts require that MakeControlWidget builds a GroupCheckList for the check list and an
    // Fl_Input for the edit control.
    list_ = static_cast<GroupCheckList*>(widgets_[kIdGroupList]);
    folder_ = static_cast<Fl_Input*>(widgets_[kIdFolder]);
    // The window shares the callback. OnControl tells it apart from the controls by pointer and
    // treats it as a Cancel.
    window_->callback(ControlCallback, this);
    window_->icon(InstallerIcon());
    Sync();
}

InstallDialogWindow::~InstallDialogWindow() = default;

void InstallDialogWindow::Sync() {
    // syncing_ is set while widget values are written, so any callbacks those writes trigger are
    // ignored by OnControl instead of being reported as user actions.
    syncing_ = true;
    if (window_->w() != model_.Width() || window_->h() != model_.Height())
        window_->size(model_.Width(), model_.Height());
    const std::string title = WidgetLabel(model_.Title());
    // copy_label makes the window keep its own copy of the title, which is a local, and the label
    // is replaced only when it differs.
    if (!window_->label() || title != window_->label()) window_->copy_label(title.c_str());
    for (const DialogControl& c : model_.Controls()) SyncControlWidget(widgets_[c.id], c);
    window_->redraw();
    syncing_ = false;
}

void InstallDialogWindow::AddGroup(std::string_view name, bool checked, bool locked) {
    list_->AddItem(name, checked, locked);
}

void InstallDialogWindow::ClearGroups() {
    list_->ClearItems();
}

bool InstallDialogWindow::GroupChecked(int index) const {
    // The FLTK list counts items from 1 and the caller counts from 0, so index 0 is item 1.
    return list_->checked(index + 1) != 0;
}

int InstallDialogWindow::SelectedGroup() const {
    // A value() of 0, meaning no selection, gives -1.
    return list_->value() - 1;
}

std::string InstallDialogWindow::FolderText() const {
    // FLTK's UTF-8 text is converted to Latin-1 before it reaches the record or the owner.
    return platform::Utf8ToLatin1(folder_->value());
}

void InstallDialogWindow::RunModal() {
    ended_ = false;
    int x = 0, y = 0, w = 0, h = 0;
    Fl::screen_work_area(x, y, w, h);
    // The window is centred in the work area. For example, a 1920x1040 area at (0,0) and a 400x300
    // window give (760,370).
    window_->position(x + (w - window_->w()) / 2, y + (h - window_->h()) / 2);
    window_->show();
    widgets_[kIdOk]->take_focus();
    // A quit request (SIGTERM, SIGINT, SIGHUP) ends the dialog too; the wait is cut
    // into slices so that a signal between the check and the wait is seen.
    while (!ended_ && window_->shown() && !frontend::QuitRequested()) Fl::wait(frontend::kQuitCheckSeconds);
}

bool InstallDialogWindow::Shown() const {
    return window_->shown();
}

void InstallDialogWindow::Hide() {
    window_->hide();
}

void InstallDialogWindow::ControlCallback(Fl_Widget* widget, void* data) {
    static_cast<InstallDialogWindow*>(data)->OnControl(widget);
}

void InstallDialogWindow::OnControl(Fl_Widget* widget) {
    if (syncing_) return;
    auto fire = [](const std::function<void()>& event) {
        if (event) event();
    };
    if (widget == window_.get()) {
        // Escape and the close box are Cancel, unless Cancel is disabled.
        if (widgets_[kIdCancel]->active()) fire(events_.cancel);
        return;
    }
    if (widget == list_) {
        // A required group's box cannot be cleared.
        list_->RestoreLocked();
        list_->redraw();
        fire(events_.groupsChanged);
    } else if (widget == folder_) {
        // The typed text goes into the record before the event fires, so the owner reads the new
        // folder from the model.
        model_.Control(kIdFolder).text = FolderText();
        fire(events_.folderChanged);
    } else if (widget == widgets_[kIdBrowse]) {
        fire(events_.browse);
    } else if (widget == widgets_[kIdMoreLess]) {
        fire(events_.moreLess);
    } else if (widget == widgets_[kIdOk]) {
        fire(events_.ok);
    } else if (widget == widgets_[kIdCancel]) {
        fire(events_.cancel);
    }
}

std::string ChooseDestinationFolder(const std::string& startFolder) {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    chooser.title("Choose Destination Folder");
    if (!startFolder.empty()) chooser.directory(startFolder.c_str());
    // A non-zero show() result means the chooser was cancelled or failed, and a missing filename
    // is likewise treated as no choice.
    if (chooser.show() != 0 || !chooser.filename()) return {};
    return chooser.filename();
}

}  // namespace installer
