// The companion's wire formats: the discovery datagrams and the frames of a
// session. Every parser is a pure function over bytes from the network: it
// checks each length against the bytes it was given and answers nothing for
// a datagram or frame that does not hold together.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/net_abi.h"

namespace netc {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kProtocolVersion = 1;
constexpr uint32_t kQueryMagic = 0x51544e42;  // "BNTQ"
constexpr uint32_t kReplyMagic = 0x52544e42;  // "BNTR"
constexpr int kMaxPlayers = 16;
constexpr size_t kMaxData = NET_MAX_MESSAGE;
constexpr size_t kMaxName = NET_MAX_NAME;

bool SameGuid(const NetGuid& a, const NetGuid& b);

// Cuts a name to its first zero and to 127 bytes.
std::string CutName(const char* text, size_t size);

struct DiscoveryQuery {
    NetGuid application{};
    uint32_t nonce = 0;
};
Bytes EncodeQuery(const DiscoveryQuery& q);
// Only a query of exactly the right size, magic and version.
std::optional<DiscoveryQuery> ParseQuery(const uint8_t* data, size_t size);

struct DiscoveryReply {
    NetGuid application{};
    uint32_t nonce = 0;
    NetGuid instance{};
    uint16_t port = 0;
    int32_t currentPlayers = 0;
    int32_t maxPlayers = 0;
    int32_t firstPlayer = 0;
    std::string name;
};
Bytes EncodeReply(const DiscoveryReply& r);
// The name is what follows the fixed part, cut at a zero and to 127 bytes.
std::optional<DiscoveryReply> ParseReply(const uint8_t* data, size_t size);

enum class FrameKind : uint8_t {
    kJoin = 1,
    kAccept = 2,
    kReject = 3,
    kCreatePlayer = 4,
    kCreatePlayerResult = 5,
    kPlayerAdded = 6,
    kDestroyPlayer = 7,
    kPlayerRemoved = 8,
    kData = 9,
};

// Why a host refused a member.
enum RejectReason : uint32_t {
    kRejectApplication = 1,
    kRejectInstance = 2,
    kRejectFull = 3,
    kRejectClosed = 4,
    kRejectVersion = 5,
};

struct PlayerInfo {
    int32_t id = 0;
    bool host = false;
    std::string name;
};

// One decoded frame; the fields its kind uses are set.
struct Frame {
    FrameKind kind = FrameKind::kData;
    NetGuid application{};     // join
    NetGuid instance{};        // join, accept
    int32_t maxPlayers = 0;    // accept
    std::string name;          // accept (session), create player
    std::vector<PlayerInfo> players;  // accept; player added (one)
    uint32_t value = 0;        // reject reason; create player (result) token
    int32_t id = 0;            // create player result (0 = refused), destroy, removed
    int32_t from = 0, to = 0;  // data
    Bytes data;                // data
};

Bytes EncodeJoin(const NetGuid& application, const NetGuid& instance);
Bytes EncodeAccept(const NetGuid& instance, int32_t maxPlayers, const std::string& sessionName,
                   const std::vector<PlayerInfo>& players);
Bytes EncodeReject(uint32_t reason);
Bytes EncodeCreatePlayer(uint32_t token, const std::string& name);
Bytes EncodeCreatePlayerResult(uint32_t token, int32_t id);
Bytes EncodePlayerAdded(const PlayerInfo& player);
Bytes EncodeDestroyPlayer(int32_t id);
Bytes EncodePlayerRemoved(int32_t id);
Bytes EncodeData(int32_t from, int32_t to, const uint8_t* data, size_t size);

// A frame of a known kind whose lengths agree exactly with its size; DATA
// carries at most 1032 bytes and an accept at most 16 players.
std::optional<Frame> ParseFrame(const uint8_t* data, size_t size);

}  // namespace netc
