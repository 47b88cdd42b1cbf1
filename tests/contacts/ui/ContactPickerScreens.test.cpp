// Pictures of the contact picker during a search with chosen contacts, of
// the contacts tab inside a task editor and of the contact-record editor on
// each of its four pages: how they look (LooksCheck.h); pictures when
// DAYMARK_SCREENS_DIR names a folder (tools/screens.sh).
#include "ContactWorkspaceFixture.h"

#include "contacts/ui/Form.ConnectListEdit.h"
#include "contacts/ui/Form.SelectContact.h"
#include "contacts/ui/Frame.TaskContactView.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/MessageBoxes.h"
#include "tasks/ui/TaskContactPage.h"

#include "TestSupport.h"

#include "LooksCheck.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

using namespace ContactWorkspaceTest;

namespace {

// Seeds a small address book, two tasks and their links, then opens the picker, a task editor and
// a contact-record editor in turn and hands each to CheckLooks. The set-up also installs Chinese
// texts, icons and the contacts tab for the task editor, which the windows need before they are
// built. The tear-down closes editors that are still open and then removes these again.
class ContactPickerScreens : public TContactWorkspaceTest {
protected:
    void SetUp() override
    {
        TContactWorkspaceTest::SetUp();
        SetChineseTexts();
        Icons = std::make_unique<TDMIcon>(DialogOptions);
        // The task editor gets its contacts page through this factory, so it must be set before an
        // editor opens.
        SetTaskContactPageFactory([](QWidget* parent) { return new TFamTaskContactEdit(parent); });
        SeedCategory(QStringLiteral("G"), QVariant(), 1, QStringLiteral("客户"));
        SeedCategory(QStringLiteral("H"), QStringLiteral("G"), 1, QStringLiteral("老客户"));
        Categories().Load();
        struct TPerson {
            const char* Key;
            const char* Name;
            const char* Company;
            const char* Phone;
            bool Cloud;
        };
        // Three of the five names contain 张, and one of those, E, is local, so a search for it
        // brings up both accounts.
        const TPerson people[] = {{"A", "张三", "广州某某科技有限公司", "13800000001", true},
                                  {"B", "张伟", "深圳某某贸易公司", "13800000002", true},
                                  {"C", "李四", "北京某某咨询公司", "13800000003", true},
                                  {"D", "王五", "上海某某设计院", "13800000004", true},
                                  {"E", "张小红", "本地联系人", "13800000005", false}};
        for (const TPerson& p : people) {
            SeedContact(QLatin1String(p.Key), {{QStringLiteral("FullName"), QString::fromUtf8(p.Name)},
                                               {QStringLiteral("Company"), QString::fromUtf8(p.Company)},
                                               {QStringLiteral("JobTitle"), QString::fromUtf8("经理")},
                                               {QStringLiteral("MobilePhone"), QLatin1String(p.Phone)}},
                        p.Cloud);
            // G is a cloud category, so the local contact gets no link to it.
            if (p.Cloud)
                SeedCategoryLink(QStringLiteral("K") + QLatin1String(p.Key), QLatin1String(p.Key), QStringLiteral("G"));
        }
        SeedTask(QStringLiteral("T"), {{QStringLiteral("Subject"), QString::fromUtf8("季度回访客户")}});
        // One link carries a role text and the next has none, so the contacts tab is pictured with
        // both kinds of row.
        SeedLink(QStringLiteral("L1"), QStringLiteral("T"), QStringLiteral("A"), 0, QString::fromUtf8("决策人"));
        SeedLink(QStringLiteral("L2"), QStringLiteral("T"), QStringLiteral("C"));
        // This task names contact A in ConnectContactID and is the one opened in the record
        // editor. Its times count back from now: created two hours ago (7200 seconds), started one
        // hour ago (3600).
        SeedTask(QStringLiteral("R"), {{QStringLiteral("GTDType"), 10},
                                       {QStringLiteral("ConnectContactID"), QStringLiteral("A")},
                                       {QStringLiteral("Subject"), QString::fromUtf8("电话回访: 确认报价")},
                                       {QStringLiteral("Status"), 2},
                                       {QStringLiteral("CompletedPercent"), 30},
                                       {QStringLiteral("StartDT"), NowSeconds() - 3600},
                                       {QStringLiteral("CreateDT"), NowSeconds() - 7200},
                                       {QStringLiteral("UpdateDT"), NowSeconds() - 3600}});
        SeedLink(QStringLiteral("L3"), QStringLiteral("R"), QStringLiteral("A"));
    }
    void TearDown() override
    {
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms()) {
            // An editor that a test has already closed is skipped, so no answer is queued for a
            // question that will not come.
            if (!editor->isVisible())
                continue;
            // Closing may ask whether to save; the No has to be waiting before close is called.
            Boxes.Boxes.PushAnswer(idNo);
            editor->close();
        }
        SetTaskContactPageFactory({});
        // The icons go only after the editors have been closed.
        Icons.reset();
        cxClearResourceStrings();
        TContactWorkspaceTest::TearDown();
    }
    // Loads the task into an edit buffer that the caller hands on to the editor. EXPECT is used
    // because a gtest ASSERT cannot stand in a function that returns a value.
    std::unique_ptr<TFormMgrTaskEdit> Buffer(const QString& key)
    {
        auto edit = std::make_unique<TFormMgrTaskEdit>();
        EXPECT_TRUE(edit->GetTaskEdit(true, key));
        return edit;
    }
    // Declared before Icons, which is built on it: members are destroyed in reverse order, so the
    // options outlive the icons.
    TMemoryDialogOptions DialogOptions;
    std::unique_ptr<TDMIcon> Icons;
};

TEST_F(ContactPickerScreens, PickerTabAndContactRecordEditor)
{
    {
        // The inner block destroys the picker before the task editor opens.
        TFmSelectContact picker;
        picker.Prepare(true, {QStringLiteral("A"), QStringLiteral("C")});
        picker.show();
        picker.btnFind->setText(QStringLiteral("张"));
        // Enter starts the search, so the picture shows results beside the two chosen contacts.
        QTest::keyClick(picker.btnFind, Qt::Key_Return);
        TestSupport::CheckLooks(&picker, QStringLiteral("contact-picker-search.png"));
    }

    // This ShowForm returns at once with the open editor, unlike the picker's, so the test can go
    // on working with it.
    TFmTaskEdit* task = TFmTaskEdit::ShowForm(TTaskEditorKind::Task, Buffer(QStringLiteral("T")));
    ASSERT_TRUE(task);
    task->pgcClient->setCurrentWidget(task->tsContacts);
    TestSupport::CheckLooks(task, QStringLiteral("task-edit-contacts.png"));
    // Queued first, because the question comes up inside close().
    Boxes.Boxes.PushAnswer(idNo);
    task->close();

    TFmTaskEdit* record = TFmConnectListEdit::ShowForm(Buffer(QStringLiteral("R")));
    ASSERT_TRUE(record);
    // The names follow the tab order and the loop runs over every tab, so a new tab in the editor
    // needs a name here too.
    const char* pages[] = {"properties", "summary", "contacts", "attachments"};
    for (int i = 0; i < record->pgcClient->count(); ++i) {
        record->pgcClient->setCurrentIndex(i);
        TestSupport::CheckLooks(record, QStringLiteral("connect-record-%1.png").arg(QLatin1String(pages[i])));
    }
}

} // namespace
