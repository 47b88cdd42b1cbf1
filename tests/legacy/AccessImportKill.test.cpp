// The import of old files (Jet files of the earlier schema, written by the
// test writer, with an attachment folder) by the program's own import in a
// child process with the real reader process, killed at random moments.
// After each kill a start of the program (the same driver without a file)
// leaves the account either exactly as it was before the import or exactly
// as a whole import leaves it (all three databases and the attachment
// folder), and the old files as they were. What each kill left goes to the
// output; DAYMARK_KILL_ROUNDS sets the number of kills. Keys the import
// makes anew are compared as keys only.
#include "LegacySupport.h"
#include "support/OldSchema.h"

#include "TestSupport.h"
#include "core/DataMgr.DMSQLite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

// The fixed time of every run (2026-12-11 10:30), so that two imports
// write the same rows.
constexpr qint64 RunSeconds = 1796985000;

QByteArray Sha1(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&f);
    return hash.result().toHex();
}

// Every file below the folder with its digest, by relative path.
QStringList Files(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files << file.mid(folder.size()) + QLatin1Char('=') + QString::fromLatin1(Sha1(file));
    }
    files.sort();
    return files;
}

// The local account: every row of its three databases and the files of
// its attachment folder; the staging folder of an import if one is left.
QStringList Account(const QString& home)
{
    QStringList state;
    for (const char* name : {"Task.db", "Knowledge.db", "Attachment.db"}) {
        Platform::TSqlDatabase db;
        db.Open(home + QStringLiteral("Data/Local/") + QLatin1String(name), TDMSQLite::DatabaseKey());
        QStringList tables;
        {
            Platform::TSqlStatement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
            while (st.Step())
                tables << st.ColumnText(0);
        }
        for (const QString& table : tables) {
            Platform::TSqlStatement st(db, QStringLiteral("SELECT * FROM \"%1\"").arg(table));
            while (st.Step()) {
                QString row = QLatin1String(name) + QLatin1Char('/') + table;
                for (int i = 0; i < st.ColumnCount(); ++i)
                    row += QLatin1Char('|') + (st.ColumnType(i) == Platform::TSqlStatement::SqlBlob
                                                   ? QString::fromLatin1(QCryptographicHash::hash(
                                                         st.ColumnBlob(i), QCryptographicHash::Sha1).toHex())
                                                   : st.ColumnText(i));
                // Keys the import makes anew (links) differ from run to run.
                static const QRegularExpression guid(QStringLiteral(
                    "\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?"));
                // The program folder's own path is stored; the copies differ in it.
                state << row.replace(guid, QStringLiteral("<key>")).replace(home, QStringLiteral("<home>/"));
            }
        }
    }
    for (const char* folder : {"Files/", "文件/"})
        for (const QString& file : Files(home + QStringLiteral("Data/Local/") + QString::fromUtf8(folder)))
            state << QStringLiteral("file ") + file;
    if (QFileInfo::exists(home + QStringLiteral("Data/Local/LegacyImport")))
        state << QStringLiteral("staging folder left");
    state.sort();
    return state;
}

// Runs the driver; -1 when killed (after AKillAfterMs when given).
int Drive(const QString& home, const QString& file = {}, int killAfterMs = -1, QByteArray* err = nullptr)
{
    QProcess p;
    QStringList args{QStringLiteral("--home"), home, QStringLiteral("--now"), QString::number(RunSeconds)};
    if (!file.isEmpty())
        args << QStringLiteral("--file") << file;
    p.start(QStringLiteral(DAYMARK_IMPORT_DRIVER), args);
    if (!p.waitForStarted(TestSupport::PatienceMs))
        return -2;
    if (killAfterMs >= 0) {
        if (!p.waitForFinished(killAfterMs)) {
            p.kill();
            p.waitForFinished(TestSupport::PatienceMs);
            return -1;
        }
    } else if (!p.waitForFinished(TestSupport::PatienceMs)) {
        p.kill();
        p.waitForFinished(TestSupport::PatienceMs);
        return -3;
    }
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        TestSupport::CopyFile(file, to + file.mid(from.size()));
    }
}

TEST(AccessImportKill, KilledAtRandomMomentsTheAccountIsAsBeforeOrImportedWhole)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old/"));
    QDir().mkpath(old + QStringLiteral("Files/sub"));
    for (const char* file : {"GTD.mdb", "Knowledge.mdb", "Attach.mdb"})
        OldSchema::WriteFile(old + QLatin1String(file), QLatin1String(file), false, 60);
    const auto write = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    for (int i = 0; i < 20; ++i)
        write(old + QStringLiteral("Files/") + (i % 3 ? QString() : QStringLiteral("sub/")) +
                  QStringLiteral("附件%1.bin").arg(i),
              QByteArray(20000 + i * 1000, char('a' + i)));
    const QStringList oldFiles = Files(old);

    // The account before: a started program folder whose attachment folder
    // holds a file that the import replaces.
    const QString base = dir.filePath(QStringLiteral("base/"));
    QByteArray err;
    ASSERT_EQ(Drive(base, {}, -1, &err), 0) << err.toStdString();
    write(base + QStringLiteral("Data/Local/文件/附件1.bin"), "the user's own file of that name");
    const QStringList before = Account(base);

    // The account after a whole import, and how long one takes.
    const QString whole = dir.filePath(QStringLiteral("whole/"));
    CopyTree(base, whole);
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(Drive(whole, old + QStringLiteral("GTD.mdb"), -1, &err), 0) << err.toStdString();
    const int runMs = int(std::max<qint64>(clock.elapsed(), 100));
    ASSERT_EQ(Drive(whole), 0);
    const QStringList after = Account(whole);
    ASSERT_NE(after, before);
    ASSERT_TRUE(after.contains(QStringLiteral("file 附件1.bin=") +
                               QString::fromLatin1(Sha1(old + QStringLiteral("Files/附件1.bin")))));
    ASSERT_EQ(Files(old), oldFiles);

    const int rounds = TestSupport::KillRounds(4, 1);
    QRandomGenerator random(69);
    std::map<QString, int> left;
    for (int round = 0; round < rounds; ++round) {
        const QString home = dir.filePath(QStringLiteral("round%1/").arg(round));
        CopyTree(base, home);
        const int delay = int(random.bounded(runMs + runMs / 4));
        const int status = Drive(home, old + QStringLiteral("GTD.mdb"), delay);
        const bool staged = QFileInfo::exists(home + QStringLiteral("Data/Local/LegacyImport"));
        ASSERT_EQ(Drive(home), 0) << "the start after the kill";
        const QStringList state = Account(home);
        const QString outcome = state == before ? QStringLiteral("as before")
                                : state == after ? QStringLiteral("imported whole")
                                                 : QStringLiteral("HALF IMPORTED");
        const QString how = status == -1 ? QStringLiteral("killed") : QStringLiteral("ended (%1)").arg(status);
        ++left[outcome];
        std::printf("[ kill %3d ] after %d ms: %s, a staging folder %s; after the start: %s\n", round, delay,
                    qPrintable(how), staged ? "left" : "absent", qPrintable(outcome));
        std::fflush(stdout);
        if (state != before && state != after) {
            // What differs from the nearer of the two, for the output.
            const auto missing = [](const QStringList& from, const QStringList& in) {
                QStringList out;
                for (const QString& line : from)
                    if (!in.contains(line))
                        out << line.left(160);
                return out.mid(0, 6).join(QStringLiteral("\n    "));
            };
            ADD_FAILURE() << "round " << round << " after " << delay << " ms\n  of the import, missing:\n    "
                          << missing(after, state).toStdString() << "\n  not of it or before:\n    "
                          << missing(state, after).toStdString();
        }
        EXPECT_EQ(Files(old), oldFiles) << "the old files are only read";
        QDir(home).removeRecursively();
    }
    for (const auto& [outcome, count] : left)
        std::printf("[ kills    ] %d: %s\n", count, qPrintable(outcome));
}

} // namespace
