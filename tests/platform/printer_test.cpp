// The printers of the platform layer: the file printer's page rendered back
// (the picture where it was placed, in its colours), a cancelled job that
// leaves nothing behind, and the CUPS printer against a private print server:
// the page and colour each queue offers, a finished job, a cancelled one and
// a server or destination that is not there.
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit/print_server.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;
using platform::DibView;
using platform::PrintRect;

constexpr int kIppCancelled = 7;
constexpr int kIppCompleted = 9;

// A 3 x 2 picture: six colours, rows bottom-up at a stride of 4.
struct SmallPicture {
    std::vector<uint8_t> bits{3, 4, 5, 0, 0, 1, 2, 0};  // bottom row first
    std::vector<uint8_t> colours;                      // blue, green, red, 0
    // Top-down: (0,0) (1,0) (2,0) are colours 0 1 2.
    static constexpr uint8_t kRgb[6][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200},
                                           {250, 200, 0}, {0, 120, 120}, {60, 60, 60}};
    SmallPicture() {
        colours.assign(4 * 256, 0);
        for (int i = 0; i < 6; ++i) {
            colours[4 * i] = kRgb[i][2];
            colours[4 * i + 1] = kRgb[i][1];
            colours[4 * i + 2] = kRgb[i][0];
        }
    }
    DibView View() const { return {3, 2, 8, 4, bits.data(), colours.data(), 256}; }
};

// Runs a whole one-page job on device: true when every step succeeded.
bool PrintPage(platform::PrinterDevice& device, const char* name, const PrintRect& dest, bool stop = false) {
    SmallPicture p;
    if (device.SetAbortProc([stop] { return !stop; }) < 0) return false;
    if (device.StartDoc(name) < 0 || device.StartPage() < 0) return false;
    if (!device.StretchDib(dest, {0, 0, 3, 2}, p.View())) return false;
    return device.EndPage() >= 0 && device.EndDoc() >= 0;
}

TEST(PrinterTest, TheFilePageIsA4At300DotsTurnedByItsOrientation) {
    const std::string path = testkit::MakeTempDir("printer_caps") + "/page.pdf";
    struct Case {
        int orientation, width, height;
    };
    // 210 x 297 mm at 300 dots an inch, cut to whole dots.
    for (const Case c : {Case{1, 2480, 3507}, Case{2, 3507, 2480}}) {
        const platform::PrinterCaps caps = platform::OpenFilePrinter(path, c.orientation)->Caps();
        EXPECT_EQ(caps.pageWidth, c.width) << c.orientation;
        EXPECT_EQ(caps.pageHeight, c.height) << c.orientation;
        EXPECT_EQ(caps.dpiX, 300);
        EXPECT_EQ(caps.dpiY, 300);
        EXPECT_GE(caps.colourBits, 2);
    }
}

TEST(PrinterTest, TheFilePageShowsThePictureWhereItWasPlaced) {
    const std::string path = testkit::MakeTempDir("printer_file") + "/page.pdf";
    auto device = platform::OpenFilePrinter(path, 1);
    // One inch from the left and two from the top, 3 x 2 inches.
    ASSERT_TRUE(PrintPage(*device, "page", {300, 600, 900, 600}));
    device.reset();
    testkit::RenderedPage page;
    ASSERT_TRUE(testkit::RenderPdfPage(path, 100, &page));
    // Each picture pixel is an inch square: 100 rendered pixels.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            const uint8_t* want = SmallPicture::kRgb[r * 3 + c];
            for (const auto& [dx, dy] : {std::pair{10, 10}, std::pair{50, 50}, std::pair{90, 90}}) {
                const uint8_t* got = page.At(100 + 100 * c + dx, 200 + 100 * r + dy);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 2) << c << "," << r << " channel " << k;
            }
        }
    // Around it the paper stays white.
    for (const auto& [x, y] : {std::pair{95, 250}, std::pair{405, 250}, std::pair{250, 195}, std::pair{250, 405}}) {
        const uint8_t* got = page.At(x, y);
        EXPECT_GE(got[0] + got[1] + got[2], 3 * 250) << x << "," << y;
    }
}

TEST(PrinterTest, ACancelledFileJobLeavesNoFile) {
    const std::string path = testkit::MakeTempDir("printer_cancel") + "/page.pdf";
    auto device = platform::OpenFilePrinter(path, 1);
    EXPECT_FALSE(PrintPage(*device, "page", {0, 0, 300, 200}, true));
    device.reset();
    EXPECT_FALSE(fs::exists(path));
}

class CupsPrinterTest : public testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<testkit::PrintServer>("platform");
        ASSERT_TRUE(server_->Started()) << server_->Error();
        ASSERT_TRUE(server_->AddQueue("colour", true));
        ASSERT_TRUE(server_->AddQueue("mono", false));
        ASSERT_TRUE(server_->SetDefault("colour"));
        server_->UseInThisProcess();
    }
    void TearDown() override { server_.reset(); }

    // The job's state once the server is done with it.
    int SettledState(const std::string& title) {
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);;) {
            for (const testkit::PrintServer::Job& job : server_->Jobs())
                if (job.title == title && job.state >= kIppCancelled) return job.state;
            if (std::chrono::steady_clock::now() > end) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::unique_ptr<testkit::PrintServer> server_;
};

TEST_F(CupsPrinterTest, EachQueueOffersItsPrintableAreaResolutionAndColour) {
    platform::PrinterChoice choice;
    ASSERT_TRUE(platform::CupsPrinters().defaultPrinter(&choice));
    EXPECT_EQ(choice.name, "colour");
    EXPECT_EQ(choice.instance, "");
    struct Case {
        const char* queue;
        int orientation;
        bool colour;
        int width, height;
    };
    // A4 less 18 points at each side and 36 at the top and the bottom, at the
    // queues' 300 dots an inch: 559 x 770 points.
    const int across = static_cast<int>(559 / 72.0 * 300), down = static_cast<int>(770 / 72.0 * 300);
    const Case cases[] = {
        {"colour", 1, true, across, down},
        {"colour", 2, true, down, across},
        {"mono", 1, false, across, down},
    };
    for (const Case& c : cases) {
        auto device = platform::CupsPrinters().open({c.queue, "", c.orientation});
        ASSERT_TRUE(device) << c.queue;
        const platform::PrinterCaps caps = device->Caps();
        EXPECT_NEAR(caps.pageWidth, c.width, 1) << c.queue << " " << c.orientation;
        EXPECT_NEAR(caps.pageHeight, c.height, 1) << c.queue << " " << c.orientation;
        EXPECT_EQ(caps.dpiX, 300);
        EXPECT_EQ(caps.dpiY, 300);
        EXPECT_EQ(caps.colourBits >= 2, c.colour) << c.queue;
    }
    EXPECT_FALSE(platform::CupsPrinters().open({"gone", "", 1}));
    EXPECT_FALSE(platform::CupsPrinters().open({"", "", 1}));
}

TEST_F(CupsPrinterTest, AFinishedJobPrintsAndACancelledOneIsCancelled) {
    {
        auto device = platform::CupsPrinters().open({"colour", "", 1});
        ASSERT_TRUE(device);
        EXPECT_TRUE(PrintPage(*device, "finished", {0, 0, 900, 600}));
    }
    EXPECT_EQ(SettledState("finished"), kIppCompleted);
    ASSERT_TRUE(fs::exists(server_->OutputFile("colour")));
    fs::remove(server_->OutputFile("colour"));
    {
        auto device = platform::CupsPrinters().open({"colour", "", 1});
        ASSERT_TRUE(device);
        EXPECT_FALSE(PrintPage(*device, "stopped", {0, 0, 900, 600}, true));
    }
    EXPECT_EQ(SettledState("stopped"), kIppCancelled);
    EXPECT_FALSE(fs::exists(server_->OutputFile("colour")));
}

TEST(CupsPrinterAbsentTest, NoServerMeansNoPrinter) {
    testkit::PrintServer server("absent");
    ASSERT_TRUE(server.Started()) << server.Error();
    ASSERT_TRUE(server.AddQueue("colour", true));
    ASSERT_TRUE(server.SetDefault("colour"));
    server.UseInThisProcess();
    // The same destination asked for once the server has gone.
    const std::string socket = server.Socket();
    std::error_code ec;
    fs::rename(socket, socket + ".moved", ec);
    ASSERT_FALSE(ec) << ec.message();
    platform::PrinterChoice choice;
    EXPECT_FALSE(platform::CupsPrinters().defaultPrinter(&choice));
    EXPECT_FALSE(platform::CupsPrinters().open({"colour", "", 1}));
}

}  // namespace
