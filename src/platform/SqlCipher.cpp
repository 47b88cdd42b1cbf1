#include "platform/SqlCipher.h"

#include "platform/Pbkdf2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace Platform {

namespace {

// Runs a statement of the transaction machinery; false (and the message)
// when it fails.
bool RunControl(sqlite3* db, const QByteArray& sql, QString* error = nullptr)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK && error)
        *error = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(err);
    return rc == SQLITE_OK;
}

QByteArray SavepointName(int level)
{
    return "daymark_tx_" + QByteArray::number(level);
}

// ---------------------------------------------------------------- derived keys
// SQLCipher turns the pass phrase into the page key with PBKDF2-HMAC-SHA1
// over the 16-byte salt that starts every database file (64,000 rounds in
// version 3, the key as long as the cipher's: 16 bytes for AES-128). That
// costs tens of milliseconds per open in SQLCipher (OpenSSL's PBKDF2), a
// few in our own loop (Pbkdf2.h), which gives the same bytes. The key is
// the same for every open of files with the same salt (a file and its
// copies), so it is derived once per pass phrase and salt and handed to
// SQLCipher in its raw form (x'<hex>'), which SQLCipher uses as it is; the
// HMAC key it derives from it as before. Should a raw key ever fail where
// the pass phrase works (a library with other defaults), raw keys are
// given up for the process.

constexpr int SaltBytes = 16;
constexpr int KdfIterations = 64000;
constexpr int KeyBytes = 16;

std::mutex DerivedKeysLock;
std::map<std::pair<QByteArray, QByteArray>, QByteArray> DerivedKeys;
std::atomic<bool> RawKeysWork{true};

// The salt of an existing database file; empty when it has none yet. Read
// through SQLite's file layer: the file may be open on other connections
// of the process (a merge holding its log), whose locks a descriptor of our
// own would drop when closed.
QByteArray FileSalt(const QString& fileName)
{
    TDatabaseFileReader reader(fileName);
    QByteArray salt(SaltBytes, '\0');
    return reader.IsOpen() && reader.Read(0, salt.data(), SaltBytes) ? salt : QByteArray();
}

// The raw-key form of the key for files with this salt.
QByteArray RawKey(const QByteArray& passPhrase, const QByteArray& salt)
{
    {
        const std::lock_guard<std::mutex> guard(DerivedKeysLock);
        const auto found = DerivedKeys.find({passPhrase, salt});
        if (found != DerivedKeys.end())
            return found->second;
    }
    // Derived outside the lock: two threads may both derive a new salt's
    // key, which only costs time.
    const QByteArray key = Pbkdf2HmacSha1(passPhrase, salt, KdfIterations, KeyBytes);
    if (key.size() != KeyBytes)
        return {};
    const QByteArray raw = "x'" + key.toHex() + "'";
    const std::lock_guard<std::mutex> guard(DerivedKeysLock);
    DerivedKeys.emplace(std::make_pair(passPhrase, salt), raw);
    return raw;
}

// ---------------------------------------------------------------- damage marks

struct TDamageMarks {
    std::mutex Lock;
    std::set<QString> Watched;
    // The first report of each damaged file, by its resolved path.
    std::map<QString, TSqlError> Marked;
    std::exception_ptr First;
    const void* ListenerOwner = nullptr;
    std::function<void(const TSqlError&)> Listener;
};

TDamageMarks& DamageMarks()
{
    static TDamageMarks marks;
    return marks;
}

// Set while any file is marked: a write asks for its file's mark only then.
std::atomic<bool> AnyDamage{false};

// A file's path with its links resolved (as given, made absolute, when it
// does not exist).
QString ResolvedPath(const QString& fileName)
{
    if (fileName.isEmpty())
        return {};
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The code of the first report of the file's damage; 0 when it is not
// marked.
int DamageCode(const QString& path)
{
    if (!AnyDamage.load(std::memory_order_acquire) || path.isEmpty())
        return 0;
    TDamageMarks& marks = DamageMarks();
    const std::lock_guard<std::mutex> guard(marks.Lock);
    const auto found = marks.Marked.find(path);
    return found == marks.Marked.end() ? 0 : found->second.Code();
}

// Marks a watched file whose damage SQLite reported, and tells the
// listener of its first report.
void NoteDamage(const QString& path, const TSqlError& error)
{
    if (!error.ReportsDamage() || path.isEmpty())
        return;
    TDamageMarks& marks = DamageMarks();
    const std::lock_guard<std::mutex> guard(marks.Lock);
    if (marks.Watched.count(path) == 0 || marks.Marked.count(path) != 0)
        return;
    marks.Marked.emplace(path, error);
    if (!marks.First)
        marks.First = std::make_exception_ptr(error);
    AnyDamage.store(true, std::memory_order_release);
    if (marks.Listener)
        marks.Listener(error);
}

} // namespace

void WatchForDamage(const QStringList& fileNames)
{
    TDamageMarks& marks = DamageMarks();
    const std::lock_guard<std::mutex> guard(marks.Lock);
    marks.Watched.clear();
    for (const QString& fileName : fileNames)
        marks.Watched.insert(ResolvedPath(fileName));
    marks.Marked.clear();
    marks.First = nullptr;
    AnyDamage.store(false, std::memory_order_release);
}

bool DamageMet()
{
    return AnyDamage.load(std::memory_order_acquire);
}

std::exception_ptr FirstDamage()
{
    TDamageMarks& marks = DamageMarks();
    const std::lock_guard<std::mutex> guard(marks.Lock);
    return marks.First;
}

void SetDamageListener(const void* owner, std::function<void(const TSqlError&)> listener)
{
    TDamageMarks& marks = DamageMarks();
    const std::lock_guard<std::mutex> guard(marks.Lock);
    if (listener) {
        marks.ListenerOwner = owner;
        marks.Listener = std::move(listener);
    } else if (marks.ListenerOwner == owner) {
        marks.ListenerOwner = nullptr;
        marks.Listener = nullptr;
    }
}

TSqlError::TSqlError(int code, const QString& message, const QString& sql, const QString& fileName)
    : std::runtime_error((message + (sql.isEmpty() ? QString() : QStringLiteral(" [") + sql + QLatin1Char(']'))).toStdString()),
      FCode(code), FMessage(message), FSql(sql), FFileName(fileName)
{
}

bool TSqlError::ReportsDamage() const
{
    // Extended codes carry the primary one in their low byte.
    const int primary = FCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool TSqlError::ReportsBusy() const
{
    const int primary = FCode & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

QString TSqlError::CodeText() const
{
    return QString::fromUtf8(sqlite3_errstr(FCode));
}

TSqlDatabase::~TSqlDatabase()
{
    Close();
}

void TSqlDatabase::Open(const QString& fileName, const QByteArray& key, bool create,
                        const std::vector<int>& pageSizes)
{
    // A raw key only for a file that has its salt already and a pass phrase
    // that is not a raw key itself.
    const QByteArray salt = RawKeysWork && !key.isEmpty() && !key.startsWith("x'") ? FileSalt(fileName) : QByteArray();
    const QByteArray raw = salt.isEmpty() ? QByteArray() : RawKey(key, salt);
    const std::vector<int> sizes = pageSizes.empty() ? std::vector<int>{0} : pageSizes;
    // The keys and page sizes tried before the last say nothing about the
    // file when they fail.
    FOpening = true;
    struct TOpeningEnds {
        bool& Opening;
        ~TOpeningEnds() { Opening = false; }
    } openingEnds{FOpening};
    OpenHandle(fileName, create);
    bool fresh = true;
    // Every page size with one key, each on a fresh handle; the last size's
    // error when none fits.
    const auto keyed = [&](const QByteArray& k) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (!fresh)
                OpenHandle(fileName, create);
            fresh = false;
            try {
                Key(k, sizes[i]);
                return;
            } catch (const TSqlError&) {
                if (i + 1 == sizes.size())
                    throw;
            }
        }
    };
    try {
        if (raw.isEmpty()) {
            keyed(key);
            return;
        }
        try {
            keyed(raw);
        } catch (const TSqlError&) {
            // The pass phrase decides; when it opens what the raw key did
            // not, raw keys are not to be trusted here.
            keyed(key);
            RawKeysWork = false;
            const std::lock_guard<std::mutex> guard(DerivedKeysLock);
            DerivedKeys.clear();
        }
    } catch (const TSqlError& e) {
        Close();
        const TSqlError failed(e.Code(), QStringLiteral("Cannot open database \"%1\": %2").arg(fileName, e.Message()),
                               {}, fileName);
        NoteDamage(ResolvedPath(fileName), failed);
        throw failed;
    }
}

TDatabaseFileReader::TDatabaseFileReader(const QString& fileName)
{
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs) {
        FError = ENOSYS;
        return;
    }
    // The name stays with the open file; SQLite's names end in more than one
    // NUL.
    FPath = QFile::encodeName(fileName) + QByteArray(3, '\0');
    auto* file = static_cast<sqlite3_file*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(vfs->szOsFile)));
    if (!file) {
        FError = ENOMEM;
        return;
    }
    std::memset(file, 0, static_cast<size_t>(vfs->szOsFile));
    // As a main database: only a main database's file shares what the layer
    // knows of the file's locks with the connections of the process (any
    // other kind is closed at once when it closes).
    int flags = 0;
    errno = 0;
    if (vfs->xOpen(vfs, FPath.constData(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) != SQLITE_OK) {
        FError = errno != 0 ? errno : EIO;
        // A file whose open failed has nothing to close, unless the layer
        // set its methods.
        if (file->pMethods)
            file->pMethods->xClose(file);
        sqlite3_free(file);
        return;
    }
    FFile = file;
}

TDatabaseFileReader::~TDatabaseFileReader()
{
    if (auto* file = static_cast<sqlite3_file*>(FFile)) {
        file->pMethods->xClose(file);
        sqlite3_free(file);
    }
}

qint64 TDatabaseFileReader::Size()
{
    auto* file = static_cast<sqlite3_file*>(FFile);
    sqlite3_int64 size = 0;
    errno = 0;
    if (!file || file->pMethods->xFileSize(file, &size) != SQLITE_OK) {
        FError = file ? (errno != 0 ? errno : EIO) : EBADF;
        return -1;
    }
    return size;
}

bool TDatabaseFileReader::Read(qint64 offset, char* data, qint64 count)
{
    auto* file = static_cast<sqlite3_file*>(FFile);
    if (!file) {
        FError = EBADF;
        return false;
    }
    // In pieces the layer takes (an int each).
    constexpr qint64 Piece = qint64(1) << 30;
    for (qint64 done = 0; done < count;) {
        const int length = static_cast<int>(std::min(Piece, count - done));
        errno = 0;
        const int rc = file->pMethods->xRead(file, data + done, length, offset + done);
        if (rc == SQLITE_IOERR_SHORT_READ) {
            FError = 0;
            return false;
        }
        if (rc != SQLITE_OK) {
            FError = errno != 0 ? errno : EIO;
            return false;
        }
        done += length;
    }
    return true;
}

bool TDatabaseFileReader::Sync()
{
    auto* file = static_cast<sqlite3_file*>(FFile);
    errno = 0;
    if (!file || file->pMethods->xSync(file, SQLITE_SYNC_FULL) != SQLITE_OK) {
        FError = file ? (errno != 0 ? errno : EIO) : EBADF;
        return false;
    }
    return true;
}

bool CopyDatabaseFile(const QString& from, const QString& to)
{
    TDatabaseFileReader reader(from);
    if (!reader.IsOpen()) {
        errno = reader.Error();
        return false;
    }
    const QByteArray target = QFile::encodeName(to);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    int error = 0;
    const qint64 size = reader.Size();
    if (size < 0)
        error = reader.Error();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; error == 0 && done < size;) {
        const qint64 length = std::min<qint64>(buffer.size(), size - done);
        if (!reader.Read(done, buffer.data(), length)) {
            // A file that shrank while it was copied is no copy of it.
            error = reader.Error() != 0 ? reader.Error() : EIO;
            break;
        }
        for (qint64 written = 0; written < length;) {
            const ssize_t n = ::write(fd, buffer.constData() + written, static_cast<size_t>(length - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                break;
            }
            written += n;
        }
        done += length;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(target.constData());
        errno = error;
        return false;
    }
    return true;
}

bool TSqlDatabase::RawKeysInUse()
{
    return RawKeysWork;
}

void TSqlDatabase::DeriveKeys(const QStringList& fileNames, const QByteArray& key)
{
    if (!RawKeysWork || key.isEmpty() || key.startsWith("x'"))
        return;
    std::set<QByteArray> salts;
    for (const QString& fileName : fileNames) {
        const QByteArray salt = FileSalt(fileName);
        if (salt.isEmpty())
            continue;
        const std::lock_guard<std::mutex> guard(DerivedKeysLock);
        if (DerivedKeys.find({key, salt}) == DerivedKeys.end())
            salts.insert(salt);
    }
    if (salts.size() < 2) {
        for (const QByteArray& salt : salts)
            RawKey(key, salt);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(salts.size());
    try {
        for (const QByteArray& salt : salts) {
            threads.emplace_back([&key, salt] { RawKey(key, salt); });
            ::pthread_setname_np(threads.back().native_handle(), "SqlCipherKey");
        }
    } catch (const std::system_error&) {
        // No thread to be had: the opens derive what is missing.
    }
    for (std::thread& thread : threads)
        thread.join();
}

void TSqlDatabase::OpenHandle(const QString& fileName, bool create)
{
    Close();
    const QByteArray path = fileName.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw TSqlError(rc, QStringLiteral("Cannot open database \"%1\": %2").arg(fileName, msg), {}, fileName);
    }
    FDb = db;
    FFileName = fileName;
    FFilePath = ResolvedPath(fileName);
    ++FOpenSerial;
    sqlite3_busy_timeout(FDb, 5000);
    // The last guard of a damaged file: a commit into it becomes a rollback.
    sqlite3_commit_hook(FDb, &TSqlDatabase::RefuseDamagedCommit, this);
}

int TSqlDatabase::RefuseDamagedCommit(void* database)
{
    return DamageCode(static_cast<const TSqlDatabase*>(database)->FFilePath) != 0 ? 1 : 0;
}

void TSqlDatabase::Raise(int code, const QString& message, const QString& sql) const
{
    // A page whose check (its HMAC) fails puts the connection's pages into
    // an error state: SQLite then answers the bare SQLITE_ERROR with its
    // own text for the code, which no statement of ours fails with
    // otherwise (their errors carry their own messages). That is the file's
    // damage as much as SQLITE_CORRUPT is, and is told as such.
    if (code == SQLITE_ERROR && message == QString::fromUtf8(sqlite3_errstr(SQLITE_ERROR)))
        code = SQLITE_CORRUPT;
    const TSqlError error(code, message, sql, FFileName);
    if (!FOpening)
        NoteDamage(FFilePath, error);
    throw error;
}

void TSqlDatabase::RefuseWriteWhenDamaged(const QString& sql) const
{
    if (const int code = DamageCode(FFilePath))
        throw TSqlError(code, QStringLiteral("Database \"%1\" was found damaged; nothing more is written to it").arg(FFileName),
                        sql, FFileName);
}

void TSqlDatabase::Key(const QByteArray& key, int pageSize)
{
    const int rc = sqlite3_key(FDb, key.constData(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK) {
        // SQLCipher refuses a key (an empty one) without a message of its
        // own: SQLite's would say "not an error".
        QString message = QString::fromUtf8(sqlite3_errmsg(FDb));
        if (sqlite3_errcode(FDb) == SQLITE_OK)
            message = key.isEmpty() ? QStringLiteral("the key is empty") : QStringLiteral("SQLCipher refused the key");
        Raise(rc, message);
    }
    // The cipher and the page size have to be chosen before the first page
    // is read.
    ExecScript(QStringLiteral("PRAGMA cipher = '%1';").arg(QLatin1String(DefaultCipher)));
    if (pageSize > 0)
        ExecScript(QStringLiteral("PRAGMA cipher_page_size = %1;").arg(pageSize));
    // Reading the schema proves the key: a wrong key or a file that is not a
    // database fails with SQLITE_NOTADB here.
    ExecScript(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
    // What is freed is zeroed, not left on the page.
    ExecScript(QStringLiteral("PRAGMA secure_delete = ON;"));
}

void TSqlDatabase::Close()
{
    for (TSqlStatement* st : FStatements) {
        sqlite3_finalize(st->FStmt);
        st->FStmt = nullptr;
        st->FDb = nullptr;
        st->FRunning = false;
    }
    FStatements.clear();
    if (FDb) {
        // Closing ends any open transaction without committing it.
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
    FFileName.clear();
    FFilePath.clear();
    FTransactionDepth = 0;
}

bool TSqlDatabase::IsReadOnly() const
{
    return FDb && sqlite3_db_readonly(FDb, "main") == 1;
}

bool TSqlDatabase::InTransaction() const
{
    return FDb && sqlite3_get_autocommit(FDb) == 0;
}

void TSqlDatabase::SetBusyTimeout(int AMilliseconds)
{
    if (FDb)
        sqlite3_busy_timeout(FDb, std::max(0, AMilliseconds));
}

void TSqlDatabase::ExecScript(const QString& sql)
{
    if (!FDb)
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("Database is not open"), sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(FDb, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        // A write of the script refused at its commit.
        RefuseWriteWhenDamaged(sql);
        Raise(rc, msg, sql);
    }
}

QStringList TSqlDatabase::TableNames()
{
    QStringList names;
    TSqlStatement st(*this, QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    while (st.Step())
        names << st.ColumnText(0);
    return names;
}

void TSqlDatabase::QuickCheck()
{
    TSqlStatement check(*this, QStringLiteral("PRAGMA quick_check"));
    const QString verdict = check.Step() ? check.ColumnText(0) : QString();
    if (verdict != QLatin1String("ok"))
        Raise(SQLITE_CORRUPT, QStringLiteral("The quick check of \"%1\" found it damaged: %2").arg(FFileName, verdict),
              check.Sql());
}

qint64 TSqlDatabase::LastInsertRowId() const
{
    return FDb ? sqlite3_last_insert_rowid(FDb) : 0;
}

int TSqlDatabase::Changes() const
{
    return FDb ? sqlite3_changes(FDb) : 0;
}

TSqlStatement::TSqlStatement(TSqlDatabase& db, const QString& sql)
    : FSql(sql)
{
    if (!db.IsOpen())
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("Database is not open"), sql);
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db.Handle(), text.constData(), static_cast<int>(text.size()), &FStmt, &tail);
    if (rc != SQLITE_OK)
        db.Raise(rc, QString::fromUtf8(sqlite3_errmsg(db.Handle())), sql);
    if (!FStmt)
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("Empty statement"), sql);
    // What follows the statement may only be blanks, semicolons and
    // comments. SQLite's own tokenizer decides: preparing such a rest gives
    // no statement.
    const char* end = text.constData() + text.size();
    while (tail && tail < end) {
        sqlite3_stmt* extra = nullptr;
        const char* next = nullptr;
        const int rest = sqlite3_prepare_v2(db.Handle(), tail, static_cast<int>(end - tail), &extra, &next);
        sqlite3_finalize(extra);
        if (rest != SQLITE_OK || extra || next == tail) {
            sqlite3_finalize(FStmt);
            FStmt = nullptr;
            throw TSqlError(SQLITE_MISUSE, QStringLiteral("Only one statement may be prepared at a time"), sql);
        }
        tail = next;
    }
    FUnbound = sqlite3_bind_parameter_count(FStmt);
    FBound.assign(static_cast<size_t>(FUnbound) + 1, false);
    FDb = &db;
    db.FStatements.push_back(this);
}

TSqlStatement::~TSqlStatement()
{
    Release();
}

void TSqlStatement::Release()
{
    if (FDb) {
        auto& list = FDb->FStatements;
        list.erase(std::find(list.begin(), list.end(), this));
        FDb = nullptr;
    }
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
}

TSqlStatement::TSqlStatement(TSqlStatement&& other) noexcept
    : FDb(std::exchange(other.FDb, nullptr)), FStmt(std::exchange(other.FStmt, nullptr)), FSql(std::move(other.FSql)),
      FBound(std::move(other.FBound)), FUnbound(other.FUnbound), FRunning(other.FRunning)
{
    if (FDb)
        *std::find(FDb->FStatements.begin(), FDb->FStatements.end(), &other) = this;
}

TSqlStatement& TSqlStatement::operator=(TSqlStatement&& other) noexcept
{
    if (this != &other) {
        Release();
        FDb = std::exchange(other.FDb, nullptr);
        FStmt = std::exchange(other.FStmt, nullptr);
        FSql = std::move(other.FSql);
        FBound = std::move(other.FBound);
        FUnbound = other.FUnbound;
        FRunning = other.FRunning;
        if (FDb)
            *std::find(FDb->FStatements.begin(), FDb->FStatements.end(), &other) = this;
    }
    return *this;
}

void TSqlStatement::CheckLive() const
{
    if (!FStmt)
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("The database of this statement was closed"), FSql);
}

void TSqlStatement::Check(int rc) const
{
    if (rc == SQLITE_OK)
        return;
    const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(FStmt)));
    if (FDb)
        FDb->Raise(rc, message, FSql);
    throw TSqlError(rc, message, FSql);
}

int TSqlStatement::ParameterCount() const
{
    return FStmt ? sqlite3_bind_parameter_count(FStmt) : 0;
}

int TSqlStatement::ParameterIndex(const QString& name) const
{
    // Accept the name with or without its prefix character.
    const QByteArray key = name.toUtf8();
    int index = 0;
    if (!key.isEmpty() && (key[0] == ':' || key[0] == '@' || key[0] == '$')) {
        index = sqlite3_bind_parameter_index(FStmt, key.constData());
    } else {
        for (const char prefix : {':', '@', '$'}) {
            index = sqlite3_bind_parameter_index(FStmt, (QByteArray(1, prefix) + key).constData());
            if (index > 0)
                break;
        }
    }
    if (index <= 0)
        throw TSqlError(SQLITE_RANGE, QStringLiteral("No parameter named %1").arg(name), FSql);
    return index;
}

void TSqlStatement::BeginBind(int index)
{
    CheckLive();
    if (index < 1 || index >= static_cast<int>(FBound.size()))
        throw TSqlError(SQLITE_RANGE, QStringLiteral("No parameter %1").arg(index), FSql);
    if (FRunning) {
        // SQLite refuses to bind in the middle of a run; start it again.
        sqlite3_reset(FStmt);
        FRunning = false;
    }
}

void TSqlStatement::EndBind(int index, int rc)
{
    Check(rc);
    if (!FBound[static_cast<size_t>(index)]) {
        FBound[static_cast<size_t>(index)] = true;
        --FUnbound;
    }
}

void TSqlStatement::BindNull(int index)
{
    BeginBind(index);
    EndBind(index, sqlite3_bind_null(FStmt, index));
}

void TSqlStatement::BindInt64(int index, qint64 value)
{
    BeginBind(index);
    EndBind(index, sqlite3_bind_int64(FStmt, index, value));
}

void TSqlStatement::BindDouble(int index, double value)
{
    BeginBind(index);
    EndBind(index, sqlite3_bind_double(FStmt, index, value));
}

void TSqlStatement::BindText(int index, const QString& value)
{
    BeginBind(index);
    const QByteArray text = value.toUtf8();
    EndBind(index, sqlite3_bind_text64(FStmt, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8));
}

void TSqlStatement::BindTextBytes(int index, const QByteArray& value)
{
    BeginBind(index);
    // An empty text is a text, not NULL.
    EndBind(index, sqlite3_bind_text64(FStmt, index, value.isNull() ? "" : value.constData(),
                                       static_cast<sqlite3_uint64>(value.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void TSqlStatement::BindTextBytesNoCopy(int index, QByteArrayView value)
{
    BeginBind(index);
    EndBind(index, sqlite3_bind_text64(FStmt, index, value.isNull() ? "" : value.data(),
                                       static_cast<sqlite3_uint64>(value.size()), SQLITE_STATIC, SQLITE_UTF8));
}

void TSqlStatement::BindBlob(int index, const QByteArray& value)
{
    BeginBind(index);
    EndBind(index, sqlite3_bind_blob64(FStmt, index, value.constData(), static_cast<sqlite3_uint64>(value.size()),
                                       SQLITE_TRANSIENT));
}

void TSqlStatement::Bind(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        BindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        BindInt64(index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        BindInt64(index, value.toLongLong());
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        if (n > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            throw TSqlError(SQLITE_RANGE,
                            QStringLiteral("Value %1 of parameter %2 is beyond the 64-bit integer range").arg(n).arg(index),
                            FSql);
        BindInt64(index, static_cast<qint64>(n));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        BindDouble(index, value.toDouble());
        break;
    case QMetaType::QString:
        BindText(index, *static_cast<const QString*>(value.constData()));
        break;
    case QMetaType::QByteArray:
        BindBlob(index, *static_cast<const QByteArray*>(value.constData()));
        break;
    default: {
        CheckLive();
        const char* name = sqlite3_bind_parameter_name(FStmt, index);
        throw TSqlError(SQLITE_MISMATCH,
                        QStringLiteral("Cannot store a value of type %1 in parameter %2")
                            .arg(QLatin1String(value.metaType().name()),
                                 name ? QString::fromUtf8(name) : QString::number(index)),
                        FSql);
    }
    }
}

void TSqlStatement::Bind(const QString& name, const QVariant& value)
{
    Bind(ParameterIndex(name), value);
}

void TSqlStatement::BindAll(const QVariantMap& named)
{
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        Bind(it.key(), it.value());
}

void TSqlStatement::BindAll(const QVariantList& positional)
{
    for (int i = 0; i < positional.size(); ++i)
        Bind(i + 1, positional.at(i));
}

void TSqlStatement::CheckAllBound() const
{
    if (FUnbound == 0)
        return;
    for (int i = 1; i < static_cast<int>(FBound.size()); ++i) {
        if (FBound[static_cast<size_t>(i)])
            continue;
        const char* name = sqlite3_bind_parameter_name(FStmt, i);
        throw TSqlError(SQLITE_RANGE,
                        QStringLiteral("Parameter %1 is not bound")
                            .arg(name ? QString::fromUtf8(name) : QStringLiteral("?%1").arg(i)),
                        FSql);
    }
}

bool TSqlStatement::Step()
{
    CheckLive();
    if (!FRunning) {
        CheckAllBound();
        if (!sqlite3_stmt_readonly(FStmt))
            FDb->RefuseWriteWhenDamaged(FSql);
    }
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) {
        FRunning = true;
        return true;
    }
    FRunning = false;
    if (rc == SQLITE_DONE)
        return false;
    const QString msg = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(FStmt)));
    sqlite3_reset(FStmt);
    // A write refused at its commit.
    if (!sqlite3_stmt_readonly(FStmt))
        FDb->RefuseWriteWhenDamaged(FSql);
    FDb->Raise(rc, msg, FSql);
}

TSqlConnectionLock::TSqlConnectionLock(const TSqlStatement& statement)
{
    if (statement.FStmt) {
        FMutex = sqlite3_db_mutex(sqlite3_db_handle(statement.FStmt));
        sqlite3_mutex_enter(FMutex);
    }
}

TSqlConnectionLock::~TSqlConnectionLock()
{
    sqlite3_mutex_leave(FMutex);
}

int TSqlStatement::Execute()
{
    CheckLive();
    sqlite3* db = sqlite3_db_handle(FStmt);
    if (FRunning) {
        sqlite3_reset(FStmt);
        FRunning = false;
    }
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE,
    // so a statement of another kind would report its predecessor's count;
    // the running total tells whether this run changed anything at all.
    const int totalBefore = sqlite3_total_changes(db);
    while (Step()) {
    }
    const int changed = sqlite3_total_changes(db) != totalBefore ? sqlite3_changes(db) : 0;
    // Keeps the bindings: the statement can run again at once.
    sqlite3_reset(FStmt);
    return changed;
}

void TSqlStatement::Reset()
{
    CheckLive();
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
    std::fill(FBound.begin(), FBound.end(), false);
    FUnbound = static_cast<int>(FBound.size()) - 1;
    FRunning = false;
}

TSqlStatementReset::~TSqlStatementReset()
{
    try {
        FStatement.Reset();
    } catch (...) {
    }
}

int TSqlStatement::ColumnCount() const
{
    return FStmt ? sqlite3_column_count(FStmt) : 0;
}

QString TSqlStatement::ColumnName(int i) const
{
    return FStmt ? QString::fromUtf8(sqlite3_column_name(FStmt, i)) : QString();
}

QString TSqlStatement::ColumnDeclType(int i) const
{
    const char* type = FStmt ? sqlite3_column_decltype(FStmt, i) : nullptr;
    return type ? QString::fromUtf8(type) : QString();
}

QVariant TSqlStatement::ColumnValue(int i) const
{
    switch (sqlite3_column_type(FStmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(FStmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(FStmt, i));
    case SQLITE_TEXT:
        return QVariant(ColumnText(i));
    case SQLITE_BLOB:
        return QVariant(ColumnBlob(i));
    default:
        return QVariant();
    }
}

int TSqlStatement::ColumnType(int i) const
{
    return sqlite3_column_type(FStmt, i);
}

qint64 TSqlStatement::ColumnInt64(int i) const
{
    return sqlite3_column_int64(FStmt, i);
}

double TSqlStatement::ColumnDouble(int i) const
{
    return sqlite3_column_double(FStmt, i);
}

QString TSqlStatement::ColumnText(int i) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(FStmt, i)) : QString();
}

QByteArray TSqlStatement::ColumnTextBytes(int i) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
    return text ? QByteArray(text, sqlite3_column_bytes(FStmt, i)) : QByteArray();
}

QByteArrayView TSqlStatement::ColumnTextView(int i) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
    return text ? QByteArrayView(text, sqlite3_column_bytes(FStmt, i)) : QByteArrayView();
}

QByteArray TSqlStatement::ColumnBlob(int i) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(FStmt, i));
    return data ? QByteArray(data, sqlite3_column_bytes(FStmt, i)) : QByteArray();
}

int TSqlStatement::ColumnBytes(int i) const
{
    return sqlite3_column_bytes(FStmt, i);
}

TSqlCell TSqlStatement::Cell(int i) const
{
    return TSqlCell(sqlite3_column_value(FStmt, i));
}

int TSqlCell::Type() const
{
    return sqlite3_value_type(static_cast<sqlite3_value*>(FValue));
}

qint64 TSqlCell::Int64() const
{
    return sqlite3_value_int64(static_cast<sqlite3_value*>(FValue));
}

double TSqlCell::Double() const
{
    return sqlite3_value_double(static_cast<sqlite3_value*>(FValue));
}

QString TSqlCell::Text() const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(static_cast<sqlite3_value*>(FValue)));
    return text ? QString::fromUtf8(text, sqlite3_value_bytes(static_cast<sqlite3_value*>(FValue))) : QString();
}

QByteArray TSqlCell::Blob() const
{
    const auto* data = static_cast<const char*>(sqlite3_value_blob(static_cast<sqlite3_value*>(FValue)));
    return data ? QByteArray(data, sqlite3_value_bytes(static_cast<sqlite3_value*>(FValue))) : QByteArray();
}

TSqlTransaction::TSqlTransaction(TSqlDatabase& db)
    : FDb(db), FOpenSerial(db.FOpenSerial), FLevel(db.FTransactionDepth + 1)
{
    if (!db.IsOpen())
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("Database is not open"));
    QString error;
    // Inside an open transaction a savepoint gives the same all-or-nothing
    // promise for this scope's work.
    FSavepoint = db.InTransaction();
    db.RefuseWriteWhenDamaged({});
    const QByteArray begin = FSavepoint ? "SAVEPOINT " + SavepointName(FLevel) : QByteArray("BEGIN IMMEDIATE");
    if (!RunControl(db.Handle(), begin, &error))
        db.Raise(sqlite3_errcode(db.Handle()),
                 QStringLiteral("Cannot begin a transaction on \"%1\": %2").arg(db.FileName(), error));
    db.FTransactionDepth = FLevel;
}

TSqlTransaction::~TSqlTransaction()
{
    if (FActive)
        Finish(false);
}

void TSqlTransaction::Commit()
{
    if (!FActive)
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("The transaction has already ended"));
    if (FDb.FTransactionDepth != FLevel)
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("An inner transaction of \"%1\" is still open").arg(FDb.FileName()));
    Finish(true);
}

void TSqlTransaction::Rollback()
{
    if (FActive)
        Finish(false);
}

void TSqlTransaction::Finish(bool commit)
{
    sqlite3* db = FDb.Handle();
    // A closed (or closed and reopened) connection has nothing left of
    // this transaction: closing rolled it back.
    if (!db || FDb.FOpenSerial != FOpenSerial || FDb.FTransactionDepth < FLevel) {
        FActive = false;
        if (commit)
            throw TSqlError(SQLITE_MISUSE, QStringLiteral("The database was closed before the transaction committed; "
                                                          "its work was rolled back"));
        return;
    }
    const QByteArray name = SavepointName(FLevel);
    if (commit) {
        QString error;
        if (!RunControl(db, FSavepoint ? "RELEASE " + name : QByteArray("COMMIT"), &error)) {
            // The commit of a file marked damaged meanwhile is refused.
            FDb.RefuseWriteWhenDamaged({});
            FDb.Raise(sqlite3_errcode(db),
                      QStringLiteral("Cannot commit the transaction on \"%1\": %2").arg(FDb.FileName(), error));
        }
    } else if (FSavepoint) {
        // Nothing to undo when SQLite already rolled the whole transaction
        // back by itself (after a full disk, for example).
        if (FDb.InTransaction()) {
            RunControl(db, "ROLLBACK TO " + name);
            RunControl(db, "RELEASE " + name);
        }
    } else {
        RunControl(db, "ROLLBACK");
    }
    FActive = false;
    FDb.FTransactionDepth = FLevel - 1;
}

} // namespace Platform

namespace Platform {

void RekeyDatabase(TSqlDatabase& db, const QByteArray& newKey)
{
    if (!db.IsOpen())
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("Database is not open"));
    const int rc = sqlite3_rekey(db.Handle(), newKey.constData(), static_cast<int>(newKey.size()));
    if (rc != SQLITE_OK)
        throw TSqlError(rc, QStringLiteral("Cannot change the key of database \"%1\": %2")
                                .arg(db.FileName(), QString::fromUtf8(sqlite3_errmsg(db.Handle()))));
}

void ReleaseThreadCrypto()
{
    OPENSSL_thread_stop();
}

} // namespace Platform
