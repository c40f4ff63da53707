// The install dialog on the screen: an FLTK window whose widgets mirror the
// dialog record (install_dialog.h), the group check list, and the dialog's
// events handed to its owner.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/installer/install_dialog.h"

class Fl_Input;

namespace installer {

class GroupCheckList;

// What the dialog's controls ask of its owner.
struct InstallDialogEvents {
    std::function<void()> groupsChanged;  // a selection change, a double click or a tick
    std::function<void()> folderChanged;  // the folder field's text changed
    std::function<void()> browse;
    std::function<void()> moreLess;
    std::function<void()> ok;
    std::function<void()> cancel;  // Cancel, Escape or the close box
};

class InstallDialogWindow {
public:
    // The window for the record, not yet shown; model must outlive it.
    InstallDialogWindow(InstallDialog& model, InstallDialogEvents events);
    ~InstallDialogWindow();
    InstallDialogWindow(const InstallDialogWindow&) = delete;
    InstallDialogWindow& operator=(const InstallDialogWindow&) = delete;

    // Puts the record (size, title, every control) into the window.
    void Sync();

    // The group list.
    void AddGroup(std::string_view name, bool checked, bool locked);
    void ClearGroups();
    bool GroupChecked(int index) const;  // index from 0
    int SelectedGroup() const;           // from 0; -1 when none

    // The folder field as the user left it.
    std::string FolderText() const;

    // Shows the window centred on the screen and handles events until End.
    void RunModal();
    void End() { ended_ = true; }
    bool Shown() const;
    void Hide();

    Fl_Double_Window* Window() { return window_.get(); }

private:
    static void ControlCallback(Fl_Widget* widget, void* data);
    void OnControl(Fl_Widget* widget);

    InstallDialog& model_;
    InstallDialogEvents events_;
    std::unique_ptr<Fl_Double_Window> window_;
    std::map<int, Fl_Widget*> widgets_;
    GroupCheckList* list_ = nullptr;
    Fl_Input* folder_ = nullptr;
    bool ended_ = false;
    bool syncing_ = false;
};

// The folder chooser: FLTK's native chooser for folders, titled "Choose
// Destination Folder", starting in startFolder (a host path; none when
// empty). The chosen host folder; empty when cancelled.
std::string ChooseDestinationFolder(const std::string& startFolder);

}  // namespace installer
