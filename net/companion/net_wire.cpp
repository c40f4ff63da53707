/*
 * Encodes and parses the companion's wire messages: discovery queries and replies, which begin
 * with a magic number and protocol version, and session frames, which begin with a one-byte kind.
 * Writer appends little-endian integers, raw 16-byte guids and one-byte-length names to a byte
 * vector. Reader consumes the same layout and keeps a failure flag, so a parser can read every
 * field and check once. Each Encode function has a matching parser: ParseQuery, ParseReply, or
 * ParseFrame, which switches on the kind. The parsers return nullopt on a wrong size, magic,
 * version or kind, on a short read, or on leftover bytes.
 */
#include "net/companion/net_wire.h"

#include <cstring>

namespace netc {
namespace {

class Writer {
public:
    void U8(uint8_t v) { out.push_back(v); }
    // Low byte first: 0x1234 becomes 34 12, and U32 builds on this the same way.
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void Guid(const NetGuid& g) { out.insert(out.end(), g.bytes, g.bytes + 16); }
    void Raw(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
    // A name with its length in one byte, at most 127 bytes.
    void Name(const std::string& s) {
        // The name is cut at its first NUL or at kMaxName, so its length fits the single prefix
        // byte.
        const std::string cut = CutName(s.data(), s.size());
        U8(uint8_t(cut.size()));
        Raw(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
    }
    Bytes out;
};

// Reads within the bytes it was given; any read past them marks it failed.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool Ok() const { return ok_; }
    // This is false once any read has failed, so one AtEnd check covers both a short message and
    // trailing bytes.
    bool AtEnd() const { return ok_ && at_ == n_; }
    size_t Left() const { return n_ - at_; }
    const uint8_t* Take(size_t k) {
        // Comparing against n_ - at_ rather than at_ + k cannot overflow, because at_ never passes
        // n_. Once failed, every later Take fails too, even Take(0).
        if (!ok_ || k > n_ - at_) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* r = p_ + at_;
        at_ += k;
        return r;
    }
    uint8_t U8() {
        const uint8_t* b = Take(1);
        // A failed read yields zero, so callers must test Ok or AtEnd before trusting any field.
        return b ? b[0] : 0;
    }
    uint16_t U16() {
        const uint8_t* b = Take(2);
        return b ? uint16_t(b[0] | b[1] << 8) : 0;
    }
    uint32_t U32() {
        const uint8_t* b = Take(4);
        return b ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
    }
    int32_t I32() { return int32_t(U32()); }
    NetGuid Guid() {
        NetGuid g{};
        if (const uint8_t* b = Take(16)) std::memcpy(g.bytes, b, 16);
        return g;
    }
    std::string Name() {
        const size_t len = U8();
        // If the length byte itself was missing, len is 0 but Take still fails on the latched
        // flag, giving an empty string.
        const uint8_t* b = Take(len);
        return b ? CutName(reinterpret_cast<const char*>(b), len) : std::string();
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
    bool ok_ = true;
};

// 28 bytes: magic, version, application guid, nonce.
constexpr size_t kQuerySize = 4 + 4 + 16 + 4;
// 58 bytes of fixed fields. The name that follows has no length prefix and fills the rest of the
// datagram.
constexpr size_t kReplyFixed = 4 + 4 + 16 + 4 + 16 + 2 + 4 + 4 + 4;

// Only session frames get the kind byte. Discovery messages start with their magic instead.
Writer Start(FrameKind kind) {
    Writer w;
    w.U8(uint8_t(kind));
    return w;
}

}  // namespace

bool SameGuid(const NetGuid& a, const NetGuid& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }

// Stops at size, at kMaxName, or at the first NUL: for "ab\0cd" with size 5 the result is "ab".
std::string CutName(const char* text, size_t size) {
    size_t n = 0;
    while (n < size && n < kMaxName && text[n] != '\0') ++n;
    return std::string(text, n);
}

Bytes EncodeQuery(const DiscoveryQuery& q) {
    Writer w;
    w.U32(kQueryMagic);
    w.U32(kProtocolVersion);
    w.Guid(q.application);
    w.U32(q.nonce);
    return w.out;
}

std::optional<DiscoveryQuery> ParseQuery(const uint8_t* data, size_t size) {
    // A query has no variable part, so anything other than exactly 28 bytes is rejected.
    if (size != kQuerySize) return std::nullopt;
    Reader r(data, size);
    // The || short-circuits, so a wrong magic is rejected before the version is read.
    if (r.U32() != kQueryMagic || r.U32() != kProtocolVersion) return std::nullopt;
    DiscoveryQuery q;
    q.application = r.Guid();
    q.nonce = r.U32();
    if (!r.AtEnd()) return std::nullopt;
    return q;
}

Bytes EncodeReply(const DiscoveryReply& rep) {
    Writer w;
    w.U32(kReplyMagic);
    w.U32(kProtocolVersion);
    w.Guid(rep.application);
    w.U32(rep.nonce);
    w.Guid(rep.instance);
    w.U16(rep.port);
    w.I32(rep.currentPlayers);
    w.I32(rep.maxPlayers);
    w.I32(rep.firstPlayer);
    // The name is cut here so that the receiver, which takes every remaining byte, reads back the
    // same text.
    const std::string cut = CutName(rep.name.data(), rep.name.size());
    w.Raw(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
    return w.out;
}

std::optional<DiscoveryReply> ParseReply(const uint8_t* data, size_t size) {
    if (size < kReplyFixed) return std::nullopt;
    Reader r(data, size);
    if (r.U32() != kReplyMagic || r.U32() != kProtocolVersion) return std::nullopt;
    DiscoveryReply rep;
    rep.application = r.Guid();
    rep.nonce = r.U32();
    rep.instance = r.Guid();
    rep.port = r.U16();
    rep.currentPlayers = r.I32();
    rep.maxPlayers = r.I32();
    rep.firstPlayer = r.I32();
    const size_t left = r.Left();
    // Takes whatever is left, which may be nothing, giving an empty name.
    const uint8_t* name = r.Take(left);
    if (!r.Ok()) return std::nullopt;
    // Bytes after a NUL in the name are dropped by CutName rather than causing a rejection.
    rep.name = CutName(reinterpret_cast<const char*>(name), left);
    return rep;
}

Bytes EncodeJoin(const NetGuid& application, const NetGuid& instance) {
    Writer w = Start(FrameKind::kJoin);
    w.Guid(application);
    w.Guid(instance);
    return w.out;
}

Bytes EncodeAccept(const NetGuid& instance, int32_t maxPlayers, const std::string& sessionName,
                   const std::vector<PlayerInfo>& players) {
    Writer w = Start(FrameKind::kAccept);
    w.Guid(instance);
    w.I32(maxPlayers);
    w.Name(sessionName);
    w.U8(uint8_t(players.size()));
    for (const PlayerInfo& p : players) {
        w.I32(p.id);
        w.U8(p.host ? 1 : 0);
        w.Name(p.name);
    }
    return w.out;
}

Bytes EncodeReject(uint32_t reason) {
    Writer w = Start(FrameKind::kReject);
    w.U32(reason);
    return w.out;
}

Bytes EncodeCreatePlayer(uint32_t token, const std::string& name) {
    Writer w = Start(FrameKind::kCreatePlayer);
    w.U32(token);
    w.Name(name);
    return w.out;
}

Bytes EncodeCreatePlayerResult(uint32_t token, int32_t id) {
    Writer w = Start(FrameKind::kCreatePlayerResult);
    w.U32(token);
    w.I32(id);
    return w.out;
}

Bytes EncodePlayerAdded(const PlayerInfo& player) {
    Writer w = Start(FrameKind::kPlayerAdded);
    w.I32(player.id);
    w.U8(player.host ? 1 : 0);
    w.Name(player.name);
    return w.out;
}

Bytes EncodeDestroyPlayer(int32_t id) {
    Writer w = Start(FrameKind::kDestroyPlayer);
    w.I32(id);
    return w.out;
}

Bytes EncodePlayerRemoved(int32_t id) {
    Writer w = Start(FrameKind::kPlayerRemoved);
    w.I32(id);
    return w.out;
}

// The payload is written raw with no length. ParseFrame treats every byte after the two ids as
// data.
Bytes EncodeData(int32_t from, int32_t to, const uint8_t* data, size_t size) {
    Writer w = Start(FrameKind::kData);
    w.I32(from);
    w.I32(to);
    w.Raw(data, size);
    return w.out;
}

std::optional<Frame> ParseFrame(const uint8_t* data, size_t size) {
    Reader r(data, size);
    Frame f;
    const uint8_t kind = r.U8();
    if (!r.Ok()) return std::nullopt;
    // The byte is cast before it is checked. Values that match no case reach default and are
    // rejected.
    f.kind = FrameKind(kind);
    switch (f.kind) {
    case FrameKind::kJoin:
        f.application = r.Guid();
        f.instance = r.Guid();
        break;
    case FrameKind::kAccept: {
        f.instance = r.Guid();
        f.maxPlayers = r.I32();
        f.name = r.Name();
        const size_t count = r.U8();
        // The count is checked before the loop, so a bad frame cannot make the parser build more
        // than kMaxPlayers entries.
        if (count > size_t(kMaxPlayers)) return std::nullopt;
        // The loop stops as soon as a read fails. The AtEnd test at the bottom then rejects the
        // frame.
        for (size_t i = 0; i < count && r.Ok(); ++i) {
            PlayerInfo p;
            p.id = r.I32();
            p.host = r.U8() != 0;
            p.name = r.Name();
            f.players.push_back(std::move(p));
        }
        break;
    }
    case FrameKind::kReject:
        f.value = r.U32();
        break;
    case FrameKind::kCreatePlayer:
        f.value = r.U32();
        f.name = r.Name();
        break;
    case FrameKind::kCreatePlayerResult:
        f.value = r.U32();
        f.id = r.I32();
        break;
    case FrameKind::kPlayerAdded: {
        PlayerInfo p;
        p.id = r.I32();
        p.host = r.U8() != 0;
        p.name = r.Name();
        f.players.push_back(std::move(p));
        break;
    }
    case FrameKind::kDestroyPlayer:
    case FrameKind::kPlayerRemoved:
        f.id = r.I32();
        break;
    case FrameKind::kData: {
        f.from = r.I32();
        f.to = r.I32();
        // A frame too short for both ids fails here. A payload over kMaxData is rejected instead
        // of being copied.
        if (!r.Ok() || r.Left() > kMaxData) return std::nullopt;
        const size_t n = r.Left();
        const uint8_t* b = r.Take(n);
        if (n) f.data.assign(b, b + n);
        break;
    }
    default:
        return std::nullopt;
    }
    // Every kind must use up exactly the bytes given, so a frame with trailing bytes or any failed
    // read is rejected.
    if (!r.AtEnd()) return std::nullopt;
    return f;
}

}  // namespace netc
