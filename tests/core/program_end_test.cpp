#include "core/program_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/error_report.h"
#include "store/room.h"

namespace {

struct Ended {
    int status;
    std::string message;
};

// Records what the program ended with and takes the end, as a handler must.
[[noreturn]] void RecordingEnd(int status, const std::string& message) {
    throw Ended{status, message};
}

// The fatal report and the orderly exit reach the one handler: the first
// with the fatal status and its full text, the second with its status and no
// message.
TEST(ProgramEndTest, FatalReportAndOrderlyExitReachTheHandler) {
    struct Case {
        const char* name;
        std::function<void()> end;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"fatal", [] { DRISKERROR("Glob %s number %d", "SCRP", 9); }, kFatalExitStatus,
         "[4,-1] Glob SCRP number 9"},
        {"exit 0", [] { ExitGameWithStatus(0); }, 0, ""},
        {"exit with status", [] { ExitGameWithStatus(kFatalExitStatus); }, kFatalExitStatus, ""},
    };
    ResetRoomState();
    SetCurrentRoom(4);
    ProgramEndHandler tests = SetProgramEndHandler(RecordingEnd);
    for (const Case& c : cases) {
        try {
            c.end();
            ADD_FAILURE() << c.name << ": returned";
        } catch (const Ended& e) {
            EXPECT_EQ(e.status, c.status) << c.name;
            EXPECT_EQ(e.message, c.message) << c.name;
        }
    }
    SetProgramEndHandler(tests);
    ResetRoomState();
}

// With no handler installed the process ends with the status, the message
// (if any) on standard error.
TEST(ProgramEndDeathTest, TheDefaultEndsTheProcessWithTheStatus) {
    EXPECT_EXIT(
        {
            SetProgramEndHandler(nullptr);
            EndProgram(kFatalExitStatus, "[1,2] gone");
        },
        testing::ExitedWithCode(kFatalExitStatus), "\\[1,2\\] gone");
    EXPECT_EXIT(
        {
            SetProgramEndHandler(nullptr);
            ExitGameWithStatus(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
