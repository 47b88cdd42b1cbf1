#pragma once
// What the contact windows add to the program: the contacts workspace of
// the navigation bar and the birthday pop-up's link to the contact opener.
// The program calls this once, before the main window is made; the
// contact editor registers its ShowForm with ContactOpener() as it is
// built, the import wizard its command with ContactWorkspaceHooks().
void RegisterContactWindows();
