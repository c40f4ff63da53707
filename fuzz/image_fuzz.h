// What the image fuzz targets share: a room with screen 0 and depth plane 1,
// image globs, arrays and palettes; and images built from the bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "platform/dialog_sink.h"
#include "script/arrays.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "testkit/small_game.h"

namespace fuzzkit {

// The environment, once per run: dialogs take their default answer.
// Answers the tracked blocks alive afterwards, which every input must come
// back to (fuzzkit::ResetAndCheckTracked).
inline int InstallImageFuzzing() {
    const int tracked = InstallFuzzEnvironment();
    platform::SetDialogSink([](const platform::DialogRequest& r) { return r.defaultAnswer; });
    return tracked;
}

// The room, screens and tables of one input, undone by the shared reset.
// Screen 0 has sceneRows rows from the window's top; the rest of the window
// is a panel under it, as in games with verbs under the scene. The heap is
// cleared for every input, so it is no larger than a target's images need.
inline void SetUpImageRoom(int sceneRows = 480, uint16_t heapKb = 8192) {
    testkit::SizeSmallGame(
        {.variables = 200, .arrays = 8, .rooms = 4, .images = 8, .heapKb = heapKb, .palettes = 3});
    SetupVirtualScreens(0, 0, 640, sceneRows);
    const testkit::Bytes rmim = testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {1, 0})});
    std::memcpy(AllocateGlob(kGlobRoomImage, 1, static_cast<int32_t>(rmim.size())), rmim.data(), rmim.size());
    SetCurrentRoom(1);
    SetRoomSize(640, 480);
    SetupZPlaneBuffer();
}

inline int16_t Read16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// An image made of well-formed blocks read from the bytes, so that the draws
// are reached: per block a selector byte, then its fields. "WIZH" takes a
// compression (0..8) and two signed 16-bit sides, "WIZD" a 16-bit length and
// that many bytes, the fixed-size blocks a seed for their pattern; selector
// 7 starts the next state of a "MULT" image (its first blocks are shared).
inline testkit::Bytes ImageFromBytes(const uint8_t* data, size_t size) {
    std::vector<std::vector<testkit::Bytes>> states(1);
    // The last "XMAP" seed wins; its 64 KB table is built once, at the end.
    int xmapSeed = -1;
    auto pattern = [](size_t n, uint8_t seed) {
        testkit::Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed * (i + 1) + (i >> 8));
        return b;
    };
    size_t at = 0;
    auto take = [&](size_t n) {
        const size_t k = std::min(n, size - at);
        testkit::Bytes b(data + at, data + at + k);
        b.resize(n, 0);
        at += k;
        return b;
    };
    while (at < size && states.size() <= 4) {
        const uint8_t selector = data[at++] % 8;
        switch (selector) {
            case 0: {
                const testkit::Bytes f = take(5);
                testkit::Bytes payload;
                testkit::PutLE32(payload, f[0] % 9);
                testkit::PutLE32(payload, static_cast<uint32_t>(Read16(&f[1])));
                testkit::PutLE32(payload, static_cast<uint32_t>(Read16(&f[3])));
                states.back().push_back(testkit::MakeBlock("WIZH", payload));
                break;
            }
            case 1: {
                const testkit::Bytes n = take(2);
                states.back().push_back(testkit::MakeBlock("WIZD", take(n[0] | (n[1] << 8))));
                break;
            }
            case 2:
                states.back().push_back(testkit::MakeBlock("RGBS", pattern(768, take(1)[0])));
                break;
            case 3:
                states.back().push_back(testkit::MakeBlock("RMAP", pattern(260, take(1)[0])));
                break;
            case 4:
                states.back().push_back(testkit::MakeBlock("SPOT", take(8)));
                break;
            case 5:
                states.back().push_back(testkit::MakeBlock("TRNS"));
                break;
            case 6:
                xmapSeed = take(1)[0];
                break;
            case 7:
                states.emplace_back();
                break;
        }
    }
    const testkit::Bytes xmap = xmapSeed < 0 ? testkit::Bytes() : pattern(65536, static_cast<uint8_t>(xmapSeed));
    if (states.size() == 1) {
        if (!xmap.empty()) states[0].push_back(testkit::MakeBlock("XMAP", xmap));
        return testkit::MakeContainer("AWIZ", states[0]);
    }
    std::vector<testkit::Bytes> children, entries;
    if (!states.front().empty()) children.push_back(testkit::MakeContainer("DEFA", states.front()));
    for (size_t n = 1; n < states.size(); ++n) entries.push_back(testkit::MakeContainer("AWIZ", states[n]));
    children.push_back(testkit::MakeWrap(entries));
    if (!xmap.empty()) children.push_back(testkit::MakeBlock("XMAP", xmap));
    return testkit::MakeContainer("MULT", children);
}

}  // namespace fuzzkit
