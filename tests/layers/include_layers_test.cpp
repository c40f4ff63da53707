// The layering of the source tree: a module includes the layers below it.
// The includes into a higher layer that remain are listed file by file, each
// with the headers that file may include upward and why; any other upward
// include is reported with its file and line, and so is a listed one that is
// no longer there, so that the list only ever shrinks to what the code needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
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
    {"platform/", 0},
    {"Src/core/", 1},
    {"Src/system/", 1},
    {"Src/store/", 2},
    {"Src/script/", 3},
    {"Src/gfx/", 4},
    {"Src/sound/", 4},
    {"Src/world/", 5},
    {"Src/devices/", 6},
    {"Src/commands/", 7},
    {"Src/engine/", 8},
    {"Src/shell/", 9},
    // The disc programs: their shared code below each program's own.
    {"frontend/common/", 10},
    {"frontend/", 11},
};

// The disc programs stand on the platform stand-ins alone: none of their
// code includes the interpreter's.
constexpr const char* kDiscProgramTrees[] = {"frontend"};
constexpr const char* kInterpreterTree = "Src/";

// An include into a higher layer that stays, until a seam replaces it: the
// file, the header and why that file calls upward.
struct Sanctioned {
    std::string file;
    std::string header;
    std::string why;
};
const Sanctioned kSanctionedUpwardIncludes[] = {
    {"Src/core/error_report.cpp", "Src/script/scheduler.h", "the script of the \"[room,script]\" prefix"},
    {"Src/core/error_report.cpp", "Src/store/room.h", "the room of the \"[room,script]\" prefix"},
    // Whether a glob is still in use decides whether it may be purged.
    {"Src/store/glob_users.cpp", "Src/script/scheduler.h", "a script in a slot keeps its glob in use"},
    {"Src/store/glob_users.cpp", "Src/script/system_vars.h", "the allocation policy scripts choose"},
    {"Src/store/glob_users.cpp", "Src/script/variables.h", "the allocation policy scripts choose"},
    {"Src/store/glob_users.cpp", "Src/sound/sound_layer.h", "a playing sound keeps its glob in use"},
    {"Src/store/glob_users.cpp", "Src/world/actors.h", "an actor's costume keeps its glob in use"},
    {"Src/store/globs.cpp", "Src/script/plugin_host.h", "a plug-in may serve globs"},
    {"Src/script/scheduler.cpp", "Src/world/objects.h", "object scripts live in the object table"},
    {"Src/script/script_fetch.cpp", "Src/world/objects.h", "object scripts live in the object table"},
    {"Src/sound/sound_layer.cpp", "Src/world/actors.h", "the end of a talkie sound stops the talking actor"},
    {"Src/sound/sound_layer.cpp", "Src/world/talk_text.h", "and its talk text"},
};

int LayerOf(const std::string& path) {
    for (const LayerPrefix& l : kLayers)
        if (path.rfind(l.prefix, 0) == 0) return l.layer;
    return -1;
}

bool IsSanctioned(const std::string& from, const std::string& header,
                  const std::vector<Sanctioned>& allowed) {
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const Sanctioned& a) { return a.file == from && a.header == header; });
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

// One include of a file of the tree.
struct Include {
    std::string file;
    int line;
    std::string header;
    std::string Text() const { return file + ":" + std::to_string(line) + " -> " + header; }
};

// Every include of a source file below the folders tops that names a file of
// the tree, with the file it names; each is passed to take.
template <typename Take>
void ForEachInclude(const fs::path& root, std::initializer_list<const char*> tops, Take take) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const char* top : tops) {
        if (!fs::is_directory(root / top)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string from = fs::relative(e.path(), root).generic_string();
            std::ifstream in(e.path());
            std::string line;
            std::smatch m;
            for (int number = 1; std::getline(in, line); ++number) {
                if (!std::regex_search(line, m, kInclude)) continue;
                const std::string to = ResolveInclude(root, from, m[1]);
                if (!to.empty()) take(Include{from, number, to});
            }
        }
    }
}

// Every include of the disc programs' code that reaches the interpreter's.
std::vector<std::string> InterpreterIncludesOfDiscPrograms(const fs::path& root) {
    std::vector<std::string> found;
    for (const char* top : kDiscProgramTrees)
        ForEachInclude(root, {top}, [&](const Include& i) {
            if (i.header.rfind(kInterpreterTree, 0) == 0) found.push_back(i.Text());
        });
    return found;
}

std::vector<Include> AllUpwardIncludes(const fs::path& root) {
    std::vector<Include> found;
    ForEachInclude(root, {"Src", "platform", "frontend"}, [&](const Include& i) {
        const int fromLayer = LayerOf(i.file);
        if (fromLayer >= 0 && LayerOf(i.header) > fromLayer) found.push_back(i);
    });
    return found;
}

// Every upward include that the list does not name for its file, as
// "file:line -> header".
std::vector<std::string> UpwardIncludes(const fs::path& root, const std::vector<Sanctioned>& allowed) {
    std::vector<std::string> found;
    for (const Include& u : AllUpwardIncludes(root))
        if (!IsSanctioned(u.file, u.header, allowed)) found.push_back(u.Text());
    return found;
}

// Every entry of the list that no include uses any more, as "file -> header".
std::vector<std::string> UnusedEntries(const fs::path& root, const std::vector<Sanctioned>& allowed) {
    std::set<std::pair<std::string, std::string>> used;
    for (const Include& u : AllUpwardIncludes(root)) used.insert({u.file, u.header});
    std::vector<std::string> unused;
    for (const Sanctioned& a : allowed)
        if (!used.count({a.file, a.header})) unused.push_back(a.file + " -> " + a.header);
    return unused;
}

std::vector<Sanctioned> Allowed() {
    return {std::begin(kSanctionedUpwardIncludes), std::end(kSanctionedUpwardIncludes)};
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

TEST(IncludeLayersTest, NoIncludeReachesAHigherLayerOutsideTheList) {
    const std::vector<std::string> upward = UpwardIncludes(BRELT_SOURCE_DIR, Allowed());
    EXPECT_TRUE(upward.empty()) << "Includes into a higher layer:\n" << Listed(upward);
}

TEST(IncludeLayersTest, EveryListedIncludeIsStillThere) {
    const std::vector<std::string> unused = UnusedEntries(BRELT_SOURCE_DIR, Allowed());
    EXPECT_TRUE(unused.empty()) << "Listed upward includes that no file makes any more:\n" << Listed(unused);
}

TEST(IncludeLayersTest, TheDiscProgramsIncludeNothingOfTheInterpreter) {
    const std::vector<std::string> found = InterpreterIncludesOfDiscPrograms(BRELT_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << "Disc program code including the interpreter's:\n" << Listed(found);
}

// The disc programs' rules on a small tree: the interpreter's headers are
// found by either spelling, the platform's are allowed, and the shared code
// does not include a program's own.
TEST(IncludeLayersTest, FindsDiscProgramIncludesInASmallTree) {
    const fs::path root = fs::path(testing::TempDir()) / "include_layers_front";
    fs::remove_all(root);
    WriteFile(root / "platform/clock.h", "#pragma once\n");
    WriteFile(root / "Src/system/settings.h", "#pragma once\n");
    WriteFile(root / "frontend/common/paths.h", "#pragma once\n#include \"platform/clock.h\"\n");
    WriteFile(root / "frontend/common/paths.cpp",
              "#include \"frontend/common/paths.h\"\n#include \"system/settings.h\"\n"
              "#include \"frontend/installer/setup.h\"\n");
    WriteFile(root / "frontend/installer/setup.h",
              "#pragma once\n#include \"frontend/common/paths.h\"\n#include \"Src/system/settings.h\"\n");

    std::vector<std::string> found = InterpreterIncludesOfDiscPrograms(root);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{
                         "frontend/common/paths.cpp:2 -> Src/system/settings.h",
                         "frontend/installer/setup.h:3 -> Src/system/settings.h",
                     }));
    EXPECT_EQ(UpwardIncludes(root, {}),
              std::vector<std::string>{"frontend/common/paths.cpp:3 -> frontend/installer/setup.h"});
    fs::remove_all(root);
}

// The checker on a small tree: an upward include is found by every spelling
// that reaches the file, a downward or same-layer one and a listed one are
// not, a listed header is allowed only to the file named with it, an entry no
// include uses is reported, and a system header is left alone.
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
    const std::vector<Sanctioned> all = {{"Src/store/globs.cpp", "Src/world/actors.h", ""},
                                         {"Src/store/globs.cpp", "Src/gfx/charset.h", ""},
                                         {"platform/file_io.cpp", "Src/store/room.h", ""}};
    EXPECT_EQ(UpwardIncludes(root, all), std::vector<std::string>{});
    EXPECT_EQ(UnusedEntries(root, all), std::vector<std::string>{});
    const std::vector<Sanctioned> elsewhere = {{"Src/store/glob_heap.cpp", "Src/world/actors.h", ""},
                                               {"Src/store/globs.cpp", "Src/gfx/charset.h", ""},
                                               {"platform/file_io.cpp", "Src/store/room.h", ""}};
    EXPECT_EQ(UpwardIncludes(root, elsewhere),
              std::vector<std::string>{"Src/store/globs.cpp:2 -> Src/world/actors.h"});
    EXPECT_EQ(UnusedEntries(root, elsewhere),
              std::vector<std::string>{"Src/store/glob_heap.cpp -> Src/world/actors.h"});
    fs::remove_all(root);
}

}  // namespace
