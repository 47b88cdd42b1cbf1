// The contact grid on a real widget tree: the seven loaders over both
// accounts, the views and the layout file, in-place edits, the commands
// through the contact opener, and the grid against fresh loads after
// random changes.
#include "ContactWorkspaceFixture.h"

#include "contacts/ui/ContactColumns.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.ContactTaskView.h"
#include "core/IniFile.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

using namespace ContactWorkspaceTest;

namespace {

// Runs the contact grid over seeded data and checks the rows shown, the stored values, the layout
// file and the editors opened. Open() builds a frame on the shared contact manager, then a test
// loads a node by calling the handler for the matching tree. Rows are read back through Listed()
// as an account digit and a key, such as "1-A", and single cells are found with CellOf(). Commands
// run through the contact opener, whose opened editors and log the base fixture collects. The last
// test mixes loads, edits, deletes and outside saves and compares the grid with a fresh load after
// each step.
class ContactGrid : public TContactWorkspaceTest {
protected:
    // The frame works on the fixture's shared manager, so it is destroyed while that manager still
    // exists.
    void TearDown() override
    {
        Frame.reset();
        TContactWorkspaceTest::TearDown();
    }
    // The manager is handed over before InitFrameState(), and the view option must be set before
    // this call because the frame takes its grouping from it as it starts.
    TFamContact& Open()
    {
        Frame = std::make_unique<TFamContact>();
        Frame->SetDataMgrContact(&Shared());
        Frame->InitFrameState();
        Frame->resize(900, 500);
        Frame->show();
        return *Frame;
    }
    static TContactCategoryData Root(bool cloud) { return TContactCategoryData::Root(cloud, Now); }
    // Builds a plain value or category node. Province and city stay empty and are filled in by the
    // caller that needs an address.
    static TContactCategoryData Node(bool cloud, const QString& subject = {}, const QString& category = {})
    {
        TContactCategoryData data;
        data.CloudAccount = cloud;
        data.CategorySubject = subject;
        data.ContactCategoryID = category;
        return data;
    }
    // The index of a contact's cell in the grid's view.
    QModelIndex CellOf(const QString& key, const QString& column)
    {
        QAbstractItemModel* model = Frame->gtvTable->model();
        // Columns can be moved or hidden, so the column's name is translated to its index and then
        // to the section the view uses.
        const int section = Frame->Columns()->SectionOf(Frame->ColumnIndex(column));
        QList<QModelIndex> stack{QModelIndex()};
        while (!stack.isEmpty()) {
            const QModelIndex parent = stack.takeLast();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, section, parent);
                if (Frame->gtvTable->IsGroupRow(index)) {
                    // Children in the model are reached through column 0, so the group is pushed
                    // with its first cell and not with the cell of the wanted column.
                    stack << model->index(r, 0, parent);
                    continue;
                }
                const int slot = Frame->Presenter()->SlotOfIndex(index);
                // A row may have no record behind it. Its slot is checked before the text is read.
                if (slot != TMemData::NoSlot &&
                    Frame->MemData()->SlotText(slot, Shared().Field(cfContactID)->Index()) == key)
                    return index;
            }
        }
        return {};
    }
    std::unique_ptr<TFamContact> Frame;
    // Kept as members because the tree handlers take a pointer to the node, and a temporary would
    // have no lasting address.
    const TContactCategoryData CloudRoot = TContactCategoryData::Root(true, Now);
    const TContactCategoryData LocalRoot = TContactCategoryData::Root(false, Now);
};

TEST_F(ContactGrid, EachLoaderListsItsNodesContactsOnBothAccounts)
{
    SeedCategory(QStringLiteral("C1"), QVariant(), 1, QStringLiteral("客户"));
    // C11 lies under C1, and D is linked only to C11. Loading C1 must therefore list D as well as
    // A.
    SeedCategory(QStringLiteral("C11"), QStringLiteral("C1"), 1, QStringLiteral("重点"));
    SeedContact(QStringLiteral("A"), {{QStringLiteral("Tag"), QStringLiteral("VIP")},
                                      {QStringLiteral("Company"), QStringLiteral("Acme")},
                                      {QStringLiteral("JobTitle"), QStringLiteral("经理")},
                                      {QStringLiteral("Star"), 5},
                                      {QStringLiteral("HomeProvince"), QStringLiteral("广东省")},
                                      {QStringLiteral("HomeCity"), QStringLiteral("广州市")}});
    // B has an empty job title and D has none at all. Both belong under the None node.
    SeedContact(QStringLiteral("B"), {{QStringLiteral("JobTitle"), QString()}, {QStringLiteral("Tag"), QString()}});
    // Shares A's tag but is flagged deleted, so a tag load that ignores the flag would list it.
    SeedContact(QStringLiteral("C"), {{QStringLiteral("Tag"), QStringLiteral("VIP")}, {QStringLiteral("DeleteFlag"), 1}});
    SeedContact(QStringLiteral("D"));
    SeedContact(QStringLiteral("L1"), {{QStringLiteral("Tag"), QStringLiteral("VIP")},
                                       {QStringLiteral("Company"), QStringLiteral("Acme")}},
                false);
    SeedContact(QStringLiteral("L2"), {}, false);
    SeedCategoryLink(QStringLiteral("K1"), QStringLiteral("A"), QStringLiteral("C1"));
    SeedCategoryLink(QStringLiteral("K2"), QStringLiteral("D"), QStringLiteral("C11"));
    // A contact record that ended an hour ago keeps A out of the list of contacts without a
    // record, leaving B and D.
    SeedTask(QStringLiteral("R1"), {{QStringLiteral("GTDType"), 10}, {QStringLiteral("ConnectContactID"), QStringLiteral("A")},
                                    {QStringLiteral("EndDT"), NowSeconds() - 3600}});
    Open();
    using TLoader = void (TFamContact::*)(const TContactCategoryData*);
    // A case without a loader stands for the search, which takes a text and no node. The node is
    // stored by value, so its address stays good for the handler call.
    struct TCase {
        const char* Name;
        TLoader Loader;
        TContactCategoryData Node;
        QStringList Expected; // empty: the previous list is kept
    };
    const auto node = [](bool cloud, const QString& subject) { return Node(cloud, subject); };
    TContactCategoryData category = Node(true, {}, QStringLiteral("C1"));
    TContactCategoryData address = Node(true);
    address.Province = QStringLiteral("广东省");
    address.City = QStringLiteral("广州市");
    const std::vector<TCase> cases{
        {"category cloud root", &TFamContact::tvContactCategoryChange, Root(true), {"1-A", "1-B", "1-D"}},
        {"category local root", &TFamContact::tvContactCategoryChange, Root(false), {"0-L1", "0-L2"}},
        {"category with its sub-tree", &TFamContact::tvContactCategoryChange, category, {"1-A", "1-D"}},
        {"tag", &TFamContact::tvContactTagCategoryChange, node(true, QStringLiteral("VIP")), {"1-A"}},
        {"tag root", &TFamContact::tvContactTagCategoryChange, Root(false), {"0-L1", "0-L2"}},
        {"company of the local account", &TFamContact::tvContactCompanyCategoryChange,
         node(false, QStringLiteral("Acme")), {"0-L1"}},
        {"job title None", &TFamContact::tvContactJobTitleCategoryChange, node(true, QString()), {"1-B", "1-D"}},
        {"job title", &TFamContact::tvContactJobTitleCategoryChange, node(true, QStringLiteral("经理")), {"1-A"}},
        {"star", &TFamContact::tvContactStarCategoryChange, node(true, QStringLiteral("3")), {"1-B", "1-D"}},
        {"address", &TFamContact::tvContactAddressCategoryChange, address, {"1-A"}},
        {"contact-record heading", &TFamContact::tvContactConnectListCategoryChange,
         node(true, QString::number(lctLC)), {}},
        {"contact-record window", &TFamContact::tvContactConnectListCategoryChange,
         node(true, QString::number(lctLCNoRecord)), {"1-B", "1-D"}},
        {"heading of the other account", &TFamContact::tvContactConnectListCategoryChange,
         node(false, QString::number(lctOC)), {}},
        {"find", nullptr, {}, {"0-L1", "1-A"}},
    };
    // Carries the last list forward for the headings, which load nothing. The first heading
    // follows the address case, so "1-A" must still be shown after it.
    QStringList previous;
    for (const TCase& c : cases) {
        if (c.Loader)
            (Frame.get()->*c.Loader)(&c.Node);
        else
            Frame->Find(QStringLiteral("VIP"));
        const QStringList expected = c.Expected.isEmpty() ? previous : c.Expected;
        EXPECT_EQ(Listed(*Frame), expected) << c.Name;
        // The view's data model must follow the data set. A stale model would show old rows
        // although the data set is right.
        EXPECT_EQ(Frame->DataModel()->rowCount(), expected.size()) << c.Name;
        // Each load leaves the focus on a record, so the row commands have something to act on,
        // even after a heading kept the old list.
        EXPECT_NE(Frame->FocusedSlot(), TMemData::NoSlot) << c.Name;
        previous = expected;
    }
    // A missing node changes nothing.
    Frame->tvContactCategoryChange(nullptr);
    EXPECT_EQ(Listed(*Frame), previous);
}

TEST_F(ContactGrid, ViewsGroupByTheirColumnAndGiveBackTheUsersVisibility)
{
    struct TStart {
        int Option;
        QStringList Grouped;
        bool CompanyShown;
    };
    // Options 1 to 5 each group by one column, and option 2 hides the company column because it is
    // the grouped one. The values 99 and -3 are outside the range and must fall back to no
    // grouping.
    for (const TStart& start : std::vector<TStart>{{0, {}, true},
                                                    {1, {"colStar"}, true},
                                                    {2, {"colCompany"}, false},
                                                    {3, {"colDepartment"}, true},
                                                    {4, {"colJobTitle"}, true},
                                                    {5, {"colTag"}, true},
                                                    {99, {}, true},
                                                    {-3, {}, true}}) {
        Unvisible->SetContactView(TContactViewType(start.Option));
        Open();
        EXPECT_EQ(Frame->GroupedColumns(), start.Grouped) << start.Option;
        const int company = Frame->ColumnIndex(QStringLiteral("colCompany"));
        EXPECT_EQ(Frame->Columns()->Visible(company), start.CompanyShown) << start.Option;
        // The frame is dropped so that the next pass starts from its own option and not from the
        // state of this one.
        Frame.reset();
    }

    Unvisible->SetContactView(cntStar);
    const QString file = Home.filePath(QStringLiteral("Config/ContactColumn.ini"));
    // With no file at the start, its presence later proves that a save wrote it.
    QFile::remove(file);
    SeedContact(QStringLiteral("A"));
    Open();
    Frame->tvContactCategoryChange(&CloudRoot);
    const int company = Frame->ColumnIndex(QStringLiteral("colCompany"));
    const int department = Frame->ColumnIndex(QStringLiteral("colDepartment"));
    const int star = Frame->ColumnIndex(QStringLiteral("colStar"));
    // The department view hides its column; the company view gives it back.
    Frame->SetContactView(cntDepartment);
    EXPECT_EQ(Frame->GroupedColumns(), QStringList{QStringLiteral("colDepartment")});
    // A column that the grid is grouped by is taken out of the header, since its value already
    // stands in the group rows.
    EXPECT_FALSE(Frame->Columns()->Visible(department));
    // The user hides the company column (header menu).
    Frame->Columns()->SetVisible(company, false);
    EXPECT_FALSE(Frame->Columns()->Visible(company));
    Frame->SetContactView(cntCompany);
    EXPECT_EQ(Frame->GroupedColumns(), QStringList{QStringLiteral("colCompany")});
    // Leaving the department view brings that column back, because the user had not hidden it. The
    // company column is now hidden for two reasons, by the user and by the grouping.
    EXPECT_TRUE(Frame->Columns()->Visible(department));
    EXPECT_FALSE(Frame->Columns()->Visible(company));
    // Leaving the company view removes the reason that came from the grouping. The user's own
    // choice remains, so the column must stay hidden.
    Frame->SetContactView(cntStar);
    EXPECT_EQ(Frame->GroupedColumns(), QStringList{QStringLiteral("colStar")});
    EXPECT_TRUE(Frame->Columns()->Visible(star));
    EXPECT_FALSE(Frame->Columns()->Visible(company)) << "the user's hide holds";
    Frame->SetContactView(cntNone);
    EXPECT_TRUE(Frame->GroupedColumns().isEmpty());
    // Views and hides write nothing.
    Frame->SaveFrameState();
    // The grid has changed its grouping and its hidden columns several times by now, and none of
    // that counts as a layout change to be saved.
    EXPECT_FALSE(QFile::exists(file));
    // A move writes the layout with the move.
    QHeaderView* header = Frame->gtvTable->header();
    const int tag = Frame->ColumnIndex(QStringLiteral("colTag"));
    // The section is moved from its present visual position to the first one. This is the change
    // that marks the layout for saving.
    header->moveSection(header->visualIndex(Frame->Columns()->SectionOf(tag)), 0);
    EXPECT_TRUE(Frame->ColumnPositionChange());
    Frame->SaveFrameState();
    ASSERT_TRUE(QFile::exists(file));
    // A separate options object reads the file back, so the check is on what was written and not
    // on what the frame still remembers.
    TContactColumnOptions stored(Home.path());
    stored.Load();
    // Both start values are wrong on purpose: if the names were missing from the file, -1 and true
    // would fail the checks below.
    int tagPosition = -1;
    bool companyVisible = true;
    for (int i = 0; i < stored.Count(); ++i) {
        if (stored.Items(i).Name == QLatin1String("colTag"))
            tagPosition = stored.Items(i).Position;
        if (stored.Items(i).Name == QLatin1String("colCompany"))
            companyVisible = stored.Items(i).Visible;
    }
    EXPECT_EQ(tagPosition, 0);
    // The earlier hide did not cause a write, but it is stored along with the move.
    EXPECT_FALSE(companyVisible);
    // A resize writes it too.
    QFile::remove(file);
    // Forgets the move that was already saved, so the next save has nothing to write. That gives
    // the resize below a clean start.
    Frame->Columns()->ClearChanged();
    Frame->SaveFrameState();
    EXPECT_FALSE(QFile::exists(file));
    // The user drags a section's edge.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    // The width changes while the mouse button is down, which is how a user's drag differs from a
    // resize made by the program.
    header->resizeSection(Frame->Columns()->SectionOf(tag), 333);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    Frame->SaveFrameState();
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(ContactGrid, AHostileLayoutFileIsSkippedOrClamped)
{
    QFile ini(Home.filePath(QStringLiteral("Config/ContactColumn.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Each section breaks a different rule: an unknown name, a name in other letter case with
    // width 0 and a negative position, a width and position far too large, two internal columns
    // asked to be visible, and a section with no name and a width that isn't a number.
    ini.write("[0]\nName=colNoSuchColumn\nVisible=1\nWidth=50\nPosition=0\n"
              "[1]\nName=COLCOMPANY\nVisible=1\nWidth=0\nPosition=-5\n"
              "[2]\nName=colCompany\nVisible=1\nWidth=100000\nPosition=999\n"
              "[3]\nName=colContactID\nVisible=1\nWidth=80\nPosition=0\n"
              "[4]\nName=colCloudAccount\nVisible=1\nWidth=80\nPosition=1\n"
              "[5]\nVisible=1\nWidth=x\n");
    ini.close();
    // Loaded after the file is closed, so the whole text is on disk, and before the frame opens.
    ContactColumnOptions().Load();
    // A view type outside the range means no grouping, so the company column can't be hidden by a
    // view and its visibility comes from the layout alone.
    Unvisible->SetContactView(TContactViewType(99));
    Open();
    const int company = Frame->ColumnIndex(QStringLiteral("colCompany"));
    EXPECT_TRUE(Frame->Columns()->Visible(company));
    // Neither the width 0 nor the width 100000 may get through as it stands.
    EXPECT_GE(Frame->Columns()->Width(company), 1);
    EXPECT_LE(Frame->Columns()->Width(company), 10000);
    // Position 999 is beyond the last column and ends up at Count() - 1.
    EXPECT_EQ(Frame->Columns()->Position(company), Frame->Columns()->Count() - 1);
    // The file asks for both columns with Visible=1, but the contact key and the account flag stay
    // hidden.
    EXPECT_FALSE(Frame->Columns()->Visible(Frame->ColumnIndex(QStringLiteral("colContactID"))));
    EXPECT_FALSE(Frame->Columns()->Visible(Frame->ColumnIndex(QStringLiteral("colCloudAccount"))));
    EXPECT_TRUE(Frame->GroupedColumns().isEmpty());
}

TEST_F(ContactGrid, CellsEditedInPlaceAreStoredAtOnceAndAnnounced)
{
    SeedContact(QStringLiteral("A"), {{QStringLiteral("Company"), QStringLiteral("Old")},
                                      {QStringLiteral("Sex"), 0}});
    Unvisible->SetContactView(cntNone);
    Open();
    Frame->tvContactCategoryChange(&CloudRoot);
    // Takes out what has been logged so far, so the later comparison holds just the three edits.
    TakeLog();
    // Opens a cell's editor, lets the caller change the combo box and commits. A failing ASSERT
    // leaves this lambda and not the test, so the stored values are checked again after each call.
    const auto editCell = [this](const char* column, const std::function<void(QComboBox*)>& choose) {
        // The cell is looked up for each edit, since an index from before an earlier edit may no
        // longer point to the same row.
        const QModelIndex cell = CellOf(QStringLiteral("A"), QLatin1String(column));
        ASSERT_TRUE(cell.isValid()) << column;
        Frame->gtvTable->setCurrentIndex(cell);
        Frame->gtvTable->edit(cell);
        auto* combo = qobject_cast<QComboBox*>(Frame->gtvTable->indexWidget(cell));
        ASSERT_NE(combo, nullptr) << column;
        choose(combo);
        // The value is stored when the editor ends and not when the combo box changes, so without
        // this call the database would still hold the old value.
        ASSERT_TRUE(Frame->Delegate()->EndEdit()) << column;
    };
    // The company can be typed freely as well as picked. The text goes through the line edit as
    // typed input would, markup included.
    editCell("colCompany", [](QComboBox* combo) {
        EXPECT_TRUE(combo->isEditable());
        combo->lineEdit()->clear();
        combo->lineEdit()->insert(QStringLiteral("新公司 <b>"));
    });
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("Company")), QStringLiteral("新公司 <b>"));
    // The entry is chosen by the value it stands for, so the order of the list doesn't matter.
    editCell("colStar", [](QComboBox* combo) { combo->setCurrentIndex(combo->findData(1)); });
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("Star")), QStringLiteral("1"));
    editCell("colSex", [](QComboBox* combo) { combo->setCurrentIndex(combo->findData(2)); });
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("Sex")), QStringLiteral("2"));
    // Editing in the grid also marks the contact as changed on this client.
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("ClientModify")), QStringLiteral("1"));
    // One announcement for each edit, so an edit is neither stored silently nor announced twice.
    EXPECT_EQ(TakeLog(), (QStringList{QStringLiteral("update A"), QStringLiteral("update A"), QStringLiteral("update A")}));
    // The texts show as text.
    EXPECT_EQ(CellOf(QStringLiteral("A"), QStringLiteral("colCompany")).data().toString(), QStringLiteral("新公司 <b>"));
}

TEST_F(ContactGrid, NewContactTakesTheRegisteredTreesAccountAndCategory)
{
    SeedCategory(QStringLiteral("L"), QVariant(), 1, QStringLiteral("家人"), false);
    // The category was written straight to the database, so the manager has to load it before the
    // tree can be built from it.
    Categories().Load();
    TFamContactCategory tree;
    tree.SetDataMgrContactCategory(&Categories());
    tree.GenerateTreeView();
    // A new contact takes its account and category from the tree registered here, which the grid
    // itself doesn't know.
    Categories().SetActiveContactCategory(&tree);
    tree.SelectedContactCategory(false, QStringLiteral("L"));
    Open();
    Frame->brbNewContact->trigger();
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0]->EditFormState(), efsNew);
    EXPECT_FALSE(Opened[0]->FCloudAccount->AsBoolean());
    EXPECT_EQ(Opened[0]->NewContactCategoryID(), QStringLiteral("L"));
    // A root passes its fixed key.
    tree.tvContactCategory->setCurrentItem(tree.CloudAccountNode());
    Frame->brbNewContactClick();
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_TRUE(Opened[1]->FCloudAccount->AsBoolean());
    EXPECT_EQ(Opened[1]->NewContactCategoryID(), AccountRootID(true));
    // The tree is a local object while the manager lives on in the fixture. The registration is
    // taken back before the tree is destroyed, so that no pointer to it is left.
    Categories().SetActiveContactCategory(nullptr);
}

TEST_F(ContactGrid, EditOpensTheRowOrBringsItsOpenEditorForward)
{
    SeedContact(QStringLiteral("A"), {{QStringLiteral("Star"), 5}});
    SeedContact(QStringLiteral("B"));
    // Grouping by star puts a group row at the top, which the first part of the test needs.
    Unvisible->SetContactView(cntStar);
    Open();
    Frame->tvContactCategoryChange(&CloudRoot);
    // A double click on a group row only opens and closes it.
    const QModelIndex group = Frame->gtvTable->model()->index(0, 0);
    ASSERT_TRUE(Frame->gtvTable->IsGroupRow(group));
    Frame->gtvTable->setCurrentIndex(group);
    // The signal is sent directly, so the test doesn't depend on where the row is drawn. The
    // current index is set first, as a real click would do.
    emit Frame->gtvTable->doubleClicked(group);
    EXPECT_TRUE(Opened.empty());
    // A data row opens in the editor.
    const QModelIndex a = CellOf(QStringLiteral("A"), QStringLiteral("colName"));
    Frame->gtvTable->setCurrentIndex(a);
    emit Frame->gtvTable->doubleClicked(a);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0]->Field(cfContactID)->AsString(), QStringLiteral("A"));
    EXPECT_EQ(Opened[0]->EditFormState(), efsEdit);
    // An open editor of the row comes to the front instead.
    TOpenEditor editor(QStringLiteral("a"));
    // This editor holds the key "a" while the row's key is "A", so the search for an open editor
    // has to ignore letter case.
    editor.show();
    Frame->brbEditContact->trigger();
    // Still the one editor from the double click: the command must find the open one and not
    // create a second.
    EXPECT_EQ(Opened.size(), 1u);
    EXPECT_TRUE(editor.isVisible());
}

TEST_F(ContactGrid, DeleteChecksEveryOpenEditorFirst)
{
    for (const char* key : {"A", "B", "C"})
        SeedContact(QLatin1String(key));
    Open();
    Frame->tvContactCategoryChange(&CloudRoot);
    // The editor holds the last of the three contacts. A loop that checks and deletes row by row
    // would have removed A and B before it reached C.
    TOpenEditor editor(QStringLiteral("C"));
    editor.show();
    Frame->gtvTable->SelectAllRows();
    ASSERT_EQ(Frame->SelectedSlots().size(), 3);
    QTest::keyClick(Frame->gtvTable, Qt::Key_Delete);
    // A refusal covers the whole selection, including the two contacts that nobody is editing.
    for (const char* key : {"A", "B", "C"})
        EXPECT_EQ(StoredContact(QLatin1String(key), QStringLiteral("DeleteFlag")), QStringLiteral("0")) << key;
    EXPECT_EQ(Listed(*Frame).size(), 3);
}

TEST_F(ContactGrid, DeletingAThousandRunsWithoutOpeningAnyOfThem)
{
    // One transaction around the thousand inserts saves a separate commit for each of them.
    Db().SQLExce(QStringLiteral("BEGIN"));
    for (int i = 0; i < 1000; ++i)
        SeedContact(QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0')));
    Db().SQLExce(QStringLiteral("COMMIT"));
    // A local contact outside the loaded list shows that the delete stays within its account, and
    // it serves as the row to open at the end.
    SeedContact(QStringLiteral("KEEP"), {}, false);
    Open();
    Frame->tvContactCategoryChange(&CloudRoot);
    Frame->gtvTable->SelectAllRows();
    // While the loop runs a double click lands on a row still listed, and
    // the Del key is pressed again.
    int clicks = 0;
    QTimer clicker;
    // An interval of 0 fires as soon as events are processed. The timer can therefore run inside
    // the delete only if the delete loop lets events through.
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // Acts just while a delete is running, and at most three times, so the clicks can't go on
        // without end.
        if (!ContactOpener().Deleting() || clicks >= 3)
            return;
        ++clicks;
        const QModelIndex row = CellOf(QStringLiteral("K0999"), QStringLiteral("colName"));
        Frame->gtvTable->setCurrentIndex(row);
        emit Frame->gtvTable->doubleClicked(row);
        // A second delete is started from within the first. It must be turned away, since it would
        // work on the same rows as the running loop.
        Frame->brbDeleteContactClick();
    });
    clicker.start();
    Frame->brbDeleteContact->trigger();
    clicker.stop();
    // Without this check the test would also pass when the timer never fired during the delete,
    // and then nothing would have been tried.
    EXPECT_GT(clicks, 0);
    // Double clicks during the delete must not open an editor on a contact that is about to go.
    EXPECT_TRUE(Opened.empty());
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ContactMain WHERE DeleteFlag = 1")), QStringLiteral("1000"));
    EXPECT_TRUE(Listed(*Frame).isEmpty());
    EXPECT_EQ(StoredContact(QStringLiteral("KEEP"), QStringLiteral("DeleteFlag"), false), QStringLiteral("0"));
    // Afterwards the opener opens again.
    Frame->tvContactCategoryChange(&LocalRoot);
    // The opener refuses while it deletes. That state must have ended, so the focused local
    // contact opens as usual.
    Frame->brbEditContactClick();
    EXPECT_EQ(Opened.size(), 1u);
}

TEST_F(ContactGrid, AFailingDeleteLeavesEveryContactAndTheList)
{
    for (const char* key : {"A", "B", "C"})
        SeedContact(QLatin1String(key));
    Open();
    Frame->tvContactCategoryChange(&CloudRoot);
    // Empties the log before the failing call, so an entry found afterwards can come only from
    // that call.
    TakeLog();
    FailWritesOf(QStringLiteral("ContactMain"));
    const QList<TContactRef> all{{true, QStringLiteral("A")}, {true, QStringLiteral("B")}, {true, QStringLiteral("C")}};
    // The opener is called directly and not through the grid's action, so the exception reaches
    // this check without passing through Qt's signal handling.
    EXPECT_ANY_THROW(ContactOpener().DeleteContacts(Frame.get(), Shared(), all));
    // The deleting state has to be cleared on the way out of the exception too. If it stayed set,
    // later opens and deletes would be refused.
    EXPECT_FALSE(ContactOpener().Deleting());
    for (const char* key : {"A", "B", "C"})
        EXPECT_EQ(StoredContact(QLatin1String(key), QStringLiteral("DeleteFlag")), QStringLiteral("0")) << key;
    EXPECT_EQ(Listed(*Frame).size(), 3);
    // No contact was deleted, so no listener may be told that one was.
    EXPECT_TRUE(TakeLog().isEmpty());
}

TEST_F(ContactGrid, HostileTextsAndSearches)
{
    const QString huge = QStringLiteral("<b>") + QString(100000, QLatin1Char('x'));
    SeedContact(QStringLiteral("H"), {{QStringLiteral("Company"), huge}});
    // Holds the two wildcards of an SQL LIKE and a quote. Taken as a pattern, "%" would match each
    // contact with a company.
    SeedContact(QStringLiteral("P"), {{QStringLiteral("Company"), QStringLiteral("100% _'")}});
    SeedContact(QStringLiteral("S"), {{QStringLiteral("Company"), QStringLiteral("a\\b")}});
    SeedContact(QStringLiteral("Q"), {{QStringLiteral("Company"), QStringLiteral("abc")}}, false);
    Open();
    Frame->tvContactCategoryChange(&CloudRoot);
    EXPECT_EQ(CellOf(QStringLiteral("H"), QStringLiteral("colCompany")).data().toString(), huge);
    // Each text must be matched as plain characters: "_" finds P and not every one-letter match,
    // and a single backslash finds S. The 10000 x's are part of H's longer company name, while
    // 10000 y's occur nowhere and must give an empty list.
    for (const auto& [text, expected] : std::vector<std::pair<QString, QStringList>>{
             {QStringLiteral("%"), {"1-P"}},
             {QStringLiteral("_"), {"1-P"}},
             {QStringLiteral("'"), {"1-P"}},
             {QStringLiteral("\\"), {"1-S"}},
             {QStringLiteral("0%"), {"1-P"}},
             {QString(10000, QLatin1Char('x')), {"1-H"}},
             {QString(10000, QLatin1Char('y')), {}}}) {
        Frame->Find(text);
        EXPECT_EQ(Listed(*Frame), expected) << text.left(10).toStdString();
    }
}

// Random edits in the grid, deletes, saves elsewhere and loads on both
// accounts: after each step the grid shows what a fresh load of the same
// node holds.
TEST_F(ContactGrid, PropertyTheGridEqualsAFreshLoad)
{
    // A fixed seed gives the same sequence in each run, so a failing step can be repeated by its
    // number.
    QRandomGenerator random(4646);
    SeedCategory(QStringLiteral("C1"), QVariant(), 1, QStringLiteral("客户"));
    SeedCategory(QStringLiteral("L1"), QVariant(), 1, QStringLiteral("本地"), false);
    int next = 0;
    // Adds a contact with a running key, one of three companies and a star from 0 to 5. About half
    // of them are also linked to the category of their account, so the category load has rows to
    // include and rows to leave out.
    const auto seed = [&](bool cloud) {
        const QString key = QStringLiteral("R%1").arg(next++);
        SeedContact(key, {{QStringLiteral("Company"), QStringLiteral("co%1").arg(random.bounded(3))},
                          {QStringLiteral("Star"), random.bounded(6)}},
                    cloud);
        if (random.bounded(2))
            SeedCategoryLink(QStringLiteral("LK") + key, key, cloud ? QStringLiteral("C1") : QStringLiteral("L1"), cloud);
    };
    // Twelve contacts, alternating between the accounts: six local for even numbers and six cloud
    // for odd ones.
    for (int i = 0; i < 12; ++i)
        seed(i % 2);
    Unvisible->SetContactView(cntCompany);
    Open();
    // Remembers how to repeat the load now shown in the grid. It is empty until the first load
    // step.
    std::function<void(TDataMgrContact&)> lastLoad;
    // Keeps the two sides together, so the comparison can't repeat a different load from the one
    // the grid ran. The grid's part runs at once, while the other is called after each later step.
    const auto load = [&](std::function<void(TDataMgrContact&)> fresh, const std::function<void()>& grid) {
        lastLoad = std::move(fresh);
        grid();
    };
    for (int step = 0; step < 40; ++step) {
        const bool cloud = random.bounded(2);
        switch (random.bounded(6)) {
        case 0: {
            const TContactCategoryData root = TContactCategoryData::Root(cloud, Now);
            load([cloud](TDataMgrContact& l) { l.LoadContact(cloud); }, [&] { Frame->tvContactCategoryChange(&root); });
            break;
        }
        case 1: {
            TContactCategoryData node;
            node.CloudAccount = cloud;
            node.ContactCategoryID = cloud ? QStringLiteral("C1") : QStringLiteral("L1");
            // The first lambda copies the node because it is kept beyond this block. The second
            // may refer to it, since it runs before the block ends.
            load([node](TDataMgrContact& l) { l.LoadContact(node.CloudAccount, node.ContactCategoryID); },
                 [&] { Frame->tvContactCategoryChange(&node); });
            break;
        }
        case 2: {
            TContactCategoryData node;
            node.CloudAccount = cloud;
            node.CategorySubject = QStringLiteral("co%1").arg(random.bounded(3));
            load([node](TDataMgrContact& l) { l.LoadContactByCompany(node.CloudAccount, node.CategorySubject); },
                 [&] { Frame->tvContactCompanyCategoryChange(&node); });
            break;
        }
        // An edit can change the very value the list was loaded by, or put text in the star column
        // and a number in the name.
        case 3: { // an in-place edit of a listed row
            const QStringList keys = Listed(*Frame);
            if (keys.isEmpty())
                break;
            // Removes the account digit and the dash from the listed form, so "1-R3" becomes "R3".
            const QString key = keys[random.bounded(keys.size())].mid(2);
            const QModelIndex cell = CellOf(key, random.bounded(2) ? QStringLiteral("colName") : QStringLiteral("colStar"));
            if (cell.isValid())
                Frame->gtvTable->model()->setData(cell, random.bounded(2) ? QVariant(random.bounded(6))
                                                                           : QVariant(QStringLiteral("n%1").arg(step)),
                                                  Qt::EditRole);
            break;
        }
        case 4: { // a delete of the focused row
            // The list may be empty after earlier deletes, and then there is no row to delete.
            if (Frame->FocusedSlot() != TMemData::NoSlot)
                Frame->brbDeleteContactClick();
            break;
        }
        case 5: { // a contact saved elsewhere (an editor)
            // Saved through the edit manager and not through the grid, so the grid learns of the
            // contact from the announcement alone.
            TFormMgrContactEdit edit;
            edit.NewContactEdit(cloud, AccountRootID(cloud));
            edit.EditCache();
            edit.Field(cfFullName)->SetAsString(QStringLiteral("new%1").arg(step));
            edit.Field(cfCompany)->SetAsString(QStringLiteral("co%1").arg(random.bounded(3)));
            edit.PostCache();
            edit.SaveContactEdit(nullptr, true);
            break;
        }
        }
        // Before the first load there is nothing to repeat, so the step is not compared.
        if (!lastLoad)
            continue;
        // A manager of its own reads the database again, independent of the shared one that the
        // grid keeps up to date step by step.
        TDataMgrContact fresh;
        lastLoad(fresh);
        // A contact saved new elsewhere joins the list only when the load
        // would list it.
        const QStringList expected = DataRows(*fresh.MemData(), {QStringLiteral("UpdateDT")});
        // The update time is left out on both sides; all other differences count.
        const QStringList shown = DataRows(*Frame->MemData(), {QStringLiteral("UpdateDT")});
        // Stops at the first step that differs, because later steps would only repeat the same
        // difference.
        ASSERT_TRUE(SameRows(shown, expected)) << "step " << step;
        // Checks the view's model as well, since the data set can be right while the view has
        // missed a removed or added row.
        ASSERT_EQ(Frame->DataModel()->rowCount(), Frame->MemData()->RecordCount()) << step;
    }
}

} // namespace
