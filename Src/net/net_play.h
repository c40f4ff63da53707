// Network play of brelt90r: the network companion "<program>.x32" hands over
// two entry points (create an object for a provider, enumerate the
// providers); through them scripts choose a connection, host or join a
// session and create a player. All of it runs on the main thread, and every
// failure of the companion or the network answers 0: none stops the game.
#pragma once

#include <cstdint>
#include <string>

#include "net/net_abi.h"

inline constexpr int kNetMaxProviders = 16;
inline constexpr int kNetMaxSessions = 16;
// Names hold at most 127 characters and their terminator.
inline constexpr int kNetNameSize = 128;

struct NetSessionRecord {
    int32_t currentPlayers;
    char name[kNetNameSize];
    NetGuid instance;
    int32_t firstPlayer;
};

// The one network record: one fixed block that allocates nothing.
struct NetState {
    char sessionName[kNetNameSize];
    char playerShortName[kNetNameSize];
    char playerLongName[kNetNameSize];
    NetGuid providerIds[kNetMaxProviders];
    char providerNames[kNetMaxProviders][kNetNameSize];
    NetGuid applicationId;
    NetGuid chosenProvider;
    NetSessionDesc sessionDesc;
    int32_t localPlayer;
    int32_t remotePlayer;
    int32_t receivingPlayer;
    int32_t hostPlayer;
    int32_t hostFound;
    NetSessionRecord sessions[kNetMaxSessions];
    NetObject* object;    // made by the companion's create entry
    NetSession* session;  // its second interface
    int32_t playerLimit;
    int32_t enumTimeoutMs;
    int32_t providerCount;
    int32_t sessionCount;

    void Reset();
};

NetState& Net();

// The id of this game's sessions, written into the state at each connection.
const NetGuid& NetApplicationId();

// The companion beside the program: its path with the extension ".x32".
std::string NetCompanionPath(const std::string& programPath);

// Loads the companion from beside the program and asks it for its entries;
// 1 when network play is available, else 0 (the library is then unloaded).
int PN_InitNetSubSystem();
// The same with the library at path (tests: each way a companion can fail).
int PN_InitNetSubSystemFrom(const std::string& path);
// Takes an entry table in place of a loaded library (tests); 1 when both
// entries are filled.
int AttachNetCompanion(const NetEntryTable& table);
// Closes the player's session and the connection, tells the library and
// unloads it; 1.
int PN_DeinitNetSubSystem();
// The kept result of the last start: the value of variable 100.
int NetPlayAvailable();

int PN_EnumConnections();
int PN_GetConnectionName(int index, char* buffer, int size);
int PN_SelectConnection(int index);
int PN_CloseConnection();

int PN_ScanSessions();
int PN_EnumSessions();
int PN_GetSessionName(int index, char* buffer, int size);
int PN_JoinSession(int index);
int PN_CreateSession(const char* name);
int PN_CloseSession();

int PN_CreatePlayer(const char* name);
int PN_DestroyPlayer();
int32_t PN_GetLocalPlayer();
int32_t PN_GetRemotePlayer();
