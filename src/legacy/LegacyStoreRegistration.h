#pragma once
// Registers what the legacy import needs of the data centre: an import
// that a kill left between its commit and the moving of its attachment
// files is finished at every start (TLegacyImportCommit::Finish), for both
// accounts, before anything reads them. Called once before the program
// (or a tool that opens the databases) starts.
void RegisterLegacyStore();
