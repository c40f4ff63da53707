#include "platform/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/windows_dir.h"

namespace platform {
namespace {

constexpr char kWindowClassName[] = "Brelt7";

int g_listener = -1;

// An abstract socket address (no file in the file system): the class name,
// the user and a digest of the settings folder.
socklen_t MakeAddress(sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    char name[96];
    std::snprintf(name, sizeof name, "brelt-%s-%u-%zx", kWindowClassName, static_cast<unsigned>(getuid()),
                  std::hash<std::string>{}(WindowsDirectory()));
    size_t length = std::strlen(name);
    std::memcpy(address->sun_path + 1, name, length);  // sun_path[0] stays 0: abstract
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

}  // namespace

bool RaiseOtherInstance() {
    sockaddr_un address;
    socklen_t length = MakeAddress(&address);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool found = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return found;
}

void ClaimInstance() {
    if (g_listener >= 0) return;
    sockaddr_un address;
    socklen_t length = MakeAddress(&address);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return;
    }
    g_listener = fd;
}

void ReleaseInstance() {
    if (g_listener >= 0) close(g_listener);
    g_listener = -1;
}

bool TakeRaiseRequest() {
    if (g_listener < 0) return false;
    int fd = accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace platform
