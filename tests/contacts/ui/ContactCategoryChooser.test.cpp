// The category choosers, run through ShowForm with a script that acts in
// the open dialog: what they answer, what they store, and the refresh of a
// private copy.
#include "ContactCategoryModelFixture.h"

#include "contacts/ui/Form.SelectContactCategory.h"
#include "contacts/ui/Form.SelectSingleContactCategory.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace CategoryModelTest;

namespace {

// Scans the application's top-level widgets for the first visible one whose dynamic type is TForm.
// A form that exists but is hidden is passed over, and null means none is open.
template <class TForm>
TForm* OpenForm()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TForm*>(widget); form && form->isVisible())
            return form;
    return nullptr;
}

// Runs script inside the dialog once it shows.
template <class TForm>
void WhenOpen(std::function<void(TForm&)> script)
{
    // Must be queued before ShowForm is called: ShowForm returns only after the dialog closes, so
    // the zero timer fires in the dialog's own event loop. The script is captured by value because
    // WhenOpen has returned by then.
    QTimer::singleShot(0, [script] {
        TForm* form = OpenForm<TForm>();
        if (!form) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        script(*form);
    });
}

// Gives the tests the cloud rows A, B and B1 below B, plus L in the local account. Tree order in
// the cloud account is therefore A, B, B1, which the expected lists rely on.
class ContactCategoryChooser : public CategoryModelFixture {
public:
    void SetUp() override
    {
        CategoryModelFixture::SetUp();
        Seed(true, QStringLiteral("A"), QVariant(), 1, 0, QStringLiteral("客户"));
        Seed(true, QStringLiteral("B"), QVariant(), 2, 0, QStringLiteral("朋友"));
        Seed(true, QStringLiteral("B1"), QStringLiteral("B"), 1, 0, QStringLiteral("同学"));
        Seed(false, QStringLiteral("L"), QVariant(), 1, 0, QStringLiteral("本地"));
        Shared().Load();
    }
    // Static, so that the lambdas in the case table can use it without a fixture object. The key
    // must name a cloud category in the tree.
    static void Tick(TFamContactCategory& tree, const char* key, bool on = true)
    {
        tree.NodeOf(true, QString::fromLatin1(key))->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
};

struct TChooserCase {
    const char* Name;
    QStringList TickedAtStart;
    std::function<void(TFmSelectContactCategory&)> Steps;
    bool Result;
    QStringList IDs;
};

class ContactCategoryChooserTable : public ContactCategoryChooser,
                                    public ::testing::WithParamInterface<TChooserCase> {};

TEST_P(ContactCategoryChooserTable, AnswersInTreeOrder)
{
    const TChooserCase& c = GetParam();
    WhenOpen<TFmSelectContactCategory>([&c](TFmSelectContactCategory& form) {
        c.Steps(form);
        // Steps that leave the dialog open would keep ShowForm from returning, so it is cancelled
        // here.
        if (form.ModalResult() == mrNone)
            form.btnCancel->click();
    });
    // The entry put in beforehand shows that OK appends to the caller's lists and that Cancel
    // leaves them alone.
    QStringList ids{QStringLiteral("kept")}, subjects{QStringLiteral("kept")};
    EXPECT_EQ(TFmSelectContactCategory::ShowForm(c.TickedAtStart, true, nullptr, ids, subjects), c.Result);
    EXPECT_EQ(ids, c.IDs);
    EXPECT_EQ(ids.size(), subjects.size());
}

const auto Ok = [](TFmSelectContactCategory& form) { form.btnOk->click(); };

// StartTicksThenOk passes B1 before A and expects A, B1 back, so the answer follows the tree and
// not the order of the argument.
INSTANTIATE_TEST_SUITE_P(
    Table, ContactCategoryChooserTable,
    ::testing::Values(
        TChooserCase{"StartTicksThenOk", {QStringLiteral("B1"), QStringLiteral("A")}, Ok, true,
                     {QStringLiteral("kept"), QStringLiteral("A"), QStringLiteral("B1")}},
        TChooserCase{"TickAndUntick", {QStringLiteral("A")},
                     [](TFmSelectContactCategory& form) {
                         ContactCategoryChooser::Tick(*form.FFamContactCategory, "A", false);
                         // B1 stays out of the expected answer: ticking a parent does not pick its
                         // child.
                         ContactCategoryChooser::Tick(*form.FFamContactCategory, "B");
                         form.btnOk->click();
                     },
                     true, {QStringLiteral("kept"), QStringLiteral("B")}},
        TChooserCase{"OnlyAccountNodeTicked", {},
                     [](TFmSelectContactCategory& form) {
                         // The account root is no category, so OK still answers true but adds no
                         // ID.
                         form.FFamContactCategory->CloudAccountNode()->setCheckState(0, Qt::Checked);
                         form.btnOk->click();
                     },
                     true, {QStringLiteral("kept")}},
        TChooserCase{"Cancel", {QStringLiteral("A")},
                     [](TFmSelectContactCategory& form) { form.btnCancel->click(); }, false,
                     {QStringLiteral("kept")}},
        TChooserCase{"RefreshKeepsTicksAndOneAccount", {QStringLiteral("B")},
                     [](TFmSelectContactCategory& form) {
                         // The refresh must carry over the tick that B got at the start and must
                         // not bring in the local root.
                         form.FFamContactCategory->brbRefreshClick();
                         EXPECT_EQ(form.FFamContactCategory->LocalAccountNode(), nullptr);
                         form.btnOk->click();
                     },
                     true, {QStringLiteral("kept"), QStringLiteral("B")}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ContactCategoryChooser, OkWhileEditingEndsTheEditFirstAndCancelKeepsNewCategory)
{
    QString created;
    WhenOpen<TFmSelectContactCategory>([&](TFmSelectContactCategory& form) {
        TFamContactCategory& tree = *form.FFamContactCategory;
        tree.tvContactCategory->setCurrentItem(tree.NodeOf(true, QStringLiteral("B")));
        tree.brbNewContactCategoryClick();
        ASSERT_TRUE(tree.Editing());
        // The new row is selected while its editor is open, so the selection gives its key, which
        // the checks after the dialog need.
        created = tree.GetSelectedContactCategoryID();
        auto* editor = tree.tvContactCategory->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor);
        editor->setText(QStringLiteral("新的"));
        // The first OK only ends the edit. The dialog stays open, so the Cancel below still has
        // something to close.
        form.btnOk->click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(tree.Editing());
        form.btnCancel->click();
    });
    QStringList ids, subjects;
    EXPECT_FALSE(TFmSelectContactCategory::ShowForm({}, true, nullptr, ids, subjects));
    EXPECT_TRUE(ids.isEmpty());
    ASSERT_FALSE(created.isEmpty());
    // Cancel drops the choice, not the category: the shared model has it, and a model loaded anew
    // finds it in the store.
    EXPECT_EQ(Shared().GetSubject(true, created), QStringLiteral("新的"));
    TDataMgrContactCategory fresh;
    fresh.Load();
    EXPECT_EQ(fresh.GetSubject(true, created), QStringLiteral("新的"));
}

TEST_F(ContactCategoryChooser, FindTicksDuringSearchAndSingleChooserAnswersSelection)
{
    WhenOpen<TFmSelectSingleContactCategory>([](TFmSelectSingleContactCategory& form) {
        TScopedMessageBoxes boxes;
        form.btnFind->setText(QStringLiteral("tx"));
        // The letters tx are the pinyin initials of 同学 (tong xue), the subject of B1. Return in
        // the find field must select B1 without closing the dialog.
        QTest::keyClick(form.btnFind, Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.FFamContactCategory->GetSelectedContactCategoryID(), QStringLiteral("B1"));
        form.btnOk->click();
    });
    QString id = QStringLiteral("A"), subject;
    EXPECT_TRUE(TFmSelectSingleContactCategory::ShowForm(true, nullptr, id, subject));
    EXPECT_EQ(id, QStringLiteral("B1"));
    EXPECT_EQ(subject, QStringLiteral("同学"));

    WhenOpen<TFmSelectSingleContactCategory>([](TFmSelectSingleContactCategory& form) { form.btnCancel->click(); });
    id = QStringLiteral("A");
    subject = QStringLiteral("x");
    EXPECT_FALSE(TFmSelectSingleContactCategory::ShowForm(true, nullptr, id, subject));
    EXPECT_EQ(id, QStringLiteral("A"));
    EXPECT_EQ(subject, QStringLiteral("x"));
}

} // namespace
