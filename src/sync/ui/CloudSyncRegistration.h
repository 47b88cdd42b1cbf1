#pragma once
// Hooks the cloud account into the program: the main window's connection
// probe, its status poll, its login dialog and its two synchronisations
// (the dialog from the menu, the silent run of the timer).
void RegisterCloudSync();
