#pragma once
// The start-up gates that run before the data centre connects, apart from
// the main block so that they run without a window: the database-key
// setting is read, the program folder chosen, installed when new, made the
// program folder and checked. Every start-up failure, these and a failing
// Connect, is written to standard error as well as shown, so that a start
// from a terminal or a service manager says why it ended.
#include <QString>
#include <QStringList>

#include <functional>

struct TStartUpFailure {
    QString Caption;
    QString Text;
    // Written to standard error only (which files are missing, say).
    QString Detail;
    // The self-check's box is an information box; the others are errors.
    bool Information = false;
};

// Shows a failure to the user (the main block's message box).
using TShowStartUpFailure = std::function<void(const TStartUpFailure&)>;

// Applies DAYMARK_DB_KEY, when set, as the database-key setting.
void LoadDatabaseKeySetting();

// Writes "daymark: " and the text (and the detail) as one line to standard
// error, then shows the failure.
void ReportStartUpFailure(const TStartUpFailure& failure, const TShowStartUpFailure& show);

// Resolves the program folder from the arguments, installs it from the
// shipped folder when it is new, makes it the program folder (SetAppDir)
// and runs the self-check. False after reporting the first failure.
bool PrepareProgramFolder(const QStringList& arguments, const QString& shippedFolder, const TShowStartUpFailure& show);

// The failure of an error raised while the databases connect.
TStartUpFailure ConnectFailure(const QString& text);
