/*
 * Turns script messages into printed, dialog or spoken talk text. Every printer first calls
 * TakeMessage, which copies the text at the message source onto the message stack and into the
 * printer's buffer, then moves the source past it. Talk has a single state record: ActorTalk fills
 * its buffer, sets the state to more text and calls ProcessTalk, which also runs once per frame.
 * Each time, ProcessTalk waits for the camera and the delay, wraps the next piece and has
 * ShowPiece lay out glyphs until a wait, halt or end token sets the next state. StopTalking erases
 * the area kept in print slot 0, and the saved-game regions read and write the record's fields.
 */
#include "world/talk_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "core/saved_field_check.h"
#include "gfx/charset.h"
#include "gfx/print_slots.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/speech_lines.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/dialogs.h"
#include "world/actors.h"
#include "world/animation.h"
#include "world/camera.h"

namespace {

// A message printed at once holds at most 499 characters.
constexpr int kPrintBufferBytes = 1040;
// Name of a speech file in a talk token, zero included.
constexpr int kSpeechNameBytes = 260;
constexpr uint8_t kSpace[] = {' ', 0};

// State of the one talk in progress. The source and its size are the unread message, the buffer
// holds the taken talk text, and position is its next byte to lay out. The delay counts jiffies
// before the next piece and starts each piece at pieceDelay. Continued marks talk that goes on in
// the area a halt token left.
struct TalkText {
    const uint8_t* source = nullptr;
    size_t sourceSize = 0;
    int32_t stackTop = 0;
    uint8_t state = kTalkIdle;
    bool continued = false;
    int32_t delay = 0;
    int32_t pieceDelay = kTalkPieceDelay;
    uint8_t buffer[kTalkBufferBytes] = {};
    int position = 0;
    uint8_t actor = 0;
    uint8_t colour = 0;
};

// The only talk record. ResetTalkText clears all of it; StartTalkState clears the talk but keeps
// the buffer and the source.
TalkText g_talk;

// Copies the message at the source onto the message stack and from there into
// out (cut to fit, zero-terminated), then moves the source past it.
void TakeMessage(uint8_t* out, size_t outSize) {
    // The glob count is checked first, so a stack slot that was never allocated is reported
    // instead of read.
    uint8_t* stack =
        GlobCount(kGlobTemp) > kMessageStackGlob ? GetRawGlobAddr(kGlobTemp, kMessageStackGlob) : nullptr;
    if (!stack) DRISKERROR("Message stack not allocated");
    // With no source, a single space is taken as the message.
    const uint8_t* text = g_talk.source ? g_talk.source : kSpace;
    const size_t available = g_talk.source ? g_talk.sourceSize : sizeof kSpace;
    // The scan is bounded by the bytes given, so a text with no zero ends at the end of its bytes.
    const size_t length = strnlen(reinterpret_cast<const char*>(text), available);
    // Text and zero must fit from stackTop: at stackTop 0 a 499-byte text needs exactly 500 bytes
    // and fits, while 500 bytes overflow.
    if (int64_t{g_talk.stackTop} + static_cast<int64_t>(length) + 1 > kMessageStackBytes)
        DRISKERROR("Message stack overflow");
    uint8_t* at = stack + g_talk.stackTop;
    std::memcpy(at, text, length);
    at[length] = 0;
    // A long message is cut for out: the 256-byte talk buffer keeps 255 characters.
    const size_t kept = std::min(length, outSize - 1);
    std::memcpy(out, at, kept);
    out[kept] = 0;
    // The zero is passed over only when it lies within the bytes. With 10 bytes and no zero, 10
    // are consumed and the size left is 0, so a later take reads an empty text.
    const size_t consumed = std::min(length + 1, available);
    g_talk.source = text + consumed;
    g_talk.sourceSize = available - consumed;
}

// A sum formed in 64 bits, held to the 32-bit range.
int32_t Saturated(int64_t v) {
    // Used for screen coordinates pushed outward by an offset, so that they stop at the int32
    // limits instead of wrapping.
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool IsActorNumber(int n) {
    return n >= 1 && n <= kMaxActor;
}

// The text colour map's entries 0..3 from the charset and the glyph remap
// table: the erase colour everywhere but entries 0..3, entry 1 the text
// colour.
void SetUpTextColours(TextState& t) {
    // Charset 0 and numbers past the colour rows keep the colour map as it stands.
    if (t.charset >= 1 && t.charset < CharsetColorRows()) {
        const int32_t* row = CharsetColorArray(t.charset);
        for (int i = 0; i < 4; ++i) t.colourMap[i] = row[i];
    }
    // Every remap entry starts as the erase colour; only entries 0..3 then take the colour map,
    // and entry 1 takes the text colour over it.
    std::memset(t.remap, t.eraseColour, sizeof t.remap);
    for (int i = 0; i < 4; ++i) t.remap[i] = static_cast<uint8_t>(t.colourMap[i]);
    t.remap[1] = t.colour;
}

// The erase colour is the value of the default text colour global variable.
uint8_t EraseColour() {
    return static_cast<uint8_t>(GetGlobalVar(kVarDefaultTextColour));
}

// Index of the closing escape of the speech token that starts at text[at].
int SpeechTokenEnd(const uint8_t* text, int at) {
    // A token is the escape, its letter, its body and a closing escape; the scan starts past the
    // first two bytes. For escape, 't', "ab", escape at 0, the answer is 4.
    int i = at + 2;
    while (text[i] != kTextEscape) {
        if (text[i] == 0) DRISKERROR("Talkie token not teminated");
        ++i;
    }
    return i;
}

bool IsSpeechToken(uint8_t letter) {
    return letter == 't' || letter == 'T';
}

// Starts the speech line of the token at text[at]; answers its closing escape.
int StartSpeechLine(const uint8_t* text, int at, int32_t x, int32_t y) {
    const int end = SpeechTokenEnd(text, at);
    // A lowercase 't' names a speech file; 'T' holds two numbers.
    if (text[at + 1] == 't') {
        char name[kSpeechNameBytes];
        // A name longer than the buffer is cut to 259 characters.
        const int length = std::min(end - at - 2, kSpeechNameBytes - 1);
        std::memcpy(name, text + at + 2, length);
        name[length] = 0;
        PlayTalkieFile(name, x, y);
    } else {
        // Digits build the number in unsigned arithmetic, so an over-long number wraps instead of
        // overflowing. A comma moves on to the second number, and other bytes are passed over:
        // "12,34" gives 12 and 34.
        int32_t numbers[2] = {0, 0};
        int which = 0;
        for (int i = at + 2; i < end; ++i) {
            if (text[i] == ',') {
                which = 1;
            } else if (text[i] >= '0' && text[i] <= '9') {
                numbers[which] =
                    static_cast<int32_t>(static_cast<uint32_t>(numbers[which]) * 10u + (text[i] - '0'));
            }
        }
        PlayTalkieLine(numbers[0], numbers[1], x, y);
    }
    // Callers carry on after this closing escape.
    return end;
}

// Erases the talk text that is on screen and forgets its area.
void EraseTalkArea() {
    PrintSlot& s = MutablePrintSlot(0);
    // A left edge of -1 means no talk area is kept.
    if (s.talkLeft == -1) return;
    TextState& t = MutableTextState();
    // The erase reaches a strip beyond the area's ends; past the ends of the
    // 32-bit range it reaches the screen's edge all the same.
    if (s.talkLeft != s.talkRight)
        ClearTextRect(Saturated(int64_t{s.talkLeft} - 8), s.talkTop, Saturated(int64_t{s.talkRight} + 8),
                      s.talkBottom);
    t.shown = false;
    s.talkLeft = -1;
    t.boxLeft = -1;
    t.cursorX = -1;
}

// Copies the text box into slot 0's talk area, which continued pieces restore and EraseTalkArea
// clears.
void KeepTalkArea() {
    PrintSlot& s = MutablePrintSlot(0);
    const TextState& t = GetTextState();
    s.talkTop = t.boxTop;
    s.talkBottom = t.boxBottom;
    s.talkRight = t.boxRight;
    s.talkLeft = t.boxLeft;
}

// The chore starts in the actor's current facing.
void StartTalkChore(int actor, int chore) {
    StartAnim(actor, chore, GetActorRecord(actor).facing);
}

// Where the talk text goes: the slot's position, or over the talking actor.
// Scripts may put the actor, its talk offsets and the camera anywhere: the
// position is formed in 64 bits and then held to the screen's columns and to
// rows from 1 (and to the largest row a slot holds).
void PlaceTalkText(PrintSlot& s, int talker) {
    // Only for slots set above the actor, and only for talkers numbered 1..kMaxActor.
    if (!s.aboveActor || !IsActorNumber(talker)) return;
    const ActorRecord& a = GetActorRecord(talker);
    // The offset lies midway between the scaled and the unscaled offset. With talkY -60 and scaleY
    // 128, ys is -30 and the half difference is -15, so the text goes 45 rows above the actor's
    // feet less its elevation.
    const int64_t ys = int64_t{a.talkY} * a.scaleY / 255;
    const int64_t y = int64_t{a.y} - a.elevation + ys + (a.talkY - ys) / 2;
    s.y = static_cast<int32_t>(std::clamp<int64_t>(y, 1, std::numeric_limits<int32_t>::max()));
    const int64_t xs = int64_t{a.talkX} * a.scaleX / 255;
    // The x is taken relative to the camera, with 320 added.
    const int64_t x = int64_t{a.x} - GetCameraX() + 320 + xs + (a.talkX - xs) / 2;
    s.x = static_cast<int32_t>(std::clamp<int64_t>(x, 80, 560));
}

// A centred line starts half its width left of the slot's x, not left of 0.
int32_t LineStart(const PrintSlot& s, const uint8_t* text, int start) {
    // An uncentred line starts at the slot's x.
    if (!s.centred) return s.x;
    return static_cast<int32_t>(std::max<int64_t>(int64_t{s.x} - TextWidth(text, start) / 2, 0));
}

// Lays out the talk buffer from the current position until the piece ends.
void ShowPiece(PrintSlot& s, TextState& t) {
    const int lineHeight = CharsetLineHeight(t.charset);
    for (;;) {
        uint8_t c = g_talk.buffer[g_talk.position];
        // The end of the buffer: the area is kept and the talk waits for the speech to end.
        if (c == 0) {
            KeepTalkArea();
            g_talk.state = kTalkAllShown;
            g_talk.continued = false;
            return;
        }
        ++g_talk.position;
        const uint8_t letter = c == kTextEscape ? g_talk.buffer[g_talk.position] : 0;
        // An escape followed by the zero is passed over, and the zero then ends the piece.
        if (c == kTextEscape && letter == 0) continue;  // the end follows
        // A return byte or the 'n' token starts a new line one charset line height lower, placed
        // by LineStart.
        if (c == kTextReturn || letter == 'n') {
            if (letter == 'n') ++g_talk.position;
            s.lastX = LineStart(s, g_talk.buffer, g_talk.position);
            s.lastY = CursorSum(s.lastY, lineHeight);
            t.firstGlyph = true;
            continue;
        }
        // A 'w' token ends the piece and leaves more to show. An 'h' token makes the talk idle and
        // marks the next talk as continued, so that it goes on in this area without erasing it.
        if (letter == 'w' || letter == 'h') {
            ++g_talk.position;
            KeepTalkArea();
            g_talk.state = letter == 'w' ? kTalkMoreText : kTalkIdle;
            g_talk.continued = letter == 'h';
            return;
        }
        if (IsSpeechToken(letter)) {
            // The speech line starts at the text cursor, and layout resumes after the token's
            // closing escape.
            g_talk.position = StartSpeechLine(g_talk.buffer, g_talk.position - 1, s.lastX, s.lastY) + 1;
            continue;
        }
        // Any other escape prints its letter as the glyph.
        if (c == kTextEscape) {
            c = letter;
            ++g_talk.position;
        }
        t.cursorX = s.lastX;
        t.cursorY = s.lastY;
        // Glyphs are drawn only while variable 47 is set or no speech runs; otherwise the cursor
        // stays where it is.
        if (GetGlobalVar(kVarTalkTiming47) != 0 || !IsTalkieRunning()) PrintGlyph(c, false);
        s.lastX = t.cursorX;
        s.lastY = t.cursorY;
        // Every character adds variable 48's jiffies, so a longer piece waits longer before the
        // next one.
        g_talk.delay += GetGlobalVar(kVarTalkTiming48);
    }
}

}  // namespace

void SetMessageSource(const uint8_t* text, size_t size) {
    g_talk.source = text;
    g_talk.sourceSize = size;
}

void SetTalkActor(int actor) {
    g_talk.actor = static_cast<uint8_t>(actor);
}

// Starts at 1 and adds each glyph's advance. Speech tokens add nothing, and any other escape adds
// the advance of its letter.
int TextWidth(const uint8_t* text, int start) {
    const int charset = GetTextState().charset;
    int width = 1;
    for (int i = start; text[i] != 0 && text[i] != kTextReturn; ++i) {
        uint8_t c = text[i];
        if (c == kTextEscape) {
            const uint8_t letter = text[i + 1];
            if (letter == 0 || letter == 'n' || letter == 'h') break;
            if (IsSpeechToken(letter)) {
                i = SpeechTokenEnd(text, i);
                continue;
            }
            c = letter;
            ++i;
        }
        width += GlyphAdvance(charset, c);
    }
    return width;
}

// Each space is remembered. When the width passes limit after a space, the last space becomes a
// return and the scan restarts after it at width 1, so a line without a space is never broken.
void WrapText(uint8_t* text, int start, int limit) {
    const int charset = GetTextState().charset;
    int width = 1;
    int space = -1;
    for (int i = start; text[i] != 0; ++i) {
        const uint8_t c = text[i];
        if (c == kTextEscape) {
            const uint8_t letter = text[i + 1];
            if (letter == 0 || letter == 'h' || letter == 'w') return;
            if (IsSpeechToken(letter)) {
                i = SpeechTokenEnd(text, i);
            } else if (letter == 'n') {
                // A space on an earlier line is no place to break this one.
                width = 1;
                space = -1;
                ++i;
            } else {
                // Only the 'n', wait, halt and speech tokens may appear in wrapped text.
                DRISKERROR("Illegal ESCAPE_TOKEN in print string");
            }
            continue;
        }
        if (c == ' ') space = i;
        width += GlyphAdvance(charset, c);
        if (space >= 0 && width > limit) {
            text[space] = kTextReturn;
            i = space;
            width = 1;
            space = -1;
        }
    }
}

// Prints the whole message at once.
void PrintTextMessage(int slot, bool alsoBackground) {
    uint8_t buffer[kPrintBufferBytes];
    TakeMessage(buffer, sizeof buffer);
    PrintSlot& s = MutablePrintSlot(slot);
    TextState& t = MutableTextState();
    t.cursorX = s.x;
    t.cursorY = s.y;
    // A new line returns to this x, less half of its width when centred.
    const int32_t lineStartX = s.x;
    t.rightLimit = s.rightLimit;
    t.charset = static_cast<uint8_t>(s.charset);
    t.colour = static_cast<uint8_t>(s.colour);
    t.eraseColour = EraseColour();
    t.boxReset = true;
    t.firstGlyph = true;
    SetUpTextColours(t);
    const int lineHeight = CharsetLineHeight(t.charset);
    // A centred first line starts half its width left of the slot's x.
    if (s.centred) t.cursorX = CursorSum(t.cursorX, -(TextWidth(buffer, 0) / 2));
    t.noMask = true;
    // An empty message prints a single space.
    if (buffer[0] == 0) std::memcpy(buffer, kSpace, sizeof kSpace);
    for (int i = 0; buffer[i] != 0; ++i) {
        if (buffer[i] != kTextEscape) {
            PrintGlyph(buffer[i], alsoBackground);
            continue;
        }
        const uint8_t letter = buffer[i + 1];
        if (letter == 0) break;
        ++i;
        // Escape tokens other than 'n' are passed over together with their letter.
        if (letter != 'n') continue;
        t.cursorX = CursorSum(lineStartX, -(s.centred ? TextWidth(buffer, i + 1) / 2 : 0));
        t.cursorY = CursorSum(t.cursorY, lineHeight);
    }
    // The next print on this slot goes on from where this one ended.
    s.lastX = s.defaultX = t.cursorX;
    s.lastY = s.defaultY = t.cursorY;
    t.noMask = false;
    // The text box's left edge is set to its right edge.
    t.boxLeft = t.boxRight;
}

void PrintDebugMessage() {
    uint8_t buffer[kPrintBufferBytes];
    TakeMessage(buffer, sizeof buffer);
}

// The dialog's answer goes to the scratch array global variable.
int PrintSystemMessage() {
    constexpr int kSystemMessageDialog = 4083;
    uint8_t buffer[kPrintBufferBytes];
    TakeMessage(buffer, sizeof buffer);
    const int answer = ShowErrorDialog(kSystemMessageDialog, reinterpret_cast<const char*>(buffer));
    SetGlobalVar(kVarScratchArray, answer);
    return answer;
}

void ActorTalk() {
    TakeMessage(g_talk.buffer, sizeof g_talk.buffer);
    const int actor = g_talk.actor;
    // The narrator needs no room check or talk animation.
    if (actor == kNarrator) {
        if (!g_talk.continued) StopTalking();
        SetGlobalVar(kVarTalkingActor, kNarrator);
    } else {
        // An actor outside the current room takes the message but does not talk; the talk state
        // stays as it was.
        if (static_cast<int>(CheckedActor(actor).room) != CurrentRoom()) return;
        // A continued talk keeps the previous one, so that its area stays on screen.
        if (!g_talk.continued) StopTalking();
        SetGlobalVar(kVarTalkingActor, actor);
        SetActorTalking(actor, 1);
        if (!GetPrintSlot(0).noTalkAnimation) StartTalkChore(actor, kChoreNumberTalkStart);
    }
    // The colour is taken from slot 0 when the talk starts and is kept for all its pieces.
    g_talk.colour = static_cast<uint8_t>(GetPrintSlot(0).colour);
    g_talk.position = 0;
    g_talk.delay = 0;
    g_talk.state = kTalkMoreText;
    SetGlobalVar(kVarMessageActive, kTalkMoreText);
    // The first piece is laid out at once.
    ProcessTalk();
}

void ProcessTalk() {
    // A requested stop is carried out before anything else.
    if (g_talk.state == kTalkStopRequested) {
        StopTalking();
        return;
    }
    if (g_talk.state == kTalkIdle) return;
    // While text is being drawn, it waits for a moving camera: x is not yet in target x's 8-pixel
    // column, or x has changed since the last frame.
    if (GetGlobalVar(kVarTalkTiming47) != 0 || !IsTalkieRunning()) {
        const int32_t x = GetCameraX();
        if (x / 8 != GetCameraTargetX() / 8 || x != GetCameraPreviousX()) return;
    }

    PrintSlot& s = MutablePrintSlot(0);
    const int talker = GetGlobalVar(kVarTalkingActor);
    PlaceTalkText(s, talker);
    TextState& t = MutableTextState();
    t.cursorX = s.x;
    t.cursorY = s.y;
    t.charset = static_cast<uint8_t>(s.charset);
    // An actor's own talk charset, when not 0, takes the place of the slot's.
    if (IsActorNumber(talker) && GetActorRecord(talker).talkCharset != 0)
        t.charset = GetActorRecord(talker).talkCharset;
    t.rightLimit = s.rightLimit;
    t.colour = g_talk.colour;
    t.eraseColour = EraseColour();
    SetUpTextColours(t);
    // A continued talk grows the box of the area already on screen.
    if (g_talk.continued) {
        t.boxTop = s.talkTop;
        t.boxBottom = s.talkBottom;
        t.boxRight = s.talkRight;
        t.boxLeft = s.talkLeft;
    }

    // The remaining steps run only once the delay has counted down to 0.
    if (g_talk.delay != 0) return;
    if (g_talk.state == kTalkAllShown) {
        // Fully shown text stays until the speech line ends.
        if (!IsTalkieRunning()) StopTalking();
        return;
    }
    if (g_talk.state != kTalkMoreText) return;

    // The talk chore starts again for every piece.
    if (IsActorNumber(talker) && !s.noTalkAnimation) StartTalkChore(talker, kChoreNumberTalkStart);
    // ShowPiece then adds each character's delay to the piece delay.
    g_talk.delay = g_talk.pieceDelay;
    // A new talk erases the old area and starts at the slot's position.
    if (!g_talk.continued) {
        EraseTalkArea();
        s.lastX = s.x;
        s.lastY = s.y;
    }
    // The wrap limit is formed in 64 bits: the slot's x and right limit may lie
    // anywhere. Line widths lie far inside the 32-bit range, so the limit held
    // to it breaks the same lines.
    const int32_t startX = s.lastX;
    int64_t limit = int64_t{s.rightLimit} - startX - 1;
    // Centred text spreads half to either side, so the limit is twice the nearer side. With right
    // limit 620 and startX 300, the limit is 319 uncentred and 600 centred.
    if (s.centred) limit = 2 * std::min<int64_t>(startX, limit);
    WrapText(g_talk.buffer, g_talk.position, Saturated(limit));
    t.recordedXOffset = static_cast<int32_t>(GetVirtualScreen(0).xOffset);
    // A centred piece starts half its first line's width left of startX, and no further left than
    // 0.
    if (s.centred)
        s.lastX = static_cast<int32_t>(
            std::max<int64_t>(int64_t{startX} - TextWidth(g_talk.buffer, g_talk.position) / 2, 0));
    t.boxReset = !g_talk.continued;
    t.firstGlyph = !g_talk.continued;
    ShowPiece(s, t);
}

void StopTalking() {
    g_talk.state = kTalkIdle;
    g_talk.delay = 0;
    const int talker = GetGlobalVar(kVarTalkingActor);
    // The stop chore plays only when the talker is an actor in the current room.
    if (IsActorNumber(talker) && static_cast<int>(GetActorRecord(talker).room) == CurrentRoom())
        StartTalkChore(talker, kChoreNumberTalkStop);
    SetActorTalking(talker, 0);
    SetGlobalVar(kVarTalkingActor, 0);
    g_talk.continued = false;
    MutableTextState().eraseColour = EraseColour();
    EraseTalkArea();
    PrintSlot& s = MutablePrintSlot(0);
    // The next talk starts again at the slot's position.
    s.lastX = s.x;
    s.lastY = s.y;
    StopTalkie();
}

void AbortTalking() {
    // The next printer then takes a single space.
    SetMessageSource(kSpace, sizeof kSpace);
    StopTalking();
}

int TalkStateByte() {
    return g_talk.state;
}

bool IsTalkTextShown() {
    return GetTextState().shown;
}

// The delay never goes below 0.
void CountDownTalkDelay(int jiffies) {
    g_talk.delay = std::max(g_talk.delay - jiffies, 0);
}

// ProcessTalk carries out the stop on its next call.
void RequestTalkStop() {
    g_talk.state = kTalkStopRequested;
    g_talk.delay = 0;
}

void ClearTalkDelay() {
    g_talk.delay = 0;
}

void StartTalkState() {
    g_talk.state = kTalkIdle;
    g_talk.actor = 0;
    g_talk.continued = false;
    g_talk.delay = 0;
    g_talk.pieceDelay = kTalkPieceDelay;
    g_talk.stackTop = 0;
    // Slot 0's talk area is marked as gone.
    MutablePrintSlot(0).talkLeft = -1;
}

void ResetTalkText() {
    g_talk = TalkText{};
}

namespace {

// The 4-byte fields of the saved talk regions 3..5 and 7.
int32_t* TalkWord(int n) {
    // Any n other than 3..5 answers the stack top; callers use it for n = 7.
    switch (n) {
        case 3:
            return &g_talk.delay;
        case 4:
            return &g_talk.pieceDelay;
        case 5:
            return &g_talk.position;
        default:
            return &g_talk.stackTop;
    }
}

}  // namespace

// Each region holds kTalkRegionBytes[n] bytes, and the 4-byte fields are little endian.
void SaveTalkRegion(int n, uint8_t* region) {
    switch (n) {
        case 0:
            region[0] = g_talk.actor;
            break;
        case 1:
            region[0] = g_talk.colour;
            break;
        case 2:
            region[0] = g_talk.state;
            break;
        case 6:
            std::memcpy(region, g_talk.buffer, sizeof g_talk.buffer);
            break;
        default:
            WriteLE32(region, static_cast<uint32_t>(*TalkWord(n)));
            break;
    }
}

bool CheckTalkRegion(int n, const uint8_t* region, std::string& problem) {
    // Only the position (n = 5) and the stack top (n = 7) are checked; every other region passes.
    const int32_t v = static_cast<int32_t>(ReadLE32(region));
    switch (n) {
        case 5:
            return SavedFieldInRange(problem, v, 0, kTalkBufferBytes - 1, "talk text position");
        case 7:
            return SavedFieldInRange(problem, v, 0, kMessageStackBytes - 1, "message stack position");
        default:
            return true;
    }
}

void LoadTalkRegion(int n, const uint8_t* region) {
    switch (n) {
        case 0:
            g_talk.actor = region[0];
            break;
        case 1:
            g_talk.colour = region[0];
            break;
        case 2:
            g_talk.state = region[0];
            break;
        case 6:
            std::memcpy(g_talk.buffer, region, sizeof g_talk.buffer);
            // The last byte is forced to zero, so layout and wrapping stop inside the buffer.
            g_talk.buffer[kTalkBufferBytes - 1] = 0;
            break;
        default:
            *TalkWord(n) = static_cast<int32_t>(ReadLE32(region));
            break;
    }
    // A saved position or stack top outside their buffers is taken as none.
    g_talk.position = std::clamp(g_talk.position, 0, kTalkBufferBytes - 1);
    g_talk.stackTop = std::clamp(g_talk.stackTop, 0, kMessageStackBytes - 1);
    // A negative saved delay counts as none.
    g_talk.delay = std::max(g_talk.delay, 0);
}

// One byte: 1 when continued, else 0.
void SaveTalkContinueFlag(uint8_t* region) {
    region[0] = g_talk.continued ? 1 : 0;
}

void LoadTalkContinueFlag(const uint8_t* region) {
    // Any nonzero byte counts as continued.
    g_talk.continued = region[0] != 0;
}
