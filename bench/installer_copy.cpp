// The installer's copy of one large file from the page cache against a
// plain loop of 128 KB reads and writes with the same final fsync, in the
// same run. The pump does nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/target.h"
#include "frontend/common/host_paths.h"
#include "frontend/installer/file_copy.h"

namespace {

namespace fs = std::filesystem;

// Bytes counted per iteration for both rows; the source loop writes whole kCopyBlockBytes blocks
// until at least this many are written.
constexpr size_t kFileBytes = size_t{256} << 20;

// Every override is empty, so the copy's progress reports and pumping cost only the virtual calls.
class NoView : public installer::CopyView {
public:
    void ShowCopyFiles(std::string_view, std::string_view) override {}
    void SetProgressPosition(int) override {}
    void Pump() override {}
};

// The source, written once and read once so that it sits in the page cache.
const std::string& Source() {
    // Built on the first call only; the folder name carries the process id, and an atexit handler
    // removes the folder and both files when the process ends.
    static const std::string path = [] {
        const std::string folder = fs::temp_directory_path() / ("installer_copy_bench." + std::to_string(::getpid()));
        fs::create_directories(folder);
        // Static because atexit takes a function with no captures, so the handler reaches the
        // folder through this variable rather than capturing it.
        static std::string removed;
        removed = folder;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(removed, ec);
        });
        const std::string file = folder + "/source.dat";
        std::vector<char> block(installer::kCopyBlockBytes, 'x');
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (size_t done = 0; done < kFileBytes; done += block.size())
            if (::write(fd, block.data(), block.size()) < 0) break;
        ::close(fd);
        return file;
    }();
    return path;
}

std::string Target() {
    // The target sits beside the source, and both rows overwrite the same file.
    return fs::path(Source()).parent_path() / "target.dat";
}

// The copy must reach at least 0.8 times the plain loop's throughput, which
// runs first in the same run.
void BM_CopyFileWithProgress(benchmark::State& state) {
    const std::string source = frontend::WindowsText(Source());
    const std::string target = frontend::WindowsText(Target());
    NoView view;
    // Wall time over the whole loop divided by the iteration count gives seconds per copy, the
    // same measure the plain loop records.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        installer::CopyProgress progress;
        if (installer::CopyFileWithProgress(source, target, true, progress, view) != installer::kCopied)
            state.SkipWithError("copy failed");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(state.iterations());
    // A ratio of plain over copy seconds: for example, a plain loop of 0.2 s and a copy of 0.25 s
    // give 0.8, which just meets the target.
    const double plain = benchkit::ReferenceSeconds("plain loop");
    if (plain > 0 && seconds > 0)
        benchkit::ReportTargetAtLeast(state, "throughput_vs_plain", plain / seconds, 0.8);
    else
        state.SetLabel("throughput_vs_plain not measured (the plain loop did not run), target >= 0.8");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_PlainReadWriteLoop(benchmark::State& state) {
    std::vector<char> buffer(installer::kCopyBlockBytes);
    const std::string target = Target();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int in = ::open(Source().c_str(), O_RDONLY);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            // The loop stops at end of file (n == 0), on a read error, or on a short write.
            if (n <= 0 || ::write(out, buffer.data(), static_cast<size_t>(n)) != n) break;
        }
        ::fsync(out);
        ::close(out);
        ::close(in);
    }
    benchkit::RecordReference("plain loop", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                                                static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// The plain loop is registered first, so its reference is recorded before the copy row reads it;
// real time is used because the fsync waits on the disk.
BENCHMARK(BM_PlainReadWriteLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFileWithProgress)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
