#include "SrcPWin/dialogs.h"

#include <cstdarg>
#include <cstdio>

#include "platform/dialog_sink.h"

namespace {

struct DialogTemplate {
    int id;
    const char* caption;
    const char* format;  // one "%s"
};

// The numbered dialogs that report errors, with their captions and texts.
constexpr DialogTemplate kDialogs[] = {
    {104, "File Problem", "Cannot open file '%s'."},
    {106, "File Problem", "Error reading file '%s'.  Trying again?"},
    {111, "Memory Problem",
     "There was not enough free memory to run the game.  Please quit any other programs currently running and "
     "try again."},
    {112, "Internal Error", "Error: %s"},
    {113, "Internal Warning", "Warning: %s"},
};

}  // namespace

int ShowErrorDialog(int id, const char* text) {
    const DialogTemplate* t = nullptr;
    for (const DialogTemplate& d : kDialogs)
        if (d.id == id) t = &d;
    char body[1024];
    if (t) {
        std::snprintf(body, sizeof body, t->format, text ? text : "");
    } else {
        std::snprintf(body, sizeof body, "%s", text ? text : "");
    }
    return platform::ShowDialog({id, t ? t->caption : "Message", body, 0});
}

void MessageBoxPrintf(const char* format, ...) {
    char text[260];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    platform::ShowDialog({0, "Message", text, 1});
}
