// An in-memory network for tests of network play: it answers the companion
// library's C interface (the entry table, its objects and sessions) with
// several machines in one process, any number of providers, sessions and
// their players, and a fake clock that the session enumeration advances by
// its time-out instead of waiting. Every operation can be made to fail.
#pragma once

#include <cstdint>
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
    std::vector<HubSession> sessions;
    int32_t nextPlayerId = 0x100;
    uint8_t nextInstance = 1;
};

}  // namespace testkit
