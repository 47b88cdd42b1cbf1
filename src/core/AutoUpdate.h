#pragma once
// The updater "UpdateDaymark.exe" beside the program: a program of its own,
// started with the argument "Hide" one minute after start and with "Show"
// from the menu. A new updater waiting in the sub-folder "Update" replaces
// the old one first.
//
// The program folder lies in the user's home, so anything another user (or
// another program running as another user) can write there must never be
// run: the updater is started only when it is a regular file (not a link)
// owned by the user and writable by nobody else, and a waiting copy is
// installed only when it passes the same test. Every refusal and failure is
// written to the log; none is shown.
//
// Programs are started through a seam, so the tests never run one.
#include <QString>
#include <QStringList>

#include <functional>

class IProcessStarter {
public:
    virtual ~IProcessStarter() = default;
    // Starts the program detached with the arguments (never through a
    // shell); true when it started.
    virtual bool StartDetached(const QString& AProgram, const QStringList& AArguments, const QString& AWorkingDir) = 0;
};

// QProcess::startDetached.
class TQtProcessStarter : public IProcessStarter {
public:
    bool StartDetached(const QString& AProgram, const QStringList& AArguments, const QString& AWorkingDir) override;
};

// The program's starter: the Qt one unless a test installed another.
IProcessStarter& ProcessStarter();
// Installs a starter (not owned); nullptr restores the Qt one.
void SetProcessStarter(IProcessStarter* AStarter);

using TUpdateLog = std::function<void(const QString&)>;

enum class TUpdaterCheck {
    Ok,
    Missing,
    NotRegularFile, // a directory, a link, a device ...
    NotOwned,       // owned by another user
    WritableByOthers,
};

namespace AutoUpdate {

// "UpdateDaymark.exe".
QString UpdaterName();
// Program folder + "UpdateDaymark.exe", and the waiting copy in "Update".
QString UpdaterPath(const QString& AProgramFolder);
QString WaitingUpdaterPath(const QString& AProgramFolder);

// Whether the file may be run (see above).
TUpdaterCheck CheckUpdater(const QString& AFileName);
QString CheckText(TUpdaterCheck ACheck);

// Replaces the updater by a waiting copy (when there is one that passes the
// check) and deletes the copy; true when one was installed. The old updater
// is replaced in one step, so a failed copy leaves it as it was.
bool InstallWaitingUpdater(const QString& AProgramFolder, const TUpdateLog& ALog);

// Starts the updater with the argument ("Hide" or "Show") when it passes
// the check; true when it started.
bool StartUpdater(const QString& AProgramFolder, const QString& AArgument, IProcessStarter& AStarter,
                  const TUpdateLog& ALog);

} // namespace AutoUpdate
