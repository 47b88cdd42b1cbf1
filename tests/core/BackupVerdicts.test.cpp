// The verdicts of the backup check kept across runs hold for the file as it
// was checked, and for no other bytes under its name: a file rewritten in
// place with its size kept and its time set back, or another file renamed
// over it, has no verdict, and the damage box checks it again.
#include "core/AppPaths.h"
#include "core/recovery/BackupVerdicts.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void WriteAll(const QString& APath, const QByteArray& ABytes)
{
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(ABytes), ABytes.size());
}

// Sets the file's modification time to that of another.
void SetTime(const QString& APath, const struct timespec& AModified)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, AModified};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(APath).constData(), times, 0), 0);
}

struct timespec Modified(const QString& APath)
{
    struct stat st = {};
    EXPECT_EQ(::stat(QFile::encodeName(APath).constData(), &st), 0);
    return st.st_mtim;
}

} // namespace

TEST(BackupVerdicts, AVerdictHoldsForTheFileAsItWasCheckedAlone)
{
    QTemporaryDir root;
    const QString appDir = GetAppDir();
    const auto restore = qScopeGuard([appDir] { SetAppDir(appDir); });
    const QString home = root.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Config")));
    SetAppDir(home);
    const QString file = root.filePath(QStringLiteral("Bak_2026_12_14_10_00_00.bak"));
    const QByteArray checked("the bytes that were checked");
    const QByteArray other("other bytes, the same size!");
    ASSERT_EQ(checked.size(), other.size());

    const struct {
        const char* Name;
        std::function<void()> Change;
        bool Kept;
    } cases[] = {
        {"untouched", [] {}, true},
        {"read", [&] {
             QFile read(file);
             ASSERT_TRUE(read.open(QIODevice::ReadOnly));
             read.readAll();
         },
         true},
        {"rewritten in place, its size kept and its time set back", [&] {
             const struct timespec time = Modified(file);
             WriteAll(file, other);
             SetTime(file, time);
         },
         false},
        {"another file of the same size and time renamed over it", [&] {
             const QString copy = file + QStringLiteral(".copy");
             WriteAll(copy, other);
             SetTime(copy, Modified(file));
             ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()), 0);
         },
         false},
        {"kept by an earlier version, by size and time alone", [&] {
             QFile ini(BackupVerdicts::FileName());
             ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
             QByteArray text = ini.readAll();
             ini.close();
             QList<QByteArray> lines = text.split('\n');
             lines.removeIf([](const QByteArray& ALine) { return ALine.startsWith("Inode=") || ALine.startsWith("Changed="); });
             WriteAll(BackupVerdicts::FileName(), lines.join('\n'));
         },
         false},
        {"gone", [&] { ASSERT_TRUE(QFile::remove(file)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(file);
        WriteAll(file, checked);
        BackupVerdicts::Record(file, false, true);
        EXPECT_EQ(BackupVerdicts::Known(file, false), std::optional<bool>(true));
        EXPECT_EQ(BackupVerdicts::Known(file, true), std::nullopt);
        // A change comes later than the check: the system's clock of file
        // times has moved on by then.
        QThread::msleep(30);
        c.Change();
        EXPECT_EQ(BackupVerdicts::Known(file, false), c.Kept ? std::optional<bool>(true) : std::nullopt);
    }
}
