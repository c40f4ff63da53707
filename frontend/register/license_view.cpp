/*
 * Builds and runs the licence dialog with FLTK. It lays the dialog out with the FLTK measurer and
 * the screen's size, creates the widgets at the layout's boxes, and waits in a modal loop until a
 * callback sets the session. The session is a local passed to every callback as user data. It is
 * declared before the window, so the window and its callbacks go first.
 */
#include "frontend/register/license_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include "frontend/common/dialog_units.h"
#include "frontend/register/register_widgets.h"
#include "platform/fltk_dialog.h"
#include "platform/latin1_text.h"

namespace frontend::startup {
namespace {

struct LicenseSession {
    bool ended = false;
    // Stays kReject unless the accept button fires, so a loop ended by a quit request answers
    // reject.
    LicenseAnswer answer = LicenseAnswer::kReject;
};

void Answer(LicenseSession* s, LicenseAnswer answer) {
    s->answer = answer;
    s->ended = true;
}

}  // namespace

LicenseAnswer ShowLicenseDialog(const RegisterProgram& program, const std::string& licenseFile) {
    const TextMeasurer& m = FltkTextMeasurer();
    int sx = 0, sy = 0, sw = 0, sh = 0;
    // The layout is relative to the screen; sx and sy are added so the window lands on this
    // screen's area.
    Fl::screen_xywh(sx, sy, sw, sh);
    LicenseLayout l = LicenseTemplate(m, sw, sh);
    FillLicenseText(l, program, licenseFile, m, sw, sh);

    LicenseSession session;
    const std::string title = platform::Latin1ToUtf8(l.title);
    Fl_Double_Window window(sx + l.dialog.x, sy + l.dialog.y, l.dialog.w, l.dialog.h, title.c_str());
    // Widgets made with new between the window's construction and end() become its children and
    // are deleted with it.
    new StaticText(l.prologue.x, l.prologue.y, l.prologue.w, l.prologue.h, platform::Latin1ToUtf8(l.prologueText));
    Fl_Text_Buffer buffer;
    buffer.text(l.licenseText.c_str());
    auto* text = new Fl_Text_Display(l.text.x, l.text.y, l.text.w, l.text.h);
    text->buffer(&buffer);
    text->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    // UseDialogFont sets FLTK's current font, which fl_font and fl_size read back for the display.
    platform::UseDialogFont();
    text->textfont(fl_font());
    text->textsize(fl_size());
    new StaticText(l.epilogue.x, l.epilogue.y, l.epilogue.w, l.epilogue.h, platform::Latin1ToUtf8(l.epilogueText));
    // The labels live in locals because Fl_Button keeps the pointer it is given.
    const std::string acceptLabel = WidgetLabel(l.acceptText), rejectLabel = WidgetLabel(l.rejectText);
    auto* accept = new Fl_Button(l.accept.x, l.accept.y, l.accept.w, l.accept.h, acceptLabel.c_str());
    auto* reject = new DefaultButton(l.reject.x, l.reject.y, l.reject.w, l.reject.h, rejectLabel.c_str());
    UseDialogLabelFont(accept);
    UseDialogLabelFont(reject);
    accept->callback([](Fl_Widget*, void* s) { Answer(static_cast<LicenseSession*>(s), LicenseAnswer::kAccept); },
                     &session);
    reject->callback([](Fl_Widget*, void* s) { Answer(static_cast<LicenseSession*>(s), LicenseAnswer::kReject); },
                     &session);
    // Escape and the close box.
    window.callback([](Fl_Widget*, void* s) { Answer(static_cast<LicenseSession*>(s), LicenseAnswer::kReject); },
                    &session);
    window.end();
    RunModalWindow(&window, text, session.ended);
    // The buffer is declared after the window and is destroyed before it; detaching it keeps the
    // display from referring to a destroyed buffer.
    text->buffer(nullptr);
    return session.answer;
}

}  // namespace frontend::startup
