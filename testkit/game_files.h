// What a game needs beside its data files to be started as a program: the
// resource companion "<game>.d32", a link named after the game that starts
// an interpreter program, and a defaults file "<game>.INF". Also the script
// pieces the sample and end-to-end games use to show that they ran.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "testkit/script_assembler.h"

namespace testkit {

// Writes the shipped resource companion as folder/<game>.d32.
void WriteCompanion(const std::string& folder, const std::string& game);

// Makes folder/<game>.x32 a symbolic link to the built network companion
// at companion, so that brelt90r started as <game> loads it.
void LinkNetCompanion(const std::string& folder, const std::string& game, const std::string& companion);

// Makes folder/<game> a symbolic link to program (replacing what was there),
// so that the program runs under the game's name.
void LinkProgram(const std::string& folder, const std::string& game, const std::string& program);

// Writes folder/<game>.INF with the settings in section [DefaultINIValues].
void WriteDefaultsFile(const std::string& folder, const std::string& game,
                       const std::map<std::string, std::string>& settings);

// The file-write opcode's mode that writes one byte.
inline constexpr int kWriteByte = 4;

// Opens path (relative to the current folder) for writing, the slot in slot.
void EmitOpenForWriting(ScriptAssembler& a, VarRef slot, std::string_view path);
// Writes text byte by byte to the file whose slot is in slot.
void EmitWriteText(ScriptAssembler& a, VarRef slot, std::string_view text);
// Closes the file whose slot is in slot.
void EmitClose(ScriptAssembler& a, VarRef slot);
// Quits without a question (system command 244).
void EmitQuit(ScriptAssembler& a);

// The sample game's room: a picture of 8-pixel strips (byte run-length) of
// sky above the horizon, ground below it and a square in the middle, its
// palette (with the sample actor's and the text's colours) and a walk box
// over the ground.
inline constexpr uint8_t kSampleSkyColour = 1;
inline constexpr uint8_t kSampleGroundColour = 2;
inline constexpr uint8_t kSampleSquareColour = 3;
inline constexpr uint8_t kSampleActorColour = 4;
inline constexpr uint8_t kSampleTextColour = 5;
// The sample sprites' colours: the three states of the moving ones, and the
// still one.
inline constexpr uint8_t kSampleSpriteColours[3] = {6, 7, 8};
inline constexpr uint8_t kSampleStillSpriteColour = 9;
inline constexpr int kSampleHorizon = 300;
inline constexpr int kSampleSquareLeft = 280, kSampleSquareTop = 200;
inline constexpr int kSampleSquareRight = 359, kSampleSquareBottom = 279;
uint8_t SampleRoomColourAt(int x, int y);
Bytes SampleRoomPalette();
class GameBuilder;
// The sample room; without square, its sky and ground alone.
void AddSampleRoom(GameBuilder& builder, int number, const std::string& name, bool square = true);

// The sample room's object: a setting sun low in the sky right of the
// square, a disc of kSampleSunColour on the sky, drawn from the room's
// object table once the sample game shows it (state 1). Its place, in
// pixels, lies on strip and row-unit bounds of 8, clear of the square, the
// actor's walk and line, and the sprites.
inline constexpr uint8_t kSampleSunColour = 10;
inline constexpr int kSampleSunObject = 10;
inline constexpr int kSampleSunLeft = 520, kSampleSunTop = 248, kSampleSunSize = 32;
// What the sample room shows once its object is drawn.
uint8_t SampleSceneColourAt(int x, int y);
// Adds the sun to the sample room number of builder (its state 1 picture).
void AddSampleSun(GameBuilder& builder, int room);

// The sample actor's costume: a 16 x 40 block of kSampleActorColour in every
// chore (init, walk, stand, talk start and stop) and direction, standing on
// the actor's position and centred over it.
inline constexpr int kSampleActorWidth = 16, kSampleActorHeight = 40;
Bytes SampleActorCostume();

// The sample game's charset: upper-case letters, digits and some punctuation
// of a 5 x 7 font drawn at twice the size, 12 pixels apart, on lines 18
// pixels high.
Bytes SampleCharset();
// Pixels that the sample charset sets for the text (characters without a
// glyph set none).
int SampleTextInk(std::string_view text);

// The sample game's actor walks in from the left along the ground to the
// middle of the room and says its line above itself, centred; the line
// ends with the halt token, so it stays on screen while the game runs.
inline constexpr int kSampleActorStartX = 24, kSampleActorEndX = 320, kSampleActorY = 420;
inline constexpr char kSampleActorLine[] = "HELLO! I WALKED IN TO SAY THIS LINE.";
// Rows that the actor and its line may cover; the room shows elsewhere.
inline constexpr int kSampleStageTop = 320, kSampleStageBottom = 430;

// The sample actor's script up to its line: the actor takes the sample
// costume, walk speed, talk colour and charset, is put at the room's left,
// walks to the middle, waits for its arrival and says its line, centred
// above itself; the halt token at its end keeps the line on screen.
void EmitSampleActorWalkAndTalk(ScriptAssembler& actor);
// The sample actor's costume and the sample charset, as the game's globs.
void AddSampleCast(GameBuilder& builder);

// The sample game's sprites. Sprites 1 to 3, in group 1, animate through
// the three states of image 1 (16 x 16 squares of kSampleSpriteColours, one
// a state) and move by the velocity every frame, redrawn every frame; sprite
// 4 shows image 2 (a 24 x 24 square of kSampleStillSpriteColour) and stands
// still, drawn again only where something redraws what lies under it. They
// stay within rows kSampleSpriteTop..kSampleSpriteBottom for as long as the
// sample game runs.
inline constexpr int kSampleSpriteGroup = 1;
inline constexpr int kSampleSpriteImage = 1, kSampleStillSpriteImage = 2;
inline constexpr int kSampleSpriteSize = 16, kSampleStillSpriteSize = 24;
inline constexpr int kSampleStillSprite = 4;
struct SamplePoint {
    int x, y;
};
inline constexpr SamplePoint kSampleSpriteStarts[3] = {{20, 40}, {60, 70}, {100, 40}};
inline constexpr SamplePoint kSampleSpriteVelocity = {3, 1};
inline constexpr int kSampleSpriteAnimDelay = 2;
inline constexpr SamplePoint kSampleStillSpritePlace = {70, 30};
inline constexpr int kSampleSpriteTop = 30, kSampleSpriteBottom = 229;
// Images 1 and 2, as the game's globs.
void AddSampleSpriteImages(GameBuilder& builder);
// Shows the sprites at their places and sets the moving ones going.
void EmitSampleSprites(ScriptAssembler& a);

// The sample game's sound: a quarter of a second of a soft 440 Hz tone that
// fades out, 8-bit mono at 11025 Hz.
Bytes SampleToneSamples();

// The sample game: a boot script that writes "<game>.log" in the current
// folder, plays a short sound (its end is logged from the sound callback),
// starts a ticker script and the actor's script, enters the sample room,
// shows the room's sun and the sample sprites;
// the ticker writes a line a second for nine seconds and then quits; the
// actor walks in, says its line and logs it. Frames run ten a second; the
// defaults file asks for a window (zoom 1) with the frame times in its
// title. Written into folder with its companion and a link to program.
void WriteSampleGame(const std::string& folder, const std::string& game, const std::string& program);

}  // namespace testkit
