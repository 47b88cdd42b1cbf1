/*
 * Runs TDMAccess::LoadAccess over small Access files that the tests write themselves, with the
 * import into an account switched off, and checks what lands in its stages. The writers fill a
 * folder, NewAccess builds the object under test, LoadAccess finds, copies and upgrades the three
 * databases, and the tests read rows back from the task, knowledge and attachment stages. Other
 * tests feed it an absent file, a cut file or a wrong backup archive and compare the error
 * message. The fixture's temporary folder, progress list and fixed clock are shared with the
 * object through callbacks and a global pointer, so it has to be destroyed before the fixture is.
 */
#include "LegacySupport.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "legacy/Access.DMAccess.h"
#include "legacy/LegacySource.h"
#include "platform/Clock.h"
#include "support/JetWriter.h"
#include "support/OldSchema.h"
#include "support/ZipMaker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace LegacyTest;

namespace {

// Small old files in the earlier schema.
void WriteGtd(const QString& AFile)
{
    TJetWriter w(AFile);
    w.BeginTable(QStringLiteral("UserInfo"), {{QStringLiteral("UserName"), TJetType::Text, 50}});
    w.AddRow({QStringLiteral("老用户")});
    w.BeginTable(QStringLiteral("Task"), {{QStringLiteral("TaskID"), TJetType::Text, 40}, {QStringLiteral("BeginDT"), TJetType::DateTime}});
    // Serial 44532.5 is noon on 2 December 2021. The table has no CreateDT column, which leaves
    // the upgrade to add one.
    w.AddRow({QStringLiteral("{T1}"), 44532.5});
    w.BeginTable(QStringLiteral("NotePaper"), {{QStringLiteral("NotePaperID"), TJetType::Text, 40}});
    w.AddRow({QStringLiteral("{N1}")});
    // The same key as in NotePaper ties this weekly row to the note. The upgrade works out the
    // note's ACType from it.
    w.BeginTable(QStringLiteral("ACWeek"), {{QStringLiteral("NotePaperID"), TJetType::Text, 40}});
    w.AddRow({QStringLiteral("{N1}")});
    w.BeginTable(QStringLiteral("MK66"), {{QStringLiteral("LinkmanID"), TJetType::Text, 40},
                                          {QStringLiteral("MkValue"), TJetType::Memo},
                                          {QStringLiteral("OrderIndex"), TJetType::Long}});
    w.AddRow({QStringLiteral("{L1}"), QStringLiteral("答案"), 3});
    // An empty Knowledge table inside the main file. The task stage must leave it out, because
    // knowledge rows come from their own file.
    w.BeginTable(QStringLiteral("Knowledge"), {{QStringLiteral("KnowledgeID"), TJetType::Text, 40}});
    w.Finish();
}

void WriteKnowledge(const QString& AFile)
{
    TJetWriter w(AFile);
    w.BeginTable(QStringLiteral("Knowledge"), {{QStringLiteral("KnowledgeID"), TJetType::Text, 40}, {QStringLiteral("Content"), TJetType::Memo}});
    // 20000 characters take 40000 bytes as UTF-16, far more than one database page holds, so the
    // memo has to be spread over several pages.
    w.AddRow({QStringLiteral("{K1}"), QString(20000, QChar(u'知'))});
    // A table the program does not know. It must not show up among the tables of the knowledge
    // stage.
    w.BeginTable(QStringLiteral("Other"), {{QStringLiteral("A"), TJetType::Long}});
    w.Finish();
}

void WriteAttach(const QString& AFile)
{
    TJetWriter w(AFile);
    w.BeginTable(QStringLiteral("Attach"), {{QStringLiteral("AttachID"), TJetType::Text, 40}, {QStringLiteral("Content"), TJetType::Ole}});
    // Large enough to span many pages. The stage has to give back all 100000 bytes, not just the
    // first chunk.
    w.AddRow({QStringLiteral("{A1}"), QByteArray(100000, 'a')});
    w.Finish();
}

// Returns an empty array when the file cannot be opened, so a wrong path shows up later as an
// empty archive entry and not here.
QByteArray ReadAll(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The source side of a run (positions 1 to 4 and 100 %); the import into an
// account is tested in AccessImport.test.cpp.
class TSourceOnlyAccess : public TDMAccess {
protected:
    // Doing nothing here lets LoadAccess run to its end without a data centre. Progress then jumps
    // from 20 straight to 100.
    void ImportTables() override {}
};

class DMAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes to an
        // invalid folder. TearDown still runs.
        ASSERT_TRUE(FDir.isValid());
        TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
        TLegacySource::SetIdleTimeout(60000);
        Platform::SetClock(&FClock);
    }
    void TearDown() override
    {
        // The global clock points at a member of this fixture and must be cleared before that
        // member is destroyed.
        Platform::SetClock(nullptr);
        // Deleting files needs write permission on their folder, so a folder left read-only would
        // keep the temporary directory from being removed. In tests that made no such folder the
        // call fails without effect.
        QFile::setPermissions(FDir.filePath(QStringLiteral("old")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The callbacks capture the fixture. Tests hold the result in a local variable, which is
    // destroyed before TearDown and the fixture's members.
    std::unique_ptr<TDMAccess> NewAccess()
    {
        std::unique_ptr<TDMAccess> access = std::make_unique<TSourceOnlyAccess>();
        access->SetScratchFolder([this] {
            // Each request gets a fresh folder: Template/0/, then Template/1/, and so on. The
            // closing slash matters because paths are built by appending a file name directly.
            const QString folder = FDir.filePath(QStringLiteral("Template/%1/").arg(FScratch++));
            QDir().mkpath(folder);
            return folder;
        });
        // Positions of all objects made in one test gather in the same list, since nothing clears
        // it in between.
        access->SetOnTotalProgress([this](int APosition) { FTotal << APosition; });
        return access;
    }
    // Writes the three files with mixed upper and lower case in their names, so that a run only
    // succeeds if it finds them regardless of case, also on a case-sensitive file system.
    QString OldFolder(bool ALowerCase = false)
    {
        const QString folder = FDir.filePath(QStringLiteral("old"));
        QDir().mkpath(folder);
        WriteGtd(folder + (ALowerCase ? QStringLiteral("/gtd.mdb") : QStringLiteral("/GTD.mdb")));
        WriteKnowledge(folder + QStringLiteral("/Knowledge.mdb"));
        WriteAttach(folder + QStringLiteral("/ATTACH.MDB"));
        return folder;
    }
    QTemporaryDir FDir;
    int FScratch = 0;
    QList<int> FTotal;
    Platform::TFixedClock FClock{QDateTime(QDate(2021, 12, 2), QTime(6, 0))};
};

} // namespace

TEST_F(DMAccessTest, ReadOnlyFolderStagesAndUpgradesWithoutAWrite)
{
    const QString folder = OldFolder(true);
    QStringList names = QDir(folder).entryList(QDir::Files);
    std::map<QString, QByteArray> sums;
    for (const QString& n : names) {
        // Taken before the run, to prove afterwards that no byte of the sources changed.
        sums[n] = Checksum(folder + QLatin1Char('/') + n);
        QFile::setPermissions(folder + QLatin1Char('/') + n, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // Without write permission on the folder, an attempt to create a lock or temporary file beside
    // the databases fails.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    {
        // The block ends the object's life before the checks on the scratch folders, which are
        // removed along with it.
        auto access = NewAccess();
        // Any of the three files may be named. The other two are looked up in the same folder.
        access->LoadAccess(true, folder + QStringLiteral("/Knowledge.mdb"), true, true, true, true);
        EXPECT_EQ(FTotal, (QList<int>{5, 10, 15, 20, 100}));
        EXPECT_EQ(access->AccessFile(QStringLiteral("GTD.mdb")), folder + QStringLiteral("/gtd.mdb"));
        TLegacyStage& task = access->TaskStage();
        const TRows tasks = Rows(task, QStringLiteral("Task"));
        ASSERT_EQ(tasks.size(), 1u);
        const int created = LegacyColumnIndex(task.Columns(QStringLiteral("Task")), QStringLiteral("CreateDT"));
        // A negative index cast to size_t would read far outside the row, so a column that is
        // absent must stop the test here.
        ASSERT_GE(created, 0);
        // CreateDT comes from the fixed clock and not from BeginDT: 06:00 is a quarter of a day,
        // hence 44532.25 and not 44532.5.
        EXPECT_EQ(tasks[0][static_cast<size_t>(created)], TLegacyValue::MakeDateTime(44532.25));
        const int kind = LegacyColumnIndex(task.Columns(QStringLiteral("NotePaper")), QStringLiteral("ACType"));
        ASSERT_GE(kind, 0);
        // The written note had no ACType. It becomes 1, the weekly kind, because {N1} has a row in
        // ACWeek.
        EXPECT_EQ(Rows(task, QStringLiteral("NotePaper"))[0][static_cast<size_t>(kind)], TLegacyValue::MakeInteger(1));
        // Written as MK66 and found as Mk66. MkValue was the second of three columns and now sits
        // at index 3, so the stage does not keep the written column order.
        EXPECT_EQ(Rows(task, QStringLiteral("Mk66"))[0][3], TLegacyValue::MakeText(QStringLiteral("答案")));
        EXPECT_EQ(access->KnowledgeStage().TableNames(), QStringList{QStringLiteral("Knowledge")});
        EXPECT_EQ(Rows(access->AttachStage(), QStringLiteral("Attach"))[0][1], TLegacyValue::MakeBinary(QByteArray(100000, 'a')));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), names);
    for (const QString& n : names)
        EXPECT_EQ(Checksum(folder + QLatin1Char('/') + n), sums[n]) << n.toStdString();
    // The stages and scratch folders are gone with the run.
    EXPECT_TRUE(QDir(FDir.filePath(QStringLiteral("Template"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// The message carries the full path with the standard spelling Attach.mdb, as there is no real
// file whose spelling could be used.
TEST_F(DMAccessTest, MissingFileNamesTheExpectedPath)
{
    const QString folder = FDir.filePath(QStringLiteral("old"));
    QDir().mkpath(folder);
    WriteGtd(folder + QStringLiteral("/GTD.mdb"));
    WriteKnowledge(folder + QStringLiteral("/Knowledge.mdb"));
    auto access = NewAccess();
    try {
        access->LoadAccess(false, folder + QStringLiteral("/GTD.mdb"), true, true, true, true);
        ADD_FAILURE() << "no error";
    } catch (const TLegacyError& e) {
        EXPECT_EQ(e.Message(), LoadResString(LanguageCtr_DataMgr::sdxFileNotExists).replace(QStringLiteral("%s"), folder + QStringLiteral("/Attach.mdb")));
    }
    // The run stops before reporting its third position, so neither 15 nor 100 may appear.
    EXPECT_EQ(FTotal, (QList<int>{5, 10}));
}

TEST_F(DMAccessTest, BackupArchiveIsCheckedUnpackedAndStaged)
{
    const QString folder = OldFolder();
    TZipMaker zip;
    // The Flag line marks a zip as a backup. Its case does not matter: the end-to-end import test
    // uses the same value in capitals.
    zip.Add("BackOption.ini", "[BackOption]\r\nFlag={22e55988-fd60-4ddf-923e-eef4bb612cd2}\r\n");
    zip.Add("GTD.mdb", ReadAll(folder + QStringLiteral("/GTD.mdb")));
    zip.Add("Knowledge.mdb", ReadAll(folder + QStringLiteral("/Knowledge.mdb")));
    zip.Add("Attach.mdb", ReadAll(folder + QStringLiteral("/ATTACH.MDB")));
    // A backslash in an entry name has to become a folder separator, so this entry unpacks to
    // Files/doc.txt.
    zip.Add("Files\\doc.txt", "attachment");
    const QString file = FDir.filePath(QStringLiteral("BACKUP.ZIP"));
    ASSERT_TRUE(zip.Write(file));
    auto access = NewAccess();
    access->LoadAccess(false, file, true, true, true, true);
    EXPECT_TRUE(access->AccessDirectory().startsWith(FDir.filePath(QStringLiteral("Template/"))));
    EXPECT_TRUE(QFile::exists(access->AccessDirectory() + QStringLiteral("Files/doc.txt")));
    EXPECT_EQ(Rows(access->TaskStage(), QStringLiteral("UserInfo"))[0][0], TLegacyValue::MakeText(QStringLiteral("老用户")));

    TZipMaker wrong;
    // Only the Flag value should matter here. The other two databases are left out as well, yet
    // the expected error is the one for a bad backup and not the one for an absent file.
    wrong.Add("BackOption.ini", "[BackOption]\r\nFlag=nothing\r\n");
    wrong.Add("GTD.mdb", ReadAll(folder + QStringLiteral("/GTD.mdb")));
    const QString bad = FDir.filePath(QStringLiteral("wrong.zip"));
    ASSERT_TRUE(wrong.Write(bad));
    auto second = NewAccess();
    try {
        second->LoadAccess(false, bad, true, true, true, true);
        ADD_FAILURE() << "accepted";
    } catch (const TLegacyError& e) {
        EXPECT_EQ(e.Message(), LoadResString(LanguageCtr_DataMgr::sdxBackDataFileError));
    }
}

TEST_F(DMAccessTest, DamagedFileEndsTheRunNamingIt)
{
    const QString folder = OldFolder();
    const QString gtd = folder + QStringLiteral("/GTD.mdb");
    QFile f(gtd);
    // 40000 is no multiple of the 2 KB or 4 KB pages of such databases, so the file ends inside a
    // page.
    ASSERT_TRUE(f.resize(40000));
    auto access = NewAccess();
    try {
        access->LoadAccess(false, gtd, true, true, true, true);
        ADD_FAILURE() << "no error";
    } catch (const TLegacyError& e) {
        EXPECT_EQ(e.Message(), TLegacySource::DamagedError(gtd).Message());
    }
}

// Guards the test writer itself: if its files were malformed, the other tests would prove little.
// CrossCheck returns an empty string on agreement, a text starting with "skip:" when it cannot
// compare, and otherwise the difference.
TEST_F(DMAccessTest, WrittenOldFilesAgreeWithTheIndependentReader)
{
    const QString folder = OldFolder();
    for (const char* name : {"GTD.mdb", "Knowledge.mdb", "ATTACH.MDB"}) {
        TLegacyStage stage(FDir.filePath(QStringLiteral("check-") + QLatin1String(name)), StageKey);
        const QString file = folder + QLatin1Char('/') + QLatin1String(name);
        TLegacySource::StageFile(file, stage);
        const QString cross = CrossCheck(file, stage);
        // Skipping leaves the whole test, so the remaining files are not compared either.
        if (cross.startsWith(QStringLiteral("skip:")))
            GTEST_SKIP() << cross.toStdString();
        EXPECT_EQ(cross, QString()) << name;
    }
}

TEST_F(DMAccessTest, WrittenEarlierSchemaUpgradesToTheLaterOne)
{
    // Both forms of the three files as the test writer writes them: the
    // earlier one staged and upgraded has every column of the later one.
    for (bool later : {false, true}) {
        const QString folder = FDir.filePath(later ? QStringLiteral("later") : QStringLiteral("earlier"));
        QDir().mkpath(folder);
        for (const char* file : {"GTD.mdb", "Knowledge.mdb", "Attach.mdb"})
            OldSchema::WriteFile(folder + QLatin1Char('/') + QLatin1String(file), QLatin1String(file), later, 3);
        auto access = NewAccess();
        access->LoadAccess(false, folder + QStringLiteral("/GTD.mdb"), true, true, true, true);
        for (const QString& table : OldSchema::Tables(QStringLiteral("GTD.mdb"), true)) {
            // The main file's own Knowledge table is not staged with the tasks, which the check
            // after this loop confirms.
            if (table == QStringLiteral("Knowledge"))
                continue;
            const TLegacyColumns staged = access->TaskStage().Columns(table);
            for (const TJetColumn& c : OldSchema::Columns(table, true))
                EXPECT_GE(LegacyColumnIndex(staged, c.Name), 0) << later << " " << table.toStdString() << "." << c.Name.toStdString();
            EXPECT_EQ(Rows(access->TaskStage(), table).size(), 3u) << table.toStdString();
        }
        EXPECT_TRUE(access->TaskStage().StoredTableName(QStringLiteral("Knowledge")).isEmpty());
        EXPECT_EQ(access->KnowledgeStage().TableNames(), QStringList{QStringLiteral("Knowledge")});
    }
}
