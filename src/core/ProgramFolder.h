#pragma once
// The program folder (the application home): where it is, and how a new one
// is installed from the files shipped beside the program.
#include <QString>
#include <QStringList>

// The eleven files the start-up self-check requires, relative to the program
// folder, in the order they are checked.
const QStringList& RequiredFiles();

// --home DIR from the arguments, else DAYMARK_HOME, else
// ~/.local/share/daymark.
QString ResolveProgramFolder(const QStringList& arguments);

// The folder of the files shipped beside the program: DAYMARK_SHIPPED_DIR,
// else "shipped" beside the executable, else ../share/daymark.
QString ShippedFolder();

// Installs a program folder that does not exist yet by copying the required
// files from the shipped folder. Does nothing when the folder exists.
// Returns false with a message when a file cannot be copied; a half-made
// folder is removed again so that the next start tries anew.
bool InstallProgramFolder(const QString& programFolder, const QString& shippedFolder, QString* error);
