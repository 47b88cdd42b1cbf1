// The task options dialog over a connected data centre: each control lands
// in its key of "Config/ProjectTaskOptions" or in the template row or the
// lists of the configuration database, the minor time-grid unit follows the
// major one, cancel writes nothing, and a failed save keeps the dialog
// open with the options object as it was.
#include "TaskListsFixture.h"
#include "QueryRows.h"

#include "core/FileTools.h"
#include "core/IniFile.h"
#include "core/ProjectTaskOptions.h"
#include "core/SQLite.Query.h"
#include "forms/Form.MainForm.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/ProgramMain.h"
#include "tasks/ui/Form.ProjectTaskOptions.h"
#include "tasks/ui/TaskWindowsRegistration.h"
#include "tasks/ui/Frame.CalendarView.h"
#include "tasks/ui/SchedulerWidget.h"
#include "FormsTestSupport.h"
#include "../../core/SettingsFixture.h"
#include "forms/Frame.StringsEditFrame.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QPushButton>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>

using namespace TaskListsFixture;
using FormsTest::OnModal;

namespace {

// A file that cannot be opened gives a marker instead of empty bytes, so a lost file and an
// emptied one compare as different.
QByteArray ReadFileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Results are read from the options file and the configuration tables, not only from the options
// object, so a case sees what a save left behind. Opened gives a dialog that is not modal, which
// the test can inspect after SetModalResult, while the modal cases go through OnModal.
class TaskOptionsDialog : public TTaskListsTest {
protected:
    QString OptionsFile() const { return Home.filePath(QStringLiteral("Config/ProjectTaskOptions")); }
    QString Key(const QString& key)
    {
        TIniFile ini(OptionsFile());
        ini.Reload();
        return ini.ReadString(QStringLiteral("ProjectTaskOptions"), key, QStringLiteral("<none>"));
    }
    QString ConfigQuery(const QString& sql) { return TestSupport::QueryFieldText(*Center->LocalConfig(), sql); }
    // The columns come back in the order of the SELECT, parted by "|". An unset one leaves nothing
    // between its bars: "2|35|@家||工作|1" has no energy.
    QString TemplateRow()
    {
        return ConfigQuery(
            QStringLiteral("SELECT Status, CompletedPercent, Context, Energy, Tag, Quadrant FROM TaskTemplate"));
    }
    // Entries marked as deleted are left out. Type 1 holds the contexts, 2 the tags and 3 the
    // energies, one "type|value" line per entry, sorted by type and then by place in the list.
    QString Lists()
    {
        return ConfigQuery(QStringLiteral(
            "SELECT ConfigType, ConfigValue FROM TaskConfig WHERE DeleteFlag = 0 ORDER BY ConfigType, OrderIndex"));
    }
    // The caller owns the dialog, so it outlives an accepted or refused save and can be checked
    // for being visible or be saved a second time.
    std::unique_ptr<TFmProjectTaskOptions> Opened()
    {
        auto form = std::make_unique<TFmProjectTaskOptions>();
        form->LoadOptions(ProjectTaskOptions());
        form->show();
        return form;
    }
    // Goes through the frame's add button as a person would, instead of filling the list with
    // SetStrings.
    static void AddEntry(TFamStringEdit* frame, const QString& text)
    {
        frame->edtText->setText(text);
        QTest::mouseClick(frame->btnAdd, Qt::LeftButton);
    }
};

TEST_F(TaskOptionsDialog, EachControlIsStoredUnderItsKeyOrInItsTable)
{
    auto form = Opened();
    // OK starts disabled and the first changed control enables it, which is checked again after
    // the click below.
    EXPECT_FALSE(form->btnOk->isEnabled());
    EXPECT_EQ(form->pgcOptions->currentWidget(), form->tsProject);
    // The defaults as the controls show them.
    EXPECT_EQ(form->cbbNoBegin->ColorValue(), 8421376) << "teal";
    // The value is red + green * 256 + blue * 65536. So 255 is pure red, and the 8421376 above is
    // 128 * 256 + 128 * 65536, green and blue at half strength.
    EXPECT_EQ(form->cbbTaskTimeOutColor->ColorValue(), 255) << "red in the lowest byte";
    EXPECT_EQ(TColorComboBox::ToQColor(255), QColor(Qt::red));
    EXPECT_EQ(form->cbbDayViewTimeScale->currentIndex(), 1);
    EXPECT_EQ(form->seTomatoDuration->value(), 25);
    EXPECT_EQ(form->cbbTimeGridMinorUnit->count(), 2);

    // The option is on by default, so one click turns it off and "0" is expected in the file.
    form->chbHideClosedProject->click();
    EXPECT_TRUE(form->btnOk->isEnabled());
    // 1 + 2 * 256 + 3 * 65536 = 197121, the DoingColor expected below.
    form->cbbDoing->SetColorValue(TColorComboBox::FromQColor(QColor(1, 2, 3)));
    // Found by its colour value, so the test does not depend on where red stands in the list.
    form->cbbPaus->setCurrentIndex(form->cbbPaus->findData(255));
    form->cbbDayViewTimeScale->setCurrentIndex(3);
    form->teDayViewWorkTimeBegin->SetTime(QTime(8, 30));
    form->chbWorkWeekSat->click();
    form->cbbCalendarStartOfWeek->setCurrentIndex(2);
    form->seTimeGridMinorUnitWidth->setValue(75);
    form->seTomatoDuration->setValue(40);
    form->btnTomatoStartFile->setText(QStringLiteral("/tmp/start.wav"));
    // The position in the list is not what is stored: index 1 ends up as status 2 in the template
    // row.
    form->cbbStatus->setCurrentIndex(1);
    form->seCompletionRate->setValue(35);
    form->cbbEnvironment->setCurrentText(QStringLiteral("@家"));
    form->ibbDegreeLevel->setCurrentIndex(qudImportPressing);
    form->cbbLabelTag->setCurrentText(QStringLiteral("工作"));
    AddEntry(form->FamContext, QStringLiteral("@办公室"));
    AddEntry(form->FamEnergy, QStringLiteral("高"));
    AddEntry(form->FamTag, QStringLiteral("重要"));
    // Setting the modal result runs the save directly, without a click on OK.
    form->SetModalResult(mrOk);

    // File keys and the text expected under them. Check boxes are stored as 0 or 1, lists here by
    // index or colour number, and the time as hh:mm:ss.
    const struct {
        const char* Key;
        const char* Value;
    } keys[] = {
        {"HideCompleteProject", "0"},   {"DoingColor", "197121"},        {"PausColor", "255"},
        {"NoBeginColor", "8421376"},    {"OutTimeIntendDTColor", "255"}, {"DayViewTimeScale", "3"},
        {"WorkWeekSat", "1"},           {"StartOfWeek", "2"},            {"TimeGridMinorUnitWidth", "75"},
        {"TomatoDuration", "40"},       {"TomatoStartFile", "/tmp/start.wav"},
        {"DayViewWorkTimeBeginTime", "08:30:00"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(Key(QLatin1String(k.Key)), QString::fromUtf8(k.Value)) << k.Key;
    EXPECT_EQ(TemplateRow(), QStringLiteral("2|35|@家||工作|1"));
    // The order follows the type numbers, not the order of adding: the energy was added before the
    // tag but is type 3.
    EXPECT_EQ(Lists(), QStringLiteral("1|@办公室\n2|重要\n3|高"));
    // The shared options object has to carry the new value as well as the file.
    EXPECT_EQ(ProjectTaskOptions().DoingColor(), 197121);
}

TEST_F(TaskOptionsDialog, TheMinorUnitListFollowsTheMajorUnit)
{
    auto form = Opened();
    // The major list is taken as the full set of units, so the expected minor lists are cut from
    // it and no unit names are written into the test.
    const QStringList all = [&] {
        QStringList items;
        for (int i = 0; i < form->cbbTimeGridMajorUnit->count(); ++i)
            items << form->cbbTimeGridMajorUnit->itemText(i);
        return items;
    }();
    // A lambda that reads the control again on each call, because the list is rebuilt whenever the
    // major unit changes.
    auto minor = [&] {
        QStringList items;
        for (int i = 0; i < form->cbbTimeGridMinorUnit->count(); ++i)
            items << form->cbbTimeGridMinorUnit->itemText(i);
        return items;
    };
    // Major index n leaves the minor units 0 to n and selects n - 1, but not below 0. Index 2
    // gives three units with 1 selected, index 0 gives one unit with 0 selected, and index 5 gives
    // the whole list with 4 selected.
    form->cbbTimeGridMajorUnit->setCurrentIndex(2);
    EXPECT_EQ(minor(), all.mid(0, 3)) << "hour, day, week";
    EXPECT_EQ(form->cbbTimeGridMinorUnit->currentIndex(), 1) << "day";
    form->cbbTimeGridMajorUnit->setCurrentIndex(0);
    EXPECT_EQ(minor(), all.mid(0, 1));
    EXPECT_EQ(form->cbbTimeGridMinorUnit->currentIndex(), 0);
    form->cbbTimeGridMajorUnit->setCurrentIndex(5);
    EXPECT_EQ(minor(), all);
    EXPECT_EQ(form->cbbTimeGridMinorUnit->currentIndex(), 4);
    form->SetModalResult(mrOk);
    // Both units are stored as indexes, and the minor one is the value the dialog chose by itself.
    EXPECT_EQ(Key(QStringLiteral("TimeGridMajorUnit")), QStringLiteral("5"));
    EXPECT_EQ(Key(QStringLiteral("TimeGridMinorUnit")), QStringLiteral("4"));
}

TEST_F(TaskOptionsDialog, CancelAfterChangesLeavesTheFileAndBothTablesUnchanged)
{
    // Saved once up front so that there are real bytes on disk to compare with after the cancel.
    ProjectTaskOptions().Save();
    const QByteArray file = ReadFileBytes(OptionsFile());
    const QString templ = TemplateRow();
    const QString lists = Lists();
    // Set up before ShowFormTask, which does not return until the modal dialog is closed. The
    // lambda runs while it is open and has to end it.
    OnModal<TFmProjectTaskOptions>([](TFmProjectTaskOptions* form) {
        EXPECT_EQ(form->pgcOptions->currentWidget(), form->tsTask) << "opened on the task page";
        form->chbCompletedTaskStrikeOut->click();
        form->seCompletionRate->setValue(80);
        form->FamTag->edtText->setText(QStringLiteral("x"));
        QTest::mouseClick(form->FamTag->btnAdd, Qt::LeftButton);
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(TFmProjectTaskOptions::ShowFormTask());
    EXPECT_EQ(ReadFileBytes(OptionsFile()), file);
    EXPECT_EQ(TemplateRow(), templ);
    EXPECT_EQ(Lists(), lists);
    // Strike-out is still on and the tag list still empty, so the click and the added "x" stayed
    // in the dialog's controls.
    EXPECT_TRUE(ProjectTaskOptions().StrikeOutCompleteTask());
    EXPECT_TRUE(ProjectTaskOptions().OptionsTags().isEmpty());
}

TEST_F(TaskOptionsDialog, AFailedFileWriteKeepsTheDialogOpenAndTheOptionsAsTheyWere)
{
    ProjectTaskOptions().Save();
    const QByteArray file = ReadFileBytes(OptionsFile());
    const QString templ = TemplateRow();
    auto form = Opened();
    form->chbHideClosedProject->click();
    form->seCompletionRate->setValue(55);
    {
        // The disk is full: the file cannot be written.
        SettingsFixture::TFileSizeLimit limit(100);
        // The size limit ends with this block, so the checks after it run under normal conditions.
        form->SetModalResult(mrOk);
    }
    // A failed save is reported once, as an error box.
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(Boxes().Asked[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(form->isVisible()) << "the dialog stays open";
    // The click had switched this off in the control and the rate was set to 55. The options
    // object must still hold the earlier values, or the program would run with settings that were
    // never stored.
    EXPECT_TRUE(ProjectTaskOptions().HideCompleteProject());
    EXPECT_EQ(ProjectTaskOptions().TemplateComplationRate(), 0);
    EXPECT_EQ(ReadFileBytes(OptionsFile()), file);
    // The template lives in the database, not in the file that failed, so this shows that neither
    // store got ahead of the other.
    EXPECT_EQ(TemplateRow(), templ);
}

TEST_F(TaskOptionsDialog, TheTemplateAndTheListsAreWrittenAllOrNothing)
{
    ProjectTaskOptions().Save();
    const QByteArray file = ReadFileBytes(OptionsFile());
    const QString templ = TemplateRow();
    // The last list written (the tags) fails.
    Center->LocalConfig()->SQLiteConnection().ExecScript(QStringLiteral(
        "CREATE TEMP TRIGGER FailTag BEFORE INSERT ON main.TaskConfig WHEN NEW.ConfigType = 2 "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"));
    // The trigger refuses rows of type 2 alone, so the save gets past the context entry before it
    // fails. SQLite keeps a TEMP trigger private to the connection that made it, which means the
    // fault is met because the dialog writes through that same connection.
    auto form = Opened();
    form->seCompletionRate->setValue(55);
    form->seTomatoDuration->setValue(50);
    AddEntry(form->FamContext, QStringLiteral("@路上"));
    AddEntry(form->FamTag, QStringLiteral("失败"));
    form->SetModalResult(mrOk);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(TemplateRow(), templ);
    EXPECT_EQ(Lists(), QString()) << "the context written before the failure was undone";
    EXPECT_EQ(ReadFileBytes(OptionsFile()), file) << "the file got its old bytes back";
    // The object still has the default 25, not the 50 that was entered, so the undo covers memory
    // as well as the file and the tables.
    EXPECT_EQ(ProjectTaskOptions().TomatoDuration(), 25);
    EXPECT_TRUE(ProjectTaskOptions().OptionsContexts().isEmpty());

    // Once the fault is gone the same dialog saves everything.
    Center->LocalConfig()->SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER temp.FailTag;"));
    // Nothing is entered again: the context, the tag and the duration are still in the controls
    // after the failed attempt, and this time all three are stored.
    form->SetModalResult(mrOk);
    EXPECT_EQ(Lists(), QStringLiteral("1|@路上\n2|失败"));
    EXPECT_EQ(Key(QStringLiteral("TomatoDuration")), QStringLiteral("50"));
}

TEST_F(TaskOptionsDialog, OkAppliesTheCalendarOptionsToEveryCalendarFrame)
{
    // Made before the dialog, because the case is about a frame that already exists taking new
    // options without being built again.
    TFamCalendar calendar;
    calendar.show();
    auto form = Opened();
    // Index 0 is the 60 minute scale. The dialog starts on index 1, so this is a real change.
    form->cbbDayViewTimeScale->setCurrentIndex(0);
    form->SetModalResult(mrOk);
    EXPECT_EQ(ProjectTaskOptions().DayViewTimeScale(), cts60);
    EXPECT_EQ(calendar.shdView->Options().TimeScaleMinutes, 60) << "the frame took the new options";
}

} // namespace

namespace {

TEST(ColorComboBox, ACancelledCustomColourKeepsTheColourBefore)
{
    TColorComboBox box;
    // 128 + 128 * 65536, red and blue at half strength: a value that differs from the custom
    // colour picked later, so the two outcomes cannot be confused.
    box.SetColorValue(8388736);
    box.show();
    FormsTest::OnModal<QColorDialog>([](QColorDialog* dialog) { dialog->reject(); });
    // The custom colour entry is the last one in the list.
    const int custom = box.count() - 1;
    box.setCurrentIndex(custom);
    // Qt sends activated for a choice by the user and not for setCurrentIndex, so the test sends
    // it itself. That opens the colour dialog, for which the OnModal handler must already be
    // waiting.
    emit box.activated(custom);
    EXPECT_EQ(box.ColorValue(), 8388736);
    FormsTest::OnModal<QColorDialog>([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(1, 2, 3));
        dialog->accept();
    });
    box.setCurrentIndex(custom + 0);
    emit box.activated(custom);
    EXPECT_EQ(box.ColorValue(), 197121) << "red in the lowest byte";
}

} // namespace

namespace {

// The wiring: the main window's two menu commands and the options buttons
// of the folder tree (first page) and of the task lists (the task page).
TEST_F(TaskOptionsDialog, TheMenuTheTreeAndTheListsOpenTheDialogOnTheirPages)
{
    // The list of hooks is shared by the whole program. Its length is noted so that the entries
    // added by RegisterOptionsDialogs can be run alone and then cut off again.
    auto& registered = ProgramHooks().MainFormHooks;
    const size_t before = registered.size();
    // A copy of the tree's hooks, because the registration changes them too; it is put back once
    // the dialogs have been opened.
    const TFolderTreeHooks treeHooks = FolderTreeHooks();
    RegisterOptionsDialogs();
    // Filled in by the newly registered functions in the same way a main window would have its
    // hooks filled.
    TMainFormHooks hooks;
    for (size_t i = before; i < registered.size(); ++i)
        registered[i](hooks, *Center);
    registered.resize(before);
    EXPECT_TRUE(hooks.GeneralOptionsDialog);
    ASSERT_TRUE(hooks.TaskOptionsDialog);

    QStringList pages;
    // Has to be called before each opening, since the command that follows blocks in the modal
    // dialog. The handler notes the page in front and cancels, so no options are written.
    const auto cancelOnModal = [&pages] {
        OnModal<TFmProjectTaskOptions>([&pages](TFmProjectTaskOptions* form) {
            pages << form->pgcOptions->currentWidget()->objectName();
            form->btnCancel->click();
        });
    };
    cancelOnModal();
    hooks.TaskOptionsDialog();
    auto tree = ShownTree();
    cancelOnModal();
    tree->brbOptions->trigger();
    auto list = Shown<TFamProjectWBS>();
    cancelOnModal();
    list->brbOptions->trigger();
    FolderTreeHooks() = treeHooks;
    // In the order of opening: the main window's command and the tree come up on the project page,
    // the list on the task page.
    EXPECT_EQ(pages, (QStringList{"tsProject", "tsProject", "tsTask"}));
}

} // namespace
