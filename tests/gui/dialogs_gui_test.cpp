// Under a real X display (the test runs through xvfb-run): the pause dialog,
// the options dialog it opens, the system report and the input dialog are
// drawn by FLTK; a timer presses their buttons the way a click does, and a
// screenshot of each is kept in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog_sink.h"
#include "platform/fltk_dialog.h"
#include "platform/windowed_dialog.h"
#include "script/variables.h"
#include "shell/pause_dialog.h"
#include "system/input_dialog.h"
#include "system/settings.h"
#include "tests/gui/x11_screenshot.h"

namespace {

// What the timer does in the dialog open at that moment.
struct Step {
    int dialog;        // the dialog expected to be innermost
    const char* shot;  // a screenshot to keep first, or nullptr
    int press;         // the button then pressed
};

using Clock = std::chrono::steady_clock;

struct StepRun {
    explicit StepRun(std::vector<Step> list) : steps(std::move(list)) {}

    std::vector<Step> steps;
    size_t next = 0;
    std::vector<std::string> trouble;
    // When the step tried now stops waiting for its dialog to open and show.
    Clock::time_point giveUpAt{};
};

constexpr int kStepMs = 400;
// A busy machine may take a while to open and draw a dialog: a step that
// does not find its dialog shown yet tries again, for up to this long.
constexpr int kRetryMs = 50;
constexpr auto kStepPatience = guitest::kPatience;

void DoStep(void* data) {
    auto* run = static_cast<StepRun*>(data);
    if (run->next >= run->steps.size()) return;
    const Step step = run->steps[run->next];
    if (run->giveUpAt == Clock::time_point{}) run->giveUpAt = Clock::now() + kStepPatience;
    const bool lastTry = Clock::now() >= run->giveUpAt;
    const bool open = platform::InnermostDialogId() == step.dialog;
    const bool drawn = open && (!step.shot || guitest::SaveWindowScreenshot(platform::InnermostDialogX11Id(),
                                                                            step.shot) >= 3);
    if (!drawn && !lastTry) {
        platform::RunInDialogLoopAfter(kRetryMs, DoStep, run);
        return;
    }
    ++run->next;
    run->giveUpAt = {};
    const std::string where = "step " + std::to_string(run->next) + ": ";
    if (!open) {
        run->trouble.push_back(where + "dialog " + std::to_string(platform::InnermostDialogId()) +
                               " is open");
        return;
    }
    if (!drawn) run->trouble.push_back(where + "nothing drawn in " + step.shot);
    // The press may open a nested dialog, whose loop runs the next step.
    if (run->next < run->steps.size()) platform::RunInDialogLoopAfter(kStepMs, DoStep, run);
    if (!platform::PressInnermostDialogButton(step.press))
        run->trouble.push_back(where + "no button " + std::to_string(step.press));
}

class DialogsGuiTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(guitest::OpenWhileConnected(platform::OpenFltkDisplay))
            << "needs an X display (run through xvfb-run)";
        previous_ = platform::SetDialogSink(platform::WindowedDialog);
        SetGameSection("dlggui");
        AllocateScriptVariables(200, 16);
    }
    void TearDown() override {
        platform::SetDialogSink(previous_);
        ResetScriptVariables();
        ResetSettings();
    }

    platform::DialogSink previous_ = nullptr;
};

TEST_F(DialogsGuiTest, PauseOptionsAndSystemInfoOpenInsideEachOther) {
    StepRun run{{
        {4040, "dialog_pause.bmp", 2050},
        {4080, "dialog_options.bmp", 1011},
        {124, "dialog_system_info.bmp", 1008},  // Copy Text leaves it open
        {124, nullptr, 1007},
        {4080, nullptr, 2},
        {4040, nullptr, 1},
    }};
    platform::RunInDialogLoopAfter(kStepMs, DoStep, &run);
    EXPECT_EQ(ShowPauseDialog(), 1);
    EXPECT_EQ(run.next, run.steps.size());
    EXPECT_TRUE(run.trouble.empty()) << run.trouble.front();
    EXPECT_EQ(platform::InnermostDialogId(), 0);
}

TEST_F(DialogsGuiTest, InputDialogAnswersOk) {
    StepRun run{{{4020, "dialog_input.bmp", 1}}};
    platform::RunInDialogLoopAfter(kStepMs, DoStep, &run);
    char text[kInputTextSize] = "typed before";
    EXPECT_EQ(InputDialog("ScreenShot", "Choose screen shot filename (include .PCX)", text, sizeof text), 1);
    EXPECT_STREQ(text, "typed before");
    EXPECT_TRUE(run.trouble.empty()) << run.trouble.front();
}

}  // namespace
