#pragma once
// The left panel of the task workspaces (the folder or account tree beside
// the list): every workspace shows it at the one left-bar width they share,
// the hidden option LeftBarWidth, and a move of any of their splitters
// stores the new width at once. Without hidden options (tests) the panel
// keeps its designed width of 250 pixels. Main thread only.
class QSplitter;
class QWidget;

// The width the left panel takes.
int SharedLeftBarWidth();
// Gives the splitter's first pane the shared width when it differs.
void ApplySharedLeftBarWidth(QSplitter* ASplitter);
// Stores the panel's width as the shared one.
void StoreSharedLeftBarWidth(const QWidget* APanel);
