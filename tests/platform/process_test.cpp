#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(ProcessTest, CommandLinesSplitAsWindowsSplitsThem) {
    struct Case {
        const char* line;
        Args args;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog", {"prog"}},
        {"  prog  a   b ", {"prog", "a", "b"}},
        {"prog a;b c&&d", {"prog", "a;b", "c&&d"}},
        {"\"C:\\Program Files\\x.exe\" \"one two\" three", {"C:\\Program Files\\x.exe", "one two", "three"}},
        // The program name keeps its backslashes and ends at its quote.
        {"c:\\dir\\p.exe \\a\\b", {"c:\\dir\\p.exe", "\\a\\b"}},
        {"\"unclosed name", {"unclosed name"}},
        // 2n backslashes and a quote: n backslashes, the quote groups.
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        // 2n + 1: n backslashes and a literal quote.
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        // Backslashes before anything else are kept.
        {"p a\\\\b", {"p", "a\\\\b"}},
        // "" inside quotes is a literal quote; an empty pair is an empty argument.
        {"p \"a\"\"b\" \"\"", {"p", "a\"b", ""}},
        {"p \"open to the end", {"p", "open to the end"}},
        {"p x\"y z\"w", {"p", "xy zw"}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::SplitWindowsCommandLine(c.line), c.args) << c.line;
}

TEST(ProcessTest, StartedProgramsAreFoundOnThePathAndReaped) {
    const int pid = platform::StartProgram({"true"});
    ASSERT_GT(pid, 0);
    // Once reaped, no zombie is left under its number.
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::filesystem::exists(proc) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(proc));
}

TEST(ProcessTest, AProgramThatIsNotThereDoesNotStart) {
    EXPECT_EQ(platform::StartProgram({}), -1);
    EXPECT_EQ(platform::StartProgram({""}), -1);
    EXPECT_EQ(platform::StartProgram({"/nonexistent/brelt-no-such-program"}), -1);
}

}  // namespace
