// Rows that arrive in lists already on screen, over the registration main()
// uses: a new contact shows in the contact grid only where a reload would
// list it, never under a closed group row; and a list whose columns were
// fitted to the rows it had fits again when wider content arrives (the
// looks check: no cell cut in a list wide enough for it).
#include "ProgramFixture.h"

#include "LooksCheck.h"

#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "contacts/ui/Frame.ContactView.h"
#include "forms/ListView.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

using namespace ProgramFixture;

constexpr qint64 SeedStamp = 1700000000;

class RowsArrive : public TProgramTest {
protected:
    static void SeedContact(const QString& AKey, const QString& AName, int AStar, const QString& AMobile = {},
                            const QString& ACity = {})
    {
        TDMSQLite& db = *DataMgrCenter()->GetDMSQLite(true);
        db.SQLExce(QStringLiteral("INSERT INTO ContactMain (ContactID, FullName, Star, BirthdayLunar, BirthdayRemind, "
                                  "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :n, :s, 0, 0, 0, :c, :c, "
                                  "0)"),
                   {{QStringLiteral("k"), AKey},
                    {QStringLiteral("n"), AName},
                    {QStringLiteral("s"), AStar},
                    {QStringLiteral("c"), SeedStamp}});
        db.SQLExce(QStringLiteral("INSERT INTO ContactPhone (ContactID, MobilePhone, CreateDT, UpdateDT, ClientModify) "
                                  "VALUES (:k, :m, :c, :c, 0)"),
                   {{QStringLiteral("k"), AKey}, {QStringLiteral("m"), AMobile}, {QStringLiteral("c"), SeedStamp}});
        db.SQLExce(QStringLiteral("INSERT INTO ContactAddress (ContactID, HomeCity, CreateDT, UpdateDT, ClientModify) "
                                  "VALUES (:k, :h, :c, :c, 0)"),
                   {{QStringLiteral("k"), AKey}, {QStringLiteral("h"), ACity}, {QStringLiteral("c"), SeedStamp}});
    }
    static void SeedCategory(const QString& AKey, int AOrder, const QString& ASubject)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, "
                           "CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, NULL, :o, 0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("c"), SeedStamp}});
    }
    static void SeedLink(const QString& AKey, const QString& AContact, const QString& ACategory)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO ContactCategoryLink (ContactCategoryLinkID, ContactID, ContactCategoryID, "
                           "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :p, :g, 0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("p"), AContact},
             {QStringLiteral("g"), ACategory},
             {QStringLiteral("c"), SeedStamp}});
    }
    // A window wide enough for every column of its lists (the program
    // starts maximised on the small offscreen screen), so that the looks
    // check reads every cell.
    static void Widen(TFmDaymarkMain& AMain, int AWidth = 1900)
    {
        AMain.showNormal();
        AMain.resize(AWidth, 900);
        QCoreApplication::processEvents();
    }
    // The categories are read at start: as if the seeded ones had been
    // there then.
    static void ReloadCategories() { DataMgrCenter()->DataMgr<TDataMgrContactCategory>(dmContactCategory)->Load(); }

    static void ClickItem(QTreeWidget* ATree, QTreeWidgetItem* AItem)
    {
        ASSERT_NE(AItem, nullptr);
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(ATree->window());
        ATree->scrollToItem(AItem);
        QTest::mouseClick(ATree->viewport(), Qt::LeftButton, {}, ATree->visualItemRect(AItem).center());
        QCoreApplication::processEvents();
    }

    // The names of the contacts the grid holds, sorted.
    static QStringList Listed(const TFamContact& AGrid)
    {
        QStringList names;
        const TMemData* data = AGrid.MemData();
        if (!data || !data->Active())
            return names;
        std::vector<int> rowSlots;
        data->CollectSlots(rowSlots);
        const int name = data->FieldByName(QStringLiteral("FullName"))->Index();
        for (int slot : rowSlots)
            names << data->SlotText(slot, name);
        names.sort();
        return names;
    }
    // The categories a stored contact is linked to, by its name.
    static QStringList CategoriesOf(const QString& AName)
    {
        return Column(QStringLiteral("SELECT L.ContactCategoryID FROM ContactCategoryLink L JOIN ContactMain M ON "
                                     "M.ContactID = L.ContactID WHERE L.DeleteFlag = 0 AND M.FullName = '") +
                      AName + QStringLiteral("' ORDER BY 1"));
    }
    // Whether the grid shows the contact's row: listed and not hidden under
    // a closed group.
    static bool RowShown(TFamContact& AGrid, const QString& AName)
    {
        return TestSupport::LeafShown(*AGrid.gtvTable, AName);
    }
    // A new contact typed in the editor the workspace's 新建人脉 opens.
    static TFmContactEdit* NewContact(TFmContact& AWorkspace)
    {
        Click(AWorkspace.brbNewContact);
        return WaitForWindow<TFmContactEdit>();
    }
    static void TypeName(TFmContactEdit& AEditor, const QString& AName)
    {
        QLineEdit* line = AEditor.FFamNormalEdit->cbbFullName->lineEdit();
        line->setFocus();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        TypeText(line, AName);
    }
};

TEST_F(RowsArrive, ANewContactShowsOnlyWhereAReloadListsItAndNeverUnderAClosedGroup)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain);
        SeedContact(QStringLiteral("ZHANG"), QStringLiteral("张三"), 1);
        SeedCategory(QStringLiteral("FRIENDS"), 1, QStringLiteral("朋友"));
        SeedCategory(QStringLiteral("EMPTY"), 2, QStringLiteral("新分类"));
        SeedLink(QStringLiteral("L1"), QStringLiteral("ZHANG"), QStringLiteral("FRIENDS"));
        ReloadCategories();
        auto* contacts = Open<TFmContact>(nviContact);
        ASSERT_NE(contacts, nullptr);
        TFamContactCategory& categories = *contacts->FamContactCategory();
        TFamContact& grid = *contacts->FamContact();

        // 新建人脉 with a category selected: the contact goes into it; the
        // next one of 保存并新增 has no category and shows nowhere here.
        ClickItem(categories.tvContactCategory, categories.NodeOf(true, QStringLiteral("FRIENDS")));
        ASSERT_EQ(Listed(grid), QStringList{QStringLiteral("张三")});
        TFmContactEdit* editor = NewContact(*contacts);
        ASSERT_NE(editor, nullptr);
        TypeName(*editor, QStringLiteral("李四"));
        Click(editor->brbSaveAndNew);
        TypeName(*editor, QStringLiteral("王五"));
        Click(editor->brbSaveAndClose);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmContactEdit>().isEmpty(); }));
        EXPECT_EQ(CategoriesOf(QStringLiteral("李四")), QStringList{QStringLiteral("FRIENDS")});
        EXPECT_EQ(CategoriesOf(QStringLiteral("王五")), QStringList{});
        const QStringList friends{QStringLiteral("张三"), QStringLiteral("李四")};
        EXPECT_EQ(Listed(grid), friends);
        EXPECT_TRUE(RowShown(grid, QStringLiteral("李四")));
        // What a reload shows.
        ClickItem(categories.tvContactCategory, categories.NodeOf(true, CloudRootID));
        EXPECT_EQ(Listed(grid), (QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}));
        ClickItem(categories.tvContactCategory, categories.NodeOf(true, QStringLiteral("FRIENDS")));
        EXPECT_EQ(Listed(grid), friends);

        // The first contact of an empty category shows at once, its star's
        // group open.
        ClickItem(categories.tvContactCategory, categories.NodeOf(true, QStringLiteral("EMPTY")));
        ASSERT_EQ(Listed(grid), QStringList{});
        editor = NewContact(*contacts);
        ASSERT_NE(editor, nullptr);
        TypeName(*editor, QStringLiteral("赵六"));
        Click(editor->brbSaveAndClose);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmContactEdit>().isEmpty(); }));
        EXPECT_EQ(Listed(grid), QStringList{QStringLiteral("赵六")});
        EXPECT_TRUE(RowShown(grid, QStringLiteral("赵六")));
        TestSupport::CheckLooks(&AMain, QStringLiteral("contacts-new-in-empty-category.png"));
    });
}

TEST_F(RowsArrive, TheContactGridFitsTheWholeListAgainAfterACategoryOfShortValues)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain, 6000); // the grid shows some fifty columns
        SeedContact(QStringLiteral("A"), QStringLiteral("甲"), 3, QStringLiteral("1"), QStringLiteral("京"));
        SeedContact(QStringLiteral("B"), QStringLiteral("欧阳乙乙"), 3, QStringLiteral("13800138000"),
                    QStringLiteral("北京市朝阳区"));
        SeedCategory(QStringLiteral("EMPTY"), 1, QStringLiteral("空"));
        SeedCategory(QStringLiteral("SHORT"), 2, QStringLiteral("短"));
        SeedLink(QStringLiteral("L1"), QStringLiteral("A"), QStringLiteral("SHORT"));
        ReloadCategories();
        auto* contacts = Open<TFmContact>(nviContact);
        ASSERT_NE(contacts, nullptr);
        TFamContactCategory& categories = *contacts->FamContactCategory();
        // The columns fit the short values of the category's one contact
        // (the list was empty before).
        ClickItem(categories.tvContactCategory, categories.NodeOf(true, QStringLiteral("EMPTY")));
        ClickItem(categories.tvContactCategory, categories.NodeOf(true, QStringLiteral("SHORT")));
        QCoreApplication::processEvents();
        TestSupport::CheckLooks(&AMain, QStringLiteral("contacts-short-category.png"));
        // The whole list comes back.
        ClickItem(categories.tvContactCategory, categories.NodeOf(true, CloudRootID));
        QCoreApplication::processEvents();
        EXPECT_EQ(Listed(*contacts->FamContact()), (QStringList{QStringLiteral("欧阳乙乙"), QStringLiteral("甲")}));
        TestSupport::CheckLooks(&AMain, QStringLiteral("contacts-whole-list-after-short.png"));
    });
}

TEST_F(RowsArrive, TheWorkBreakdownFitsTheWiderKindAndDeadlineOfANewRow)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain);
        // A project due today: its list's columns fit "项目" and "今天".
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, "
                           "Quadrant, OrderIndex, ScheduleDT, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                           "('P', '装修', 2, 2, 1, 0, 0, 1, :d, 0, :c, :c, 0)"),
            {{QStringLiteral("d"), QDateTime(QDate(2026, 12, 14), QTime(18, 0), Qt::UTC).toSecsSinceEpoch()},
             {QStringLiteral("c"), SeedStamp}});
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
        auto* projects = Open<TFmProjectWBS>(nviProject);
        ASSERT_NE(projects, nullptr);
        ClickNode(projects->FFamFolderTreeView, true, QStringLiteral("P"));
        TFamProjectWBS* list = projects->FFamProjectWBS;
        ASSERT_TRUE(WaitFor([list] { return list->LoadedNode() && list->LoadedNode()->TaskID == QStringLiteral("P"); }));
        QCoreApplication::processEvents();
        TestSupport::CheckLooks(&AMain, QStringLiteral("work-breakdown-before.png"));

        // A task without a deadline arrives under it (Enter on the project).
        ClickIndex(list->lstGrid, list->IndexOfTask(true, QStringLiteral("P")));
        QTest::keyClick(list->lstGrid, Qt::Key_Return);
        QWidget* editor = list->CellEditor();
        ASSERT_NE(editor, nullptr);
        TypeText(editor, QStringLiteral("买材料"));
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(Stored(QStringLiteral("Task"), KeyOf(QStringLiteral("买材料")), QStringLiteral("ParentID")),
                  QStringLiteral("P"));
        TestSupport::CheckLooks(&AMain, QStringLiteral("work-breakdown-after-new-row.png"));
    });
}

// A new contact that joins a group the user closed: the group opens and
// the contact's row is selected.
TEST_F(RowsArrive, ANewContactThatJoinsAClosedGroupShowsSelected)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain);
        // Star 3, as a new contact's.
        SeedContact(QStringLiteral("ZHANG"), QStringLiteral("张三"), 3);
        SeedCategory(QStringLiteral("FRIENDS"), 1, QStringLiteral("朋友"));
        SeedLink(QStringLiteral("L1"), QStringLiteral("ZHANG"), QStringLiteral("FRIENDS"));
        ReloadCategories();
        auto* contacts = Open<TFmContact>(nviContact);
        ASSERT_NE(contacts, nullptr);
        TFamContactCategory& categories = *contacts->FamContactCategory();
        TFamContact& grid = *contacts->FamContact();
        ClickItem(categories.tvContactCategory, categories.NodeOf(true, QStringLiteral("FRIENDS")));
        ASSERT_TRUE(RowShown(grid, QStringLiteral("张三")));
        // The star's group closed by the user (Left on its row).
        QAbstractItemModel* model = grid.gtvTable->model();
        ASSERT_EQ(model->rowCount(), 1);
        ClickIndex(grid.gtvTable, model->index(0, 0));
        QTest::keyClick(grid.gtvTable, Qt::Key_Left);
        ASSERT_FALSE(RowShown(grid, QStringLiteral("张三")));

        TFmContactEdit* editor = NewContact(*contacts);
        ASSERT_NE(editor, nullptr);
        TypeName(*editor, QStringLiteral("李四"));
        Click(editor->brbSaveAndClose);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmContactEdit>().isEmpty(); }));
        EXPECT_EQ(CategoriesOf(QStringLiteral("李四")), QStringList{QStringLiteral("FRIENDS")});
        EXPECT_TRUE(WaitFor([&] { return RowShown(grid, QStringLiteral("李四")); }));
        const int focused = grid.FocusedSlot();
        ASSERT_NE(focused, TMemData::NoSlot);
        EXPECT_EQ(grid.MemData()->SlotText(focused, grid.MemData()->FieldByName(QStringLiteral("FullName"))->Index()),
                  QStringLiteral("李四"));
        EXPECT_EQ(grid.SelectedSlots().size(), 1);
        TestSupport::CheckLooks(&AMain, QStringLiteral("contacts-new-in-closed-group.png"));
    });
}

} // namespace
