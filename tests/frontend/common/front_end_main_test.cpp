/*
 * Checks the front end's start-up in a forked child that has no DISPLAY and whose stderr goes to a
 * file: it must exit with status 1 after printing one line naming the program. The program path is
 * taken from argv[0]. A second test checks that FltkText converts a single non-ASCII byte to UTF-8
 * and leaves plain ASCII unchanged.
 */
#include "frontend/common/front_end_main.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/program_identity.h"
#include "testkit/test_env.h"

namespace {

// Without a display the program says so in one line and ends with status 1.
TEST(FrontEndMainTest, WithoutADisplayTheProgramEndsAtOnce) {
    const std::string folder = testkit::MakeTempDir("front_end_main");
    const std::string errors = folder + "/stderr.txt";
    // The start-up runs in a forked child so its exit cannot end the test process.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed redirect exits with 100, so that failure cannot pass for the expected status 1.
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(100);
        ::unsetenv("DISPLAY");
        char name[] = "/media/disc/launcher.exe";
        char* argv[] = {name, nullptr};
        // Returning true means the front end started even though there is no display, and exit
        // status 0 fails the test.
        if (frontend::StartFrontEnd(1, argv)) ::_exit(0);
        // The program path must have been set from argv[0]; a mismatch exits with 101.
        if (platform::ProgramPath() != "/media/disc/launcher.exe") ::_exit(101);
        ::_exit(frontend::kNoDisplayStatus);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    // The program is named by argv[0]'s file name without the folder or ".exe".
    EXPECT_EQ(text.str(), "launcher: cannot open the display\n");
}

TEST(FrontEndMainTest, OptionsTextsReachFltkAsUtf8) {
    // The literal is split so the "d" cannot be read as part of the \xe9 hex escape; the single
    // byte E9 must become the two bytes C3 A9.
    EXPECT_EQ(frontend::FltkText("Vorlitane \xe9"
                                 "dition"),
              "Vorlitane \xc3\xa9"
              "dition");
    EXPECT_EQ(frontend::FltkText("plain"), "plain");
}

}  // namespace
