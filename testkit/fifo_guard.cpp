#include "testkit/fifo_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace testkit {

bool MakeFifo(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return ::mkfifo(path.c_str(), 0600) == 0;
}

struct FifoGuard::Sync {
    std::mutex mutex;
    std::condition_variable changed;
};

FifoGuard::FifoGuard(std::string path, std::chrono::milliseconds after)
    : path_(std::move(path)), after_(after), sync_(new Sync) {
    thread_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(sync_->mutex);
        if (sync_->changed.wait_for(lock, after_, [this] { return done_; })) return;
        // From then on, until the test is over: the writing end, opened
        // without waiting (it opens only while a reader waits in its open)
        // and closed at once, so the reader's open goes through and its
        // reads see the end of the file.
        do {
            lock.unlock();
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                freed_ = true;
                ::close(fd);
            }
            lock.lock();
        } while (!sync_->changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; }));
    });
}

FifoGuard::~FifoGuard() {
    {
        std::lock_guard<std::mutex> lock(sync_->mutex);
        done_ = true;
    }
    sync_->changed.notify_all();
    thread_.join();
    delete sync_;
}

}  // namespace testkit
