#pragma once
// Showing a file in the desktop's file manager.
#include <QString>

#include <functional>

class QDBusConnection;

namespace Desktop {

// Asks the desktop's file manager to open the file's folder with the file
// selected (the freedesktop call org.freedesktop.FileManager1.ShowItems on
// the session bus, when a file manager is there or can be started). The
// answer comes later; when no file manager answers (no bus, no such
// service, an error) the folder is opened with the desktop's default
// application instead. False when the name is empty or when it is known at
// once that nothing shows the folder; AFailedLater is called when that
// turns out only after the file manager's answer (an error, and the
// folder cannot be opened either).
bool ShowInExplorer(const QString& AFileName, const std::function<void()>& AFailedLater = {});
// The same on the given bus.
bool ShowInExplorer(const QString& AFileName, const QDBusConnection& ABus,
                    const std::function<void()>& AFailedLater = {});

} // namespace Desktop
