#include "frontend/installer/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "frontend/common/host_paths.h"
#include "frontend/installer/installer_paths.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"

namespace installer {
namespace {

std::string HostFolderOf(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hostPath.substr(0, slash);
}

std::string HostNameOf(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// The permissions a plain create gives under this program's umask.
mode_t PlainCreateMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

int CopyProgress::Position() const {
    if (total == 0) return 100;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(done) * 100 / total;
    return static_cast<int>(std::min<unsigned __int128>(scaled, 100));
}

int CopyFileWithProgress(std::string_view source, std::string_view target, bool perFileTotal,
                         CopyProgress& progress, CopyView& view, std::vector<std::string>* foldersWritten,
                         std::string_view destination) {
    const std::string sourceHost = frontend::HostPathOf(source);
    const std::string targetHost = frontend::HostPathOf(target);
    if (sourceHost.empty() || targetHost.empty()) return kCopyFailed;
    // The source must be a plain file, opened without waiting: a FIFO or a
    // device would hold the copy (and the dialog whose Cancel could end it)
    // before the first block. A plain file's reads come block by block with
    // the dialog pumped between them, so a slow disc never keeps Cancel
    // from acting for longer than one block.
    Descriptor in;
    in.fd = platform::FileOpen(sourceHost, platform::FileOpenMode::kRead);
    struct stat sourceStat;
    if (in.fd < 0 || ::fstat(in.fd, &sourceStat) != 0) return kCopyFailed;

    // The destination side: the target's folder, opened below the
    // destination without following a link (OpenFolderBelow), and every
    // name made or replaced in it reached through that descriptor's own
    // entry in /proc/self/fd, which names the folder opened and no path
    // that a link made later could redirect.
    std::string targetFolder;
    FolderOfPath(targetFolder, target);
    Descriptor folderFd;
    folderFd.fd = OpenFolderBelow(destination.empty() ? std::string_view(targetFolder) : destination, target,
                                  false);
    if (folderFd.fd < 0) return kCopyFailed;
    const std::string opened = "/proc/self/fd/" + std::to_string(folderFd.fd);
    const std::string folder = HostFolderOf(targetHost);
    const std::string name = HostNameOf(targetHost);
    const std::string targetInFolder = opened + "/" + name;

    // A copy killed before its rename left its new file; the name pattern
    // and the writer's lock tell such leftovers (the target's name is taken
    // as it stands: a link there is no folder to look into).
    platform::RemoveStaleReplacementsIn(opened, [&name](std::string_view of) { return of == name; });
    std::string temporary;
    int error = 0;
    Descriptor out;
    out.fd = platform::CreateReplacementFile(targetInFolder, &temporary, &error);
    if (out.fd < 0) return kCopyFailed;
    // The lock stays held through a second descriptor until the new file has
    // the target's name, so that no cleaner takes it for a leftover.
    Descriptor lock;
    lock.fd = ::fcntl(out.fd, F_DUPFD_CLOEXEC, 0);

    view.ShowCopyFiles(source, target);
    if (perFileTotal) progress.SetTotal(static_cast<uint64_t>(sourceStat.st_size));
    progress.abort = false;
    int result = kCopyFailed;
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyBlockBytes]);
    for (;;) {
        if (progress.abort) {
            result = kCopyCancelled;
            break;
        }
        ssize_t n = ::read(in.fd, buffer.get(), kCopyBlockBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !WriteAll(out.fd, buffer.get(), static_cast<size_t>(n))) break;
        progress.done += static_cast<uint64_t>(n);
        view.SetProgressPosition(progress.Position());
        view.Pump();
        if (n > 0) continue;
        // The end: the source's times (read now, after the reads that may
        // have moved its access time), plain permissions, the disk, the name.
        struct stat times;
        if (::fstat(in.fd, &times) != 0) break;
        const struct timespec stamps[2] = {times.st_atim, times.st_mtim};
        if (::futimens(out.fd, stamps) != 0 || ::fchmod(out.fd, PlainCreateMode()) != 0 ||
            ::fsync(out.fd) != 0)
            break;
        const int written = out.fd;
        out.fd = -1;
        if (::close(written) != 0) break;
        if (::rename(temporary.c_str(), targetInFolder.c_str()) != 0) break;
        result = kCopied;
        break;
    }
    if (result != kCopied) ::unlink(temporary.c_str());
    if (result == kCopied && foldersWritten) foldersWritten->push_back(folder);
    return result;
}

void SyncFolders(const std::vector<std::string>& hostFolders) {
    std::vector<std::string> folders = hostFolders;
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace installer
