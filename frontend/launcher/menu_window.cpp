#include "frontend/launcher/menu_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "Libs/Orbenlib/bitmap_window.h"
#include "Libs/Orbenlib/picture_file.h"
#include "frontend/common/front_end_main.h"
#include "frontend/launcher/launcher_resources.h"

namespace launcher {

// The client area: the bitmap window, with the mouse handed to the model.
class MenuPicture final : public BitmapWnd {
public:
    MenuPicture(int w, int h, std::function<void()> firstDrawn)
        : BitmapWnd(0, 0, w, h), firstDrawn_(std::move(firstDrawn)) {}
    ~MenuPicture() override { Fl::remove_timeout(RunFirstDrawn, this); }
    void Attach(Menu* menu) { menu_ = menu; }

protected:
    int handle(int event) override {
        if (!menu_) return BitmapWnd::handle(event);
        switch (event) {
            case FL_ENTER:
            case FL_MOVE:
            case FL_DRAG:
                menu_->MouseMove(Fl::event_x() - x(), Fl::event_y() - y());
                return 1;
            case FL_PUSH:
                if (Fl::event_button() == FL_LEFT_MOUSE) menu_->ButtonDown(Fl::event_x() - x(), Fl::event_y() - y());
                // Taking the press makes the release come here wherever it is.
                return 1;
            case FL_RELEASE:
                if (Fl::event_button() == FL_LEFT_MOUSE) menu_->ButtonUp(Fl::event_x() - x(), Fl::event_y() - y());
                return 1;
            default:
                return BitmapWnd::handle(event);
        }
    }
    void draw() override {
        BitmapWnd::draw();
        // The first time, once this picture has gone to the screen: the
        // timeout runs after FLTK's flush.
        if (firstDrawn_ && !firstDrawnQueued_) {
            firstDrawnQueued_ = true;
            Fl::add_timeout(0, RunFirstDrawn, this);
        }
    }

private:
    static void RunFirstDrawn(void* data) {
        auto* self = static_cast<MenuPicture*>(data);
        const std::function<void()> once = std::move(self->firstDrawn_);
        self->firstDrawn_ = nullptr;
        once();
    }

    Menu* menu_ = nullptr;
    std::function<void()> firstDrawn_;
    bool firstDrawnQueued_ = false;
};

MenuWindow::MenuWindow(std::function<void()> firstDrawn) : title_(kDefaultTitle) {
    // FLTK makes no window of 0 x 0: the first screen sizes it before it shows.
    window_ = std::make_unique<Fl_Window>(1, 1);
    window_->begin();
    picture_ = new MenuPicture(1, 1, std::move(firstDrawn));
    window_->end();
    window_->resizable(nullptr);
    window_->label(title_.c_str());
    // The close box closes the menu.
    window_->callback([](Fl_Widget*, void* self) { static_cast<MenuWindow*>(self)->Close(); }, this);
}

MenuWindow::~MenuWindow() = default;

void MenuWindow::Attach(Menu* menu) {
    picture_->Attach(menu);
}

void MenuWindow::Centre() {
    // The frame the window manager adds, once the window has one: its side
    // borders equal, the rest of its height above the client area.
    const int frameW = window_->shown() ? window_->decorated_w() - window_->w() : 0;
    const int frameH = window_->shown() ? window_->decorated_h() - window_->h() : 0;
    const int outerW = window_->w() + frameW;
    const int outerH = window_->h() + frameH;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Fl::screen_xywh(sx, sy, sw, sh, 0);
    window_->position(sx + (sw - outerW) / 2 + frameW / 2, sy + (sh - outerH) / 2 + (frameH - frameW / 2));
}

void MenuWindow::Show() {
    window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());
    window_->show();
    Centre();
}

MenuView::PictureResult MenuWindow::ShowPicture(const std::string& path) {
    DisplaySurface* surface = LoadSurfaceFromFile(path.c_str(), 0);
    if (!surface) return PictureResult::kNotLoaded;
    if (!SetBitmapWndSurface(picture_, surface, 1)) {
        GDIBM_FreeSurface(surface);
        return PictureResult::kNotAttached;
    }
    const int w = surface->width;
    const int h = surface->height;
    picture_->resize(0, 0, w, h);
    window_->size_range(w, h, w, h);
    window_->size(w, h);
    Centre();
    window_->redraw();
    return PictureResult::kShown;
}

void MenuWindow::SetTitle(std::string_view title) {
    title_ = frontend::FltkText(title);
    window_->label(title_.c_str());
}

void MenuWindow::SetCursor(int id) {
    ShowLauncherCursor(*window_, id);
}

void MenuWindow::SetWaitCursor() {
    ShowWaitCursor(*window_);
}

void MenuWindow::SetEnabled(bool enabled) {
    if (enabled)
        picture_->activate();
    else
        picture_->deactivate();
}

void MenuWindow::SetVisible(bool visible) {
    if (visible && !closed_)
        window_->show();
    else
        window_->hide();
    Fl::flush();
}

void MenuWindow::DropQueuedClicks() {
    if (!window_->shown()) return;
    // The clicks Xlib has read from the server but FLTK has not yet taken.
    XEvent event;
    const ::Window xid = fl_xid(window_.get());
    while (XCheckTypedWindowEvent(fl_display, xid, ButtonPress, &event) ||
           XCheckTypedWindowEvent(fl_display, xid, ButtonRelease, &event)) {
    }
}

void MenuWindow::Close() {
    closed_ = true;
    window_->hide();
}

}  // namespace launcher
