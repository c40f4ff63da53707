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
// The plug-in interface (plugin/) and the network companion with its
// interface (net/) sit at the bottom with the platform: libraries of their
// own, which the host includes and which include nothing of the engine.
// Network play inside the interpreter (Src/net/) stands with the devices.
constexpr LayerPrefix kLayers[] = {
    {"platform/", 0},    {"plugin/", 0},       {"net/", 0},        {"Src/core/", 1},  {"Src/system/", 1},
    {"Src/store/", 2},   {"Src/script/", 3},   {"Src/gfx/", 4},    {"Src/sound/", 4}, {"Src/world/", 5},
    {"Src/devices/", 6}, {"Src/net/", 6},      {"Src/commands/", 7}, {"Src/engine/", 8},
    {"Src/shell/", 9},
    {"Libs/Orbenlib/", 10}, {"frontend/", 11},
};

// The plug-in interface (plugin/) includes nothing but itself; a plug-in
// (plugin/ferncart/) includes the interface and nothing else of the tree,
// not even the platform layer. The network companion and its interface
// (net/) include nothing but net/.
// The front ends and their image library stand beside the engine, not on it:
// each may include its own folder and the few named here, and nothing else of
// the tree. The library takes the byte-order helpers of the engine's core,
// which use no engine state, and the run-length row decoders it shares with
// the engine to draw image files, Src/gfx/rle_row_decoders.h (and what that
// includes, which uses no engine state either): one set of decoders, not a
// copy that could drift from the interpreter's.
struct Confined {
    const char* prefix;
    std::vector<std::string> mayInclude;  // folders (ending in "/") or files
};
const Confined kConfined[] = {
    {"Libs/Orbenlib/", {"Libs/Orbenlib/", "platform/", "Src/core/byte_order.h", "Src/gfx/rle_row_decoders.h"}},
    {"frontend/", {"frontend/", "Libs/Orbenlib/", "platform/"}},
    {"plugin/ferncart/", {"plugin/"}},
    {"plugin/", {"plugin/u32_abi.h", "plugin/user_memory_block.h"}},
    {"net/", {"net/"}},
};

// Whether a file of a confined folder may include header; true for every
// file outside those folders.
bool ConfinedMayInclude(const std::string& from, const std::string& header) {
    for (const Confined& c : kConfined) {
        if (from.rfind(c.prefix, 0) != 0) continue;
        return std::any_of(c.mayInclude.begin(), c.mayInclude.end(), [&](const std::string& allowed) {
            return allowed.back() == '/' ? header.rfind(allowed, 0) == 0 : header == allowed;
        });
    }
    return true;
}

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

// One include into a higher layer, or out of a confined folder.
struct UpwardInclude {
    std::string file;
    int line;
    std::string header;
    std::string Text() const { return file + ":" + std::to_string(line) + " -> " + header; }
};

std::vector<UpwardInclude> AllUpwardIncludes(const fs::path& root) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<UpwardInclude> found;
    for (const char* top : {"Src", "net", "platform", "plugin", "Libs", "frontend"}) {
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
                if (to.empty() || fromLayer < 0) continue;
                if (LayerOf(to) <= fromLayer && ConfinedMayInclude(from, to)) continue;
                found.push_back({from, number, to});
            }
        }
    }
    return found;
}

// Every upward include that the list does not name for its file, as
// "file:line -> header".
std::vector<std::string> UpwardIncludes(const fs::path& root, const std::vector<Sanctioned>& allowed) {
    std::vector<std::string> found;
    for (const UpwardInclude& u : AllUpwardIncludes(root))
        if (!IsSanctioned(u.file, u.header, allowed)) found.push_back(u.Text());
    return found;
}

// Every entry of the list that no include uses any more, as "file -> header".
std::vector<std::string> UnusedEntries(const fs::path& root, const std::vector<Sanctioned>& allowed) {
    std::set<std::pair<std::string, std::string>> used;
    for (const UpwardInclude& u : AllUpwardIncludes(root)) used.insert({u.file, u.header});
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

// The network companion is a library of its own: it links nothing of the
// engine, so it includes no header of Src/ or platform/, and ENet's headers
// are included by it and by nothing else of the tree. Answers each include
// that breaks this, as "file:line -> header".
std::vector<std::string> CompanionIncludeFaults(const fs::path& root) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*["<]([^">]+)[">])re");
    std::vector<std::string> faults;
    for (const char* top : {"Src", "platform", "net"}) {
        if (!fs::is_directory(root / top)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
            const std::string from = fs::relative(e.path(), root).generic_string();
            const bool inCompanion = from.rfind("net/companion/", 0) == 0;
            std::ifstream in(e.path());
            std::string line;
            std::smatch m;
            for (int number = 1; std::getline(in, line); ++number) {
                if (!std::regex_search(line, m, kInclude)) continue;
                const std::string name = m[1];
                const std::string to = ResolveInclude(root, from, name);
                const bool enet = name.rfind("enet/", 0) == 0;
                const bool engine = !to.empty() && to.rfind("net/", 0) != 0;
                if ((inCompanion && engine) || (!inCompanion && enet))
                    faults.push_back(from + ":" + std::to_string(number) + " -> " + (to.empty() ? name : to));
            }
        }
    }
    return faults;
}

TEST(IncludeLayersTest, TheNetworkCompanionStandsApartFromTheEngine) {
    const std::vector<std::string> faults = CompanionIncludeFaults(BRELT_SOURCE_DIR);
    EXPECT_TRUE(faults.empty()) << "Includes across the companion's border:\n" << Listed(faults);

    const fs::path root = fs::path(testing::TempDir()) / "companion_tree";
    fs::remove_all(root);
    WriteFile(root / "net/net_abi.h", "#pragma once\n");
    WriteFile(root / "Src/core/rect.h", "#pragma once\n");
    WriteFile(root / "net/companion/wire.cpp",
              "#include \"net/net_abi.h\"\n#include <enet/enet.h>\n#include \"core/rect.h\"\n");
    WriteFile(root / "Src/engine/net_user.cpp", "#include \"net/net_abi.h\"\n#include <enet/enet.h>\n");
    std::vector<std::string> found = CompanionIncludeFaults(root);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Src/engine/net_user.cpp:2 -> enet/enet.h",
                                               "net/companion/wire.cpp:3 -> Src/core/rect.h"}));
    fs::remove_all(root);
}

TEST(IncludeLayersTest, NoIncludeReachesAHigherLayerOutsideTheList) {
    const std::vector<std::string> upward = UpwardIncludes(BRELT_SOURCE_DIR, Allowed());
    EXPECT_TRUE(upward.empty()) << "Includes into a higher layer:\n" << Listed(upward);
}

TEST(IncludeLayersTest, EveryListedIncludeIsStillThere) {
    const std::vector<std::string> unused = UnusedEntries(BRELT_SOURCE_DIR, Allowed());
    EXPECT_TRUE(unused.empty()) << "Listed upward includes that no file makes any more:\n" << Listed(unused);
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
    // Network play (Src/net/) with the devices: the opcode families and the
    // engine may include it, the script machine may not, and it may not
    // include the engine. The companion's interface (net/) includes nothing
    // of Src/.
    WriteFile(root / "Src/engine/engine.h", "#pragma once\n");
    WriteFile(root / "net/abi.h", "#pragma once\n#include \"core/rect.h\"\n");
    WriteFile(root / "Src/net/play.h", "#pragma once\n#include \"world/actors.h\"\n#include \"net/abi.h\"\n");
    WriteFile(root / "Src/net/play.cpp", "#include \"net/play.h\"\n#include \"engine/engine.h\"\n");
    WriteFile(root / "Src/commands/ops.cpp", "#include \"net/play.h\"\n");
    WriteFile(root / "Src/engine/engine.cpp", "#include \"net/play.h\"\n");
    WriteFile(root / "Src/script/table.cpp", "#include \"net/play.h\"\n");
    // The image library and the front ends: confined to what they may use.
    WriteFile(root / "Src/core/byte_order.h", "#pragma once\n");
    WriteFile(root / "Libs/Orbenlib/toolfile.h",
              "#pragma once\n"
              "#include \"platform/clock.h\"\n"
              "#include \"Src/core/byte_order.h\"\n"
              "#include \"core/rect.h\"\n"
              "#include \"Src/store/room.h\"\n");
    WriteFile(root / "frontend/launcher/menu.cpp",
              "#include \"Libs/Orbenlib/toolfile.h\"\n"
              "#include \"platform/clock.h\"\n"
              "#include \"Src/core/byte_order.h\"\n");
    WriteFile(root / "Src/shell/start.cpp", "#include \"Libs/Orbenlib/toolfile.h\"\n");
    // A plug-in: the interface only; the interface: nothing but itself.
    WriteFile(root / "plugin/u32_abi.h", "#pragma once\n#include \"plugin/ferncart/lib.h\"\n");
    WriteFile(root / "plugin/ferncart/lib.h", "#pragma once\n");
    WriteFile(root / "plugin/ferncart/lib.cpp",
              "#include \"plugin/u32_abi.h\"\n"
              "#include \"plugin/ferncart/lib.h\"\n"
              "#include \"platform/clock.h\"\n"
              "#include \"core/rect.h\"\n");

    std::vector<std::string> found = UpwardIncludes(root, {});
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{
                         "Libs/Orbenlib/toolfile.h:4 -> Src/core/rect.h",
                         "Libs/Orbenlib/toolfile.h:5 -> Src/store/room.h",
                         "Src/net/play.cpp:2 -> Src/engine/engine.h",
                         "Src/script/table.cpp:1 -> Src/net/play.h",
                         "Src/shell/start.cpp:1 -> Libs/Orbenlib/toolfile.h",
                         "Src/store/globs.cpp:2 -> Src/world/actors.h",
                         "Src/store/globs.cpp:3 -> Src/gfx/charset.h",
                         "frontend/launcher/menu.cpp:3 -> Src/core/byte_order.h",
                         "net/abi.h:2 -> Src/core/rect.h",
                         "platform/file_io.cpp:1 -> Src/store/room.h",
                         "plugin/ferncart/lib.cpp:3 -> platform/clock.h",
                         "plugin/ferncart/lib.cpp:4 -> Src/core/rect.h",
                         "plugin/u32_abi.h:2 -> plugin/ferncart/lib.h",
                     }));
    fs::remove_all(root / "Libs");
    fs::remove_all(root / "plugin");
    fs::remove_all(root / "net");
    fs::remove_all(root / "frontend");
    fs::remove(root / "Src/shell/start.cpp");
    const std::vector<Sanctioned> all = {{"Src/store/globs.cpp", "Src/world/actors.h", ""},
                                         {"Src/store/globs.cpp", "Src/gfx/charset.h", ""},
                                         {"platform/file_io.cpp", "Src/store/room.h", ""},
                                         {"Src/script/table.cpp", "Src/net/play.h", ""},
                                         {"Src/net/play.cpp", "Src/engine/engine.h", ""}};
    EXPECT_EQ(UpwardIncludes(root, all), std::vector<std::string>{});
    EXPECT_EQ(UnusedEntries(root, all), std::vector<std::string>{});
    const std::vector<Sanctioned> elsewhere = {{"Src/store/glob_heap.cpp", "Src/world/actors.h", ""},
                                               {"Src/store/globs.cpp", "Src/gfx/charset.h", ""},
                                               {"platform/file_io.cpp", "Src/store/room.h", ""},
                                               {"Src/script/table.cpp", "Src/net/play.h", ""},
                                               {"Src/net/play.cpp", "Src/engine/engine.h", ""}};
    EXPECT_EQ(UpwardIncludes(root, elsewhere),
              std::vector<std::string>{"Src/store/globs.cpp:2 -> Src/world/actors.h"});
    EXPECT_EQ(UnusedEntries(root, elsewhere),
              std::vector<std::string>{"Src/store/glob_heap.cpp -> Src/world/actors.h"});
    fs::remove_all(root);
}

}  // namespace
