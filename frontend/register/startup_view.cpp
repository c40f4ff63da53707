/*
 * Shows the start-up dialog and opens the registration address. ShowStartupDialog builds an FLTK
 * window from a template layout sized to the screen, loads the optional picture, and then builds
 * the StartupDialog model with that picture's size. Every callback gets one StartupSession through
 * its user-data pointer. OnCheck and OnReg pass events to the model and then call Apply to move
 * the widgets to the model's new layout. OK or the close box sets `ended`, which stops
 * RunModalWindow, and then the model gets OnDestroy.
 */
#include "frontend/register/startup_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>

#include <optional>
#include <string>

#include "Libs/Orbenlib/bitmap_window.h"
#include "Libs/Orbenlib/picture_file.h"
#include "frontend/common/dialog_units.h"
#include "frontend/common/shell_open.h"
#include "frontend/register/register_widgets.h"
#include "platform/process.h"

namespace frontend::startup {
namespace {

// Lives on ShowStartupDialog's stack, so callbacks may only run during its modal loop.
struct StartupSession {
    StartupDialog* model = nullptr;
    const Opener* open = nullptr;
    Fl_Window* window = nullptr;
    BitmapWnd* picture = nullptr;
    Fl_Check_Button* check = nullptr;
    Fl_Button* reg = nullptr;
    Fl_Button* ok = nullptr;
    int screenX = 0, screenY = 0;
    std::string regLabel, okLabel;
    bool ended = false;
};

// The widgets follow the model's layout.
void Apply(StartupSession* s) {
    // Layout coordinates are relative to the screen's work area, so the screen origin is added,
    // e.g. screen at (1920, 0) and dialog.x 300 gives 2220.
    const StartupLayout& l = s->model->Layout();
    s->window->resize(s->screenX + l.dialog.x, s->screenY + l.dialog.y, l.dialog.w, l.dialog.h);
    PlaceWidget(s->picture, l.picture);
    if (l.pictureShown)
        s->picture->show();
    else
        s->picture->hide();
    PlaceWidget(s->check, l.check);
    s->check->value(s->model->Ticked() ? 1 : 0);
    // FLTK's label() keeps only the pointer, so the text must live in the session and not in a
    // temporary.
    s->regLabel = WidgetLabel(l.regText);
    s->reg->label(s->regLabel.c_str());
    PlaceWidget(s->reg, l.reg);
    if (l.regShown)
        s->reg->show();
    else
        s->reg->hide();
    s->okLabel = WidgetLabel(l.okText);
    s->ok->label(s->okLabel.c_str());
    PlaceWidget(s->ok, l.ok);
    s->window->redraw();
}

void OnCheck(Fl_Widget*, void* data) {
    auto* s = static_cast<StartupSession*>(data);
    s->model->OnCheckBox(s->check->value() != 0);
    Apply(s);
}

void OnReg(Fl_Widget*, void* data) {
    auto* s = static_cast<StartupSession*>(data);
    s->model->OnRegButton(*s->open);
    Apply(s);
}

void OnOk(Fl_Widget*, void* data) {
    auto* s = static_cast<StartupSession*>(data);
    // The tick is passed again, so the model holds the box's state at the moment OK ends the
    // dialog.
    s->model->OnCheckBox(s->check->value() != 0);
    s->ended = true;
}

void OnClose(Fl_Widget*, void* data) {
    // Closing does not re-read the box; the model keeps the last state that OnCheck reported.
    static_cast<StartupSession*>(data)->ended = true;
}

}  // namespace

void ShowStartupDialog(const RegisterProgram& program, const Opener& open) {
    const TextMeasurer& m = FltkTextMeasurer();
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Fl::screen_xywh(sx, sy, sw, sh);
    const StartupLayout t = StartupTemplate(m, sw, sh);

    Fl_Double_Window window(sx + t.dialog.x, sy + t.dialog.y, t.dialog.w, t.dialog.h, "");
    auto* picture = new BitmapWnd(t.picture.x, t.picture.y, t.picture.w, t.picture.h);
    std::optional<TextSize> pictureSize;
    // If the file fails to load or the bitmap window refuses the surface, pictureSize stays empty;
    // a refused surface is freed here.
    if (const std::string path = StartupPicturePath(program); !path.empty()) {
        if (DisplaySurface* surface = LoadSurfaceFromFile(path.c_str(), 0)) {
            if (SetBitmapWndSurface(picture, surface, 1))
                pictureSize = TextSize{surface->width, surface->height};
            else
                GDIBM_FreeSurface(surface);
        }
    }
    // The model is built after the picture load because its layout needs the picture's size.
    StartupDialog model(program, m, pictureSize, sw, sh);

    StartupSession s;
    s.model = &model;
    s.open = &open;
    s.window = &window;
    s.picture = picture;
    s.screenX = sx;
    s.screenY = sy;
    // Held until the function returns, because the check button keeps the label's pointer.
    const std::string checkLabel = WidgetLabel(kDontShowAgainText);
    s.check = new Fl_Check_Button(t.check.x, t.check.y, t.check.w, t.check.h, checkLabel.c_str());
    s.reg = new Fl_Button(t.reg.x, t.reg.y, t.reg.w, t.reg.h);
    s.ok = new DefaultButton(t.ok.x, t.ok.y, t.ok.w, t.ok.h);
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(s.check), static_cast<Fl_Widget*>(s.reg),
                         static_cast<Fl_Widget*>(s.ok)})
        UseDialogLabelFont(w);
    s.check->callback(OnCheck, &s);
    s.reg->callback(OnReg, &s);
    s.ok->callback(OnOk, &s);
    window.callback(OnClose, &s);
    window.end();
    Apply(&s);
    RunModalWindow(&window, s.ok, s.ended);
    // Called only after the loop, when no callback can change the model any more.
    model.OnDestroy();
}

bool OpenRegistrationAddress(std::string_view target) {
    const int pid = ShellOpen(target, "");
    bool running = false;
    const bool opened = OpenedWithoutFailure(pid, &running);
    // A child that is still running is left to go on rather than waited for; the result tells only
    // whether the open succeeded.
    if (running) platform::LeaveChild(pid);
    return opened;
}

}  // namespace frontend::startup
