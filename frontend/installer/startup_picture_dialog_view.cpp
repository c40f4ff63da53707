/*
 * Shows the start-up picture modally. The picture file is loaded into a display surface, the
 * dialog record grows to the picture's size, and an FLTK window is built from that record and
 * blits the surface into the picture area. From then on the window owns the surface and frees it
 * when destroyed, so the surface lives exactly as long as the window.
 */
#include "frontend/installer/startup_picture_dialog_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <memory>

#include "Libs/Orbenlib/bitmap_window.h"
#include "Libs/Orbenlib/picture_file.h"
#include "frontend/common/dialog_units.h"
#include "frontend/common/child_wait.h"
#include "frontend/installer/installer_widgets.h"
#include "frontend/installer/startup_picture_dialog.h"

namespace installer {
namespace {

// The picture area draws nothing of its own: the dialog paints the picture
// into it.
class CBitmapStatic : public Fl_Widget {
public:
    CBitmapStatic(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) { box(FL_NO_BOX); }
    void draw() override {}
};

class CStartupBitmapDlg : public Fl_Double_Window {
public:
    CStartupBitmapDlg(const StartupPictureDialog& model, DisplaySurface* surface)
        : Fl_Double_Window(model.X(), model.Y(), model.Width(), model.Height()), surface_(surface) {
        const PixelRect area = model.Control(kIdPictureArea).rect;
        area_ = new CBitmapStatic(area.x, area.y, area.w, area.h);
        check_ = static_cast<Fl_Button*>(MakeControlWidget(model.Control(kIdDontShowAgain)));
        ok_ = static_cast<Fl_Button*>(MakeControlWidget(model.Control(kIdOk)));
        // end() closes the window's group, so widgets made later are not added to it.
        end();
        ok_->callback(Pressed, this);
        // Closing by the window manager or Escape goes to Closed instead of the default hide, so
        // the result is recorded.
        callback(Closed, this);
    }
    ~CStartupBitmapDlg() override { GDIBM_FreeSurface(surface_); }

    void draw() override {
        Fl_Double_Window::draw();
        // The picture is blitted after the normal drawing, over the background at the picture
        // area's corner.
        GDIBM_Blit(area_->x(), area_->y(), surface_);
    }

    // 1 for OK, 2 for any other close. It stays 0 when the wait ends because quitting was
    // requested.
    int result = 0;
    bool Ticked() const { return check_->value() != 0; }

private:
    static void Pressed(Fl_Widget*, void* data) { static_cast<CStartupBitmapDlg*>(data)->End(1); }
    static void Closed(Fl_Widget*, void* data) { static_cast<CStartupBitmapDlg*>(data)->End(2); }
    void End(int answer) {
        result = answer;
        hide();
    }

    DisplaySurface* surface_;
    CBitmapStatic* area_;
    Fl_Button* check_;
    Fl_Button* ok_;
};

}  // namespace

int RunStartupPictureDialog(const std::string& picture, bool& ticked, Fl_Window* owner) {
    DisplaySurface* surface = LoadSurfaceFromFile(picture.c_str(), 0);
    // Nothing has been created yet, so the caller gets -1 and no dialog appears.
    if (!surface) return -1;
    StartupPictureDialog model(frontend::FltkTextMeasurer());
    ScreenArea screen;
    Fl::screen_work_area(screen.x, screen.y, screen.w, screen.h);
    // The window is not built until the model has taken the picture's size and been centred on the
    // screen's work area.
    model.FitPicture(surface->width, surface->height, screen);
    auto dialog = std::make_unique<CStartupBitmapDlg>(model, surface);
    dialog->set_modal();
    dialog->show();
    // Called after show(), because KeepAbove does nothing for a window that is not shown.
    KeepAbove(dialog.get(), owner);
    while (dialog->shown() && !frontend::QuitRequested()) Fl::wait(frontend::kQuitCheckSeconds);
    ticked = dialog->Ticked();
    // The unique_ptr destroys the window on return, and that frees the surface.
    return dialog->result;
}

}  // namespace installer
