#pragma once
// What the user is told about a failure. A database error
// (Platform::TSqlError) is told in the interface language with the file it
// concerns and what happened to it (the disk is full, the file or its folder
// is read-only, it cannot be opened, another program holds it, a disk error),
// never with the statement that failed nor SQLite's English text for those:
// both go to the log only, with what(); an error of another kind keeps
// SQLite's text. A database that SQLite reports damaged (or not a database)
// points to the restore from a backup. A file the program could not write or
// read (TFileError) is told the same way, by its name and the system's
// reason. Any other error is told in its own words.
#include <QString>

#include <exception>

namespace Platform {
class TSqlError;
}

// The error when it is SQLite's report of a damaged database
// (TSqlError::ReportsDamage), else null.
const Platform::TSqlError* DamagedDatabaseError(const std::exception& error);

// When a damaged database was met: while the program starts (it does not
// start), at a workspace's first load (the program ends), or later (the
// command fails).
enum class TDamageMoment { Start, End, Running };

// "The database ... is damaged ..." naming the file; while the program runs
// with the pointer to the menu's restore, at the start and the end without
// (the program's box adds the way back, forms/DamageRestore.h). SQLite's
// own text is for the log (LoggedErrorText, the start's log line).
QString DamagedDatabaseText(const Platform::TSqlError& error, TDamageMoment moment);

// What happened to the database, in the interface language, for the codes
// told in the user's words (the disk full, read-only, cannot open, in use,
// a disk error); SQLite's message for any other. A file that would not
// open is told by what keeps the program from writing the database now
// (TDMSQLite::WriteRefusal), as the start tells it.
QString DataBaseFailureReason(const Platform::TSqlError& error);

// What the system's reason (an errno value) means for a file, in the
// interface language.
QString FileFailureReason(int systemError);
// The same for a file that could not be read: a refusal of the system (no
// right to read it) is told as such, not as a write protection.
QString FileReadFailureReason(int systemError);

// The text of an error box for the error: a damaged database as at
// TDamageMoment::Running, another database error as "Database ... error:"
// with DataBaseFailureReason, a file's failure as "Cannot write (read) the
// file ...:" with FileFailureReason, anything else its what().
QString UserErrorText(const std::exception& error);

// UserErrorText for a box of a command that logs nothing itself: a database
// error goes to the program's log first, whole, with its statement, and so
// does a file's failure with the system's own text.
QString LoggedErrorText(const std::exception& error);

// A scope in which a damaged database that a guarded command meets (a
// command that reports its own errors: RunGuarded, the frames' guards) is
// handed to the scope's owner instead of being shown: a workspace's first
// load, whose workspace catches what its parts raise and would otherwise
// stay half made on a damaged database. Main thread only; the innermost
// open scope takes it.
class TDamageWatch {
public:
    TDamageWatch();
    ~TDamageWatch();
    TDamageWatch(const TDamageWatch&) = delete;
    TDamageWatch& operator=(const TDamageWatch&) = delete;

    // The first damaged database met in the scope; null when none was.
    std::exception_ptr Damage() const { return FDamage; }

    // For a guard's handler, with the error it caught: true when a scope is
    // open and the error is a damaged database, which the scope then keeps
    // (the guard shows nothing).
    static bool Take(const std::exception& error);

private:
    TDamageWatch* FOuter;
    std::exception_ptr FDamage;
};
