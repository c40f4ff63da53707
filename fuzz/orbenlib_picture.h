// What the picture loaders' fuzz targets share: the input as a file in
// memory (memfd_create), named through a link in a private folder whose
// name carries the extension that picks the loader, so that the loader
// opens it by path as it opens a file on a disc.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Libs/Orbenlib/picture_file.h"
#include "Libs/Orbenlib/toolmem.h"

namespace fuzzkit {

// The largest block a fuzzed picture may have: far above any real menu
// picture, far below what would make one input take seconds.
inline constexpr size_t kLargestBlock = size_t{64} << 20;

class MemoryPicture {
public:
    explicit MemoryPicture(const char* name) {
        // A header may name a picture of gigabytes; the loaders must then
        // take their failure path, which a fuzzer reaches faster this way.
        TOOLMEM_LimitBlockSize(kLargestBlock);
        fd_ = memfd_create("picture", 0);
        if (fd_ < 0) std::abort();
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("orbenlib_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        path_ = (dir / name).string();
        std::filesystem::remove(path_);
        std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd_), path_);
    }

    // Loads the bytes through LoadPictureFile; every block made must be
    // gone again afterwards.
    void Load(const uint8_t* data, size_t size) {
        if (ftruncate(fd_, 0) != 0) std::abort();
        for (size_t done = 0; done < size;) {
            const ssize_t n = pwrite(fd_, data + done, size - done, off_t(done));
            if (n <= 0) std::abort();
            done += size_t(n);
        }
        if (RawPicture* pic = LoadPictureFile(path_.c_str())) {
            // Read every pixel through the palette: the sanitizers catch a
            // bitmap smaller than it says.
            volatile uint32_t sum = 0;
            for (int i = 0; i < pic->bitmap->size; ++i) sum = sum + pic->palette->rgb[pic->bitmap->pixels[i] * 3];
            RAWPICT_Free(pic);
        }
        if (!TOOLMEM_LiveSources().empty()) std::abort();
    }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace fuzzkit
