#pragma once
// Fills the main window's hooks of the legacy import (the options dialog)
// and of the table code generator (TFmAutoCode), and registers the legacy
// store (RegisterLegacyStore). Called once by main before the program starts.
void RegisterLegacyImport();
