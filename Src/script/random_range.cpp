#include "script/random_range.h"

namespace {

struct RandomState {
    uint32_t seed = 1;  // the runtime's seed before any seeding
};

RandomState g_random;

}  // namespace

void SeedRandom(uint32_t seed) { g_random.seed = seed; }

void ResetRandom() {
    g_random = RandomState{};
}

int32_t RandomNext() {
    g_random.seed = g_random.seed * 214013u + 2531011u;
    return static_cast<int32_t>((g_random.seed >> 16) & 0x7FFF);
}

int32_t RandomRange(int32_t low, int32_t high) {
    int64_t width = int64_t{high} - int64_t{low} + 1;
    if (width == 0) return low;
    int64_t r = RandomNext();
    // r is never negative, so the remainder is not either; a negative width
    // leaves the same remainder as its magnitude does.
    if (width < 0) width = -width;
    return static_cast<int32_t>(int64_t{low} + r % width);
}
