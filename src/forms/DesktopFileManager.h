#pragma once
// Showing a file in the desktop's file manager.
#include <QString>

class QDBusConnection;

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
