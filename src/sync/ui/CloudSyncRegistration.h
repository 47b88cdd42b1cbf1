#pragma once
// Hooks the cloud account into the program: the main window's connection
// probe, its status poll and its login dialog.
void RegisterCloudSync();
