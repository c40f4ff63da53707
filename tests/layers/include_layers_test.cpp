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
// declares.
const char* const kSanctionedUpperHeaders[] = {
    // Dialogs, message boxes and the orderly exit of the program.
    "Src/SrcPWin/dialogs.h",
    "Src/SrcPWin/main_window.h",
    // The display test of the engine start.
    "Src/SrcPWin/display.h",
    // The mixer is filled ahead before a load stalls the frame.
    "Src/SrcPWin/mixer.h",
    // Input state that the scheduler and cutscenes clear and save.
    "Src/SrcPWin/input.h",
    // Restart and quit requested by scripts.
    "Src/engine/engine.h",
    // Whether a glob is in use, and the script state a fatal report records.
    "Src/script/scheduler.h",
    "Src/script/plugin_host.h",
    "Src/script/variables.h",
    "Src/script/system_vars.h",
    "Src/script/arrays.h",
    "Src/store/room.h",
    "Src/store/globs.h",
    "Src/store/glob_heap.h",
    "Src/sound/sound_layer.h",
    "Src/world/actors.h",
    "Src/world/object_state.h",
    // The world and drawing functions that opcodes and the scheduler drive.
    "Src/world/objects.h",
    "Src/world/camera.h",
    "Src/gfx/polygons.h",
    "Src/gfx/sprites.h",
    "Src/gfx/charset.h",
};

int LayerOf(const std::string& path) {
    for (const LayerPrefix& l : kLayers)
        if (path.rfind(l.prefix, 0) == 0) return l.layer;
    return -1;
}

bool IsSanctioned(const std::string& header, const std::vector<std::string>& allowed) {
    for (const std::string& a : allowed)
        if (a == header) return true;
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
std::vector<std::string> UpwardIncludes(const fs::path& root, const std::vector<std::string>& allowed) {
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
                if (IsSanctioned(to, allowed)) continue;
                found.push_back(from + ":" + std::to_string(number) + " -> " + to);
            }
        }
    }
    return found;
}

std::vector<std::string> Allowed() {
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
    for (const std::string& header : Allowed())
        EXPECT_TRUE(fs::is_regular_file(fs::path(BRELT_SOURCE_DIR) / header)) << header;
}

// The checker on a small tree: an upward include is found by every spelling
// that reaches the file, a downward or same-layer one and an allowed one are
// not, and a system header is left alone.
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
    EXPECT_EQ(UpwardIncludes(root, {"Src/world/actors.h", "Src/gfx/charset.h", "Src/store/room.h"}),
              std::vector<std::string>{});
    fs::remove_all(root);
}

}  // namespace
