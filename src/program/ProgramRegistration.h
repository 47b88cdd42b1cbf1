#pragma once
// RegisterSubsystems: what each subsystem library adds to the data centre,
// the loading steps and the main window (workspaces, editors, modules,
// hooks). The program calls it once before its main block runs; the tests
// of the whole program call it to start the same program in their process.
// Main thread; calls after the first change nothing.
void RegisterSubsystems();
