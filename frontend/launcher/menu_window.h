// The start menu's window: a bordered, fixed-size FLTK window whose client
// area is a bitmap window showing the screen's picture; it hands the mouse to
// the menu model and does what the model asks of a window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frontend/launcher/menu_model.h"

class Fl_Window;

namespace launcher {

class MenuPicture;

class MenuWindow final : public MenuView {
public:
    // firstDrawn runs once, when the picture has first been drawn.
    explicit MenuWindow(std::function<void()> firstDrawn);
    ~MenuWindow() override;

    // The model the mouse goes to.
    void Attach(Menu* menu);
    // Shows the window (after the first screen has been loaded).
    void Show();
    // Whether the menu was closed.
    bool Closed() const { return closed_; }
    Fl_Window& Window() { return *window_; }

    PictureResult ShowPicture(const std::string& path) override;
    void SetTitle(std::string_view title) override;
    void SetCursor(int id) override;
    void SetWaitCursor() override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    void DropQueuedClicks() override;
    void Close() override;

private:
    void Centre();

    std::unique_ptr<Fl_Window> window_;
    MenuPicture* picture_ = nullptr;  // a child of window_
    std::string title_;
    bool closed_ = false;
};

}  // namespace launcher
