/*
 * Runs network setup as a chain of modal dialogs built from templates. The steps are: choose a
 * connection, choose host or join, pick a found session or name a new one, then name the player.
 * Each step calls its PN_ function in net_play; on failure it shows a message box and keeps its
 * dialog open. PN_ConnectWizard nests two loops. A failed player step closes the session and
 * returns to host or join, and leaving host or join closes the connection and returns to the
 * connection list. Command handlers read the selection and text from the same controls vector
 * handed to the dialog.
 */
#include "net/net_wizard.h"

#include <functional>
#include <string>
#include <vector>

#include "net/net_play.h"
#include "platform/dialog_sink.h"
#include "system/dialog_resources.h"
#include "system/dialogs.h"

namespace {

using platform::DialogCommand;
using platform::DialogControlState;

constexpr int kOk = 1;
constexpr int kCancel = 2;
// Answers of dialog 4089: 2 means join there and 1002 means host. Any other answer, 0 included,
// means neither.
constexpr int kJoin = 2;
constexpr int kHost = 1002;

constexpr int kConnectionDialog = 121, kConnectionList = 1000;
constexpr int kHostOrJoinDialog = 4089;
constexpr int kSessionDialog = 4088, kSessionList = 1001;
constexpr int kNewSessionDialog = 4090, kSessionNameEdit = 1003;
constexpr int kPlayerDialog = 4091, kPlayerNameEdit = 1004;
constexpr int kNoConnectionBox = 4085, kNoSessionBox = 4086, kNoPlayerBox = 4087;
constexpr int kNoProviderBox = 4092, kNoSessionFoundBox = 4093, kNoJoinBox = 102;

// Shows template id with its controls; commands go to onCommand. Headless
// (and without the template) the answer is headless: the wizard's dialogs
// are cancelled, the boxes answer 0 (which none of them gives otherwise:
// 2 is "join" in dialog 4089).
int RunDialog(int id, std::vector<DialogControlState>& controls,
              const std::function<DialogCommand(int)>& onCommand, int headless = kCancel) {
    // A missing template returns the headless value at once, and nothing is shown. The request's
    // text is the first text control's text.
    const DialogTemplate* t = CompanionDialog(id);
    if (!t) return headless;
    std::string_view text;
    for (const DialogControlState& c : controls)
        if (c.kind == platform::DialogControlKind::kText && text.empty()) text = c.text;
    // headlessPress is the cancel button only when the headless answer is cancel. Boxes shown
    // through PN_DialogProc pass 0.
    platform::DialogRequest request{.id = id,
                                    .title = t->caption,
                                    .text = text,
                                    .defaultAnswer = headless,
                                    .controls = controls,
                                    .onCommand = onCommand,
                                    .closeControl = kCancel,
                                    .headlessPress = headless == kCancel ? kCancel : 0,
                                    .place = CenterDialog};
    return platform::ShowDialog(request);
}

std::vector<DialogControlState> ControlsOf(int id) {
    const DialogTemplate* t = CompanionDialog(id);
    return t ? TemplateControls(*t) : std::vector<DialogControlState>{};
}

// A list dialog: filled on opening (none: the box, and Cancel); OK or a
// double click acts on the selected item, its failure shows the other box.
int ListDialog(int id, int list, int count, int (*name)(int, char*, int), int noneBox, int (*act)(int),
               int failBox) {
    // With nothing to list, the none box is shown and the list dialog is skipped, answering
    // cancel.
    if (count <= 0) {
        PN_DialogProc(noneBox);
        return kCancel;
    }
    std::vector<DialogControlState> controls = ControlsOf(id);
    DialogControlState& l = DialogControlById(controls, list);
    for (int i = 0; i < count; ++i) {
        char text[kNetNameSize];
        // A name that fails, with a negative answer, is left out of the list. Each kept name has
        // at most 127 characters.
        if (name(i, text, sizeof text) >= 0) l.items.push_back(text);
    }
    // The first item starts selected, so OK acts on item 0 unless another is chosen.
    l.selected = 0;
    return RunDialog(id, controls, [&controls, list, act, failBox](int command) {
        if (command == kCancel) return DialogCommand{true, kCancel};
        // Any command other than cancel, OK or a double click on the list keeps the dialog open.
        if (command != kOk && command != (list | platform::kDialogListDoubleClick)) return DialogCommand{};
        const int selected = DialogControlById(controls, list).selected;
        // A negative selection or a failed act shows the fail box and leaves the dialog open for
        // another choice.
        if (selected >= 0 && act(selected)) return DialogCommand{true, kOk};
        PN_DialogProc(failBox);
        return DialogCommand{};
    });
}

// An edit dialog: OK is enabled exactly while the edit holds text, and acts
// on it; its failure shows the box.
int EditDialog(int id, int edit, int (*act)(const char*), int failBox) {
    std::vector<DialogControlState> controls = ControlsOf(id);
    DialogControlById(controls, edit).notifyChange = true;
    // OK starts disabled and follows the edit's change notifications from then on.
    DialogControlById(controls, kOk).disabled = true;
    return RunDialog(id, controls, [&controls, edit, act, failBox](int command) {
        // The text is cut to 127 characters, the size of the name fields it ends up in. An empty
        // edit is refused at OK as well, not only by the disabled button.
        const std::string text = DialogControlById(controls, edit).text.substr(0, kNetNameSize - 1);
        if (command == kCancel) return DialogCommand{true, kCancel};
        if (command == (edit | platform::kDialogEditChanged)) {
            DialogControlById(controls, kOk).disabled = text.empty();
            return DialogCommand{};
        }
        if (command != kOk || text.empty()) return DialogCommand{};
        if (act(text.c_str())) return DialogCommand{true, kOk};
        PN_DialogProc(failBox);
        return DialogCommand{};
    });
}

int ConnectionDialog() {
    return ListDialog(kConnectionDialog, kConnectionList, PN_EnumConnections(), PN_GetConnectionName, kNoProviderBox,
                      PN_SelectConnection, kNoConnectionBox);
}

}  // namespace

int PN_DialogProc(int id) {
    std::vector<DialogControlState> controls = ControlsOf(id);
    // Every command ends the dialog with its own id. When headless, or without a template, the
    // answer is 0.
    return RunDialog(id, controls, [](int command) { return DialogCommand{true, command}; }, 0);
}

int PN_ChooseConnectionDialog() {
    return ConnectionDialog() == kOk ? 1 : 0;
}

int PN_HostOrJoinDialog() {
    switch (PN_DialogProc(kHostOrJoinDialog)) {
        case kJoin:
            // Joining lists the sessions of a fresh scan made when the dialog opens.
            return ListDialog(kSessionDialog, kSessionList, PN_ScanSessions(), PN_GetSessionName,
                              kNoSessionFoundBox, PN_JoinSession, kNoJoinBox) == kOk
                       ? 1
                       : 0;
        case kHost:
            return EditDialog(kNewSessionDialog, kSessionNameEdit, PN_CreateSession, kNoSessionBox) == kOk ? 1 : 0;
        default:
            return 0;
    }
}

int PN_PlayerNameDialog() {
    return EditDialog(kPlayerDialog, kPlayerNameEdit, PN_CreatePlayer, kNoPlayerBox) == kOk ? 1 : 0;
}

// Returns only 1, after a player was created, or 0 when the connection choice ends without a
// connection.
int PN_ConnectWizard() {
    for (;;) {
        if (!PN_ChooseConnectionDialog()) return 0;
        for (;;) {
            if (!PN_HostOrJoinDialog()) break;
            if (PN_PlayerNameDialog()) return 1;
            PN_CloseSession();
        }
        PN_CloseConnection();
    }
}
