#pragma once
// A thin RAII layer over the SQLCipher C API: one connection keyed with the
// database key, prepared statements whose values are always bound as
// parameters, and transactions. Every failure raises TSqlError with
// SQLite's message.
//
// Statements
// - One statement per object; text after it may only be blanks, ";" and
//   comments.
// - Every parameter must be bound before the statement runs: Step() and
//   Execute() raise, naming the parameter, when one was left unbound since
//   the statement was prepared or last Reset(). SQLite itself would bind
//   NULL, which quietly matches nothing.
// - Bind() takes NULL, bool, the integer types (unsigned values only within
//   the 64-bit signed range), double/float, QString (text) and QByteArray
//   (blob). Any other QVariant type raises: storing its text form (a
//   date-time's ISO text, a list's nothing) would be a silent corruption.
// - Execute() runs the statement to its end, leaves it ready to run again
//   with the same values and returns the number of rows it changed.
//   Writing many rows: prepare once, look the parameters' positions up
//   once, then per row bind (the typed Bind* calls skip the QVariant),
//   Execute() and Reset(), inside one TSqlTransaction.
// - Reading: while Step() returns true the current row's columns are read
//   through the typed Column* accessors (no QVariant per cell), so a bulk
//   reader can walk the rows straight into its own storage.
//
// Transactions
// - TSqlTransaction begins with BEGIN IMMEDIATE (the write lock is taken at
//   once, so a busy database fails here and not half-way through), commits
//   only on Commit() and rolls back when it is left otherwise, e.g. by an
//   exception. Opened while another transaction of the connection is open
//   it becomes a savepoint inside it: its own rollback undoes its own work
//   only, and nothing is durable before the outermost commit.
//
// Damaged files
// - The program names the files whose damage it must not write over
//   (WatchForDamage). Once SQLite reports one of them damaged
//   (TSqlError::ReportsDamage: from a statement, the open, a transaction or
//   QuickCheck's verdict), on any connection of any thread and whatever
//   then catches the error, the file is marked for the rest of the watch:
//   every later write to it, on any connection, is refused with a
//   TSqlError that reports the same damage of the same file (a write
//   statement before it runs, a transaction before it begins, a commit
//   turned into a rollback), so that nothing more reaches the file. Reads
//   go on.
// - The damage listener hears of each file's first report, on the thread
//   that met it, at once.
//
// A connection and its statements belong to one thread.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_mutex;

namespace Platform {

// what() is the message with the statement after it, for the log; the
// user is shown the message and the file alone.
class TSqlError : public std::runtime_error {
public:
    TSqlError(int code, const QString& message, const QString& sql = {}, const QString& fileName = {});
    int Code() const { return FCode; }
    QString Message() const { return FMessage; }
    QString Sql() const { return FSql; }
    // The database file of the connection that failed; empty when the error
    // came from no open connection.
    QString FileName() const { return FFileName; }
    // SQLite found the file damaged (SQLITE_CORRUPT: a page that does not
    // decrypt, its HMAC failing, or a broken b-tree) or not a database at
    // all (SQLITE_NOTADB: a damaged first page, or another key).
    bool ReportsDamage() const;
    // Another connection holds the lock the statement needed (SQLITE_BUSY,
    // or SQLITE_LOCKED within one process), and the wait for it ran out.
    bool ReportsBusy() const;
    // SQLite's own text for the code ("database disk image is malformed").
    QString CodeText() const;
private:
    int FCode;
    QString FMessage;
    QString FSql;
    QString FFileName;
};

class TSqlStatement;

// A value of a statement's current row for bulk readers: read as the
// statement's Column* accessors read it, but without the connection's mutex
// (each Column* call takes it; a cell takes it once, when made). Only while
// a TSqlConnectionLock of the statement is held, and until the next Step or
// Reset.
class TSqlCell {
public:
    int Type() const;   // a TSqlStatement::TSqlColumnType value
    qint64 Int64() const;
    double Double() const;
    QString Text() const;   // a null QString for NULL
    QByteArray Blob() const;

private:
    friend class TSqlStatement;
    explicit TSqlCell(void* value) : FValue(value) {}
    void* FValue;   // the sqlite3_value
};

// The cipher every database of the program uses.
inline constexpr const char* DefaultCipher = "aes-128-cbc";

class TSqlDatabase {
public:
    TSqlDatabase() = default;
    ~TSqlDatabase();
    TSqlDatabase(const TSqlDatabase&) = delete;
    TSqlDatabase& operator=(const TSqlDatabase&) = delete;

    // Opens (or with create, creates) the file, keys it and selects the cipher,
    // then reads the schema so that a wrong key or a file that is not a
    // database fails here and not at the first query. The key derived from
    // the pass phrase is kept per file salt for the process's life, so only
    // the first open of a file (or of a copy of it) pays for the
    // derivation. Safe to call on connections of several threads at once.
    // pageSizes: the page sizes the file may have been made with (the
    // encrypted file does not tell), tried in turn; a new file gets the
    // first. Empty: SQLCipher's default of 1,024 bytes, that of every file
    // the program and its peers exchange. Every connection zeroes what it
    // frees (PRAGMA secure_delete), whatever the library's default, so that
    // no deleted row stays on a page of the file (a repair reading the
    // pages themselves would otherwise find it there).
    void Open(const QString& fileName, const QByteArray& key, bool create = false,
              const std::vector<int>& pageSizes = {});
    void Close();
    // Whether opens hand SQLCipher the derived key (false once a raw key
    // failed where the pass phrase worked).
    static bool RawKeysInUse();
    // Derives the keys of the existing files whose salts have none yet, on
    // threads of their own at the same time, so that opening the files one
    // after the other then pays for none (a start opens several files).
    // Files that are missing or too short are left to their open.
    static void DeriveKeys(const QStringList& fileNames, const QByteArray& key);
    bool IsOpen() const { return FDb != nullptr; }
    QString FileName() const { return FFileName; }
    sqlite3* Handle() const { return FDb; }

    // True when SQLite opened the file for reading only (SQLite falls back
    // to that silently when the file is write-protected).
    bool IsReadOnly() const;
    // True while a transaction is open (BEGIN without COMMIT/ROLLBACK yet).
    bool InTransaction() const;
    // How long a statement waits for a lock another connection holds before
    // it fails with a TSqlError that ReportsBusy (5,000 ms from the open;
    // 0 fails at once).
    void SetBusyTimeout(int AMilliseconds);

    // Runs one or more statements without parameters or results (schema
    // scripts). Never use it with text that came from outside.
    void ExecScript(const QString& sql);

    // Names of the user tables and views, as stored.
    QStringList TableNames();

    // Reads every page (PRAGMA quick_check); raises a TSqlError that reports
    // damage (SQLITE_CORRUPT with SQLite's first finding) when the verdict
    // is anything but "ok".
    void QuickCheck();

    qint64 LastInsertRowId() const;
    int Changes() const;

private:
    friend class TSqlTransaction;
    friend class TSqlStatement;
    void OpenHandle(const QString& fileName, bool create);
    void Key(const QByteArray& key, int pageSize);
    // Raises SQLite's failure as a TSqlError of this connection's file: a
    // report of damage marks a watched file, and any failure of a write to
    // a marked file is its refusal.
    [[noreturn]] void Raise(int code, const QString& message, const QString& sql = {}) const;
    // Raises the refusal when the file is marked damaged.
    void RefuseWriteWhenDamaged(const QString& sql) const;
    static int RefuseDamagedCommit(void* database);
    sqlite3* FDb = nullptr;
    // Statements prepared on this connection and not yet destroyed; Close
    // finalizes them, so that none keeps the closed connection (and its
    // locks) alive.
    std::vector<TSqlStatement*> FStatements;
    QString FFileName;
    // The file's path with its links resolved: what the damage marks name.
    QString FFilePath;
    // True while Open tries its keys and page sizes: a failure then says
    // nothing about the file until the last one.
    bool FOpening = false;
    int FTransactionDepth = 0;
    // Counts the opens, so that a transaction can tell that the connection
    // it began on is gone.
    quint64 FOpenSerial = 0;
};

// One prepared statement. Parameters are bound by 1-based position or by
// name (":name", "@name" or "$name"; the same name may appear several times,
// which recursive WITH statements use to repeat a key). A statement may
// outlive its database's Close (or the database object): it is finalized
// then, and every later run or bind raises.
class TSqlStatement {
public:
    TSqlStatement(TSqlDatabase& db, const QString& sql);
    ~TSqlStatement();
    TSqlStatement(TSqlStatement&& other) noexcept;
    TSqlStatement& operator=(TSqlStatement&& other) noexcept;
    TSqlStatement(const TSqlStatement&) = delete;
    TSqlStatement& operator=(const TSqlStatement&) = delete;

    int ParameterCount() const;
    // The 1-based position of a named parameter (with or without its
    // prefix); raises when the statement has none of that name. Bulk writers
    // look their positions up once and bind by position per row.
    int ParameterIndex(const QString& name) const;

    void Bind(int index, const QVariant& value);
    void Bind(const QString& name, const QVariant& value);
    // Typed binds by position, without a QVariant, for bulk writers.
    void BindNull(int index);
    void BindInt64(int index, qint64 value);
    void BindDouble(int index, double value);
    void BindText(int index, const QString& value);
    void BindBlob(int index, const QByteArray& value);
    // Text given as its UTF-8 bytes, stored as they are.
    void BindTextBytes(int index, const QByteArray& value);
    // The same without a copy, for bulk writers that bind every parameter
    // anew for each run: the bytes must stay as they are until the next run
    // has ended, and the parameter must be bound again (or the statement
    // Reset) before any later run.
    void BindTextBytesNoCopy(int index, QByteArrayView value);
    void BindAll(const QVariantMap& named);
    void BindAll(const QVariantList& positional);

    // Advances; true while a row is available. Raises when a parameter is
    // unbound.
    bool Step();
    // Runs the statement to its end and returns the number of rows it
    // inserted, updated or deleted (0 for any other statement). The
    // statement can then run again, with the same or newly bound values.
    int Execute();
    // Back to the start with every parameter unbound.
    void Reset();

    int ColumnCount() const;
    QString ColumnName(int i) const;
    // The declared type of a column of a table ("NTEXT", "BLOB"...), empty
    // for an expression.
    QString ColumnDeclType(int i) const;
    // NULL gives an invalid QVariant; INTEGER qlonglong; FLOAT double;
    // TEXT QString; BLOB QByteArray.
    QVariant ColumnValue(int i) const;

    // Typed reads of the current row for bulk readers, without a QVariant.
    // The storage class of column i: one of the TSqlColumnType values.
    int ColumnType(int i) const;
    bool ColumnIsNull(int i) const { return ColumnType(i) == SqlNull; }
    qint64 ColumnInt64(int i) const;
    double ColumnDouble(int i) const;
    // Text of any storage class as SQLite converts it (NULL gives "").
    QString ColumnText(int i) const;
    QByteArray ColumnBlob(int i) const;
    // The bytes of a text value as stored (no conversion, nothing lost).
    QByteArray ColumnTextBytes(int i) const;
    // The same bytes without a copy: valid until the next Step or Reset
    // (reading the column again as UTF-8 text, a blob or a number leaves
    // them valid).
    QByteArrayView ColumnTextView(int i) const;
    // Size in bytes of a text or blob value, without copying it.
    int ColumnBytes(int i) const;
    // Column i of the current row as a cell (see TSqlCell).
    TSqlCell Cell(int i) const;

    enum TSqlColumnType { SqlInteger = 1, SqlFloat = 2, SqlText = 3, SqlBlob = 4, SqlNull = 5 };

    QString Sql() const { return FSql; }

private:
    friend class TSqlDatabase;
    friend class TSqlConnectionLock;
    void BeginBind(int index);
    void EndBind(int index, int rc);
    void Check(int rc) const;
    void CheckAllBound() const;
    // Raises when the statement's database was closed.
    void CheckLive() const;
    void Release();
    TSqlDatabase* FDb = nullptr;
    sqlite3_stmt* FStmt = nullptr;
    QString FSql;
    // Which parameters were bound since the last Reset: SQLite cannot say.
    std::vector<bool> FBound;
    int FUnbound = 0;
    // True between a Step that gave a row and the end of the run.
    bool FRunning = false;
};

// Resets a kept statement when the scope ends, whatever happens, so that
// it holds no read open and no value bound between its uses. A failure of
// that reset is dropped: the run it ends has already succeeded or raised.
class TSqlStatementReset {
public:
    explicit TSqlStatementReset(TSqlStatement& statement) : FStatement(statement) {}
    ~TSqlStatementReset();
    TSqlStatementReset(const TSqlStatementReset&) = delete;
    TSqlStatementReset& operator=(const TSqlStatementReset&) = delete;

private:
    TSqlStatement& FStatement;
};

// Holds the connection's own mutex for a scope, so that the calls of a bulk
// reader (a step and a few column reads per row, each of which takes that
// mutex) re-enter it instead of taking and releasing it every time. The
// mutex is recursive; without one (a connection opened without mutexes)
// this does nothing. The connection must stay open while the lock lives.
class TSqlConnectionLock {
public:
    explicit TSqlConnectionLock(const TSqlStatement& statement);
    ~TSqlConnectionLock();
    TSqlConnectionLock(const TSqlConnectionLock&) = delete;
    TSqlConnectionLock& operator=(const TSqlConnectionLock&) = delete;

private:
    sqlite3_mutex* FMutex = nullptr;
};

// A transaction of one connection (see the header note). Not copyable; the
// database must outlive it.
class TSqlTransaction {
public:
    explicit TSqlTransaction(TSqlDatabase& db);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;

    // Makes the work durable (or, for a savepoint, part of the enclosing
    // transaction). Raises when the commit fails; the transaction then stays
    // open and is rolled back when the object is left. Only the innermost
    // open transaction may commit.
    void Commit();
    // Undoes the work now instead of at the end of the scope.
    void Rollback();
    bool Active() const { return FActive; }

private:
    void Finish(bool commit);
    TSqlDatabase& FDb;
    quint64 FOpenSerial;
    int FLevel;
    bool FSavepoint = false;
    bool FActive = true;
};

} // namespace Platform

namespace Platform {

// Starts a new watch over these database files (names as the connections
// open them; links are resolved), forgetting every mark of the one before.
// An empty list ends the watch.
void WatchForDamage(const QStringList& fileNames);
// Whether a watched file was reported damaged in this watch.
bool DamageMet();
// The first report of damage in this watch (a TSqlError); null when none.
std::exception_ptr FirstDamage();
// Installs the damage listener of owner (replacing any other); an empty
// listener removes owner's. Called with the lock of the marks held: it must
// not call back into this layer (posting an event is what it is for).
void SetDamageListener(const void* owner, std::function<void(const TSqlError&)> listener);

// A database file read byte for byte (its salt, a backup, a copy) while
// SQLite may hold it open. Closing any descriptor of a file drops every
// record lock the process holds on it, SQLite's among them: a connection in
// WAL mode holds a shared lock for its whole life, which tells another
// process that closes the file that the log is still in use. Without it
// that process checkpoints and removes the log under the connection, and
// what the connection writes next is lost or leaves the file unreadable.
// The reader opens the file through SQLite's own file layer, which keeps a
// descriptor of a file open for as long as a connection of the process
// holds a lock on it; so reading never drops one. Never read or copy a
// database file of the program through a descriptor of its own.
class TDatabaseFileReader {
public:
    explicit TDatabaseFileReader(const QString& fileName);
    ~TDatabaseFileReader();
    TDatabaseFileReader(const TDatabaseFileReader&) = delete;
    TDatabaseFileReader& operator=(const TDatabaseFileReader&) = delete;

    // False when the file could not be opened for reading; Error() says why.
    bool IsOpen() const { return FFile != nullptr; }
    // The errno of the last failure; 0 for a file that ended before a read.
    int Error() const { return FError; }
    // The file's size now; -1 when it cannot be told.
    qint64 Size();
    // Reads count bytes at offset into data: false when the file ends
    // before them (Error() 0) or the read fails.
    bool Read(qint64 offset, char* data, qint64 count);
    // Puts what the file holds on the disk (fsync).
    bool Sync();

private:
    QByteArray FPath;
    void* FFile = nullptr;   // the sqlite3_file
    int FError = 0;
};

// Copies a database file that SQLite may hold open into the new file to
// (user-only), reading it as TDatabaseFileReader does. False, with errno
// set, when to exists already or a read or write fails; nothing is left at
// to then.
bool CopyDatabaseFile(const QString& from, const QString& to);

// Re-encrypts every page of the open database under the new key, keeping
// its cipher. Raises TSqlError when SQLCipher refuses; the database then
// still opens with its old key.
void RekeyDatabase(TSqlDatabase& db, const QByteArray& newKey);

// Frees what the encryption keeps for the calling thread (OpenSSL's error
// state and random generators, made again at its next use). A pooled
// thread calls it after each job: a Qt pool's thread frees that state only
// as its system thread ends, which may be after the pool said it had ended
// and the program has gone on to exit.
void ReleaseThreadCrypto();

} // namespace Platform
