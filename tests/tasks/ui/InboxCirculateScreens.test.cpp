// Pictures of the recurring-template windows with Chinese texts, for
// review: the template editor's properties page, the recurrence dialog on
// each of its four panels, and the template list in a plain window: how
// they look (LooksCheck.h); pictures when DAYMARK_SCREENS_DIR names a
// folder (tools/screens.sh).
#include "InboxCirculateFixture.h"

#include "forms/DMIcon.h"
#include "forms/GeneralDialogOptions.h"
#include "tasks/ui/Form.TaskCirculateEdit.h"
#include "tasks/ui/Frame.InboxCirculate.h"
#include "tasks/ui/Frame.RemindRule.h"

#include "LooksCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace InboxCirculateFixture;

namespace {

// Seeds three recurring templates, opens the list, the editor and the recurrence dialog over them,
// and hands each shown window to CheckLooks under its own picture name. SetUp builds the option
// and icon objects once the base class has prepared Options. The one test goes from list to editor
// to dialog, because the dialog is loaded from the rule that the editor holds.
class InboxCirculateScreens : public TInboxCirculateWindows {
protected:
    void SetUp() override
    {
        TInboxCirculateWindows::SetUp();
        DialogOptions = std::make_unique<TGeneralDialogOptions>(Options);
        Icons = std::make_unique<TDMIcon>(*DialogOptions);
    }
    void TearDown() override
    {
        // The icons are built from DialogOptions, so they go first, while the options object still
        // exists.
        Icons.reset();
        TInboxCirculateWindows::TearDown();
    }
    void Shot(QWidget* window, const QString& file)
    {
        TestSupport::CheckLooks(window, file);
    }

    std::unique_ptr<TGeneralDialogOptions> DialogOptions;
    std::unique_ptr<TDMIcon> Icons;
};

TEST_F(InboxCirculateScreens, EditorDialogAndList)
{
    // One template for each of the week, month and year rules, each filling just the columns of
    // its rule. The estimate of 90 matches the span from 9:05 to 10:35.
    SeedTemplate(false, QStringLiteral("A"),
                 {{"Subject", "每周例会准备"}, {"StartDT", TimeSeconds(9, 5)}, {"EndDT", TimeSeconds(10, 35)},
                  {"EstimatedTime", 90}, {"Context", "办公室"}, {"Tag", "周报"}, {"Flagging", 1}},
                 {{"CirculateType", 3}, {"Week_Monday", 1}, {"Week_Thursday", 1}});
    SeedTemplate(false, QStringLiteral("B"), {{"Subject", "月度账单"}, {"EstimatedTime", 45}, {"Quadrant", 1}},
                 {{"CirculateType", 4}, {"Month_Day", 25}});
    SeedTemplate(false, QStringLiteral("C"), {{"Subject", "年度体检"}, {"StartDT", TimeSeconds(8, 0)}},
                 {{"CirculateType", 5}, {"Year_Month", 4}, {"Year_Day", 12}});

    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* frame = new TFamInboxCirculate(&host);
    layout->addWidget(frame);
    frame->InitFrameState();
    frame->LoadInboxCirculate(false);
    host.resize(1000, 300);
    Shot(&host, QStringLiteral("inbox-circulate-list.png"));

    std::unique_ptr<TDataMgrBase> task;
    std::unique_ptr<TFormMgrTaskCirculateEdit> rule;
    // Fills both the task and its rule. An ASSERT, since the editor below takes ownership of the
    // two.
    ASSERT_TRUE(Templates().GetTaskEdit(false, QStringLiteral("A"), task, rule));
    TFmTaskEdit* editor = TFmInboxCirculateEdit::ShowForm(
        std::unique_ptr<TFormMgrTaskEdit>(dynamic_cast<TFormMgrTaskEdit*>(task.release())), std::move(rule));
    Shot(editor, QStringLiteral("inbox-circulate-editor-properties.png"));

    TFmTaskCirculateEdit dialog;
    dialog.LoadTaskCirculate(editor->TaskCirculateEdit());
    TFamRemindRule& r = *dialog.FamRule;
    const std::pair<QRadioButton*, const char*> panels[] = {{r.rbDayRemind, "day"},
                                                            {r.rbWeekRemind, "week"},
                                                            {r.rbMonthRemind, "month"},
                                                            {r.rbYearRemind, "year"}};
    for (const auto& [button, name] : panels) {
        // Checking a radio button brings up its panel, so each pass pictures another one; the
        // first is saved as recurrence-dialog-day.png.
        button->setChecked(true);
        Shot(&dialog, QStringLiteral("recurrence-dialog-%1.png").arg(QLatin1String(name)));
    }
    // The dialog was loaded from the editor's rule, so it is closed before the editor.
    dialog.close();
    editor->close();
}

} // namespace
