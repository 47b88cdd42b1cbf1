/*
 * Reads a file into memory with its checks made twice: stat tests the path before the open, then
 * fstat tests the opened descriptor, whose size fixes the buffer. A read loop fills a local buffer
 * that reaches the caller only at the end. Failures leave through one helper that fills the
 * optional message and passes the result code back.
 */
#include "core/ReadRegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Closes a descriptor when left.
struct TFd {
    int Fd;
    ~TFd()
    {
        // Negative after a failed open: nothing to close.
        if (Fd >= 0)
            ::close(Fd);
    }
};

TReadFileResult ReadFailure(TReadFileResult result, const QString& path, const QString& why, QString* error)
{
    if (error)
        *error = QStringLiteral("Cannot read \"%1\": %2").arg(path, why);
    return result;
}

QString ErrnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

TReadFileResult ReadRegularFile(const QString& AFileName, qint64 AMaxSize, QByteArray& ABytes, QString* AError)
{
    const QByteArray name = QFile::encodeName(AFileName);
    struct stat st {};
    // An empty name skips stat, so errno would be stale; ENOENT stands in.
    if (AFileName.isEmpty() || ::stat(name.constData(), &st) != 0)
        return ReadFailure(TReadFileResult::Missing, AFileName, ErrnoText(AFileName.isEmpty() ? ENOENT : errno), AError);
    if (!S_ISREG(st.st_mode))
        return ReadFailure(TReadFileResult::NotRegular, AFileName, QStringLiteral("not a regular file"), AError);
    if (st.st_size > AMaxSize)
        return ReadFailure(TReadFileResult::TooLarge, AFileName, QStringLiteral("larger than %1 bytes").arg(AMaxSize), AError);
    // O_NONBLOCK: should the path have been replaced by a FIFO since the
    // check, the open does not wait for a writer.
    TFd fd{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (fd.Fd < 0)
        return ReadFailure(TReadFileResult::Failed, AFileName, ErrnoText(errno), AError);
    // The path may name another file by now; the descriptor cannot change, so st is refilled from
    // it.
    if (::fstat(fd.Fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ReadFailure(TReadFileResult::NotRegular, AFileName, QStringLiteral("not a regular file"), AError);
    if (st.st_size > AMaxSize)
        return ReadFailure(TReadFileResult::TooLarge, AFileName, QStringLiteral("larger than %1 bytes").arg(AMaxSize), AError);
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    // read may return less than asked: 10 bytes can arrive as 6, then 4. If the file shrinks to 6,
    // the next read gives 0 and truncate keeps 6.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.Fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            // A signal came before any byte was read; done is unchanged, so the same read is
            // repeated.
            if (errno == EINTR)
                continue;
            return ReadFailure(TReadFileResult::Failed, AFileName, ErrnoText(errno), AError);
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    ABytes = std::move(bytes);
    return TReadFileResult::Ok;
}
