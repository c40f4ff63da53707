// Copying one file of an installation with progress: the counters the
// progress dialog shows, the little it asks of that dialog, and the copy.
// The copy never writes through the target's name: the new bytes go to a
// new file beside the target and take its name only once they are complete
// and on the disk, so that a failed or cancelled copy leaves the old target
// as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// The bytes of the whole installation and of the copies made so far, and
// the flag the progress dialog's Cancel sets.
struct CopyProgress {
    uint64_t total = 0;
    uint64_t done = 0;
    bool abort = false;

    // Stores the total and zeroes the bytes done.
    void SetTotal(uint64_t bytes) {
        total = bytes;
        done = 0;
    }
    // done x 100 / total, at most 100; 100 for a total of 0.
    int Position() const;
};

// What a copy tells the progress dialog.
class CopyView {
public:
    virtual ~CopyView() = default;
    // The file being copied ("From:" and "To:").
    virtual void ShowCopyFiles(std::string_view source, std::string_view target) = 0;
    // The progress bar's position, 0 to 100.
    virtual void SetProgressPosition(int position) = 0;
    // Handles the waiting events (repainting, the progress dialog's Cancel).
    virtual void Pump() = 0;
};

enum CopyResult : int {
    kCopied = 0,
    kCopyFailed = 1,
    kCopyCancelled = 2,
};

// Bytes read and written at a time.
inline constexpr size_t kCopyBlockBytes = 0x20000;

// Copies source to target (Windows-style texts). A new file beside the
// target is written in blocks of kCopyBlockBytes, with the counters, the
// position and a pump after each; at the end it gets the source's access and
// modification times, reaches the disk and is renamed over the target (a
// link of that name is replaced, never followed). With perFileTotal the total
// becomes the source's size. The abort flag is cleared first and looked at
// before each block. kCopyFailed when the source cannot be read, the new
// file cannot be made or written, or the rename fails; kCopyCancelled on
// abort; either way the new file is gone and the target is untouched.
// Unfinished new files of the same target that a killed copy left are
// removed first. The host folder of a target that was written is appended
// to foldersWritten (when given), for SyncFolders. The target is written
// only through its folder as OpenFolderBelow opens it below destination
// (the target's own folder when none is given): a link among the folders
// below the destination fails the copy before anything is made.
int CopyFileWithProgress(std::string_view source, std::string_view target, bool perFileTotal,
                         CopyProgress& progress, CopyView& view,
                         std::vector<std::string>* foldersWritten = nullptr, std::string_view destination = {});

// Syncs each host folder once, so that the names given in them reach the
// disk.
void SyncFolders(const std::vector<std::string>& hostFolders);

}  // namespace installer
