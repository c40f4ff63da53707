/*
 * Draws an actor's costume for one frame from the blocks of its costume glob, limb by limb,
 * handing each cel to the painter of the costume's codec. DrawCostume sticks the costume (and, in
 * builds with actor shadows, the actor's shade image), resets the actor's drawn extents and builds
 * a CostumeDrawing. That drawing reads the header, palette, cel offset, cel header, sequence and
 * optional condition blocks once, then walks the limbs and ORs every painter result into one
 * value. Bit 0 of that value keeps the actor redrawing in the next frame. The shared colour table
 * is filled separately by set_actor_palette and copied into each drawing's paint record.
 */
#include "world/costume_renderer.h"

#include <cstring>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "gfx/wiz_image.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "world/actors.h"
#include "world/cel_painters.h"

namespace {

constexpr uint32_t kAKHD = MakeId("AKHD");
constexpr uint32_t kAKPL = MakeId("AKPL");
constexpr uint32_t kAKCD = MakeId("AKCD");
constexpr uint32_t kAKOF = MakeId("AKOF");
constexpr uint32_t kAKCI = MakeId("AKCI");
constexpr uint32_t kAKSQ = MakeId("AKSQ");
constexpr uint32_t kAKCT = MakeId("AKCT");

// "AKHD": flags byte at 2 (bit 0 never flips), codec u16 at 8.
constexpr uint32_t kHeaderFlagsAt = 2;
constexpr uint32_t kHeaderCodecAt = 8;
// The payload must hold at least these 10 bytes, so that the codec read at offset 8 stays inside
// it.
constexpr uint32_t kHeaderBytes = 10;
constexpr uint8_t kNeverFlip = 1;

constexpr int kCodecPalette = 1;
constexpr int kCodecRmajmin = 16;
constexpr int kCodecTrle = 32;

// Each "AKOF" entry is a u32 offset into "AKCD" followed by a u16 offset into "AKCI".
constexpr uint32_t kCelOffsetBytes = 6;
constexpr uint32_t kCelHeaderBytes = 12;
// A plain limb token keeps its cel number in its low 12 bits.
constexpr int kCelNumberMask = 0x0FFF;

// Tokens of the limb drawing.
constexpr uint32_t kTokenNothing = 0xC001;
constexpr uint32_t kTokenMultiCel = 0xC020;
constexpr uint32_t kTokenMultiCelIf = 0xC021;
constexpr uint32_t kTokenMovedMultiCelIf = 0xC022;
constexpr uint32_t kTokenMovedMultiCel = 0xC025;

// Condition values of conditional entries.
constexpr uint32_t kConditionKindMask = 0xC0000000;
// The kind sits in the top two bits. The test bits leave out those two and bits 13 to 15, so the
// shade flag never takes part in a test.
constexpr uint32_t kConditionAll = 0x40000000;
constexpr uint32_t kConditionNone = 0x80000000;
constexpr uint32_t kConditionTestBits = 0x3FFF1FFF;
constexpr uint32_t kConditionShade = 0x8000;

constexpr int kMaxColours = 64;

// One table for all actors. It holds whichever actor's palette was set last, and each drawing
// copies its address and count.
struct ColourTable {
    uint8_t colours[kMaxColours];
    int count;
};

ColourTable g_colours;

// A block's payload and its size.
struct Payload {
    const uint8_t* p = nullptr;
    uint32_t size = 0;
};

// A missing block gives an empty payload, which is how an absent "AKCT" ends up with a null p.
Payload PayloadOf(const uint8_t* block) {
    if (!block) return {};
    return {block + kBlockHeaderSize, BlockSize(block) - kBlockHeaderSize};
}

class CostumeDrawing {
public:
    CostumeDrawing(int actor, uint8_t* costume, const uint8_t* shade, const CostumePlacement& at)
        : actor_(actor), a_(MutableActorRecord(actor)), shade_(shade) {
        costumeNumber_ = static_cast<int>(a_.costume);
        SetCelPaintActor(paint_, actor);
        paint_.x = at.x;
        paint_.y = at.y;
        paint_.zPlane = at.zPlane;
        paint_.colours = g_colours.colours;
        paint_.colourCount = g_colours.count;

        const uint8_t* akhd = FindBlockHook(kAKHD, costume);
        if (!akhd || BlockSize(akhd) < kBlockHeaderSize + kHeaderBytes)
            DRISKERROR("Actor %d costume %d missing AKHD block", actor, costumeNumber_);
        const uint8_t* header = akhd + kBlockHeaderSize;
        // Unflipped only when the actor faces a nonzero way or the costume sets the never-flip
        // bit; the actor's flip byte then inverts the result either way.
        paint_.flipped = a_.facing == 0 && (header[kHeaderFlagsAt] & kNeverFlip) == 0;
        if (a_.flip) paint_.flipped = !paint_.flipped;
        codec_ = ReadLE16(header + kHeaderCodecAt);
        akpl_ = Required(kAKPL, costume, "AKPL");
        akcd_ = Required(kAKCD, costume, "AKCD");
        akof_ = Required(kAKOF, costume, "AKOF");
        akci_ = Required(kAKCI, costume, "AKCI");
        aksq_ = Required(kAKSQ, costume, "AKSQ");
        akct_ = PayloadOf(FindBlockHook(kAKCT, costume));
        // The first palette byte serves as the RMAJMIN transparent colour and is handed to the
        // TRLE painter.
        transparent_ = akpl_.size > 0 ? akpl_.p[0] : 0;
    }

    int DrawLimbs() {
        // A hidden costume draws nothing and returns 0, so it never asks for another redraw.
        if (a_.costumeHidden) return 0;
        for (int limb = 0; limb < kNumLimbs; ++limb) DrawLimb(limb);
        return changed_;
    }

private:
    Payload Required(uint32_t id, uint8_t* costume, const char* name) {
        const uint8_t* block = FindBlockHook(id, costume);
        if (!block) DRISKERROR("Actor %d costume %d missing %s block", actor_, costumeNumber_, name);
        return PayloadOf(block);
    }

    [[noreturn]] void OutOfRange(int cel) const {
        DRISKERROR("Actor %d costume %d cel %d out of range", actor_, costumeNumber_, cel);
    }

    // Bytes of the limb's token at, inside "AKSQ".
    const uint8_t* Token(uint32_t at, uint32_t n, int cel) const {
        // Testing at > size first keeps size - at from wrapping.
        if (at > aksq_.size || n > aksq_.size - at) OutOfRange(cel);
        return aksq_.p + at;
    }

    void DrawLimb(int limb) {
        const uint8_t type = a_.limbs.type[limb];
        if (type == 0 || type == 8 || (a_.limbs.hidden & (1u << limb)) != 0) return;
        uint32_t at = a_.limbs.position[limb];
        // Token errors report cel -1. A first byte with bit 7 set is the high byte of a two-byte
        // token, so 0xC0 0x20 reads as 0xC020, while a lone 0x05 is cel 5.
        uint32_t token = *Token(at, 1, -1);
        if (token & 0x80) token = token << 8 | *Token(at + 1, 1, -1);
        if (token == kTokenNothing) return;
        if (token == kTokenMultiCel || token == kTokenMovedMultiCel || token == kTokenMultiCelIf ||
            token == kTokenMovedMultiCelIf) {
            DrawMultiCel(limb, token, at + 2);
            return;
        }
        const int cel = static_cast<int>(token & kCelNumberMask);
        // TRLE cels are painted only as entries of multi-cel tokens; a plain TRLE token is warned
        // about and skipped.
        if (codec_ == kCodecTrle) {
            DRISKWARNING("TRLE can't be in old costumes (limb %d,offset = 0x%08x)", limb, at);
            return;
        }
        LookUpCel(limb, cel);
        paint_.header = ReadCelHeader(cel);
        Paint(shade_, false);
    }

    // The u16 cel offset and header of the cel, checked against their blocks.
    void LookUpCel(int limb, int cel) {
        // Widened so that a large cel number cannot wrap. For example, cel 3 gives entry 18 and
        // needs at least 24 bytes of "AKOF".
        const uint64_t entry = uint64_t{kCelOffsetBytes} * static_cast<uint32_t>(cel);
        if (entry + kCelOffsetBytes > akof_.size) OutOfRange(cel);
        const uint32_t data = ReadLE32(akof_.p + entry);
        headerAt_ = ReadLE16(akof_.p + entry + 4);
        // The data offset may equal the payload size; the painter is bounded by dataEnd.
        if (data > akcd_.size || uint64_t{headerAt_} + kCelHeaderBytes > akci_.size) OutOfRange(cel);
        paint_.limb = limb;
        paint_.cel = cel;
        paint_.data = akcd_.p + data;
        paint_.dataEnd = akcd_.p + akcd_.size;
    }

    CelHeader ReadCelHeader(int) const {
        const uint8_t* h = akci_.p + headerAt_;
        CelHeader c;
        c.width = ReadLE16(h);
        c.height = ReadLE16(h + 2);
        c.relX = static_cast<int16_t>(ReadLE16(h + 4));
        c.relY = static_cast<int16_t>(ReadLE16(h + 6));
        c.moveX = static_cast<int16_t>(ReadLE16(h + 8));
        c.moveY = static_cast<int16_t>(ReadLE16(h + 10));
        return c;
    }

    // Multi-cel tokens: displacement (for 0xC025 and 0xC022), count and
    // entries of (relative x, relative y, cel); the conditional forms carry a
    // length and a list of condition indexes before them.
    void DrawMultiCel(int limb, uint32_t token, uint32_t at) {
        const bool conditional = token == kTokenMultiCelIf || token == kTokenMovedMultiCelIf;
        const bool moved = token == kTokenMovedMultiCel || token == kTokenMovedMultiCelIf;
        const uint8_t* conditions = nullptr;
        uint32_t conditionCount = 0;
        if (conditional) {
            // The byte at `at` is the length and is skipped; the count of condition indexes
            // follows it.
            conditionCount = Token(at + 1, 1, -1)[0];
            conditions = Token(at + 2, conditionCount, -1);
            at += 2 + conditionCount;
        }
        int32_t moveX = 0, moveY = 0;
        if (moved) {
            const uint8_t* d = Token(at, 4, -1);
            moveX = static_cast<int16_t>(ReadLE16(d));
            moveY = static_cast<int16_t>(ReadLE16(d + 2));
            at += 4;
        }
        const int count = *Token(at++, 1, -1);
        for (int i = 0; i < count; ++i) {
            const uint8_t* e = Token(at, 5, -1);
            const int32_t relX = static_cast<int16_t>(ReadLE16(e));
            const int32_t relY = static_cast<int16_t>(ReadLE16(e + 2));
            int cel = e[4];
            at += 5;
            // A cel byte with bit 7 set takes its low nibble as the high bits of a 12-bit number
            // with the next byte: 0x83 0x10 gives cel 0x310.
            if (cel & 0x80) cel = (cel & 0x0F) << 8 | *Token(at++, 1, -1);
            const bool last = i == count - 1;
            bool shaded = false;
            if (conditional && !EntryDrawn(limb, i, conditions, conditionCount, cel, shaded)) {
                // A skipped last entry still applies the token's displacement, with y subtracted,
                // so the accumulated move does not depend on which entries were drawn.
                if (last) {
                    paint_.ax += moveX;
                    paint_.ay -= moveY;
                }
                continue;
            }
            LookUpCel(limb, cel);
            CelHeader h = ReadCelHeader(cel);
            h.relX = relX;
            h.relY = relY;
            // Only the last entry carries the move, so a token moves the displacement once.
            h.moveX = last ? moveX : 0;
            h.moveY = last ? moveY : 0;
            paint_.header = h;
            Paint(shaded ? shade_ : nullptr, true);
        }
    }

    // Whether entry i of a conditional token is drawn, and through the shade
    // table.
    bool EntryDrawn(int limb, int i, const uint8_t* conditions, uint32_t count, int cel, bool& shaded) const {
        if (!akct_.p) DRISKERROR("Actor %d Missing support table", actor_);
        // Each entry needs its own condition index; an entry beyond the index list is reported as
        // out of range.
        if (static_cast<uint32_t>(i) >= count) OutOfRange(cel);
        // The limb's condition table offset plus four bytes per index: offset 8 with index 2 reads
        // the u32 at 16.
        const uint64_t at = uint64_t{a_.limbs.conditionTableOffset[limb]} + 4 * uint64_t{conditions[i]};
        if (at + 4 > akct_.size) OutOfRange(cel);
        const uint32_t v = ReadLE32(akct_.p + at);
        // A zero value draws the entry without shade.
        if (v == 0) return true;
        const uint32_t test = v & kConditionTestBits;
        bool drawn;
        if (test == 0) {
            drawn = true;
        } else if ((v & kConditionKindMask) == kConditionAll) {
            drawn = (a_.conditions & test) == test;
        } else if ((v & kConditionKindMask) == kConditionNone) {
            drawn = (a_.conditions & test) == 0;
        } else {
            // Kinds 0 and 0xC0000000 draw when any tested bit is set.
            drawn = (a_.conditions & test) != 0;
        }
        // Shade also needs a shade table for this drawing.
        shaded = drawn && (v & kConditionShade) != 0 && shade_ != nullptr;
        return drawn;
    }

    // Dispatches the cel to its codec's painter. A single cel of codec 1 is
    // never shaded.
    void Paint(const uint8_t* shade, bool entry) {
        switch (codec_) {
            case kCodecPalette: {
                const uint8_t* s = entry ? shade : nullptr;
                // The scaled painter runs whenever either axis is below full scale.
                if (paint_.scaleX == kFullScale && paint_.scaleY == kFullScale)
                    changed_ |= PaintCelUnscaled(paint_, s);
                else
                    changed_ |= paint_cel(paint_, s);
                break;
            }
            case kCodecRmajmin:
                // A shaded RMAJMIN cel is an error only in builds with actor shadows; otherwise
                // the shade is ignored.
                if (shade && Build().hasActorShadows)
                    DRISKERROR("Actor %d can't use shadow because it is RMAJMIN compressed.", actor_);
                changed_ |= PaintRmajminCel(paint_, transparent_);
                break;
            case kCodecTrle:
                changed_ |= PaintTrleCel(paint_, transparent_, shade);
                break;
            default:
                DRISKERROR("UNDEFINED compression type 0x%04x?", codec_);
        }
    }

    int actor_;
    int costumeNumber_ = 0;
    ActorRecord& a_;
    const uint8_t* shade_;
    CelPaint paint_;
    int codec_ = 0;
    uint8_t transparent_ = 0;
    uint32_t headerAt_ = 0;
    Payload akpl_, akcd_, akof_, akci_, aksq_, akct_;
    int changed_ = 0;
};

}  // namespace

// The count is the "AKPL" payload size and must lie in 1..64. Entries past the count keep whatever
// an earlier call left.
void set_actor_palette(int actor) {
    const ActorRecord& a = CheckedActor(actor);
    const int costume = static_cast<int>(a.costume);
    uint8_t* glob = GetGlobAddr(kGlobCostume, costume);
    if (!glob) DRISKERROR("Actor %d costume %d missing?", actor, costume);
    const uint8_t* akpl = FindBlockHook(kAKPL, glob);
    if (!akpl) DRISKERROR("Actor %d costume %d missing AKPL block", actor, costume);
    const int count = static_cast<int>(BlockSize(akpl) - kBlockHeaderSize);
    CheckRange("set_actor_palette():VEKA colors (%d)", count, 1, kMaxColours);
    for (int i = 0; i < count; ++i) {
        const int32_t o = a.colourOverrides[i];
        // An override of -1 keeps the costume's colour; any other value is truncated to a byte.
        g_colours.colours[i] = o != -1 ? static_cast<uint8_t>(o) : akpl[kBlockHeaderSize + i];
    }
    g_colours.count = count;
}

const uint8_t* ActorColourTable() {
    return g_colours.colours;
}

int ActorColourCount() {
    return g_colours.count;
}

void DrawCostume(int actor, const CostumePlacement& at) {
    ActorRecord& a = MutableActorRecord(actor);
    const int costume = static_cast<int>(a.costume);
    // Without actor shadows the shade image is ignored and nothing is stuck.
    const int image = Build().hasActorShadows ? static_cast<int>(a.shadowImage) : 0;
    const uint8_t* shade = nullptr;
    // Sticking loads both; the addresses are taken afterwards and stay
    // valid while the pair is stuck.
    if (image != 0) {
        StickGlobPair(kGlobImages, image, kGlobCostume, costume);
        const uint8_t* xmap = GetWizXMap(kGlobImages, image);
        shade = xmap ? xmap + kBlockHeaderSize : nullptr;
    }
    uint8_t* glob = GetGlobAddr(kGlobCostume, costume);
    if (!glob) DRISKERROR("Actor %d costume %d missing?", actor, costume);
    if (a.redraw) {
        a.redraw = 0;
        // An empty, inverted span that the painters widen to the rows they draw.
        a.drawnTop = 480;
        a.drawnBottom = 0;
        ResetActorStripExtents(actor);
        CostumeDrawing drawing(actor, glob, shade, at);
        // A painter that set bit 0 keeps the actor redrawing and restoring its background next
        // frame.
        if (drawing.DrawLimbs() & 1) {
            a.redraw = 1;
            a.restoreBackground = 1;
        }
    }
    // Unsticks only what was stuck above.
    if (image != 0) UnstickGlobPair(kGlobImages, image, kGlobCostume, costume);
}
