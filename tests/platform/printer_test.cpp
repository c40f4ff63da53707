// The printers of the platform layer: the file printer's page rendered back
// (the picture where it was placed, in its colours), a cancelled job that
// leaves nothing behind, and the CUPS printer against a private print server:
// the page and colour each queue offers, a finished job, a cancelled one and
// a server or destination that is not there.
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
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

// Six colours of a 3 x 2 picture, top-down, as red, green, blue.
using Rgb6 = std::array<std::array<uint8_t, 3>, 6>;
constexpr Rgb6 kColour = {{{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {250, 200, 0}, {0, 120, 120}, {60, 60, 60}}};
constexpr Rgb6 kGrey = {{{0, 0, 0}, {40, 40, 40}, {90, 90, 90}, {140, 140, 140}, {190, 190, 190}, {230, 230, 230}}};
constexpr Rgb6 kOther = {{{0, 90, 200}, {210, 30, 120}, {20, 160, 40}, {120, 60, 10}, {170, 0, 250}, {240, 240, 0}}};

// A 3 x 2 picture in the given colours, rows bottom-up at a stride of 4.
struct Picture {
    std::vector<uint8_t> bits{3, 4, 5, 0, 0, 1, 2, 0};
    std::vector<uint8_t> colours = std::vector<uint8_t>(4 * 256, 0);
    explicit Picture(const Rgb6& rgb) {
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 3; ++k) colours[4 * i + k] = rgb[i][2 - k];
    }
    DibView View() const { return {3, 2, 8, 4, bits.data(), colours.data(), 256}; }
};

// A page with source (whole rows of the picture, columns from source.x)
// drawn at one inch a picture pixel, one inch from the left and two from the
// top.
struct Page {
    const Rgb6* rgb;
    int sourceX, sourceWidth;
    std::string path;
    std::unique_ptr<platform::PrinterDevice> device;
    Picture picture{*rgb};

    bool Start() {
        device = platform::OpenFilePrinter(path, 1);
        return device->StartDoc("page") >= 0 && device->StartPage() >= 0;
    }
    bool Draw() { return device->StretchDib({300, 600, 300 * sourceWidth, 600}, {sourceX, 0, sourceWidth, 2}, picture.View()); }
    bool Finish() {
        const bool done = device->EndPage() >= 0 && device->EndDoc() >= 0;
        device.reset();
        return done;
    }
    // Each column of the source shows the picture's column, or paper white
    // where the source lies beside the picture.
    void Check() const {
        testkit::RenderedPage page;
        ASSERT_TRUE(testkit::RenderPdfPage(path, 100, &page)) << path;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < sourceWidth; ++c) {
                const int column = sourceX + c;
                const bool inside = column >= 0 && column < 3;
                const uint8_t* got = page.At(150 + 100 * c, 250 + 100 * r);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(got[k], inside ? (*rgb)[r * 3 + column][k] : 255, 2)
                        << path << " cell " << c << "," << r << " channel " << k;
            }
    }
};

// Pages printed one after another, and pages open at the same time, each
// show their own picture: the pixel memory of a finished page is used again,
// never while a page still needs it, and nothing learnt of one picture (all
// grey, say) is carried over to the next.
TEST(PrinterTest, EachPageShowsItsOwnPictureWhenPagesFollowOrOverlap) {
    const std::string dir = testkit::MakeTempDir("printer_reuse");
    struct Case {
        const Rgb6* rgb;
        int sourceX, sourceWidth;
    };
    const Case cases[] = {
        {&kGrey, 0, 3}, {&kColour, 0, 3}, {&kGrey, 0, 3},  {&kOther, 0, 3},
        {&kColour, -1, 4}, {&kOther, 1, 3}, {&kColour, 0, 2}, {&kGrey, -2, 5},
    };
    int n = 0;
    // One after another.
    for (const Case& c : cases) {
        Page page{c.rgb, c.sourceX, c.sourceWidth, dir + "/follow" + std::to_string(n++) + ".pdf", nullptr};
        ASSERT_TRUE(page.Start());
        ASSERT_TRUE(page.Draw());
        ASSERT_TRUE(page.Finish());
        page.Check();
    }
    // Each page drawn while the one before it is still open, the pages
    // finished in the order they were drawn.
    std::vector<std::unique_ptr<Page>> open;
    for (const Case& c : cases) {
        open.push_back(std::make_unique<Page>(
            Page{c.rgb, c.sourceX, c.sourceWidth, dir + "/overlap" + std::to_string(n++) + ".pdf", nullptr}));
        ASSERT_TRUE(open.back()->Start());
        ASSERT_TRUE(open.back()->Draw());
        if (open.size() == 2) {
            ASSERT_TRUE(open.front()->Finish());
            open.front()->Check();
            open.erase(open.begin());
        }
    }
    ASSERT_TRUE(open.front()->Finish());
    open.front()->Check();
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
