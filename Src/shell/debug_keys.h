// The debug keys of the program, active while the debug switch (variable 1)
// is on.
#pragma once

// 1 when key was one of the debug keys (and has done its work), else 0.
int DebugKeys(int key);

// Makes the debug keys act while the debug switch is set: installs DebugKeys
// as the input device's debug-key handler. The program's start-up calls this,
// so that the device that reads the keys needs nothing of the rooms, scripts
// and engine the debug keys drive.
void InstallDebugKeys();
