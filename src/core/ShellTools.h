#pragma once
// The desktop shell: icons and type names of file kinds, and opening files
// and folders with the desktop's applications.
#include <QIcon>
#include <QString>

// The desktop's icon for files of the extension (with or without the dot),
// from the icon theme; a null icon when the theme has none. The file need
// not exist; callers pick the size when they take pixmaps.
QIcon GetShellIcon(const QString& extension);

// The desktop's type name for files of the extension (at most 80
// characters).
QString GetShellTypeName(const QString& extension);

// Opens the folder that holds the file in the desktop's file manager.
bool ShowInExplorer(const QString& fileName);

// Opens a file or folder with the desktop's default application.
bool ShellOpenFile(const QString& fileName);

// The user's folder of new-file templates: XDG_TEMPLATES_DIR of
// user-dirs.dirs in $XDG_CONFIG_HOME (else ~/.config), else ~/Templates.
// Empty when the setting names the home folder itself (the desktop's way
// of switching the folder off) or a relative path. The folder need not
// exist.
QString UserTemplatesFolder();
