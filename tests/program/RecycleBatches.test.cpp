// The recycle bin's batches over the registration main() uses, with the
// contacts, knowledge, diary and inbox workspaces opened before:
// "还原所有内容" moves the progress bar chunk by chunk to its end, and
// afterwards the contact grid, the knowledge tree and the diary tree show
// what a reload shows (a restored contact in its open star group, a
// restored document under its restored parent, the grid's columns fitted
// to them, a restored entry under its month) and the dream board shows the
// restored dream; "清空回收站" of contacts and entries deleted since leaves
// the grid and the diary tree as a reload shows them.
#include "ProgramFixture.h"

#include "LooksCheck.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactView.h"
#include "forms/Form.SingleProgress.h"
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/DiaryTreeModel.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Diary.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.DiaryTreeView.h"
#include "knowledge/ui/Frame.Dream.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "recycle/DataMgr.Recycle.h"
#include "recycle/ui/Form.Recycle.h"
#include "recycle/ui/Frame.RecycleView.h"
#include "tasks/ui/Form.Inbox.h"

#include <QMessageBox>
#include <QProgressBar>

#include <algorithm>

namespace {

using namespace ProgramFixture;

// Fills the contact, knowledge, diary and dream tables by SQL, lets the program list the deleted
// rows in its recycle bin, and then runs the restore and clear batches by clicking their buttons.
// The live models, loaded before the batch, are turned into string lists and compared with those
// of caches newly loaded from the same database, so a row that was stored but not shown, or the
// reverse, makes the lists differ. DeleteFlag carries a row through the tests: 0 is live, 1 is in
// the bin, 2 is purged with the row still in its table. The second test does the same among rows
// with malformed keys and checks the error boxes too.
constexpr qint64 SeedStamp = 1700000000;
// More than a chunk's rows, so that the batch takes several chunks.
constexpr int RecycledContacts = TDataMgrRecycle::ChunkRows + 60;

// The values the progress bar of each batch showed, one list a batch.
class TProgressWatch : public QObject {
public:
    // Installed on the application object, the filter sees the events of other objects as well, so
    // it finds the progress form without being handed a pointer to it.
    TProgressWatch() { qApp->installEventFilter(this); }
    ~TProgressWatch() override { qApp->removeEventFilter(this); }
    // Values and Maximums grow together, one entry for each time a progress form is shown, so the
    // same index in both means the same batch.
    QList<QList<int>> Values;
    QList<int> Maximums;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* form = qobject_cast<TFmSingleProgress*>(watched)) {
                // The empty list must be there before the connection is made, since the slot
                // appends to Values.last().
                Values << QList<int>{};
                // Read at the moment of showing, so the form's maximum has to be set before it is
                // shown.
                Maximums << form->Maximum();
                // The watcher is the connection's context object, so the connection ends with it.
                // QProgressBar emits valueChanged on a change only, so a start value that was
                // already set is not recorded.
                connect(form->pbProgress, &QProgressBar::valueChanged, this,
                        [this](int value) { Values.last() << value; });
            }
        // False lets the event go on to its receiver; the watcher only looks.
        return false;
    }
};

// Static helpers around the program fixture: the Seed functions write rows past the program's own
// code, the Key functions give the matching keys, and the rest turn a model or a fresh load into
// lists that can be compared. Each kind of record has its own key prefix, with the number padded
// to twelve digits: contact 7 is 00000004-0000-0000-0000-000000000007.
class RecycleBatches : public TProgramTest {
protected:
    // count contacts of the cloud account from number first on, each with
    // two phone numbers, an address, a company and a remark.
    static void SeedContacts(int first, int count, int deleteFlag)
    {
        TDMSQLite& db = *DataMgrCenter()->GetDMSQLite(true);
        // Counts from first to first + count - 1: first 100000 with count 5 gives 100000 to
        // 100004. The starting row is selected without a condition, so a count of 0 would still
        // give one row.
        const QString rows = QStringLiteral("WITH RECURSIVE N(i) AS (SELECT :first UNION ALL SELECT i + 1 FROM N "
                                            "WHERE i + 1 < :first + :count) ");
        // Must build the same text as ContactKey below, or the tests would look up contacts that
        // were never seeded.
        const QString key = QStringLiteral("printf('00000004-0000-0000-0000-%012d', i)");
        const QVariantMap params{
            {QStringLiteral("first"), first}, {QStringLiteral("count"), count}, {QStringLiteral("c"), SeedStamp}};
        // The flag is named by the ContactMain statement alone, so it goes into a copy and the
        // other four inserts share the plain parameters.
        QVariantMap mainParams = params;
        mainParams.insert(QStringLiteral("flag"), deleteFlag);
        // The five inserts are committed together, so a contact and its detail rows arrive as one
        // change.
        TDMSQLiteTransaction transaction(db);
        // Star is i % 6, which spreads the contacts over the values 0 to 5. Contact 7 gets star 1.
        db.SQLExce(rows + QStringLiteral("INSERT INTO ContactMain (ContactID, FullName, Company, Star, BirthdayLunar, "
                                         "BirthdayRemind, DeleteFlag, CreateDT, UpdateDT, ClientModify) SELECT ") +
                       key + QStringLiteral(", '联系人' || i, 'ACME', i % 6, 0, 0, :flag, :c, :c, 0 FROM N"),
                   mainParams);
        db.SQLExce(rows + QStringLiteral("INSERT INTO ContactPhone (ContactID, MobilePhone, HomePhone, CreateDT, "
                                         "UpdateDT, ClientModify) SELECT ") +
                       key + QStringLiteral(", '138' || i, '010' || i, :c, :c, 0 FROM N"),
                   params);
        db.SQLExce(rows + QStringLiteral("INSERT INTO ContactAddress (ContactID, HomeCity, CreateDT, UpdateDT, "
                                         "ClientModify) SELECT ") +
                       key + QStringLiteral(", '北京', :c, :c, 0 FROM N"),
                   params);
        db.SQLExce(rows + QStringLiteral("INSERT INTO ContactCompany (ContactID, CompanyWEB, CreateDT, UpdateDT, "
                                         "ClientModify) SELECT ") +
                       key + QStringLiteral(", 'www.acme.cn', :c, :c, 0 FROM N"),
                   params);
        // The remark keeps DeleteFlag 0 even when its contact is seeded as deleted; the contact's
        // own flag is what puts it in the bin.
        db.SQLExce(rows + QStringLiteral("INSERT INTO ContactRemark (ContactRemarkID, ContactID, RemarkText, "
                                         "DeleteFlag, CreateDT, UpdateDT, ClientModify) SELECT 'R' || i, ") +
                       key + QStringLiteral(", '<p>备注</p>', 0, :c, :c, 0 FROM N"),
                   params);
        transaction.Commit();
    }
    static QString ContactKey(int n) { return QStringLiteral("00000004-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')); }
    static QString DocumentKey(int n) { return QStringLiteral("00000005-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')); }
    // A document of the cloud account (under parent when given).
    static void SeedDocument(int n, int deleteFlag, int parent = -1)
    {
        // A negative parent binds a null, which makes a top-level document. OrderIndex is n % 3,
        // so documents 6 and 9, both seeded under document 0, share the order index 0.
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLExce(
            QStringLiteral("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, "
                           "DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, "
                           "'<p>正文</p>', :p, :o, 25, 0, 0, :f, :c, :c, 0)"),
            {{QStringLiteral("k"), DocumentKey(n)},
             {QStringLiteral("s"), QStringLiteral("文档%1").arg(n)},
             {QStringLiteral("p"), parent < 0 ? QVariant() : QVariant(DocumentKey(parent))},
             {QStringLiteral("o"), n % 3},
             {QStringLiteral("f"), deleteFlag},
             {QStringLiteral("c"), SeedStamp}});
    }
    static QString DiaryKey(int n) { return QStringLiteral("00000006-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')); }
    static QString DreamKey(int n) { return QStringLiteral("00000001-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')); }
    static void SeedDream(int n, int deleteFlag)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO Dream (DreamID, Subject, Status, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                           "VALUES (:k, :s, 0, :f, :c, :c, 0)"),
            {{QStringLiteral("k"), DreamKey(n)},
             {QStringLiteral("s"), QStringLiteral("梦想%1").arg(n)},
             {QStringLiteral("f"), deleteFlag},
             {QStringLiteral("c"), SeedStamp}});
    }
    // The entry is dated n days before the seed stamp, which lies in the middle of November 2023.
    // Entries 1 and 2 therefore fall on neighbouring days of the same month and share a month node
    // in the tree.
    static void SeedDiary(int n, int deleteFlag)
    {
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLExce(
            QStringLiteral("INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, CreateDT, "
                           "UpdateDT, ClientModify) VALUES (:k, :d, :s, '<p>日记</p>', 0, :f, :c, :c, 0)"),
            {{QStringLiteral("k"), DiaryKey(n)},
             {QStringLiteral("d"), SeedStamp - n * 86400},
             {QStringLiteral("s"), QStringLiteral("日记%1").arg(n)},
             {QStringLiteral("f"), deleteFlag},
             {QStringLiteral("c"), SeedStamp}});
    }

    // The rows the grid holds, against those of a fresh load of the same.
    static QStringList Rows(const TMemData& AData)
    {
        QStringList rows;
        std::vector<int> rowSlots;
        AData.CollectSlots(rowSlots);
        for (int slot : rowSlots) {
            QStringList cells;
            // The fields are walked in the order the data set lists them, so both sides of a
            // comparison must have the same fields in the same order.
            for (const TMemField* f : AData.Fields())
                cells << AData.SlotValue(slot, f->Index()).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        // Sorting leaves the order of the rows out of the comparison; the content and the number
        // of equal rows still count.
        rows.sort();
        return rows;
    }
    static QStringList FreshContacts()
    {
        // A manager of its own reads the database anew, so nothing the open grid holds in memory
        // can find its way into the expected rows.
        TDataMgrContact fresh;
        fresh.LoadContact(true);
        return Rows(*fresh.MemData());
    }
    // The cloud account's documents as the tree shows them: each as its
    // path of keys.
    static QStringList Nodes(const QAbstractItemModel& AModel, const QModelIndex& AParent, const QString& APrefix = {})
    {
        // Walks depth first, a node before its children, and does not sort. A document in the
        // wrong place among its siblings therefore fails the comparison just as one under the
        // wrong parent does: document 6 under document 0 is listed as the key of 0 followed by the
        // key of 6.
        QStringList out;
        for (int row = 0; row < AModel.rowCount(AParent); ++row) {
            const QModelIndex index = AModel.index(row, 0, AParent);
            const QString path = APrefix + QLatin1Char('>') + index.data(TKnowledgeTreeModel::KnowledgeIDRole).toString();
            out << path << Nodes(AModel, index, path);
        }
        return out;
    }
    // Every entry of a diary tree, as the path of keys and captions to it
    // (a month a deletion left empty stays until the next build: not
    // compared).
    static QStringList DiaryNodes(const QAbstractItemModel& AModel, const QModelIndex& AParent = {},
                                  const QString& APrefix = {})
    {
        QStringList out;
        for (int row = 0; row < AModel.rowCount(AParent); ++row) {
            const QModelIndex index = AModel.index(row, 0, AParent);
            // The caption is part of the path, so an entry that sits under a wrongly labelled
            // month is noticed as well.
            const QString path = APrefix + QLatin1Char('>') + index.data(TDiaryTreeModel::DiaryIDRole).toString() +
                                 QLatin1Char(':') + index.data().toString();
            // Other node types add their part to the path and are descended into, but get no line
            // of their own.
            if (index.data(TDiaryTreeModel::DiaryTypeRole).toInt() == dytDiary)
                out << path;
            out << DiaryNodes(AModel, index, path);
        }
        return out;
    }
    static QStringList FreshDiaries()
    {
        // The model is given the cache's address, so the cache is declared first and is destroyed
        // last.
        TDataMgrDiary cache;
        cache.LoadDiary();
        TDiaryTreeModel fresh(&cache);
        fresh.GenerateTreeView();
        return DiaryNodes(fresh);
    }
    static QStringList FreshDocuments()
    {
        TDataMgrKnowledge cache;
        cache.LoadKnowledge();
        TKnowledgeTreeModel fresh(&cache, nullptr);
        fresh.GenerateTreeView();
        // Starts at the cloud root, as the callers do with the live tree; DiaryNodes starts at the
        // invisible root instead and takes in the whole tree.
        return Nodes(fresh, fresh.RootIndex(true));
    }
    // Whether the grid shows the contact's row: listed and not hidden under
    // a closed group.
    static bool RowShown(TFamContact& AGrid, const QString& AName)
    {
        return TestSupport::LeafShown(*AGrid.gtvTable, AName);
    }
};

TEST_F(RecycleBatches, AfterABatchTheWorkspacesShowWhatAReloadShowsAndTheProgressBarRanItsCourse)
{
    // An ASSERT that fails in here leaves the lambda only, so RunProgram still gets control back.
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1900, 900);
        // The deleted contacts are numbered from 0 and the live ones from 100000, which keeps the
        // two sets of keys apart.
        SeedContacts(0, RecycledContacts, 1);
        SeedContacts(100000, 5, 0);
        // Documents 0 to 2 are in the bin, 3 to 5 are live.
        for (int n = 0; n < 6; ++n)
            SeedDocument(n, n < 3 ? 1 : 0);
        // Children in the bin whose parent is in the bin too.
        for (int n = 6; n < 12; ++n)
            SeedDocument(n, 1, n % 3);
        SeedDiary(1, 1);
        SeedDiary(2, 0);
        SeedDream(1, 1);

        // The workspaces are opened before the batch so that their models already hold the old
        // state. The references taken here are read again after it, which tests how those models
        // are brought up to date rather than how they are first loaded.
        auto* contacts = Open<TFmContact>(nviContact);
        ASSERT_NE(contacts, nullptr);
        TFamContact& grid = *contacts->FamContact();
        ASSERT_EQ(grid.MemData()->RecordCount(), 5);
        auto* knowledge = Open<TFmKnowledge>(nviKnowledge);
        ASSERT_NE(knowledge, nullptr);
        const TKnowledgeTreeModel& tree = *knowledge->FFamKnowledgeTreeView->Model();
        // Just the live documents 3 to 5; the nine in the bin are left out.
        ASSERT_EQ(Nodes(tree, tree.RootIndex(true)).size(), 3);
        auto* diary = Open<TFmDiary>(nviDiary);
        ASSERT_NE(diary, nullptr);
        TDiaryTreeModel& diaryTree = *diary->FFamDiaryTree->Model();
        ASSERT_FALSE(diaryTree.IndexOf(true, DiaryKey(1)).isValid());
        // The user opens the month of an entry and picks it.
        QTreeView& diaryView = *diary->FFamDiaryTree->tvDiary;
        // The month and the node above it must both be open, or the entry has no visible row for
        // the click to land on.
        const QModelIndex month = diaryTree.IndexOf(true, DiaryKey(2)).parent();
        diaryView.expand(month.parent());
        diaryView.expand(month);
        ClickIndex(&diaryView, diaryTree.IndexOf(true, DiaryKey(2)));
        // Makes sure that the pick took hold, since a later check expects the same entry to be
        // still selected after the batch.
        ASSERT_EQ(diary->FFamDiaryTree->SelectedIndex(), diaryTree.IndexOf(true, DiaryKey(2)));
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        auto* board = qobject_cast<TFamDream*>(inbox->FFamDream);
        ASSERT_NE(board, nullptr);
        ASSERT_TRUE(board->ShownDreamID().isEmpty());

        auto* recycle = Open<TFmRecycle>(nviRecycle);
        ASSERT_NE(recycle, nullptr);
        const int listed = recycle->FFamRecycleView->DataMgrRecycle()->MemData()->RecordCount();
        // Besides the contacts the bin lists nine documents (0 to 2 and their children 6 to 11),
        // one diary entry and one dream.
        ASSERT_EQ(listed, RecycledContacts + 9 + 1 + 1);
        {
            // The block ends the watch before the later purge, so that batch adds nothing to the
            // lists.
            TProgressWatch watch;
            Click(recycle->brbRetoreAll);
            // One list means that the progress form was shown once for the whole batch, not once
            // for each kind of record. It also guards the first() calls below.
            ASSERT_EQ(watch.Values.size(), 1);
            const QList<int>& values = watch.Values.first();
            EXPECT_EQ(watch.Maximums.first(), listed);
            // Chunk by chunk, up to the end.
            EXPECT_GE(values.size(), 2);
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
            // The check for at least two values does not stop the test, so an empty list has to be
            // kept away from last().
            EXPECT_EQ(values.isEmpty() ? 0 : values.last(), listed);
        }
        EXPECT_EQ(recycle->FFamRecycleView->DataMgrRecycle()->MemData()->RecordCount(), 0);

        Open<TFmContact>(nviContact);
        // The five live contacts must still be there beside the restored ones.
        EXPECT_EQ(grid.MemData()->RecordCount(), RecycledContacts + 5);
        EXPECT_EQ(Rows(*grid.MemData()), FreshContacts());
        // Contact 7 has star 1, as does the live contact 100003 (100003 % 6 is 1), so its group
        // was in the grid before the batch.
        EXPECT_TRUE(RowShown(grid, QStringLiteral("联系人7")));
        // Its columns fitted the rows that came while it was out of sight.
        EXPECT_TRUE(WaitFor([&] { return TestSupport::LooksProblems(&grid).isEmpty(); }))
            << TestSupport::LooksProblems(&grid).join('\n').toStdString();
        Open<TFmKnowledge>(nviKnowledge);
        EXPECT_EQ(Nodes(tree, tree.RootIndex(true)), FreshDocuments());
        // Document 6 and its parent 0 were both in the bin. Comparing the parent index shows that
        // the child was hung under it again and not left at the top level.
        EXPECT_EQ(tree.parent(tree.IndexOf(true, DocumentKey(6))), tree.IndexOf(true, DocumentKey(0)));
        Open<TFmDiary>(nviDiary);
        EXPECT_TRUE(diaryTree.IndexOf(true, DiaryKey(1)).isValid());
        EXPECT_EQ(DiaryNodes(diaryTree), FreshDiaries());
        // Built again, it kept the month open and the entry picked.
        EXPECT_TRUE(diaryView.isExpanded(diaryTree.IndexOf(true, DiaryKey(1)).parent()));
        // The index is looked up anew by key, because a QModelIndex taken before the tree was
        // built again must not be used afterwards.
        EXPECT_EQ(diary->FFamDiaryTree->SelectedIndex(), diaryTree.IndexOf(true, DiaryKey(2)));
        // Polled, so the board may take a few turns of the event loop to show the dream.
        EXPECT_TRUE(WaitFor([&] { return board->ShownDreamID() == DreamKey(1); }));

        // Contacts deleted again in the workspace, then purged for good.
        QStringList deleted;
        // Contacts 0 to 29 are among those just restored, so the live ones from 100000 on are not
        // touched.
        for (int n = 0; n < 30; ++n)
            deleted << ContactKey(n);
        TFormMgrContactEdit::DeleteContactEdits(true, deleted, nullptr);
        // Checked without opening the contact workspace again: the deletion has to reach the
        // grid's data by itself.
        EXPECT_EQ(grid.MemData()->RecordCount(), RecycledContacts + 5 - 30);
        // Deleted through the live model, as the contacts were through their manager, so that the
        // bin holds an entry from the diary when it is emptied.
        ASSERT_TRUE(diaryTree.Delete(diaryTree.IndexOf(true, DiaryKey(2))));
        Open<TFmRecycle>(nviRecycle);
        // The answer has to be queued before the click, since the confirmation is asked while the
        // click is being handled.
        Boxes.Boxes.PushAnswer(idYes);
        Click(recycle->brbClearRecycle);
        // Purging marks the row with 2 and keeps it in the table, so the test looks for the flag
        // and not for a missing row.
        EXPECT_EQ(Stored(QStringLiteral("ContactMain"), ContactKey(3), QStringLiteral("DeleteFlag"), true,
                         QStringLiteral("ContactID")),
                  QStringLiteral("2"));
        QString diaryFlag;
        // If no row has this key the callback is not called, the string stays empty and the check
        // below fails.
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLStream(
            QStringLiteral("SELECT DeleteFlag FROM Diary WHERE DiaryID = :k"), {{QStringLiteral("k"), DiaryKey(2)}},
            [&diaryFlag](Platform::TSqlStatement& st) { diaryFlag = st.ColumnText(0); });
        EXPECT_EQ(diaryFlag, QStringLiteral("2"));
        Open<TFmContact>(nviContact);
        EXPECT_EQ(Rows(*grid.MemData()), FreshContacts());
        Open<TFmDiary>(nviDiary);
        EXPECT_EQ(DiaryNodes(diaryTree), FreshDiaries());
        // Asked for by key as well, since two equal lists alone would not show that the purged
        // entry is in neither.
        EXPECT_FALSE(diaryTree.IndexOf(true, DiaryKey(2)).isValid());
    });
}

// Rows the program cannot read the keys of (not in their key form) among
// others: 还原所有内容 restores the others and one error box names the
// rows left, by kind and subject; they stay listed. 清空回收站 purges the
// others and names them again.
TEST_F(RecycleBatches, RowsWhoseKeysCannotBeReadAreNamedAndTheOthersAreDone)
{
    RunProgram([&](TFmDaymarkMain&) {
        // Contacts 0 to 2 and document 0 go into the bin with readable keys; contact 1 loses its
        // own below.
        SeedContacts(0, 3, 1);
        SeedDocument(0, 1);
        TDMSQLite& tasks = *DataMgrCenter()->GetDMSQLite(true);
        tasks.SQLExce(QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, OrderIndex, DeleteFlag, CreateDT, "
                                     "UpdateDT, ClientModify) VALUES ('KEY-OF-AN-OLD-TOOL', '旧工具的任务', 3, 1, 1, "
                                     ":c, :c, 0)"),
                      {{QStringLiteral("c"), SeedStamp}});
        // Changes the key in ContactMain and leaves the name as it was, which is why the error box
        // can still name 联系人1.
        tasks.SQLExce(QStringLiteral("UPDATE ContactMain SET ContactID = 'x' WHERE ContactID = :k"),
                      {{QStringLiteral("k"), ContactKey(1)}});
        // The key is a normal document key wrapped in braces, and the subject is empty, so this
        // row also tests how a record without a subject is named.
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLExce(
            QStringLiteral("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, "
                           "DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES ('{' || :k || '}', "
                           "'', '', NULL, 1, 25, 0, 0, 1, :c, :c, 0)"),
            {{QStringLiteral("k"), DocumentKey(1)}, {QStringLiteral("c"), SeedStamp}});
        // Tasks come first, then contacts, then documents, one to a line. The same text closes
        // both error messages, so the two batches must name the rows in the same order.
        const QString named = QStringLiteral("事务“旧工具的任务”\n人脉“联系人1”\n知识管理（无主题）");

        auto* recycle = Open<TFmRecycle>(nviRecycle);
        ASSERT_NE(recycle, nullptr);
        const TMemData& listed = *recycle->FFamRecycleView->DataMgrRecycle()->MemData();
        // Three contacts, two documents and one task.
        ASSERT_EQ(listed.RecordCount(), 6);
        Click(recycle->brbRetoreAll);
        // The whole list of texts is compared, so any further box, such as a question before
        // restoring, would fail the test too.
        EXPECT_EQ(Boxes.Boxes.Texts(),
                  QStringList{QStringLiteral("以下3条记录的标识无法识别，没有还原，仍在回收站中：\n") + named});
        ASSERT_FALSE(Boxes.Boxes.Asked.isEmpty());
        EXPECT_EQ(Boxes.Boxes.Asked.last().Icon, TMsgIcon::Error);
        // Contacts 0 and 2 and document 0 have left the list; the three unreadable rows remain.
        EXPECT_EQ(listed.RecordCount(), 3);
        const auto contactFlag = [](const QString& AKey) {
            return Stored(QStringLiteral("ContactMain"), AKey, QStringLiteral("DeleteFlag"), true,
                          QStringLiteral("ContactID"));
        };
        EXPECT_EQ(contactFlag(ContactKey(0)), QStringLiteral("0"));
        EXPECT_EQ(contactFlag(ContactKey(2)), QStringLiteral("0"));
        // The unreadable row must be left exactly as it was, still marked as being in the bin.
        EXPECT_EQ(contactFlag(QStringLiteral("x")), QStringLiteral("1"));
        EXPECT_EQ(Stored(QStringLiteral("Task"), QStringLiteral("KEY-OF-AN-OLD-TOOL"), QStringLiteral("DeleteFlag")),
                  QStringLiteral("1"));
        QStringList documents;
        // Both documents are read, in key order. A digit sorts before an opening brace, so
        // document 0 comes first; the second line also shows that the braces were not stripped
        // from the stored key.
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLStream(
            QStringLiteral("SELECT KnowledgeID || ':' || DeleteFlag FROM Knowledge ORDER BY KnowledgeID"), {},
            [&documents](Platform::TSqlStatement& st) { documents << st.ColumnText(0); });
        EXPECT_EQ(documents, (QStringList{DocumentKey(0) + QStringLiteral(":0"),
                                          QStringLiteral("{%1}:1").arg(DocumentKey(1))}));
        // Runs when a folder for screenshots is set. The fixture only records what was asked, so a
        // real message box is built from the last request to have its looks checked.
        if (!TestSupport::ScreensDir().isEmpty()) {
            std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(Boxes.Boxes.Asked.last());
            TestSupport::CheckLooks(box.get(), QStringLiteral("recycle-keys-left-restore.png"));
            box->close();
        }

        // Deleted again, then the bin emptied.
        tasks.SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 1 WHERE ContactID = :k"),
                      {{QStringLiteral("k"), ContactKey(0)}});
        // The flag was changed by SQL, behind the program's back, so the list has to be loaded
        // again before it shows contact 0 next to the three rows left.
        Click(recycle->brbRefresh);
        ASSERT_EQ(listed.RecordCount(), 4);
        // Drops the box recorded during the restore, so that the count below covers the purge
        // alone.
        Boxes.Boxes.Asked.clear();
        Boxes.Boxes.PushAnswer(idYes);
        Click(recycle->brbClearRecycle);
        // Two boxes: the confirmation answered with yes, then the error naming the rows left. The
        // ASSERT also guards the last() that follows.
        ASSERT_EQ(Boxes.Boxes.Texts().size(), 2);
        EXPECT_EQ(Boxes.Boxes.Texts().last(),
                  QStringLiteral("以下3条记录的标识无法识别，没有删除，仍在回收站中：\n") + named);
        EXPECT_EQ(contactFlag(ContactKey(0)), QStringLiteral("2"));
        EXPECT_EQ(contactFlag(QStringLiteral("x")), QStringLiteral("1"));
        // Of the four rows only contact 0 was purged; the three unreadable ones stay listed.
        EXPECT_EQ(listed.RecordCount(), 3);
    });
}

} // namespace
