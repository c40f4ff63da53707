// The connection wizard of network play: the connection choice (dialog 121),
// host or join (4089), the session list (4088), a new session (4090) and the
// player's name (4091), from the resource companion's templates. Each error
// box ends on any button. Headless, every dialog is cancelled, so the wizard
// answers 0 at once.
#pragma once

// The whole wizard: 1 when a player was created, 0 when the connection
// choice was left without a connection.
int PN_ConnectWizard();
// One step each: 1 on success, else 0.
int PN_ChooseConnectionDialog();
int PN_HostOrJoinDialog();
int PN_PlayerNameDialog();
// Shows template id centred; any command ends it with the command's id.
int PN_DialogProc(int id);
