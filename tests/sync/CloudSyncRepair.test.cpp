// A damaged database of the cloud account repaired on one installation
// (继续: the values that do not read are left empty) and then synchronised
// with the real server and a second installation: nothing the repair left
// empty goes up, what the server holds comes back, the local edits that
// did read stay (a conflict with another installation's edit kept as the
// run keeps every conflict), and what the server never held is told.
#include "SyncServerFixture.h"
#include "TestSupport.h"

#include "DamagedRows.h"
#include "core/AppPaths.h"
#include "core/DatabaseRepair.h"
#include "core/RepairedCloudRows.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QScopeGuard>

using namespace SyncTest;

namespace {

// About ABytes of a document's HTML.
QString Body(const QString& ATitle, int ABytes)
{
    QString html = QStringLiteral("<html><body><h1>") + ATitle + QStringLiteral("</h1>");
    for (int n = 1; html.toUtf8().size() < ABytes; ++n)
        html += QStringLiteral("<p>第%1段：%2又想了一遍，记下来。</p>").arg(n).arg(ATitle);
    return html + QStringLiteral("</body></html>");
}

QVariantMap Document(const QString& AKey, const QString& ASubject, const QString& ABody, int AOrder, qlonglong AModify)
{
    return {{"KnowledgeID", AKey},     {"Subject", ASubject},  {"RemarkText", ABody},
            {"ParentID", QString()},   {"OrderIndex", AOrder}, {"ImageIndex", 25},
            {"DocType", 0},            {"Encrypte", 0},        {"DeleteFlag", 0},
            {"CreateDT", 1765000000},  {"UpdateDT", 1765000100 + AOrder}, {"ClientModify", AModify}};
}

// A document as a line: its subject, its body (its length, its start and
// a hash of it) and its removal mark.
std::string Line(const QString& ASubject, const QString& ABody, const QString& ADeleteFlag)
{
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(ABody.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    return QStringLiteral("%1 | %2 bytes \"%3\" %4 | %5")
        .arg(ASubject)
        .arg(ABody.toUtf8().size())
        .arg(ABody.mid(16, 24), hash, ADeleteFlag)
        .toStdString();
}

// The document as A, B or C holds it; "<none>" when it is not there.
std::string Doc(Platform::TSqlDatabase& ADb, const QString& AKey)
{
    Platform::TSqlStatement st(ADb, "SELECT Subject, RemarkText, DeleteFlag FROM Knowledge WHERE KnowledgeID = ?");
    st.Bind(1, AKey);
    if (!st.Step())
        return "<none>";
    return Line(st.ColumnText(0), st.ColumnText(1), st.ColumnText(2));
}

std::string Expected(const QString& ASubject, const QString& ABody)
{
    return Line(ASubject, ABody, QStringLiteral("0"));
}

// The task rows of a file by key, every value but the two of the
// synchronisation's bookkeeping.
QMap<QString, QStringList> Tasks(Platform::TSqlDatabase& ADb)
{
    QMap<QString, QStringList> rows = Snapshot(ADb, "Task", "TaskID");
    for (auto it = rows.begin(); it != rows.end();)
        it = it.key().startsWith(QLatin1Char('T')) ? std::next(it) : rows.erase(it);
    return rows;
}

} // namespace

// The documents of the table, each with its body page damaged on A after
// what the row says happened on A and on B; and A's task table whose only
// page is damaged (the tasks rebuilt from the indexes: key, parent and
// order only). After A's repair and the synchronisations of A, B and a new
// installation C, every document reads the same everywhere: the body the
// server held (or B's newer one), A's rename kept.
TEST_F(TSyncServerTest, ARepairSendsNothingEmptiedAndBringsBackWhatTheServerHolds)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    auto aKnowledge = Open(a, TCloudSyncDatabase::CloudKnowledge);
    auto bKnowledge = Open(b, TCloudSyncDatabase::CloudKnowledge);
    const QString aKnowledgeFile = a.DatabaseFile(TCloudSyncDatabase::CloudKnowledge);
    const QString aTaskFile = a.DatabaseFile(TCloudSyncDatabase::CloudTask);

    struct TCase {
        const char* Key;
        bool Synchronised; // the server holds it before the repair
        bool RenamedOnA;   // a local edit on A, not synchronised yet
        enum { None, BodyChanged, RemovedForGood } OnB;
    };
    const TCase cases[] = {
        {"KEEP", true, false, TCase::None},
        {"RENAMED", true, true, TCase::None},
        {"BOTH", true, true, TCase::BodyChanged},
        {"GONE_ON_B", true, true, TCase::RemovedForGood},
        {"NEVER", false, false, TCase::None},
    };
    const auto subject = [](const TCase& c) { return QStringLiteral("文档") + QLatin1String(c.Key); };
    const auto renamed = [](const TCase& c) { return QStringLiteral("改名") + QLatin1String(c.Key); };
    const auto body = [](const TCase& c) { return Body(QLatin1String(c.Key), 15000); };
    const auto bodyOnB = [](const TCase& c) { return Body(QStringLiteral("B改过") + QLatin1String(c.Key), 16000); };

    // Both installations hold the synchronised documents and three tasks.
    {
        QList<DamagedRows::TLargeValue> values;
        DamagedRows::TRowWriter writer({}, aKnowledgeFile, values);
        int order = 0;
        for (const TCase& c : cases)
            if (c.Synchronised)
                writer.Insert("Knowledge", Document(c.Key, subject(c), body(c), ++order, 1));
    }
    {
        auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
        for (int t = 1; t <= 3; ++t)
            StampWrite(*aTask, CloudSyncTable("Task"),
                       {{"TaskID", QStringLiteral("T%1").arg(t)}, {"Subject", QStringLiteral("任务%1").arg(t)},
                        {"GTDType", qlonglong(4)}, {"Status", qlonglong(1)}, {"OrderIndex", qlonglong(t)},
                        {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1765000000)}});
    }
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    for (const TCase& c : cases) {
        if (c.Synchronised) {
            ASSERT_EQ(Doc(*bKnowledge, c.Key), Expected(subject(c), body(c))) << c.Key;
        }
    }

    // What B does meanwhile, synchronised.
    for (const TCase& c : cases) {
        if (c.OnB == TCase::BodyChanged)
            StampWrite(*bKnowledge, CloudSyncTable("Knowledge"), {{"KnowledgeID", c.Key}, {"RemarkText", bodyOnB(c)}});
        if (c.OnB == TCase::RemovedForGood)
            StampWrite(*bKnowledge, CloudSyncTable("Knowledge"), {{"KnowledgeID", c.Key}, {"DeleteFlag", qlonglong(2)}});
    }
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);

    // A's edits (each row written anew, so that its body takes the last
    // pages of the file), then the page in the middle of each body and the
    // task table's page damaged.
    QList<DamagedRows::TLargeValue> pages;
    {
        aKnowledge->ExecScript("DELETE FROM Knowledge WHERE KnowledgeID IN ('KEEP', 'RENAMED', 'BOTH', 'GONE_ON_B')");
        DamagedRows::TRowWriter writer({}, aKnowledgeFile, pages);
        int order = 0;
        for (const TCase& c : cases) {
            ++order;
            // A new document is a local change as a rename is.
            const bool changed = c.RenamedOnA || !c.Synchronised;
            writer.Insert("Knowledge", Document(c.Key, c.RenamedOnA ? renamed(c) : subject(c), body(c), order, changed ? 1 : 0),
                          "KnowledgeID", "RemarkText");
        }
    }
    ASSERT_EQ(pages.size(), std::size(cases));
    for (const DamagedRows::TLargeValue& page : pages)
        TestSupport::DamagePage(aKnowledgeFile, page.Page);
    TestSupport::DamagePage(aTaskFile, DamagedRows::RootPage(aTaskFile, "Task"));

    // 继续 on A: both files repaired as the program repairs them.
    {
        const QString appDir = GetAppDir();
        const auto restore = qScopeGuard([appDir] { SetAppDir(appDir); });
        SetAppDir(a.Path());
        const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
        for (const QString& file : {aKnowledgeFile, aTaskFile}) {
            TDatabaseRepair repair;
            const TRepairReport report = RepairedCloudRows::Repair(repair, file, now);
            EXPECT_FALSE(report.Complete()) << file.toStdString();
            EXPECT_EQ(RepairedCloudRows::CloudText(report),
                      "这是云同步帐户的数据库：以上没有读出的内容和记录，凡是已经同步到服务器的，下次云同步时会自动"
                      "从服务器取回，本机还没有同步的修改照样保留；从未同步到服务器的，已无法找回。");
        }
    }
    aKnowledge = Open(a, TCloudSyncDatabase::CloudKnowledge);
    for (const TCase& c : cases)
        ASSERT_EQ(Doc(*aKnowledge, c.Key), Expected(c.RenamedOnA ? renamed(c) : subject(c), QString())) << c.Key;
    ASSERT_TRUE(QFile::exists(RepairedCloudRows::RecordPath(a.Path())));

    // A's run: what the server held comes back, the renames stay.
    TRecord log;
    const TCloudSyncResult ra = RunIn(a, Settings(a), &log);
    ASSERT_TRUE(ra.Completed) << ra.Error.toStdString();
    const auto expected = [&](const TCase& c) {
        if (!c.Synchronised)
            return Expected(subject(c), QString()); // its body is gone: the server never held it
        return Expected(c.RenamedOnA ? renamed(c) : subject(c), c.OnB == TCase::BodyChanged ? bodyOnB(c) : body(c));
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Doc(*aKnowledge, c.Key), expected(c)) << c.Key;
    // A rename against B's change of the same document is a conflict, as
    // any is: A's kept, B's version kept aside and said so.
    EXPECT_EQ(ra.Conflicts, 2);
    EXPECT_TRUE(ra.CompletedText().contains("2条记录在本机和服务器上都有修改")) << ra.CompletedText().toStdString();
    EXPECT_EQ(ra.RepairGone, "修复数据库时没有读出的以下内容，服务器上也没有（从未同步过），已无法找回：\n知识“文档NEVER”的正文");
    EXPECT_TRUE(ra.CompletedText().endsWith(ra.RepairGone));
    EXPECT_TRUE(log.Log.contains("    修复数据库时没有读出的内容：从服务器取回了7条记录")) << log.Log.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(RepairedCloudRows::RecordPath(a.Path())));
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    EXPECT_EQ(Tasks(*aTask), Tasks(*bTask));
    EXPECT_EQ(Tasks(*aTask).size(), 3);

    // B's run, and a new installation's: the server's copies are whole.
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    TSyncFolder& c3 = Folder("C");
    ASSERT_TRUE(RunIn(c3, Settings(c3)).Completed);
    auto cKnowledge = Open(c3, TCloudSyncDatabase::CloudKnowledge);
    for (const TCase& c : cases) {
        EXPECT_EQ(Doc(*bKnowledge, c.Key), expected(c)) << c.Key;
        EXPECT_EQ(Doc(*cKnowledge, c.Key), expected(c)) << c.Key;
    }
    EXPECT_EQ(Tasks(*Open(c3, TCloudSyncDatabase::CloudTask)), Tasks(*aTask));

    // Once done, a run fetches nothing more for the repair.
    TRecord again;
    ASSERT_TRUE(RunIn(a, Settings(a), &again).Completed);
    EXPECT_FALSE(again.Log.join('\n').contains("修复数据库")) << again.Log.join('\n').toStdString();
    for (const TCase& c : cases)
        EXPECT_EQ(Doc(*aKnowledge, c.Key), expected(c)) << c.Key;
}
