// The contact picker on a real widget tree over the contact store: the
// chosen list it starts with and returns, Add and Remove, the find box,
// and New and Delete from its own lists.
#include "ContactWorkspaceFixture.h"

#include "contacts/ui/Form.SelectContact.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.SingleContactView.h"
#include "core/FolderProjectData.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>

using namespace ContactWorkspaceTest;

namespace {

// Works the contact picker with keys and clicks over seeded contacts, and checks what its two
// lists show, which keys it returns and what is written to the store. A test seeds its contacts
// first, loads the categories if it has any, and then opens the form, which takes the account and
// the keys already chosen. FFamContact offers contacts and FFamSelContact holds the chosen ones.
// Expected rows read as account and key: 1-A is contact A of the cloud account, 0-L is contact L
// of the local one.
class ContactPicker : public TContactWorkspaceTest {
protected:
    void TearDown() override
    {
        // The form goes first, while the store and workspace of the base fixture still exist.
        Form.reset();
        TContactWorkspaceTest::TearDown();
    }
    TFmSelectContact& Open(bool cloud, const QStringList& chosen)
    {
        Form = std::make_unique<TFmSelectContact>();
        // Prepare sets the account and the chosen list before the form is shown.
        Form->Prepare(cloud, chosen);
        Form->show();
        return *Form;
    }
    // Selects the data rows of the keys (in that order) in a list.
    static void Select(TFamSingleContact& frame, const QStringList& keys)
    {
        QAbstractItemModel* model = frame.gtvTable->model();
        // The rows below are added to the selection one by one, so it has to start empty.
        frame.gtvTable->clearSelection();
        const int key = frame.MemData()->FieldByName(QStringLiteral("ContactID"))->Index();
        for (const QString& wanted : keys) {
            // A list may be grouped, so its data rows can lie below group rows. The walk starts at
            // the invisible root and uses a stack to reach any depth. It is repeated for each
            // wanted key, which is what makes the selection follow the order of the keys.
            QList<QModelIndex> stack{QModelIndex()};
            while (!stack.isEmpty()) {
                const QModelIndex parent = stack.takeLast();
                for (int r = 0; r < model->rowCount(parent); ++r) {
                    const QModelIndex index = model->index(r, 0, parent);
                    // A group row stands for no contact; it is put on the stack so that its
                    // children are visited later.
                    if (frame.gtvTable->IsGroupRow(index)) {
                        stack << index;
                        continue;
                    }
                    // Translates the visible row into its record in the memory table, where the
                    // contact key can be read whatever columns are shown.
                    const int slot = frame.Presenter()->SlotOfIndex(index);
                    if (slot != TMemData::NoSlot && frame.MemData()->SlotText(slot, key) == wanted)
                        frame.gtvTable->selectionModel()->select(
                            index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                }
            }
        }
    }
    // Seeds three live cloud contacts (A, B and C), a deleted cloud contact (R) and a local one
    // (L). A cloud list should therefore show just A, B and C.
    void SeedFive()
    {
        SeedContact(QStringLiteral("A"), {{QStringLiteral("FullName"), QStringLiteral("Alice")}});
        SeedContact(QStringLiteral("B"), {{QStringLiteral("FullName"), QStringLiteral("Bob")}});
        SeedContact(QStringLiteral("R"), {{QStringLiteral("DeleteFlag"), 1}});
        SeedContact(QStringLiteral("L"), {{QStringLiteral("FullName"), QStringLiteral("Alina")}}, false);
        SeedContact(QStringLiteral("C"), {{QStringLiteral("FullName"), QStringLiteral("Carl")}});
    }
    std::unique_ptr<TFmSelectContact> Form;
};

TEST_F(ContactPicker, StartsWithTheLiveContactsOfItsAccountAndReturnsThemInOrder)
{
    SeedFive();
    // Two keys should survive, B and A. R is deleted, L belongs to the other account, and the one
    // with quote characters matches no contact and must be taken as plain text.
    const QStringList given{QStringLiteral("B"), QStringLiteral("R"), QStringLiteral("L"),
                            QStringLiteral("x' OR '1'='1"), QStringLiteral("A")};
    Open(true, given);
    EXPECT_EQ(Listed(*Form->FFamSelContact), (QStringList{"1-A", "1-B"}));
    EXPECT_EQ(Listed(*Form->FFamContact), (QStringList{"1-A", "1-B", "1-C"}));
    const QStringList chosen = Form->ChosenIDs();
    EXPECT_EQ(chosen.size(), 2);
    EXPECT_TRUE(chosen.contains(QStringLiteral("A")) && chosen.contains(QStringLiteral("B")));
    // Add of a chosen contact adds nothing; a new one comes last.
    Select(*Form->FFamContact, {QStringLiteral("A"), QStringLiteral("C")});
    // A is already chosen and C is not, so the click may add a single row.
    QTest::mouseClick(Form->btnAddContact, Qt::LeftButton);
    EXPECT_EQ(Listed(*Form->FFamSelContact), (QStringList{"1-A", "1-B", "1-C"}));
    EXPECT_EQ(Form->ChosenIDs().last(), QStringLiteral("C"));
    // Remove takes the selected chosen rows out; nothing is written.
    const QString before = Snapshot();
    Select(*Form->FFamSelContact, {QStringLiteral("B")});
    QTest::mouseClick(Form->btnDeleteContact, Qt::LeftButton);
    EXPECT_EQ(Listed(*Form->FFamSelContact), (QStringList{"1-A", "1-C"}));
    EXPECT_EQ(Snapshot(), before);
}

// Mouse clicks on two categories in turn, then the account root: the
// picker's list follows each click.
TEST_F(ContactPicker, TheListFollowsEachClickedCategory)
{
    SeedFive();
    SeedCategory(QStringLiteral("K1"), QVariant(), 1, QStringLiteral("朋友"));
    SeedCategory(QStringLiteral("K2"), QVariant(), 2, QStringLiteral("同事"));
    SeedCategoryLink(QStringLiteral("L1"), QStringLiteral("A"), QStringLiteral("K1"));
    SeedCategoryLink(QStringLiteral("L2"), QStringLiteral("B"), QStringLiteral("K2"));
    // The category tree is read from the store here, so the load has to follow the seeding and
    // come before the picker opens.
    Categories().Load();
    Open(true, {});
    TFamContactCategory& categories = *Form->FFamContactCategory;
    QTreeWidget* tree = categories.tvContactCategory;
    // A node under a collapsed parent has no place on screen and could not be clicked.
    tree->expandAll();
    // Sends a real click instead of setting the current item, so the tree's own mouse handling is
    // tested too. The node is scrolled into view first, because visualItemRect is in viewport
    // coordinates and the click has to land inside it.
    const auto click = [tree](QTreeWidgetItem* node) {
        ASSERT_NE(node, nullptr);
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        QCoreApplication::processEvents();
    };
    click(categories.NodeOf(true, QStringLiteral("K1")));
    EXPECT_EQ(Listed(*Form->FFamContact), QStringList{"1-A"});
    click(categories.NodeOf(true, QStringLiteral("K2")));
    EXPECT_EQ(Listed(*Form->FFamContact), QStringList{"1-B"});
    // The account root shows all live cloud contacts, so C appears although it is in no category.
    click(categories.NodeOf(true, CloudRootID));
    EXPECT_EQ(Listed(*Form->FFamContact), (QStringList{"1-A", "1-B", "1-C"}));
}

// The key list goes in and out through the same argument: OK replaces it with the chosen list,
// Cancel leaves it as it was.
TEST_F(ContactPicker, ShowFormReturnsTheChosenKeysOnOkAndLeavesThemOnCancel)
{
    SeedFive();
    for (const bool ok : {true, false}) {
        // Built anew on each pass, since OK changes it. R is deleted, so OK returns two of the
        // three keys, while Cancel must leave even R in place.
        QStringList keys{QStringLiteral("B"), QStringLiteral("R"), QStringLiteral("A")};
        // Queued before ShowForm, which blocks; the click then arrives in the event loop of the
        // open picker.
        QTimer::singleShot(0, [ok] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TFmSelectContact*>(w); form && form->isVisible())
                    QTest::mouseClick(ok ? form->btnOk : form->btnCancel, Qt::LeftButton);
        });
        const bool result = TFmSelectContact::ShowForm(true, keys, nullptr);
        EXPECT_EQ(result, ok);
        if (ok)
            EXPECT_EQ(keys, (QStringList{"A", "B"})) << "in the chosen list's order";
        else
            EXPECT_EQ(keys, (QStringList{"B", "R", "A"}));
    }
}

// Search and Clear take turns: the search button shows while the text has not been searched for,
// the clear button once its results are listed.
TEST_F(ContactPicker, TheFindBoxSearchesOncePerTextAndClearsBackToTheNode)
{
    SeedFive();
    Open(true, {});
    // "ali" matches Alice in the cloud account and Alina in the local one, but not Bob or Carl.
    QTest::keyClicks(Form->btnFind, QStringLiteral("ali"));
    EXPECT_TRUE(Form->btnFindSearch->isVisible());
    QTest::keyClick(Form->btnFind, Qt::Key_Return);
    EXPECT_EQ(Form->SearchCount(), 1);
    EXPECT_FALSE(Form->btnFindSearch->isVisible());
    EXPECT_TRUE(Form->btnFindClear->isVisible());
    // Both accounts are listed.
    EXPECT_EQ(Listed(*Form->FFamContact), (QStringList{"0-L", "1-A"}));
    // The same text in other letter case runs nothing.
    Form->btnFind->setText(QStringLiteral("ALI"));
    QTest::keyClick(Form->btnFind, Qt::Key_Return);
    // The count is still 1, which proves that the second Enter did not start a search.
    EXPECT_EQ(Form->SearchCount(), 1);
    // Editing the text offers the search again.
    QTest::keyClick(Form->btnFind, Qt::Key_N);
    // The text is now longer than the one last searched for, so the two buttons change places
    // again.
    EXPECT_TRUE(Form->btnFindSearch->isVisible());
    EXPECT_FALSE(Form->btnFindClear->isVisible());
    // The other account's row is never chosen.
    QTest::keyClick(Form->btnFind, Qt::Key_Backspace);
    Form->btnFind->setText(QStringLiteral("al"));
    QTest::keyClick(Form->btnFind, Qt::Key_Return);
    EXPECT_EQ(Form->SearchCount(), 2);
    // Selects the rows of both accounts. The picker was opened for the cloud account, so Add takes
    // Alice and passes over Alina.
    Form->FFamContact->gtvTable->SelectAllRows();
    QTest::mouseClick(Form->btnAddContact, Qt::LeftButton);
    EXPECT_EQ(Listed(*Form->FFamSelContact), (QStringList{"1-A"}));
    // Esc empties the box and lists the node's contacts again.
    QTest::keyClick(Form->btnFind, Qt::Key_Escape);
    EXPECT_TRUE(Form->btnFind->text().isEmpty());
    EXPECT_TRUE(Form->FindText().isEmpty());
    // With no category picked, the list goes back to all live cloud contacts.
    EXPECT_EQ(Listed(*Form->FFamContact), (QStringList{"1-A", "1-B", "1-C"}));
}

TEST_F(ContactPicker, NewUsesThePickersOwnTreeBeforeTheWorkspaceWasShown)
{
    SeedCategory(QStringLiteral("K1"), QVariant(), 1, QStringLiteral("客户"), false);
    SeedContact(QStringLiteral("L"), {}, false);
    SeedCategoryLink(QStringLiteral("KL"), QStringLiteral("L"), QStringLiteral("K1"), false);
    Categories().Load();
    Open(false, {});
    // Makes sure the workspace has no category tree to fall back on, so account and category can
    // only come from the picker.
    ASSERT_EQ(Categories().ActiveContactCategory(), nullptr);
    Form->FFamContact->brbNewContactClick();
    ASSERT_EQ(Opened.size(), 1u);
    // No node has been picked yet, so the new contact takes just the local account the picker was
    // opened for.
    EXPECT_FALSE(Opened[0]->FCloudAccount->AsBoolean());
    QTreeWidgetItem* node = Form->FFamContactCategory->NodeOf(false, QStringLiteral("K1"));
    ASSERT_TRUE(node);
    Form->FFamContactCategory->tvContactCategory->setCurrentItem(node);
    EXPECT_EQ(Listed(*Form->FFamContact), (QStringList{"0-L"}));
    // New in the chosen list follows the same tree, so with K1 current the second contact gets K1
    // as its category.
    Form->FFamSelContact->brbNewContactClick();
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_FALSE(Opened[1]->FCloudAccount->AsBoolean());
    EXPECT_EQ(Opened[1]->NewContactCategoryID(), QStringLiteral("K1"));
    // The contact opened before K1 was picked must not take on the category afterwards.
    EXPECT_TRUE(Opened[0]->NewContactCategoryID().isEmpty());
}

TEST_F(ContactPicker, DeleteTakesTheContactsOfItsOwnListAndDropsThemFromBoth)
{
    SeedFive();
    // The workspace's list holds none of them.
    Open(true, {QStringLiteral("A")});
    // A is in both lists and C only in the upper one, so the deletion has to reach the chosen list
    // for A as well.
    Select(*Form->FFamContact, {QStringLiteral("A"), QStringLiteral("C")});
    Form->FFamContact->brbDeleteContactClick();
    // Deleting sets DeleteFlag and keeps the row, which is why the contact can still be read here.
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("DeleteFlag")), QStringLiteral("1"));
    EXPECT_EQ(StoredContact(QStringLiteral("C"), QStringLiteral("DeleteFlag")), QStringLiteral("1"));
    EXPECT_EQ(StoredContact(QStringLiteral("B"), QStringLiteral("DeleteFlag")), QStringLiteral("0"));
    EXPECT_EQ(Listed(*Form->FFamContact), (QStringList{"1-B"}));
    EXPECT_TRUE(Listed(*Form->FFamSelContact).isEmpty());
}

TEST_F(ContactPicker, TenThousandGivenKeysOverTwentyThousandContacts)
{
    // A single transaction around the 20000 inserts spares SQLite a commit for each one.
    Db().SQLExce(QStringLiteral("BEGIN"));
    for (int i = 0; i < 20000; ++i)
        SeedContact(QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0')));
    Db().SQLExce(QStringLiteral("COMMIT"));
    QStringList keys;
    // Takes every third number, from K000000 to K029997. Contacts exist only up to K019999, so the
    // keys for i = 0 to 6666 match (6666 * 3 = 19998) and the rest, from 20001 on, do not: 6667
    // remain chosen.
    for (int i = 0; i < 10000; ++i)
        keys << QStringLiteral("K%1").arg(i * 3, 6, 10, QLatin1Char('0'));
    Open(true, keys);
    EXPECT_EQ(Form->FFamContact->MemData()->RecordCount(), 20000);
    EXPECT_EQ(Form->FFamSelContact->MemData()->RecordCount(), 6667);
}

} // namespace
