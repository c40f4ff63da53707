#include "platform/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows_dir.h"

namespace platform {
namespace {

// What a copy that wants the other one raised sends after connecting.
constexpr char kRaiseByte = 'R';

// Names longer than this go into the socket's name as a digest.
constexpr size_t kLongestPlainName = 40;

// Connections kept waiting for their byte at most; the oldest goes first.
constexpr size_t kMostPending = 16;

struct InstanceState {
    int listener = -1;
    std::vector<int> pending;  // accepted connections whose byte has not come yet
    int requests = 0;          // raise requests not taken yet
};

InstanceState g_instance;

// An abstract socket address (no file in the file system): the name, the
// user and a digest of the settings folder.
socklen_t MakeAddress(std::string_view name, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::string shown(name);
    if (shown.size() > kLongestPlainName) {
        char digest[24];
        std::snprintf(digest, sizeof digest, "#%zx", std::hash<std::string_view>{}(name));
        shown = digest;
    }
    char text[96];
    std::snprintf(text, sizeof text, "brelt-%s-%u-%zx", shown.c_str(), static_cast<unsigned>(getuid()),
                  std::hash<std::string>{}(WindowsDirectory()));
    size_t length = std::strlen(text);
    std::memcpy(address->sun_path + 1, text, length);  // sun_path[0] stays 0: abstract
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// A connection to the copy holding name, or -1 when none does.
int Connect(std::string_view name) {
    sockaddr_un address;
    socklen_t length = MakeAddress(name, &address);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the peer runs as this user: the socket's name is no secret, and
// only the user's own programs may raise its window.
bool FromThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

}  // namespace

bool RaiseOtherInstance(std::string_view name) {
    int fd = Connect(name);
    if (fd < 0) return false;
    ssize_t sent;
    do sent = send(fd, &kRaiseByte, 1, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    close(fd);
    return true;
}

bool InstanceExists(std::string_view name) {
    int fd = Connect(name);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void ClaimInstance(std::string_view name) {
    if (g_instance.listener >= 0) return;
    sockaddr_un address;
    socklen_t length = MakeAddress(name, &address);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return;
    }
    g_instance.listener = fd;
}

void ReleaseInstance() {
    for (int fd : g_instance.pending) close(fd);
    g_instance.pending.clear();
    g_instance.requests = 0;
    if (g_instance.listener >= 0) close(g_instance.listener);
    g_instance.listener = -1;
}

bool TakeRaiseRequest() {
    if (g_instance.listener < 0) return false;
    for (int fd; (fd = accept4(g_instance.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
        if (!FromThisUser(fd)) {
            close(fd);
            continue;
        }
        if (g_instance.pending.size() == kMostPending) {
            close(g_instance.pending.front());
            g_instance.pending.erase(g_instance.pending.begin());
        }
        g_instance.pending.push_back(fd);
    }
    // Each connection either brings its byte (a request), or closes without
    // one (a look), or has sent nothing yet and is asked again next time.
    std::erase_if(g_instance.pending, [](int fd) {
        char byte = 0;
        ssize_t n = recv(fd, &byte, 1, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
        if (n == 1 && byte == kRaiseByte) ++g_instance.requests;
        close(fd);
        return true;
    });
    if (g_instance.requests == 0) return false;
    --g_instance.requests;
    return true;
}

}  // namespace platform
