#pragma once
// The program folder (the application home): where it is, and how a new one
// is installed from the files shipped beside the program.
//
// Installing is safe against a second start and against a kill. A start
// that finds the folder missing or empty takes the install lock (a file
// beside the folder, so every start that installs this folder shares it)
// and looks again: another start may have installed it meanwhile. A missing
// folder is built complete in a temporary folder beside it and renamed into
// place, so the folder either does not exist or holds every file. An
// existing empty folder is filled from a temporary folder inside it; a kill
// there leaves that temporary folder, which the next start either finishes
// (when it was built completely) or removes. Only temporary folders of this
// pattern, left by an install that no longer holds the lock, are ever
// removed; a folder that another start made, or the user's own, is left
// alone.
//
// The installed folders are user-only (0700) and the files 0600 whatever
// the shipped files' modes and the umask: the databases are encrypted with a
// key that other users may know. When the database-key setting differs
// from the default key the shipped databases are made with, the installed
// copies are re-keyed to it before they are put in place.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The eleven files the start-up self-check requires, relative to the program
// folder, in the order they are checked.
const QStringList& RequiredFiles();

// The program folder the arguments choose: "--home DIR" or "--home=DIR",
// else DAYMARK_HOME, else ~/.local/share/daymark. A leading "~" is the
// user's home. The result is absolute with its links resolved, so that one
// folder has one name however it is reached. A "--home" without a folder
// (the last argument, followed by another option, or an empty or blank
// value) is an error: no folder, and the message in error.
std::optional<QString> ResolveProgramFolder(const QStringList& arguments, QString* error);

// The folder of the files shipped beside the program: DAYMARK_SHIPPED_DIR,
// else "shipped" beside the executable, else ../share/daymark.
QString ShippedFolder();

// Seams of the install for tests: Step is called after each step ("copy
// <file>", "rekey <file>", "built", "placed" or "placed <entry>"), LockBusy
// once when another start holds the install lock and this one waits.
struct TInstallHooks {
    std::function<void(const QString& step)> Step;
    std::function<void()> LockBusy;
};

// Installs the program folder from the shipped folder when it is missing or
// empty (or finishes an install that was killed); does nothing when it holds
// anything else. Returns false with a message when the folder cannot be
// installed; nothing but this install's own temporary folder is removed.
bool InstallProgramFolder(const QString& programFolder, const QString& shippedFolder, QString* error,
                          const TInstallHooks& hooks = {});
