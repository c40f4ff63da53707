/* The binary interface between the interpreter and its network companion
 * library "<program>.x32". Plain C, included by both sides: the interpreter
 * hands the library an entry table, the library fills in its two entries,
 * and everything else goes through the function tables of the objects the
 * create entry makes. */
#ifndef BRELT_NET_ABI_H
#define BRELT_NET_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of every entry: 0 is success. */
typedef int32_t NetResult;
enum {
    NET_OK = 0,
    NET_ERR_GENERIC = -1,
    NET_ERR_INVALIDPARAMS = -2,
    NET_ERR_NOINTERFACE = -3,
    NET_ERR_BUFFERTOOSMALL = -4,
    NET_ERR_NOMESSAGES = -5,
    NET_ERR_INVALIDPLAYER = -6,
    NET_ERR_NOSESSION = -7,
    NET_ERR_SESSIONLOST = -8,
    NET_ERR_CONNECTFAILED = -9,
    NET_ERR_REJECTED = -10,
    NET_ERR_ALREADYOPEN = -11,
    NET_ERR_TOOMANYPLAYERS = -12,
    NET_ERR_UNKNOWNPROVIDER = -13,
    NET_ERR_TIMEDOUT = -14
};

/* Providers, sessions and session instances are named by 16-byte ids. */
typedef struct NetGuid {
    uint8_t bytes[16];
} NetGuid;

/* The most bytes one message carries, and the longest name (without its
 * terminator) of a session or player. */
#define NET_MAX_MESSAGE 1032
#define NET_MAX_NAME 127

/* The description of a session: for Open's filter and for what
 * GetSessionDesc and the enumeration report. `size` is sizeof(NetSessionDesc). */
typedef struct NetSessionDesc {
    uint32_t size;
    uint32_t flags;
    NetGuid application;
    NetGuid instance;
    int32_t maxPlayers;
    int32_t currentPlayers;
    int32_t firstPlayer;
    char name[NET_MAX_NAME + 1];
} NetSessionDesc;

/* Open's mode. */
#define NET_OPEN_JOIN 1u
#define NET_OPEN_CREATE 2u

/* The flag of EnumSessions' last callback, which carries no session. */
#define NET_ENUM_TIMEDOUT 1u

/* A player's capability flags. */
#define NET_CAPS_ISHOST 1u

/* Send's flags. */
#define NET_SEND_GUARANTEED 1u

/* Receive's flags: ALL takes any message; FROMPLAYER and TOPLAYER filter on
 * the in/out ids; PEEK leaves the message queued. */
#define NET_RECEIVE_ALL 1u
#define NET_RECEIVE_FROMPLAYER 2u
#define NET_RECEIVE_TOPLAYER 4u
#define NET_RECEIVE_PEEK 8u

/* The interface version QueryInterface knows. */
#define NET_SESSION_INTERFACE_VERSION 2

typedef struct NetSession NetSession;

/* Callbacks answer non-zero to go on. */
typedef int32_t (*NetEnumSessionsCallback)(const NetSessionDesc* session, uint32_t flags, void* context);
typedef int32_t (*NetEnumPlayersCallback)(int32_t id, const char* name, uint32_t flags, void* context);

/* The second interface: a session, its players and their messages. */
typedef struct NetSessionFunctions {
    NetResult (*Close)(NetSession* self);
    uint32_t (*Release)(NetSession* self);
    NetResult (*EnumSessions)(NetSession* self, const NetSessionDesc* filter, uint32_t timeoutMs,
                              NetEnumSessionsCallback callback, void* context);
    NetResult (*Open)(NetSession* self, const NetSessionDesc* desc, uint32_t mode);
    NetResult (*GetSessionDesc)(NetSession* self, void* buffer, uint32_t* size);
    NetResult (*CreatePlayer)(NetSession* self, int32_t* id, const char* shortName, const char* longName);
    NetResult (*DestroyPlayer)(NetSession* self, int32_t id);
    NetResult (*EnumPlayers)(NetSession* self, NetEnumPlayersCallback callback, void* context);
    NetResult (*GetPlayerCaps)(NetSession* self, int32_t id, uint32_t* flags);
    NetResult (*Send)(NetSession* self, int32_t from, int32_t to, uint32_t flags, const void* data, uint32_t size);
    NetResult (*Receive)(NetSession* self, int32_t* from, int32_t* to, uint32_t flags, uint32_t index,
                         void* buffer, uint32_t* size);
    NetResult (*GetMessageCount)(NetSession* self, int32_t player, uint32_t* count);
    NetResult (*WaitForMessage)(NetSession* self, uint32_t milliseconds);
} NetSessionFunctions;

struct NetSession {
    const NetSessionFunctions* fn;
};

/* The first interface, which the create entry makes: it hands out the
 * second by version and is released after it. */
typedef struct NetObject NetObject;
typedef struct NetObjectFunctions {
    NetResult (*QueryInterface)(NetObject* self, int32_t version, NetSession** out);
    uint32_t (*Release)(NetObject* self);
} NetObjectFunctions;

struct NetObject {
    const NetObjectFunctions* fn;
};

typedef int32_t (*NetEnumProvidersCallback)(const NetGuid* provider, const char* name, int32_t major,
                                            int32_t minor, void* context);
typedef NetResult (*NetCreateEntry)(const NetGuid* provider, NetObject** out, void* outer);
typedef NetResult (*NetEnumerateEntry)(NetEnumProvidersCallback callback, void* context);

/* `size` is set to sizeof(NetEntryTable) by the caller; the library fills
 * the two entries. */
typedef struct NetEntryTable {
    int32_t size;
    NetCreateEntry create;
    NetEnumerateEntry enumerate;
} NetEntryTable;

/* The library's two exports. Init answers non-zero when it filled the table. */
typedef int32_t (*InitBreltNetSubSystemFn)(NetEntryTable* table);
typedef void (*DeinitBreltNetSubSystemFn)(void);

#ifdef __cplusplus
}
#endif

#endif
