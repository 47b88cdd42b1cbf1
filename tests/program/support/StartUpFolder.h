#pragma once
// A program folder shaped like a working account, for the start-up
// benchmark, the start-up tests and tools/startup/mkstartfolder: the
// shipped files installed, every database upgraded as a start would, and
// the cloud account's task database filled with Tasks rows.
//
// The account: folders (a top level and one below each), projects and
// meetings under them, a few recurring templates under the first folder
// with daily rules due on Today, and below the projects tasks, awaited
// items and delegations (every fourth hundred of them sub-tasks of a task,
// three levels deep), notes under the folders, contact records under the
// projects and inbox items at the top. Three in five are completed, one in
// fifty lies in the recycle bin; start dates spread over the three years
// before Today and the two months around it; one in two hundred has a
// pre-start reminder and starts on Today or one of the two days after; one
// task in five hundred has a reminder on one of the five days around
// Today, and stand-alone daily reminders come beside them. One in fifty has a summary. Every value is a
// function of the row's number, so one shape always gives the same rows
// (keys included).
//
// DuplicateParents > 0 seeds repeated order indexes: under every
// DuplicateParents-th project three in seven children share order index 1,
// under one folder two notes share one stored with the parent in lower
// case, two inbox items at the top share one with a NULL parent and two
// with an empty-text parent — the cases the start's order-index repair
// has to tell apart.
//
// Writing 1,000,000 rows takes some ten seconds; the folder is made once
// and copied (CopyStartUpFolder) for every start that changes it.
#include <QDate>
#include <QString>

namespace StartUpFolder {

struct TShape {
    int Tasks = 10000;
    QDate Today;
    int DuplicateParents = 0;
    // The folder the program will be started in, when not home itself (a
    // copy's): the installation record names it, so that the start keeps
    // the installation's tag as in a folder started before.
    QString StartFolder;
};

// Installs the shipped files from shippedFolder into home (which must not
// exist or be empty) and fills the cloud account's task database. Throws
// std::runtime_error naming what failed.
void Make(const QString& home, const QString& shippedFolder, const TShape& shape);

// The cloud account's task database of a folder made by Make.
QString CloudTaskDb(const QString& home);

// Copies a folder made by Make (every file, recursively) to target, which
// must not exist; throws when a file cannot be copied.
void Copy(const QString& source, const QString& target);

// The key of row n as Make writes it (36 upper-case characters).
QString TaskKey(int n);

} // namespace StartUpFolder
