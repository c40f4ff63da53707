// Saved sprite tables from arbitrary bytes, then arbitrary sprite work. The
// input begins with a patch count and that many patches of 4 bytes (region,
// offset of 2 bytes, value) laid over the saved images of freshly reset
// tables; the three readers check the patched regions, and when all accept
// them the tables are loaded. The rest of the input is a run of operations,
// each an operation byte and four argument bytes: sprites and groups
// (outside their tables too), positions, flags, image lists of any count,
// group scales and members, saving and loading again; and the frame's passes
// over screen 0, point searches, pixel overlaps, classes, hit-test images and
// images of random blocks (one operation takes the bytes after it as image 3).
// Bad data and bad arguments must end in a fatal report (here a FatalError),
// never a crash or a sanitizer finding; tracked memory must come back to
// where it started.
#include "gfx/sprites.h"

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "fuzz/image_fuzz.h"
#include "gfx/palettes.h"
#include "gfx/sprite_frame.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_save.h"
#include "gfx/sprite_tables.h"
#include "gfx/virtual_screens.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/small_game.h"
#include "testkit/wiz_builder.h"

namespace {

constexpr int kSprites = 24;
constexpr int kImages = 4;  // images 1 and 2 exist, 3 only once an operation makes it
constexpr int kArrays = 4;
constexpr int kOperations = 48;
constexpr int kMakeImage = 43;  // takes its length's worth of the bytes after it

int g_trackedAtStart = 0;

testkit::WizStateSpec RawState(uint32_t w, uint32_t h) {
    testkit::WizStateSpec s;
    s.compression = 0;
    s.width = w;
    s.height = h;
    s.data.assign(w * h, 1);
    return s;
}

void PutGlob(int number, const testkit::Bytes& bytes) {
    uint8_t* p = AllocateGlob(kGlobImages, number, static_cast<int32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), p);
}

void SetUpModules() {
    testkit::SizeSmallGame({.variables = 200,
                            .arrays = kArrays,
                            .images = kImages,
                            .sprites = kSprites,
                            .heapKb = 1024,
                            .palettes = 3});
    SetupVirtualScreens(0, 0, 640, 480);
    ResetScriptStacks();
    PutGlob(1, testkit::MakeMultiWizImage({}, std::vector(3, RawState(4, 2))));
    PutGlob(2, testkit::MakeWizImage(RawState(3, 5)));
    ResetAllSprites(0);
}

struct Regions {
    std::vector<uint8_t> bytes[3];
};

Regions SaveRegions() {
    Regions r;
    r.bytes[0].resize(SpriteTableRegionBytes());
    r.bytes[1].resize(SpriteGroupRegionBytes());
    r.bytes[2].resize(ImageListRegionBytes());
    SaveSpriteTable(r.bytes[0].data());
    SaveSpriteGroups(r.bytes[1].data());
    SaveImageLists(r.bytes[2].data());
    return r;
}

// Reads the three regions; loads them when all are accepted.
void LoadRegions(const Regions& r) {
    SpriteSaveStaging staging;
    std::string problem;
    if (ReadSpriteTable(r.bytes[0].data(), staging, problem) &&
        ReadSpriteGroups(r.bytes[1].data(), staging, problem) &&
        ReadImageLists(r.bytes[2].data(), staging, problem))
        CommitSpriteStaging(staging);
}

// Argument bytes: a sprite 0..kSprites, a group 0..group count, a small
// signed value, an image -1..3.
struct Args {
    const uint8_t* b;
    int Sprite(int i) const { return b[i] % (kSprites + 1); }
    int Group(int i) const { return b[i] % (SpriteGroupCount() + 1); }
    int32_t Value(int i) const { return static_cast<int8_t>(b[i]); }
    int32_t Image(int i) const { return b[i] % (kImages + 1) - 1; }
};

void RunOperation(int op, const Args& a) {
    const int n = a.Sprite(0);
    const int g = a.Group(0);
    switch (op % kOperations) {
        case 0:
            SetSpritePosition(n, a.Value(1), a.Value(2));
            break;
        case 1:
            MoveSprite(n, a.Value(1) * (1 << 24), a.Value(2) * (1 << 24));
            break;
        case 2:
            SetSpriteGroup(n, a.Group(1));
            break;
        case 3:
            SetSpriteImage(n, a.Image(1));
            break;
        case 4: {
            // Lists of any count, 33 and beyond included.
            std::vector<int32_t> images(64);
            for (size_t i = 0; i < images.size(); ++i) images[i] = a.Image(1 + i % 3);
            SetSpriteImages(n, a.Value(1) % 40, images.data());
            break;
        }
        case 5:
            SetSpriteState(n, a.Value(1));
            break;
        case 6:
            SetSpriteScale(n, a.Value(1) * 64);
            break;
        case 7:
            SetSpriteAngle(n, a.Value(1));
            break;
        case 8:
            SetSpriteFlipX(n, a.b[1] & 1);
            break;
        case 9:
            SetSpriteFlipY(n, a.b[1] & 1);
            break;
        case 10:
            SetSpriteErase(n, a.b[1] & 1);
            break;
        case 11:
            SetSpriteUpdateMode(n, a.b[1] & 1);
            break;
        case 12:
            SetSpriteActive(n, a.b[1] & 1);
            break;
        case 13:
            SetSpritePalette(n, a.Value(1));
            break;
        case 14:
            SetSpriteShadowImage(n, a.Image(1));
            break;
        case 15:
            SetSpriteSourceImage(n, a.Image(1));
            break;
        case 16:
            ResetSprite(n);
            break;
        case 17:
            (void)GetSpriteWidth(n);
            (void)GetSpriteHeight(n);
            break;
        case 18:
            (void)GetSpriteDisplayX(n);
            (void)GetSpriteDisplayY(n);
            break;
        case 19:
            SetSpriteAnimSpeed(n, a.Value(1));
            break;
        case 20:
            AppendActiveSprite(n);
            break;
        case 21:
            ClearActiveSprites();
            break;
        case 22:
            SetSpriteGroupPriority(g, a.Value(1));
            break;
        case 23:
            MoveSpriteGroupOffset(g, a.Value(1) * (1 << 24), a.Value(2) * (1 << 24));
            break;
        case 24:
            SetSpriteGroupClipRect(g, a.Value(1), a.Value(2), a.Value(3), a.Value(1));
            break;
        case 25:
            ClearSpriteGroupClipRect(g);
            break;
        case 26:
            SetSpriteGroupXScaleNum(g, a.Value(1));
            break;
        case 27:
            SetSpriteGroupXScaleDen(g, a.Value(1));
            break;
        case 28:
            SetSpriteGroupYScaleNum(g, a.Value(1));
            break;
        case 29:
            SetSpriteGroupYScaleDen(g, a.Value(1));
            break;
        case 30:
            ResetSpriteGroup(g);
            break;
        case 31:
            MarkSpriteGroupSprites(g, static_cast<uint32_t>(a.Value(1)));
            break;
        case 32:
            MoveSpritesInGroup(g, a.Value(1) * (1 << 24), a.Value(2));
            break;
        case 33:
            SetSpritesInGroupGroup(g, a.Group(1));
            break;
        case 34:
            ResetSpritesInGroup(g);
            break;
        case 35:
            SetSpritesInGroupShadowImage(g, a.Image(1));
            break;
        case 36:
            SetSpritesInGroupUpdateMode(g, a.b[1] & 1);
            break;
        case 37:
            (void)GetSpritesInGroup(g);
            break;
        case 38:
            LoadRegions(SaveRegions());
            break;
        case 39:
            ResetAllSprites(0);
            break;
        case 40:
            // One frame's passes; the copy to the window leaves the strips
            // clean, unless the argument says something else redrew some.
            InvalidateChangedSprites();
            BuildActiveSpriteList();
            if (a.b[1] & 1) MarkDirtyRect(0, a.Value(2) * 5, a.Value(3) * 5, 0, 480, 0);
            MarkSpritesOverRedrawnStrips(0);
            DrawSprites(1);
            MarkSpritesOverRedrawnStrips(1);
            DrawSprites(0);
            SetAllStripBounds(0, 480, 0);
            AnimateSprites();
            break;
        case 41: {
            const int32_t conditions[2] = {a.b[2], a.b[3]};
            (void)FindSpriteAtPoint(a.Value(1) * 5, a.Value(2) * 5, a.b[3] & 1 ? g : 0, a.b[3] & 2,
                                    (a.b[3] >> 2) % 3, conditions);
            break;
        }
        case 42:
            (void)SpritesOverlapPixels(n, a.Value(1), a.Value(2), a.Sprite(3), a.Value(3), a.Value(1));
            break;
        case 44:
            SetSpriteHitTestImage(n, a.Image(1));
            break;
        case 45:
            SetSpriteClass(n, a.b[1] % 34, a.b[2] & 1);
            (void)GetSpriteClass(n, a.b[3] % 35 - 1);
            break;
        case 46:
            SetSpriteGroupImage(g, a.Image(1));
            break;
        default:
            (void)GetSpriteBounds(n);
            (void)GetSpriteBoundsNoGroup(n);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size < 1 || size > (1u << 14)) return 0;
    SetUpModules();

    Regions regions = SaveRegions();
    size_t at = 1;
    for (int patch = 0; patch < data[0] && at + 4 <= size; ++patch, at += 4) {
        std::vector<uint8_t>& region = regions.bytes[data[at] % 3];
        region[(data[at + 1] | data[at + 2] << 8) % region.size()] = data[at + 3];
    }
    fuzzkit::RunUntilFatal([&] { LoadRegions(regions); });

    for (; at + 5 <= size; at += 5) {
        const Args args{data + at + 1};
        if (data[at] % kOperations == kMakeImage) {
            // Image 3 from the blocks in the bytes that follow.
            const size_t length = std::min<size_t>(args.b[0] | args.b[1] << 8, size - at - 5);
            const testkit::Bytes image = fuzzkit::ImageFromBytes(data + at + 5, length);
            at += length;
            fuzzkit::RunUntilFatal([&] { PutGlob(3, image); });
            continue;
        }
        fuzzkit::RunUntilFatal([&] { RunOperation(data[at], args); });
    }

    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
