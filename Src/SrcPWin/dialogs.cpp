#include "SrcPWin/dialogs.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/dialog_sink.h"
#include "platform/file_system.h"
#include "platform/win_path.h"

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

bool IsBareDrive(const std::string& path) {
    return path.size() == 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

void MakeDirectoryPathText(const std::string& path) {
    if (IsBareDrive(path)) return;
    if (platform::MakeDirectory(platform::HostPath(path))) return;
    // The parent: the drive and the folders before the last component,
    // without a trailing separator.
    size_t cut = path.find_last_of("\\/");
    std::string parent;
    if (cut != std::string::npos)
        parent = path.substr(0, cut);
    else if (path.size() > 2 && path[1] == ':')
        parent = path.substr(0, 2);
    // Each step must shorten the path, so that a path with no parent left
    // (empty, a root, a bare name) ends the climb.
    if (parent.empty() || parent.size() >= path.size()) return;
    MakeDirectoryPathText(parent);
    platform::MakeDirectory(platform::HostPath(path));
}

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

void MakeDirectoryPath(const char* path) {
    MakeDirectoryPathText(path ? path : "");
}
