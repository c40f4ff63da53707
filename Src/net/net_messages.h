// The messages of network play: a game starts a script on other players'
// machines, calls one and waits for its int32 result, or hands them an
// array. The main loop's poll answers the messages that arrive by starting
// the scripts the game names in variables 98 and 101.
//
// Wire format (every field little-endian): int32 type, int32 stamp (the
// sender's millisecond clock at the request; a reply repeats it), then the
// payload: int32 arguments (types 1 and 2), the int32 result (type 3), or an
// array as stored, its header and data (type 4). At most 1032 bytes.
//
// What a peer can make a game do is bounded here: start the one script of
// variable 98 with at most 24 arguments, read its result, and hand the
// script of variable 101 a new array of at most 996 data bytes of a shape
// the game could have made itself. Every length, size and count of a
// received message is checked before use; a malformed message is dropped.
#pragma once

#include <cstdint>
#include <optional>

enum NetMessageType : int32_t {
    NETMSG_REMOTE_START = 1,
    NETMSG_REMOTE_CALL = 2,
    NETMSG_REPLY = 3,
    NETMSG_ARRAY = 4,
};

// The first argument of every send: one player, a group, the session's host;
// any other value reaches every player but the sender.
enum NetTarget : int32_t {
    kNetTargetPlayer = 1,
    kNetTargetGroup = 2,
    kNetTargetHost = 3,
};

inline constexpr int kNetMessageHeadSize = 8;
inline constexpr int kNetMessageBufferSize = 1032;
inline constexpr int kNetMaxArrayBytes = 1024;  // header and data of a sent array
inline constexpr int kNetReplySize = 12;
// Arguments a received start hands its script.
inline constexpr int kNetArgumentCount = 24;
// Arguments one request can carry: as many as fill the buffer.
inline constexpr int kNetMaxSendArguments = (kNetMessageBufferSize - kNetMessageHeadSize) / 4;

// A message's head as read from its bytes; the payload stays where it is.
struct NetMessage {
    int32_t type;
    uint32_t stamp;
    const uint8_t* payload;
    int payloadSize;
};
// The head of size bytes; none when they are fewer than the head.
std::optional<NetMessage> ReadNetMessage(const uint8_t* bytes, int size);
void WriteNetMessageHead(uint8_t* bytes, int32_t type, uint32_t stamp);

// Called between looks for a reply with its argument; 0 stops the wait.
using NetWaitCallback = int (*)(int32_t argument);

// Sends size bytes of message to the target from the local player; bit 0 of
// flags sends it guaranteed. Without wait: answers defaultResult. With wait:
// the int32 of the target's reply carrying the message's stamp, or
// defaultResult when none comes within variable 99 milliseconds (1000 when it
// is 0) or wait says stop. Without a second interface nothing is sent and
// defaultResult comes back at once.
int32_t PN_SendMessage(int32_t kind, int32_t id, int32_t flags, NetWaitCallback wait, int32_t argument,
                       uint8_t* message, int size, int32_t defaultResult);
void PN_RemoteStartScript(int32_t kind, int32_t id, int32_t flags, int32_t count, const int32_t* args);
int32_t PN_RemoteCallScript(int32_t kind, int32_t id, int32_t flags, int32_t defaultResult, int32_t count,
                            const int32_t* args);
void PN_SendArray(int32_t kind, int32_t id, int32_t flags, int32_t handle);
// Takes one waiting message and acts on it.
void PN_ReceiveMessage();
// Handles the waiting messages: at least one, more while milliseconds have
// not passed since the call began. While the pace so far leaves time the
// clock is looked at every few messages (at most 8), not after each.
void PN_PollNetwork(int32_t milliseconds);
// The reply wait's callback: handles the main window's waiting events; 1.
int PN_ReplyWaitCallback(int32_t argument);

// Header and data bytes of the array that handle names.
int32_t GetArrayByteSize(int32_t handle);
// Copies the data of source into destination, both arrays as stored (header
// first), which must have the same element type and bounds.
void CopyArrayData(uint8_t* destination, const uint8_t* source);

// Forgets which warnings were shown (with every reset of the network state).
void ResetNetMessages();
