#pragma once
// The utilities of qmxTools that need windows: global hot keys, dragging a
// caption-less window, the folder picker, and showing a file in the
// desktop's file manager.
#include <QString>

#include <functional>

class QDBusConnection;
class QWidget;
class THotKeys;

// Registers the shortcut value (qmxTools.h) as a global hot key; AId gets
// the registration's identifier, 0 when it failed. Answers whether it was
// registered.
bool RegisterShortCutHotKey(int AShortCut, THotKeys& AHotKeys, int& AId);

// Lets the window manager move the window (of AWidget) with the mouse, as a
// drag of its caption does; called from a mouse press on any part of a
// caption-less window. False when the platform cannot (the caller then
// moves the window itself; TWindowDragger of WindowDrag.h does both).
bool DragWindow(QWidget* AWidget);

// Flags of BrowseForFolder: the callers' usual set (file-system folders,
// edit box, new dialog style), and the one that makes OK need an existing
// folder.
inline constexpr int bifDefault = 89;
inline constexpr int bifValidate = 0x20;

using TFolderValidator = std::function<bool(const QString& APath)>;

// The folder picker, through the file-dialog seam (FileDialogs.h). It
// starts in AFolder (else in ARootFolder); a folder outside ARootFolder,
// when one is given, is not accepted. A picked folder is accepted when
// AValidate answers true for it; else, when ARequiredFile is given, when
// that file exists in it; else, with bifValidate, when it is an existing
// folder; otherwise always. A folder that is not accepted asks again from
// there, as a disabled OK button would. On acceptance AFolder gets the
// folder with a trailing separator and the answer is true; on cancel AFolder
// stays and the answer is false.
bool BrowseForFolder(QWidget* AOwner, QString& AFolder, const QString& ATitle, const QString& ARootFolder = {},
                     int AFlags = bifDefault, const TFolderValidator& AValidate = {},
                     const QString& ARequiredFile = {});

namespace Desktop {

// Asks the desktop's file manager to open the file's folder with the file
// selected (the freedesktop call org.freedesktop.FileManager1.ShowItems on
// the session bus). The answer comes later; only when no file manager
// answers (no bus, no such service, an error) is the folder opened with the
// desktop's default application instead. False when the name is empty.
bool ShowInExplorer(const QString& AFileName);
// The same on the given bus.
bool ShowInExplorer(const QString& AFileName, const QDBusConnection& ABus);

} // namespace Desktop
