#pragma once
// Helpers of the settings tests: whole files as text, file modes, and
// writes that fail part-way.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace SettingsFixture {

inline QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

inline void WriteText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

// The permission bits of a file; -1 when it does not exist.
inline int FileMode(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// Files in the folder other than the ones named (left-over temporaries).
inline QStringList OtherFiles(const QString& folder, const QStringList& expected)
{
    QStringList others;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (!expected.contains(name))
            others << name;
    return others;
}

// Sets the process umask for the lifetime of the object.
class TUmask {
public:
    explicit TUmask(mode_t mask) : FOld(::umask(mask)) {}
    ~TUmask() { ::umask(FOld); }
    TUmask(const TUmask&) = delete;
    TUmask& operator=(const TUmask&) = delete;
private:
    mode_t FOld;
};

// Makes every write of this process fail beyond the given file size (as a
// full disk would, part-way through a file) for the lifetime of the object.
// Works for root too, unlike a read-only folder.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
private:
    rlimit FOld {};
    void (*FOldHandler)(int) = nullptr;
};

} // namespace SettingsFixture
