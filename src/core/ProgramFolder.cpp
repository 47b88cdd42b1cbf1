#include "core/ProgramFolder.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/FileTools.h"
#include "core/TextTools.h"
#include "platform/SqlCipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t PrivateFolderMode = 0700;
constexpr mode_t PrivateFileMode = 0600;

// How long a start waits for another start's install before it gives up.
constexpr qint64 LockWaitMs = 60000;

// Names an install leaves behind when it is killed: the temporary folder
// beside a new folder, the one inside an existing empty folder, and the
// mark of a temporary folder that was built completely. The six characters
// after the prefix are mkdtemp's.
QString BesidePrefix(const QString& name)
{
    return QLatin1Char('.') + name + QStringLiteral(".install-");
}
const QString InsidePrefix = QStringLiteral(".install-");
const QString BuiltMark = QStringLiteral(".built");

QString LockFileName(const QString& name)
{
    return QLatin1Char('.') + name + QStringLiteral(".install.lock");
}

bool IsTemporaryName(const QString& entry, const QString& prefix)
{
    return entry.size() == prefix.size() + 6 && entry.startsWith(prefix);
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

QString SystemError()
{
    return qt_error_string(errno);
}

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString Join(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

// The entry itself, links not followed.
bool LStat(const QString& path, struct stat& st)
{
    return ::lstat(Native(path).constData(), &st) == 0;
}

bool IsRealFolder(const QString& path)
{
    struct stat st = {};
    return LStat(path, st) && S_ISDIR(st.st_mode);
}

bool EntryExists(const QString& path)
{
    struct stat st = {};
    return LStat(path, st);
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Makes a folder of our own: user-only whatever the umask.
bool MakePrivateFolder(const QString& path)
{
    const QByteArray native = Native(path);
    return ::mkdir(native.constData(), PrivateFolderMode) == 0 && ::chmod(native.constData(), PrivateFolderMode) == 0;
}

// Makes the missing folders of the path, user-only; existing ones keep
// their mode.
bool MakeMissingFolders(const QString& path, QString* error)
{
    if (!MakePrivatePath(path))
        return Fail(error, QStringLiteral("Cannot create the folder \"%1\": %2").arg(path, SystemError()));
    return true;
}

// The program folder holds the databases and the settings of one user: it
// must be that user's own, and closed to everybody else. A folder of
// another user is refused; one of ours that others may enter (made by hand,
// or given as home while it was empty) is closed.
bool SealProgramFolder(const QString& target, QString* error)
{
    struct stat st = {};
    if (!LStat(target, st))
        return Fail(error, QStringLiteral("Cannot read the folder \"%1\": %2").arg(target, SystemError()));
    if (st.st_uid != ::getuid())
        return Fail(error, QStringLiteral("The folder \"%1\" belongs to another user").arg(target));
    if ((st.st_mode & 07777) != PrivateFolderMode && ::chmod(Native(target).constData(), PrivateFolderMode) != 0)
        return Fail(error, QStringLiteral("Cannot make the folder \"%1\" private: %2").arg(target, SystemError()));
    return true;
}

void SyncFolder(const QString& path)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies a file to a new file of mode 0600, on disk when it returns.
bool CopyPrivateFile(const QString& from, const QString& to, QString* error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("Cannot read the shipped file \"%1\": %2").arg(from, source.errorString()));
    const QByteArray native = Native(to);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PrivateFileMode);
    if (fd < 0)
        return Fail(error, QStringLiteral("Cannot create \"%1\": %2").arg(to, SystemError()));
    bool ok = ::fchmod(fd, PrivateFileMode) == 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (ok) {
        const qint64 read = source.read(buffer.data(), buffer.size());
        if (read <= 0) {
            ok = read == 0;
            break;
        }
        ok = WriteAll(fd, buffer.constData(), read);
    }
    ok = ok && ::fsync(fd) == 0;
    const QString reason = SystemError();
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        return Fail(error, QStringLiteral("Cannot copy \"%1\" to \"%2\": %3").arg(from, to, reason));
    return true;
}

// Renames without replacing anything. Where the file system cannot promise
// that, a plain rename replaces at most an empty folder.
bool RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray a = Native(from);
    const QByteArray b = Native(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return ::rename(a.constData(), b.constData()) == 0;
}

void Report(const TInstallHooks& hooks, const QString& step)
{
    if (hooks.Step)
        hooks.Step(step);
}

// The install lock: an flock() on a file beside the program folder. A
// killed holder releases it with its last descriptor, so the lock never goes
// stale. The holder removes the file before it lets go; a waiter that then
// gets the lock on the removed file tries again on a new one.
class TInstallLock {
public:
    TInstallLock() = default;
    ~TInstallLock() { Release(); }
    TInstallLock(const TInstallLock&) = delete;
    TInstallLock& operator=(const TInstallLock&) = delete;

    // Waits for the lock unless wait is false (then false at once when it is
    // held).
    bool Acquire(const QString& path, const std::function<void()>& busy, QString* error, bool wait = true)
    {
        FPath = Native(path);
        QElapsedTimer waited;
        waited.start();
        bool reported = false;
        for (;;) {
            const int fd = ::open(FPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, PrivateFileMode);
            if (fd < 0)
                return Fail(error, QStringLiteral("Cannot create the lock file \"%1\": %2").arg(path, SystemError()));
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                struct stat held = {};
                struct stat named = {};
                if (::fstat(fd, &held) == 0 && ::stat(FPath.constData(), &named) == 0 && held.st_dev == named.st_dev
                    && held.st_ino == named.st_ino) {
                    FFd = fd;
                    return true;
                }
                ::close(fd);
                continue;
            }
            const int reason = errno;
            ::close(fd);
            if (reason != EWOULDBLOCK && reason != EINTR)
                return Fail(error, QStringLiteral("Cannot lock \"%1\": %2").arg(path, qt_error_string(reason)));
            if (!wait)
                return false;
            if (!reported) {
                reported = true;
                if (busy)
                    busy();
            }
            if (waited.elapsed() > LockWaitMs)
                return Fail(error, QStringLiteral("Another start of the program is still installing its folder "
                                                  "(lock file \"%1\")").arg(path));
            QThread::msleep(20);
        }
    }

    void Release()
    {
        if (FFd < 0)
            return;
        ::unlink(FPath.constData());
        ::close(FFd);
        FFd = -1;
    }

private:
    QByteArray FPath;
    int FFd = -1;
};

// A temporary folder this install made (mode 0700); removed with its
// contents when the install leaves it behind, unless it was put in place.
class TTemporaryFolder {
public:
    TTemporaryFolder() = default;
    ~TTemporaryFolder()
    {
        if (!FPath.isEmpty())
            QDir(FPath).removeRecursively();
    }
    TTemporaryFolder(const TTemporaryFolder&) = delete;
    TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;

    bool Create(const QString& prefix, QString* error)
    {
        QByteArray pattern = Native(prefix + QStringLiteral("XXXXXX"));
        if (!::mkdtemp(pattern.data()) || ::chmod(pattern.constData(), PrivateFolderMode) != 0)
            return Fail(error, QStringLiteral("Cannot create the temporary folder \"%1\": %2")
                                   .arg(QFile::decodeName(pattern), SystemError()));
        FPath = QFile::decodeName(pattern);
        return true;
    }
    const QString& Path() const { return FPath; }
    // The folder was put in place under another name, or must stay for the
    // next start to finish.
    void Keep() { FPath.clear(); }

private:
    QString FPath;
};

// Copies the required files into the folder, re-keys the databases when
// the key setting is not the shipped key and puts everything on disk.
bool Build(const QString& folder, const QString& shippedFolder, const TInstallHooks& hooks, QString* error)
{
    QStringList folders{folder};
    for (const QString& file : RequiredFiles()) {
        QString sub = folder;
        const QStringList parts = file.split(QLatin1Char('/'));
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            sub = Join(sub, parts.at(i));
            if (folders.contains(sub))
                continue;
            if (!MakePrivateFolder(sub))
                return Fail(error, QStringLiteral("Cannot create the folder \"%1\": %2").arg(sub, SystemError()));
            folders << sub;
        }
        if (!CopyPrivateFile(Join(shippedFolder, file), Join(folder, file), error))
            return false;
        Report(hooks, QStringLiteral("copy ") + file);
    }

    const QByteArray key = TDMSQLite::DatabaseKey();
    const QByteArray shippedKey = TDMSQLite::DefaultDatabaseKey();
    if (key != shippedKey) {
        for (const QString& file : RequiredFiles()) {
            if (!file.endsWith(QLatin1String(".db")))
                continue;
            const QString path = Join(folder, file);
            try {
                Platform::TSqlDatabase db;
                db.Open(path, shippedKey);
                Platform::RekeyDatabase(db, key);
                db.Close();
            } catch (const Platform::TSqlError& e) {
                return Fail(error, QStringLiteral("Cannot set the database key of \"%1\": %2").arg(path, e.Message()));
            }
            ::chmod(Native(path).constData(), PrivateFileMode);
            Report(hooks, QStringLiteral("rekey ") + file);
        }
    }
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        SyncFolder(*it);
    return true;
}

// Moves the entries of a built temporary folder into the program folder;
// names the folder already holds are left as they are.
bool MoveEntriesIn(const QString& temporary, const QString& target, const TInstallHooks& hooks, QString* error)
{
    for (const QString& entry : Entries(temporary)) {
        if (entry == BuiltMark || EntryExists(Join(target, entry)))
            continue;
        if (!RenameNoReplace(Join(temporary, entry), Join(target, entry)))
            return Fail(error, QStringLiteral("Cannot move \"%1\" into \"%2\": %3")
                                   .arg(Join(temporary, entry), target, SystemError()));
        Report(hooks, QStringLiteral("placed ") + entry);
    }
    SyncFolder(target);
    return true;
}

enum class TFolderState { Missing, NotAFolder, Empty, Unfinished, Installed };

TFolderState Inspect(const QString& target)
{
    struct stat st = {};
    if (!LStat(target, st))
        return errno == ENOENT ? TFolderState::Missing : TFolderState::NotAFolder;
    if (!S_ISDIR(st.st_mode))
        return TFolderState::NotAFolder;
    const QStringList entries = Entries(target);
    for (const QString& entry : entries)
        if (IsTemporaryName(entry, InsidePrefix))
            return TFolderState::Unfinished;
    return entries.isEmpty() ? TFolderState::Empty : TFolderState::Installed;
}

// Removes the temporary folders a killed install left beside the program
// folder. Called under the install lock: no live install owns them.
void RemoveStrays(const QString& parent, const QString& name)
{
    for (const QString& entry : Entries(parent))
        if (IsTemporaryName(entry, BesidePrefix(name)) && IsRealFolder(Join(parent, entry)))
            QDir(Join(parent, entry)).removeRecursively();
}

// Finishes (when it was built completely) or removes what a killed install
// into an existing folder left inside it. Called under the install lock.
void RecoverInside(const QString& target, const TInstallHooks& hooks)
{
    for (const QString& entry : Entries(target)) {
        const QString path = Join(target, entry);
        if (!IsTemporaryName(entry, InsidePrefix) || !IsRealFolder(path))
            continue;
        if (EntryExists(Join(path, BuiltMark)) && !MoveEntriesIn(path, target, hooks, nullptr))
            continue;
        QDir(path).removeRecursively();
    }
}

bool InstallBeside(const QString& target, const QString& shippedFolder, const TInstallHooks& hooks, QString* error)
{
    const QFileInfo info(target);
    TTemporaryFolder temporary;
    if (!temporary.Create(Join(info.path(), BesidePrefix(info.fileName())), error)
        || !Build(temporary.Path(), shippedFolder, hooks, error))
        return false;
    Report(hooks, QStringLiteral("built"));
    if (!RenameNoReplace(temporary.Path(), target)) {
        const QString reason = SystemError();
        // Someone who does not share our lock (another user) got there first.
        if (Inspect(target) == TFolderState::Installed)
            return true;
        return Fail(error, QStringLiteral("Cannot create the folder \"%1\": %2").arg(target, reason));
    }
    temporary.Keep();
    SyncFolder(info.path());
    Report(hooks, QStringLiteral("placed"));
    return true;
}

bool InstallInside(const QString& target, const QString& shippedFolder, const TInstallHooks& hooks, QString* error)
{
    TTemporaryFolder temporary;
    if (!temporary.Create(Join(target, InsidePrefix), error) || !Build(temporary.Path(), shippedFolder, hooks, error))
        return false;
    const QString mark = Join(temporary.Path(), BuiltMark);
    const int fd = ::open(Native(mark).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, PrivateFileMode);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString reason = SystemError();
        if (fd >= 0)
            ::close(fd);
        return Fail(error, QStringLiteral("Cannot create \"%1\": %2").arg(mark, reason));
    }
    ::close(fd);
    SyncFolder(temporary.Path());
    Report(hooks, QStringLiteral("built"));
    if (!MoveEntriesIn(temporary.Path(), target, hooks, error)) {
        // Built completely: the next start moves in what is still missing.
        temporary.Keep();
        return false;
    }
    return true;
}

// "~" and "~/..." name the user's home; a shell leaves "--home=~/x" alone.
QString ExpandHome(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

const QStringList& RequiredFiles()
{
    static const QStringList files = {
        QStringLiteral("Config/City.xml"),          QStringLiteral("Config/CloudSync.db"),
        QStringLiteral("Config/Config.db"),         QStringLiteral("Config/GlobalCity.xml"),
        QStringLiteral("Config/HTMLTemplate.html"), QStringLiteral("Data/Cloud/Task.db"),
        QStringLiteral("Data/Cloud/Knowledge.db"),  QStringLiteral("Data/Cloud/Attachment.db"),
        QStringLiteral("Data/Local/Task.db"),       QStringLiteral("Data/Local/Knowledge.db"),
        QStringLiteral("Data/Local/Attachment.db"),
    };
    return files;
}

std::optional<QString> ResolveProgramFolder(const QStringList& arguments, QString* error)
{
    const QString option = QStringLiteral("--home");
    const QString missing = QStringLiteral("The option --home needs a folder: --home DIR or --home=DIR");
    std::optional<QString> chosen;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString value;
        if (argument == option) {
            // A folder whose name starts with "-" is given as --home=-name.
            if (i + 1 == arguments.size() || arguments.at(i + 1).startsWith(QLatin1Char('-'))) {
                Fail(error, missing);
                return std::nullopt;
            }
            value = arguments.at(++i);
        } else if (argument.startsWith(option + QLatin1Char('='))) {
            value = argument.mid(option.size() + 1);
        } else {
            continue;
        }
        if (IsBlankStr(value)) {
            Fail(error, missing);
            return std::nullopt;
        }
        chosen = value;
    }
    QString folder;
    if (chosen)
        folder = *chosen;
    else if (const QString env = qEnvironmentVariable("DAYMARK_HOME"); !env.isEmpty())
        folder = env;
    else
        folder = QDir::homePath() + QStringLiteral("/.local/share/daymark");
    return GetResolvedPath(ExpandHome(folder));
}

QString ShippedFolder()
{
    const QString env = qEnvironmentVariable("DAYMARK_SHIPPED_DIR");
    if (!env.isEmpty())
        return env;
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(exeDir + QStringLiteral("/shipped")).isDir())
        return exeDir + QStringLiteral("/shipped");
    return QDir::cleanPath(exeDir + QStringLiteral("/../share/daymark"));
}

namespace {

bool InstallOrFinish(const QString& target, const QString& shippedFolder, QString* error, const TInstallHooks& hooks)
{
    const QFileInfo info(target);
    const QString lockFile = Join(info.path(), LockFileName(info.fileName()));
    TFolderState state = Inspect(target);
    if (state == TFolderState::Installed) {
        // A start killed right after it put the folder in place leaves its
        // lock file; nobody waits on it once the folder is there.
        if (EntryExists(lockFile)) {
            TInstallLock stale;
            if (stale.Acquire(lockFile, {}, nullptr, false))
                stale.Release();
        }
        return true;
    }
    if (state == TFolderState::NotAFolder)
        return Fail(error, QStringLiteral("\"%1\" is not a folder").arg(target));

    if (shippedFolder.isEmpty())
        return Fail(error, QStringLiteral("No folder of shipped files given"));
    if (!MakeMissingFolders(info.path(), error))
        return false;
    TInstallLock lock;
    if (!lock.Acquire(lockFile, hooks.LockBusy, error))
        return false;
    RemoveStrays(info.path(), info.fileName());
    if (Inspect(target) == TFolderState::Unfinished)
        RecoverInside(target, hooks);
    // Looked at again under the lock: another start may have installed it.
    state = Inspect(target);
    switch (state) {
    case TFolderState::Installed:
        return true;
    case TFolderState::NotAFolder:
        return Fail(error, QStringLiteral("\"%1\" is not a folder").arg(target));
    case TFolderState::Unfinished:
        return Fail(error, QStringLiteral("Cannot finish the install of \"%1\" that an earlier start began").arg(target));
    case TFolderState::Missing:
        return InstallBeside(target, shippedFolder, hooks, error);
    case TFolderState::Empty:
        // Filled in place: it must be ours before anything goes in.
        return SealProgramFolder(target, error) && InstallInside(target, shippedFolder, hooks, error);
    }
    return false;
}

} // namespace

bool InstallProgramFolder(const QString& programFolder, const QString& shippedFolder, QString* error,
                          const TInstallHooks& hooks)
{
    const QString target = GetResolvedPath(programFolder);
    if (target.isEmpty())
        return Fail(error, QStringLiteral("No program folder given"));
    return InstallOrFinish(target, shippedFolder, error, hooks) && SealProgramFolder(target, error);
}
