#pragma once
// Fills the main window's hook of the legacy import with the options
// dialog. Called once by main before the program starts.
void RegisterLegacyImport();
