#include "core/FileTools.h"

#include "core/PrintableText.h"
#include "core/TextTools.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder helpers take absolute names only: an empty name would mean "/"
// and a relative one the current folder, which a desktop program never
// chose.
bool UsableName(const QString& name)
{
    return !name.isEmpty() && QDir::isAbsolutePath(name);
}

// True when both names reach the same file or folder (through links, hard
// links or bind mounts alike).
bool SameEntry(const QString& a, const QString& b)
{
    struct stat sa = {};
    struct stat sb = {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// True when a copy of the source to the target would land on the source
// itself or inside its own tree, links resolved. Such a copy either
// destroys the source (the target is removed before it is written) or never
// ends (every level copied adds one more).
bool CopyIntoItself(const QString& source, const QString& target)
{
    const QString from = GetResolvedPath(source);
    const QString to = GetResolvedPath(target);
    if (from == to || SameEntry(source, target))
        return true;
    return QFileInfo(from).isDir() && to.startsWith(from == QLatin1String("/") ? from : from + QLatin1Char('/'));
}

// Whether a descriptor of this process refers to the file: 1 yes, 0 no, -1
// when the process's descriptors cannot be listed.
int OpenInThisProcess(const struct stat& file)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = 0;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        struct stat st = {};
        if (fd == own || ::fstat(fd, &st) != 0)
            continue;
        if (st.st_dev == file.st_dev && st.st_ino == file.st_ino) {
            found = 1;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// A new file beside the target, open for writing; removed again unless it
// was Placed() (renamed into place).
class TPartFile {
public:
    explicit TPartFile(const QString& target)
    {
        // Private while it is written, whatever it becomes.
        for (int attempt = 0; attempt < 16 && FFd < 0; ++attempt) {
            FName = QFile::encodeName(target) + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            FFd = ::open(FName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (FFd < 0 && errno != EEXIST)
                break;
        }
        FMade = FFd >= 0;
    }
    ~TPartFile()
    {
        if (FFd >= 0)
            ::close(FFd);
        if (FMade && !FPlaced)
            ::unlink(FName.constData());
    }
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    int Fd() const { return FFd; }
    const QByteArray& Name() const { return FName; }
    // True when everything written reached the file.
    bool Close() { return ::close(std::exchange(FFd, -1)) == 0; }
    void Placed() { FPlaced = true; }

private:
    QByteArray FName;
    int FFd = -1;
    bool FMade = false;
    bool FPlaced = false;
};

// Copies one file, replacing an existing target only when allowed. True
// when the copy was made or deliberately skipped.
bool CopyOneFile(const QString& source, const QString& target, bool ask, const TConfirmOverwrite& confirm,
                 TCopyAccess access)
{
    // A target that is the source reached another way (a link to a folder
    // on the way) would be removed before it is copied: the file is lost.
    if (SameEntry(source, target))
        return false;
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
        if (ask && !(confirm && confirm(target)))
            return true;
        if (existing.isDir() && !existing.isSymLink())
            return false;
    }
    if (!MakePath(existing.absolutePath(), access))
        return false;
    // The copy is made beside the target and renamed over it, so a copy
    // that fails (an unreadable source, a full disk) leaves the file it was
    // to replace as it was.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    struct stat from = {};
    if (::fstat(in.handle(), &from) != 0)
        return false;
    TPartFile part(target);
    if (part.Fd() < 0)
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!WriteAll(part.Fd(), buffer.constData(), got))
            return false;
    }
    // Private copies never take a mode of their source; an export is the
    // user's new file, executable when its source was.
    const mode_t mode =
        access == TCopyAccess::UserOnly ? mode_t(0600) : NewFileMode((from.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0);
    if (::fchmod(part.Fd(), mode) != 0 || !part.Close())
        return false;
    if (::rename(part.Name().constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    part.Placed();
    return true;
}

bool CopyTree(const QString& source, const QString& target, bool ask, const TConfirmOverwrite& confirm,
              TCopyAccess access)
{
    const QFileInfo info(source);
    if (!info.isDir() || info.isSymLink())
        return CopyOneFile(source, target, ask, confirm, access);
    if (!MakePath(target, access))
        return false;
    bool ok = true;
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        ok = CopyTree(entry.filePath(), target + QLatin1Char('/') + entry.fileName(), ask, confirm, access) && ok;
    return ok;
}

// -1: the process's own mask counts.
std::atomic<int> UserMask{-1};

// The process's mask, read without changing it (umask() can only be read by
// setting it, which other threads would see for a moment).
mode_t ProcessFileCreationMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const int mask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// Makes folder and the folders missing above it, each with mode (made
// user-only first, so that nobody else gets in before the mode is set).
bool MakeFolders(const QString& folder, mode_t mode)
{
    if (!UsableName(folder))
        return false;
    const QString target = WithoutTrailingSeparator(QDir::cleanPath(folder));
    QStringList missing;
    QString existing = target;
    while (!QFileInfo(existing).exists() && existing != QLatin1String("/")) {
        missing.prepend(existing);
        existing = QFileInfo(existing).path();
    }
    for (const QString& path : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(path);
        // Another thread or program may make it meanwhile; then it is theirs.
        if (::mkdir(native.constData(), 0700) == 0)
            ::chmod(native.constData(), mode);
        else if (errno != EEXIST)
            return false;
    }
    return QFileInfo(target).isDir();
}

} // namespace

bool MakePath(const QString& folder, TCopyAccess access)
{
    // The program's own mask is 077: the user's is applied here.
    return MakeFolders(folder, access == TCopyAccess::UserOnly ? mode_t(0700) : 0777 & ~UserFileCreationMask());
}

void WriteFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode, bool overwrite)
{
    // A link counts whether or not it leads anywhere.
    const auto exists = [](const QFileInfo& info) { return info.exists() || info.isSymLink(); };
    const QFileInfo target(path);
    if (target.isDir())
        throw std::runtime_error(
            QStringLiteral("Cannot write \"%1\": it is a folder").arg(Printable(path)).toStdString());
    if (!overwrite && exists(target))
        throw TFileError(TFileError::foWrite, QStringLiteral("Cannot write"), path, EEXIST);
    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = folder + "/." + QFile::encodeName(target.fileName()).left(100) + '.' +
               QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".part";
        // Private until it is whole.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd < 0 && (errno != EEXIST || attempt >= 16))
            throw TFileError(TFileError::foWrite, QStringLiteral("Cannot write a file beside"), path, errno);
    }
    bool placed = false;
    const auto cleanUp = [&] {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!placed)
            ::unlink(temp.constData());
    };
    const auto failed = [&](int error) { return TFileError(TFileError::foWrite, QStringLiteral("Cannot write"), path, error); };
    try {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw failed(n < 0 ? errno : EIO);
            done += n;
        }
        if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
            throw failed(errno);
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0)
            throw failed(errno);
        bool linked = false;
        int rc = 0;
        if (overwrite) {
            rc = ::rename(temp.constData(), finalName.constData());
        } else {
            rc = ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, finalName.constData(), RENAME_NOREPLACE);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
                // A file system without the atomic form: a hard link refuses
                // an existing name too; one without hard links (FAT) gets a
                // plain check first.
                rc = ::link(temp.constData(), finalName.constData());
                linked = rc == 0;
                if (rc != 0 && errno != EEXIST) {
                    if (exists(target)) {
                        errno = EEXIST;
                    } else {
                        rc = ::rename(temp.constData(), finalName.constData());
                    }
                }
            }
        }
        if (rc != 0)
            throw failed(errno);
        placed = true;
        if (linked)
            ::unlink(temp.constData());
        if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

QString WithTrailingSeparator(const QString& folder)
{
    QString prefix = WithoutTrailingSeparator(folder);
    return prefix == QLatin1String("/") ? prefix : prefix + QLatin1Char('/');
}

QString WithoutTrailingSeparator(const QString& path)
{
    QString result = path;
    while (result.size() > 1 && IsPathSeparator(result.back()))
        result.chop(1);
    return result;
}

void ListFiles(QStringList& list, const QString& folder, const QString& mask,
               bool includeSubFolders, const TListFilesCallback& callback)
{
    if (!UsableName(folder))
        return;
    const QString prefix = WithTrailingSeparator(folder);
    const QString filter = (mask.isEmpty() || mask == QLatin1String("*.*")) ? QStringLiteral("*") : mask;
    QDir dir(prefix);
    const QFileInfoList entries = dir.entryInfoList(
        {filter}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString path = prefix + entry.fileName();
        if (callback)
            callback(path, entry);
        if (!entry.isDir() && !entry.fileName().startsWith(QLatin1Char('.')))
            list << path;
    }
    if (!includeSubFolders)
        return;
    const QFileInfoList subFolders = dir.entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& sub : subFolders)
        if (!sub.fileName().startsWith(QLatin1Char('.')))
            ListFiles(list, prefix + sub.fileName(), mask, true, callback);
}

void ListSubFolders(QStringList& list, const QString& folder)
{
    const QString prefix = WithTrailingSeparator(folder);
    QStringList names;
    ListSubFolderNames(names, folder);
    for (const QString& name : names)
        list << prefix + name;
}

void ListSubFolderNames(QStringList& list, const QString& folder)
{
    if (!UsableName(folder))
        return;
    const QStringList names = QDir(WithTrailingSeparator(folder)).entryList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names)
        if (!name.startsWith(QLatin1Char('.')))
            list << name;
}

qint64 GetFileSize64(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() && !info.isDir() ? info.size() : -1;
}

void CreateEmptyFile(const QString& fileName)
{
    if (QFileInfo::exists(fileName))
        return;
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

void SetUserFileCreationMask(int mask)
{
    UserMask = mask < 0 ? -1 : (mask & 0777);
}

mode_t UserFileCreationMask()
{
    const int mask = UserMask;
    return mask < 0 ? ProcessFileCreationMask() : mode_t(mask);
}

mode_t NewFileMode(bool executable)
{
    return (executable ? 0777 : 0666) & ~UserFileCreationMask();
}

bool CopyFilesToFolder(const QString& folder, const QStringList& files, bool ask, const TConfirmOverwrite& confirm,
                       TCopyAccess access)
{
    if (!UsableName(folder))
        return false;
    const QString prefix = WithTrailingSeparator(folder);
    bool ok = true;
    QStringList sources;
    QStringList targets;
    for (const QString& file : files) {
        const QString source = WithoutTrailingSeparator(file);
        const QString target = prefix + GetFileNamePart(source);
        if (!UsableName(file) || !QFileInfo::exists(source) || CopyIntoItself(source, target)) {
            ok = false;
            continue;
        }
        sources << source;
        targets << target;
    }
    if (sources.isEmpty())
        return ok;
    if (!MakePath(prefix, access))
        return false;
    for (qsizetype i = 0; i < sources.size(); ++i)
        ok = CopyTree(sources.at(i), targets.at(i), ask, confirm, access) && ok;
    return ok;
}

bool CopyFileOrFolder(const QString& source, const QString& destination, bool ask, const TConfirmOverwrite& confirm,
                      TCopyAccess access)
{
    if (!UsableName(source) || !UsableName(destination))
        return false;
    const QString from = WithoutTrailingSeparator(source);
    if (!QFileInfo::exists(from))
        return false;
    QString target = WithoutTrailingSeparator(destination);
    if (QFileInfo(target).isDir())
        target = WithTrailingSeparator(target) + GetFileNamePart(from);
    if (CopyIntoItself(from, target))
        return false;
    return CopyTree(from, target, ask, confirm, access);
}

bool RenameFileOrFolder(const QString& oldName, const QString& newName)
{
    if (!UsableName(oldName) || !UsableName(newName))
        return false;
    const QString from = WithoutTrailingSeparator(oldName);
    const QString to = WithoutTrailingSeparator(newName);
    const QFileInfo target(to);
    if (!QFileInfo(from).exists() && !QFileInfo(from).isSymLink())
        return false;
    if (target.exists() || target.isSymLink())
        return false;
    return QDir().rename(from, to);
}

bool SyncToDisk(const QString& path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool DeleteFolder(const QString& path)
{
    if (!UsableName(path))
        return false;
    const QString target = WithoutTrailingSeparator(path);
    const QFileInfo info(target);
    if (info.isDir() && !info.isSymLink())
        return QDir(target).removeRecursively();
    if (!info.exists() && !info.isSymLink())
        return false;
    return QFile::remove(target);
}

bool EmptyFolder(const QString& folder, bool includeSubFolders, bool toRecycleBin)
{
    if (!UsableName(folder))
        return false;
    const QString prefix = WithTrailingSeparator(folder);
    QDir dir(prefix);
    if (!dir.exists())
        return false;
    QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System;
    if (includeSubFolders)
        filters |= QDir::Dirs | QDir::NoDotAndDotDot;
    // Qt puts the trash below the desktop's data folder and misplaces it when
    // that folder is missing.
    if (toRecycleBin)
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    bool ok = true;
    for (const QFileInfo& entry : dir.entryInfoList(filters, QDir::Unsorted)) {
        const QString path = entry.filePath();
        // A link to a folder goes as a link; the folder it points to stays.
        if (toRecycleBin)
            ok = QFile::moveToTrash(path) && ok;
        else if (entry.isDir() && !entry.isSymLink())
            ok = QDir(path).removeRecursively() && ok;
        else
            ok = QFile::remove(path) && ok;
    }
    return ok;
}

bool IsFileInUse(const QString& fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    struct stat st = {};
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // Closing any descriptor of a file drops every record lock this process
    // holds on it (SQLite's among them), so the probe below must not run on
    // a file that is open here. Such a file is in use anyway. (Where /proc
    // cannot be read the probe runs all the same.)
    if (OpenInThisProcess(st) == 1)
        return true;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool inUse = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        inUse = true;
    } else {
        ::flock(fd, LOCK_UN);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK)
            inUse = true;
    }
    ::close(fd);
    return inUse;
}

bool MakePrivatePath(const QString& folder)
{
    return MakeFolders(folder, 0700);
}

bool IsDirectory(const QString& path)
{
    return QFileInfo(WithoutTrailingSeparator(path)).isDir();
}

bool IsNotDirectory(const QString& path)
{
    const QFileInfo info(WithoutTrailingSeparator(path));
    return info.exists() && !info.isDir();
}

int WriteAnsiFile(const QByteArray& bytes, const QString& fileName, bool append)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite))
        return -1;
    ::flock(file.handle(), LOCK_EX);
    bool positioned = append ? file.seek(file.size()) : file.resize(0);
    const qint64 written = positioned ? file.write(bytes) : -1;
    file.flush();
    ::flock(file.handle(), LOCK_UN);
    return static_cast<int>(written);
}

int WriteTextFile(const QString& text, const QString& fileName, bool append)
{
    return WriteAnsiFile(text.toUtf8(), fileName, append);
}

QString GetResolvedPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    // Walk the names one by one so that ".." after a link goes up from the
    // link's target, as the system does.
    QString resolved = QStringLiteral("/");
    QStringList missing;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!missing.isEmpty())
                missing.removeLast();
            else
                resolved = QFileInfo(resolved).path();
            continue;
        }
        if (missing.isEmpty()) {
            const QFileInfo entry(resolved == QLatin1String("/") ? resolved + part : resolved + QLatin1Char('/') + part);
            if (entry.exists()) {
                const QString canonical = entry.canonicalFilePath();
                resolved = canonical.isEmpty() ? entry.absoluteFilePath() : canonical;
                continue;
            }
        }
        missing << part;
    }
    if (missing.isEmpty())
        return resolved;
    return (resolved == QLatin1String("/") ? resolved : resolved + QLatin1Char('/')) + missing.join(QLatin1Char('/'));
}

bool IsSingleFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || !name.isValidUtf16())
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            return false;
    }
    return name.toUtf8().size() <= 255;
}

namespace {

// The entries of an open folder (not "." and ".."), each with whether it
// is a real folder (never a link); false when it cannot be read.
struct TFolderEntry {
    QByteArray Name;
    bool IsFolder = false;
};

bool ReadFolderEntries(int dirFd, std::vector<TFolderEntry>& entries)
{
    const int fd = ::dup(dirFd);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        const bool folder =
            ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({name, folder});
    }
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

// Opens a folder without following a link in its last part.
int OpenFolderNoFollow(int parentFd, const char* name)
{
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool HoldsFiles(int dirFd, int depth)
{
    if (depth > 256)
        return true;
    std::vector<TFolderEntry> entries;
    if (!ReadFolderEntries(dirFd, entries))
        return true;
    for (const TFolderEntry& entry : entries) {
        if (!entry.IsFolder)
            return true;
        const int fd = OpenFolderNoFollow(dirFd, entry.Name.constData());
        if (fd < 0)
            return true;
        const bool holds = HoldsFiles(fd, depth + 1);
        ::close(fd);
        if (holds)
            return true;
    }
    return false;
}

// Removes the sub-folders of the open folder, deepest first; records the
// first failure.
bool RemoveSubFolders(int dirFd, const QString& path, int depth, QString* error)
{
    const auto fail = [error](const QString& what, int code) {
        if (error && error->isEmpty())
            *error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
        return false;
    };
    if (depth > 256)
        return fail(path, ELOOP);
    std::vector<TFolderEntry> entries;
    if (!ReadFolderEntries(dirFd, entries))
        return fail(path, errno ? errno : EIO);
    bool ok = true;
    for (const TFolderEntry& entry : entries) {
        const QString child = path + u'/' + QFile::decodeName(entry.Name);
        if (!entry.IsFolder) {
            ok = fail(child, ENOTEMPTY);
            continue;
        }
        const int fd = OpenFolderNoFollow(dirFd, entry.Name.constData());
        if (fd < 0) {
            ok = fail(child, errno);
            continue;
        }
        const bool inner = RemoveSubFolders(fd, child, depth + 1, error);
        ::close(fd);
        if (!inner) {
            ok = false;
            continue;
        }
        if (::unlinkat(dirFd, entry.Name.constData(), AT_REMOVEDIR) != 0)
            ok = fail(child, errno);
    }
    return ok;
}

} // namespace

bool FolderTreeHoldsFiles(const QString& folder)
{
    const QString path = WithoutTrailingSeparator(folder);
    if (!QDir::isAbsolutePath(path))
        return true;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool holds = HoldsFiles(fd, 0);
    ::close(fd);
    return holds;
}

bool RemoveEmptyFolderTree(const QString& folder, QString* error)
{
    const QString path = WithoutTrailingSeparator(folder);
    const auto fail = [error, &path](int code) {
        if (error && error->isEmpty())
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
        return false;
    };
    if (!QDir::isAbsolutePath(path) || path == u"/")
        return fail(EINVAL);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    const bool inner = RemoveSubFolders(fd, path, 0, error);
    ::close(fd);
    if (!inner)
        return false;
    if (::rmdir(native.constData()) != 0)
        return fail(errno);
    return true;
}

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}
