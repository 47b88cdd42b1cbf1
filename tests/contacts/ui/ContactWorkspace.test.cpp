// The contacts workspace on a real widget tree: its first opening, the
// pane buttons, search, the shared left width, Refresh, the views menu and
// import.
#include "ContactWorkspaceFixture.h"

#include "contacts/ui/ContactWindowsRegistration.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.ContactValueCategory.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace ContactWorkspaceTest;

namespace {

// Seeds two cloud contacts, A and B, and one local contact, L; A and L carry the tag VIP, and A
// alone is linked to category C1. The expected lists in the tests are built from these rows.
class ContactWorkspace : public TContactWorkspaceTest {
protected:
    void SetUp() override
    {
        TContactWorkspaceTest::SetUp();
        SeedCategory(QStringLiteral("C1"), QVariant(), 1, QStringLiteral("客户"));
        SeedContact(QStringLiteral("A"), {{QStringLiteral("Tag"), QStringLiteral("VIP")}});
        SeedContact(QStringLiteral("B"));
        SeedContact(QStringLiteral("L"), {{QStringLiteral("Tag"), QStringLiteral("VIP")}}, false);
        SeedCategoryLink(QStringLiteral("K1"), QStringLiteral("A"), QStringLiteral("C1"));
        Categories().Load();
    }
    void TearDown() override
    {
        // The form goes before the base clears the global options and callbacks; as a member it
        // would otherwise live until after TearDown.
        Form.reset();
        TContactWorkspaceTest::TearDown();
    }
    // On a second call the new form is built before the assignment destroys the old one, so
    // pointers taken from the earlier form must be fetched again.
    TFmContact& Open()
    {
        Form = std::make_unique<TFmContact>();
        Form->resize(1000, 600);
        Form->ActivatePage();
        Form->LoadInitData();
        Form->LeftShow();
        Form->show();
        return *Form;
    }
    // This name hides the base's static Listed, hence the qualified call.
    QStringList Listed() const { return TContactWorkspaceTest::Listed(*Form->FamContact()); }
    std::unique_ptr<TFmContact> Form;
};

// The task pane opens at a third of the list's height; a height the user
// drags it to is kept in the hidden options and is the one it opens at
// next time, closed included.
TEST_F(ContactWorkspace, TheTaskPaneOpensAtAUsefulHeightOrTheOneTheUserLeftItAt)
{
    Open();
    QSplitter* splitter = Form->FamContact()->splBottom;
    // The splitter has no useful sizes until it is laid out, so the test polls before measuring.
    QTRY_VERIFY_WITH_TIMEOUT(splitter->sizes().value(1) > 0, TestSupport::PatienceMs);
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    EXPECT_NEAR(splitter->sizes().value(1), total / 3, 8);
    EXPECT_TRUE(Form->FamContact()->TaskPaneOpen());
    EXPECT_EQ(Unvisible->ContactTaskPaneHeight(), -1) << "nothing stored before the user moves it";

    // The user drags the handle 60 pixels down.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    // Index 1 is the lower pane, so moving the handle down makes it smaller. Qt emits
    // splitterMoved for a drag but not for setSizes, which is why mouse events are used.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(0, 60));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 60));
    const int dragged = splitter->sizes().value(1);
    EXPECT_LT(dragged, total / 3);
    EXPECT_EQ(Unvisible->ContactTaskPaneHeight(), dragged);

    Open();
    splitter = Form->FamContact()->splBottom;
    QTRY_COMPARE_WITH_TIMEOUT(splitter->sizes().value(1), dragged, TestSupport::PatienceMs);

    // Zero is a stored height and means closed, unlike -1, which means nothing is stored. The wait
    // below watches the upper pane, as the lower one is expected to stay at zero.
    Unvisible->SetContactTaskPaneHeight(0);
    Open();
    splitter = Form->FamContact()->splBottom;
    QTRY_VERIFY_WITH_TIMEOUT(splitter->sizes().value(0) > 0, TestSupport::PatienceMs);
    EXPECT_EQ(splitter->sizes().value(1), 0);
    EXPECT_FALSE(Form->FamContact()->TaskPaneOpen());
}

TEST_F(ContactWorkspace, FirstOpeningListsTheDefaultAccountOrTheRememberedCategory)
{
    struct TCase {
        const char* Name;
        TDefaultAccount Default;
        bool RememberedCloud;
        const char* Remembered;
        QStringList Expected;
    };
    // The last two cases differ in the remembered ID alone: GONE matches no category, so the
    // default account wins and lists 0-L; C1 exists, so it beats the local default and lists 1-A
    // through link K1.
    for (const TCase& c : std::vector<TCase>{
             {"nothing remembered, cloud", dfaCloud, true, "", {"1-A", "1-B"}},
             {"nothing remembered, local", dfaLocal, true, "", {"0-L"}},
             {"remembered category gone", dfaLocal, true, "GONE", {"0-L"}},
             {"remembered category", dfaLocal, true, "C1", {"1-A"}},
         }) {
        // Opening writes the selection back to the options, so each case sets all three again.
        General->SetDefaultAccount(c.Default);
        General->SetSelectedContactCategoryCloudAccount(c.RememberedCloud);
        General->SetSelectedContactCategoryID(QLatin1String(c.Remembered));
        Center->UpdateOptions();
        Open();
        EXPECT_EQ(Listed(), c.Expected) << c.Name;
        ASSERT_NE(Form->FamContactCategory()->GetSelectedNodeData(), nullptr) << c.Name;
        // The selection is remembered at once.
        EXPECT_EQ(General->SelectedContactCategoryID(),
                  Form->FamContactCategory()->GetSelectedNodeData()->ContactCategoryID) << c.Name;
        Form.reset();
    }
}

TEST_F(ContactWorkspace, PanesAreMadeOnTheirFirstPressAndKeepTheList)
{
    Open();
    const QStringList first = Listed();
    EXPECT_EQ(Form->Pane(TFmContact::cpTag), nullptr);
    Form->btnPanes[TFmContact::cpTag]->click();
    auto* tags = qobject_cast<TFamContactValueCategory*>(Form->Pane(TFmContact::cpTag));
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(Form->pnlPanes->currentWidget(), tags);
    EXPECT_EQ(Listed(), first);
    // Selecting a tag lists its contacts; Refresh runs the pane in front.
    QTreeWidgetItem* vip = nullptr;
    for (int i = 0; i < tags->LocalAccountNode()->childCount(); ++i)
        if (tags->LocalAccountNode()->child(i)->text(0).startsWith(QStringLiteral("VIP")))
            vip = tags->LocalAccountNode()->child(i);
    ASSERT_NE(vip, nullptr);
    // A also carries VIP, but it is a cloud contact, and a node under the local account lists
    // local contacts.
    tags->tvContactValue->setCurrentItem(vip);
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("0-L")});
    SeedContact(QStringLiteral("L2"), {{QStringLiteral("Tag"), QStringLiteral("VIP")}}, false);
    Form->brbRefresh->trigger();
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("0-L"), QStringLiteral("0-L2")}));
    // Back to the category tree: the list stays until its node is chosen.
    Form->btnPanes[TFmContact::cpCategory]->click();
    EXPECT_EQ(Form->pnlPanes->currentWidget(), Form->FamContactCategory());
    EXPECT_EQ(Listed().size(), 2);
    // Every pane can be made.
    for (int p = 0; p < TFmContact::cpCount; ++p) {
        Form->btnPanes[size_t(p)]->click();
        EXPECT_NE(Form->Pane(TFmContact::TPane(p)), nullptr) << p;
        EXPECT_EQ(Form->ActivePane(), p);
    }
}

TEST_F(ContactWorkspace, SearchListsBothAccountsAndClosingItRestoresThePane)
{
    Open();
    const QStringList before = Listed();
    // Closing without a search changes nothing.
    Form->brbSearch->trigger();
    ASSERT_NE(Form->FindForm(), nullptr);
    // NEW is a probe: had closing the box reloaded the list, 1-NEW would be in it. It does appear
    // at the end of the test, where a search came before the close.
    SeedContact(QStringLiteral("NEW"));
    Form->FindForm()->close();
    QApplication::processEvents();
    EXPECT_EQ(Form->FindForm(), nullptr);
    EXPECT_EQ(Listed(), before);
    // A search lists both accounts.
    Form->brbSearch->trigger();
    TFmFind* find = Form->FindForm();
    // The tag VIP is on A and L, one in each account, so finding both shows that the search is not
    // bound to the selected node.
    find->btnFind->setText(QStringLiteral("VIP"));
    find->ExecuteFind();
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("0-L"), QStringLiteral("1-A")}));
    // Leaving the workspace hides the box, coming back shows it.
    EXPECT_TRUE(Form->CloseFindForm());
    // CloseFindForm hides the box without destroying it, which is why find can still be used here
    // and after LeftShow.
    EXPECT_FALSE(find->isVisible());
    Form->LeftShow();
    EXPECT_TRUE(find->isVisible());
    // Closing it after a search reloads the pane in front.
    find->close();
    QApplication::processEvents();
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("1-A"), QStringLiteral("1-B"), QStringLiteral("1-NEW")}));
}

TEST_F(ContactWorkspace, TheLeftWidthIsSharedWithTheOtherWorkspaces)
{
    Open();
    Form->splLeft->setSizes({321, 600});
    // setSizes does not emit this signal, so the test sends it as a drag would. The stored width
    // is compared with the panel's real one, since the splitter scales 321 and 600 to fill its own
    // width.
    emit Form->splLeft->splitterMoved(321, 1);
    EXPECT_EQ(Unvisible->LeftBarWidth(), Form->pnlLeft->width());
    const int stored = Unvisible->LeftBarWidth();
    // A second form stands in for another workspace. It starts from a different width, 150, so a
    // match after LeftShow shows that the stored value was applied.
    TFmContact other;
    other.resize(1000, 600);
    other.show();
    other.splLeft->setSizes({150, 800});
    other.LeftShow();
    EXPECT_EQ(other.splLeft->sizes().value(0), stored);
}

TEST_F(ContactWorkspace, RefreshRebuildsTheCategoryTreeAndReloadsTheList)
{
    General->SetSelectedContactCategoryID(QStringLiteral("C1"));
    Open();
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("1-A")});
    // A synchronisation brought a category and a link.
    SeedCategory(QStringLiteral("C2"), QStringLiteral("C1"), 1, QStringLiteral("新分类"));
    // B is linked to C2, a child of C1. With C1 still selected after the rebuild, the list takes
    // in the subcategory's contacts, so 1-B joins 1-A.
    SeedCategoryLink(QStringLiteral("K2"), QStringLiteral("B"), QStringLiteral("C2"));
    Form->Refresh();
    EXPECT_NE(Form->FamContactCategory()->NodeOf(true, QStringLiteral("C2")), nullptr);
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("1-A"), QStringLiteral("1-B")}));
}

TEST_F(ContactWorkspace, ViewsMenuRegroupsAndMarksTheCurrentView)
{
    Unvisible->SetContactView(cntStar);
    Open();
    Form->brbViewCompany->trigger();
    EXPECT_EQ(Form->FamContact()->ContactView(), cntCompany);
    EXPECT_EQ(Form->FamContact()->GroupedColumns(), QStringList{QStringLiteral("colCompany")});
    // The check marks are brought up to date when the menu is about to show; emitting the signal
    // does that without opening a popup.
    emit Form->bsiView->menu()->aboutToShow();
    EXPECT_TRUE(Form->brbViewCompany->isChecked());
    EXPECT_FALSE(Form->brbViewStar->isChecked());
    Form->FamContact()->SetContactView(cntNone);
    emit Form->bsiView->menu()->aboutToShow();
    for (QAction* action : Form->bsiView->menu()->actions())
        EXPECT_FALSE(action->isChecked()) << action->objectName().toStdString();
}

TEST_F(ContactWorkspace, ImportedContactsShowAtOnce)
{
    bool answer = false;
    int imports = 0;
    ContactWorkspaceHooks().ImportContact = [&](QWidget*) {
        // The contact is stored whatever the hook answers. On the first run it returns false and
        // IMPORTED0 stays out of the list; on the second it returns true, and the reload brings in
        // IMPORTED1.
        SeedContact(QStringLiteral("IMPORTED%1").arg(imports++));
        return answer;
    };
    Open();
    Form->ActivatePage();
    ASSERT_TRUE(Form->brbImportContact->isEnabled());
    Form->brbImportContact->trigger();
    EXPECT_FALSE(Listed().contains(QStringLiteral("1-IMPORTED0"))) << "nothing imported, nothing reloaded";
    answer = true;
    Form->brbImportContact->trigger();
    EXPECT_TRUE(Listed().contains(QStringLiteral("1-IMPORTED1")));
    EXPECT_TRUE(Boxes.Boxes.Texts().isEmpty()) << Boxes.Boxes.Texts().join(QLatin1Char('\n')).toStdString();
    // The hook refers to locals of this test, so it must not outlive them.
    ContactWorkspaceHooks().ImportContact = {};
}

TEST_F(ContactWorkspace, TheTreeIsRegisteredAndGivesTheHotKeysAccount)
{
    General->SetDefaultAccount(dfaLocal);
    Center->UpdateOptions();
    Open();
    EXPECT_EQ(Categories().ActiveContactCategory(), Form->FamContactCategory());
    // Both start with values other than the expected ones, so the checks show that the call wrote
    // them.
    QString parent = QStringLiteral("x");
    bool cloud = true;
    EXPECT_TRUE(Form->GetNewItemParent(parent, cloud));
    EXPECT_FALSE(cloud);
    EXPECT_TRUE(parent.isEmpty());
    // "新建人脉" takes the tree's selection.
    Form->brbNewContact->trigger();
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_FALSE(Opened[0]->FCloudAccount->AsBoolean());
    // Destroying the form must also unregister its tree, or the model would keep a dangling
    // pointer.
    Form.reset();
    EXPECT_EQ(Categories().ActiveContactCategory(), nullptr);
}

TEST_F(ContactWorkspace, RegistrationGivesTheWorkspaceAndTheImportCommand)
{
    // Emptied first, so that a hook found afterwards was set by the registration.
    ContactWorkspaceHooks().ImportContact = {};
    RegisterContactWindows();
    EXPECT_TRUE(WorkspaceRegistry().Has(nviContact));
    EXPECT_TRUE(ContactWorkspaceHooks().ImportContact) << "the import wizard answers the workspace's command";
    Open();
    EXPECT_TRUE(Form->brbImportContact->isEnabled());
    ContactWorkspaceHooks().ImportContact = {};
}

} // namespace
