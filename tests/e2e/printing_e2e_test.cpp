// End-to-end printing: the real brelt99r, headless, runs a game that prints
// a picture of twelve coloured blocks; the sheet that comes out (a PDF from a
// private print server's queue, or the file BRELT_PRINT_FILE names) is
// rendered with pdftoppm and the picture's outline and its blocks' colours
// are read off it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile_file.h"
#include "testkit/print_game.h"
#include "testkit/print_server.h"
#include "testkit/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kRunLimit = std::chrono::seconds(60);
constexpr auto kJobPatience = std::chrono::seconds(60);
constexpr int kRenderDpi = 100;
constexpr char kDocumentName[] = "Vorlitane Entertainment";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The print game in a folder of its own, run headless to its end with the
// environment given; its exit status (-1 when it did not exit) and its
// standard error.
class PrintGame {
public:
    explicit PrintGame(const std::string& name)
        : folder_(testkit::MakeTempDir("e2e_print_" + name)), windir_(folder_ + "/windows") {
        fs::create_directories(windir_);
        testkit::WritePrintGame(folder_, "printer", std::string(BRELT_PROGRAM_DIR) + "/brelt99r");
    }

    void SetOrientation(int orientation) const {
        ASSERT_TRUE(platform::ProfileWrite(windir_ + "/zvgames.ini", "MyComputer", "PrintOrientation",
                                           std::to_string(orientation)));
    }

    int Run(const std::map<std::string, std::string>& env, std::string* errors) const {
        const std::string errorFile = folder_ + "/stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(folder_.c_str()) != 0) _exit(126);
            const int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, STDERR_FILENO);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("BRELT_WINDIR", windir_.c_str(), 1);
            // No printer choice of whoever runs the tests.
            setenv("HOME", folder_.c_str(), 1);
            unsetenv("LPDEST");
            unsetenv("PRINTER");
            unsetenv("CUPS_SERVER");
            unsetenv("BRELT_PRINT_FILE");
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            execl("./printer", "./printer", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        for (auto end = std::chrono::steady_clock::now() + kRunLimit;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the program did not end in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        *errors = ReadFile(errorFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Log() const { return ReadFile(folder_ + "/printer.log"); }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::string windir_;
};

// A sheet in points: its size and the printer's margins, portrait.
struct Sheet {
    double width, height;
    double left, top, right, bottom;
};
constexpr Sheet kA4NoMargins{595.28, 841.89, 0, 0, 0, 0};
// The test queues' PPD: A4 with an imageable area of 18 36 577 806.
constexpr Sheet kA4QueueMargins{595, 842, 18, 36, 18, 36};

struct Point {
    double x, y;
};

// Where the picture lies on the sheet: fitted into the printable area of the
// page with its aspect kept, centred; a landscape page lies on the portrait
// sheet turned a quarter counter-clockwise. Picture coordinates to sheet
// points.
class Placement {
public:
    Placement(const Sheet& s, bool landscape) : landscape_(landscape) {
        // The page's margins: turned with it.
        const double pageW = landscape ? s.height : s.width, pageH = landscape ? s.width : s.height;
        const double left = landscape ? s.bottom : s.left, top = landscape ? s.left : s.top;
        const double right = landscape ? s.top : s.right, bottom = landscape ? s.right : s.bottom;
        const double areaW = pageW - left - right, areaH = pageH - top - bottom;
        scale_ = std::min(areaW / testkit::kPrintGameWidth, areaH / testkit::kPrintGameHeight);
        x_ = left + (areaW - scale_ * testkit::kPrintGameWidth) / 2;
        y_ = top + (areaH - scale_ * testkit::kPrintGameHeight) / 2;
        pageWidth_ = pageW;
    }

    Point ToSheet(double px, double py) const {
        const Point onPage{x_ + px * scale_, y_ + py * scale_};
        if (!landscape_) return onPage;
        return {onPage.y, pageWidth_ - onPage.x};
    }

private:
    bool landscape_;
    double scale_ = 0, x_ = 0, y_ = 0, pageWidth_ = 0;
};

int Grey(const std::array<uint8_t, 3>& rgb) {
    if (rgb[0] == 251 && rgb[1] == 251 && rgb[2] == 251) return 255;
    const int luma = (11 * rgb[2] + 59 * rgb[1] + 30 * rgb[0]) / 100;
    return luma >= 32 ? static_cast<int>(std::lround((luma - 32) * 128.0 / 223.0)) + 127
                      : static_cast<int>(std::lround(luma * 127.0 / 31.0));
}

// Checks the rendered sheet: its size, the picture's outline (the box of
// every pixel that is not white) within 2 pixels, and each block's centre
// its colour (or its grey) within tolerance.
void CheckSheet(const testkit::RenderedPage& page, const Sheet& sheet, bool landscape, bool grey, int tolerance) {
    const double k = kRenderDpi / 72.0;
    EXPECT_NEAR(page.width, sheet.width * k, 2);
    EXPECT_NEAR(page.height, sheet.height * k, 2);
    const Placement place(sheet, landscape);
    const Point a = place.ToSheet(0, 0), b = place.ToSheet(testkit::kPrintGameWidth, testkit::kPrintGameHeight);
    int minX = page.width, minY = page.height, maxX = -1, maxY = -1;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const uint8_t* p = page.At(x, y);
            if (p[0] > 245 && p[1] > 245 && p[2] > 245) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    EXPECT_NEAR(minX, std::min(a.x, b.x) * k, 2);
    EXPECT_NEAR(maxX + 1, std::max(a.x, b.x) * k, 2);
    EXPECT_NEAR(minY, std::min(a.y, b.y) * k, 2);
    EXPECT_NEAR(maxY + 1, std::max(a.y, b.y) * k, 2);
    for (const testkit::PrintBlock& block : testkit::PrintGameBlocks()) {
        const Point c = place.ToSheet((block.left + block.right) / 2.0, (block.top + block.bottom) / 2.0);
        const int x = static_cast<int>(c.x * k), y = static_cast<int>(c.y * k);
        ASSERT_TRUE(x >= 0 && x < page.width && y >= 0 && y < page.height) << x << "," << y;
        const uint8_t* p = page.At(x, y);
        for (int ch = 0; ch < 3; ++ch) {
            const int want = grey ? Grey(block.rgb) : block.rgb[static_cast<size_t>(ch)];
            EXPECT_NEAR(p[ch], want, tolerance)
                << "block at " << block.left << "," << block.top << " channel " << ch;
        }
    }
}

TEST(Printing, ThePictureComesOutOfTheFileNamedOnAnA4PageWithoutMargins) {
    PrintGame game("file");
    game.SetOrientation(1);
    const std::string pdf = game.Folder() + "/sheet.pdf";
    std::string errors;
    ASSERT_EQ(game.Run({{"BRELT_PRINT_FILE", pdf}, {"CUPS_SERVER", game.Folder() + "/none.sock"}}, &errors), 0)
        << errors;
    EXPECT_EQ(game.Log(), "printed");
    EXPECT_NE(errors.find("Printing..."), std::string::npos) << errors;
    testkit::RenderedPage page;
    ASSERT_TRUE(testkit::RenderPdfPage(pdf, kRenderDpi, &page));
    CheckSheet(page, kA4NoMargins, false, false, 2);
}

TEST(Printing, WithoutAPrintServerTheGameGoesOnAndNothingComesOut) {
    PrintGame game("noserver");
    std::string errors;
    ASSERT_EQ(game.Run({{"CUPS_SERVER", game.Folder() + "/missing.sock"}}, &errors), 0) << errors;
    EXPECT_EQ(game.Log(), "printed");
    for (const auto& entry : fs::recursive_directory_iterator(game.Folder()))
        EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
}

TEST(Printing, TheDefaultQueuePrintsThePictureFittedOnItsSheet) {
    testkit::PrintServer server("queues");
    ASSERT_TRUE(server.Started()) << server.Error();
    ASSERT_TRUE(server.AddQueue("colour", true));
    ASSERT_TRUE(server.AddQueue("mono", false));
    const bool root = ::geteuid() == 0;
    const bool cupsPdf = root && server.AddCupsPdfQueue();
    EXPECT_EQ(cupsPdf, root);
    struct Case {
        const char* queue;
        int orientation;  // 0: the setting left to its default
        const Sheet* sheet;
        bool landscape, grey;
        int tolerance;
    };
    std::vector<Case> cases = {
        {"colour", 1, &kA4QueueMargins, false, false, 2},
        {"colour", 0, &kA4QueueMargins, true, false, 2},
        {"mono", 1, &kA4QueueMargins, false, true, 2},
    };
    // Its PostScript path renders 255 as 254.
    if (cupsPdf) cases.push_back({"cups-pdf", 1, &kA4NoMargins, false, false, 3});
    size_t jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " " + std::to_string(c.orientation));
        ASSERT_TRUE(server.SetDefault(c.queue));
        PrintGame game(std::string(c.queue) + std::to_string(c.orientation));
        if (c.orientation) game.SetOrientation(c.orientation);
        std::string errors;
        ASSERT_EQ(game.Run({{"CUPS_SERVER", server.Socket()}}, &errors), 0) << errors;
        EXPECT_EQ(game.Log(), "printed");
        const std::vector<std::string> titles = server.CompletedJobTitles(++jobs, kJobPatience);
        ASSERT_EQ(titles.size(), jobs) << ReadFile(server.Folder() + "/log/error_log");
        EXPECT_EQ(std::count(titles.begin(), titles.end(), kDocumentName), static_cast<long>(jobs));
        std::string pdf = server.OutputFile(c.queue);
        if (std::string(c.queue) == "cups-pdf") {
            // The driver writes into the job owner's "PDF" folder.
            pdf.clear();
            const fs::path out = fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/root") / "PDF";
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(out, ec)) {
                const std::string name = entry.path().filename().string();
                if (name.ends_with("-job_" + std::to_string(jobs) + ".pdf")) pdf = entry.path().string();
            }
            ASSERT_FALSE(pdf.empty()) << "no output in " << out;
        }
        testkit::RenderedPage page;
        ASSERT_TRUE(testkit::RenderPdfPage(pdf, kRenderDpi, &page)) << pdf;
        CheckSheet(page, *c.sheet, c.landscape, c.grey, c.tolerance);
        if (std::string(c.queue) == "cups-pdf") fs::remove(pdf);
    }
}

}  // namespace
