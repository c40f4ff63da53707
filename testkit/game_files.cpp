/*
 * Builds a small sample game and the files beside it that let it start as a program. Pixel
 * functions define the room and the sun, and AddSampleRoom and AddSampleSun cut them into 8-pixel
 * strips and encode them. The costume, charset, sprite images and tone are built as byte blobs and
 * handed to GameBuilder as globs or a sound. The Emit helpers append opcodes to a ScriptAssembler,
 * and WriteSampleGame assembles four scripts from them, writes the builder's data, then the
 * defaults file and companion, and links the program. The file helpers share one variable holding
 * an open file's slot, so its open must be emitted before any write or close.
 */
#include "testkit/game_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "store/globs.h"
#include "system/dialog_resources.h"
#include "testkit/box_set.h"
#include "testkit/cel_encoders.h"
#include "testkit/charset_builder.h"
#include "testkit/costume_builder.h"
#include "testkit/game_builder.h"
#include "testkit/sound_builder.h"
#include "testkit/strip_encoders.h"
#include "testkit/wiz_builder.h"

namespace testkit {
namespace {

constexpr int kOpenForWriting = 2;  // any mode but 1 (read) and 6 (append) creates or empties
constexpr int kSystemCommand = 174;
constexpr int kQuitWithoutQuestion = 244;

// Global variable that the boot script sets to kSampleSoundEndScript, so that the sound's end runs
// script 3.
constexpr int kVarSoundCallbackScript = 87;
constexpr int kSoundCommand = 116;
constexpr int kSoundCommandName = 232;  // the sound to start
constexpr int kSoundCommandStart = 255;
// Not sound 1: that is the number of the speech line's sound. Entering a
// room (as the boot script does in the frame that starts the tone) or an
// actor's talk stops the speech line, which stops sound 1 and drops its
// queued start, so the tone would never be heard.
constexpr int kSampleSound = 2;
// Stored into the callback variable and also used as soundEnd's script number, so both uses must
// stay the same number.
constexpr int kSampleSoundEndScript = 3;

}  // namespace

Bytes SampleToneSamples() {
    // Integer division gives 2756 samples, a quarter second at 11025 Hz.
    constexpr int kLength = 11025 / 4;
    Bytes samples(kLength);
    for (int i = 0; i < kLength; ++i) {
        // Falls linearly from 40 at i = 0 to 0 on the last sample: 40 * 1 / 2756 truncates to 0.
        const int amplitude = 40 * (kLength - i) / kLength;
        // i * 880 / 11025 steps up once every half period of 440 Hz, and its parity picks the
        // side, giving a square wave. For example, i = 0 to 12 give 0 (128 - amplitude) and i = 13
        // gives 1 (128 + amplitude). Values stay within 88 to 168, so the cast never wraps.
        samples[i] = static_cast<uint8_t>(128 + ((i * 440 * 2 / 11025) % 2 ? amplitude : -amplitude));
    }
    return samples;
}

namespace {

// Truncates any old file; the stream check after writing catches both a failed open and a failed
// write, and turns them into an exception.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

constexpr int kRoomWidth = 640;
constexpr int kRoomHeight = 480;
constexpr int kStripWidth = 8;
// Strip code given with the byte run-length data of both the room's and the sun's strips.
constexpr uint8_t kByteRleOpaque = 9;

// The sample font: each glyph 7 rows of 5 pixels ('#' set), drawn at twice
// the size.
struct FontGlyph {
    char code;
    const char* rows;
};
// Each rows string holds kFontRows * kFontColumns = 35 characters, row after row. SampleCharset
// and SampleTextInk index it as row * 5 + column.
constexpr FontGlyph kFont[] = {
    {'A', ".###.#...##...#######...##...##...#"},  {'B', "####.#...##...#####.#...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."},  {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....#....####.#....#....#####"},  {'F', "######....#....####.#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.###."},  {'H', "#...##...##...#######...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."},  {'J', "..###...#....#....#....#.#..#..##.."},
    {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},  {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##.#.##...##...##...#"},  {'N', "#...##...###..##.#.##..###...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."},  {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"},  {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."},  {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."},  {'V', "#...##...##...##...##...#.#.#...#.."},
    {'W', "#...##...##...##.#.##.#.##.#.#.#.#."},  {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."},  {'Z', "#####....#...#...#...#...#....#####"},
    {'0', ".###.#...##..###.#.###..##...#.###."},  {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"},  {'3', "####.....#....#.###.....#....#####."},
    {'4', "...#...##..#.#.#..#.#####...#....#."},  {'5', "######....####.....#....#....#####."},
    {'6', ".###.#....#....####.#...##...#.###."},  {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."},  {'9', ".###.#...##...#.####....#....#.###."},
    {'!', "..#....#....#....#....#.........#.."},  {'.', "................................#.."},
    {',', ".............................#..#.."},  {'?', ".###.#...#....#...#...#.........#.."},
    {'\'', "..#....#...#......................."}, {'-', "...............###................."},
};
constexpr int kFontScale = 2;
constexpr int kFontRows = 7, kFontColumns = 5;
// The drawn glyph fills 5 * 2 = 10 columns, so the 12-pixel width leaves two blank columns between
// letters.
constexpr int kFontAdvance = 12;
constexpr int kFontSpaceAdvance = 8;
// Four rows taller than the 14-pixel scaled glyph, giving space between lines.
constexpr int kFontLineHeight = 18;

constexpr int kSampleActor = 2;
constexpr int kSampleCostume = 1;
constexpr int kSampleCharsetNumber = 1;
constexpr int kSampleActorScript = 4;
// Pixels the actor moves a frame across and down the room.
constexpr int kSampleWalkSpeedX = 12, kSampleWalkSpeedY = 4;

}  // namespace

// dx and dy are twice the offset from the centre, which keeps the values whole. With left 520 and
// size 32, x = 520 gives -31 and x = 551 gives 31. The test below against 32 squared is a radius
// of 16 pixels.
uint8_t SampleSceneColourAt(int x, int y) {
    // The disc's centre lies between the middle pixels, so that it is as
    // round on one side as on the other.
    const int dx = 2 * (x - kSampleSunLeft) - (kSampleSunSize - 1);
    const int dy = 2 * (y - kSampleSunTop) - (kSampleSunSize - 1);
    if (dx * dx + dy * dy <= kSampleSunSize * kSampleSunSize) return kSampleSunColour;
    return SampleRoomColourAt(x, y);
}

// The bounds are inclusive: 280..359 by 200..279 is an 80 x 80 square. It is tested before the
// horizon, and it lies wholly above row 300.
uint8_t SampleRoomColourAt(int x, int y) {
    if (x >= kSampleSquareLeft && x <= kSampleSquareRight && y >= kSampleSquareTop &&
        y <= kSampleSquareBottom)
        return kSampleSquareColour;
    return y < kSampleHorizon ? kSampleSkyColour : kSampleGroundColour;
}

Bytes SampleRoomPalette() {
    // 256 colours of three bytes each; colours that are not set stay black.
    Bytes palette(768, 0);
    auto set = [&](int colour, uint8_t r, uint8_t g, uint8_t b) {
        palette[3 * colour] = r;
        palette[3 * colour + 1] = g;
        palette[3 * colour + 2] = b;
    };
    set(kSampleSkyColour, 0x30, 0x60, 0xC0);
    set(kSampleGroundColour, 0x20, 0x90, 0x30);
    set(kSampleSquareColour, 0xE0, 0x40, 0x20);
    set(kSampleActorColour, 0xFF, 0xF0, 0x10);
    // Near white: a room palette never takes the full white of the system.
    set(kSampleTextColour, 0xF8, 0xF8, 0xF8);
    set(kSampleSpriteColours[0], 0xC0, 0x20, 0xC0);
    set(kSampleSpriteColours[1], 0x20, 0xD0, 0xD0);
    set(kSampleSpriteColours[2], 0xF0, 0x90, 0x00);
    set(kSampleStillSpriteColour, 0x50, 0x30, 0x10);
    set(kSampleSunColour, 0xFF, 0xD0, 0x70);
    return palette;
}

void AddSampleRoom(GameBuilder& builder, int number, const std::string& name, bool square) {
    std::vector<Bytes> strips;
    // 640 / 8 = 80 strips. Pixels are gathered row by row, y outer and x inner, before
    // StripPixelsInRows gets them.
    for (int s = 0; s < kRoomWidth / kStripWidth; ++s) {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kRoomHeight; ++y)
            for (int x = 0; x < kStripWidth; ++x)
                pixels.push_back(square              ? SampleRoomColourAt(s * kStripWidth + x, y)
                                 : y < kSampleHorizon ? kSampleSkyColour
                                                      : kSampleGroundColour);
        // Without square, each pixel is only sky or ground by row, so the square's colour never
        // appears.
        strips.push_back(Strip(kByteRleOpaque, EncodeByteRle(StripPixelsInRows(pixels))));
    }
    // Box 0 is never walked on; box 1 is the ground.
    builder.AddRoom(number, name)
        .StripPicture(strips)
        .Palettes({SampleRoomPalette()})
        .BoxSet({RectBox(0, 0, 5, 5), RectBox(0, kSampleHorizon, kRoomWidth - 1, kRoomHeight - 1)}, {{}, {}},
                true);
}

void AddSampleSun(GameBuilder& builder, int room) {
    // The object's picture is opaque: the sky around the disc is part of it.
    std::vector<Bytes> strips;
    // 32 / 8 = 4 strips. Left 520 is 65 * 8, so the sun's strips line up with the room's; rows run
    // 248 to 279.
    for (int s = 0; s < kSampleSunSize / kStripWidth; ++s) {
        std::vector<uint8_t> pixels;
        for (int y = kSampleSunTop; y < kSampleSunTop + kSampleSunSize; ++y)
            for (int x = 0; x < kStripWidth; ++x)
                pixels.push_back(SampleSceneColourAt(kSampleSunLeft + s * kStripWidth + x, y));
        strips.push_back(Strip(kByteRleOpaque, EncodeByteRle(StripPixelsInRows(pixels))));
    }
    ObjectSpec sun;
    sun.number = kSampleSunObject;
    sun.x = kSampleSunLeft;
    sun.y = kSampleSunTop;
    sun.width = kSampleSunSize;
    sun.height = kSampleSunSize;
    // State 0 shows nothing; state 1 the sun.
    sun.images = {{}, StripPictureBlocks(strips)};
    builder.Room(room).AddObject(sun);
}

Bytes SampleActorCostume() {
    CelSpec cel;
    cel.width = kSampleActorWidth;
    cel.height = kSampleActorHeight;
    // The actor stands on its position, centred over it.
    cel.relX = -kSampleActorWidth / 2;
    cel.relY = -kSampleActorHeight;
    // Every pixel is palette index 1, which the costume palette below maps to the actor colour.
    cel.data = EncodeAkosPaletteRle(std::vector<uint8_t>(kSampleActorWidth * kSampleActorHeight, 1), 16);
    Bytes palette(16, 0);
    palette[1] = kSampleActorColour;
    CostumeBuilder c;
    c.Palette(palette).Tokens(Bytes(64, 0)).Cels({cel});
    // Chores 1 to 5 times directions 0 to 3 give sequence numbers 4 to 23, each with the same
    // single entry.
    for (int chore = 1; chore <= 5; ++chore)
        for (int d = 0; d < 4; ++d) c.Sequence(chore * 4 + d, {{0, 2, 0, 4}});
    return c.Build();
}

Bytes SampleCharset() {
    CharsetSpec spec;
    spec.lineHeight = kFontLineHeight;
    // Eight pixels wide and all zero, so a space only moves the pen.
    GlyphSpec space;
    space.code = ' ';
    space.width = kFontSpaceAdvance;
    space.height = 1;
    space.pixels.assign(kFontSpaceAdvance, 0);
    spec.glyphs.push_back(space);
    for (const FontGlyph& f : kFont) {
        GlyphSpec g;
        g.code = static_cast<unsigned char>(f.code);
        g.width = kFontAdvance;
        g.height = kFontRows * kFontScale;
        g.pixels.assign(static_cast<size_t>(g.width) * g.height, 0);
        // Each source pixel becomes a 2 x 2 block. For example, y = 3 and x = 7 read rows[1 * 5 +
        // 3]; columns 10 and 11 are never set.
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < kFontColumns * kFontScale; ++x)
                if (f.rows[(y / kFontScale) * kFontColumns + x / kFontScale] == '#')
                    g.pixels[static_cast<size_t>(y) * g.width + x] = 1;
        spec.glyphs.push_back(g);
    }
    return MakeCharset(spec);
}

// Each '#' counts as 4 drawn pixels, added once for each matching character. Characters not in
// kFont, space included, add nothing, which agrees with the space glyph's empty pixels.
int SampleTextInk(std::string_view text) {
    int ink = 0;
    for (char c : text)
        for (const FontGlyph& f : kFont)
            if (f.code == c)
                ink += kFontScale * kFontScale *
                       static_cast<int>(std::count(f.rows, f.rows + kFontRows * kFontColumns, '#'));
    return ink;
}

namespace {

// A square state of one colour, run-length coded.
WizStateSpec SquareState(int size, uint8_t colour) {
    constexpr uint8_t kNoTransparentPixel = 0;
    const auto side = static_cast<uint32_t>(size);
    // side * side pixels, all of one colour.
    return RleWizState(std::vector<uint8_t>(side * side, colour), side, side, kNoTransparentPixel);
}

}  // namespace

void AddSampleSpriteImages(GameBuilder& builder) {
    std::vector<WizStateSpec> states;
    for (uint8_t colour : kSampleSpriteColours) states.push_back(SquareState(kSampleSpriteSize, colour));
    // The three colour squares become states 0 to 2 of one image.
    builder.AddGlob(kGlobImages, kSampleSpriteImage, MakeMultiWizImage({}, states));
    builder.AddGlob(kGlobImages, kSampleStillSpriteImage,
                    MakeWizImage(SquareState(kSampleStillSpriteSize, kSampleStillSpriteColour)));
}

void EmitSampleSprites(ScriptAssembler& a) {
    // Sub-command numbers for SpriteCommand. Each command takes the values pushed just before it.
    constexpr int kRange = 57, kImage = 63, kGroup = 37, kPosition = 65, kVelocity = 77;
    constexpr int kAnimDelay = 97, kUpdateMode = 124;
    // Selects sprites 1 to 3 together, so the image, group, delay, update mode and velocity that
    // follow apply to all three.
    a.PushValue(1).PushValue(3).SpriteCommand(kRange);
    a.PushValue(kSampleSpriteImage).SpriteCommand(kImage);
    a.PushValue(kSampleSpriteGroup).SpriteCommand(kGroup);
    a.PushValue(kSampleSpriteAnimDelay).SpriteCommand(kAnimDelay);
    // Redrawn every frame, the old places erased together.
    a.PushValue(0).SpriteCommand(kUpdateMode);
    a.PushValue(kSampleSpriteVelocity.x).PushValue(kSampleSpriteVelocity.y).SpriteCommand(kVelocity);
    for (int i = 0; i < 3; ++i) {
        // A range from n to n narrows the selection to one sprite, so each gets its own start
        // position.
        a.PushValue(i + 1).PushValue(i + 1).SpriteCommand(kRange);
        a.PushValue(kSampleSpriteStarts[i].x).PushValue(kSampleSpriteStarts[i].y).SpriteCommand(kPosition);
    }
    // An image turns update on change on: the still sprite keeps it.
    a.PushValue(kSampleStillSprite).PushValue(kSampleStillSprite).SpriteCommand(kRange);
    a.PushValue(kSampleStillSpriteImage).SpriteCommand(kImage);
    a.PushValue(kSampleStillSpritePlace.x).PushValue(kSampleStillSpritePlace.y).SpriteCommand(kPosition);
}

void WriteCompanion(const std::string& folder, const std::string& game) {
    WriteText(std::filesystem::path(folder) / (game + ".d32"), CompanionResourceText());
}

// The remove ignores a missing link through the error code, so the call works on a first run and
// on a rerun. create_symlink throws if it fails.
void LinkNetCompanion(const std::string& folder, const std::string& game, const std::string& companion) {
    std::filesystem::path link = std::filesystem::path(folder) / (game + ".x32");
    std::error_code ec;
    std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(companion, link);
}

// Same replace-then-link order as LinkNetCompanion; the link is named the game itself, with no
// extension.
void LinkProgram(const std::string& folder, const std::string& game, const std::string& program) {
    std::filesystem::path link = std::filesystem::path(folder) / game;
    std::error_code ec;
    std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(program, link);
}

void WriteDefaultsFile(const std::string& folder, const std::string& game,
                       const std::map<std::string, std::string>& settings) {
    // std::map writes the keys in sorted order; keys and values go out as given, without escaping.
    std::string text = "[DefaultINIValues]\n";
    for (const auto& [key, value] : settings) text += key + "=" + value + "\n";
    WriteText(std::filesystem::path(folder) / (game + ".INF"), text);
}

void EmitOpenForWriting(ScriptAssembler& a, VarRef slot, std::string_view path) {
    // The path and then the mode are pushed before OpenFile, and its result is stored into slot
    // for later writes and the close.
    a.PushStringArgument(path).PushByte(kOpenForWriting).OpenFile().WriteVariable(slot);
}

void EmitWriteText(ScriptAssembler& a, VarRef slot, std::string_view text) {
    // One write per byte: the slot and the byte are pushed again each time, so n characters emit n
    // writes.
    for (char c : text) a.PushVariable(slot).PushByte(static_cast<unsigned char>(c)).WriteFile(kWriteByte);
}

void EmitClose(ScriptAssembler& a, VarRef slot) {
    a.PushVariable(slot).CloseFile();
}

void EmitQuit(ScriptAssembler& a) {
    a.Op(kSystemCommand, kQuitWithoutQuestion);
}

// The actor is selected first, because the actor commands that follow apply to the selected actor.
void EmitSampleActorWalkAndTalk(ScriptAssembler& actor) {
    constexpr int kActorCommand = 157;
    constexpr int kSelectActor = 197, kCostume = 76, kDefaultChores = 85, kWalkSpeed = 77;
    constexpr int kTalkColour = 87, kTalkCharset = 156;
    constexpr int kPutActorAt = 127, kWalkActorTo = 126;
    constexpr int kBegin = 254, kCentred = 69, kAboveActor = 72, kEnd = 255;
    actor.PushValue(kSampleActor).Op(kActorCommand, kSelectActor);
    actor.PushValue(kSampleCostume).Op(kActorCommand, kCostume).Op(kActorCommand, kDefaultChores);
    actor.PushValue(kSampleWalkSpeedX).PushValue(kSampleWalkSpeedY).Op(kActorCommand, kWalkSpeed);
    actor.PushValue(kSampleTextColour).Op(kActorCommand, kTalkColour);
    actor.PushValue(kSampleCharsetNumber).Op(kActorCommand, kTalkCharset);
    actor.PushValue(kSampleActor).PushValue(kSampleActorStartX).PushValue(kSampleActorY).PushValue(1);
    actor.Emit(kPutActorAt);
    actor.PushValue(kSampleActor).PushValue(kSampleActorEndX).PushValue(kSampleActorY).Emit(kWalkActorTo);
    // Loops back to the label until the actor has arrived, so the line starts only after the walk.
    actor.Label("walking").PushValue(kSampleActor).WaitForActor("walking");
    actor.PrintLine(kBegin).PrintLine(kCentred).PrintLine(kAboveActor).PrintLine(kEnd);
    // The appended bytes are the halt token, which keeps the line on screen.
    actor.PushValue(kSampleActor).TalkActor(std::string(kSampleActorLine) + "\x7Fh");
}

void AddSampleCast(GameBuilder& builder) {
    builder.AddGlob(kGlobCostume, kSampleCostume, SampleActorCostume());
    builder.AddGlob(kGlobCharset, kSampleCharsetNumber, SampleCharset());
}

void WriteSampleGame(const std::string& folder, const std::string& game, const std::string& program) {
    // One global holds the log's slot for all four scripts. The boot script opens it before it
    // starts the sound, script 2 and script 4, each of which writes to it.
    const VarRef log = Global(100);
    const VarRef tick = Local(0);

    // Script 1, the boot script.
    ScriptAssembler boot;
    boot.PushByte(6).WriteVariable(Global(2));  // a frame every 6 jiffies: ten a second
    EmitOpenForWriting(boot, log, game + ".log");
    EmitWriteText(boot, log, "The sample game runs: the boot script has started.\n");
    boot.PushByte(kSampleSoundEndScript).WriteVariable(Global(kVarSoundCallbackScript));
    // Pushes the sound number, names it and starts it in one command sequence.
    boot.PushByte(kSampleSound).Op(kSoundCommand, kSoundCommandName).Op(kSoundCommand, kSoundCommandStart);
    // Starts script 2, the ticker, with no arguments.
    boot.PushByte(2).PushList({}).StartScript();
    boot.PushValue(1).LoadRoom();
    // Shows the room's sun: state 1, drawn by the next frame.
    constexpr int kDrawObjectCommand = 97, kDrawObjectInState = 63;
    boot.PushValue(kSampleSunObject).PushValue(1).Op(kDrawObjectCommand, kDrawObjectInState);
    EmitSampleSprites(boot);
    // The actor's script starts last, after the room is loaded, the sun drawn and the sprites set.
    boot.PushByte(kSampleActorScript).PushList({}).StartScript().EndScript();

    // Script 2: a line a second, then the quit.
    ScriptAssembler ticker;
    // tick starts at 1; "top" is where each second's line begins.
    ticker.PushByte(1).WriteVariable(tick).Label("top");
    EmitWriteText(ticker, log, "tick ");
    // Writes '0' + tick as one byte, so only single digits work; tick is at most 9 here.
    ticker.PushVariable(log).PushByte('0').PushVariable(tick).Add().WriteFile(kWriteByte);
    EmitWriteText(ticker, log, "\n");
    ticker.PushByte(1).SleepSeconds();
    // After the increment the loop repeats while tick <= 9. That gives nine lines and nine sleeps,
    // leaving at tick 10.
    ticker.IncVariable(tick).PushVariable(tick).PushByte(9).LessEqual().JumpIfTrue("top");
    EmitWriteText(ticker, log, "Nine seconds have passed: the game quits through system command 244.\n");
    EmitClose(ticker, log);
    EmitQuit(ticker);
    ticker.EndScript();

    // Script 3: the sound's end, from the sound callback.
    ScriptAssembler soundEnd;
    EmitWriteText(soundEnd, log, "The sound has played to its end.\n");
    soundEnd.EndScript();

    // Script 4: the actor walks in and says its line, then logs it.
    ScriptAssembler actor;
    EmitSampleActorWalkAndTalk(actor);
    EmitWriteText(actor, log, "The actor has walked in and said its line.\n");
    actor.EndScript();

    // Scripts are added by number, so the order of the AddScript calls below does not matter.
    GameBuilder builder(game, folder);
    AddSampleRoom(builder, 1, "start");
    AddSampleSun(builder, 1);
    AddSampleCast(builder);
    AddSampleSpriteImages(builder);
    builder.AddScript(kSampleActorScript, actor.Finish());
    builder.AddScript(1, boot.Finish());
    builder.AddScript(2, ticker.Finish());
    builder.AddScript(kSampleSoundEndScript, soundEnd.Finish());
    builder.AddSound(kSampleSound, MakeDigiSound({.samples = SampleToneSamples()}));
    // The data files are written before the defaults file, the companion and the program link.
    builder.Write();
    WriteDefaultsFile(folder, game,
                      {{"MainWindowStyle", "3"}, {"MainWindowZoom", "1"}, {"ShowAverageMsecs", "1"}});
    WriteCompanion(folder, game);
    LinkProgram(folder, game, program);
}

}  // namespace testkit
