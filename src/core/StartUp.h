#pragma once
// The start-up gates that run before the data centre connects, apart from
// the main block so that they run without a window: the database-key
// setting is read, the program folder chosen, installed when new, made the
// program folder and checked, and a restore that a killed run left half
// done is finished. Every start-up failure, these and a failing Connect,
// is shown in the interface language, names the file or folder concerned,
// and is written to standard error as well, so that a start from a
// terminal or a service manager says why it ended.
#include "core/UserErrorText.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

struct TStartUpFailure {
    QString Caption;
    QString Text;
    // Written to standard error only (which files are missing, say).
    QString Detail;
    // The self-check's box is an information box; the others are errors.
    bool Information = false;
    // Written to the program's log (a database error with its statement);
    // empty for failures before the program folder is known.
    QString Log;
};

// Shows a failure to the user (the main block's message box).
using TShowStartUpFailure = std::function<void(const TStartUpFailure&)>;

// Applies DAYMARK_DB_KEY, when set, as the database-key setting.
void LoadDatabaseKeySetting();

// Writes "daymark: " and the text (and the detail) as one line to standard
// error and the log line to the log, then shows the failure.
void ReportStartUpFailure(const TStartUpFailure& failure, const TShowStartUpFailure& show);

// The program folder the arguments choose (ResolveProgramFolder); nothing
// after reporting the failure.
std::optional<QString> ResolveStartUpFolder(const QStringList& arguments, const TShowStartUpFailure& show);

// Installs the folder from the shipped folder when it is new and makes it
// the program folder (SetAppDir). False after reporting the failure.
bool InstallStartUpFolder(const QString& folder, const QString& shippedFolder, const TShowStartUpFailure& show);

// The self-check of the program folder; false after reporting it. A failed
// self-check touches no database.
bool RunSelfCheck(const TShowStartUpFailure& show);

// All of the above.
bool PrepareProgramFolder(const QStringList& arguments, const QString& shippedFolder, const TShowStartUpFailure& show);

// Completes or undoes, in both accounts of the program folder, a restore
// that a killed run left half done (before anything opens the databases).
// False after reporting an account whose files could not be moved: its
// databases would be half old, half restored. A repair of a damaged
// database that a killed run left decided is completed as well, or else
// undone (TDatabaseRepair; the record of what it gave its rows is in the
// file it rebuilt: RepairedCloudRows); the report of every repair
// whose box was not seen (a run killed, or ended by a signal, before it was
// answered) is told then (an information box each). So is a setting aside
// of a damaged file (RestoreCommit's TKind::SetAside): completed or undone,
// its box told when its run did not see it answered. endAsked: the
// program's end was asked for; a report whose box that closed is told
// again at the next start.
bool FinishInterruptedRestores(const TShowStartUpFailure& show, const std::function<bool()>& endAsked = {});

// Removes what backups killed in the previous run left in the folders of
// the automatic backups of both accounts (below autoBakDirectory).
void RemoveAutoBackupLeftovers(const QString& autoBakDirectory);

// The failure of an error raised while the program starts: for a database
// that SQLite reports damaged or not a database (wherever the start met it),
// the file and the pointer to the restore; for a database that did not
// connect otherwise (TDataMgrConnectError), the file, whether it did not
// open or did not upgrade, and why (DataBaseFailureReason); for another
// database error, UserErrorText; otherwise the error's own message.
// Database errors go to the log whole. The moment says whether the start or the running program
// met a damaged database (a workspace's first load, which ends it).
TStartUpFailure ConnectFailure(const std::exception& error, TDamageMoment moment = TDamageMoment::Start);
