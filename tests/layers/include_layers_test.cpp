// The layering of the source tree: a module includes the layers below it.
// The only includes into a higher layer are those of the few upper headers
// that declare what a lower module must call upward (a dialog, the window's
// orderly exit, the mixer's prefill, the owners of state that a glob's use
// depends on); every other upward include is reported with its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Layers bottom to top; a folder belongs to the first prefix that it starts with.
struct LayerPrefix {
    const char* prefix;
    int layer;
};
constexpr LayerPrefix kLayers[] = {
    {"platform/", 0}, {"Src/core/", 1},  {"Src/SrcPWin/sys/", 1}, {"Src/store/", 2},  {"Src/script/", 3},
    {"Src/gfx/", 4},  {"Src/world/", 5}, {"Src/sound/", 6},       {"Src/engine/", 7}, {"Src/SrcPWin/", 8},
};

// The upper headers that lower layers may include, each for the calls it
// declares, and the folders whose files may include it ("" for any).
struct Sanctioned {
    std::string header;
    std::vector<std::string> from;
};
const Sanctioned kSanctionedUpperHeaders[] = {
    // Dialogs, message boxes and the orderly exit of the program.
    {"Src/SrcPWin/dialogs.h", {""}},
    {"Src/SrcPWin/main_window.h", {""}},
    // The display test of the engine start; the palette hand-over, the
    // fade's copy to the window and the script command that shows the room again.
    {"Src/SrcPWin/display.h", {"Src/engine/", "Src/gfx/", "Src/script/"}},
    // The mixer is filled ahead before a load, a heap move or a fade stalls
    // the frame; the module reset frees its buffers.
    {"Src/SrcPWin/mixer.h", {"Src/store/", "Src/gfx/", "Src/engine/"}},
    // The input state that the scheduler and cutscenes read and clear, and
    // that the first frame of a new room drops.
    {"Src/SrcPWin/input.h", {"Src/script/", "Src/engine/"}},
    // The cursor command's counter and image cursors; the reset and the
    // frame show or hide the cursor by that counter.
    {"Src/SrcPWin/cursors.h", {"Src/script/", "Src/engine/"}},
    // The platform layer's entry that sets up the background loader at
    // engine start.
    {"Src/SrcPWin/startup.h", {"Src/engine/"}},
    // The video clip that each frame and the reset service, and that the video
    // opcodes drive.
    {"Src/SrcPWin/video.h", {"Src/engine/", "Src/script/"}},
    // The engine's colour hook, which the room opcodes use.
    {"Src/engine/engine.h", {"Src/script/"}},
    // The restart that scripts request, and the programs they start.
    {"Src/SrcPWin/restart_request.h", {"Src/script/"}},
    {"Src/SrcPWin/system_helpers.h", {"Src/script/"}},
    // The input dialog that a script opens.
    {"Src/SrcPWin/input_dialog.h", {"Src/script/"}},
    // The script state that a fatal report records and a glob's use depends
    // on; the variables that settings lookups and loads set.
    {"Src/script/scheduler.h", {"Src/core/", "Src/store/"}},
    {"Src/script/plugin_host.h", {"Src/store/"}},
    {"Src/script/variables.h", {"Src/SrcPWin/sys/", "Src/store/"}},
    {"Src/script/system_vars.h", {"Src/store/"}},
    // The index's start-up arrays and object lists fill the owners' tables.
    {"Src/script/arrays.h", {"Src/store/"}},
    // The object opcodes read and change the object lists too.
    {"Src/world/object_state.h", {"Src/store/", "Src/script/"}},
    // The room a fatal report names; the heap the memory checker walks.
    {"Src/store/room.h", {"Src/core/"}},
    {"Src/store/globs.h", {"Src/SrcPWin/sys/"}},
    {"Src/store/glob_heap.h", {"Src/SrcPWin/sys/"}},
    // Whether a sound or a costume is in use; the sounds that costumes start.
    {"Src/sound/sound_layer.h", {"Src/store/", "Src/world/", "Src/script/"}},
    // The sound opcodes drive the sound layer, its variables and its append;
    // the talking actor follows a variable of the speech line.
    {"Src/sound/sound_commands.h", {"Src/script/", "Src/world/"}},
    {"Src/sound/sound_append.h", {"Src/script/"}},
    {"Src/world/actors.h", {"Src/store/", "Src/script/"}},
    // The world and drawing functions that opcodes and the scheduler drive.
    {"Src/world/objects.h", {"Src/script/"}},
    {"Src/world/camera.h", {"Src/script/", "Src/gfx/"}},
    {"Src/world/room_change.h", {"Src/script/"}},
    {"Src/world/boxes.h", {"Src/script/"}},
    {"Src/world/room_background.h", {"Src/script/"}},
    {"Src/world/walking.h", {"Src/script/"}},
    {"Src/world/animation.h", {"Src/script/"}},
    {"Src/world/talkie_slots.h", {"Src/script/"}},
    // The print opcodes feed the talk text.
    {"Src/world/talk_text.h", {"Src/script/"}},
    // Talk text starts and waits for the speech lines.
    {"Src/sound/speech_lines.h", {"Src/world/"}},
    // The actor that a drawn line draws at each of its points; the actor
    // opcodes' drawing into the background and actor at a point.
    {"Src/world/actor_drawing.h", {"Src/gfx/", "Src/script/"}},
    // The kludge commands erase aux frames and have every actor drawn again.
    {"Src/world/aux_frames.h", {"Src/script/"}},
    {"Src/world/actor_strips.h", {"Src/script/"}},
    {"Src/gfx/room_redraw.h", {"Src/script/"}},
    {"Src/gfx/polygons.h", {"Src/script/"}},
    {"Src/gfx/sprites.h", {"Src/script/"}},
    {"Src/gfx/sprite_tables.h", {"Src/script/"}},
    // The sprite opcodes drive the sprite groups too.
    {"Src/gfx/sprite_groups.h", {"Src/script/"}},
    {"Src/gfx/charset.h", {"Src/script/"}},
    {"Src/gfx/print_slots.h", {"Src/script/"}},
    {"Src/gfx/buffer_draw.h", {"Src/script/"}},
    {"Src/gfx/seed_fill.h", {"Src/script/"}},
    {"Src/gfx/palettes.h", {"Src/script/"}},
    {"Src/gfx/virtual_screens.h", {"Src/script/"}},
    // The image opcodes draw, capture and query images.
    {"Src/gfx/wiz_draw.h", {"Src/script/"}},
    {"Src/gfx/wiz_draw_queue.h", {"Src/script/"}},
    {"Src/gfx/wiz_capture.h", {"Src/script/"}},
    {"Src/gfx/wiz_image.h", {"Src/script/"}},
    {"Src/gfx/wiz_queries.h", {"Src/script/"}},
    {"Src/gfx/wiz_command.h", {"Src/script/"}},
    // The system-window command drives the script windows, which the frame
    // repaints.
    {"Src/SrcPWin/script_windows.h", {"Src/script/", "Src/engine/"}},
    // A print draw hands its picture to the printer; the module reset
    // forgets what was printed.
    {"Src/SrcPWin/printing.h", {"Src/gfx/", "Src/engine/"}},
};

int LayerOf(const std::string& path) {
    for (const LayerPrefix& l : kLayers)
        if (path.rfind(l.prefix, 0) == 0) return l.layer;
    return -1;
}

bool IsSanctioned(const std::string& from, const std::string& header,
                  const std::vector<Sanctioned>& allowed) {
    for (const Sanctioned& a : allowed) {
        if (a.header != header) continue;
        for (const std::string& prefix : a.from)
            if (from.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// Where an include names a file of the tree: from the top, from Src/ (the
// engine's include folder) or beside the including file. Empty when it names
// none (a system or generated header).
std::string ResolveInclude(const fs::path& root, const std::string& from, const std::string& name) {
    const fs::path candidates[] = {fs::path(name), fs::path("Src") / name,
                                   fs::path(from).parent_path() / name};
    for (const fs::path& c : candidates)
        if (fs::is_regular_file(root / c)) return c.lexically_normal().generic_string();
    return {};
}

// Every include of Src/ and platform/ into a higher layer that is not
// allowed, as "file:line -> header".
std::vector<std::string> UpwardIncludes(const fs::path& root, const std::vector<Sanctioned>& allowed) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> found;
    for (const char* top : {"Src", "platform"}) {
        if (!fs::is_directory(root / top)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string from = fs::relative(e.path(), root).generic_string();
            const int fromLayer = LayerOf(from);
            std::ifstream in(e.path());
            std::string line;
            std::smatch m;
            for (int number = 1; std::getline(in, line); ++number) {
                if (!std::regex_search(line, m, kInclude)) continue;
                const std::string to = ResolveInclude(root, from, m[1]);
                if (to.empty() || fromLayer < 0 || LayerOf(to) <= fromLayer) continue;
                if (IsSanctioned(from, to, allowed)) continue;
                found.push_back(from + ":" + std::to_string(number) + " -> " + to);
            }
        }
    }
    return found;
}

std::vector<Sanctioned> Allowed() {
    return {std::begin(kSanctionedUpperHeaders), std::end(kSanctionedUpperHeaders)};
}

std::string Listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += "  " + l + "\n";
    return text;
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(IncludeLayersTest, NoIncludeReachesAHigherLayerOutsideTheAllowList) {
    const std::vector<std::string> upward = UpwardIncludes(BRELT_SOURCE_DIR, Allowed());
    EXPECT_TRUE(upward.empty()) << "Includes into a higher layer:\n" << Listed(upward);
}

TEST(IncludeLayersTest, EveryAllowedHeaderExists) {
    for (const Sanctioned& a : Allowed())
        EXPECT_TRUE(fs::is_regular_file(fs::path(BRELT_SOURCE_DIR) / a.header)) << a.header;
}

// The checker on a small tree: an upward include is found by every spelling
// that reaches the file, a downward or same-layer one and an allowed one are
// not, an allowed header is allowed only to the folders named for it, and a
// system header is left alone.
TEST(IncludeLayersTest, FindsUpwardIncludesInASmallTree) {
    const fs::path root = fs::path(testing::TempDir()) / "include_layers_tree";
    fs::remove_all(root);
    WriteFile(root / "platform/clock.h", "#pragma once\n");
    WriteFile(root / "Src/core/rect.h", "#pragma once\n#include \"platform/clock.h\"\n");
    WriteFile(root / "Src/world/actors.h", "#pragma once\n#include \"core/rect.h\"\n");
    WriteFile(root / "Src/gfx/charset.h", "#pragma once\n");
    WriteFile(root / "Src/store/globs.h", "#pragma once\n#include <vector>\n#include \"store/room.h\"\n");
    WriteFile(root / "Src/store/room.h", "#pragma once\n");
    WriteFile(root / "Src/store/globs.cpp",
              "#include \"store/globs.h\"\n"
              "#include \"world/actors.h\"\n"
              "  #  include \"Src/gfx/charset.h\"\n"
              "#include \"missing/generated.h\"\n");
    WriteFile(root / "platform/file_io.cpp", "#include \"../Src/store/room.h\"\n");

    std::vector<std::string> found = UpwardIncludes(root, {});
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{
                         "Src/store/globs.cpp:2 -> Src/world/actors.h",
                         "Src/store/globs.cpp:3 -> Src/gfx/charset.h",
                         "platform/file_io.cpp:1 -> Src/store/room.h",
                     }));
    EXPECT_EQ(UpwardIncludes(root, {{"Src/world/actors.h", {"Src/store/"}},
                                    {"Src/gfx/charset.h", {""}},
                                    {"Src/store/room.h", {"Src/core/", "platform/"}}}),
              std::vector<std::string>{});
    EXPECT_EQ(UpwardIncludes(root, {{"Src/world/actors.h", {"Src/script/"}},
                                    {"Src/gfx/charset.h", {""}},
                                    {"Src/store/room.h", {"Src/core/", "platform/"}}}),
              std::vector<std::string>{"Src/store/globs.cpp:2 -> Src/world/actors.h"});
    fs::remove_all(root);
}

}  // namespace
