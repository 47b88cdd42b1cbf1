#pragma once
// A program folder with the shipped empty databases, a connected data
// centre with the knowledge store's managers and a fixed clock; helpers
// that seed and read Knowledge, Diary and Dream rows with plain SQL.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "core/ProgramFolder.h"
#include "knowledge/store/DataMgr.Diary.h"
#include "knowledge/store/DataMgr.Dream.h"
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/DataMgr.KnowledgeTree.h"
#include "platform/Clock.h"

#include "TestSupport.h"
#include "ProgramFolderFixture.h"
#include "QueryRows.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "\n  " << texts.join(QStringLiteral("\n  ")).toStdString() << "\n";
}

namespace KnowledgeTest {

inline const QDateTime Now(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
inline qint64 NowSeconds()
{
    return DateTimeToSeconds(Now);
}
// The stamp a seeded row carries, told apart from one written "now".
constexpr qint64 OldStamp = 1000;

class KnowledgeFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TestSupport::MakeProgramFolder(Home.path()));
        Platform::SetClock(&Clock);
        TDataMgrCenterHooks hooks;
        hooks.Factories[dmKnowledge] = &TDataMgrKnowledge::Factory;
        hooks.Factories[dmDiary] = &TDataMgrDiary::Factory;
        hooks.Factories[dmDream] = &TDataMgrDream::Factory;
        hooks.Factories[dmKnowledgeTree] = &TDataMgrKnowledgeTree::Factory;
        Center = std::make_unique<TDataMgrCenter>(hooks);
        TestSupport::ConnectDataCentre(*Center);
    }
    void TearDown() override
    {
        SetDataMgrCenter(nullptr);
        Center.reset();
        Platform::SetClock(nullptr);
    }

    TDMSQLite& Knowledge(bool cloud = true) { return *Center->GetDMSQLiteKnowledge(cloud); }
    TDMSQLite& Attachment(bool cloud = true) { return *Center->GetDMSQLiteAttachment(cloud); }
    TDMSQLite& Task(bool cloud = true) { return *Center->GetDMSQLite(cloud); }
    TDataMgrKnowledge& SharedKnowledge() { return *Center->DataMgr<TDataMgrKnowledge>(dmKnowledge); }
    TDataMgrDiary& SharedDiary() { return *Center->DataMgr<TDataMgrDiary>(dmDiary); }
    TDataMgrDream& SharedDream() { return *Center->DataMgr<TDataMgrDream>(dmDream); }

    // A Knowledge row with old stamps and ClientModify 0. parent: a
    // QVariant() for NULL.
    void Seed(const QString& key, const QVariant& parent, int orderIndex = 1, int deleteFlag = 0, bool cloud = true,
              const QString& subject = QString(), int docType = 0, int imageIndex = 25)
    {
        Knowledge(cloud).SQLExce(
            "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, DocType, "
            "Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, :b, :p, :o, :i, :t, 0, :d, "
            ":c, :c, 0)",
            {{"k", key}, {"s", subject.isNull() ? key : subject}, {"b", "<p>" + key + "</p>"}, {"p", parent},
             {"o", orderIndex}, {"i", imageIndex}, {"t", docType}, {"d", deleteFlag}, {"c", OldStamp}});
    }
    // A cloud tree with nested Chinese titles, both labels and one locked
    // document, and a local tree.
    void SeedSampleTree()
    {
        Seed("W", QVariant(), 1, 0, true, QStringLiteral("工作方法"), 0, 3);
        Seed("W1", QString("W"), 1, 0, true, QStringLiteral("时间管理的四象限"), 0, 10);
        Seed("W2", QString("W"), 2, 0, true, QStringLiteral("番茄工作法"), 2, 12);
        Seed("W21", QString("W2"), 1, 0, true, QStringLiteral("每天八个番茄"), 0, 25);
        Seed("M", QVariant(), 2, 0, true, QStringLiteral("名人名言"), 1, 40);
        Seed("L", QVariant(), 1, 0, false, QStringLiteral("本地读书笔记"), 0, 5);
        Seed("L1", QString("L"), 1, 0, false, QStringLiteral("高效能人士的七个习惯"), 2, 5);
        Knowledge().SQLExce("UPDATE Knowledge SET Encrypte = 1 WHERE KnowledgeID = 'W1'");
    }
    // One column of a row as text ("<null>" for NULL, "<none>" for no row).
    QString Value(const QString& table, const QString& key, const QString& column, bool cloud = true)
    {
        TDMSQLite& db = table == "Dream" ? Task(cloud) : Knowledge(cloud);
        QString value = "<none>";
        db.SQLStream("SELECT " + column + " FROM " + table + " WHERE " + table + "ID = :k", {{"k", key}},
                     [&value](Platform::TSqlStatement& st) {
                         value = st.ColumnIsNull(0) ? QStringLiteral("<null>") : st.ColumnText(0);
                     });
        return value;
    }
    QString K(const QString& key, const QString& column, bool cloud = true)
    {
        return Value("Knowledge", key, column, cloud);
    }
    // Every row of a table of a database, all columns, in key order.
    static QStringList Dump(TDMSQLite& db, const QString& table)
    {
        return TestSupport::QueryRows(db, "SELECT * FROM " + table + " ORDER BY 1");
    }

    QTemporaryDir Home;
    Platform::TFixedClock Clock{Now};
    std::unique_ptr<TDataMgrCenter> Center;
};

} // namespace KnowledgeTest
