// The commit that puts new database files in the place of live ones (a
// restore's three, a repair's one): the markers that folders may hold from
// earlier versions complete at the next start; a report stays until its
// box was seen.
#include "core/AppPaths.h"
#include "core/recovery/DamageRecord.h"
#include "core/recovery/DatabaseRepair.h"
#include "core/recovery/RestoreCommit.h"
#include "core/StartUp.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

void WriteAll(const QString& APath, const QByteArray& ABytes)
{
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(ABytes), ABytes.size());
}

QStringList Listing(const QString& AFolder)
{
    return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// A repair's marker as the version before wrote it (a JSON object: the file,
// the folder that keeps the damaged one, the report), killed before and
// after it gave the damaged file its name in that folder; a restore's
// marker without its list of files, with and without the folder that keeps
// the replaced files. The next start completes each: the new files in
// place, the old ones kept byte for byte, the repair's report told, the
// damage record's entry of the repaired file gone.
TEST(RestoreCommit, MarkersOfTheVersionBeforeAreCompletedAtTheNextStart)
{
    QTemporaryDir root;
    const QString appDir = GetAppDir();
    const auto restore = qScopeGuard([appDir] { SetAppDir(appDir); });
    const QString home = root.filePath(QStringLiteral("home"));
    const QString folder = home + QStringLiteral("/Data/Cloud");

    const QByteArray repairMarker =
        R"({"file":"Knowledge.db","keep":"Damaged_2026_12_14_10_00_00","leftOut":[{"table":"Knowledge","rowid":"7",)"
        R"("column":"RemarkText","record":"知识“长文档”","value":"正文"}],"lostRows":{"Task":"3"},"uncounted":["Remind"]})";
    const struct {
        const char* Name;
        bool Repair;
        QByteArray Marker;
        QString Keep;
        bool KeptBefore; // the repair had named the damaged file in the folder
    } cases[] = {
        {"a repair, nothing kept yet", true, repairMarker, QStringLiteral("Damaged_2026_12_14_10_00_00"), false},
        {"a repair, the damaged file kept", true, repairMarker, QStringLiteral("Damaged_2026_12_14_10_00_00"), true},
        {"a restore keeping the replaced files", false, "commit\nkeep Kept\n", QStringLiteral("Kept"), false},
        {"a restore removing them", false, "commit\n", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(home).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Config")));
        SetAppDir(home);
        const QStringList names = c.Repair ? QStringList{QStringLiteral("Knowledge.db")}
                                           : QStringList{QStringLiteral("Task.db"), QStringLiteral("Knowledge.db"),
                                                         QStringLiteral("Attachment.db")};
        const QString staged = c.Repair ? QStringLiteral(".repair-new") : QStringLiteral(".restore-new");
        for (const QString& name : names) {
            WriteAll(folder + QLatin1Char('/') + name, "old " + name.toUtf8());
            WriteAll(folder + QLatin1Char('/') + name + staged, "new " + name.toUtf8());
            if (!c.Repair) {
                ASSERT_EQ(::link(QFile::encodeName(folder + QLatin1Char('/') + name).constData(),
                                 QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".restore-old")).constData()),
                          0);
            }
        }
        if (c.KeptBefore) {
            ASSERT_TRUE(QDir(folder).mkdir(c.Keep));
            WriteAll(folder + QLatin1Char('/') + c.Keep + QStringLiteral("/Knowledge.db"), "old Knowledge.db");
        }
        WriteAll(folder + QLatin1Char('/') + (c.Repair ? QStringLiteral("Repair.commit") : QStringLiteral("Restore.commit")),
                 c.Marker);
        TDamageEntry entry;
        entry.File = folder + QStringLiteral("/Knowledge.db");
        entry.CloudAccount = true;
        ASSERT_TRUE(DamageRecord::Add(entry));

        std::optional<TRepairReport> completed;
        if (c.Repair) {
            completed = TDatabaseRepair::FinishInterrupted(folder);
        } else {
            EXPECT_TRUE(RestoreCommit::FinishInterruptedRestore(folder));
        }
        for (const QString& name : names) {
            EXPECT_EQ(ReadAll(folder + QLatin1Char('/') + name), "new " + name.toUtf8());
            if (!c.Keep.isEmpty()) {
                EXPECT_EQ(ReadAll(folder + QLatin1Char('/') + c.Keep + QLatin1Char('/') + name), "old " + name.toUtf8());
            }
        }
        QStringList expected = names;
        if (!c.Keep.isEmpty())
            expected << c.Keep;
        expected.sort();
        EXPECT_EQ(Listing(folder), expected);
        EXPECT_TRUE(DamageRecord::Entries().isEmpty());
        EXPECT_FALSE(RestoreCommit::Pending(folder));
        const QList<TRepairReport> unseen = TDatabaseRepair::UnseenReports(folder);
        if (!c.Repair) {
            EXPECT_TRUE(unseen.isEmpty());
            continue;
        }
        ASSERT_TRUE(completed.has_value());
        ASSERT_EQ(unseen.size(), 1);
        for (const TRepairReport& report : {*completed, unseen.first()}) {
            EXPECT_EQ(report.File, folder + QStringLiteral("/Knowledge.db"));
            EXPECT_EQ(report.KeptFile, folder + QLatin1Char('/') + c.Keep + QStringLiteral("/Knowledge.db"));
            ASSERT_EQ(report.LeftOut.size(), 1);
            EXPECT_EQ(report.LeftOut.at(0).Record, QStringLiteral("知识“长文档”"));
            EXPECT_EQ(report.LeftOut.at(0).RowId, 7);
            EXPECT_EQ(report.LostRows.value(QStringLiteral("Task")), 3);
            EXPECT_EQ(report.UncountedTables, QStringList{QStringLiteral("Remind")});
        }
        TDatabaseRepair::Seen(unseen.first());
        EXPECT_TRUE(TDatabaseRepair::UnseenReports(folder).isEmpty());
        EXPECT_EQ(Listing(folder + QLatin1Char('/') + c.Keep), QStringList{QStringLiteral("Knowledge.db")});
    }
}

// A marker that does not read (a repair's of the version before cut short
// where it was read at most 16 MiB, bytes that are no marker) says nothing
// of how far its replacement came: the next start removes no file of it.
// The damaged file and the rebuilt one, whichever is live, are both kept
// byte for byte, and the start tells where, once.
TEST(RestoreCommit, AMarkerThatDoesNotReadRemovesNoFile)
{
    QTemporaryDir root;
    const QString appDir = GetAppDir();
    const auto restore = qScopeGuard([appDir] { SetAppDir(appDir); });
    const QString home = root.filePath(QStringLiteral("home"));
    const QString folder = home + QStringLiteral("/Data/Local");
    const QString live = folder + QStringLiteral("/Task.db");
    const QByteArray cut = QByteArray(R"({"file":"Task.db","keep":"Damaged_2026_12_14_10_00_00","leftOut":[{"table":"Task",)")
                           + QByteArray(2000, 'x');
    const struct {
        const char* Name;
        QByteArray Marker;
        // The rebuilt file had taken the damaged one's place.
        bool Replaced;
    } cases[] = {
        {"a JSON marker cut short, nothing replaced yet", cut, false},
        {"a JSON marker cut short, the file replaced", cut, true},
        {"bytes that are no marker, the file replaced", QByteArray("\x00\x01garbage", 9), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(home).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Config")));
        SetAppDir(home);
        // As the repair leaves the folder between its marker and its
        // completion: the damaged file under its second name, the rebuilt
        // one live or still staged.
        WriteAll(live + QStringLiteral(".repair-old"), "damaged");
        WriteAll(c.Replaced ? live : live + QStringLiteral(".repair-new"), "rebuilt");
        if (!c.Replaced) {
            ASSERT_EQ(::link(QFile::encodeName(live + QStringLiteral(".repair-old")).constData(), QFile::encodeName(live).constData()),
                      0);
        }
        WriteAll(folder + QStringLiteral("/Repair.commit"), c.Marker);
        TDamageEntry entry;
        entry.File = live;
        ASSERT_TRUE(DamageRecord::Add(entry));

        QStringList told;
        const TShowStartUpFailure show = [&](const TStartUpFailure& AFailure) { told << AFailure.Text; };
        ASSERT_TRUE(FinishInterruptedRestores(show));
        EXPECT_EQ(ReadAll(live), c.Replaced ? "rebuilt" : "damaged");
        EXPECT_FALSE(RestoreCommit::Pending(folder));
        const QStringList kept = QDir(folder).entryList({QStringLiteral("Unfinished_*")}, QDir::Dirs);
        ASSERT_EQ(kept.size(), 1);
        const QString keptFolder = folder + QLatin1Char('/') + kept.first();
        EXPECT_EQ(ReadAll(keptFolder + QStringLiteral("/Task.db.repair-old")), "damaged");
        EXPECT_EQ(ReadAll(keptFolder + QStringLiteral("/Repair.commit")), c.Marker);
        if (!c.Replaced) {
            EXPECT_EQ(ReadAll(keptFolder + QStringLiteral("/Task.db.repair-new")), "rebuilt");
        }
        QStringList expected{QStringLiteral("Task.db"), kept.first()};
        expected.sort();
        EXPECT_EQ(Listing(folder), expected);
        // The file live is still the one the record names.
        EXPECT_EQ(DamageRecord::Entries().size(), 1);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().contains(keptFolder)) << told.first().toStdString();
        EXPECT_TRUE(told.first().contains(QStringLiteral("Task.db.repair-old"))) << told.first().toStdString();
        told.clear();
        ASSERT_TRUE(FinishInterruptedRestores(show));
        EXPECT_TRUE(told.isEmpty());
        EXPECT_EQ(ReadAll(keptFolder + QStringLiteral("/Task.db.repair-old")), "damaged");
    }
}
