/*
 * Builds the resource-test game: a script that does nothing visible, a digitised sound of constant
 * samples, an uncompressed 4x2 image and the sample costume, each registered as a glob in room 1's
 * data. A second room gets a palette and a picture that both use one colour index.
 * WriteReadAheadGame adds a boot script that asks for the second room to be read ahead, checks its
 * state after a sleep, logs the outcome, enters the room and quits. It then writes the game with
 * its defaults, companion and program link.
 */
#include "testkit/resource_game.h"

#include <fstream>

#include "testkit/game_builder.h"
#include "testkit/game_files.h"
#include "testkit/script_assembler.h"
#include "testkit/sound_builder.h"
#include "testkit/wiz_builder.h"

namespace testkit {

Bytes ResourceGameScript() {
    ScriptAssembler a;
    // Pushes 1 and pops it again: the script exists only to be loaded and measured.
    a.PushByte(1).Pop().EndScript();
    return MakeBlock("SCRP", a.Finish());
}

Bytes ResourceGameSound() {
    DigiSound sound;
    // 300 sample bytes, each with the value 140.
    sound.samples = Bytes(kResourceSoundSamples, 140);
    return MakeDigiSound(sound);
}

Bytes ResourceGameImage() {
    WizStateSpec state;
    state.compression = 0;
    state.width = 4;
    state.height = 2;
    // The data is width*height = 8 bytes, each 9, stored uncompressed.
    state.data = Bytes(8, 9);
    return MakeWizImage(state);
}

Bytes ResourceGameCostume() {
    return SampleActorCostume();
}

void AddResourceGlobs(GameBuilder& builder, bool soundSizeGiven) {
    builder.AddRoom(kResourceRoom, "store");
    // Every palette entry is black except entry 7, which gets {200, 40, 90}.
    Bytes palette(768, 0);
    for (int c = 0; c < 3; ++c) palette[3 * kResourceSecondRoomColour + c] = kResourceSecondRoomRgb[c];
    builder.AddRoom(kResourceSecondRoom, "ahead")
        .Palettes({palette})
        .Picture({MakeBlock("BMAP", {150, kResourceSecondRoomColour})});
    builder.AddGlob(kScriptGlob, kResourceScript, ResourceGameScript(), kResourceRoom);
    // Only the sound glob takes soundSizeGiven; the others always have their size in the
    // directory.
    builder.AddGlob(kSoundGlob, kResourceSound, ResourceGameSound(), kResourceRoom, soundSizeGiven);
    builder.AddGlob(kCostumeGlob, kResourceCostume, ResourceGameCostume(), kResourceRoom);
    builder.AddGlob(kImagesGlob, kResourceImage, ResourceGameImage(), kResourceRoom);
    builder.AddGlob(kCharsetGlob, kResourceCharset, SampleCharset(), kResourceRoom);
}

std::string WriteLooseCostumeFile(const std::string& path, const Bytes& block) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    return path;
}

void WriteReadAheadGame(const std::string& folder, const std::string& game, const std::string& program) {
    // Global 100 is the variable the log helpers use for the open log between open, write and
    // close.
    const VarRef log = Global(100);
    ScriptAssembler boot;
    // Frames of 100 ms leave the loader spare time in each.
    boot.PushByte(6).WriteVariable(Global(2));
    boot.PushValue(kResourceSecondRoom).ResourceCommand(123);
    boot.PushByte(30).SleepJiffies();
    EmitOpenForWriting(boot, log, game + ".log");
    // Pushes the room's queue state for 226 and compares it with 100: only an equal result writes
    // "ahead", and any other value jumps to "late".
    boot.PushValue(kResourceSecondRoom).QueueState(226).PushByte(100).Equal().JumpIfFalse("late");
    EmitWriteText(boot, log, "ahead");
    boot.Jump("logged").Label("late");
    EmitWriteText(boot, log, "late");
    boot.Label("logged");
    EmitClose(boot, log);
    // The room is entered only after the outcome has been logged, so that loading it cannot change
    // what was written.
    boot.PushValue(kResourceSecondRoom).LoadRoom();
    boot.PushByte(30).SleepJiffies();
    EmitQuit(boot);
    boot.EndScript();

    GameBuilder builder(game, folder);
    // soundSizeGiven defaults to true here, so the sound's directory size is given.
    AddResourceGlobs(builder);
    builder.AddScript(1, boot.Finish());
    builder.Write();
    WriteDefaultsFile(folder, game, {{"MainWindowStyle", "3"}, {"MainWindowZoom", "1"}});
    WriteCompanion(folder, game);
    LinkProgram(folder, game, program);
}

}  // namespace testkit
