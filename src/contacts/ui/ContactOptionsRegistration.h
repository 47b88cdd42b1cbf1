#pragma once
// The contact options dialog behind the main window's contact-options
// command and the options button of the contact-category tree. The program
// calls this once, before the main window is made.
void RegisterContactOptionsWindows();
