// The ferncart plug-in against a fake host: four recording services, the
// library's sources linked in, and the built library opened for its exports.
// Expected values are worked out here from the commands' formulas.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/ferncart/commands.h"
#include "plugin/u32_abi.h"
#include "plugin/user_memory_block.h"

extern "C" {
// The plug-in's exports, called directly from the linked library sources; the first test checks
// the same names in the built library through dlsym.
int32_t U32_GetUserMemoryBlockSize();
int32_t U32_InitUserCodeSubSystem(void* block);
int32_t U32_UserCodeVersionID(void* block);
int32_t U32_UserCodeDispatch(void* block, int32_t command, int32_t count, int32_t* arguments);
void U32_UserCodeInitOnce(void* block);
void U32_UserCodeBeforeBootScript(void* block);
void U32_UserCodeStartOfFrame(void* block);
U32_ServiceFn U32_get_drisk_var(void* block, U32_ServiceFn fn);
U32_ServiceFn U32_put_drisk_var(void* block, U32_ServiceFn fn);
U32_ServiceFn U32_get_from_array(void* block, U32_ServiceFn fn);
U32_ServiceFn U32_put_in_array(void* block, U32_ServiceFn fn);
char* U32_UserCodeDebugWindowLine(void* block);
int32_t U32_UserCodeDebugWindowLineCount();
}

namespace {

// ---- The fake host ----

struct Write {
    int32_t variable;
    int32_t value;
    bool operator==(const Write&) const = default;
};
// Each call to the write-variable service is recorded here, and every call to the other three
// services is only counted in g_otherCalls, so a test can show that a command does nothing but
// write.
std::vector<Write> g_writes;
int g_otherCalls = 0;

int32_t FakeReadVariable(int32_t) {
    ++g_otherCalls;
    return 0;
}
void FakeWriteVariable(int32_t variable, int32_t value) {
    g_writes.push_back({variable, value});
}
int32_t FakeReadArray(int32_t, int32_t, int32_t) {
    ++g_otherCalls;
    return 0;
}
void FakePutArray(int32_t, int32_t, int32_t, int32_t) {
    ++g_otherCalls;
}

// The four fakes have different signatures, so each is cast to the single function type the
// receiver exports store.
U32_ServiceFn AsService(auto fn) {
    return reinterpret_cast<U32_ServiceFn>(fn);
}

using Receiver = U32_ServiceFn (*)(void*, U32_ServiceFn);
// Ties each receiver export to the fake it hands over and to the block field it must fill, which
// lets tests check the field by its offset.
struct ServiceRow {
    const char* name;
    Receiver receiver;
    U32_ServiceFn fn;
    size_t offset;
};
const ServiceRow kServices[] = {
    {"read variable", U32_get_drisk_var, AsService(FakeReadVariable), offsetof(UserMemoryBlock, readVariable)},
    {"write variable", U32_put_drisk_var, AsService(FakeWriteVariable), offsetof(UserMemoryBlock, writeVariable)},
    {"read array", U32_get_from_array, AsService(FakeReadArray), offsetof(UserMemoryBlock, readArrayElement)},
    {"write array", U32_put_in_array, AsService(FakePutArray), offsetof(UserMemoryBlock, writeArrayElement)},
};

// A zeroed block as the host allocates it, with the services handed over.
struct Host {
    // make_unique value-initialises the block, so it starts zeroed as the host allocates it; the
    // constructor also clears both globals so each Host starts with an empty log.
    std::unique_ptr<UserMemoryBlock> block = std::make_unique<UserMemoryBlock>();
    Host() {
        g_writes.clear();
        g_otherCalls = 0;
        for (const ServiceRow& s : kServices) s.receiver(block.get(), s.fn);
    }
    // Runs command with the arguments (the rest of the host's list is 0);
    // answers its result and leaves the writes in g_writes.
    int32_t Run(int32_t command, std::vector<int32_t> arguments = {}) {
        g_writes.clear();
        // The list is padded to 16 zeros and the count passed is always 3; commands such as 1100
        // read all eleven of their arguments whatever the count says.
        arguments.resize(16, 0);
        return U32_UserCodeDispatch(block.get(), command, 3, arguments.data());
    }
    std::vector<int32_t> Written() const {
        std::vector<int32_t> values;
        for (size_t i = 0; i < g_writes.size(); ++i) {
            // Results must land in variables 108, 109, ... in order; a write anywhere else fails
            // the test.
            EXPECT_EQ(g_writes[i].variable, static_cast<int32_t>(108 + i)) << "write " << i;
            values.push_back(g_writes[i].value);
        }
        return values;
    }
};

// ---- The formulas, worked out independently of the library ----

// Truncation of a value known to lie well within 32 bits.
int32_t Trunc(double v) {
    // Rounds toward zero, so -2.5 becomes -2.
    return static_cast<int32_t>(std::trunc(v));
}
double Rad(double degrees) {
    return degrees * M_PI / 180.0;
}

// Arguments to command 1100, in hundredths: position (0, 10, 0), angles (-20, 0, 0) degrees,
// fields of view 60 and 45 degrees, then 640 x 480 pixels and a scale of 100.
constexpr int32_t kCamera[] = {0, 1000, 0, -2000, 0, 0, 6000, 4500, 640, 480, 100};

// ---- Exports and services ----

TEST(FerncartExports, TheBuiltLibraryShowsItsEntriesAndNoOthers) {
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, so dlsym only finds what
    // the library itself exports.
    void* lib = dlopen(BRELT_FERNCART, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char* present[] = {"U32_GetUserMemoryBlockSize", "U32_InitUserCodeSubSystem", "U32_UserCodeVersionID",
                             "U32_UserCodeDispatch", "U32_UserCodeInitOnce", "U32_UserCodeBeforeBootScript",
                             "U32_UserCodeStartOfFrame", "U32_get_drisk_var", "U32_put_drisk_var",
                             "U32_get_from_array", "U32_put_in_array", "U32_UserCodeDebugWindowLine",
                             "U32_UserCodeDebugWindowLineCount"};
    const char* absent[] = {"U32_DeinitUserCodeSubSystem", "U32_UserCodeEndOfFrame", "U32_IsUserCodeWindow",
                            "U32_PauseUserCodeSubSystem", "U32_UserCodeGetGlobAddr", "U32_UserCodeBurnTime",
                            // Internal names stay hidden too.
                            "FerncartNothingToDo", "_ZN8ferncart8DispatchEP15UserMemoryBlockiPKi"};
    for (const char* name : present) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    for (const char* name : absent) EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    // The three empty entries share one body.
    EXPECT_EQ(dlsym(lib, "U32_UserCodeInitOnce"), dlsym(lib, "U32_UserCodeBeforeBootScript"));
    EXPECT_EQ(dlsym(lib, "U32_UserCodeInitOnce"), dlsym(lib, "U32_UserCodeStartOfFrame"));
    auto size = reinterpret_cast<U32_GetUserMemoryBlockSizeFn>(dlsym(lib, "U32_GetUserMemoryBlockSize"));
    ASSERT_NE(size, nullptr);
    // The built library reports a 2368-byte block.
    EXPECT_EQ(size(), 2368);
    dlclose(lib);
}

TEST(FerncartExports, InitNeedsEveryService) {
    // Each service is left out in turn from a zeroed block; Init answers 0 whenever any one of
    // them is missing and 1 once all four are present.
    for (size_t missing = 0; missing < std::size(kServices); ++missing) {
        UserMemoryBlock block{};
        for (size_t i = 0; i < std::size(kServices); ++i)
            if (i != missing) kServices[i].receiver(&block, kServices[i].fn);
        EXPECT_EQ(U32_InitUserCodeSubSystem(&block), 0) << "without " << kServices[missing].name;
    }
    Host host;
    EXPECT_EQ(U32_InitUserCodeSubSystem(host.block.get()), 1);
    EXPECT_EQ(U32_UserCodeVersionID(host.block.get()), 1);
    EXPECT_EQ(U32_GetUserMemoryBlockSize(), static_cast<int32_t>(sizeof(UserMemoryBlock)));
    EXPECT_EQ(U32_UserCodeDebugWindowLineCount(), 25);
    // The debug window line is the block's own storage, 32 bytes into it.
    EXPECT_EQ(U32_UserCodeDebugWindowLine(host.block.get()), reinterpret_cast<char*>(host.block.get()) + 32);
}

TEST(FerncartExports, ServicesInReverseOrderFillTheSameFields) {
    UserMemoryBlock block{};
    // Each receiver answers the function it was handed; storing in reverse order must still place
    // each function at its own offset.
    for (size_t i = std::size(kServices); i-- > 0;) {
        EXPECT_EQ(kServices[i].receiver(&block, kServices[i].fn), kServices[i].fn) << kServices[i].name;
    }
    for (const ServiceRow& s : kServices) {
        U32_ServiceFn stored;
        std::memcpy(&stored, reinterpret_cast<const char*>(&block) + s.offset, sizeof stored);
        EXPECT_EQ(stored, s.fn) << s.name;
    }
    g_writes.clear();
    // y = 1 and x = 1 with a k of 0 give plain degrees, so 45 is written to variable 108.
    int32_t args[16] = {1, 1, 0};
    EXPECT_EQ(U32_UserCodeDispatch(&block, ferncart::UCMD_ATAN2, 3, args), 1);
    EXPECT_EQ(g_writes, (std::vector<Write>{{108, 45}}));
}

TEST(FerncartExports, EmptyEntriesLeaveTheBlockAlone) {
    Host host;
    host.Run(ferncart::UCMD_SET_CAMERA, {kCamera, kCamera + 11});
    // The camera command is run first so the block holds nonzero state that the empty entries
    // could disturb; it is then compared byte for byte.
    const UserMemoryBlock before = *host.block;
    U32_UserCodeInitOnce(host.block.get());
    U32_UserCodeBeforeBootScript(host.block.get());
    U32_UserCodeStartOfFrame(host.block.get());
    EXPECT_EQ(std::memcmp(&before, host.block.get(), sizeof before), 0);
    EXPECT_EQ(g_otherCalls, 0);
}

// ---- The result conversion ----

TEST(FerncartCommands, ResultConversion) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int32_t expected;
    };
    // The cases agree with truncating toward zero and keeping the low 32 bits: 3e9 wraps to 3e9 -
    // 2^32, and 2^62 + 7*4096 keeps only 28672. Infinities, NaN and magnitudes of 2^63 or more
    // give 0.
    const Case cases[] = {
        {3e9, static_cast<int32_t>(3000000000LL - 4294967296LL)},
        {-3e9, static_cast<int32_t>(4294967296LL - 3000000000LL)},
        {std::ldexp(1.0, 63), 0},
        {-std::ldexp(1.0, 63), 0},  // -2^63 itself: its low 32 bits are 0
        {std::ldexp(1.0, 62) + 7 * 4096.0, 7 * 4096},
        {-std::ldexp(1.0, 64), 0},
        {inf, 0},
        {-inf, 0},
        {std::nan(""), 0},
        {-2.5, -2},
        {2.999, 2},
        {-0.5, 0},
        {2147483647.9, 2147483647},
        {2147483648.0, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(ferncart::ToScriptValue(c.value), c.expected) << c.value;
}

// ---- The commands ----

struct CommandCase {
    const char* name;
    int32_t command;
    std::vector<int32_t> arguments;
    std::vector<int32_t> written;  // to 108, 109, ...
    int32_t result;
};

TEST(FerncartCommands, CommandsWithoutCamera) {
    const double perRadian = 180.0 / M_PI;
    // 1003 writes atan2(a0, a1) in degrees, times a2 when that is nonzero (4500 for k = 100). 1004
    // writes the square root of a0, times a1 when nonzero, and 0 for a negative root. 1103 is
    // traced by its cases only: 90, 1, 100 gives (100, 0). 1140 reflects (a0, a1) on the normal
    // (a2, a3) and damps the result. The last six numbers bracket the known commands: each answers
    // 0 and writes nothing.
    const CommandCase cases[] = {
        {"atan2 45", 1003, {1, 1, 0}, {Trunc(std::atan2(1, 1) * perRadian + 1e-9)}, 1},
        {"atan2 k", 1003, {1, 1, 100}, {4500}, 1},
        {"atan2 180", 1003, {0, -1, 0}, {180}, 1},
        {"atan2 -90 k", 1003, {-1, 0, 1000}, {-90000}, 1},
        {"sqrt k", 1004, {10, 1000}, {Trunc(std::sqrt(10.0) * 1000)}, 1},
        {"sqrt", 1004, {2, 0}, {1}, 1},
        {"sqrt negative", 1004, {-4, 7}, {0}, 1},
        {"polar 90", 1103, {90, 1, 100}, {100, 0}, 1},
        {"polar 45", 1103, {45, 1, 1000}, {Trunc(1000 * std::sin(Rad(45))), Trunc(1000 * std::cos(Rad(45)))}, 1},
        {"polar zero b", 1103, {1, 0, 100}, {0, 0}, 1},
        {"bounce floor", 1140, {10, 5, 0, 1}, {8, -4}, 1},
        {"bounce ceiling", 1140, {10, 5, 0, -1}, {8, -5}, 1},
        {"bounce slanted", 1140, {-100, 40, 3, 4},
         // u = (0.6, 0.8), p = -28: r = (-66.4, 84.8), damped.
         {Trunc(-66.4 * 0.86956525), Trunc(84.8 * 0.8333333)}, 1},
        {"bounce zero normal", 1140, {10, 5, 0, 0}, {0, 0}, 1},
        {"rotate before camera", 1130, {9000, 100, 0}, {}, 0},
        {"1001", 1001, {1, 2, 3}, {}, 0},
        {"1005", 1005, {1, 2, 3}, {}, 0},
        {"1099", 1099, {1, 2, 3}, {}, 0},
        {"0", 0, {1, 2, 3}, {}, 0},
        {"-1", -1, {1, 2, 3}, {}, 0},
        {"1141", 1141, {1, 2, 3}, {}, 0},
    };
    for (const CommandCase& c : cases) {
        Host host;
        EXPECT_EQ(host.Run(c.command, c.arguments), c.result) << c.name;
        EXPECT_EQ(host.Written(), c.written) << c.name;
        // No command here reads or touches an array; each uses the write-variable service only.
        EXPECT_EQ(g_otherCalls, 0) << c.name;
    }
}

TEST(FerncartCommands, CameraAndItsCommands) {
    // Camera at (0, 10, 0), tilted down 20 degrees, fields of view 60 x 45
    // over 640 x 480 pixels, scale 100.
    const double s = 100, perPixel = 60.0 / 640;
    const double lower = -20 - 22.5, upper = -20 + 22.5;
    Host host;
    EXPECT_EQ(host.Run(1100, {kCamera, kCamera + 11}), 1);
    const std::vector<int32_t> camera = host.Written();
    // Traced: 6000 / 640 * 100 = 937.5 and 4500 / 480 * 100 = 937.5, both truncating to 937; -42.5
    // and 2.5 degrees give -4250 and 250. 10 / tan(2.5°) * 100 is about 22903 and 10 / tan(-42.5°)
    // * 100 about -1091.
    const std::vector<int32_t> expected = {Trunc(6000.0 / 640 * s),     Trunc(4500.0 / 480 * s),
                                           Trunc(lower * s),            Trunc(upper * s),
                                           Trunc(10 / std::tan(Rad(upper)) * s), Trunc(10 / std::tan(Rad(lower)) * s)};
    ASSERT_EQ(camera.size(), 6u);
    EXPECT_EQ(std::vector<int32_t>(camera.begin(), camera.begin() + 4), std::vector<int32_t>(expected.begin(), expected.begin() + 4));
    EXPECT_EQ(std::vector<int32_t>(expected.begin(), expected.begin() + 4), (std::vector<int32_t>{937, 937, -4250, 250}));
    // The two ground distances are checked to within 1, because they depend on tan, whose last
    // bits can differ between the library and this test.
    EXPECT_NEAR(camera[4], expected[4], 1);
    EXPECT_NEAR(camera[5], expected[5], 1);
    EXPECT_NEAR(camera[4], 22903, 1);
    EXPECT_NEAR(camera[5], -1091, 1);
    // The X matrix waits for 1101; Y and Z are built (angles 0: identity).
    const UserMemoryBlock& b = *host.block;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(b.rotationX[r][k], 0.0) << r << k;
            EXPECT_EQ(b.rotationY[r][k], r == k ? 1.0 : 0.0) << r << k;
            EXPECT_EQ(b.rotationZ[r][k], r == k ? 1.0 : 0.0) << r << k;
        }
    EXPECT_EQ(b.scale, 100);

    // 1110 gives 0.09375 * 100 * 100 = 937.5, truncated to 937, twice, then the scale 100. 1130
    // turns (a1, a2) by a0 / scale degrees: (100, 0) by 90 gives (0, -100). INT32_MIN / 100
    // truncates to -21474836 degrees.
    const CommandCase cases[] = {
        {"pixel angles", 1110, {}, {Trunc(perPixel * s * s), Trunc(perPixel * s * s), 100}, 1},
        {"rotate 90", 1130, {9000, 100, 0}, {0, -100}, 1},
        {"rotate 89", 1130, {8999, 100, 0}, {Trunc(100 * std::cos(Rad(89))), Trunc(-100 * std::sin(Rad(89)))}, 1},
        {"rotate most negative", 1130, {std::numeric_limits<int32_t>::min(), 1, 1},
         {Trunc(std::cos(Rad(-21474836)) + std::sin(Rad(-21474836))),
          Trunc(std::cos(Rad(-21474836)) - std::sin(Rad(-21474836)))}, 1},
    };
    for (const CommandCase& c : cases) {
        Host again;
        *again.block = *host.block;
        EXPECT_EQ(again.Run(c.command, c.arguments), c.result) << c.name;
        EXPECT_EQ(again.Written(), c.written) << c.name;
    }

    // A point 100 ahead and 10 below the camera: on the centre line, and
    // atan2(-10, 100) degrees above the lower edge.
    EXPECT_EQ(host.Run(1120, {0, 0, 10000}), 1);
    const std::vector<int32_t> point = host.Written();
    ASSERT_EQ(point.size(), 2u);
    EXPECT_EQ(point[0], 0);
    // atan2(-10, 100) is about -5.71 degrees, 36.79 above the -42.5 lower edge; at 45 / 480
    // degrees per pixel that is about 392.4 pixels.
    const double vertical = (std::atan2(-10.0, 100.0) * 180 / M_PI - lower) / (45.0 / 480);
    EXPECT_NEAR(point[1], Trunc(vertical), 1);
    EXPECT_NEAR(point[1], 392, 1);
}

TEST(FerncartCommands, ScaleMinusOneAndMostNegativeAngle) {
    Host host;
    std::vector<int32_t> camera(kCamera, kCamera + 11);
    camera[10] = -1;
    host.Run(1100, camera);
    // INT32_MIN / -1 = 2^31 degrees, a multiple of 360 plus 128.
    EXPECT_EQ(host.Run(1130, {std::numeric_limits<int32_t>::min(), 1000, 0}), 1);
    // The point (1000, 0) turned by 128 degrees.
    EXPECT_EQ(host.Written(), (std::vector<int32_t>{Trunc(1000 * std::cos(Rad(128))), Trunc(-1000 * std::sin(Rad(128)))}));
}

// Fills a matrix with a value no rebuild gives, to see whether it is rebuilt.
void Mark(double m[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m[r][k] = 7.0;
}
// Rotation entries lie between -1 and 1, so any entry other than 7 shows that the matrix was
// rebuilt.
bool Marked(const double m[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            if (m[r][k] != 7.0) return false;
    return true;
}

TEST(FerncartCommands, AnglesAndPositionChangeOnlyWhatDiffers) {
    struct Case {
        const char* name;
        int32_t command;
        std::vector<int32_t> arguments;
        int32_t result;
        bool xRebuilt, yRebuilt, zRebuilt;
    };
    // 1101 sets angles and 1102 sets the position; each answers 1 only when a value differs. A
    // change to angle 1 rebuilds X, angle 2 rebuilds Y and angle 3 rebuilds Z; a position change
    // rebuilds none. Neither command writes a variable.
    const Case cases[] = {
        {"same angles", 1101, {-2000, 0, 0}, 0, false, false, false},
        {"angle 2 changed", 1101, {-2000, 3000, 0}, 1, false, true, false},
        {"angle 1 changed", 1101, {-1000, 0, 0}, 1, true, false, false},
        {"all changed", 1101, {100, 200, 300}, 1, true, true, true},
        {"same position", 1102, {0, 1000, 0}, 0, false, false, false},
        {"z changed", 1102, {0, 1000, 1}, 1, false, false, false},
    };
    for (const Case& c : cases) {
        Host host;
        host.Run(1100, {kCamera, kCamera + 11});
        Mark(host.block->rotationX);
        Mark(host.block->rotationY);
        Mark(host.block->rotationZ);
        const UserMemoryBlock before = *host.block;
        EXPECT_EQ(host.Run(c.command, c.arguments), c.result) << c.name;
        EXPECT_TRUE(g_writes.empty()) << c.name;
        EXPECT_EQ(!Marked(host.block->rotationX), c.xRebuilt) << c.name;
        EXPECT_EQ(!Marked(host.block->rotationY), c.yRebuilt) << c.name;
        EXPECT_EQ(!Marked(host.block->rotationZ), c.zRebuilt) << c.name;
        const UserMemoryBlock& b = *host.block;
        const float* angles[] = {&b.angle1, &b.angle2, &b.angle3};
        const float* position[] = {&b.cameraX, &b.cameraY, &b.cameraZ};
        for (int i = 0; i < 3; ++i) {
            const float* field = c.command == 1101 ? angles[i] : position[i];
            // Each stored field is its argument divided by 100, as a float.
            EXPECT_EQ(*field, static_cast<float>(c.arguments[i] / 100.0)) << c.name << i;
        }
        // Nothing derived is recomputed.
        EXPECT_EQ(b.lowerEdgeAngle, before.lowerEdgeAngle) << c.name;
        EXPECT_EQ(b.upperEdgeGroundDistance, before.upperEdgeGroundDistance) << c.name;
        EXPECT_EQ(b.degreesPerPixelH, before.degreesPerPixelH) << c.name;
    }
    // The rebuilt Y matrix of angle 2 = 30 degrees.
    Host host;
    host.Run(1100, {kCamera, kCamera + 11});
    host.Run(1101, {-2000, 3000, 0});
    const double c = std::cos(Rad(30)), s = std::sin(Rad(30));
    // The Y matrix for angle 2 = 3000 / 100 = 30 degrees.
    const double y[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(host.block->rotationY[r][k], y[r][k], 1e-6) << r << k;
    // And the X matrix of angle 1 = -10 degrees.
    host.Run(1101, {-1000, 3000, 0});
    const double cx = std::cos(Rad(-10)), sx = std::sin(Rad(-10));
    const double x[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(host.block->rotationX[r][k], x[r][k], 1e-6) << r << k;
}

// Before the first camera command the block is zeroed: scale 0. Every
// division by it writes 0 (or nothing, for the rotation).
TEST(FerncartCommands, ZeroedBlockGivesDefinedAnswers) {
    // With scale 0, 1110 and 1120 write zeros and answer 1, 1130 writes nothing and answers 0, and
    // 1100 with a scale of 0 writes six zeros.
    const CommandCase cases[] = {
        {"pixel angles", 1110, {}, {0, 0, 0}, 1},
        {"project", 1120, {5, 6, 7}, {0, 0}, 1},
        {"project origin", 1120, {0, 0, 0}, {0, 0}, 1},
        {"rotate", 1130, {9000, 100, 0}, {}, 0},
        {"camera with scale 0", 1100, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 1},
    };
    for (const CommandCase& c : cases) {
        Host host;
        EXPECT_EQ(host.Run(c.command, c.arguments), c.result) << c.name;
        EXPECT_EQ(host.Written(), c.written) << c.name;
    }
    // Angles over a scale of 0 are infinite or NaN: each counts as changed.
    Host host;
    // 0 / 0 is NaN and 1 / 0 is infinite; NaN never equals the old value, so the command answers
    // 1.
    EXPECT_EQ(host.Run(1101, {0, 1, -1}), 1);
    EXPECT_TRUE(std::isnan(host.block->angle1));
    EXPECT_TRUE(std::isinf(host.block->angle2));
}

}  // namespace
