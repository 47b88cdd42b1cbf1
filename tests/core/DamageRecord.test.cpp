// The record of the damage that ended a run: what a start later reads back
// from it, after the writes of a few runs.
#include "core/recovery/DamageRecord.h"

#include "core/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Describe(const QList<TDamageEntry>& AEntries, const QString& AHome)
{
    QStringList lines;
    for (const TDamageEntry& e : AEntries)
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(QDir(AHome).relativeFilePath(e.File))
                     .arg(int(e.Kind))
                     .arg(int(e.CloudAccount))
                     .arg(e.Key, e.Subject)
                     .arg(int(e.Told));
    return lines.join(QLatin1Char('\n'));
}

TDamageEntry Entry(const QString& AFile, TRecordKind AKind = TRecordKind::None, const QString& AKey = {})
{
    TDamageEntry e;
    e.File = AFile;
    e.Kind = AKind;
    e.CloudAccount = true;
    e.Key = AKey;
    e.Subject = AKey.isEmpty() ? QString() : QStringLiteral("文档") + AKey;
    return e;
}

} // namespace

TEST(DamageRecord, EntriesAreReplacedToldAndForgottenByFile)
{
    QTemporaryDir root;
    const QString before = GetAppDir();
    const auto restore = qScopeGuard([before] { SetAppDir(before); });
    const QString home = root.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Config")));
    SetAppDir(home);
    const QString cloudKnowledge = home + QStringLiteral("/Data/Cloud/Knowledge.db");
    const QString localTask = home + QStringLiteral("/Data/Local/Task.db");
    const QString config = home + QStringLiteral("/Config/Config.db");

    EXPECT_TRUE(DamageRecord::Entries().isEmpty());
    ASSERT_TRUE(DamageRecord::Add(Entry(cloudKnowledge, TRecordKind::Knowledge, QStringLiteral("DOC0"))));
    // The end of the same run adds no entry without a record beside it.
    ASSERT_TRUE(DamageRecord::Add(Entry(cloudKnowledge)));
    ASSERT_TRUE(DamageRecord::Add(Entry(localTask)));
    EXPECT_EQ(Describe(DamageRecord::Entries(), home),
              "Data/Cloud/Knowledge.db|1|1|DOC0|文档DOC0|0\nData/Local/Task.db|0|0|||0");
    EXPECT_TRUE(DamageRecord::Contains(TRecordKind::Knowledge, true, QStringLiteral("doc0")));
    EXPECT_FALSE(DamageRecord::Contains(TRecordKind::Knowledge, false, QStringLiteral("DOC0")));
    EXPECT_FALSE(DamageRecord::Contains(TRecordKind::Diary, true, QStringLiteral("DOC0")));

    DamageRecord::MarkTold();
    // Told, the record of the file stays; the same document ending a run
    // again is untold again, and a later end without a record is added.
    ASSERT_TRUE(DamageRecord::Add(Entry(cloudKnowledge, TRecordKind::Knowledge, QStringLiteral("DOC0"))));
    ASSERT_TRUE(DamageRecord::Add(Entry(config)));
    EXPECT_EQ(Describe(DamageRecord::Entries(), home),
              "Data/Local/Task.db|0|0|||1\nData/Cloud/Knowledge.db|1|1|DOC0|文档DOC0|0\nConfig/Config.db|0|0|||0");

    // A restore of the cloud account replaces its files.
    DamageRecord::Forget(home + QStringLiteral("/Data/Cloud"));
    EXPECT_FALSE(DamageRecord::Contains(TRecordKind::Knowledge, true, QStringLiteral("DOC0")));
    // The record names the files by their place in the program folder, and
    // follows the folder when it moves.
    const QString moved = root.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(home, moved));
    SetAppDir(moved);
    EXPECT_EQ(Describe(DamageRecord::Entries(), moved), "Data/Local/Task.db|0|0|||1\nConfig/Config.db|0|0|||0");
    DamageRecord::Forget(moved + QStringLiteral("/Config/Config.db"));
    DamageRecord::Forget(moved + QStringLiteral("/Data/Local"));
    EXPECT_TRUE(DamageRecord::Entries().isEmpty());
    EXPECT_FALSE(QFile::exists(DamageRecord::FileName()));

    // A record the program cannot use reads as no record.
    QFile file(DamageRecord::FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Damage1]\nKind=Knowledge\nKey=X\n[Damage2]\nFile=Data/Cloud/Task.db\nKind=Nonsense\nKey=Y\n[Other]\nFile=Z\n");
    file.close();
    EXPECT_EQ(Describe(DamageRecord::Entries(), moved), "Data/Cloud/Task.db|0|0|||0");
}

// Where the damage was met (a run's end, a start it stopped, a backup's
// check) reads back as written; a record of before, or one the program
// cannot use, reads as a run's end.
TEST(DamageRecord, WhereTheDamageWasMetReadsBack)
{
    QTemporaryDir root;
    const QString before = GetAppDir();
    const auto restore = qScopeGuard([before] { SetAppDir(before); });
    const QString home = root.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Config")));
    SetAppDir(home);
    ASSERT_TRUE(DamageRecord::AddFile(home + QStringLiteral("/Data/Cloud/Task.db"), TDamageMet::Start));
    ASSERT_TRUE(DamageRecord::AddFile(home + QStringLiteral("/Data/Local/Task.db"), TDamageMet::Backup));
    ASSERT_TRUE(DamageRecord::Add(Entry(home + QStringLiteral("/Config/Config.db"))));
    QList<TDamageMet> met;
    for (const TDamageEntry& e : DamageRecord::Entries())
        met << e.Met;
    EXPECT_EQ(met, (QList<TDamageMet>{TDamageMet::Start, TDamageMet::Backup, TDamageMet::Run}));

    QFile file(DamageRecord::FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Damage1]\nFile=Data/Cloud/Task.db\nMet=Nonsense\n");
    file.close();
    ASSERT_EQ(DamageRecord::Entries().size(), 1);
    EXPECT_EQ(DamageRecord::Entries().at(0).Met, TDamageMet::Run);
}
