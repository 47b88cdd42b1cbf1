#pragma once
// What the recycle bin adds to the program: its workspace for the
// navigation item "回收站". The program calls this once, before the main
// window is made.
void RegisterRecycleWindows();
