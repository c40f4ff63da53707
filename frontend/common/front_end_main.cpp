#include "frontend/common/front_end_main.h"

#include <cstdio>

#include "frontend/common/child_wait.h"
#include "platform/dialog_sink.h"
#include "platform/fltk_dialog.h"
#include "platform/latin1_text.h"
#include "platform/program_identity.h"

namespace frontend {

bool StartFrontEnd(int argc, char** argv) {
    // First of all: a quit request from here on ends the program in order,
    // never by the signal's default action.
    InstallQuitHandlers();
    platform::SetProgramPath(argc > 0 ? argv[0] : "");
    if (!platform::OpenFltkDisplay()) {
        std::fprintf(stderr, "%s: cannot open the display\n", platform::ProgramBaseName().c_str());
        return false;
    }
    platform::SetDialogSink(platform::ShowFltkDialog);
    return true;
}

std::string FltkText(std::string_view optionsText) {
    return platform::Latin1ToUtf8(optionsText);
}

}  // namespace frontend
