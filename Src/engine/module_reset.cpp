/*
 * Puts every engine module back to its initial state by calling each module's reset function once,
 * in a fixed order grouped by layer: devices, engine and sound first, then the world, graphics,
 * the script machine with its opcode tables, the store, the system services, and last the core's
 * time base and trace. Both public entry points go through the one private ResetModules. Its
 * programStart flag decides only whether the index file and the data-file names are reset as well.
 * No state is held here, and the calls run one after another with nothing between them.
 */
#include "engine/module_reset.h"

#include "commands/ops_actor.h"
#include "commands/ops_image.h"
#include "commands/ops_object.h"
#include "commands/ops_resource.h"
#include "commands/ops_room.h"
#include "commands/ops_sound.h"
#include "commands/ops_sprite.h"
#include "commands/ops_system.h"
#include "commands/ops_video.h"
#include "core/error_report.h"
#include "core/time_base.h"
#include "devices/cursors.h"
#include "devices/display.h"
#include "devices/input.h"
#include "devices/printing.h"
#include "devices/script_windows.h"
#include "devices/sound_out/mixer.h"
#include "devices/video.h"
#include "engine/engine.h"
#include "engine/save_state.h"
#include "gfx/charset.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/print_slots.h"
#include "gfx/rle_encoder.h"
#include "gfx/room_redraw.h"
#include "gfx/room_strips.h"
#include "gfx/sprite_tables.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw.h"
#include "script/arrays.h"
#include "script/plugin_host.h"
#include "script/random_range.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "commands/older_system_window.h"
#include "commands/screen_rle.h"
#include "sound/sound_append.h"
#include "sound/sound_commands.h"
#include "sound/sound_layer.h"
#include "sound/speech_lines.h"
#include "sound/speech_music.h"
#include "store/background_loader.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/glob_load.h"
#include "store/globs.h"
#include "store/heap_check.h"
#include "store/index_file.h"
#include "store/room.h"
#include "store/room_files.h"
#include "store/save_request.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "world/actors.h"
#include "world/aux_frames.h"
#include "world/camera.h"
#include "world/lzss.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/talk_text.h"
#include "world/talkie_slots.h"

namespace {

// With programStart false exactly two calls are skipped, ResetIndexFile and ResetDataFileNames;
// every other reset runs in either case.
void ResetModules(bool programStart) {
    ResetScriptWindows();
    ResetCursorState();
    ResetVideo();
    ResetDisplay();
    ResetInput();
    ResetSoundOutput();
    ResetEngineState();
    ResetPluginHost();
    ResetHeldStateRegions();
    ResetSoundLayer();
    ResetSoundCommands();
    ResetSoundAppend();
    ResetSpeechLines();
    ResetSpeechMusic();

    ResetActors();
    ResetAnimQueue();
    ResetAuxQueues();
    ResetLzssRing();
    ResetTalkieSlots();
    ResetPrintSlots();
    ResetCharsets();
    ResetTalkText();
    ResetObjectStates();
    ResetObjectTable();
    ResetCamera();

    ResetSpriteTables();
    ResetVirtualScreens();
    ResetPalettes();
    ResetRoomRedraw();
    ResetRoomStrips();
    ClearPolygons();
    ResetRleEncoder();
    ResetWizDrawing();
    ResetPrinting();

    ResetScheduler();
    ResetObjectOpcodes();
    ResetSystemWindowOpcode();
    ResetOlderSystemWindow();
    ResetScreenRLE();
    ResetRoomOpcodes();
    ResetSoundOpcodes();
    ResetVideoOpcodes();
    ResetImageOpcodes();
    ResetSpriteOpcodes();
    ResetResourceOpcodes();
    ResetActorOpcodes();
    ResetArrayTables();
    ResetScriptVariables();
    ResetRandom();

    // Room state and files before the index whose tables they read; the
    // globs before the heap that holds them.
    ResetRoomState();
    ResetSaveLoadRequest();
    ResetRoomFiles();
    ResetBackgroundLoader();
    ResetGlobLoader();
    // This runs only when programStart is true. Its place after the room and loader resets keeps
    // the order asked for above, with the index reset after the modules that read its tables.
    if (programStart) ResetIndexFile();
    ResetGlobStore();
    ResetGlobHeap();
    ResetBlockFinder();

    ResetFileHandles();
    ResetCommandLine();
    // Like the index file, this is left alone when programStart is false, so a restarted run keeps
    // the names set at the program's start.
    if (programStart) ResetDataFileNames();
    ResetSettings();
    ResetMemoryChecker();

    ResetTimeBase();
    ResetTrace();
}

}  // namespace

// Passes true, so every reset in ResetModules runs.
void ResetAllModules() {
    ResetModules(true);
}

// Passes false, so the index file and the data-file names keep their state while every other
// module is reset.
void ResetModulesButProgramStart() {
    ResetModules(false);
}
