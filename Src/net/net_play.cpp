/*
 * Connects the game to a companion library and drives it through two globals: g_net, the record
 * every PN_ call reads and writes, and g_link, which holds the companion's entry table and library
 * handle. The calls work in order: a start (loading the library and calling its init, or
 * AttachNetCompanion), then PN_EnumConnections, then PN_SelectConnection, which creates the
 * provider's object and gets its session interface. After that come scanning, joining or creating
 * a session, and creating a player. Enumeration callbacks copy providers and sessions into fixed
 * tables, and the name getters read them back by index. Teardown releases everything in reverse
 * order.
 */
#include "net/net_play.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "net/net_messages.h"
#include "platform/dynamic_library.h"
#include "platform/file_system.h"
#include "platform/program_identity.h"

namespace {

// Identifies this game's sessions among others on the network.
constexpr NetGuid kApplicationId = {{'b', 'r', 'e', 'l', 't', ' ', 'n', 'e', 't', ' ', 'p', 'l', 'a', 'y', 0, 1}};
// PN_CreateSession passes this as maxPlayers, by way of playerLimit.
constexpr int32_t kPlayerLimit = 16;
constexpr int32_t kEnumTimeoutMs = 1500;

// Replacing the whole link with NetLink{} clears the table, library, deinit entry and available
// flag at once. The library stays null when the table came through AttachNetCompanion alone.
struct NetLink {
    NetEntryTable table{};
    void* library = nullptr;
    DeinitBreltNetSubSystemFn deinit = nullptr;
    int available = 0;
};

NetState g_net;
NetLink g_link;

// Copies text into a name field: at most 127 bytes, always terminated.
void CopyName(char (&to)[kNetNameSize], const char* from, size_t bound = kNetNameSize - 1) {
    // n stops at the first terminator, at bound, or at 127, whichever comes first, so a source
    // field without a terminator is read no further than its own size. Example: "abc" gives n = 3,
    // then a, b, c and a terminator.
    size_t n = 0;
    if (from)
        while (n < bound && n < kNetNameSize - 1 && from[n] != '\0') ++n;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// The shared shape of PN_GetConnectionName and PN_GetSessionName.
int CopyOut(const char* name, char* buffer, int size) {
    // With no buffer the call only reports the full length, so a caller can size one. Otherwise it
    // copies at most size - 1 bytes and returns the count copied. Example: a 10-character name
    // into size 4 copies 3 characters and returns 3.
    const int length = int(std::strlen(name));
    if (!buffer) return length;
    if (size <= 0) return 0;
    const int n = std::min(length, size - 1);
    std::memcpy(buffer, name, size_t(n));
    buffer[n] = '\0';
    return n;
}

// This does not call the companion's deinit, so callers that need it call it first.
void UnloadLibrary() {
    if (g_link.library) platform::CloseLibrary(g_link.library);
    g_link = NetLink{};
}

// A null provider leaves the id slot as it was. The name is built as name, space, major.minor, for
// example "Serial 1.2". The callback answers 1 while a slot remains and 0 once the 16th is filled;
// when the table is already full it answers 0 and stores nothing.
int32_t StoreProvider(const NetGuid* provider, const char* name, int32_t major, int32_t minor, void*) {
    NetState& n = g_net;
    if (n.providerCount >= kNetMaxProviders) return 0;
    if (provider) n.providerIds[n.providerCount] = *provider;
    std::snprintf(n.providerNames[n.providerCount], kNetNameSize, "%s %d.%d", name ? name : "", int(major),
                  int(minor));
    ++n.providerCount;
    return n.providerCount < kNetMaxProviders ? 1 : 0;
}

int32_t StoreSession(const NetSessionDesc* session, uint32_t flags, void*) {
    NetState& n = g_net;
    // Each stored record is cleared first, so firstPlayer and currentPlayers start at 0 until
    // PN_ScanSessions fills them.
    if ((flags & NET_ENUM_TIMEDOUT) || !session) return 0;
    if (n.sessionCount >= kNetMaxSessions) return 1;  // further sessions are ignored
    NetSessionRecord& r = n.sessions[n.sessionCount++];
    r = NetSessionRecord{};
    CopyName(r.name, session->name, sizeof session->name);
    r.instance = session->instance;
    return 1;
}

// Writes the id it receives through context, which must point at an int32_t, and answers 0 after
// that id.
int32_t FirstPlayer(int32_t id, const char*, uint32_t, void* context) {
    *static_cast<int32_t*>(context) = id;
    return 0;
}

NetSessionDesc JoinDescription(const NetGuid& instance) {
    NetSessionDesc d{};
    d.size = sizeof d;
    d.flags = NET_OPEN_JOIN;
    d.application = g_net.applicationId;
    d.instance = instance;
    return d;
}

bool ValidSession(int index) { return index >= 0 && index < g_net.sessionCount; }

}  // namespace

void NetState::Reset() {
    // Zeroes the whole block, pointers included, without releasing object or session.
    // PN_DeinitNetSubSystem therefore closes the connection before calling it.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    ResetNetMessages();
}

NetState& Net() { return g_net; }

const NetGuid& NetApplicationId() { return kApplicationId; }

std::string NetCompanionPath(const std::string& programPath) {
    return platform::ProgramSiblingPath(programPath, ".x32");
}

int AttachNetCompanion(const NetEntryTable& table) {
    g_net.Reset();
    // Both entries are required before anything is stored.
    if (!table.create || !table.enumerate) return 0;
    g_link.table = table;
    g_net.playerLimit = kPlayerLimit;
    g_net.enumTimeoutMs = kEnumTimeoutMs;
    g_link.available = 1;
    return 1;
}

// Cleanup depends on where loading stops. If there is no library, it answers 0. If the init entry
// is missing or init answers 0, it unloads. If init succeeded but left create or enumerate empty,
// it calls deinit and then unloads. The table's size field is set before init runs.
int PN_InitNetSubSystemFrom(const std::string& path) {
    UnloadLibrary();
    g_net.Reset();
    std::string why;
    g_link.library = platform::OpenLibrary(path, &why);
    if (!g_link.library) {
        // No companion: no network play, nothing to say. One that is there
        // but cannot be loaded is told with the loader's reason; the game
        // goes on without network play.
        if (platform::PathExists(path))
            std::fprintf(stderr, "Network library %s not loaded: %s\n", path.c_str(), why.c_str());
        return 0;
    }
    auto init = reinterpret_cast<InitBreltNetSubSystemFn>(platform::LibrarySymbol(g_link.library, "InitBreltNetSubSystem"));
    auto deinit =
        reinterpret_cast<DeinitBreltNetSubSystemFn>(platform::LibrarySymbol(g_link.library, "DeinitBreltNetSubSystem"));
    NetEntryTable table{};
    table.size = int32_t(sizeof table);
    if (!init || init(&table) == 0) {
        UnloadLibrary();
        return 0;
    }
    if (!table.create || !table.enumerate) {
        if (deinit) deinit();
        UnloadLibrary();
        return 0;
    }
    void* library = g_link.library;
    AttachNetCompanion(table);
    // AttachNetCompanion leaves the handle untouched. The handle and deinit are written here so
    // the link ends up holding the table, library and deinit together.
    g_link.library = library;
    g_link.deinit = deinit;
    return 1;
}

int PN_InitNetSubSystem() { return PN_InitNetSubSystemFrom(NetCompanionPath(platform::ProgramPath())); }

int PN_DeinitNetSubSystem() {
    // The player is destroyed while its session still exists, and the reset comes last because it
    // clears the pointers these steps use. The call answers 1 whatever each step returns.
    if (g_net.session && g_net.localPlayer) PN_DestroyPlayer();
    PN_CloseConnection();
    if (g_link.deinit) g_link.deinit();
    UnloadLibrary();
    g_net.Reset();
    return 1;
}

int NetPlayAvailable() { return g_link.available; }

int PN_EnumConnections() {
    g_net.providerCount = 0;
    if (!g_link.table.enumerate) return 0;
    if (g_link.table.enumerate(StoreProvider, nullptr) != NET_OK) return 0;
    return g_net.providerCount;
}

int PN_GetConnectionName(int index, char* buffer, int size) {
    // -1 marks an index outside the current provider table.
    if (index < 0 || index >= g_net.providerCount) return -1;
    return CopyOut(g_net.providerNames[index], buffer, size);
}

int PN_SelectConnection(int index) {
    NetState& n = g_net;
    // A bad number changes nothing, not even the connection in use.
    if (index < 0 || index >= n.providerCount || !g_link.table.create) return 0;
    n.applicationId = kApplicationId;
    // The old connection is released before the new object is created.
    PN_CloseConnection();
    n.chosenProvider = n.providerIds[index];
    NetObject* object = nullptr;
    if (g_link.table.create(&n.chosenProvider, &object, nullptr) != NET_OK || !object) return 0;
    n.object = object;
    NetSession* session = nullptr;
    // When the session interface is missing, closing the connection releases the object and sets
    // it back to null.
    if (object->fn->QueryInterface(object, NET_SESSION_INTERFACE_VERSION, &session) != NET_OK || !session) {
        PN_CloseConnection();
        return 0;
    }
    n.session = session;
    return 1;
}

int PN_CloseConnection() {
    NetState& n = g_net;
    if (n.session) {
        // Close comes before Release, and the object is released after its session interface. Once
        // the pointers are null, repeated calls only zero localPlayer.
        n.session->fn->Close(n.session);
        n.session->fn->Release(n.session);
        n.session = nullptr;
    }
    if (n.object) {
        n.object->fn->Release(n.object);
        n.object = nullptr;
    }
    n.localPlayer = 0;
    return 1;
}

int PN_ScanSessions() {
    NetState& n = g_net;
    n.sessionCount = 0;
    NetSession* s = n.session;
    if (!s) return 0;
    NetSessionDesc filter{};
    filter.size = sizeof filter;
    filter.application = n.applicationId;
    // There are two passes. EnumSessions, filtered by the application id, fills the table through
    // StoreSession. Then each found session is opened briefly on the one session interface to
    // learn its first player and player count, and closed again. A session that fails to open
    // keeps zeros.
    if (s->fn->EnumSessions(s, &filter, uint32_t(n.enumTimeoutMs), StoreSession, nullptr) != NET_OK) {
        n.sessionCount = 0;
        return 0;
    }
    for (int i = 0; i < n.sessionCount; ++i) {
        NetSessionRecord& r = n.sessions[i];
        const NetSessionDesc join = JoinDescription(r.instance);
        if (s->fn->Open(s, &join, NET_OPEN_JOIN) != NET_OK) continue;
        s->fn->EnumPlayers(s, FirstPlayer, &r.firstPlayer);
        uint32_t size = 0;
        r.currentPlayers = 0;
        // The first call, with no buffer, only asks for the size. The description is read only
        // when that size equals this side's NetSessionDesc exactly, so any other answer leaves
        // currentPlayers at 0.
        if (s->fn->GetSessionDesc(s, nullptr, &size) == NET_ERR_BUFFERTOOSMALL && size >= sizeof(NetSessionDesc)) {
            // A fixed record of the largest size this side knows: a larger
            // answer is read no further than that.
            NetSessionDesc desc{};
            uint32_t got = sizeof desc;
            if (size == sizeof desc && s->fn->GetSessionDesc(s, &desc, &got) == NET_OK) r.currentPlayers = desc.currentPlayers;
        }
        s->fn->Close(s);
    }
    return n.sessionCount;
}

int PN_EnumSessions() { return PN_ScanSessions(); }

int PN_GetSessionName(int index, char* buffer, int size) {
    if (!ValidSession(index)) return -1;
    return CopyOut(g_net.sessions[index].name, buffer, size);
}

int PN_JoinSession(int index) {
    NetState& n = g_net;
    if (!n.session || !ValidSession(index)) return 0;
    // The description stays in sessionDesc. The name is copied only after Open succeeds, so a
    // failed join leaves sessionName as it was.
    n.sessionDesc = JoinDescription(n.sessions[index].instance);
    if (n.session->fn->Open(n.session, &n.sessionDesc, NET_OPEN_JOIN) != NET_OK) return 0;
    CopyName(n.sessionName, n.sessions[index].name);
    return 1;
}

int PN_CreateSession(const char* name) {
    NetState& n = g_net;
    if (!n.session) return 0;
    // The name is kept even when Open fails. Example: a 200-character name is cut to 127
    // characters before it goes into the description.
    CopyName(n.sessionName, name);
    NetSessionDesc& d = n.sessionDesc;
    d = NetSessionDesc{};
    d.size = sizeof d;
    d.flags = NET_OPEN_CREATE;
    d.maxPlayers = n.playerLimit;
    d.application = n.applicationId;
    std::memcpy(d.name, n.sessionName, sizeof d.name);
    return n.session->fn->Open(n.session, &d, NET_OPEN_CREATE) == NET_OK ? 1 : 0;
}

int PN_CloseSession() {
    NetState& n = g_net;
    if (!n.session) return 0;
    // localPlayer is cleared whatever Close answers.
    n.localPlayer = 0;
    return n.session->fn->Close(n.session) == NET_OK ? 1 : 0;
}

int PN_CreatePlayer(const char* name) {
    NetState& n = g_net;
    if (!n.session) return 0;
    CopyName(n.playerShortName, name);
    CopyName(n.playerLongName, name);
    int32_t id = 0;
    if (n.session->fn->CreatePlayer(n.session, &id, n.playerShortName, n.playerLongName) != NET_OK) return 0;
    n.localPlayer = id;
    return 1;
}

int PN_DestroyPlayer() {
    NetState& n = g_net;
    if (!n.session) return 0;
    // On failure localPlayer keeps its id.
    if (n.session->fn->DestroyPlayer(n.session, n.localPlayer) != NET_OK) return 0;
    n.localPlayer = 0;
    return 1;
}

int32_t PN_GetLocalPlayer() { return g_net.session ? g_net.localPlayer : 0; }
int32_t PN_GetRemotePlayer() { return g_net.session ? g_net.remotePlayer : 0; }
