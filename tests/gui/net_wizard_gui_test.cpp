// Under a real X display: the connection wizard's first dialog opens with the
// in-memory network's one provider listed and selected, a double click on
// it (made by xdotool, a program of its own) connects and leads on to the
// host-or-join dialog, and a screenshot of each is kept in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "net/net_play.h"
#include "net/net_wizard.h"
#include "platform/dialog_sink.h"
#include "platform/fltk_dialog.h"
#include "platform/process.h"
#include "platform/windowed_dialog.h"
#include "system/dialog_resources.h"
#include "tests/gui/patience.h"
#include "tests/gui/x11_screenshot.h"
#include "testkit/net_hub.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectionList = 1000;
constexpr int kStepMs = 300;
constexpr int kRetryMs = 50;

// What the timer does in the dialog expected to be innermost: keeps a
// screenshot (if named), then double-clicks the list's first line or
// presses a button.
struct Step {
    int dialog;
    const char* shot;
    int press;  // 0: double-click the first line of the connection list
};

struct WizardRun {
    explicit WizardRun(std::vector<Step> list) : steps(std::move(list)) {}

    std::vector<Step> steps;
    size_t next = 0;
    std::vector<std::string> trouble;
    platform::DialogListView connections;  // as the first dialog drew it
    bool listRead = false;
    std::vector<int> reached;
    Clock::time_point giveUpAt{};
};

// After a failed step: Cancel in whatever is open until the wizard has
// ended, so that the test does not hang in a dialog.
void Unwind(void*) {
    if (platform::InnermostDialogId() == 0) return;
    platform::PressInnermostDialogButton(2);
    platform::RunInDialogLoopAfter(100, Unwind, nullptr);
}

void DoStep(void* data) {
    auto* run = static_cast<WizardRun*>(data);
    if (run->next >= run->steps.size()) return;
    const Step step = run->steps[run->next];
    if (run->giveUpAt == Clock::time_point{}) run->giveUpAt = Clock::now() + guitest::kPatience;
    const bool lastTry = Clock::now() >= run->giveUpAt;
    const unsigned long window = platform::InnermostDialogX11Id();
    const bool open = platform::InnermostDialogId() == step.dialog && window != 0;
    const bool drawn = open && (!step.shot || guitest::SaveWindowScreenshot(window, step.shot) >= 3);
    if (!drawn && !lastTry) {
        platform::RunInDialogLoopAfter(kRetryMs, DoStep, run);
        return;
    }
    ++run->next;
    run->giveUpAt = {};
    const std::string where = "step " + std::to_string(run->next) + ": ";
    if (!open) {
        run->trouble.push_back(where + "dialog " + std::to_string(platform::InnermostDialogId()) + " is open");
        run->next = run->steps.size();
        platform::RunInDialogLoopAfter(kRetryMs, Unwind, nullptr);
        return;
    }
    run->reached.push_back(step.dialog);
    if (!drawn) run->trouble.push_back(where + "nothing drawn in " + step.shot);
    if (run->next < run->steps.size()) platform::RunInDialogLoopAfter(kStepMs, DoStep, run);
    if (step.press != 0) {
        if (!platform::PressInnermostDialogButton(step.press))
            run->trouble.push_back(where + "no button " + std::to_string(step.press));
        return;
    }
    platform::DialogListView& list = run->connections;
    run->listRead = platform::InnermostDialogList(kConnectionList, &list);
    if (!run->listRead) {
        run->trouble.push_back(where + "no list");
        return;
    }
    // The middle of the first line: a line is about as high as the font.
    const int x = list.x + list.width / 2, y = list.y + 10;
    if (platform::StartProgram({"xdotool", "mousemove", "--sync", "--window", std::to_string(window),
                                std::to_string(x), std::to_string(y), "click", "--repeat", "2", "--delay", "80",
                                "1"}) <= 0)
        run->trouble.push_back(where + "xdotool did not start");
}

TEST(NetWizardGuiTest, ADoubleClickOnTheListedProviderLeadsOnToHostOrJoin) {
    ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenFltkDisplay))
        << "needs an X display (run through xvfb-run)";
    ASSERT_TRUE(LoadResourceCompanionText(CompanionResourceText()));
    testkit::NetHub::Get().Reset();
    ASSERT_EQ(AttachNetCompanion(testkit::NetHub::Get().Table()), 1);
    const platform::DialogSink previous = platform::SetDialogSink(platform::WindowedDialog);

    // Host there, then cancel the session's name: the connection is released
    // and the first dialog shows again, where Cancel ends the wizard.
    WizardRun run{{
        {121, "dialog_net_connection.bmp", 0},
        {4089, "dialog_net_host_or_join.bmp", 1002},
        {4090, nullptr, 2},
        {121, nullptr, 2},
    }};
    platform::RunInDialogLoopAfter(kStepMs, DoStep, &run);
    EXPECT_EQ(PN_ConnectWizard(), 0);
    platform::SetDialogSink(previous);

    EXPECT_TRUE(run.trouble.empty()) << run.trouble.front();
    EXPECT_EQ(run.reached, (std::vector<int>{121, 4089, 4090, 121}));
    ASSERT_TRUE(run.listRead);
    EXPECT_EQ(run.connections.items, (std::vector<std::string>{"Loopback 1.0"}));
    EXPECT_EQ(run.connections.selected, 0);
    EXPECT_EQ(Net().session, nullptr);
    PN_DeinitNetSubSystem();
    EXPECT_EQ(testkit::NetHub::Get().liveObjects, 0);
}

}  // namespace
