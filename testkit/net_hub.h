// An in-memory network for tests of network play: it answers the companion
// library's C interface (the entry table, its objects and sessions) with
// several machines in one process, any number of providers, sessions and
// their players, each machine's queue of received messages with the
// companion's filters, and a fake clock that the session enumeration
// advances by its time-out instead of waiting. Every operation can be made
// to fail.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/net_abi.h"

namespace testkit {

enum class HubFault {
    kEnumerate,
    kCreate,
    kQueryInterface,
    kEnumSessions,
    kJoin,
    kCreateSession,
    kCloseSession,
    kCreatePlayer,
    kDestroyPlayer,
    kEnumPlayers,
    kGetSessionDesc,
    kSend,
    kReceive,
    kMessageCount,
};

// A message as sent (flags: the sender's) or as queued for one player.
struct HubMessage {
    int32_t from;
    int32_t to;
    uint32_t flags;
    std::vector<uint8_t> bytes;
};

// A machine's queue of received messages, oldest first: a ring of message
// slots whose byte buffers stay for the messages that come after, so that a
// stream of messages costs no allocation and no shifting each.
class HubQueue {
public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The i-th oldest message, i < size().
    HubMessage& operator[](size_t i) { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    const HubMessage& operator[](size_t i) const { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    void push_back(int32_t from, int32_t to, uint32_t flags, const uint8_t* data, uint32_t size);
    void pop_front();
    // Takes the i-th oldest out; the later ones move up.
    void erase(size_t i);
    void clear() { head_ = count_ = 0; }

private:
    std::vector<HubMessage> slots_;  // a power of two of them, or none
    size_t head_ = 0;
    size_t count_ = 0;
};

struct HubPlayer {
    int32_t id;
    std::string name;
    bool host;
    int machine;
};

struct HubSession {
    NetGuid application;
    NetGuid instance;
    std::string name;
    int32_t maxPlayers;
    int hostMachine;
    std::vector<HubPlayer> players;
};

struct HubProvider {
    NetGuid id;
    std::string name;
    int32_t major;
    int32_t minor;
};

// The hub is one per process (the entries are plain functions); Reset()
// empties it.
class NetHub {
public:
    static NetHub& Get();
    void Reset();

    // The table the companion's init would fill.
    NetEntryTable Table() const;

    std::vector<HubProvider> providers;  // "Loopback" 1.0 after Reset
    std::set<HubFault> faults;
    // The machine that the next object made by the create entry belongs to.
    int machine = 0;
    // Milliseconds the enumerations have waited out.
    uint64_t clockMs = 0;
    // Objects made and not yet released (leak check of the tests).
    int liveObjects = 0;

    // A session hosted on another machine with the named players (the first
    // is its host); its instance.
    NetGuid HostSession(const NetGuid& application, const std::string& name,
                        const std::vector<std::string>& players, int hostMachine = 99);
    const HubSession* FindSession(const std::string& name) const;

    // Queues a message from a player to player `to` on that player's machine,
    // as a peer's send arrives there; false (nothing queued) when no session
    // has that player or the message is over NET_MAX_MESSAGE bytes.
    bool Deliver(int32_t from, int32_t to, const std::vector<uint8_t>& bytes);
    // The messages waiting on each machine, oldest first: Receive takes from
    // the receiving machine's queue with the companion's filters.
    std::map<int, HubQueue> queues;
    // Every accepted send, in order, with its target as given (0: all).
    std::vector<HubMessage> sent;
    // Called after each accepted send has been queued: a test's peer may
    // answer it with Deliver.
    std::function<void(const HubMessage&)> onSend;
    // Called with each message that Receive takes off a queue (a peek takes
    // none): a test may let its fake clock run on as if the game spent
    // that long on it.
    std::function<void(const HubMessage&)> onReceive;
    // Every WaitForMessage calls this with its milliseconds (a test advances
    // its fake clock, or delivers) instead of sleeping; it then answers
    // whether a message is queued.
    std::function<void(uint32_t)> onWait;
    std::vector<HubSession> sessions;
    int32_t nextPlayerId = 0x100;
    uint8_t nextInstance = 1;
};

}  // namespace testkit
