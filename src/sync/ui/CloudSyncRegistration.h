#pragma once
// Hooks the cloud account into the program: the main window's connection
// probe, its status poll, its login dialog and its two synchronisations
// (the dialog from the menu, the silent run of the timer), and what the
// synchronisation tells in the main window (CloudSyncNotices.h).
void RegisterCloudSync();
