// The contact import wizard over the real widgets: a GBK file chosen
// through the file-dialog seam, its preview, the mapping, the run and its
// report; Esc during a run; pictures of the pages under Xvfb.
#include "ContactModelFixture.h"

#include "contacts/store/ContactOptions.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/Form.ImportContact.h"
#include "contacts/ui/Form.SelectSingleContactCategory.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "core/CodePage.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "forms/FileDialogs.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"

#include "TestSupport.h"

#include "LooksCheck.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace ContactModelFixture;

namespace {

// Drives the import wizard by clicks and checks the rows stored, the message boxes shown and the
// wizard's report. Most tests queue a script with WhenOpen and then call ShowForm, whose event
// loop runs the script on the visible wizard; the two picture tests show a form of their own. File
// choices are queued before the click that uses them, and the category chooser gets its own queued
// script. OpenWizard finds the visible wizard among the top-level windows, and WhenOpen records a
// failure when it gets null.
TFmImportContact* OpenWizard()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TFmImportContact*>(widget); form && form->isVisible())
            return form;
    return nullptr;
}

// Call this before ShowForm: the zero timer fires only when an event loop runs, by which time the
// wizard is up. The script is copied, but what it captures by reference must live until ShowForm
// returns.
void WhenOpen(std::function<void(TFmImportContact&)> script)
{
    QTimer::singleShot(0, [script] {
        TFmImportContact* form = OpenWizard();
        if (!form) {
            ADD_FAILURE() << "no wizard";
            return;
        }
        script(*form);
    });
}

class ImportContactWizard : public TContactModelTest {
protected:
    // Ties the contact options to the center's local configuration and registers the category
    // manager that SeedCategories later asks the center for.
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.ConnectContactOptions = [](TDataMgrCenter& center) { ConnectContactOptions(center.LocalConfig()); };
        hooks.DisconnectContactOptions = [] { DisconnectContactOptions(); };
        hooks.Factories[dmContactCategory] = &TDataMgrContactCategory::Factory;
    }
    // The tests compare captions and messages in Chinese, so those texts are set here. From here
    // on the wizard's file dialog takes its answers from Dialogs.
    void SetUp() override
    {
        TContactModelTest::SetUp();
        SetChineseTexts();
        SetFileDialogs(&Dialogs);
    }
    void TearDown() override
    {
        // Dialogs is a member of this fixture, so the pointer to it is withdrawn before the
        // fixture dies.
        SetFileDialogs(nullptr);
        TContactModelTest::TearDown();
        cxClearResourceStrings();
    }
    // Writes the bytes as given, so the encoding is the caller's business. Each call replaces the
    // same contacts.csv, and the file is closed on return, before the wizard reads it.
    QString Write(const QByteArray& bytes)
    {
        const QString name = Home.filePath(QStringLiteral("contacts.csv"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return name;
    }
    // Meant for queries that give one number: it takes the first column of the row and stays 0 if
    // no row comes.
    int Count(const QString& sql, bool cloud)
    {
        int n = 0;
        Db(cloud).SQLStream(sql, {}, [&n](Platform::TSqlStatement& st) { n = int(st.ColumnInt64(0)); });
        return n;
    }
    // 姓名,公司,职务,手机,籍贯 in GBK, then the lines.
    static QByteArray GbkFile(int lines)
    {
        QString text = QStringLiteral("姓名,公司,职务,手机,籍贯\r\n");
        for (int i = 1; i <= lines; ++i)
            text += QStringLiteral("张%1,某某公司,经理,1380000%2,北京\r\n").arg(i).arg(i, 4, 10, QLatin1Char('0'));
        // GB18030 contains GBK, and it is the name the wizard shows for the file's encoding.
        return ToGB18030(text);
    }
    // Makes a root category, ParentID being null, in the database of the account that the flag
    // picks.
    void SeedCategory(const QString& key, const QString& subject, bool cloud)
    {
        SeedRow(QStringLiteral("ContactCategory"),
                {{QStringLiteral("ContactCategoryID"), key},
                 {QStringLiteral("Subject"), subject},
                 {QStringLiteral("ParentID"), QVariant()},
                 {QStringLiteral("OrderIndex"), 1},
                 {QStringLiteral("DeleteFlag"), 0},
                 {QStringLiteral("CreateDT"), OldStamp},
                 {QStringLiteral("UpdateDT"), OldStamp},
                 {QStringLiteral("ClientModify"), 0}},
                cloud);
    }
    // Seeds one category per account and loads the category model.
    void SeedCategories()
    {
        SeedCategory(QStringLiteral("CC"), QStringLiteral("客户"), true);
        SeedCategory(QStringLiteral("LC"), QStringLiteral("本地朋友"), false);
        // Loaded after both rows are in, so that the chooser's tree can show them.
        Center->DataMgr<TDataMgrContactCategory>(dmContactCategory)->Load();
    }
    // Clicks the category box's button; the single chooser that opens
    // selects key (which must be among the account's nodes, while the
    // other account's key must not be) and is closed with OK.
    static void ChooseCategory(TFmImportContact& f, bool cloud, const QString& key, const QString& otherKey)
    {
        // Queued before the click, because the click does not return until the chooser is closed.
        // The values are captured by copy.
        QTimer::singleShot(0, [=] {
            TFmSelectSingleContactCategory* chooser = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* form = dynamic_cast<TFmSelectSingleContactCategory*>(widget); form && form->isVisible())
                    chooser = form;
            if (!chooser) {
                ADD_FAILURE() << "no chooser";
                return;
            }
            TFamContactCategory& tree = *chooser->FFamContactCategory;
            EXPECT_FALSE(tree.NodeOf(!cloud, otherKey)) << "the other account shows";
            QTreeWidgetItem* node = tree.NodeOf(cloud, key);
            if (!node) {
                ADD_FAILURE() << "no node " << key.toStdString();
                // Cancel closes the chooser on this path too, so the click that opened it can
                // return and the test can go on to report.
                chooser->btnCancel->click();
                return;
            }
            tree.tvContactCategory->setCurrentItem(node);
            chooser->btnOk->click();
        });
        QTest::mouseClick(f.bteLinkmanTypeButton, Qt::LeftButton);
    }
    TScriptedFileDialogs Dialogs;
};

} // namespace

TEST_F(ImportContactWizard, AGbkFileFromChoiceToStoredRows)
{
    Dialogs.PushAnswer({Write(GbkFile(9))});
    TScopedMessageBoxes boxes;
    // Two boxes are expected: the message for Next without a mapping, and the summary at the end
    // of the run.
    boxes.Boxes.PushAnswer(idOK);
    boxes.Boxes.PushAnswer(idOK);
    WhenOpen([&](TFmImportContact& f) {
        EXPECT_EQ(f.PageIndex(), 0);
        EXPECT_FALSE(f.btnNext->isEnabled());
        QTest::mouseClick(f.btnSelFileButton, Qt::LeftButton);
        EXPECT_EQ(f.lblEncoding->text(), QStringLiteral("GB18030"));
        EXPECT_EQ(f.tvPreview->columnCount(), 5);
        // Nine lines are in the file but the preview shows five, the first of them being the line
        // after the header.
        EXPECT_EQ(f.tvPreview->rowCount(), 5);
        EXPECT_EQ(f.tvPreview->item(0, 0)->text(), QStringLiteral("张1"));
        EXPECT_TRUE(f.btnNext->isEnabled());
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        ASSERT_EQ(f.PageIndex(), 1);
        // Next without any mapping shows its message and stays.
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        EXPECT_EQ(f.PageIndex(), 1);
        QTest::mouseClick(f.btnAutoParentship, Qt::LeftButton);
        // Fields are numbered from 1 here while Mapping counts from 0. The value is the source
        // column, or -1 when the field has none: column(34) reads entry 33 and gives 2, the third
        // column of the file.
        const auto column = [&](int number) { return f.Mapping()[size_t(number - 1)]; };
        EXPECT_EQ(column(1), 0);
        EXPECT_EQ(column(32), 1);
        EXPECT_EQ(column(34), 2);
        EXPECT_EQ(column(58), 3);
        EXPECT_EQ(column(4), 4); // 籍贯
        // This list holds only the columns not yet mapped, so it is empty once all five have a
        // field.
        EXPECT_EQ(f.lvSrc->topLevelItemCount(), 0);
        // Position dropped back on the columns, then on Department.
        f.DropTargetOnColumns(33, -1);
        EXPECT_EQ(column(34), -1);
        ASSERT_EQ(f.lvSrc->topLevelItemCount(), 1);
        EXPECT_EQ(f.lvSrc->topLevelItem(0)->text(0), QStringLiteral("职务"));
        // The first argument is the row in the list of free columns, the second the field counted
        // from 0, so 32 is field 33.
        f.DropColumnOnTarget(0, 32);
        EXPECT_EQ(column(33), 2);
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        ASSERT_EQ(f.PageIndex(), 2);
        f.cbbUser->setCurrentIndex(1); // the local account
        // Esc during the run leaves the window open.
        f.btnStart->click();
    });
    // The script never clicks Close: a run that reaches its end closes the wizard by itself, and
    // the result is true.
    EXPECT_TRUE(TFmImportContact::ShowForm(nullptr));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain"), false), 9);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain"), true), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain WHERE Company = '某某公司'"), false), 9);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactAuxiliary WHERE NativePlace = '北京'"), false), 9);
    // The title column was moved by hand, so finding its text under Department shows that the run
    // used the changed mapping and not the automatic one.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain WHERE Department = '经理'"), false), 9);
    ASSERT_FALSE(boxes.Boxes.Texts().isEmpty());
    EXPECT_TRUE(boxes.Boxes.Texts().last().contains(QStringLiteral("新建 9 个人脉"))) << boxes.Boxes.Texts().last().toStdString();
}

// Page 3: the category comes from the single chooser of the chosen
// account; changing the account clears it. Chosen for the cloud account
// and the account then changed: no link anywhere. Chosen again for the
// local account: one link per imported contact there.
TEST_F(ImportContactWizard, TheCategoryThroughTheChooserFollowsTheAccount)
{
    SeedCategories();
    // The first pass leaves the category empty after the account changes; the second chooses one
    // again for the new account.
    for (const bool chooseAgain : {false, true}) {
        Dialogs.PushAnswer({Write(GbkFile(3))});
        TScopedMessageBoxes boxes;
        boxes.Boxes.PushAnswer(idOK);
        boxes.Boxes.PushAnswer(idOK);
        WhenOpen([&](TFmImportContact& f) {
            QTest::mouseClick(f.btnSelFileButton, Qt::LeftButton);
            QTest::mouseClick(f.btnNext, Qt::LeftButton);
            QTest::mouseClick(f.btnAutoParentship, Qt::LeftButton);
            QTest::mouseClick(f.btnNext, Qt::LeftButton);
            ASSERT_EQ(f.PageIndex(), 2);
            f.cbbUser->setCurrentIndex(0); // the cloud account
            ChooseCategory(f, true, QStringLiteral("CC"), QStringLiteral("LC"));
            EXPECT_EQ(f.bteLinkmanType->text(), QStringLiteral("客户"));
            f.cbbUser->setCurrentIndex(1); // the local account
            EXPECT_TRUE(f.bteLinkmanType->text().isEmpty());
            if (chooseAgain) {
                ChooseCategory(f, false, QStringLiteral("LC"), QStringLiteral("CC"));
                EXPECT_EQ(f.bteLinkmanType->text(), QStringLiteral("本地朋友"));
            }
            // The click returns only when the run is over, so the label below is read in its final
            // state.
            f.btnStart->click();
            // The label counts the lines after the header.
            EXPECT_EQ(f.lblProgress->text(), QStringLiteral("3/3"));
        });
        EXPECT_TRUE(TFmImportContact::ShowForm(nullptr));
        // Both passes import the same three lines into the same database and the count stays 3, so
        // the second pass adds no second set of contacts.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain"), false), 3) << chooseAgain;
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain"), true), 0) << chooseAgain;
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactCategoryLink"), true), 0) << chooseAgain;
        // Counts first the live links that point to LC and to a contact that exists, then all
        // links without a condition. Equal numbers mean that no stray or deleted link was left
        // beside the good ones.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactCategoryLink WHERE ContactCategoryID = 'LC' AND "
                                       "DeleteFlag = 0 AND ContactID IN (SELECT ContactID FROM ContactMain)"),
                        false),
                  chooseAgain ? 3 : 0);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactCategoryLink"), false), chooseAgain ? 3 : 0);
    }
}

TEST_F(ImportContactWizard, EscapeDuringARunDoesNothingAndCloseStopsIt)
{
    // Long enough that the run is still going when the timer below fires.
    Dialogs.PushAnswer({Write(GbkFile(40000))});
    TScopedMessageBoxes boxes;
    for (int i = 0; i < 4; ++i)
        boxes.Boxes.PushAnswer(idOK);
    // Taken down while the run goes and checked after ShowForm, when the window itself has closed.
    bool openAfterEscape = false, closeReadStop = false, startDisabled = false;
    WhenOpen([&](TFmImportContact& f) {
        QTest::mouseClick(f.btnSelFileButton, Qt::LeftButton);
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        QTest::mouseClick(f.btnAutoParentship, Qt::LeftButton);
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        ASSERT_EQ(f.PageIndex(), 2);
        // Runs inside the run's progress.
        QTimer::singleShot(1, &f, [&] {
            // Start's click has not returned yet: this is called from the events the run lets
            // through. Neither Escape nor close() may hide the window now.
            EXPECT_TRUE(f.Running());
            QTest::keyClick(&f, Qt::Key_Escape);
            f.close();
            openAfterEscape = f.isVisible();
            closeReadStop = f.btnClose->text() == QStringLiteral("停止");
            startDisabled = !f.btnStart->isEnabled() && !f.btnPrev->isEnabled();
            // The same button has two jobs. During a run it reads "停止" and stops it; after the run
            // it closes the window, as the last click of the outer script does.
            QTest::mouseClick(f.btnClose, Qt::LeftButton);
        });
        f.btnStart->click();
        // Unlike a finished run, a stopped one leaves the wizard open with Start enabled again.
        EXPECT_TRUE(f.Report().Stopped);
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.btnStart->isEnabled());
        QTest::mouseClick(f.btnClose, Qt::LeftButton);
    });
    // The result is true although the run was stopped, whereas the tests that close the wizard
    // before any run expect false.
    EXPECT_TRUE(TFmImportContact::ShowForm(nullptr));
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(closeReadStop);
    EXPECT_TRUE(startDisabled);
    // The script leaves the account box alone, and the rows are looked for in the cloud account.
    // Those stored before the stop stay, so the count lies strictly between nothing and the whole
    // file.
    const int stored = Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain"), true);
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 40000);
}

TEST_F(ImportContactWizard, AFileTheReaderRefusesStaysOnTheFirstPage)
{
    // The second line opens a quoted field that never closes. Its 2 * 1024 * 1024 = 2097152
    // characters pass the limit of 1048576 named in the message, which also gives the line where
    // the field stands.
    QByteArray bytes = "Name,Comment\r\na,\"";
    bytes += QByteArray(2 * 1024 * 1024, 'x');
    Dialogs.PushAnswer({Write(bytes)});
    TScopedMessageBoxes boxes;
    boxes.Boxes.PushAnswer(idOK);
    boxes.Boxes.PushAnswer(idOK);
    WhenOpen([&](TFmImportContact& f) {
        QTest::mouseClick(f.btnSelFileButton, Qt::LeftButton);
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        // The file is refused when Next is clicked, and the page does not change.
        EXPECT_EQ(f.PageIndex(), 0);
        QTest::mouseClick(f.btnClose, Qt::LeftButton);
    });
    EXPECT_FALSE(TFmImportContact::ShowForm(nullptr));
    ASSERT_FALSE(boxes.Boxes.Asked.isEmpty());
    EXPECT_EQ(boxes.Boxes.Asked.last().Icon, TMsgIcon::Error);
    EXPECT_EQ(boxes.Boxes.Texts().last(),
              QStringLiteral("文件“%1”第2行：字段超过了1048576个字符").arg(Home.filePath(QStringLiteral("contacts.csv"))));
}

// An empty file is refused in Chinese, the box emptied and Next disabled
// until another file is chosen; the option-caption fields map by their
// English captions too; without 姓名 mapped, Next shows the message and
// stays.
TEST_F(ImportContactWizard, AnEmptyFileIsRefusedEnglishCaptionsMapAndTheNameIsRequired)
{
    // Opened for writing and closed at the end of the block, which leaves a file that exists with
    // no bytes.
    const QString empty = Home.filePath(QStringLiteral("empty.csv"));
    {
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Answers are used in order: the first click on the file button gets the empty file, the
    // second the English one.
    Dialogs.PushAnswer({empty});
    Dialogs.PushAnswer({Write("Person Email,Company Phone,Standby Phone,Home Phone2,Business Phone2,Other Email,"
                              "Company Fax,Name\r\na@b.c,1,2,3,4,o@b.c,5,Ann\r\n")});
    TScopedMessageBoxes boxes;
    WhenOpen([&](TFmImportContact& f) {
        QTest::mouseClick(f.btnSelFileButton, Qt::LeftButton);
        // Comparing the whole list also shows that this was the only box so far.
        EXPECT_EQ(boxes.Boxes.Texts(), QStringList{QStringLiteral("文件“%1”内容为空，没有标明各列的第一行").arg(empty)});
        EXPECT_EQ(boxes.Boxes.Asked.first().Icon, TMsgIcon::Error);
        EXPECT_TRUE(f.btnSelFile->text().isEmpty());
        EXPECT_FALSE(f.btnNext->isEnabled());
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        EXPECT_EQ(f.PageIndex(), 0);

        QTest::mouseClick(f.btnSelFileButton, Qt::LeftButton);
        ASSERT_TRUE(f.btnNext->isEnabled());
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        ASSERT_EQ(f.PageIndex(), 1);
        QTest::mouseClick(f.btnAutoParentship, Qt::LeftButton);
        const auto column = [&](int number) { return f.Mapping()[size_t(number - 1)]; };
        // The fields are in another order than the columns, so these matches can only come from
        // the captions, not from the position. Standby Phone, the third column, lands on field 61.
        EXPECT_EQ(column(62), 0); // PersonEmail
        EXPECT_EQ(column(54), 1); // CompanyPhone
        EXPECT_EQ(column(61), 2); // MainPhone
        EXPECT_EQ(column(56), 3); // HomePhone2
        EXPECT_EQ(column(52), 4); // BusinessPhone2
        EXPECT_EQ(column(64), 5); // OtherEmail
        EXPECT_EQ(column(53), 6); // CompanyFax
        EXPECT_EQ(column(1), 7);
        // 姓名 given back to the columns: Next refuses with the message.
        f.DropTargetOnColumns(0, -1);
        // Remembered so that the check below counts just the box that this one click brings up.
        const qsizetype asked = boxes.Boxes.Asked.size();
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        EXPECT_EQ(f.PageIndex(), 1);
        ASSERT_EQ(boxes.Boxes.Asked.size(), asked + 1);
        EXPECT_EQ(boxes.Boxes.Texts().last(), QStringLiteral("请设置字段的对应关系"));
        // All eight columns had been mapped, so the one given back is alone in the list and the
        // row works out to 0. Mapping it again lets Next pass.
        f.DropColumnOnTarget(f.lvSrc->topLevelItemCount() - 1, 0);
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        EXPECT_EQ(f.PageIndex(), 2);
        QTest::mouseClick(f.btnClose, Qt::LeftButton);
    });
    EXPECT_FALSE(TFmImportContact::ShowForm(nullptr));
}

// A file with no line naming a column (blank lines only, blanks and TABs,
// CR LF, a byte-order mark and nothing else, separators only) is refused on
// the first page as an empty file is: no nameless column reaches the
// mapping page.
TEST_F(ImportContactWizard, AFileWithNoLineNamingAColumnIsRefusedAsAnEmptyFile)
{
    // The UTF-16 case states its length, 12 bytes, because the text holds zero bytes and would
    // otherwise end at the first of them. The cases cover ordinary, full-width and encoded blanks
    // as well as bare separators.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"blank lines", "\n\n\n"},
        {"CR LF lines", "\r\n\r\n\r\n"},
        {"blanks and TABs", "   \r\n\t \t\r\n  \n"},
        {"full-width blanks", QStringLiteral("\u3000\u3000\r\n\u3000\r\n").toUtf8()},
        {"a byte-order mark only", "\xEF\xBB\xBF"},
        {"a byte-order mark and blank lines", "\xEF\xBB\xBF\r\n \r\n"},
        {"UTF-16 blank lines", QByteArray("\xFF\xFE\r\0\n\0 \0\r\0\n\0", 12)},
        {"separators only", ",,,\r\n, ,\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Write(c.Bytes);
        Dialogs.PushAnswer({file});
        TScopedMessageBoxes boxes;
        // Both start at -1, a value the checks below do not accept, so a script that never ran
        // cannot pass for a refused file.
        int page = -1;
        int columns = -1;
        WhenOpen([&](TFmImportContact& f) {
            QTest::mouseClick(f.btnSelFileButton, Qt::LeftButton);
            EXPECT_TRUE(f.btnSelFile->text().isEmpty());
            EXPECT_FALSE(f.btnNext->isEnabled());
            // Read although the mapping page is never reached: the list behind it must hold no
            // column either.
            columns = f.lvSrc->topLevelItemCount();
            QTest::mouseClick(f.btnNext, Qt::LeftButton);
            page = f.PageIndex();
            QTest::mouseClick(f.btnClose, Qt::LeftButton);
        });
        EXPECT_FALSE(TFmImportContact::ShowForm(nullptr));
        EXPECT_EQ(boxes.Boxes.Texts(), QStringList{QStringLiteral("文件“%1”内容为空，没有标明各列的第一行").arg(file)});
        // The check above does not end the test when it fails, and first() needs a list with
        // something in it.
        if (!boxes.Boxes.Asked.isEmpty()) {
            EXPECT_EQ(boxes.Boxes.Asked.first().Icon, TMsgIcon::Error);
        }
        EXPECT_EQ(columns, 0);
        EXPECT_EQ(page, 0);
    }
}

// Blank lines before the header, as spreadsheets and hand-edited files
// have them, are skipped: the header is the first line naming a column,
// its columns map and every line after it is imported (the lines counted
// from the header on), none of the blank lines or the header a contact.
TEST_F(ImportContactWizard, BlankLinesBeforeTheHeaderAreSkipped)
{
    // Two contacts for each case. %1 is replaced in both lines, so the first case imports 张1甲 and
    // 张1乙, and no case meets the names of another.
    const QString lines = QStringLiteral("姓名,公司\r\n%1甲,某某公司\r\n%1乙,某某公司\r\n");
    const struct {
        const char* Name;
        QByteArray Before; // in front of the lines, UTF-8
        bool Utf16 = false;
        bool Tabs = false;
    } cases[] = {
        {"an empty line", "\r\n"},
        {"empty LF lines", "\n\n\n"},
        {"blanks and TABs", "   \r\n\t \t\r\n"},
        {"full-width blanks", QStringLiteral("\u3000\u3000\r\n").toUtf8()},
        {"a byte-order mark then a blank line", "\xEF\xBB\xBF\r\n"},
        {"separators only", ",,,\r\n, ,\r\n"},
        {"UTF-16 with a blank line", "\r\n \r\n", true},
        {"a blank line before TAB-separated names", "\r\n", false, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QStringLiteral("张%1").arg(++index);
        QString text = lines.arg(name);
        if (c.Tabs)
            text.replace(u',', u'\t');
        QByteArray bytes = c.Before;
        if (c.Utf16) {
            // The leading part is kept as UTF-8 in the table, so it is decoded and joined to the
            // lines before both are written as two-byte units. The mark FF FE announces the low
            // byte first.
            const QString all = QString::fromUtf8(bytes) + text;
            bytes = QByteArray("\xFF\xFE", 2) +
                    QByteArray(reinterpret_cast<const char*>(all.utf16()), all.size() * 2);
        } else {
            bytes += text.toUtf8();
        }
        Dialogs.PushAnswer({Write(bytes)});
        TScopedMessageBoxes boxes;
        // One answer for the one box expected, the summary of the run; the size check at the end
        // of the loop holds the wizard to that.
        boxes.Boxes.PushAnswer(idOK);
        QStringList header;
        QString firstName;
        int page = -1;
        WhenOpen([&](TFmImportContact& f) {
            QTest::mouseClick(f.btnSelFileButton, Qt::LeftButton);
            for (int column = 0; column < f.tvPreview->columnCount(); ++column)
                header << f.tvPreview->horizontalHeaderItem(column)->text();
            // Without a first cell the name stays empty, and the comparison below fails instead of
            // reading through a null item.
            if (f.tvPreview->rowCount() > 0 && f.tvPreview->item(0, 0))
                firstName = f.tvPreview->item(0, 0)->text();
            QTest::mouseClick(f.btnNext, Qt::LeftButton);
            QTest::mouseClick(f.btnAutoParentship, Qt::LeftButton);
            QTest::mouseClick(f.btnNext, Qt::LeftButton);
            page = f.PageIndex();
            // If the wizard did not get to the last page there will be no run to close it, so it
            // is closed here and ShowForm can return.
            if (page != 2) {
                QTest::mouseClick(f.btnClose, Qt::LeftButton);
                return;
            }
            f.cbbUser->setCurrentIndex(1); // the local account
            f.btnStart->click();
            // Only the two lines after the header count, not the blank ones before it.
            EXPECT_EQ(f.lblProgress->text(), QStringLiteral("2/2"));
        });
        EXPECT_TRUE(TFmImportContact::ShowForm(nullptr));
        EXPECT_EQ(header, (QStringList{QStringLiteral("姓名"), QStringLiteral("公司")}));
        EXPECT_EQ(firstName, name + QStringLiteral("甲"));
        EXPECT_EQ(page, 2);
        // The underscore in LIKE stands for exactly one character, so 张1_ matches 张1甲 and 张1乙.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain WHERE FullName LIKE '%1_' AND Company = "
                                       "'某某公司'")
                            .arg(name),
                        false),
                  2);
        // The database is kept from case to case, so the total grows by two each time and is 6
        // after the third. A blank line or a header stored as a contact would push it higher.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain"), false), 2 * index);
        EXPECT_EQ(boxes.Boxes.Texts().size(), 1) << boxes.Boxes.Texts().join(u'|').toStdString();
    }
}

TEST_F(ImportContactWizard, Screens)
{
    Dialogs.PushAnswer({Write(GbkFile(20))});
    // Shown directly and not through ShowForm, so the clicks can follow one another here without a
    // queued script.
    TFmImportContact form;
    form.show();
    QTest::mouseClick(form.btnSelFileButton, Qt::LeftButton);
    TestSupport::CheckLooks(&form, QStringLiteral("import-contact-page1.png"));
    TScopedMessageBoxes boxes;
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    QTest::mouseClick(form.btnAutoParentship, Qt::LeftButton);
    TestSupport::CheckLooks(&form, QStringLiteral("import-contact-page2.png"));
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    TestSupport::CheckLooks(&form, QStringLiteral("import-contact-page3.png"));
}

// Page 3 while a run goes: a category chosen, the progress bar and its
// label, Close reading "停止".
TEST_F(ImportContactWizard, ScreensDuringARun)
{
    SeedCategories();
    Dialogs.PushAnswer({Write(GbkFile(40000))});
    TScopedMessageBoxes boxes;
    for (int i = 0; i < 4; ++i)
        boxes.Boxes.PushAnswer(idOK);
    TFmImportContact form;
    form.show();
    QTest::mouseClick(form.btnSelFileButton, Qt::LeftButton);
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    QTest::mouseClick(form.btnAutoParentship, Qt::LeftButton);
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    ASSERT_EQ(form.PageIndex(), 2);
    form.cbbUser->setCurrentIndex(0);
    ChooseCategory(form, true, QStringLiteral("CC"), QStringLiteral("LC"));
    // Looked at once the bar has moved, then stopped.
    bool shot = false;
    // The bar changes from within the run, so this slot sees the window as it is at work. A value
    // at the minimum is no progress yet and is passed over.
    QObject::connect(form.pbImport, &QProgressBar::valueChanged, &form, [&](int value) {
        if (shot || value <= form.pbImport->minimum())
            return;
        // Set before the picture and the stop, so that further changes of the bar return at once
        // and there is one picture and one click.
        shot = true;
        EXPECT_TRUE(form.Running());
        TestSupport::CheckLooks(&form, QStringLiteral("import-contact-page3-running.png"));
        QTest::mouseClick(form.btnClose, Qt::LeftButton);
    });
    form.btnStart->click();
    // The stop comes only from the slot above, so these two checks together show that the bar
    // moved and that the run ended early because of it.
    EXPECT_TRUE(shot);
    EXPECT_TRUE(form.Report().Stopped);
}
