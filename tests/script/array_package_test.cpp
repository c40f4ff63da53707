/*
 * Checks the run-length packer and the packaging of array globs into PACK containers and back,
 * including the fatal message for each malformed package. Pack measures with a null output and
 * then writes, so both passes must agree. MakePackage builds containers by hand, so the unpacker
 * can be fed lengths, compression kinds and DATA bytes that U32_PackageArray would never write.
 * Each fixture test starts from fresh heap, variable and array tables, so the first array
 * dimensioned gets number 1. The tests also check which glob or tracked allocation each path
 * leaves behind.
 */
#include "script/array_package.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "script/arrays.h"
#include "script/variables.h"
#include "system/tracked_memory.h"
#include "testkit/block_writer.h"
#include "tests/script/array_test_env.h"

namespace {

using testkit::FatalMessage;
using Bytes = std::vector<uint8_t>;

constexpr int kV = 20;

// PackBytes with a null destination only returns the packed length. The second call must return
// the same count, or the buffer sized from the first would not fit.
Bytes Pack(const Bytes& input) {
    int32_t n = PackBytes(nullptr, input.data(), static_cast<int32_t>(input.size()));
    Bytes out(static_cast<size_t>(n));
    EXPECT_EQ(PackBytes(out.data(), input.data(), static_cast<int32_t>(input.size())), n);
    return out;
}

// A package written field by field: "PACK", "INFO" (length, compression),
// "DATA" holding data as given.
Bytes MakePackage(int32_t length, int32_t compression, const Bytes& data) {
    // INFO holds two little-endian words: the unpacked length at byte 0 and the compression kind
    // at byte 4. The tests below use 1 for packed runs and 0 for bytes as they are.
    Bytes info(8);
    WriteLE32(info.data(), static_cast<uint32_t>(length));
    WriteLE32(info.data() + 4, static_cast<uint32_t>(compression));
    return testkit::MakeContainer("PACK",
                                  {testkit::MakeBlock("INFO", info), testkit::MakeBlock("DATA", data)});
}

class ArrayPackageTest : public testenv::ScriptStateTest {
protected:
    // Copies the array's whole heap block, header included, so comparisons cover header fields
    // such as the row cache as well as the elements.
    static Bytes GlobBytes(int32_t handle) {
        int32_t number = ArrayNumberOf(handle);
        const uint8_t* glob = GetGlobAddr(kGlobArray, number);
        return Bytes(glob, glob + GetGlobHeapSize(kGlobArray, number));
    }
};

// In the expected bytes, an even code c is followed by c / 2 + 1 bytes copied as they are, and an
// odd code c stands for (c + 1) / 2 zeros. So 300 zeros become 128 + 128 + 44 (codes 255, 255,
// 87). A lone trailing zero rides inside a literal ({9, 0} gives code 2), while two zeros get
// their own code 3.
TEST(PackBytesTest, RunsFollowTheCode) {
    struct Case {
        Bytes input;
        Bytes packed;
    };
    // The values run 1..200 and none is zero, so the input is all literals: code 254 carries the
    // 128-byte maximum and 142 carries the remaining 72.
    Bytes nonZero(200);
    for (size_t i = 0; i < nonZero.size(); ++i) nonZero[i] = static_cast<uint8_t>(i % 250 + 1);
    Bytes nonZeroPacked{254};
    nonZeroPacked.insert(nonZeroPacked.end(), nonZero.begin(), nonZero.begin() + 128);
    nonZeroPacked.push_back(142);
    nonZeroPacked.insert(nonZeroPacked.end(), nonZero.begin() + 128, nonZero.end());
    const Case cases[] = {
        {{5, 0, 7, 0, 0, 0}, {4, 5, 0, 7, 5}},
        {{9, 0}, {2, 9, 0}},
        {Bytes(300, 0), {255, 255, 87}},
        {nonZero, nonZeroPacked},
        {{0}, {1}},
        {{}, {}},
        {{1, 0, 0}, {0, 1, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(Pack(c.input), c.packed);
}

// Three rows of 4 bytes after the 28-byte header make 40 bytes. Row 1 stays zero, so the packer
// has a zero run to make.
TEST_F(ArrayPackageTest, TwelveByteArrayRoundTripsWithItsHeader) {
    DimArray(kV, kArrayByte, 0, 2, 0, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) WriteArray(kV, y, x, y == 1 ? 0 : 16 * y + x + 1);
    ReadArray(kV, 2, 1);  // leaves row 2 in the row cache
    int32_t handle = ReadVariable(kV);
    Bytes original = GlobBytes(handle);
    ASSERT_EQ(original.size(), 40u);

    // The layout is PACK and its big-endian size, then INFO (tag, big-endian size 16, length 40,
    // compression 1), then DATA, whose size counts its own 8-byte header. The packed bytes
    // therefore start at offset 32.
    uint8_t* package = U32_PackageArray(handle);
    int32_t packed = PackBytes(nullptr, original.data(), 40);
    EXPECT_EQ(U32_PACKAGE_GetSize(package), 32 + packed);
    EXPECT_EQ(ReadBigEndianLong(package + 12), 16u);
    EXPECT_EQ(ReadLE32(package + 16), 40u);
    EXPECT_EQ(ReadLE32(package + 20), 1u);
    EXPECT_EQ(ReadBigEndianLong(package + 28), static_cast<uint32_t>(packed + 8));
    EXPECT_EQ(Bytes(package + 32, package + 32 + packed), Pack(original));

    // kV still holds number 1, so the copy gets number 2 with no owner, and its glob matches byte
    // for byte, row cache included.
    int32_t copy = U32_UnpackageArray(package);
    EXPECT_EQ(copy, kArrayHandleTag | 2);
    EXPECT_EQ(GlobBytes(copy), original);
    EXPECT_EQ(GetArrayOwnerEntry(2), 0);
    U32_PACKAGE_Destroy(package);
}

TEST_F(ArrayPackageTest, RawPackagesAndWideArraysRoundTrip) {
    DimArray(kV, kArrayLong, 0, 1, 0, 63);
    for (int x = 0; x < 64; ++x) WriteArray(kV, 1, x, x * 0x01010101);
    Bytes original = GlobBytes(ReadVariable(kV));

    uint8_t* package = U32_PackageArray(ReadVariable(kV));
    EXPECT_EQ(GlobBytes(U32_UnpackageArray(package)), original);
    U32_PACKAGE_Destroy(package);

    // Compression 0 makes the unpacker take the DATA bytes unchanged.
    Bytes raw = MakePackage(static_cast<int32_t>(original.size()), 0, original);
    EXPECT_EQ(GlobBytes(UnpackageArrayBytes(raw.data(), raw.size())), original);
}

// Only number 1 is usable and kV holds it. The call therefore returns 0 even for a null package,
// which UnpackageArrayBytes treats as fatal.
TEST_F(ArrayPackageTest, NoFreeArrayAnswersZeroBeforeLookingAtThePackage) {
    Start(BuildId::k99r, 2);
    DimArray(kV, kArrayByte, 0, 0, 0, 0);
    EXPECT_EQ(U32_UnpackageArray(nullptr), 0);
}

TEST_F(ArrayPackageTest, BadPackagesAreFatal) {
    Bytes array(40, 0);
    WriteLE32(array.data(), kArrayByte);
    WriteLE32(array.data() + 8, 3);   // second high
    WriteLE32(array.data() + 16, 2);  // first high
    Bytes packedArray = Pack(array);

    // Each package breaks one rule: the container tag, the container size, a missing block, DATA
    // too short for the length, bounds needing 28 + 3 × 5 = 43 bytes where 40 are given, a length
    // of 10 below the header size, or an INFO block with no compression word.
    Bytes wrongTag = MakePackage(40, 1, packedArray);
    std::memcpy(wrongTag.data(), "PACX", 4);
    Bytes sizeTooBig = MakePackage(40, 1, packedArray);
    WriteBigEndianLong(sizeTooBig.data() + 4, static_cast<uint32_t>(sizeTooBig.size() + 1));
    Bytes noInfo = testkit::MakeContainer("PACK", {testkit::MakeBlock("DATA", array)});
    Bytes noData =
        testkit::MakeContainer("PACK", {testkit::MakeBlock("INFO", Bytes{40, 0, 0, 0, 1, 0, 0, 0})});
    Bytes shortRuns = MakePackage(40, 1, Bytes(packedArray.begin(), packedArray.end() - 1));
    // Code 254 promises 128 literal bytes but only three follow, and the count reports 0 bytes
    // unpacked, not three.
    Bytes literalPastEnd = MakePackage(40, 1, Bytes{254, 1, 2, 3});
    Bytes shortRaw = MakePackage(40, 0, Bytes(array.begin(), array.end() - 1));
    Bytes badHeader = array;
    WriteLE32(badHeader.data() + 8, 4);  // one element per row more than the bytes hold
    Bytes badBounds = MakePackage(40, 0, badHeader);
    Bytes tooSmall = MakePackage(10, 0, Bytes(10, 0));
    Bytes shortInfo = testkit::MakeContainer("PACK", {testkit::MakeBlock("INFO", Bytes{40, 0, 0, 0})});

    struct Case {
        const Bytes* package;
        std::string message;
    };
    const Case cases[] = {
        {&wrongTag, "Package has a corrupt header"},
        {&sizeTooBig, "Package has a corrupt header"},
        {&noInfo, "Package has invalid size 0"},
        {&noData, "Package missing DATA block."},
        // The missing last run is the 23 zeros after the header's last non-zero byte.
        {&shortRuns, "Package data runs past its DATA block (17 of 40 bytes unpacked)"},
        {&literalPastEnd, "Package data runs past its DATA block (0 of 40 bytes unpacked)"},
        {&shortRaw, "Package data runs past its DATA block (0 of 40 bytes unpacked)"},
        {&badBounds, "Package holds an invalid array header"},
        {&tooSmall, "Package holds an invalid array header"},
        {&shortInfo, "Package has a corrupt header"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FatalMessage([&] { UnpackageArrayBytes(c.package->data(), c.package->size()); }),
                  c.message);
        // Only the missing-DATA failure leaves array glob 1 allocated. NukeGlob clears it so that
        // each case starts from the same free number.
        EXPECT_EQ(GetRawGlobAddr(kGlobArray, 1) != nullptr, c.message == "Package missing DATA block.");
        NukeGlob(kGlobArray, 1);
    }

    Bytes bigLength = MakePackage(0, 1, packedArray);
    EXPECT_EQ(FatalMessage([&] { UnpackageArrayBytes(bigLength.data(), bigLength.size()); }),
              "Package has invalid size 0");
    Bytes unsupported = MakePackage(40, 2, packedArray);
    EXPECT_EQ(FatalMessage([&] { UnpackageArrayBytes(unsupported.data(), unsupported.size()); }),
              "Unsupported package compression type 2");
    EXPECT_EQ(FatalMessage([] { UnpackageArrayBytes(nullptr, 0); }), "Package is NULL");
    // A size of 4 is too short even for the container header.
    EXPECT_EQ(FatalMessage([&] { UnpackageArrayBytes(noInfo.data(), 4); }), "Package has a corrupt header");
}

// An untagged number is refused outright. Tagged numbers with no glob, whether 3 inside the table
// or 2048 past it, both report a missing glob.
TEST_F(ArrayPackageTest, PackingNeedsATaggedArrayInMemory) {
    EXPECT_EQ(FatalMessage([] { U32_PackageArray(5); }), "Illegal array number (A,5)");
    EXPECT_EQ(FatalMessage([] { U32_PackageArray(kArrayHandleTag | 3); }), "Glob(array,3) missing from heap");
    EXPECT_EQ(FatalMessage([] { U32_PackageArray(kArrayHandleTag | 0x800); }),
              "Glob(array,2048) missing from heap");
}

// Destroy accepts null but checks the tag of anything else. The live count shows that each package
// is one tracked allocation, which Destroy releases.
TEST_F(ArrayPackageTest, DestroyAndSize) {
    U32_PACKAGE_Destroy(nullptr);
    EXPECT_EQ(FatalMessage([] { U32_PACKAGE_GetSize(nullptr); }), "Package is NULL");
    Bytes notPack = testkit::MakeBlock("PACX", {});
    EXPECT_EQ(FatalMessage([&] { U32_PACKAGE_GetSize(notPack.data()); }), "Package has a corrupt header");
    EXPECT_EQ(FatalMessage([&] { U32_PACKAGE_Destroy(notPack.data()); }), "Package has a corrupt header");

    DimArray(kV, kArrayByte, 0, 0, 0, 0);
    int live = PM_liveCount();
    uint8_t* package = U32_PackageArray(ReadVariable(kV));
    EXPECT_EQ(PM_liveCount(), live + 1);
    U32_PACKAGE_Destroy(package);
    EXPECT_EQ(PM_liveCount(), live);
}

}  // namespace
