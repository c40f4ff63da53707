/*
 * Serializes walk boxes and their route matrix into "BOXD" and "BOXM" leaf blocks; RectBox
 * supplies corners in the order MakeBoxd writes them.
 */
#include "testkit/box_set.h"

namespace testkit {

BoxSpec RectBox(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    BoxSpec b;
    b.corners = {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
    return b;
}

Bytes MakeBoxd(const std::vector<BoxSpec>& boxes) {
    Bytes d;
    PutLE16(d, static_cast<uint16_t>(boxes.size()));
    for (const BoxSpec& box : boxes) {
        for (const auto& [x, y] : box.corners) {
            // Signed coordinates are written as their 16-bit two's-complement pattern, so -1
            // becomes FF FF.
            PutLE16(d, static_cast<uint16_t>(x));
            PutLE16(d, static_cast<uint16_t>(y));
        }
        d.push_back(box.mask);
        d.push_back(box.flags);
        PutLE16(d, box.scale);
    }
    return MakeBlock("BOXD", d);
}

Bytes MakeBoxm(const std::vector<std::vector<BoxRoute>>& matrix, bool leadingEnd) {
    Bytes m;
    if (leadingEnd) m.push_back(0xFF);
    for (const std::vector<BoxRoute>& row : matrix) {
        for (const BoxRoute& route : row) Append(m, {route.low, route.high, route.next});
        // An empty row still writes its 0xFF, so the rows stay lined up with the box numbers.
        m.push_back(0xFF);
    }
    return MakeBlock("BOXM", m);
}

}  // namespace testkit
