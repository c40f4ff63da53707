// What the host and a member of a session decide about each frame, apart
// from the transport: who joins, who may create players, which data frames
// are relayed or queued, and which are dropped. Connections are numbered by
// the transport; 0 is none (the host's own process).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/companion/net_wire.h"
#include "net/companion/receive_queue.h"

namespace netc {

struct Outgoing {
    uint32_t conn = 0;
    bool reliable = true;
    Bytes bytes;
};

// What handling a frame or a local call asks the transport to do.
struct Effects {
    std::vector<Outgoing> sends;
    std::vector<QueuedMessage> deliveries;  // to this process's players
    std::vector<uint32_t> disconnects;
};

struct Player {
    int32_t id = 0;
    bool host = false;
    std::string name;
    uint32_t conn = 0;  // host: the connection it belongs to; member: unused
    bool local = false;
};

// How long a connection may stay without a JOIN.
constexpr uint32_t kJoinDeadlineMs = 2000;

class HostLogic {
public:
    HostLogic(const NetGuid& application, const NetGuid& instance, std::string name, int32_t maxPlayers,
              int32_t firstId);

    void OnConnect(uint32_t conn, uint32_t nowMs);
    void OnFrame(uint32_t conn, const uint8_t* data, size_t size, bool reliable, Effects& fx);
    void OnDisconnect(uint32_t conn, Effects& fx);
    // Connections that sent no JOIN in time; they are forgotten here.
    std::vector<uint32_t> ExpiredJoins(uint32_t nowMs);

    // 0 when the session is full or closed.
    int32_t CreateLocalPlayer(const std::string& name, Effects& fx);
    bool DestroyLocalPlayer(int32_t id, Effects& fx);
    NetResult SendLocal(int32_t from, int32_t to, bool reliable, const uint8_t* data, size_t size, Effects& fx);
    // Ends the session for every member.
    void Close(Effects& fx);

    const std::vector<Player>& Players() const { return players_; }
    const Player* FindPlayer(int32_t id) const;
    const NetGuid& Application() const { return application_; }
    const NetGuid& Instance() const { return instance_; }
    const std::string& Name() const { return name_; }
    int32_t MaxPlayers() const { return maxPlayers_; }
    bool IsJoined(uint32_t conn) const;

private:
    struct Conn {
        bool joined = false;
        uint32_t since = 0;
    };
    void Relay(uint32_t originConn, int32_t from, int32_t to, bool reliable, const uint8_t* data, size_t size,
               Effects& fx);
    void ToMembers(const Bytes& frame, Effects& fx);
    void RemovePlayer(int32_t id, Effects& fx);

    NetGuid application_;
    NetGuid instance_;
    std::string name_;
    int32_t maxPlayers_;
    int32_t nextId_;
    bool closed_ = false;
    std::map<uint32_t, Conn> conns_;
    std::vector<Player> players_;
};

class MemberLogic {
public:
    enum class State { kJoining, kJoined, kRejected, kClosed };

    MemberLogic(const NetGuid& application, const NetGuid& instance);

    Bytes JoinFrame() const;
    void OnFrame(const uint8_t* data, size_t size, Effects& fx);
    void OnDisconnect();

    // The frame asking the host for a player; its answer comes as a frame.
    Bytes RequestPlayer(const std::string& name, uint32_t* token);
    // The answer to a request: nothing while pending, 0 when refused.
    std::optional<int32_t> Created(uint32_t token) const;
    // The frame asking the host to remove one of this process's players.
    std::optional<Bytes> DestroyLocalPlayer(int32_t id);
    NetResult SendLocal(int32_t from, int32_t to, bool reliable, const uint8_t* data, size_t size, Effects& fx);

    State GetState() const { return state_; }
    uint32_t RejectReason() const { return rejectReason_; }
    const std::vector<Player>& Players() const { return players_; }
    const Player* FindPlayer(int32_t id) const;
    const std::string& Name() const { return name_; }
    int32_t MaxPlayers() const { return maxPlayers_; }
    const NetGuid& Instance() const { return instance_; }

private:
    Player* Find(int32_t id);

    NetGuid application_;
    NetGuid instance_;
    std::string name_;
    int32_t maxPlayers_ = 0;
    State state_ = State::kJoining;
    uint32_t rejectReason_ = 0;
    uint32_t nextToken_ = 1;
    std::map<uint32_t, int32_t> answers_;  // token -> id (0 refused)
    std::vector<Player> players_;
};

}  // namespace netc
