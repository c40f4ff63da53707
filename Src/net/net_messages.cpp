#include "net/net_messages.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "devices/main_window.h"
#include "net/net_play.h"
#include "platform/clock.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/heap_check.h"

namespace {

constexpr int32_t kDefaultReplyTimeoutMs = 1000;
// Players of a session looked at for the host (the companion allows 16).
constexpr int kMaxListedPlayers = 64;
// How long one pass of the reply wait sleeps for a message: the companion
// wakes it as soon as one arrives, and the window's events are handled
// between passes. Passes of 1 ms measured answers near a millisecond late
// over loopback; from 2 ms on they come as fast as the companion brings them.
constexpr uint32_t kReplyWaitStepMs = 5;

// The most messages the poll handles between two looks at the clock.
constexpr int64_t kMaxMessagesBetweenLooks = 8;

constexpr char kNoStartScript[] = "DRISKVAR_remote_start_script not defined";
constexpr char kNoArrayScript[] = "DRISKVAR_network_recieve_array_script not defined";
constexpr char kNoArraySlot[] = "Out of array handles in remote recieve array.";

struct NetBuffers {
    // One send buffer per request type, and the receive buffers of the poll
    // and of the reply wait.
    uint8_t start[kNetMessageBufferSize];
    uint8_t call[kNetMessageBufferSize];
    uint8_t array[kNetMessageBufferSize];
    uint8_t receive[kNetMessageBufferSize];
    uint8_t reply[kNetMessageBufferSize];
    int32_t arguments[kNetArgumentCount];
    int argumentsSet;  // those after it are 0
    // The warnings a peer can cause: each is shown once while the network
    // state lasts, so that a stream of messages cannot hold the game in a row
    // of warning boxes.
    bool warnedStart;
    bool warnedArrayScript;
    bool warnedArraySlot;
};

NetBuffers g_buffers;

void WarnOnce(bool& shown, const char* text) {
    if (shown) {
        xprintf("%s\n", text);
        return;
    }
    shown = true;
    DRISKWARNING("%s", text);
}

// Whether the clock has gone past start + span, for a clock that wraps.
bool Elapsed(uint32_t start, int32_t span) {
    return static_cast<int32_t>(platform::ClockMs() - start) >= span;
}

int32_t CollectPlayer(int32_t id, const char*, uint32_t, void* context) {
    auto* players = static_cast<std::pair<int32_t*, int>*>(context);
    if (players->second >= kMaxListedPlayers) return 0;
    players->first[players->second++] = id;
    return 1;
}

// The session's host: the first player, in the session's order, whose caps
// carry the host flag. Kept once found; 0 while none is found.
int32_t FindHost(NetSession* s) {
    NetState& n = Net();
    if (n.hostFound) return n.hostPlayer;
    int32_t ids[kMaxListedPlayers] = {};
    std::pair<int32_t*, int> players{ids, 0};
    if (s->fn->EnumPlayers(s, CollectPlayer, &players) != NET_OK) return 0;
    for (int i = 0; i < players.second; ++i) {
        uint32_t caps = 0;
        if (s->fn->GetPlayerCaps(s, ids[i], &caps) != NET_OK || !(caps & NET_CAPS_ISHOST)) continue;
        n.hostPlayer = ids[i];
        n.hostFound = 1;
        return n.hostPlayer;
    }
    return 0;
}

// Looks through the messages waiting from the target to the local player
// for the reply with stamp; a reply found is taken out of the queue.
std::optional<int32_t> TakeReply(NetSession* s, int32_t target, int32_t local, uint32_t stamp) {
    constexpr uint32_t kFilter = NET_RECEIVE_FROMPLAYER | NET_RECEIVE_TOPLAYER;
    for (uint32_t index = 0;; ++index) {
        int32_t from = target, to = local;
        uint32_t size = kNetMessageBufferSize;
        const NetResult r = s->fn->Receive(s, &from, &to, kFilter | NET_RECEIVE_PEEK, index, g_buffers.reply, &size);
        if (r == NET_ERR_BUFFERTOOSMALL) continue;  // no reply is that long
        if (r != NET_OK) return std::nullopt;
        const std::optional<NetMessage> m = ReadNetMessage(g_buffers.reply, int(size));
        if (!m || m->type != NETMSG_REPLY || m->stamp != stamp || m->payloadSize < 4) continue;
        const int32_t result = static_cast<int32_t>(ReadLE32(m->payload));
        from = target;
        to = local;
        size = kNetMessageBufferSize;
        s->fn->Receive(s, &from, &to, kFilter, index, g_buffers.reply, &size);
        return result;
    }
}

// Types 1 and 2: the start script with the payload's whole int32 values (at
// most 24); its result is the value it left on the value stack, 0 when none,
// and the stack is left as the start found it. False when the game names
// no start script.
bool RunStartScript(const NetMessage& m, int32_t* result) {
    int32_t* args = g_buffers.arguments;
    const int32_t script = GetGlobalVar(kVarRemoteStartScript);
    if (script == 0) {
        WarnOnce(g_buffers.warnedStart, kNoStartScript);
        return false;
    }
    const int count = std::min(m.payloadSize / 4, kNetArgumentCount);
    for (int i = 0; i < count; ++i) args[i] = static_cast<int32_t>(ReadLE32(m.payload + 4 * i));
    // The rest read 0: only those that the last start set are cleared.
    for (int i = count; i < g_buffers.argumentsSet; ++i) args[i] = 0;
    g_buffers.argumentsSet = count;
    const int depth = GetStackDepth();
    StartScript(script, 0, 0, 0, args);
    *result = GetStackDepth() > depth ? PopValue() : 0;
    while (GetStackDepth() > depth) PopValue();
    return true;
}

// Type 4: a new array in global variable 0, of the received shape and data,
// handed to the array script. A payload that is not an array the game could
// have made itself is ignored.
void ReceiveArray(const NetMessage& m) {
    const int32_t script = GetGlobalVar(kVarReceiveArrayScript);
    if (script == 0) {
        WarnOnce(g_buffers.warnedArrayScript, kNoArrayScript);
        return;
    }
    if (CountFreeArrays() == 0) {
        WarnOnce(g_buffers.warnedArraySlot, kNoArraySlot);
        return;
    }
    if (!IsArrayGlobConsistent(m.payload, m.payloadSize)) return;
    const auto field = [&m](int offset) { return static_cast<int32_t>(ReadLE32(m.payload + offset)); };
    SetGlobalVar(0, 0);
    const int32_t handle = DimArray(0, field(kArrayTypeOffset), field(kArrayFirstLowOffset),
                                    field(kArrayFirstHighOffset), field(kArraySecondLowOffset),
                                    field(kArraySecondHighOffset));
    int64_t size = 0;
    uint8_t* elements = ArrayElementBytes(handle, &size);
    if (!elements) DRISKERROR("Missing array %d?", handle);
    CopyArrayData(elements - ArrayHeaderSize(), m.payload);
    StartScriptWithArgs(script, handle, 0, 0, 0);
}

// One waiting message, taken and acted on; false when none could be taken.
bool ReceiveOne() {
    NetState& n = Net();
    NetSession* s = n.session;
    if (!s) return false;
    int32_t from = 0, to = 0;
    uint32_t size = kNetMessageBufferSize;
    if (s->fn->Receive(s, &from, &to, NET_RECEIVE_ALL, 0, g_buffers.receive, &size) != NET_OK) return false;
    n.remotePlayer = from;
    n.receivingPlayer = to;
    const std::optional<NetMessage> m = ReadNetMessage(g_buffers.receive, int(std::min<uint32_t>(size, kNetMessageBufferSize)));
    if (!m) return true;
    int32_t result = 0;
    switch (m->type) {
        case NETMSG_REMOTE_START:
            RunStartScript(*m, &result);
            break;
        case NETMSG_REMOTE_CALL:
            if (!RunStartScript(*m, &result)) break;
            // The received buffer becomes the reply: type 3, the same stamp.
            WriteNetMessageHead(g_buffers.receive, NETMSG_REPLY, m->stamp);
            WriteLE32(g_buffers.receive + kNetMessageHeadSize, static_cast<uint32_t>(result));
            PN_SendMessage(kNetTargetPlayer, from, NET_SEND_GUARANTEED, nullptr, 0, g_buffers.receive, kNetReplySize,
                           0);
            break;
        case NETMSG_ARRAY:
            ReceiveArray(*m);
            break;
        default:
            break;  // replies are taken only by the wait; other types mean nothing
    }
    return true;
}

// Messages the poll handles before it looks at the clock again, given the
// nanoseconds used and left and the messages handled so far: as many as the
// pace so far fits in half the time left, at least 1 and at most
// kMaxMessagesBetweenLooks. A look at the clock costs a good part of a short
// script start (a read of the system clock is dear on virtual machines), so
// a stream of cheap messages is not paced by the clock, while messages that
// each take a good part of the time are followed by a look each and the poll
// ends where a look after every message would end it.
int64_t MessagesBeforeNextLook(int64_t usedNs, int64_t leftNs, int64_t handled) {
    const int64_t perMessage = usedNs / handled;
    if (perMessage <= 0) return kMaxMessagesBetweenLooks;
    return std::clamp<int64_t>(leftNs / 2 / perMessage, 1, kMaxMessagesBetweenLooks);
}

// Header and data bytes of an array as stored; its bounds are valid.
int64_t StoredSize(const uint8_t* glob) {
    const auto field = [glob](int offset) { return int64_t{static_cast<int32_t>(ReadLE32(glob + offset))}; };
    const int64_t rows = field(kArrayFirstHighOffset) - field(kArrayFirstLowOffset) + 1;
    const int64_t width = field(kArraySecondHighOffset) - field(kArraySecondLowOffset) + 1;
    return rows * width * ArrayTypeBits(static_cast<int>(field(kArrayTypeOffset))) / 8;
}

}  // namespace

std::optional<NetMessage> ReadNetMessage(const uint8_t* bytes, int size) {
    if (!bytes || size < kNetMessageHeadSize) return std::nullopt;
    return NetMessage{static_cast<int32_t>(ReadLE32(bytes)), ReadLE32(bytes + 4), bytes + kNetMessageHeadSize,
                      size - kNetMessageHeadSize};
}

void WriteNetMessageHead(uint8_t* bytes, int32_t type, uint32_t stamp) {
    WriteLE32(bytes, static_cast<uint32_t>(type));
    WriteLE32(bytes + 4, stamp);
}

int32_t PN_SendMessage(int32_t kind, int32_t id, int32_t flags, NetWaitCallback wait, int32_t argument,
                       uint8_t* message, int size, int32_t defaultResult) {
    NetState& n = Net();
    NetSession* s = n.session;
    if (!s) return defaultResult;
    const uint32_t sendFlags = (flags & 1) ? NET_SEND_GUARANTEED : 0;
    int32_t target = 0;
    if (kind == kNetTargetPlayer || kind == kNetTargetGroup)
        target = id;
    else if (kind == kNetTargetHost)
        target = FindHost(s);
    if (wait && kind == kNetTargetGroup) DRISKERROR("Cannot return data from group remote-start-script");
    if (wait && kind != kNetTargetPlayer && kind != kNetTargetHost)
        DRISKERROR("Cannot return data from all remote-start-script");
    // A message meant for the host is never sent to everybody instead.
    if (kind == kNetTargetHost && target == 0) return defaultResult;
    s->fn->Send(s, n.localPlayer, target, sendFlags, message, static_cast<uint32_t>(size));
    if (!wait) return defaultResult;

    int32_t timeout = GetGlobalVar(kVarReplyTimeout);
    if (timeout == 0) timeout = kDefaultReplyTimeoutMs;
    n.remotePlayer = target;
    n.receivingPlayer = n.localPlayer;
    const uint32_t stamp = ReadLE32(message + 4);
    const uint32_t start = platform::ClockMs();
    // Whether the last wait for a message came back at once: the companion
    // does so while other messages wait, and the wait then sleeps into the
    // next millisecond instead of spinning.
    bool answeredAtOnce = false;
    for (;;) {
        s = n.session;
        if (!s) return defaultResult;
        if (const std::optional<int32_t> reply = TakeReply(s, target, n.localPlayer, stamp)) return *reply;
        if (Elapsed(start, timeout)) return defaultResult;
        if (answeredAtOnce) {
            const uint32_t now = platform::ClockMs();
            platform::SleepNanoseconds(platform::NanosecondsUntil(now + 1));
        }
        if (wait(argument) == 0) return defaultResult;
        if (!n.session) return defaultResult;
        const uint32_t before = platform::ClockMs();
        n.session->fn->WaitForMessage(n.session, kReplyWaitStepMs);
        answeredAtOnce = platform::ClockMs() == before;
    }
}

void PN_RemoteStartScript(int32_t kind, int32_t id, int32_t flags, int32_t count, const int32_t* args) {
    count = std::min(count & 0x3FFFFFFF, kNetMaxSendArguments);
    uint8_t* m = g_buffers.start;
    WriteNetMessageHead(m, NETMSG_REMOTE_START, platform::ClockMs());
    for (int i = 0; i < count; ++i) WriteLE32(m + kNetMessageHeadSize + 4 * i, static_cast<uint32_t>(args[i]));
    PN_SendMessage(kind, id, flags, nullptr, 0, m, kNetMessageHeadSize + 4 * count, 0);
}

int32_t PN_RemoteCallScript(int32_t kind, int32_t id, int32_t flags, int32_t defaultResult, int32_t count,
                            const int32_t* args) {
    count = std::min(count & 0x3FFFFFFF, kNetMaxSendArguments);
    uint8_t* m = g_buffers.call;
    WriteNetMessageHead(m, NETMSG_REMOTE_CALL, platform::ClockMs());
    for (int i = 0; i < count; ++i) WriteLE32(m + kNetMessageHeadSize + 4 * i, static_cast<uint32_t>(args[i]));
    return PN_SendMessage(kind, id, flags, PN_ReplyWaitCallback, 0, m, kNetMessageHeadSize + 4 * count,
                          defaultResult);
}

void PN_SendArray(int32_t kind, int32_t id, int32_t flags, int32_t handle) {
    const int32_t size = GetArrayByteSize(handle);
    if (size > kNetMaxArrayBytes)
        DRISKERROR("Array %d too big (%d bytes) max (%d bytes)", handle, size, kNetMaxArrayBytes);
    int64_t dataSize = 0;
    uint8_t* elements = ArrayElementBytes(handle, &dataSize);
    if (!elements) DRISKERROR("Missing array %d", handle);
    const uint8_t* glob = elements - ArrayHeaderSize();
    uint8_t* m = g_buffers.array;
    if (MemoryCheckLevel() > 0) {
        CheckMemoryAccess(m + kNetMessageHeadSize, size, __FILE__, __LINE__, false);
        CheckMemoryAccess(glob, size, __FILE__, __LINE__, true);
    }
    std::memcpy(m + kNetMessageHeadSize, glob, static_cast<size_t>(size));
    WriteNetMessageHead(m, NETMSG_ARRAY, platform::ClockMs());
    PN_SendMessage(kind, id, flags, nullptr, 0, m, kNetMessageHeadSize + size, 0);
}

void PN_ReceiveMessage() {
    ReceiveOne();
}

void PN_PollNetwork(int32_t milliseconds) {
    const uint32_t start = platform::ClockMs();
    // The time is up once the clock has passed start + milliseconds. (A budget
    // of 2^31 - 1 ms is taken as one less, so that the end stays ahead on the
    // wrapping clock.)
    const uint32_t end = start + static_cast<uint32_t>(std::min(milliseconds, INT32_MAX - 1)) + 1;
    const int64_t firstLeft = milliseconds < 0 ? 0 : platform::NanosecondsUntil(end);
    int64_t handled = 0, nextLook = 1;
    for (;;) {
        NetState& n = Net();
        NetSession* s = n.session;
        if (!s) return;
        // The messages counted are taken before they are counted again: a
        // count walks the companion's whole queue.
        uint32_t count = 0;
        if (s->fn->GetMessageCount(s, n.localPlayer, &count) != NET_OK || count == 0) return;
        for (; count > 0; --count) {
            if (!ReceiveOne()) return;
            if (++handled < nextLook) continue;
            if (milliseconds < 0) return;
            const int64_t left = platform::NanosecondsUntil(end);
            if (left <= 0) return;
            nextLook = handled + MessagesBeforeNextLook(firstLeft - left, left, handled);
        }
    }
}

int PN_ReplyWaitCallback(int32_t) {
    PumpWaitingMessages();
    return 1;
}

int32_t GetArrayByteSize(int32_t handle) {
    if (!IsArrayHandle(handle)) DRISKERROR("Illegal array pointer (4,%d,%d)", 0, handle);
    const int32_t number = ArrayNumberOf(handle);
    if (number == 0) DRISKERROR("Reference to zeroed array pointer");
    int64_t dataSize = 0;
    const uint8_t* elements = ArrayElementBytes(handle, &dataSize);
    if (!elements) DRISKERROR("Missing array (%d,%d,4) reference", number, handle);
    return static_cast<int32_t>(ArrayHeaderSize() + StoredSize(elements - ArrayHeaderSize()));
}

void CopyArrayData(uint8_t* destination, const uint8_t* source) {
    constexpr int kShapeFields[] = {kArrayTypeOffset, kArraySecondLowOffset, kArraySecondHighOffset,
                                    kArrayFirstLowOffset, kArrayFirstHighOffset};
    for (int offset : kShapeFields)
        if (ReadLE32(destination + offset) != ReadLE32(source + offset)) DRISKERROR("Copy array data size mismatch");
    const int64_t size = StoredSize(source);
    const int header = ArrayHeaderSize();
    if (MemoryCheckLevel() > 0 && size > 0) {
        CheckMemoryAccess(destination + header, static_cast<int32_t>(size), __FILE__, __LINE__, true);
        CheckMemoryAccess(source + header, static_cast<int32_t>(size), __FILE__, __LINE__, true);
    }
    std::memmove(destination + header, source + header, static_cast<size_t>(size));
}

void ResetNetMessages() {
    g_buffers = NetBuffers{};
}
