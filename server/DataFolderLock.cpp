/*
 * Takes an exclusive flock on a file in the data folder and keeps its descriptor open for as long
 * as the object lives. Take makes the folder, opens the file, locks it and writes the process id
 * and holder name into it. When the lock is refused, that text is read back to tell the caller who
 * holds it.
 */
#include "server/DataFolderLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString SystemText(int AError)
{
    return QString::fromLocal8Bit(std::strerror(AError));
}

// What the holder wrote into the lock file: "1234 compact".
QString Holding(int AFd)
{
    // The last byte stays zero, so at most 255 bytes are read.
    char text[256] = {};
    const ssize_t n = ::pread(AFd, text, sizeof text - 1, 0);
    const QString line = n > 0 ? QString::fromUtf8(text, n).trimmed() : QString();
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    bool numeric = false;
    const qint64 pid = line.left(space).toLongLong(&numeric);
    // "1234 compact" gives "compact (process 1234)"; an empty file or one without a leading number
    // gives the general wording.
    if (space <= 0 || !numeric)
        return QStringLiteral("another process");
    return QStringLiteral("%1 (process %2)").arg(line.mid(space + 1)).arg(pid);
}

} // namespace

TDataFolderLock::~TDataFolderLock()
{
    if (FFd >= 0)
        ::close(FFd);
}

QString TDataFolderLock::FileName(const QString& ADataDir)
{
    return QDir(ADataDir).absoluteFilePath(QStringLiteral("server.lock"));
}

bool TDataFolderLock::Take(const QString& ADataDir, const QString& AHolder, QString& AHolding, QString& AError)
{
    AHolding.clear();
    AError.clear();
    if (FFd >= 0)
        return true;
    // Cleared so that an older error is not reported; if mkpath leaves it 0, EACCES stands in.
    errno = 0;
    if (!QDir().mkpath(ADataDir)) {
        AError = QStringLiteral("Cannot create folder %1: %2").arg(ADataDir, SystemText(errno ? errno : EACCES));
        return false;
    }
    QFile::setPermissions(ADataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = QFile::encodeName(FileName(ADataDir));
    // Never inherited: a child (the upload reader) that outlived its server
    // would hold the folder.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        AError = QStringLiteral("Cannot open %1: %2").arg(FileName(ADataDir), SystemText(errno));
        return false;
    }
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, as the calls below may change errno.
        const int error = errno;
        if (error == EWOULDBLOCK)
            AHolding = Holding(fd);
        else
            AError = QStringLiteral("Cannot lock %1: %2").arg(FileName(ADataDir), SystemText(error));
        ::close(fd);
        return false;
    }
    const QByteArray holder = QByteArray::number(static_cast<qint64>(::getpid())) + ' ' + AHolder.toUtf8() + '\n';
    // Taken all the same when it cannot be written: the holder's name is
    // only for others' refusals.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, holder.constData(), static_cast<size_t>(holder.size()), 0);
    }
    // Set only once the lock is held, so Held and the destructor never see an unlocked descriptor.
    FFd = fd;
    return true;
}
