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
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.DataDefine.h"
#include "core/DataMgr.Upgrade.h"
#include "sync/ClientSocket.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "contacts/store/SQLite.Contact.h"
#include "contacts/store/SQLite.ContactCategory.h"
#include "core/DataMgr.Center.h"
#include "knowledge/store/SQLite.Knowledge.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/TaskEditForm.h"
#include "core/recovery/BackupFormat.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/recovery/DatabaseRepair.h"
#include "core/recovery/RepairedCloudRows.h"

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

// The task and contact rows of a file by key, every value but the two of
// the synchronisation's bookkeeping.
QMap<QString, QStringList> Tasks(Platform::TSqlDatabase& ADb)
{
    QMap<QString, QStringList> rows = Snapshot(ADb, "Task", "TaskID");
    for (auto it = rows.begin(); it != rows.end();)
        it = it.key().startsWith(QLatin1Char('T')) ? std::next(it) : rows.erase(it);
    const QMap<QString, QStringList> contacts = Snapshot(ADb, "ContactMain", "ContactID");
    for (auto it = contacts.begin(); it != contacts.end(); ++it)
        rows.insert(it.key(), it.value());
    return rows;
}

// The first pages of a table's tree and of its indexes' trees.
QList<qint64> RootPages(const QString& AFile, const QString& ATable)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, DatabaseKey());
    Platform::TSqlStatement st(db, "SELECT rootpage FROM sqlite_master WHERE tbl_name = ? AND rootpage > 0");
    st.Bind(1, ATable);
    QList<qint64> pages;
    while (st.Step())
        pages << st.ColumnInt64(0);
    return pages;
}

} // namespace

// The documents of the table, each with its body page damaged on A after
// what the row says happened on A and on B; A's task table whose only page
// is damaged (the tasks rebuilt from the indexes: key and order only); and
// A's contact table damaged with its indexes (the contacts lost). A repairs
// both files as 继续 does.
class CloudSyncRepair : public TSyncServerTest {
protected:
    struct TCase {
        const char* Key;
        bool Synchronised; // the server holds it before the repair
        bool RenamedOnA;   // a local edit on A, not synchronised yet
        enum { None, BodyChanged, RemovedForGood } OnB;
    };
    static constexpr TCase Cases[] = {
        {"KEEP", true, false, TCase::None},
        {"RENAMED", true, true, TCase::None},
        {"BOTH", true, true, TCase::BodyChanged},
        {"GONE_ON_B", true, true, TCase::RemovedForGood},
        {"NEVER", false, false, TCase::None},
    };
    static QString Subject(const TCase& c) { return QStringLiteral("文档") + QLatin1String(c.Key); }
    static QString Renamed(const TCase& c) { return QStringLiteral("改名") + QLatin1String(c.Key); }
    static QString BodyOf(const TCase& c) { return Body(QLatin1String(c.Key), 15000); }
    static QString BodyOnB(const TCase& c) { return Body(QStringLiteral("B改过") + QLatin1String(c.Key), 16000); }
    // The document everywhere once A's repair is synchronised: the body the
    // server held (or B's newer one), A's rename kept; a body the server
    // never held is gone.
    static std::string Final(const TCase& c)
    {
        if (!c.Synchronised)
            return Expected(Subject(c), QString());
        return Expected(c.RenamedOnA ? Renamed(c) : Subject(c), c.OnB == TCase::BodyChanged ? BodyOnB(c) : BodyOf(c));
    }

    void RepairOnA()
    {
        TSyncFolder& a = Folder("A");
        TSyncFolder& b = Folder("B");
        auto bKnowledge = Open(b, TCloudSyncDatabase::CloudKnowledge);
        const QString aKnowledgeFile = a.DatabaseFile(TCloudSyncDatabase::CloudKnowledge);
        const QString aTaskFile = a.DatabaseFile(TCloudSyncDatabase::CloudTask);

        // Both installations hold the synchronised documents and three tasks.
        {
            QList<DamagedRows::TLargeValue> values;
            DamagedRows::TRowWriter writer({}, aKnowledgeFile, values);
            int order = 0;
            for (const TCase& c : Cases)
                if (c.Synchronised)
                    writer.Insert("Knowledge", Document(c.Key, Subject(c), BodyOf(c), ++order, 1));
        }
        {
            auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
            for (int t = 1; t <= 3; ++t)
                StampWrite(*aTask, CloudSyncTable("Task"),
                           {{"TaskID", QStringLiteral("T%1").arg(t)}, {"Subject", QStringLiteral("任务%1").arg(t)},
                            {"GTDType", qlonglong(4)}, {"Status", qlonglong(1)}, {"OrderIndex", qlonglong(t)},
                            {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1765000000)}});
            for (int n = 1; n <= 2; ++n)
                StampWrite(*aTask, CloudSyncTable("ContactMain"),
                           {{"ContactID", QStringLiteral("C%1").arg(n)}, {"FullName", QStringLiteral("联系人%1").arg(n)},
                            {"Star", qlonglong(1)}, {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1765000000)}});
        }
        ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
        ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
        for (const TCase& c : Cases) {
            if (c.Synchronised) {
                ASSERT_EQ(Doc(*bKnowledge, c.Key), Expected(Subject(c), BodyOf(c))) << c.Key;
            }
        }

        // What B does meanwhile, synchronised.
        for (const TCase& c : Cases) {
            if (c.OnB == TCase::BodyChanged)
                StampWrite(*bKnowledge, CloudSyncTable("Knowledge"), {{"KnowledgeID", c.Key}, {"RemarkText", BodyOnB(c)}});
            if (c.OnB == TCase::RemovedForGood)
                StampWrite(*bKnowledge, CloudSyncTable("Knowledge"), {{"KnowledgeID", c.Key}, {"DeleteFlag", qlonglong(2)}});
        }
        ASSERT_TRUE(RunIn(b, Settings(b)).Completed);

        // A's edits (each row written anew, so that its body takes the last
        // pages of the file), then the page in the middle of each body and
        // the task table's page damaged.
        QList<DamagedRows::TLargeValue> pages;
        {
            Open(a, TCloudSyncDatabase::CloudKnowledge)->ExecScript("DELETE FROM Knowledge");
            DamagedRows::TRowWriter writer({}, aKnowledgeFile, pages);
            int order = 0;
            for (const TCase& c : Cases) {
                ++order;
                // A new document is a local change as a rename is.
                const bool changed = c.RenamedOnA || !c.Synchronised;
                writer.Insert("Knowledge",
                              Document(c.Key, c.RenamedOnA ? Renamed(c) : Subject(c), BodyOf(c), order, changed ? 1 : 0),
                              "KnowledgeID", "RemarkText");
            }
        }
        ASSERT_EQ(pages.size(), std::size(Cases));
        for (const DamagedRows::TLargeValue& page : pages)
            TestSupport::DamagePage(aKnowledgeFile, page.Page);
        TestSupport::DamagePage(aTaskFile, DamagedRows::RootPage(aTaskFile, "Task"));
        const QList<qint64> contactPages = RootPages(aTaskFile, "ContactMain");
        ASSERT_GE(contactPages.size(), 2);
        for (qint64 page : contactPages)
            TestSupport::DamagePage(aTaskFile, page);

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
        auto aKnowledge = Open(a, TCloudSyncDatabase::CloudKnowledge);
        for (const TCase& c : Cases)
            ASSERT_EQ(Doc(*aKnowledge, c.Key), Expected(c.RenamedOnA ? Renamed(c) : Subject(c), QString())) << c.Key;
        // The contacts could not be kept.
        ASSERT_EQ(CountRows(*Open(a, TCloudSyncDatabase::CloudTask), "SELECT COUNT(*) FROM ContactMain"), 0);
        // What the repair gave is noted in the repaired files.
        ASSERT_EQ(RepairedCloudRows::Read(aKnowledgeFile).Rows.size(), std::size(Cases));
        ASSERT_FALSE(RepairedCloudRows::Read(aTaskFile).Empty());
    }

    // After A's run: B's and a new installation's runs find every document
    // and task as A has it.
    void ExpectEverywhere()
    {
        TSyncFolder& a = Folder("A");
        TSyncFolder& b = Folder("B");
        auto aKnowledge = Open(a, TCloudSyncDatabase::CloudKnowledge);
        for (const TCase& c : Cases)
            EXPECT_EQ(Doc(*aKnowledge, c.Key), Final(c)) << c.Key;
        auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
        EXPECT_EQ(Tasks(*aTask).size(), 5);
        // Settled but for the document the server never held.
        EXPECT_TRUE(RepairedCloudRows::Read(a.DatabaseFile(TCloudSyncDatabase::CloudTask)).Empty());
        const RepairedCloudRows::TRecord documents = RepairedCloudRows::Read(a.DatabaseFile(TCloudSyncDatabase::CloudKnowledge));
        ASSERT_EQ(documents.Rows.size(), 1);
        EXPECT_EQ(documents.Rows.first().Key, "NEVER");

        ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
        TSyncFolder& c3 = Folder("C");
        ASSERT_TRUE(RunIn(c3, Settings(c3)).Completed);
        for (TSyncFolder* f : {&b, &c3}) {
            auto knowledge = Open(*f, TCloudSyncDatabase::CloudKnowledge);
            for (const TCase& c : Cases)
                EXPECT_EQ(Doc(*knowledge, c.Key), Final(c)) << c.Key << " on " << f->Path().toStdString();
            EXPECT_EQ(Tasks(*Open(*f, TCloudSyncDatabase::CloudTask)), Tasks(*aTask)) << f->Path().toStdString();
        }

        // Once done, a run fetches nothing more for the repair.
        TRecord again;
        ASSERT_TRUE(RunIn(a, Settings(a), &again).Completed);
        EXPECT_FALSE(again.Log.join('\n').contains("修复数据库")) << again.Log.join('\n').toStdString();
        for (const TCase& c : Cases)
            EXPECT_EQ(Doc(*aKnowledge, c.Key), Final(c)) << c.Key;
    }
};

// A's run after the repair: what the server held comes back, the renames
// stay, and the body the server never held is told.
TEST_F(CloudSyncRepair, ARepairSendsNothingEmptiedAndBringsBackWhatTheServerHolds)
{
    ASSERT_NO_FATAL_FAILURE(RepairOnA());
    TSyncFolder& a = Folder("A");
    TRecord log;
    const TCloudSyncResult ra = RunIn(a, Settings(a), &log);
    ASSERT_TRUE(ra.Completed) << ra.Error.toStdString();
    auto aKnowledge = Open(a, TCloudSyncDatabase::CloudKnowledge);
    for (const TCase& c : Cases)
        EXPECT_EQ(Doc(*aKnowledge, c.Key), Final(c)) << c.Key;
    // A rename against B's change of the same document is a conflict, as
    // any is: A's kept, B's version kept aside and said so.
    EXPECT_EQ(ra.Conflicts, 2);
    EXPECT_TRUE(ra.CompletedText().contains("2条记录的同一内容在本机和另一台设备上都有修改")) << ra.CompletedText().toStdString();
    EXPECT_EQ(ra.RepairGone, "修复数据库时没有读出的以下内容，服务器上也没有（从未同步过），已无法找回。这些记录留在本机，修复时补上的值"
                             "不会上传：\n知识“文档NEVER”的正文");
    EXPECT_TRUE(ra.CompletedText().endsWith("\n\n" + ra.RepairGone)) << ra.CompletedText().toStdString();
    // The four documents the server held, the three tasks and the two
    // contacts.
    EXPECT_TRUE(log.Log.contains("    修复数据库时没有读出的内容：从服务器取回了9条记录")) << log.Log.join('\n').toStdString();
    ExpectEverywhere();
}

// A's runs after the repair killed one after the other at each of their
// points (in the middle of what the repair gets back, during the upload,
// during the reset once the server merged it, at the purge), B running
// after each: no run ever leaves an emptied value on the server, and the
// run that completes leaves everything as an undisturbed run does, the
// body the server never held told as gone.
TEST_F(CloudSyncRepair, RunsKilledAfterARepairNeverLeaveAnEmptiedValueOnTheServer)
{
    ASSERT_NO_FATAL_FAILURE(RepairOnA());
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    auto bKnowledge = Open(b, TCloudSyncDatabase::CloudKnowledge);
    for (const char* point : {"repair-row:2", "upload-piece:1", "reset-row:1", "purge:1"}) {
        SCOPED_TRACE(point);
        QByteArray err;
        ASSERT_EQ(a.Sync({"--kill-at", QLatin1String(point)}, nullptr, &err), -1) << err.toStdString();
        ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
        for (const TCase& c : Cases) {
            const std::string doc = Doc(*bKnowledge, c.Key);
            if (c.Synchronised) {
                EXPECT_EQ(doc.find(" | 0 bytes"), std::string::npos) << c.Key << ": " << doc;
            }
        }
    }
    QByteArray out, err;
    ASSERT_EQ(a.Sync({}, &out, &err), 0) << err.toStdString();
    // (The driver's folder has the English texts: the record is named in
    // them.)
    EXPECT_TRUE(out.contains("log     The server does not hold these values that the repair of a damaged database could "
                             "not read either (they were never synchronised), so they cannot be brought back. These "
                             "records stay on this computer; what the repair filled in is not uploaded:\n"
                             "log     the knowledge document \"文档NEVER\": its body\n"))
        << out.toStdString();
    ExpectEverywhere();
}

// What the user may do on A between a repair of the cloud account and A's
// next synchronisation, by what the repair's box suggests and beyond (the
// very values the repair gave set again among it: the user's all the same;
// a whole row saved with one value typed: the rest still the repair's); then
// A's and B's synchronisations (and a new installation's): B and the
// server keep every value the user did not change, what A's user typed
// goes everywhere, B's edit is not lost, and a row the server never held
// stays on A. A's task table (a project and three of its tasks, one of
// them a rebuilt task the user acts on, and a task never synchronised) is
// rebuilt from its indexes (its only page damaged: key, parent and place
// read; whether it had been deleted did not read: it is in the recycle bin,
// and, as a change of A, goes there everywhere); a document renamed on A
// and not synchronised yet loses its body.
class CloudSyncRepairRecord : public TSyncServerTest {
protected:
    enum class TStep {
        Nothing,
        SubjectTyped,
        Converted,
        Deleted,
        EditedOnB,
        BackupRestored,
        SetAsRepaired,
        SubjectSaved,
        Completed,
        MarkedCompleted,
        RateOf100,
        Renumbered,
    };
    QString FSuffix;

    static TRowValues TaskRow(const QString& AKey, const QString& ASubject, qlonglong AKind, const QString& AParent,
                              qlonglong AOrder)
    {
        return {{"TaskID", AKey},           {"Subject", ASubject},         {"GTDType", AKind},
                {"ProjectType", qlonglong(0)}, {"Status", qlonglong(0)},      {"EstimatedTime", qlonglong(30)},
                {"Remark", ASubject + QStringLiteral("的备注")}, {"Context", QStringLiteral("@办公室")},
                {"ParentID", AParent},      {"OrderIndex", AOrder},        {"Quadrant", qlonglong(1)},
                {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1765000000) + AOrder},
                {"StartDT", qlonglong(1765100000) + AOrder}, {"EndDT", qlonglong(1765200000) + AOrder}};
    }

    // The tasks synchronised before the repair, each a line of its values
    // apart from the synchronisation's bookkeeping.
    static std::string TaskRows(Platform::TSqlDatabase& ADb, const QStringList& AIgnored = {})
    {
        const QMap<QString, QStringList> rows = Snapshot(ADb, "Task", "TaskID", AIgnored);
        QStringList lines;
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if (it.key().startsWith(QLatin1String("P0-1")))
                lines << it.value().join(QLatin1Char(' '));
        return lines.join(QLatin1Char('\n')).toStdString();
    }
    static QString Value(Platform::TSqlDatabase& ADb, const QString& AColumn, const QString& AKey = "P0-1-11")
    {
        Platform::TSqlStatement st(ADb, QStringLiteral("SELECT %1 FROM Task WHERE TaskID = ?").arg(AColumn));
        st.Bind(1, AKey);
        return st.Step() ? st.ColumnText(0) : QStringLiteral("<none>");
    }

    void Repair(TSyncFolder& AFolder)
    {
        const QString appDir = GetAppDir();
        const auto restore = qScopeGuard([appDir] { SetAppDir(appDir); });
        SetAppDir(AFolder.Path());
        for (const TCloudSyncDatabase db : {TCloudSyncDatabase::CloudKnowledge, TCloudSyncDatabase::CloudTask}) {
            TDatabaseRepair repair;
            EXPECT_FALSE(RepairedCloudRows::Repair(repair, AFolder.DatabaseFile(db), QDateTime(QDate(2026, 12, 14), QTime(10, 0)))
                             .Complete());
        }
    }

    void Run(TStep AStep)
    {
        TSyncFolder& a = Folder(QStringLiteral("A") + FSuffix);
        TSyncFolder& b = Folder(QStringLiteral("B") + FSuffix);
        const QString aKnowledgeFile = a.DatabaseFile(TCloudSyncDatabase::CloudKnowledge);
        const QString aTaskFile = a.DatabaseFile(TCloudSyncDatabase::CloudTask);
        const QString body = Body(QStringLiteral("文档"), 15000);
        {
            QList<DamagedRows::TLargeValue> values;
            DamagedRows::TRowWriter writer({}, aKnowledgeFile, values);
            writer.Insert("Knowledge", Document("DOC", QStringLiteral("文档"), body, 1, 1));
        }
        {
            auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
            StampWrite(*aTask, CloudSyncTable("Task"), TaskRow("P0-1", QStringLiteral("项目0-1"), gtdProject, {}, 1));
            for (int t = 1; t <= 3; ++t)
                StampWrite(*aTask, CloudSyncTable("Task"),
                           TaskRow(QStringLiteral("P0-1-1%1").arg(t), QStringLiteral("任务0-1-1%1").arg(t), 6, "P0-1", t + 1));
        }
        ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
        ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
        // A task never synchronised, and the document renamed on A.
        StampWrite(*Open(a, TCloudSyncDatabase::CloudTask), CloudSyncTable("Task"),
                   TaskRow("P0-2", QStringLiteral("从未同步的任务"), 6, {}, 9));
        QList<DamagedRows::TLargeValue> pages;
        {
            Open(a, TCloudSyncDatabase::CloudKnowledge)->ExecScript("DELETE FROM Knowledge");
            DamagedRows::TRowWriter writer({}, aKnowledgeFile, pages);
            writer.Insert("Knowledge", Document("DOC", QStringLiteral("改名的文档"), body, 1, 1), "KnowledgeID", "RemarkText");
        }
        ASSERT_EQ(pages.size(), 1);

        // What B holds (and the server): every value as written.
        auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
        std::string expected = TaskRows(*bTask);
        ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 3);
        ASSERT_EQ(Value(*bTask, "GTDType"), "6");

        TestSupport::DamagePage(aKnowledgeFile, pages.first().Page);
        TestSupport::DamagePage(aTaskFile, DamagedRows::RootPage(aTaskFile, "Task"));
        // Without the index of places, the rebuilt tasks' places are the
        // repair's too.
        if (AStep == TStep::Renumbered)
            TestSupport::DamagePage(aTaskFile, DamagedRows::RootPage(aTaskFile, "IX_Task_OrderIndex_ParentID"));
        Repair(a);
        {
            auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
            // The rebuilt task as the repair leaves it: an inbox item without
            // subject in the recycle bin, made now.
            ASSERT_EQ(Value(*aTask, "Subject"), "");
            ASSERT_EQ(Value(*aTask, "DeleteFlag"), "1");
            ASSERT_EQ(Value(*aTask, "GTDType"), QString::number(gtdInbox));
            ASSERT_EQ(Value(*aTask, "ParentID"), "P0-1");
        }

        // What the user did before A's synchronisation. The task table's
        // commands act on a task out of the recycle bin: the user restores
        // the rebuilt task first (a write of the user's).
        QStringList changed;
        const auto restored = [&] {
            StampWrite(*Open(a, TCloudSyncDatabase::CloudTask), CloudSyncTable("Task"),
                       {{"TaskID", "P0-1-11"}, {"DeleteFlag", qlonglong(0)}});
        };
        const bool restores = AStep == TStep::SetAsRepaired || AStep == TStep::Completed;
        const QString backup = FDir.filePath(QStringLiteral("A-after-repair%1.bak").arg(FSuffix));
        switch (AStep) {
        case TStep::Nothing: break;
        case TStep::SubjectTyped:
            StampWrite(*Open(a, TCloudSyncDatabase::CloudTask), CloudSyncTable("Task"),
                       {{"TaskID", "P0-1-11"}, {"Subject", QStringLiteral("补上的主题")}});
            changed << "Subject";
            break;
        case TStep::Converted:
            StampWrite(*Open(a, TCloudSyncDatabase::CloudTask), CloudSyncTable("Task"),
                       {{"TaskID", "P0-1-11"}, {"GTDType", qlonglong(gtdAwait)}});
            changed << "GTDType";
            break;
        case TStep::Deleted:
            StampWrite(*Open(a, TCloudSyncDatabase::CloudTask), CloudSyncTable("Task"),
                       {{"TaskID", "P0-1-11"}, {"DeleteFlag", qlonglong(1)}});
            break;
        case TStep::EditedOnB:
            // B edits the task, then A's user gives the rebuilt task a
            // subject: A's row has a change of its own, which carries
            // nothing the repair made up over B's edit.
            StampWrite(*bTask, CloudSyncTable("Task"),
                       {{"TaskID", "P0-1-11"}, {"Remark", QStringLiteral("B改过的备注")}, {"Status", qlonglong(3)}});
            ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
            StampWrite(*Open(a, TCloudSyncDatabase::CloudTask), CloudSyncTable("Task"),
                       {{"TaskID", "P0-1-11"}, {"Subject", QStringLiteral("补上的主题")}});
            changed << "Subject";
            break;
        case TStep::SetAsRepaired: {
            // The task table's own commands set the very values the repair
            // gave (status "not begun", no quadrant): the user's all the
            // same.
            restored();
            TDMSQLite tasks;
            tasks.Connect(aTaskFile, true);
            TSQLiteTask task(&tasks);
            ASSERT_EQ(task.SetStatus({"P0-1-11"}, tstNoBegin), QStringList{"P0-1-11"});
            ASSERT_EQ(task.SetQuadrant({"P0-1-11"}, qudNone), QStringList{"P0-1-11"});
            ASSERT_EQ(Value(*Open(a, TCloudSyncDatabase::CloudTask), "Status"), QString::number(tstNoBegin));
            changed << "Status" << "Quadrant";
            break;
        }
        case TStep::SubjectSaved: {
            // A save of the whole row (every column written back) with the
            // subject typed: the rest of the row is still the repair's.
            TDMSQLite tasks;
            tasks.Connect(aTaskFile, true);
            TSQLiteTask task(&tasks);
            ASSERT_TRUE(task.LoadTask("P0-1-11"));
            TSQLiteTaskRow row = task.CurrentRow();
            row.Subject = QStringLiteral("整行保存的主题");
            task.PostSQLite(row);
            changed << "Subject";
            break;
        }
        case TStep::Completed: {
            // The task completed by the task table's command: the status
            // and rate are the user's; the dates it fills where the repair
            // left them empty are not (the server holds the real ones).
            restored();
            TDMSQLite tasks;
            tasks.Connect(aTaskFile, true);
            TSQLiteTask task(&tasks);
            ASSERT_EQ(task.SetStatus({"P0-1-11"}, tstCompleted), QStringList{"P0-1-11"});
            // (Filled with the time of now on A.)
            ASSERT_GT(Value(*Open(a, TCloudSyncDatabase::CloudTask), "EndDT").toLongLong(), 1765200002);
            changed << "Status" << "CompletedPercent";
            break;
        }
        case TStep::MarkedCompleted:
        case TStep::RateOf100: {
            // The task editor's 标记完成, or 完成率 typed 100, saved as the
            // editor saves it: the status and rate are the user's, the
            // completion date it fills where the repair left it empty is
            // not (the server holds the real one).
            const QString appDir = GetAppDir();
            const auto restore = qScopeGuard([appDir] { SetAppDir(appDir); });
            SetAppDir(a.Path() + QLatin1Char('/'));
            TDataMgrCenter center{TDataMgrCenterHooks{}};
            SetDataMgrCenter(&center);
            center.Connect();
            {
                TFormMgrTaskEdit edit;
                ASSERT_TRUE(edit.GetTaskEdit(true, "P0-1-11"));
                TTaskEditValues values = TTaskEditForm::Load(edit);
                TTaskEditForm::TAutoDates filledDates;
                const QDateTime now(QDate(2026, 12, 14), QTime(11, 30));
                if (AStep == TStep::MarkedCompleted)
                    TTaskEditForm::ChooseStatus(values, tstCompleted, now, &filledDates);
                else
                    TTaskEditForm::EnterPercent(values, QStringLiteral("100"), now, &filledDates);
                ASSERT_EQ(values.Status, tstCompleted);
                ASSERT_EQ(values.EndDT, now);
                edit.EditCache();
                TTaskEditForm::Write(edit, values, TTaskEditorKind::Inbox, nullptr);
                edit.PostCache();
                QStringList filled;
                if (filledDates.StartDT.isValid() && values.StartDT == filledDates.StartDT)
                    filled << QStringLiteral("StartDT");
                if (filledDates.EndDT.isValid() && values.EndDT == filledDates.EndDT)
                    filled << QStringLiteral("EndDT");
                edit.SetFilled(filled);
                edit.SaveTaskEdit(nullptr);
            }
            center.Disconnect();
            // (An item of 收集 saved completed is a task.)
            changed << "Status" << "CompletedPercent" << "GTDType";
            break;
        }
        case TStep::Renumbered: {
            // A subject typed on the rebuilt task, then the next start
            // renumbers the places the repair left empty: upkeep of the
            // program's, the places stay the repair's.
            StampWrite(*Open(a, TCloudSyncDatabase::CloudTask), CloudSyncTable("Task"),
                       {{"TaskID", "P0-1-11"}, {"Subject", QStringLiteral("补上的主题")}});
            changed << "Subject";
            bool placeGiven = false;
            for (const RepairedCloudRows::TRow& row : RepairedCloudRows::Read(aTaskFile).Rows)
                if (row.Key == QLatin1String("P0-1-11"))
                    placeGiven = row.Columns().contains(QStringLiteral("OrderIndex"));
            ASSERT_TRUE(placeGiven);
            {
                TDMSQLite tasks;
                tasks.Connect(aTaskFile, true);
                ASSERT_FALSE(TSQLiteTask(&tasks).CorrectOrderIndex().isEmpty());
            }
            ASSERT_NE(Value(*Open(a, TCloudSyncDatabase::CloudTask), "OrderIndex"), "");
            break;
        }
        case TStep::BackupRestored: {
            std::array<QString, 3> files;
            for (size_t i = 0; i < files.size(); ++i)
                files[i] = QFileInfo(aTaskFile).absolutePath() + QLatin1Char('/') + TBackupFormat::DatabaseNames()[i];
            {
                QFile out(backup);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                TBackupFormat::WriteBackupFile(out, 1796000000, {}, files, {}, true);
            }
            ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
            const QString folder = QFileInfo(aTaskFile).absolutePath();
            ASSERT_EQ(TDateMgrBackupRestore().RestoreClosedAccount(true, folder, backup,
                                                                   TDateMgrBackupRestore::KeepFolderName(
                                                                       folder, QDateTime(QDate(2026, 12, 15), QTime(9, 0)))),
                      rrSuccess);
            ASSERT_EQ(Value(*Open(a, TCloudSyncDatabase::CloudTask), "Subject"), "");
            break;
        }
        }

        // B's (and the server's) values but those the user changed on A,
        // and the deletion state of the rebuilt task: whether it had been
        // deleted did not read, so it is in the recycle bin, as a change of
        // A (a removal not synchronised yet goes up), everywhere, but where
        // the user restored it.
        changed << "DeleteFlag";
        expected = TaskRows(*bTask, changed);
        const TCloudSyncResult ra = RunIn(a, Settings(a));
        ASSERT_TRUE(ra.Completed) << ra.Error.toStdString();
        // The task the server never held stays on A, told as the windows
        // name it.
        EXPECT_EQ(ra.RepairGone, "修复数据库时没有读出的以下内容，服务器上也没有（从未同步过），已无法找回。这些记录留在本机，"
                                 "修复时补上的值不会上传：\n工作篮“（无主题）”的主题、类型、项目类型、情景、旗标、状态……共18项")
            << ra.RepairGone.toStdString();
        ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
        TSyncFolder& c = Folder(QStringLiteral("C") + FSuffix);
        ASSERT_TRUE(RunIn(c, Settings(c)).Completed);

        auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
        auto cTask = Open(c, TCloudSyncDatabase::CloudTask);
        for (Platform::TSqlDatabase* db : {aTask.get(), bTask.get(), cTask.get()}) {
            SCOPED_TRACE(db->FileName().toStdString());
            EXPECT_EQ(TaskRows(*db, changed), expected);
            if (AStep == TStep::SubjectTyped || AStep == TStep::EditedOnB || AStep == TStep::Renumbered) {
                EXPECT_EQ(Value(*db, "Subject"), QStringLiteral("补上的主题"));
            }
            if (AStep == TStep::Converted) {
                EXPECT_EQ(Value(*db, "GTDType"), QString::number(gtdAwait));
            }
            if (AStep == TStep::EditedOnB) {
                EXPECT_EQ(Value(*db, "Remark"), QStringLiteral("B改过的备注"));
                EXPECT_EQ(Value(*db, "Status"), "3");
            }
            if (AStep == TStep::SetAsRepaired) {
                EXPECT_EQ(Value(*db, "Status"), QString::number(tstNoBegin));
                EXPECT_EQ(Value(*db, "Quadrant"), QString::number(qudNone));
            }
            if (AStep == TStep::Completed || AStep == TStep::MarkedCompleted || AStep == TStep::RateOf100) {
                EXPECT_EQ(Value(*db, "Status"), QString::number(tstCompleted));
                EXPECT_EQ(Value(*db, "CompletedPercent"), "100");
                EXPECT_EQ(Value(*db, "StartDT"), "1765100002");
                EXPECT_EQ(Value(*db, "EndDT"), "1765200002");
            }
            if (AStep == TStep::SubjectSaved) {
                EXPECT_EQ(Value(*db, "Subject"), QStringLiteral("整行保存的主题"));
            }
            EXPECT_EQ(Value(*db, "CreateDT"), "1765000002");
            EXPECT_EQ(Value(*db, "OrderIndex"), "2");
            EXPECT_EQ(Value(*db, "DeleteFlag"), restores ? "0" : "1");
        }
        // The task never synchronised is on A alone.
        EXPECT_EQ(Value(*aTask, "TaskID", "P0-2"), "P0-2");
        EXPECT_EQ(Value(*bTask, "TaskID", "P0-2"), "<none>");
        EXPECT_EQ(Value(*cTask, "TaskID", "P0-2"), "<none>");
        // The document: A's rename with the body the server holds.
        for (TSyncFolder* f : {&a, &b, &c})
            EXPECT_EQ(Doc(*Open(*f, TCloudSyncDatabase::CloudKnowledge), "DOC"), Expected(QStringLiteral("改名的文档"), body))
                << f->Path().toStdString();
        // The record is settled but for the row the server never held.
        const RepairedCloudRows::TRecord record = RepairedCloudRows::Read(aTaskFile);
        ASSERT_EQ(record.Rows.size(), 1);
        EXPECT_EQ(record.Rows.first().Key, "P0-2");
        EXPECT_TRUE(RepairedCloudRows::Read(aKnowledgeFile).Empty());
    }
};

TEST_F(CloudSyncRepairRecord, NothingTheRepairMadeUpLeavesTheMachine)
{
    const struct {
        const char* Name;
        TStep Step;
    } cases[] = {
        {"nothing", TStep::Nothing},
        {"a subject typed on a rebuilt task", TStep::SubjectTyped},
        {"a conversion", TStep::Converted},
        {"a deletion", TStep::Deleted},
        {"B's edit of the same task", TStep::EditedOnB},
        {"a restore of a backup taken after the repair", TStep::BackupRestored},
        {"the very values the repair gave, set by the task table's commands", TStep::SetAsRepaired},
        {"a save of the whole row with the subject typed", TStep::SubjectSaved},
        {"the rebuilt task completed, its empty dates filled", TStep::Completed},
        {"the rebuilt task given 标记完成 in its editor", TStep::MarkedCompleted},
        {"the rebuilt task given 完成率 100 in its editor", TStep::RateOf100},
        {"the rebuilt tasks' places renumbered at the next start", TStep::Renumbered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh server and fresh installations each time.
        FSuffix = QString::number(int(c.Step));
        FServer = std::make_unique<TestSupport::CloudServerProcess>(
            ServerProgram(), FDir.filePath(QStringLiteral("server") + FSuffix),
            QStringList{QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
        ASSERT_TRUE(FServer->Start()) << FServer->Log().toStdString();
        TClientUserRegisterSocket s;
        s.Connect(FServer->Host(), FServer->Port());
        ASSERT_TRUE(s.DoCmdRegister(FUser, FDigest)) << s.ErrorString().toStdString();
        Run(c.Step);
    }
}

// A document, a contact and a contact category of A's cloud account whose
// rows are rebuilt from what their keys' indexes hold; A's user sets a
// field of each to the very value the repair gave, on purpose (the
// document unlocked, the contact's 公司 cleared in its editor, the
// category renamed as it shows): that value is the user's and goes to
// every installation, while every field the user did not set comes back
// from the server.
class CloudSyncRepairSetAsGiven : public TSyncServerTest {};

TEST_F(CloudSyncRepairSetAsGiven, AFieldTheUserSetsToTheValueTheRepairGaveStaysTheirs)
{
    TSyncFolder& a = Folder(QStringLiteral("A"));
    TSyncFolder& b = Folder(QStringLiteral("B"));
    const QString aKnowledgeFile = a.DatabaseFile(TCloudSyncDatabase::CloudKnowledge);
    const QString aTaskFile = a.DatabaseFile(TCloudSyncDatabase::CloudTask);
    {
        auto knowledge = Open(a, TCloudSyncDatabase::CloudKnowledge);
        StampWrite(*knowledge, CloudSyncTable("Knowledge"),
                   {{"KnowledgeID", "DOC"}, {"Subject", QStringLiteral("年度计划")}, {"RemarkText", Body("计划", 3000)},
                    {"ParentID", QString()}, {"OrderIndex", qlonglong(1)}, {"ImageIndex", qlonglong(7)},
                    {"DocType", qlonglong(0)}, {"Encrypte", qlonglong(1)}, {"DeleteFlag", qlonglong(0)},
                    {"CreateDT", qlonglong(1765000000)}});
        auto task = Open(a, TCloudSyncDatabase::CloudTask);
        StampWrite(*task, CloudSyncTable("ContactMain"),
                   {{"ContactID", "C1"}, {"FullName", QStringLiteral("张三")}, {"Company", QStringLiteral("某某公司")},
                    {"Star", qlonglong(4)}, {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1765000000)}});
        StampWrite(*task, CloudSyncTable("ContactCategory"),
                   {{"ContactCategoryID", "G1"}, {"Subject", QStringLiteral("同学")}, {"ParentID", QString()},
                    {"OrderIndex", qlonglong(3)}, {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1765000000)}});
    }
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);

    // The tables' pages damaged, the document's index of what lists show
    // too; 继续.
    for (const auto& [file, names] :
         {std::pair{aKnowledgeFile, QStringList{"Knowledge", "IX_Knowledge_Cache"}},
          std::pair{aTaskFile, QStringList{"ContactMain", "ContactCategory"}}})
        for (const QString& name : names)
            TestSupport::DamagePage(file, DamagedRows::RootPage(file, name));
    {
        const QString appDir = GetAppDir();
        const auto restore = qScopeGuard([appDir] { SetAppDir(appDir); });
        SetAppDir(a.Path());
        for (const QString& file : {aKnowledgeFile, aTaskFile}) {
            TDatabaseRepair repair;
            EXPECT_FALSE(RepairedCloudRows::Repair(repair, file, QDateTime(QDate(2026, 12, 14), QTime(10, 0))).Complete());
        }
    }
    // The value the repair gave each field, as A holds it now.
    const auto given = [](const QString& AFile, const QString& ATable, const QString& AKey, const QString& AColumn) {
        for (const RepairedCloudRows::TRow& row : RepairedCloudRows::Read(AFile).Rows)
            if (row.Table == ATable && row.Key == AKey)
                for (const RepairedCloudRows::TGiven& v : row.Values)
                    if (v.Column == AColumn)
                        return true;
        return false;
    };
    ASSERT_TRUE(given(aKnowledgeFile, "Knowledge", "DOC", "Encrypte"));
    ASSERT_TRUE(given(aTaskFile, "ContactMain", "C1", "Company"));
    ASSERT_TRUE(given(aTaskFile, "ContactCategory", "G1", "Subject"));
    const auto value = [](Platform::TSqlDatabase& ADb, const QString& ASql) {
        Platform::TSqlStatement st(ADb, ASql);
        return st.Step() ? st.ColumnText(0) + QLatin1Char(':') + QString::number(st.ColumnType(0))
                         : QStringLiteral("<none>");
    };
    const QString encrypte = QStringLiteral("SELECT Encrypte FROM Knowledge WHERE KnowledgeID = 'DOC'");
    const QString company = QStringLiteral("SELECT Company FROM ContactMain WHERE ContactID = 'C1'");
    const QString subject = QStringLiteral("SELECT Subject FROM ContactCategory WHERE ContactCategoryID = 'G1'");
    const QString asRepaired = value(*Open(a, TCloudSyncDatabase::CloudTask), subject);

    // What A's user sets.
    {
        TDMSQLite knowledge;
        knowledge.Connect(aKnowledgeFile, true);
        TSQLiteKnowledgeRow row;
        row.KnowledgeID = QStringLiteral("DOC");
        row.Encrypte = qlonglong(0);
        ASSERT_TRUE(TSQLiteKnowledge(&knowledge).PostColumns(row, {QStringLiteral("Encrypte")}));
    }
    {
        TDMSQLite tasks;
        tasks.Connect(aTaskFile, true);
        const std::optional<TContactEditData> stored = TSQLiteContact(&tasks).ReadContact(QStringLiteral("C1"));
        ASSERT_TRUE(stored);
        TContactEditData data = *stored;
        data.EditFormState = efsEdit;
        data.CloudAccount = true;
        TFormMgrContactEdit edit;
        edit.SetEditData(data);
        edit.MarkSet(cfCompany);
        TDMSQLiteTransaction transaction(tasks);
        edit.WriteContact(tasks, nullptr, ContactTableBit(ctMain));
        transaction.Commit();

        TSQLiteContactCategory categories(&tasks);
        categories.LoadContactCategory(QStringLiteral("G1"));
        categories.Query().First();
        TContactCategoryRow category;
        category.EditFormState = efsEdit;
        category.ContactCategoryID = QStringLiteral("G1");
        category.Subject = categories.FSubject->AsString();
        category.ParentID = categories.FParentID->AsString();
        category.OrderIndex = categories.FOrderIndex->AsInteger();
        category.DeleteFlag = categories.FDeleteFlag->AsInteger();
        category.CreateDT = StoredSecondsToDateTime(categories.FCreateDT->Value());
        categories.SaveContactCategoryEdit(category, {QStringLiteral("Subject")});
    }
    const QString userEncrypte = value(*Open(a, TCloudSyncDatabase::CloudKnowledge), encrypte);
    const QString userCompany = value(*Open(a, TCloudSyncDatabase::CloudTask), company);
    const QString userSubject = value(*Open(a, TCloudSyncDatabase::CloudTask), subject);
    ASSERT_EQ(userEncrypte, "0:1");
    ASSERT_EQ(userSubject.section(QLatin1Char(':'), 0, 0), asRepaired.section(QLatin1Char(':'), 0, 0));

    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    TSyncFolder& c = Folder(QStringLiteral("C"));
    ASSERT_TRUE(RunIn(c, Settings(c)).Completed);
    for (TSyncFolder* f : {&a, &b, &c}) {
        SCOPED_TRACE(f->Path().toStdString());
        auto knowledge = Open(*f, TCloudSyncDatabase::CloudKnowledge);
        auto task = Open(*f, TCloudSyncDatabase::CloudTask);
        EXPECT_EQ(value(*knowledge, encrypte), userEncrypte);
        EXPECT_EQ(value(*task, company), userCompany);
        EXPECT_EQ(value(*task, subject), userSubject);
        // What the user did not set: the server's.
        EXPECT_EQ(value(*knowledge, QStringLiteral("SELECT Subject FROM Knowledge WHERE KnowledgeID = 'DOC'")),
                  QStringLiteral("年度计划:3"));
        EXPECT_EQ(value(*knowledge, QStringLiteral("SELECT ImageIndex FROM Knowledge WHERE KnowledgeID = 'DOC'")),
                  QStringLiteral("7:1"));
        EXPECT_EQ(value(*task, QStringLiteral("SELECT FullName FROM ContactMain WHERE ContactID = 'C1'")),
                  QStringLiteral("张三:3"));
        EXPECT_EQ(value(*task, QStringLiteral("SELECT Star FROM ContactMain WHERE ContactID = 'C1'")),
                  QStringLiteral("4:1"));
    }
}

namespace {

// The pages whose damage alone keeps a file from opening: the schema's
// pages below the first.
QList<qint64> SchemaPages(const QString& AFile)
{
    qint64 pages = 0;
    {
        Platform::TSqlDatabase db;
        db.Open(AFile, DatabaseKey());
        pages = CountRows(db, "PRAGMA page_count");
    }
    QList<qint64> schema;
    for (qint64 page = 2; page <= pages; ++page) {
        TestSupport::DamagePage(AFile, page);
        try {
            Platform::TSqlDatabase db;
            db.Open(AFile, DatabaseKey());
        } catch (const Platform::TSqlError&) {
            schema << page;
        }
        TestSupport::DamagePage(AFile, page);
    }
    return schema;
}

// Repairs a file of the folder as 继续 does; answers what the box adds for
// the cloud account.
QString RepairAt(TSyncFolder& AFolder, const QString& AFile, TRepairReport* AReport = nullptr)
{
    const QString appDir = GetAppDir();
    const auto restore = qScopeGuard([appDir] { SetAppDir(appDir); });
    SetAppDir(AFolder.Path());
    TDatabaseRepair repair;
    const TRepairReport report = RepairedCloudRows::Repair(repair, AFile, QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    if (AReport)
        *AReport = report;
    return RepairedCloudRows::CloudText(report);
}

} // namespace

// A's contacts with their photos and remarks, and tasks with their
// summaries, synchronised; then the first page of A's task database lost
// with the pages of its schema: nothing tells the tables of the rows on
// its pages, nor which pages were freed, so the repair puts every row into
// the full list and notes the tables they may be rows of. A's next
// synchronisation fetches them from the server: A holds every row again as
// B does.
TEST_F(CloudSyncRepair, RowsTheRepairCouldNotPutBackComeBackFromTheServer)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    const QString aTaskFile = a.DatabaseFile(TCloudSyncDatabase::CloudTask);
    {
        auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
        for (int n = 1; n <= 20; ++n) {
            const QString contact = QStringLiteral("C%1").arg(n, 2, 10, QLatin1Char('0'));
            const QString task = QStringLiteral("T%1").arg(n, 2, 10, QLatin1Char('0'));
            QByteArray photo(3000 + 97 * n, '\0');
            for (int i = 0; i < photo.size(); ++i)
                photo[i] = char((i * 31 + n * 7) & 0xFF);
            StampWrite(*aTask, CloudSyncTable("ContactMain"),
                       {{"ContactID", contact}, {"FullName", QStringLiteral("王小%1").arg(n)}, {"Star", qlonglong(1)},
                        {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1765000000)}});
            StampWrite(*aTask, CloudSyncTable("ContactImage"),
                       {{"ContactID", contact}, {"ImageFileName", QStringLiteral("王小%1.jpg").arg(n)}, {"ImageFileBlob", photo},
                        {"CreateDT", qlonglong(1765000000)}});
            StampWrite(*aTask, CloudSyncTable("ContactRemark"),
                       {{"ContactRemarkID", QStringLiteral("R") + contact}, {"ContactID", contact},
                        {"RemarkText", QStringLiteral("<p>喜欢喝茶%1</p>").arg(n).repeated(4)}, {"DeleteFlag", qlonglong(0)},
                        {"CreateDT", qlonglong(1765000000)}});
            StampWrite(*aTask, CloudSyncTable("Task"),
                       {{"TaskID", task}, {"Subject", QStringLiteral("拜访王小%1").arg(n)}, {"GTDType", qlonglong(6)},
                        {"Status", qlonglong(1)}, {"OrderIndex", qlonglong(n)}, {"DeleteFlag", qlonglong(0)},
                        {"CreateDT", qlonglong(1765000000)}});
            StampWrite(*aTask, CloudSyncTable("TaskSummary"),
                       {{"TaskSummaryID", QStringLiteral("S") + task}, {"TaskID", task},
                        {"SummaryText", QStringLiteral("第%1次拜访的总结。").arg(n).repeated(4)}, {"DeleteFlag", qlonglong(0)},
                        {"CreateDT", qlonglong(1765000000)}});
        }
    }
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    const struct {
        const char* Table;
        const char* Key;
    } tables[] = {{"ContactMain", "ContactID"}, {"ContactImage", "ContactID"}, {"ContactRemark", "ContactRemarkID"},
                  {"Task", "TaskID"},          {"TaskSummary", "TaskSummaryID"}};
    const auto rows = [&](TSyncFolder& AFolder) {
        auto db = Open(AFolder, TCloudSyncDatabase::CloudTask);
        QStringList lines;
        for (const auto& t : tables) {
            const QMap<QString, QStringList> found = Snapshot(*db, t.Table, t.Key, {"ClientModify", "UpdateDT"});
            for (auto it = found.begin(); it != found.end(); ++it)
                lines << QLatin1String(t.Table) + QLatin1Char(' ') + it.value().join(QLatin1Char(' '));
        }
        return lines;
    };
    const QStringList onB = rows(b);
    ASSERT_GE(onB.size(), 100);

    QList<qint64> pages{1};
    pages << SchemaPages(aTaskFile);
    ASSERT_GE(pages.size(), 4);
    for (const qint64 page : pages)
        TestSupport::DamagePage(aTaskFile, page);
    TRepairReport report;
    const QString told = RepairAt(a, aTaskFile, &report);
    EXPECT_GE(report.UnmatchedRows, 100);
    EXPECT_EQ(CountRows(*Open(a, TCloudSyncDatabase::CloudTask), "SELECT COUNT(*) FROM ContactImage"), 0);
    EXPECT_EQ(told,
              "这是云同步帐户的数据库：以上没有读出的内容和记录，凡是已经同步到服务器的，下次云同步时会自动"
              "从服务器取回，本机还没有同步的修改照样保留；从未同步到服务器的，已无法找回。");
    // The program's start upgrades the file as always: the installation's
    // tag, which was among the rows not put back, is made anew.
    {
        TDMSQLite task;
        task.Connect(aTaskFile, true);
        UpgradeTaskDatabase(task);
    }

    TRecord log;
    const TCloudSyncResult ra = RunIn(a, Settings(a), &log);
    ASSERT_TRUE(ra.Completed) << ra.Error.toStdString() << '\n' << log.Log.join('\n').toStdString();
    EXPECT_EQ(rows(a), onB);
    // Settled for every table the synchronisation exchanges.
    for (const QString& table : RepairedCloudRows::Read(aTaskFile).LostTables)
        EXPECT_TRUE(std::none_of(CloudSyncTables().begin(), CloudSyncTables().end(),
                                 [&](const TCloudSyncTable& t) { return t.Table == table; }))
            << table.toStdString();
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    EXPECT_EQ(rows(b), onB);
}

// Tasks A's user removed (into the recycle bin, and for good) and had not
// synchronised yet, on the leaf of A's task table that is damaged: rebuilt
// from the indexes, whether they had been deleted does not read, and they
// are kept in the recycle bin, as the other tasks of that leaf. A's
// synchronisation fetches their values from the server but leaves them
// there, and the removal goes up: none of them is live on A or on B.
TEST_F(CloudSyncRepair, ATaskRemovedAndNotSynchronisedIsNotLiveAgainAfterARepair)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    const QString aTaskFile = a.DatabaseFile(TCloudSyncDatabase::CloudTask);
    {
        auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
        for (int n = 1; n <= 40; ++n)
            StampWrite(*aTask, CloudSyncTable("Task"),
                       {{"TaskID", QStringLiteral("T%1").arg(n, 2, 10, QLatin1Char('0'))},
                        {"Subject", QStringLiteral("任务%1").arg(n)},
                        {"Remark", QStringLiteral("记下的细节：这一项要在月底前处理完，别忘了先问清楚。%1").arg(n)},
                        {"GTDType", qlonglong(6)}, {"Status", qlonglong(1)}, {"OrderIndex", qlonglong(n)},
                        {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1765000000)}});
    }
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    const qint64 middle = [&] {
        auto db = Open(a, TCloudSyncDatabase::CloudTask);
        return CountRows(*db, "SELECT rowid FROM Task WHERE TaskID = 'T20'");
    }();
    QList<qint64> leafRows;
    ASSERT_GT(DamagedRows::LeafPage(aTaskFile, "Task", middle, &leafRows), 0);
    ASSERT_GE(leafRows.size(), 2);
    QStringList removed;
    {
        auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
        for (int i = 0; i < 2; ++i) {
            Platform::TSqlStatement key(*aTask, "SELECT TaskID FROM Task WHERE rowid = ?");
            key.Bind(1, leafRows.at(i));
            ASSERT_TRUE(key.Step());
            removed << key.ColumnText(0);
            StampWrite(*aTask, CloudSyncTable("Task"), {{"TaskID", removed.last()}, {"DeleteFlag", qlonglong(i + 1)}});
        }
    }
    QList<qint64> rows;
    const qint64 leaf = DamagedRows::LeafPage(aTaskFile, "Task", leafRows.first(), &rows);
    ASSERT_GT(leaf, 0);
    TestSupport::DamagePage(aTaskFile, leaf);
    ASSERT_NO_FATAL_FAILURE(RepairAt(a, aTaskFile));
    const auto deleteFlag = [&](TSyncFolder& AFolder, const QString& AKey) {
        auto db = Open(AFolder, TCloudSyncDatabase::CloudTask);
        Platform::TSqlStatement st(*db, "SELECT DeleteFlag FROM Task WHERE TaskID = ?");
        st.Bind(1, AKey);
        return st.Step() ? st.ColumnInt64(0) : -1;
    };
    for (const QString& key : removed)
        EXPECT_EQ(deleteFlag(a, key), 1) << key.toStdString();

    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    for (const QString& key : removed) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(deleteFlag(a, key), 1);
        EXPECT_GE(deleteFlag(b, key), 1);
        // The values the server held are back.
        auto db = Open(a, TCloudSyncDatabase::CloudTask);
        Platform::TSqlStatement st(*db, "SELECT Subject FROM Task WHERE TaskID = ?");
        st.Bind(1, key);
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.ColumnText(0), QStringLiteral("任务%1").arg(key.mid(1).toInt()));
    }
}
