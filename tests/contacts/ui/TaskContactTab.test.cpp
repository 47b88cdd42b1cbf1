// The contacts page of the task editors on a real widget tree over a stored
// task: adding through a scripted picker, removing, roles, in-place contact
// edits, saving, and the joined names.
#include "ContactWorkspaceFixture.h"

#include "contacts/store/DataMgr.TaskContact.h"
#include "contacts/ui/Form.SelectContact.h"
#include "contacts/ui/Frame.TaskContactView.h"

#include <QTest>
#include <QToolBar>

#include <optional>

using namespace ContactWorkspaceTest;

namespace {

// All tests here open the page on task T through Open(), with the contact picker replaced by a
// scripted one. PickerResult decides the picker's answer: without a value it counts as cancelled,
// with one its keys become the picked ones. Tab is null until Open() runs.
class TaskContactTab : public TContactWorkspaceTest {
protected:
    void SetUp() override
    {
        TContactWorkspaceTest::SetUp();
        // A fatal failure inside the base SetUp leaves just that function, so it is asked for
        // here; otherwise the seeding below would go on over a workspace that was not set up.
        if (HasFatalFailure())
            return;
        SeedTask(QStringLiteral("T"));
        // ids comes in with the keys the picker is opened with, which are recorded, and goes out
        // with the scripted answer; on a cancel it is left as it was and false is returned. The
        // hook captures this, so it must not outlive the fixture.
        TFmSelectContact::SetShowFormHook([this](bool cloud, QStringList& ids, QWidget*) {
            PickerCalls << ids.join(QLatin1Char(','));
            PickerAccount = cloud;
            if (!PickerResult)
                return false;
            ids = *PickerResult;
            return true;
        });
    }
    void TearDown() override
    {
        // The page goes first, while the workspace under it still stands. The hook points into
        // this fixture and is cleared before the base takes the rest down.
        Tab.reset();
        TFmSelectContact::SetShowFormHook({});
        TContactWorkspaceTest::TearDown();
    }
    // The change callback is set after the load, so whatever the load itself reports is not
    // counted in Changes. The page is shown with a real size because some tests send it mouse and
    // key events.
    TFamTaskContactEdit& Open()
    {
        Tab = std::make_unique<TFamTaskContactEdit>();
        Tab->resize(800, 400);
        Tab->show();
        Tab->LoadTaskContact(true, QStringLiteral("T"));
        Tab->SetOnChange([this] { ++Changes; });
        return *Tab;
    }
    // One word per stored link, ordered by contact: key, role, delete flag, update stamp and
    // upload flag. "A||0|1000|0" is contact A with an empty role, not deleted, stamped 1000 and
    // not marked for upload; a NULL role would read "<null>" instead of empty.
    QString Links()
    {
        QStringList lines;
        Db().SQLStream(QStringLiteral("SELECT ContactID, IFNULL(RoleSubject, '<null>'), DeleteFlag, UpdateDT, "
                                      "ClientModify FROM TaskContact WHERE TaskID = 'T' ORDER BY ContactID"),
                       {}, [&lines](Platform::TSqlStatement& st) {
                           QStringList v;
                           for (int i = 0; i < st.ColumnCount(); ++i)
                               v << st.ColumnText(i);
                           lines << v.join(QLatin1Char('|'));
                       });
        return lines.join(QLatin1Char(' '));
    }
    // The view index of a contact's cell.
    QModelIndex CellOf(const QString& key, const QString& column)
    {
        TFamTaskContact& grid = *Tab->FFamTaskContact;
        QAbstractItemModel* model = grid.gtvTable->model();
        const int section = grid.Columns()->SectionOf(grid.ColumnIndex(column));
        const int keyField = grid.MemData()->FieldByName(QStringLiteral("ContactID"))->Index();
        // Contacts may sit below group rows at some depth, so the tree is walked with a stack:
        // group rows are pushed and visited later, other rows are compared by key. A contact that
        // is not listed ends in an invalid index, which callers assert on before they edit.
        QList<QModelIndex> stack{QModelIndex()};
        while (!stack.isEmpty()) {
            const QModelIndex parent = stack.takeLast();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, section, parent);
                if (grid.gtvTable->IsGroupRow(index)) {
                    // Pushed with column 0, since Qt models hang child rows on the first column;
                    // the index of the wanted column would show no children.
                    stack << model->index(r, 0, parent);
                    continue;
                }
                const int slot = grid.Presenter()->SlotOfIndex(index);
                if (slot != TMemData::NoSlot && grid.MemData()->SlotText(slot, keyField) == key)
                    return index;
            }
        }
        return {};
    }

    // The 66 answers of the stored row.
    QString Answers()
    {
        QStringList columns;
        // In SQL one NULL operand makes the whole || chain NULL, so each answer is wrapped before
        // joining. The query has no WHERE and therefore counts on one stored contact.
        for (int i = 1; i <= 66; ++i)
            columns << QStringLiteral("IFNULL(MK%1, '<null>')").arg(i);
        return Stored(QStringLiteral("SELECT ") + columns.join(QStringLiteral(" || '|' || ")) +
                      QStringLiteral(" FROM ContactMK66"));
    }
    std::unique_ptr<TFamTaskContactEdit> Tab;
    QStringList PickerCalls;
    bool PickerAccount = false;
    // No value stands for a cancelled picker, which differs from an accepted but empty list.
    std::optional<QStringList> PickerResult;
    int Changes = 0;
};

TEST_F(TaskContactTab, AddingThroughThePickerChangesNothingStoredUntilSaved)
{
    SeedContact(QStringLiteral("A"));
    SeedContact(QStringLiteral("B"));
    SeedContact(QStringLiteral("L"), {}, false);
    // A is linked from the start, B can be added, and L belongs to the other account. The picker
    // later answers with all three, so just B may appear as new.
    SeedLink(QStringLiteral("K1"), QStringLiteral("T"), QStringLiteral("A"));
    Open();
    EXPECT_EQ(Listed(*Tab->FFamTaskContact), QStringList{"1-A"});
    // A cancelled picker changes nothing.
    Tab->brbAddContactClick();
    EXPECT_EQ(PickerCalls, QStringList{"A"});
    EXPECT_TRUE(PickerAccount);
    EXPECT_EQ(Changes, 0);
    // The other account's key and the linked one add nothing.
    PickerResult = QStringList{"A", "B", "L"};
    const QString before = Links();
    // The second time the picker is reached by a click on the tool button, so the wiring of the
    // action is covered as well as the handler called directly above.
    QTest::mouseClick(Tab->barTaskContact->widgetForAction(Tab->brbAddContact), Qt::LeftButton);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Listed(*Tab->FFamTaskContact), (QStringList{"1-A", "1-B"}));
    EXPECT_EQ(Links(), before);
    // The save writes the link added; the one kept as it was stays as stored.
    Tab->SaveTaskContact();
    // A keeps its seeded stamp 1000 and upload flag 0, because the save leaves an unchanged link
    // alone; B carries the current second and flag 1.
    EXPECT_EQ(Links(), QStringLiteral("A||0|1000|0 B||0|%1|1").arg(NowSeconds()));
}

TEST_F(TaskContactTab, ARoleEditedIsStoredByTheNextSave)
{
    SeedContact(QStringLiteral("A"));
    SeedLink(QStringLiteral("K1"), QStringLiteral("T"), QStringLiteral("A"));
    Open();
    const QModelIndex cell = CellOf(QStringLiteral("A"), QStringLiteral("colRoleSubject"));
    ASSERT_TRUE(cell.isValid());
    // Ten thousand characters outside ASCII show that neither the cell nor the column shortens or
    // recodes a long role.
    const QString role(10000, QChar(u'角'));
    ASSERT_TRUE(Tab->FFamTaskContact->gtvTable->model()->setData(cell, role));
    EXPECT_EQ(Changes, 1);
    // The edit has been reported but lives in the page so far; the stored link still has the empty
    // role and the seeded stamps.
    EXPECT_EQ(Links(), QStringLiteral("A||0|1000|0"));
    Tab->SaveTaskContact();
    EXPECT_EQ(Stored(QStringLiteral("SELECT RoleSubject FROM TaskContact WHERE ContactID = 'A'")), role);
}

TEST_F(TaskContactTab, RemovedAddedAgainAndSavedKeepsOneLink)
{
    SeedContact(QStringLiteral("A"));
    SeedContact(QStringLiteral("B"));
    SeedLink(QStringLiteral("K1"), QStringLiteral("T"), QStringLiteral("A"), 0, QStringLiteral("R"));
    Open();
    Tab->FFamTaskContact->gtvTable->SelectAllRows();
    QTest::keyClick(Tab->FFamTaskContact->gtvTable, Qt::Key_Delete);
    EXPECT_TRUE(Listed(*Tab->FFamTaskContact).isEmpty());
    EXPECT_EQ(Changes, 1);
    PickerResult = QStringList{"A"};
    Tab->brbAddContactClick();
    Tab->SaveTaskContact();
    // Deleted links count here too, so a leftover row marked as deleted beside a newly inserted
    // one would give 2. The next check wants the one row live again.
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM TaskContact WHERE TaskID = 'T' AND ContactID = 'A'")),
              QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT DeleteFlag FROM TaskContact WHERE ContactID = 'A'")), QStringLiteral("0"));
}

TEST_F(TaskContactTab, DelWithOnlyAGroupRowSelectedUnlinksNothing)
{
    SeedContact(QStringLiteral("A"));
    SeedLink(QStringLiteral("K1"), QStringLiteral("T"), QStringLiteral("A"), 0, QStringLiteral("R"));
    Open();
    TFamTaskContact& grid = *Tab->FFamTaskContact;
    // The test needs a grouped view, whose first top-level row is a group; the assertion stops it
    // if the grouping changes, as it would then select a contact.
    const QModelIndex group = grid.gtvTable->model()->index(0, 0);
    ASSERT_TRUE(grid.gtvTable->IsGroupRow(group));
    grid.gtvTable->clearSelection();
    grid.gtvTable->selectionModel()->select(group, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(grid.gtvTable, Qt::Key_Delete);
    EXPECT_EQ(Listed(grid), QStringList{"1-A"});
}

TEST_F(TaskContactTab, ACompanyEditedInACellLeavesTheStoredAnswers)
{
    SeedContact(QStringLiteral("A"), {{QStringLiteral("Company"), QStringLiteral("Old")},
                                      {QStringLiteral("MK1"), QStringLiteral("answer 1")},
                                      {QStringLiteral("MK66"), QStringLiteral("answer <66>")}});
    SeedLink(QStringLiteral("K1"), QStringLiteral("T"), QStringLiteral("A"));
    Unvisible->SetContactView(cntNone);
    Open();
    // Taken before the edit, so the comparison also covers the 64 answers that were not seeded.
    const QString answers = Answers();
    const QModelIndex cell = CellOf(QStringLiteral("A"), QStringLiteral("colCompany"));
    ASSERT_TRUE(cell.isValid());
    ASSERT_TRUE(Tab->FFamTaskContact->gtvTable->model()->setData(cell, QStringLiteral("New Co")));
    // Unlike a role, a contact's own field is stored by the cell edit itself: no SaveTaskContact
    // is called before this check.
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("Company")), QStringLiteral("New Co"));
    EXPECT_EQ(Answers(), answers);
    EXPECT_EQ(Changes, 1);
}

// A cell edit writes only the rows of the tables it changed: the others keep
// their stamps and do not count as changed for the upload.
TEST_F(TaskContactTab, ACellEditRewritesOnlyTheRowsItChanged)
{
    struct TCase {
        const char* Column;
        const char* Value;
        QStringList Tables; // the tables whose row changes
    };
    // A role edit waits for the save and so touches none of these tables, while a mobile number
    // changes the phone row and the main row too.
    const TCase cases[] = {{"colRoleSubject", "经办人", {}},
                           {"colCompany", "New Co", {"ContactMain"}},
                           {"colMobilePhone", "13900000000", {"ContactMain", "ContactPhone"}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Column);
        // The cases share one database: the page is closed and all contact rows and links are
        // deleted, so each case starts from the seeded stamps.
        Tab.reset();
        Db().SQLExce(QStringLiteral("DELETE FROM TaskContact"));
        for (const char* table : {"ContactMain", "ContactPhone", "ContactInternet", "ContactCompany", "ContactAddress",
                                  "ContactAuxiliary", "ContactUser", "ContactMK66"})
            Db().SQLExce(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        SeedContact(QStringLiteral("A"), {{QStringLiteral("MK1"), QStringLiteral("answer 1")},
                                          {QStringLiteral("MK66"), QStringLiteral("answer <66>")},
                                          {QStringLiteral("MobilePhone"), QStringLiteral("139")},
                                          {QStringLiteral("WEBSite"), QStringLiteral("example.com")}});
        SeedLink(QStringLiteral("K1"), QStringLiteral("T"), QStringLiteral("A"));
        Unvisible->SetContactView(cntNone);
        Open();
        Changes = 0;
        const QString before = Snapshot();
        const QModelIndex cell = CellOf(QStringLiteral("A"), QLatin1String(c.Column));
        ASSERT_TRUE(cell.isValid());
        ASSERT_TRUE(Tab->FFamTaskContact->gtvTable->model()->setData(cell, QString::fromUtf8(c.Value)));
        EXPECT_EQ(Changes, 1);
        // Every table but the changed one, byte for byte.
        const QStringList was = before.split(QLatin1Char('\n'));
        const QStringList now = Snapshot().split(QLatin1Char('\n'));
        ASSERT_EQ(was.size(), now.size());
        QString table;
        // A line such as "ContactMain:" opens a table and sets the name for the lines below it.
        // Lines of untouched tables must be equal, headings included; in a changed table each row
        // line must differ, which works because one contact is seeded.
        for (int i = 0; i < was.size(); ++i) {
            if (was[i].endsWith(QLatin1Char(':')))
                table = was[i].chopped(1);
            if (!c.Tables.contains(table))
                EXPECT_EQ(now[i], was[i]) << table.toStdString();
            else if (!was[i].endsWith(QLatin1Char(':')))
                EXPECT_NE(now[i], was[i]) << table.toStdString();
        }
        EXPECT_EQ(Stored(QStringLiteral("SELECT ClientModify FROM ContactMK66 WHERE ContactID = 'A'")),
                  QStringLiteral("0"));
        for (const QString& changed : c.Tables)
            EXPECT_EQ(Stored(QStringLiteral("SELECT UpdateDT || '|' || ClientModify FROM ") + changed +
                             QStringLiteral(" WHERE ContactID = 'A'")),
                      QStringLiteral("%1|1").arg(NowSeconds()));
    }
}

TEST_F(TaskContactTab, TheNamesFollowTheListOrderNotTheGridsSort)
{
    // A is named "C", Z is named "A", B has first and last name in place of a full name, and N has
    // no name at all. Key order, name order and picker order therefore give three different
    // results.
    SeedContact(QStringLiteral("A"), {{QStringLiteral("FullName"), QStringLiteral("C")}});
    SeedContact(QStringLiteral("B"), {{QStringLiteral("FullName"), QString()},
                                      {QStringLiteral("FirstName"), QStringLiteral("张")},
                                      {QStringLiteral("LastName"), QStringLiteral("三")}});
    SeedContact(QStringLiteral("N"), {{QStringLiteral("FullName"), QString()}});
    SeedContact(QStringLiteral("Z"), {{QStringLiteral("FullName"), QStringLiteral("A")}});
    SeedLink(QStringLiteral("K1"), QStringLiteral("T"), QStringLiteral("A"));
    Open();
    EXPECT_EQ(Tab->GetContactNames(), QStringLiteral("C"));
    // A is not among the picked keys and still stays listed, since the picker adds and does not
    // unlink. N joins the list too but adds no text to the names.
    PickerResult = QStringList{"N", "Z", "B"};
    Tab->brbAddContactClick();
    Tab->FFamTaskContact->SortByColumn(QStringLiteral("colName"), Qt::AscendingOrder);
    // Added rows come after the loaded one in the order the store appended
    // them; the grid's sort by name would give "A, C, 张三".
    EXPECT_EQ(Tab->GetContactNames(), QStringLiteral("C, 张三, A"));
}

} // namespace
