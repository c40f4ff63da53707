// The copy progress dialog on the screen: modeless above the install dialog
// while files are copied; its Cancel (or Escape) raises the abort flag the
// copy looks at before each block.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <memory>
#include <string_view>

#include "frontend/installer/copy_progress_dialog.h"

class Fl_Progress;

namespace installer {

class CopyProgressWindow {
public:
    // Shown at once, centred over owner (when given) and kept above it.
    CopyProgressWindow(Fl_Window* owner, bool& abortFlag);
    ~CopyProgressWindow();
    CopyProgressWindow(const CopyProgressWindow&) = delete;
    CopyProgressWindow& operator=(const CopyProgressWindow&) = delete;

    void ShowFiles(std::string_view source, std::string_view target);
    void SetPosition(int position);

    const CopyProgressDialog& Model() const { return model_; }
    Fl_Window* Window() const { return window_.get(); }

private:
    void Sync();

    CopyProgressDialog model_;
    bool& abort_;
    std::unique_ptr<Fl_Double_Window> window_;
    Fl_Widget* from_ = nullptr;
    Fl_Widget* to_ = nullptr;
    Fl_Progress* progress_ = nullptr;
};

}  // namespace installer
