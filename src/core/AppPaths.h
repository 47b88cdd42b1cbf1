#pragma once
// Where the program lives: the program folder (the application home, set
// once at start) and the program file with its version.
#include <QString>

// The program folder (the application home) with a trailing separator.
QString GetAppDir();

// Sets the program folder: its absolute name with links resolved, so that
// one folder has one name however it was reached, and a trailing separator.
void SetAppDir(const QString& folder);

// The program file's full path.
QString GetModulePath();

// The named value of a file's version information. Only the running
// program has one: "FileVersion" and "ProductVersion" give the application
// version. Empty otherwise.
QString GetVersionInfoValue(const QString& fileName, const QString& valueName);
