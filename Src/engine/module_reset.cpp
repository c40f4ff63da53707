#include "engine/module_reset.h"

#include "SrcPWin/cursors.h"
#include "SrcPWin/display.h"
#include "SrcPWin/input.h"
#include "SrcPWin/mixer.h"
#include "SrcPWin/printing.h"
#include "SrcPWin/script_windows.h"
#include "SrcPWin/sys/command_line.h"
#include "SrcPWin/sys/data_file_names.h"
#include "SrcPWin/sys/file_handles.h"
#include "SrcPWin/sys/memory_checker.h"
#include "SrcPWin/sys/settings.h"
#include "SrcPWin/video.h"
#include "core/error_report.h"
#include "core/time_base.h"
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
#include "script/ops_actor.h"
#include "script/ops_image.h"
#include "script/ops_object.h"
#include "script/ops_resource.h"
#include "script/ops_room.h"
#include "script/ops_sound.h"
#include "script/ops_sprite.h"
#include "script/ops_system.h"
#include "script/ops_video.h"
#include "script/random_range.h"
#include "script/scheduler.h"
#include "script/variables.h"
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
#include "store/index_file.h"
#include "store/room.h"
#include "store/room_files.h"
#include "store/save_request.h"
#include "world/actors.h"
#include "world/aux_frames.h"
#include "world/camera.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/talk_text.h"
#include "world/talkie_slots.h"

void ResetAllModules() {
    ResetScriptWindows();
    ResetCursorState();
    ResetVideo();
    ResetDisplay();
    ResetInput();
    ResetSoundOutput();
    ResetEngineState();
    ResetHeldStateRegions();
    ResetSoundLayer();
    ResetSoundCommands();
    ResetSoundAppend();
    ResetSpeechLines();
    ResetSpeechMusic();

    ResetActors();
    ResetAnimQueue();
    ResetAuxQueues();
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
    ResetIndexFile();
    ResetGlobStore();
    ResetGlobHeap();
    ResetBlockFinder();

    ResetFileHandles();
    ResetCommandLine();
    ResetDataFileNames();
    ResetSettings();
    ResetMemoryChecker();

    ResetTimeBase();
    ResetTrace();
}
