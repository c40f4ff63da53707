// The connection wizard over the in-memory network, answered by a scripted
// dialog sink: each path's result, the dialogs it showed in order and the
// state it leaves.
#include "net/net_wizard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "net/net_play.h"
#include "platform/dialog_sink.h"
#include "system/dialog_resources.h"
#include "testkit/net_hub.h"

namespace {

using platform::DialogCommand;
using platform::DialogRequest;
using testkit::HubFault;
using testkit::NetHub;

// The command for a double click on control 1000, used in dialog 121.
constexpr int kDoubleClick121 = 1000 | platform::kDialogListDoubleClick;

// What the player does in one dialog: types text into its edit (if any),
// then gives the commands until one ends it.
struct Step {
    // The id the dialog shown at this point must have.
    int dialog;
    // Sent in order until one ends the dialog; any after it are not used.
    std::vector<int> commands;
    // Empty leaves the edit as the dialog filled it.
    std::string text = {};
};

// The sink is a plain function pointer, so the script, the dialogs shown and the last listed items
// live in globals, cleared in SetUp and per case.
std::deque<Step> g_steps;
std::vector<int> g_shown;
std::vector<std::string> g_listed;  // the items of the last list shown

// Records the dialog, takes the next step, and checks its id and that the caller places the
// dialog. It copies the list's items, types the step's text into the edit, then sends the
// commands, returning the answer of the first that ends the dialog; an unexpected dialog or
// commands that never end it fail the test and answer 0.
int ScriptedSink(const DialogRequest& r) {
    g_shown.push_back(r.id);
    if (g_steps.empty()) {
        ADD_FAILURE() << "dialog " << r.id << " was not expected";
        return 0;
    }
    // A copy, because pop_front on the next line destroys the front element.
    const Step step = g_steps.front();
    g_steps.pop_front();
    EXPECT_EQ(step.dialog, r.id);
    EXPECT_TRUE(r.place) << "dialog " << r.id << " is placed by the caller";
    for (platform::DialogControlState& c : r.controls) {
        // With several lists, the last one's items are kept.
        if (c.kind == platform::DialogControlKind::kList) g_listed = c.items;
        if (c.kind == platform::DialogControlKind::kEdit && !step.text.empty()) c.text = step.text;
    }
    for (int command : step.commands) {
        const DialogCommand result = r.onCommand(command);
        if (result.end) return result.answer;
    }
    ADD_FAILURE() << "dialog " << r.id << " did not end";
    return 0;
}

// Loads the resource text the dialogs come from, attaches the hub and installs the scripted sink
// in place of the previous one, which TearDown puts back before deinit.
class NetWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadResourceCompanionText(CompanionResourceText()));
        NetHub::Get().Reset();
        ASSERT_EQ(AttachNetCompanion(NetHub::Get().Table()), 1);
        previous_ = platform::SetDialogSink(ScriptedSink);
        g_steps.clear();
        g_shown.clear();
        g_listed.clear();
    }
    void TearDown() override {
        platform::SetDialogSink(previous_);
        PN_DeinitNetSubSystem();
        EXPECT_EQ(NetHub::Get().liveObjects, 0);
    }
    platform::DialogSink previous_ = nullptr;
};

// The dialogs the script expects, in order, to compare with those actually shown.
std::vector<int> DialogsOf(const std::vector<Step>& steps) {
    std::vector<int> ids;
    for (const Step& s : steps) ids.push_back(s.dialog);
    return ids;
}

// Each case sets the provider count, whether "alpha" is hosted with Eve, and faults, then runs the
// wizard through its script. In "host", 121 is confirmed, 4089 answers 1002, 4090 gets "beta" and
// 4091 "Ann", giving 1 with Ann in "beta". In "cancel at the player's name", cancelling 4091 goes
// back to 4089, and by the end only "gamma" exists. A result of 0 must leave nothing of ours.
TEST_F(NetWizardTest, EachPathGivesItsResultAndState) {
    struct Case {
        const char* name;
        int providers;
        bool hostedAlpha;
        std::vector<HubFault> faults;
        // In the order the dialogs open. Without a session the wizard goes back
    // to the connection choice; without a player, to host or join.
    std::vector<Step> steps;
        int result;
        const char* session;  // the session the local player is in, or none
        const char* player;
    } cases[] = {
        {"cancel at the connection choice", 1, false, {}, {{121, {2}}}, 0, nullptr, nullptr},
        {"no providers", 0, false, {}, {{4092, {1}}}, 0, nullptr, nullptr},
        {"host", 1, false, {},
         {{121, {1}}, {4089, {1002}}, {4090, {1003 | platform::kDialogEditChanged, 1}, "beta"}, {4091, {1}, "Ann"}},
         1, "beta", "Ann"},
        {"join by a double click", 1, true, {},
         {{121, {kDoubleClick121}}, {4089, {2}}, {4088, {1}}, {4091, {1}, "Bob"}}, 1, "alpha", "Bob"},
        {"cancel at the player's name", 1, false, {},
         {{121, {1}}, {4089, {1002}}, {4090, {1}, "beta"}, {4091, {2}}, {4089, {1002}}, {4090, {1}, "gamma"},
          {4091, {1}, "Ann"}},
         1, "gamma", "Ann"},
        {"no choice at host or join", 1, false, {}, {{121, {1}}, {4089, {0}}, {121, {2}}}, 0, nullptr, nullptr},
        {"cancel at the session list", 1, true, {}, {{121, {1}}, {4089, {2}}, {4088, {2}}, {121, {2}}}, 0, nullptr,
         nullptr},
        {"connection fails", 1, false, {HubFault::kCreate}, {{121, {1, 2}}, {4085, {1}}}, 0, nullptr, nullptr},
        {"session not created", 1, false, {HubFault::kCreateSession},
         {{121, {1}}, {4089, {1002}}, {4090, {1, 2}, "beta"}, {4086, {1}}, {121, {2}}}, 0, nullptr,
         nullptr},
        {"player not created", 1, false, {HubFault::kCreatePlayer},
         {{121, {1}}, {4089, {1002}}, {4090, {1}, "beta"}, {4091, {1, 2}, "Ann"}, {4087, {1}}, {4089, {0}}, {121, {2}}},
         0, nullptr, nullptr},
        {"no session found", 1, false, {}, {{121, {1}}, {4089, {2}}, {4093, {1}}, {121, {2}}}, 0,
         nullptr, nullptr},
        {"join fails", 1, true, {HubFault::kJoin},
         {{121, {1}}, {4089, {2}}, {4088, {1, 2}}, {102, {1}}, {121, {2}}}, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetHub& hub = NetHub::Get();
        hub.Reset();
        // Resizing keeps the hub's one default provider at a count of 1 and removes it at 0,
        // giving the "no providers" path.
        hub.providers.resize(size_t(c.providers));
        if (c.hostedAlpha) hub.HostSession(NetApplicationId(), "alpha", {"Eve"});
        // The faults stay set for the whole wizard, not one call.
        hub.faults.insert(c.faults.begin(), c.faults.end());
        ASSERT_EQ(AttachNetCompanion(hub.Table()), 1);
        g_shown.clear();
        g_steps.assign(c.steps.begin(), c.steps.end());
        EXPECT_EQ(PN_ConnectWizard(), c.result);
        // Every scripted step was used, and the dialogs shown match the script exactly.
        EXPECT_TRUE(g_steps.empty());
        EXPECT_EQ(g_shown, DialogsOf(c.steps));
        hub.faults.clear();
        if (c.session) {
            // Exactly one session, so a "beta" hosted before "gamma" must have been closed.
            ASSERT_EQ(hub.sessions.size(), 1u);
            const testkit::HubSession* s = hub.FindSession(c.session);
            ASSERT_NE(s, nullptr);
            ASSERT_FALSE(s->players.empty());
            // Our player is the last added to the session, and the local player id is its id.
            EXPECT_EQ(s->players.back().name, c.player);
            EXPECT_EQ(s->players.back().id, PN_GetLocalPlayer());
            EXPECT_STREQ(Net().sessionName, c.session);
        } else {
            // Nothing is left behind: no connection and no session of ours.
            EXPECT_EQ(Net().session, nullptr);
            EXPECT_EQ(hub.liveObjects, 0);
            EXPECT_EQ(hub.sessions.size(), c.hostedAlpha ? 1u : 0u);
        }
        PN_DeinitNetSubSystem();
        EXPECT_EQ(hub.liveObjects, 0);
    }
}

// A provider name with printf conversions and a session name with a non-ASCII byte and "%d" must
// reach the lists unchanged; the provider follows the hub's "Loopback 1.0" with its version 2.1.
TEST_F(NetWizardTest, ListsShowTheNamesAsTextWithTheFirstSelected) {
    NetHub& hub = NetHub::Get();
    hub.providers.push_back({{{9}}, "%s%n Net", 2, 1});
    hub.HostSession(NetApplicationId(), "caf\xE9 %d", {"Eve"});
    // Cancelling 121 answers 0, but the sink has already captured its list.
    g_steps = {{121, {2}}};
    EXPECT_EQ(PN_ChooseConnectionDialog(), 0);
    EXPECT_EQ(g_listed, (std::vector<std::string>{"Loopback 1.0", "%s%n Net 2.1"}));
    ASSERT_EQ(PN_SelectConnection(0), 1);
    // Join (2) at 4089 leads to the session list 4088, which is cancelled.
    g_steps = {{4089, {2}}, {4088, {2}}};
    EXPECT_EQ(PN_HostOrJoinDialog(), 0);
    EXPECT_EQ(g_listed, (std::vector<std::string>{"caf\xE9 %d"}));
}

// The name dialogs: OK disabled on opening, enabled exactly while the edit
// holds text, and doing nothing on an empty edit; 4089 is answered "host".
int NameDialogChecks(const DialogRequest& r) {
    // Used as the sink: 4089 is answered with 1002, host; 4090 and 4091 have their OK state tested
    // through text changes and are then cancelled.
    g_shown.push_back(r.id);
    if (r.id == 4089) return r.onCommand(1002).answer;
    // OK is control 1; reads whether it is enabled now.
    auto ok = [&r] { return !platform::FindDialogControl(r.controls, 1)->disabled; };
    platform::DialogControlState* edit = nullptr;
    for (platform::DialogControlState& s : r.controls)
        if (s.kind == platform::DialogControlKind::kEdit) edit = &s;
    if (!edit) {
        ADD_FAILURE() << "no edit in " << r.id;
        return 2;
    }
    // OK's state on opening, then after "x", "" and "Ann" are each typed and announced by an
    // edit-changed command: false, true, false, true.
    std::vector<bool> seen{ok()};
    for (const char* text : {"x", "", "Ann"}) {
        edit->text = text;
        EXPECT_FALSE(r.onCommand(edit->id | platform::kDialogEditChanged).end);
        seen.push_back(ok());
    }
    edit->text.clear();
    // OK on an empty edit must not end the dialog.
    EXPECT_FALSE(r.onCommand(1).end);
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
    return r.onCommand(2).answer;
}

// Host is chosen at 4089 and the session-name dialog is cancelled, so host-or-join answers 0
// without hosting; the player-name dialog is cancelled too.
TEST_F(NetWizardTest, OkOfTheNameDialogsIsEnabledExactlyWhileTheEditHoldsText) {
    platform::SetDialogSink(NameDialogChecks);
    ASSERT_EQ(PN_EnumConnections(), 1);
    ASSERT_EQ(PN_SelectConnection(0), 1);
    EXPECT_EQ(PN_HostOrJoinDialog(), 0);
    EXPECT_EQ(PN_PlayerNameDialog(), 0);
    EXPECT_EQ(g_shown, (std::vector<int>{4089, 4090, 4091}));
    EXPECT_TRUE(NetHub::Get().sessions.empty());
}

// With no sink installed the wizard answers 0 without opening a connection, and the player-name
// dialog answers 0.
TEST_F(NetWizardTest, HeadlessTheWizardAnswersZeroAtOnce) {
    platform::SetDialogSink(nullptr);
    EXPECT_EQ(PN_ConnectWizard(), 0);
    EXPECT_EQ(Net().session, nullptr);
    EXPECT_EQ(PN_PlayerNameDialog(), 0);
}

}  // namespace
