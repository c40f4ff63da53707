#include "devices/help_file.h"

#include <string>

#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/win_path.h"
#include "platform/window.h"

void OpenHelpFile(const char* helpFile) {
    if (!helpFile || !*helpFile) {
        platform::Beep();
        return;
    }
    // Only looked up (lstat), never opened, so that a FIFO cannot hold the
    // game up; a name too long for the file system is missing like any other.
    const std::string host = platform::HostPath(helpFile);
    if (!platform::PathExists(host) || platform::StartProgram({"xdg-open", host}) < 0) platform::Beep();
}
