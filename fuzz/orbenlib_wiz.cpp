// Reads arbitrary bytes as a whole image file (".WIZ") in memory: the
// pictures of states 0..3 (1..3 only of a "MULT" file: any other file's
// states are all state 0, and its large pictures would be made four times),
// and state 0 drawn mirrored both ways into a
// small bitmap for a few condition values of its composite entries. No
// input may crash, hang, read outside the file image or the bitmaps, or
// leave a block allocated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Libs/Orbenlib/toolmem.h"
#include "Libs/Orbenlib/wiz_image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A header may name a picture of gigabytes; its failure path is what
    // matters here, not filling the gigabytes. 4 MB (a 2048 x 2048 picture)
    // is far above any menu picture, and filling and freeing larger ones
    // took most of the run's time.
    TOOLMEM_LimitBlockSize(size_t{4} << 20);
    std::vector<uint8_t> input(data, data + size);  // a heap block of exactly the input's size
    const WizImageFile file{int32_t(input.size()), input.data()};
    volatile uint32_t sink = 0;
    const bool multi = size >= 4 && std::memcmp(data, "MULT", 4) == 0;
    for (int32_t state = 0; state < (multi ? 4 : 1); ++state) {
        RawPicture* pic = WIZIMAGE_GetPicture(&file, state, 255);
        if (!pic) continue;
        // A picture too large to read through is left unread: the
        // sanitizers watch every pixel the draw wrote.
        if (pic->bitmap->size <= (1 << 22))
            for (int32_t i = 0; i < pic->bitmap->size; ++i) sink = sink + pic->bitmap->pixels[i];
        RAWPICT_Free(pic);
    }
    RawBitmap* target = RAWBITM_New(37, 23);
    if (!target) std::abort();
    TOOLRECT clip;
    TOOLRECT_Set(&clip, 2, 1, 30, 20);
    for (const uint32_t value : {0u, 1u, 0x2Au, 0xFFFFFFFFu})
        WIZIMAGE_DrawState(target, &file, -3, 4, 0, &clip, 0x30, nullptr, value);
    RAWBITM_Free(target);
    if (!TOOLMEM_LiveSources().empty()) std::abort();
    return 0;
}
