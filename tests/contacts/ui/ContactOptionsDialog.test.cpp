// The contact options dialog over a connected data centre: what Cancel and
// OK store, when OK is enabled, the rows offered, a failing save, and
// how its five pages look (LooksCheck.h; pictures: tools/screens.sh).
#include "ContactModelFixture.h"
#include "QueryRows.h"

#include "contacts/store/ContactOptions.h"
#include "contacts/ui/ContactOptionsRegistration.h"
#include "contacts/ui/Form.ContactOptions.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "forms/Form.MainForm.h"
#include "forms/Frame.StringsEditFrame.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"
#include "forms/ProgramMain.h"

#include "TestSupport.h"

#include "LooksCheck.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace ContactModelFixture;

namespace {

// Drives the options dialog with real key and mouse events, then compares the widgets, the global
// gContactOptions and the database tables. ShowForm does not return until the dialog closes, so a
// test first queues a script with WhenOpen and then calls ShowForm. The script runs inside the
// open dialog and has to end with a click that closes it. The fixture saves known tags and a
// circle before each test, so a test can tell its own change from the starting state. Two tests
// build the form directly, without ShowForm, to look at its rows and pages.
TFmContactOptions* OpenDialog()
{
    // A form that exists but is hidden does not count as open.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TFmContactOptions*>(widget); form && form->isVisible())
            return form;
    return nullptr;
}

// Runs script inside the dialog once it shows.
void WhenOpen(std::function<void(TFmContactOptions&)> script)
{
    // The zero timer fires once an event loop runs, which is the one ShowForm starts. The script
    // is copied into the lambda because WhenOpen has returned by then; locals the script holds by
    // reference stay alive, since the test is still waiting in ShowForm.
    QTimer::singleShot(0, [script] {
        TFmContactOptions* form = OpenDialog();
        // Reports a failure and stops before the null form would be dereferenced.
        if (!form) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        script(*form);
    });
}

// Enters text into a caption cell as a user does: open its editor, replace
// the text (as an input method commits it), Enter.
void EditCaption(QTableWidget* grid, int row, const QString& text)
{
    grid->setFocus();
    QTableWidgetItem* item = grid->item(row, 2);
    grid->setCurrentItem(item); // opens the editor (the editor is always shown)
    // indexWidget is null while no editor is open on the cell, so editItem runs only when the
    // selection alone did not open one.
    if (!grid->indexWidget(grid->currentIndex()))
        grid->editItem(item);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
    // ASSERT_NE leaves only this helper; the calling script carries on and can still close the
    // dialog.
    ASSERT_NE(editor, nullptr);
    // With everything selected, insert replaces the old caption instead of adding to it.
    editor->selectAll();
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Delete);
    else
        editor->insert(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate posts the commit.
    QCoreApplication::processEvents();
}

// Finds a row by the key text in column 0, so a test does not depend on the order of the fields.
// Returns -1 when no row has the key.
int RowOf(QTableWidget* grid, const QString& key)
{
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->item(row, 0)->text() == key)
            return row;
    return -1;
}

// Fixture with the options connected to the data centre's local config. Stored gives the raw table
// rows and Fresh the parsed options, so a test can check the database apart from the global
// object.
class ContactOptionsDialog : public TContactModelTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        // Connects the options to the centre's local config, the same database the tests query
        // through Config().
        hooks.ConnectContactOptions = [](TDataMgrCenter& center) { ConnectContactOptions(center.LocalConfig()); };
        hooks.DisconnectContactOptions = [] { DisconnectContactOptions(); };
    }
    void SetUp() override
    {
        // The base set-up comes first: the lines after it need both Center and gContactOptions.
        TContactModelTest::SetUp();
        gContactOptions->OptionsTags = QStringList{QStringLiteral("VIP"), QStringLiteral("供应商")};
        gContactOptions->OptionsContactCircles = QStringList{QStringLiteral("校友")};
        // Saving makes the tables agree with the global object before a test starts, so a later
        // difference comes from the dialog.
        gContactOptions->Save(Config());
    }
    void TearDown() override
    {
        TContactModelTest::TearDown();
        // Some tests load Chinese texts; clearing them here keeps them out of the next test.
        cxClearResourceStrings();
    }
    TDMSQLite* Config() { return Center->LocalConfig(); }
    // Every row of the three option tables.
    QStringList Stored()
    {
        // Ordering by rowid fixes the sequence of rows, so two snapshots compare equal when no row
        // has changed.
        QStringList rows;
        for (const char* table : {"ContactConfig", "ContactDisplay", "ContactMK66Caption"})
            rows << TestSupport::QueryRows(*Config(), QStringLiteral("SELECT * FROM ") + QLatin1String(table) +
                                                          QStringLiteral(" ORDER BY rowid"));
        return rows;
    }
    // The options as a fresh load reads them.
    TContactOptions Fresh()
    {
        // Loads into a new object instead of reading gContactOptions, so it shows what really
        // reached the tables.
        TContactOptions options;
        options.Load(Config());
        return options;
    }
};

} // namespace

// Edits a caption and cancels. The tables must be as before, and the global object must still
// agree with them, which shows that the edit stayed in the grid.
TEST_F(ContactOptionsDialog, CancelStoresNothingAndOkWaitsForAChange)
{
    const QStringList before = Stored();
    // Starts as true, so the later EXPECT_FALSE also fails if the script never ran.
    bool okEnabled = true;
    WhenOpen([&](TFmContactOptions& form) {
        okEnabled = form.btnOk->isEnabled();
        EXPECT_EQ(form.FamTag->Strings(), (QStringList{"VIP", "供应商"}));
        EXPECT_EQ(form.pgcClient->currentIndex(), 0);
        // OK is disabled: Enter does not close the dialog.
        QTest::keyClick(&form, Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
        form.pgcClient->setCurrentWidget(form.tsContactOptions);
        EditCaption(form.gtvContactField, 0, QStringLiteral("changed"));
        EXPECT_TRUE(form.btnOk->isEnabled());
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(TFmContactOptions::ShowForm(nullptr));
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(gContactOptions->PersonEmailCaption, Fresh().PersonEmailCaption);
}

TEST_F(ContactOptionsDialog, OffersTwentyFieldsAndTheSixtySixQuestions)
{
    // Set before the form is built, because the question names expected below are the Chinese
    // ones.
    SetChineseTexts();
    TFmContactOptions form;
    QStringList keys;
    for (int row = 0; row < form.gtvContactField->rowCount(); ++row)
        keys << form.gtvContactField->item(row, 0)->text();
    EXPECT_EQ(keys.size(), 20);
    // These four fields are left out of the grid, although their captions still exist in the
    // options.
    for (const char* hidden : {"CarPhone", "RadioPhone", "Telex", "PagerNumber"})
        EXPECT_FALSE(keys.contains(QLatin1String(hidden))) << hidden;
    EXPECT_EQ(keys.first(), QStringLiteral("PersonEmail"));
    EXPECT_EQ(keys.last(), QStringLiteral("User6"));
    ASSERT_EQ(form.gtvContactMK66->rowCount(), 66);
    EXPECT_EQ(form.gtvContactMK66->item(0, 1)->text(), QStringLiteral("曾居住地"));
    EXPECT_EQ(form.gtvContactMK66->item(65, 1)->text(), QStringLiteral("自定义字段6"));
    // Column 0 holds the question number, which is the row plus one: row 60 is question 61.
    EXPECT_EQ(form.gtvContactMK66->item(60, 0)->text(), QStringLiteral("61"));
    // The name in column 1 is read-only; the caption in column 2 is the one a user edits.
    EXPECT_FALSE(form.gtvContactField->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(form.gtvContactField->isColumnHidden(0));
    EXPECT_EQ(form.pgcClient->count(), 5);
    EXPECT_FALSE(form.btnOk->isEnabled());
}

// The cases run one after another on the same database, so each starts from what the one before it
// saved.
TEST_F(ContactOptionsDialog, OkStoresWhatWasChanged)
{
    // Edit acts on the open dialog. Check gets the options after the save and those loaded just
    // before the edit, so it can also prove that neighbouring values were left alone.
    struct TCase {
        const char* What;
        std::function<void(TFmContactOptions&)> Edit;
        std::function<void(const TContactOptions&, const TContactOptions& old)> Check;
    };
    const TCase cases[] = {
        {"clearing the tags",
         [](TFmContactOptions& f) { QTest::mouseClick(f.FamTag->btnClear, Qt::LeftButton); },
         [](const TContactOptions& o, const TContactOptions& old) {
             EXPECT_TRUE(o.OptionsTags.isEmpty());
             EXPECT_EQ(o.OptionsContactCircles, old.OptionsContactCircles);
         }},
        {"a task-contact role added",
         [](TFmContactOptions& f) {
             f.pgcClient->setCurrentWidget(f.tsTaskContact);
             f.FamTaskContact->edtText->insert(QStringLiteral("负责人"));
             QTest::mouseClick(f.FamTaskContact->btnAdd, Qt::LeftButton);
         },
         [](const TContactOptions& o, const TContactOptions&) {
             EXPECT_EQ(o.OptionsTaskContacts, QStringList{QStringLiteral("负责人")});
         }},
        {"the caption of the first custom field",
         [](TFmContactOptions& f) {
             // The page is brought to the front first, so that the grid is visible and can take
             // the focus and open an editor.
             f.pgcClient->setCurrentWidget(f.tsContactOptions);
             EditCaption(f.gtvContactField, RowOf(f.gtvContactField, QStringLiteral("User1")), QStringLiteral("微博"));
         },
         [](const TContactOptions& o, const TContactOptions& old) {
             EXPECT_EQ(o.User1Caption, QStringLiteral("微博"));
             EXPECT_EQ(o.User2Caption, old.User2Caption);
             // The pager field has no row in the grid, so saving the grid must not touch its
             // caption.
             EXPECT_EQ(o.PagerNumberCaption, old.PagerNumberCaption);
             EXPECT_EQ(o.MainPhoneCaption, old.MainPhoneCaption);
         }},
        {"question 61 only",
         [](TFmContactOptions& f) {
             f.pgcClient->setCurrentWidget(f.tsMK66);
             // Row 60 is question 61; checking MK60 and MK62 as well would catch a shift by one
             // row.
             EditCaption(f.gtvContactMK66, 60, QStringLiteral("问题61"));
         },
         [](const TContactOptions& o, const TContactOptions& old) {
             EXPECT_EQ(o.MK61, QStringLiteral("问题61"));
             EXPECT_EQ(o.MK60, old.MK60);
             EXPECT_EQ(o.MK62, old.MK62);
         }},
        {"a caption edited to the empty text",
         [](TFmContactOptions& f) {
             f.pgcClient->setCurrentWidget(f.tsContactOptions);
             // An empty text must be stored as empty, not turned back into a default caption.
             EditCaption(f.gtvContactField, RowOf(f.gtvContactField, QStringLiteral("MobilePhone")), QString());
         },
         [](const TContactOptions& o, const TContactOptions&) { EXPECT_EQ(o.MobilePhoneCaption, QString()); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Taken anew for each case, since earlier cases have already changed the stored options.
        const TContactOptions old = Fresh();
        bool enabled = false;
        WhenOpen([&](TFmContactOptions& form) {
            c.Edit(form);
            // Read before the click, because the dialog closes on OK and a disabled button would
            // ignore the click.
            enabled = form.btnOk->isEnabled();
            QTest::mouseClick(form.btnOk, Qt::LeftButton);
        });
        EXPECT_TRUE(TFmContactOptions::ShowForm(nullptr));
        EXPECT_TRUE(enabled);
        // The same check runs on the global object and on a fresh load, so memory and tables must
        // both hold the change.
        c.Check(*gContactOptions, old);
        c.Check(Fresh(), old);
    }
    // One caption row each, whatever was saved.
    EXPECT_EQ(Stored().filter(QStringLiteral("微博")).size(), 1);
}

// The first OK fails in the database and leaves the dialog open; once the cause is gone, a second
// OK in the same dialog succeeds.
TEST_F(ContactOptionsDialog, AFailedSaveIsShownAndKeepsTheDialogOpen)
{
    // The trigger aborts each update of ContactDisplay with the text 'disk full', which the
    // message box must pass on.
    Config()->SQLExce(QStringLiteral("CREATE TRIGGER FailDisplay BEFORE UPDATE ON ContactDisplay "
                                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    TScopedMessageBoxes boxes;
    // The answer is queued beforehand, as the box comes up inside the click on OK.
    boxes.Boxes.PushAnswer(idOK);
    bool open = false;
    WhenOpen([&](TFmContactOptions& form) {
        form.pgcClient->setCurrentWidget(form.tsContactOptions);
        EditCaption(form.gtvContactField, 0, QStringLiteral("x"));
        QTest::mouseClick(form.btnOk, Qt::LeftButton);
        // Noted between the two clicks, because the second one closes the dialog.
        open = form.isVisible();
        // After the failed save the new caption is still in the global object and in the grid, so
        // the user need not type it again.
        EXPECT_EQ(gContactOptions->PersonEmailCaption, QStringLiteral("x"));
        EXPECT_EQ(form.gtvContactField->item(0, 2)->text(), QStringLiteral("x"));
        // Without this the second OK would fail too and ShowForm would not return.
        Config()->SQLExce(QStringLiteral("DROP TRIGGER FailDisplay"));
        QTest::mouseClick(form.btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(TFmContactOptions::ShowForm(nullptr));
    EXPECT_TRUE(open);
    // An assertion, so that first() below is not called on an empty list.
    ASSERT_EQ(boxes.Boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Boxes.Texts().first().contains(QStringLiteral("disk full")));
    EXPECT_EQ(Fresh().PersonEmailCaption, QStringLiteral("x"));
}

// Checks both ways into the dialog: the hook given to the main window and the one used by the
// category tree.
TEST_F(ContactOptionsDialog, OpenedByTheMainWindowAndTheCategoryTree)
{
    // The hooks are global to the program, so the old value is kept and put back at the end.
    const auto savedCategoryHook = ContactCategoryHooks().ShowContactOptions;
    const size_t hooksBefore = ProgramHooks().MainFormHooks.size();
    RegisterContactOptionsWindows();
    ASSERT_EQ(ProgramHooks().MainFormHooks.size(), hooksBefore + 1);
    TMainFormHooks hooks;
    // Calls the newly added registration by hand on an empty hook set, which it must fill with the
    // dialog opener.
    ProgramHooks().MainFormHooks.back()(hooks, *Center);
    ASSERT_TRUE(hooks.ContactOptionsDialog);
    ASSERT_TRUE(ContactCategoryHooks().ShowContactOptions);
    int opened = 0;
    // The first pass opens the dialog through the main window's hook, the second through the
    // category tree's.
    for (int i = 0; i < 2; ++i) {
        WhenOpen([&](TFmContactOptions& form) {
            ++opened;
            QTest::mouseClick(form.btnCancel, Qt::LeftButton);
        });
        if (i == 0)
            hooks.ContactOptionsDialog();
        else
            ContactCategoryHooks().ShowContactOptions(nullptr);
    }
    EXPECT_EQ(opened, 2);
    // Takes the added registration off again, so later tests find the list at its former length.
    ProgramHooks().MainFormHooks.pop_back();
    ContactCategoryHooks().ShowContactOptions = savedCategoryHook;
}

TEST_F(ContactOptionsDialog, Screens)
{
    SetChineseTexts();
    TFmContactOptions form;
    // The names follow the order of the tabs: page 0 is the tags page and page 4 the 66 questions.
    const char* names[] = {"contact-options-tags.png", "contact-options-circles.png", "contact-options-task-contacts.png",
                           "contact-options-fields.png", "contact-options-mk66.png"};
    for (int page = 0; page < 5; ++page) {
        form.pgcClient->setCurrentIndex(page);
        TestSupport::CheckLooks(&form, QLatin1String(names[page]));
    }
}
