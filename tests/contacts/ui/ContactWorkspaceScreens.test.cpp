// The contacts workspace with each filter pane in front, the list grouped
// by star and by company, the task pane open with coloured rows, and the
// views menu: how they look (LooksCheck.h); pictures when
// DAYMARK_SCREENS_DIR names a folder (tools/screens.sh).
#include "ContactWorkspaceFixture.h"

#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.ContactTaskView.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"

#include "TestSupport.h"

#include "LooksCheck.h"

#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>

using namespace ContactWorkspaceTest;

namespace {

// Fills a contacts database with a few categories, contacts and tasks, then walks the workspace
// window through its views and panes and hands each state to CheckLooks under its own picture
// name. SetUp seeds the rows before any form exists, Open builds and shows the form over them, and
// the test clicks the form's own controls between pictures. The one form is shared by the whole
// walk, so a picture also shows what the earlier steps left behind, and moving a step changes the
// later pictures.
class ContactWorkspaceScreens : public TContactWorkspaceTest {
protected:
    void SetUp() override
    {
        TContactWorkspaceTest::SetUp();
        SetChineseTexts();
        SeedCategory(QStringLiteral("C1"), QVariant(), 1, QStringLiteral("客户"));
        SeedCategory(QStringLiteral("C11"), QStringLiteral("C1"), 1, QStringLiteral("重点客户"));
        SeedCategory(QStringLiteral("C2"), QVariant(), 2, QStringLiteral("朋友"));
        SeedCategory(QStringLiteral("L1"), QVariant(), 1, QStringLiteral("家人"), false);
        // Links every contact to C1, so choosing that category leaves all four in the list. Sex is
        // derived from the star: 5 gives 5 % 2 + 1 = 2, and 4 gives 1.
        const auto contact = [this](const char* key, const char* name, const char* company, int star, const char* tag,
                                    const char* mobile) {
            SeedContact(QLatin1String(key), {{QStringLiteral("FullName"), QString::fromUtf8(name)},
                                             {QStringLiteral("Company"), QString::fromUtf8(company)},
                                             {QStringLiteral("JobTitle"), QStringLiteral("经理")},
                                             {QStringLiteral("Star"), star},
                                             {QStringLiteral("Tag"), QString::fromUtf8(tag)},
                                             {QStringLiteral("MobilePhone"), QLatin1String(mobile)},
                                             {QStringLiteral("Sex"), star % 2 + 1},
                                             {QStringLiteral("HomeProvince"), QStringLiteral("广东省")},
                                             {QStringLiteral("HomeCity"), QStringLiteral("广州市")}});
            SeedCategoryLink(QStringLiteral("K") + QLatin1String(key), QLatin1String(key), QStringLiteral("C1"));
        };
        // The first two share a company and the stars 5, 3, 4 and 1 all differ, so the two
        // groupings look different. The last has no company or tag, and its name holds markup
        // characters.
        contact("A", "张三", "广州某某科技有限公司", 5, "VIP", "13800000001");
        contact("B", "李四", "广州某某科技有限公司", 3, "VIP", "13800000002");
        contact("C", "王五", "深圳创新设计工作室", 4, "同学", "13800000003");
        contact("D", "赵六 <b>", "", 1, "", "13800000004");
        // One day either side of now, so the tasks keep the same relation to the current time
        // whenever the test runs.
        const qint64 past = NowSeconds() - 86400;
        const qint64 future = NowSeconds() + 86400;
        // Every task hangs on contact A, which is why the test selects that contact before it
        // looks at the task pane.
        const auto task = [&](const char* key, const char* subject, int kind, int status, const QVariant& start,
                              const QVariant& end) {
            SeedTask(QLatin1String(key), {{QStringLiteral("Subject"), QString::fromUtf8(subject)},
                                          {QStringLiteral("GTDType"), kind},
                                          {QStringLiteral("Status"), status},
                                          {QStringLiteral("CompletedPercent"), status == 5 ? 100 : 40},
                                          {QStringLiteral("StartDT"), start},
                                          {QStringLiteral("EndDT"), end},
                                          {QStringLiteral("ConnectContactID"), QStringLiteral("A")}});
        };
        task("T1", "电话回访张三", 10, 1, past, QVariant());
        task("T2", "准备报价单", 6, 2, past, future);
        task("T3", "签订合同", 6, 5, past, past);
        task("T4", "年度合作项目", 2, 2, past, future);
        Categories().Load();
        // Set before the form is built, so the first picture has the star grouping without a
        // click.
        Unvisible->SetContactView(cntStar);
        Icons = std::make_unique<TDMIcon>(DialogOptions);
    }
    void TearDown() override
    {
        // The form goes first, while the icons and the base fixture's data still exist.
        Form.reset();
        Icons.reset();
        TContactWorkspaceTest::TearDown();
        // The texts go back to the defaults the next test expects.
        cxClearResourceStrings();
    }
    // The fixed size keeps the layout equal between runs. The reference is good until the next
    // call or TearDown, since both replace or drop the form.
    TFmContact& Open()
    {
        Form = std::make_unique<TFmContact>();
        Form->resize(1100, 640);
        Form->ActivatePage();
        Form->LoadInitData();
        Form->LeftShow();
        Form->show();
        return *Form;
    }
    // Declared before Icons, which is built from it, and so destroyed after it.
    TMemoryDialogOptions DialogOptions;
    std::unique_ptr<TDMIcon> Icons;
    std::unique_ptr<TFmContact> Form;
};

TEST_F(ContactWorkspaceScreens, PanesViewsAndTaskPane)
{
    General->SetSelectedContactCategoryID(QStringLiteral("C1"));
    Open();
    TestSupport::CheckLooks(Form.get(), QStringLiteral("contact-star-view.png"));
    // File names by pane index: there must be one for each index below cpCount, in the order of
    // btnPanes.
    const char* names[] = {"category", "tag", "company", "jobtitle", "star", "address", "connectlist"};
    for (int p = 0; p < TFmContact::cpCount; ++p) {
        Form->btnPanes[size_t(p)]->click();
        TestSupport::CheckLooks(Form.get(), QStringLiteral("contact-pane-%1.png").arg(QLatin1String(names[p])));
    }
    Form->btnPanes[TFmContact::cpCategory]->click();
    Form->brbViewCompany->trigger();
    TestSupport::CheckLooks(Form.get(), QStringLiteral("contact-company-view.png"));
    // Back to the star grouping, because the row lookup below counts on the order of the star
    // groups.
    Form->brbViewStar->trigger();
    Form->FamContact()->SetTaskPaneOpen(true);
    // 张三, the contact with tasks.
    TFamContact* grid = Form->FamContact();
    QAbstractItemModel* model = grid->gtvTable->model();
    // Top-level rows are groups and the contacts are their children. Five is the highest star
    // seeded, so the last group's first child is the wanted contact.
    const QModelIndex lastGroup = model->index(model->rowCount() - 1, 0);
    grid->gtvTable->setCurrentIndex(model->index(0, 0, lastGroup));
    // Making a cell current can scroll the table sideways, so the picture is brought back to the
    // first column.
    grid->gtvTable->horizontalScrollBar()->setValue(0);
    TestSupport::CheckLooks(Form.get(), QStringLiteral("contact-task-pane.png"));
    QMenu* views = Form->bsiView->menu();
    // popup returns at once, where exec would wait for a choice, so the open menu can be looked at
    // here.
    views->popup(Form->bsiView->mapToGlobal(QPoint(0, Form->bsiView->height())));
    TestSupport::CheckLooks(views, QStringLiteral("contact-views-menu.png"));
    views->hide();
}

} // namespace
