// Talk text and printed messages. Scripts point the message source at a
// text and call a printer: talk (print slot 0) shows the text piece by piece
// over the frames with a delay per character and animates the talker; text
// on the room (slot 1) is printed at once; debug messages are dropped. Every
// message passes through the message stack (temp glob 6) on its way to the
// printer. Room change, the camera and the sound layer stop the talk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kMessageStackGlob = 6;
inline constexpr int32_t kMessageStackBytes = 500;
// The talk text buffer: a talk message is cut to 255 characters.
inline constexpr int kTalkBufferBytes = 256;
// The narrator talks without an actor.
inline constexpr int kNarrator = 255;
// Escape byte of the talk text tokens and the line break byte.
inline constexpr uint8_t kTextEscape = 0x7F;
inline constexpr uint8_t kTextReturn = 13;
// Talk state bytes.
inline constexpr uint8_t kTalkIdle = 0;
inline constexpr uint8_t kTalkAllShown = 1;
inline constexpr uint8_t kTalkStopRequested = 3;
inline constexpr uint8_t kTalkMoreText = 255;
// Jiffies of delay that start every piece of talk.
inline constexpr int32_t kTalkPieceDelay = 60;

// The text the next printer takes: zero-terminated within size bytes (the
// end of the bytes ends the text when no zero comes first).
void SetMessageSource(const uint8_t* text, size_t size);
// The actor that the next talk message belongs to (low byte; 255 narrator).
void SetTalkActor(int actor);

// Slot 0: takes the message and starts talking.
void ActorTalk();
// Takes the message and prints it at once with the slot's settings; with
// alsoBackground into the room background as well.
void PrintTextMessage(int slot, bool alsoBackground);
// Slot 2: takes the message and drops it.
void PrintDebugMessage();
// Slot 3: takes the message and shows it in dialog 4083; the answer goes to
// global variable 0 and is returned.
int PrintSystemMessage();
// Lays out the talk text: once per frame and when a talk starts.
void ProcessTalk();

// Stops the current talk and erases its text.
void StopTalking();
// Ends the talk of an actor that leaves: the message becomes a single space
// and the talk stops.
void AbortTalking();
// The talk state byte that the frame copies to variable 46.
int TalkStateByte();
// Whether talk text is on screen (the talk text area is in use).
bool IsTalkTextShown();
// The talk delay counts down by the frame's jiffies, never below 0.
void CountDownTalkDelay(int jiffies);

// The talk ends at its next step: talk state 3 (stop requested) and talk
// delay 0. The sound layer asks for it when a speech line ends or stops.
void RequestTalkStop();
// The talk delay ends at once (the delay counter becomes 0).
void ClearTalkDelay();

// Width in pixels of the line that starts at text[start], in the current
// charset: up to the end, a line break or the halt token.
int TextWidth(const uint8_t* text, int start);
// Turns spaces into line breaks so that no line from text[start] on is wider
// than limit; ends at the halt and wait tokens (later pieces are wrapped as
// they start).
void WrapText(uint8_t* text, int start, int limit);

// Engine reset (at start and restart): no talk and no talk text on screen:
// talk state 0, talk actor 0, not continued, delay 0, the piece delay 60,
// the message stack empty and slot 0's talk text area gone (left -1).
void StartTalkState();
// Module reset: no talk, no message source.
void ResetTalkText();

// Saved games: the talk actor, talk colour and talk state bytes, the delay
// counter, the piece delay and the position in the talk buffer (4 bytes
// each), the talk buffer and the message stack position, in this order; and
// separately the continue flag (1 byte).
inline constexpr int kTalkRegions = 8;
inline constexpr int kTalkRegionBytes[kTalkRegions] = {1, 1, 1, 4, 4, 4, kTalkBufferBytes, 4};
void SaveTalkRegion(int n, uint8_t* region);
// Checked before loading: the talk text position (n = 5) within the
// buffer and the message stack position (n = 7) within the stack.
bool CheckTalkRegion(int n, const uint8_t* region, std::string& problem);
void LoadTalkRegion(int n, const uint8_t* region);
inline constexpr int kTalkContinueRegionBytes = 1;
void SaveTalkContinueFlag(uint8_t* region);
void LoadTalkContinueFlag(const uint8_t* region);
