#pragma once
// The fixture of the importer tests: old rows in TLegacyMemDb sources (the
// three files' tables of the later schema), staged, upgraded and imported
// into the local account of a connected data centre.
#include "LegacySupport.h"
#include "core/AppPaths.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/ProgramFolder.h"
#include "core/SQLite.Base.h"
#include "core/texts/TextGroups.h"
#include "legacy/Access.CheckDataBaseStruct.h"
#include "legacy/Access.DMAccess.h"
#include "legacy/Access.Remind.h"
#include "legacy/Access.TaskSide.h"
#include "legacy/LegacyImportCommit.h"
#include "legacy/LegacyMemDb.h"
#include "legacy/LegacySchema.h"
#include "platform/Clock.h"
#include "legacy/LegacySource.h"
#include "platform/NetworkAdapter.h"
#include "support/OldSchema.h"
#include "support/ZipMaker.h"
#include "tasks/store/SQLite.Task.h"

#include "FakeAdapters.h"
#include "DaemonPause.h"
#include "TestSupport.h"
#include "ProgramFolderFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>


namespace AccessImportTest {

using namespace LegacyTest;


inline const QDateTime Now(QDate(2026, 12, 11), QTime(10, 30), Qt::UTC);

using TestSupport::TFakeAdapters;

// OLE days of a wall-clock moment.
inline double Ole(int y, int m, int d, int h = 0, int mi = 0)
{
    return TAccessCheckDataBaseStruct::ToOleDays(QDateTime(QDate(y, m, d), QTime(h, mi), Qt::UTC));
}

inline qint64 Secs(int y, int m, int d, int h = 0, int mi = 0)
{
    return DateTimeToSeconds(QDateTime(QDate(y, m, d), QTime(h, mi), Qt::UTC));
}

// The old files with every table the importers read, empty: "GTD.mdb"
// (Db), "Knowledge.mdb" and "Attach.mdb".
class TOldGtd {
public:
    TOldGtd()
    {
        Db.AddTable(QStringLiteral("UserInfo"), {{QStringLiteral("UserName"), TLegacyKind::Text}});
        for (const TLegacySchemaTable& t : LegacyImportedTables())
            File(t.File).AddTable(t.Name, t.Columns);
    }
    TLegacyMemDb& File(const QString& AFile)
    {
        return AFile == QStringLiteral("Knowledge.mdb") ? Knowledge : AFile == QStringLiteral("Attach.mdb") ? Attach : Db;
    }
    // A row by column name; every other column NULL.
    void Add(const QString& ATable, const QVariantMap& AValues)
    {
        TLegacyMemDb& db = LegacyNameEquals(ATable, QStringLiteral("Knowledge")) ? Knowledge
                           : LegacyNameEquals(ATable, QStringLiteral("Attach"))  ? Attach
                                                                                 : Db;
        QVariantList row;
        for (const TLegacyColumn& c : db.Columns(ATable)) {
            QVariant v;
            for (auto it = AValues.begin(); it != AValues.end(); ++it)
                if (LegacyNameEquals(it.key(), c.Name))
                    v = it.value();
            row << v;
        }
        db.AddRow(ATable, row);
    }
    TLegacyMemDb Db;
    TLegacyMemDb Knowledge;
    TLegacyMemDb Attach;
};

// The data kinds of a run besides the task data.
struct TKinds {
    bool Contact = true;
    bool Knowledge = true;
    bool Diary = true;
};

class AccessImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TestSupport::MakeProgramFolder(FHome.path()));
        Platform::SetNetworkAdapters(&FAdapters);
        Platform::SetClock(&FClock);
        SetGeneralOptions(&FOptions);
        SetChineseTexts();
        TDataMgrCenterHooks hooks;
        // A view of the task database: what it holds after each reload.
        hooks.Reloads.push_back([this](TDataMgrCenter&) {
            ++FReloads;
            FTasksAtReload = Count(QStringLiteral("Task"));
        });
        Configure(hooks);
        FCenter = std::make_unique<TDataMgrCenter>(hooks);
        TestSupport::ConnectDataCentre(*FCenter);
    }
    void TearDown() override
    {
        TLegacyImportCommit::SetStagedHook({});
        SetDataMgrCenter(nullptr);
        FCenter.reset();
        SetGeneralOptions(nullptr);
        Platform::SetClock(nullptr);
        Platform::SetNetworkAdapters(nullptr);
    }

    // The data managers and reloads of a test's centre.
    virtual void Configure(TDataMgrCenterHooks&) {}

    TDMSQLite& Task() { return *FCenter->GetDMSQLite(false); }

    // Runs the statement on the staged task database of every later run
    // (a temporary trigger that makes a run fail there); empty: none.
    static void RefuseOnStaged(const QString& ASql)
    {
        if (ASql.isEmpty())
            TLegacyImportCommit::SetStagedHook({});
        else
            TLegacyImportCommit::SetStagedHook([ASql](const TAccessAccount& AStaged) { AStaged.Task->SQLExce(ASql); });
    }

    // What a start of the program does with the local account after a kill:
    // the databases' commit marker finished before they open, the import's
    // attachment files moved after.
    void Restart()
    {
        FCenter->DisconnectAccount(false);
        ASSERT_TRUE(TDateMgrBackupRestore::FinishInterruptedRestore(FHome.filePath(QStringLiteral("Data/Local"))));
        FCenter->ReopenAccount(false);
        TLegacyImportCommit::Finish(Task(), *FCenter->GetDMSQLiteAttachment(false));
    }

    std::unique_ptr<TLegacyStage> Stage(ILegacyDb& ASource, const QString& AName)
    {
        auto stage = std::make_unique<TLegacyStage>(FHome.filePath(AName + QString::number(::getpid()) + QLatin1Char('-') + QString::number(++FStages)), StageKey);
        stage->CopyFrom(ASource);
        return stage;
    }

    // Stages, upgrades and imports the old files into the account.
    void Import(TOldGtd& AOld, bool AGTD = true, std::vector<int>* ATotal = nullptr, std::vector<int>* ASub = nullptr,
                TKinds AKinds = {}, bool ACloud = false)
    {
        auto task = Stage(AOld.Db, QStringLiteral("gtd"));
        auto know = Stage(AOld.Knowledge, QStringLiteral("knowledge"));
        TAccessCheckDataBaseStruct(*task, *know, TAccessCheckDataBaseStruct::ToOleDays(Now)).CheckDataBaseStruct();
        if (FOnTaskStage)
            FOnTaskStage(*task);
        TDMAccess access;
        if (ATotal)
            access.SetOnTotalProgress([ATotal](int p) { ATotal->push_back(p); });
        if (ASub)
            access.SetOnSubProgress([ASub](int p) { ASub->push_back(p); });
        access.ImportStages(std::move(task), std::move(know), Stage(AOld.Attach, QStringLiteral("attach")), ACloud, AGTD,
                            AKinds.Contact, AKinds.Knowledge, AKinds.Diary);
    }

    TDMSQLite& Knowledge() { return *FCenter->GetDMSQLiteKnowledge(false); }
    TDMSQLite& Attachment() { return *FCenter->GetDMSQLiteAttachment(false); }

    // One stored value: "<null>", "<none>" (no row) or its text.
    QString Value(const QString& ATable, const QString& AKeyColumn, const QString& AKey, const QString& AColumn)
    {
        return ValueIn(Task(), ATable, AKeyColumn, AKey, AColumn);
    }
    static QString ValueIn(TDMSQLite& ADb, const QString& ATable, const QString& AKeyColumn, const QString& AKey,
                           const QString& AColumn)
    {
        TSQLiteQuery q;
        ADb.SQLOpen(q, QStringLiteral("SELECT ") + AColumn + QStringLiteral(" FROM ") + ATable +
                           QStringLiteral(" WHERE ") + AKeyColumn + QStringLiteral(" = :k"),
                    {{QStringLiteral("k"), AKey}});
        if (q.IsEmpty())
            return QStringLiteral("<none>");
        return q.Field(0)->IsNull() ? QStringLiteral("<null>") : q.Field(0)->AsString();
    }
    QString T(const QString& AKey, const char* AColumn)
    {
        return Value(QStringLiteral("Task"), QStringLiteral("TaskID"), AKey, QLatin1String(AColumn));
    }
    QString C(const QString& AKey, const char* AColumn)
    {
        return Value(QStringLiteral("TaskCirculate"), QStringLiteral("TaskID"), AKey, QLatin1String(AColumn));
    }
    QString R(const QString& AKey, const char* AColumn)
    {
        return Value(QStringLiteral("Remind"), QStringLiteral("RemindID"), AKey, QLatin1String(AColumn));
    }
    qint64 Count(const QString& ATable, const QString& AWhere = QStringLiteral("1 = 1"))
    {
        return CountIn(Task(), ATable, AWhere);
    }
    static qint64 CountIn(TDMSQLite& ADb, const QString& ATable, const QString& AWhere = QStringLiteral("1 = 1"))
    {
        qint64 n = 0;
        ADb.SQLStream(QStringLiteral("SELECT COUNT(*) FROM ") + ATable + QStringLiteral(" WHERE ") + AWhere, {},
                         [&n](Platform::TSqlStatement& st) { n = st.ColumnInt64(0); });
        return n;
    }

    QTemporaryDir FHome;
    TFakeAdapters FAdapters;
    Platform::TFixedClock FClock{Now};
    TGeneralOptions FOptions{FHome.path()};
    std::unique_ptr<TDataMgrCenter> FCenter;
    int FStages = 0;
    // Called with the upgraded stage of "GTD.mdb" before the import reads it.
    std::function<void(TLegacyStage&)> FOnTaskStage;
    int FReloads = 0;
    qint64 FTasksAtReload = -1;
};

// Every row of every table of the databases as "table|value|...", sorted;
// columns named in ASkip ("Column" or "Table.Column") left out, blobs as
// their SHA-1.
inline QStringList TableRows(const std::vector<TDMSQLite*>& ADbs, const QStringList& ASkip = {})
{
    QStringList rows;
    for (TDMSQLite* db : ADbs) {
        QStringList tables;
        db->SQLStream(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), {},
                      [&tables](Platform::TSqlStatement& st) { tables << st.ColumnText(0); });
        for (const QString& table : tables)
            db->SQLStream(QStringLiteral("SELECT * FROM \"") + table + QStringLiteral("\""), {}, [&](Platform::TSqlStatement& st) {
                QString row = table;
                for (int i = 0; i < st.ColumnCount(); ++i) {
                    if (ASkip.contains(st.ColumnName(i)) || ASkip.contains(table + QLatin1Char('.') + st.ColumnName(i)))
                        continue;
                    row += QLatin1Char('|') +
                           (st.ColumnType(i) == Platform::TSqlStatement::SqlBlob
                                ? QString::fromLatin1(QCryptographicHash::hash(st.ColumnBlob(i), QCryptographicHash::Sha1).toHex())
                                : st.ColumnText(i));
                }
                rows << row;
            });
    }
    rows.sort();
    return rows;
}

// Runs AWork in a child process that kills itself at the AKillAt-th
// statement run on any of the databases, or on the copies an import writes
// (see TLegacyImportCommit); answers the child's wait status.
inline int RunKilledAt(const std::vector<TDMSQLite*>& ADbs, int AKillAt, const std::function<void()>& AWork)
{
    std::fflush(nullptr);
    // The centre's daemon thread is let go while the child runs.
    TestSupport::TDaemonPause pause(DataMgrCenter());
    const pid_t pid = TestSupport::ForkChild([&] {
        static int count = 0;
        static int at = 0;
        at = AKillAt;
        const auto trace = [](TDMSQLite* db) {
            sqlite3_trace_v2(
                db->SQLiteConnection().Handle(), SQLITE_TRACE_STMT,
                [](unsigned, void*, void*, void*) {
                    if (++count == at)
                        ::raise(SIGKILL);
                    return 0;
                },
                nullptr);
        };
        for (TDMSQLite* db : ADbs)
            trace(db);
        TLegacyImportCommit::SetStagedHook([trace](const TAccessAccount& AStaged) {
            for (TDMSQLite* db : {AStaged.Task, AStaged.Knowledge, AStaged.Attachment})
                trace(db);
        });
        AWork();
    });
    int status = -1;
    if (pid > 0 && ::waitpid(pid, &status, 0) != pid)
        status = -1;
    return status;
}

inline QString N(qint64 v)
{
    return QString::number(v);
}

} // namespace AccessImportTest
