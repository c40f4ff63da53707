#include "world/scale_tables.h"

#include <algorithm>
#include <cstdint>

#include "store/globs.h"

namespace {

constexpr int64_t kMinScale = 1;
constexpr int64_t kMaxScale = 255;

}  // namespace

void BuildScaleTable(int slot, int y1, int s1, int y2, int s2) {
    uint8_t* table = AllocateGlob(kGlobScaleTable, slot, kScaleTableRows);
    for (int y = 0; y < kScaleTableRows; ++y) {
        // A line through the two points, the division truncating toward
        // zero; the product is formed in 64 bits, as 16-bit rows and scales
        // take it past 32. Two points on one row give no line: every row
        // then takes the first scale, so that no row is left unset.
        const int64_t s = y1 == y2 ? s1 : s1 + int64_t{y - y1} * (int64_t{s2} - s1) / (int64_t{y2} - y1);
        table[y] = static_cast<uint8_t>(std::clamp(s, kMinScale, kMaxScale));
    }
}
