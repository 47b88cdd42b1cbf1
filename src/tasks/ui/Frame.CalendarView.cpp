/*
 * Shows the task table of a data manager as a calendar, keeps the scheduler and the date navigator
 * beside it in step, and writes edits made in the scheduler back to the rows. SetDataSet resolves
 * the table's fields, and moves read and write their dates through that map. Row changes go
 * through EditRow or the append in shdViewNewEventTyped; both post under RunGuarded and cancel the
 * row when something throws. Opening and deleting fetch a task buffer by key after checking that
 * no editor holds the record. Printing lets the scheduler paint the current view onto a scaled
 * page.
 */
#include "tasks/ui/Frame.CalendarView.h"

#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "core/NoDate.h"
#include "core/ProjectTaskOptions.h"
#include "core/SQLite.Base.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/GridPrint.h"
#include "forms/GuardedCommand.h"
#include "forms/MessageBoxes.h"
#include "forms/WaitCursor.h"
#include "platform/Clock.h"
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/TaskEditForm.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/RecordEditors.h"
#include "tasks/ui/SchedulerDateNavigator.h"
#include "tasks/ui/SchedulerWidget.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <limits>

namespace {

// The fields of the model's table the frame and the scheduler read.
const char* const CustomFieldNames[] = {
    "TaskID",   "GTDType",    "ProjectType",   "Context",    "Flagging",  "Status",    "CompletedPercent",
    "EstimatedTime", "StartDT", "ScheduleDT", "EndDT",     "Quadrant",  "Tag",       "Remark",
    "RemindCheck", "RemindDT", "InMoney",     "OutMoney",   "Energy",    "ParentID",  "OrderIndex",
    "ContactID", "ContactName", "DeleteFlag", "CreateDT",   "UpdateDT",  "ClientModify", "CloudAccount",
};

// A field the table lacks and a null field both read as NoDate, so callers need no check of their
// own before they calculate with the result.
qint64 SecondsOf(const TMemField* field)
{
    if (!field || field->IsNull())
        return NoDate;
    return DateTimeToSeconds(field->AsDateTime());
}

// The counterpart of SecondsOf: NoDate is written as null, so an empty date that is read and
// written back stays empty.
void SetSeconds(TMemField* field, qint64 seconds)
{
    if (!field)
        return;
    if (seconds == NoDate)
        field->Clear();
    else
        field->SetAsDateTime(SecondsToDateTime(seconds));
}

// Marks on a page in millimetres.
double Pixels(double millimetres, int resolution)
{
    // An inch has 25.4 mm: at 96 units an inch, 12.7 mm gives 48 units and 6.35 mm gives 24.
    return millimetres / 25.4 * resolution;
}

// The units a page is drawn in: the screen's pixels, 96 an inch.
constexpr int PageUnitsPerInch = 96;

} // namespace

TFamCalendar::TFamCalendar(QWidget* AOwner) : TFamBase(AOwner)
{
    setObjectName(QStringLiteral("FamCalendar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    shdView = new TSchedulerWidget(this);
    dnNavigator = new TSchedulerDateNavigator(this);
    // The navigator keeps its preferred width; the stretch of 1 gives the scheduler all the
    // remaining room when the frame grows.
    dnNavigator->setFixedWidth(dnNavigator->sizeHint().width());
    layout->addWidget(shdView, 1);
    layout->addWidget(dnNavigator);

    auto action = [this](const char* name, const QString& caption, void (TFamCalendar::*handler)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    brbOpenEvent = action("brbOpenEvent", QStringLiteral("编辑"), &TFamCalendar::brbOpenEventClick);
    brbNewTask = action("brbNewTask", QStringLiteral("新建工作任务"), &TFamCalendar::brbNewTaskClick);
    brbNewDelegation = action("brbNewDelegation", QStringLiteral("新建委托任务"), &TFamCalendar::brbNewDelegationClick);
    brbToday = action("brbToday", QStringLiteral("今天"), &TFamCalendar::brbTodayClick);
    brbDeleteEvent = action("brbDeleteEvent", QStringLiteral("删除"), &TFamCalendar::brbDeleteEventClick);
    pmEvent = new QMenu(this);
    pmEvent->setObjectName(QStringLiteral("pmEvent"));
    pmEvent->addActions({brbNewTask, brbNewDelegation, brbOpenEvent});
    pmEvent->addSeparator();
    pmEvent->addAction(brbDeleteEvent);
    pmCalendar = new QMenu(this);
    pmCalendar->setObjectName(QStringLiteral("pmCalendar"));
    pmCalendar->addActions({brbNewTask, brbNewDelegation});
    pmCalendar->addSeparator();
    pmCalendar->addAction(brbToday);

    shdView->CanModify = [this](int event) { return CanModify(event); };
    connect(shdView, &TSchedulerWidget::EventModified, this, &TFamCalendar::shdViewEventModified);
    connect(shdView, &TSchedulerWidget::EventCaptionEdited, this, &TFamCalendar::shdViewCaptionEdited);
    connect(shdView, &TSchedulerWidget::NewEventTyped, this, &TFamCalendar::shdViewNewEventTyped);
    connect(shdView, &TSchedulerWidget::EventDoubleClicked, this, &TFamCalendar::shdViewDoubleClicked);
    connect(shdView, &TSchedulerWidget::ContextMenuRequested, this, &TFamCalendar::shdViewContextMenu);
    connect(shdView, &TSchedulerWidget::ViewShown, this, &TFamCalendar::ViewShown);
    connect(dnNavigator, &TSchedulerDateNavigator::DateSelected, this, &TFamCalendar::dnNavigatorDateSelected);
    FToday = Platform::Clock().Now().date();
    // The signal was connected only a moment ago, so the navigator gets the days of the initial
    // view by this direct call.
    ViewShown();
}

// ---------------------------------------------------------------- data and view

void TFamCalendar::SetDataSet()
{
    // Cleared before the table is looked at, so no field pointer of an earlier table survives, not
    // even when there is no data manager now. Names the table lacks are left out, and keys are
    // stored in lower case.
    FFields.clear();
    TMemData* data = FDataMgrTask ? FDataMgrTask->MemData() : nullptr;
    if (data)
        for (const char* name : CustomFieldNames)
            if (TMemField* field = data->FindField(QLatin1String(name)))
                FFields.insert(QString::fromLatin1(name).toLower(), field);
    shdView->SetDataSet(data);
    // The pictures are switched on only when the table has all four of these fields.
    shdView->SetShowPictures(CustomField(QStringLiteral("GTDType")) && CustomField(QStringLiteral("ProjectType")) &&
                             CustomField(QStringLiteral("Quadrant")) && CustomField(QStringLiteral("Flagging")));
    // A unique connection: every load calls this, the handler runs once.
    connect(shdView, &TSchedulerWidget::ViewTypeChanged, this, &TFamCalendar::shdViewViewTypeChanged,
            Qt::UniqueConnection);
}

void TFamCalendar::SetCalendarView(TCalendarView AValue)
{
    if (AValue == FCalendarView)
        return;
    // From here until FCalendarView is set at the end the two values differ.
    // dnNavigatorDateSelected uses that difference to ignore dates the navigator reports while the
    // view is being switched.
    FNewCalendarView = AValue;
    // The handler calls this method itself, so it is taken off while SetView runs. The result is
    // kept because the connection does not exist before the first SetDataSet, and then none may be
    // made here.
    const bool connected = disconnect(shdView, &TSchedulerWidget::ViewTypeChanged, this,
                                      &TFamCalendar::shdViewViewTypeChanged);
    // The destructor puts the connection back on every way out, also when SetView throws.
    struct TReattach {
        TFamCalendar* Frame;
        bool Connected;
        ~TReattach()
        {
            if (Connected)
                connect(Frame->shdView, &TSchedulerWidget::ViewTypeChanged, Frame,
                        &TFamCalendar::shdViewViewTypeChanged, Qt::UniqueConnection);
        }
    } reattach{this, connected};
    // The day to show is worked out from the view being left: its type, the day of a selected slot
    // if there is one, and today. It has to be read before SetView replaces that view.
    const QDate today = Platform::Clock().Now().date();
    const QDate selection = shdView->HasSlotSelection() ? SchedulerSecondsToDate(shdView->SelStart()) : QDate();
    const QDate anchor = SchedulerAnchorDate(shdView->ViewType(), selection, today);
    // A value outside this range leaves the scheduler as it is but is still recorded below.
    if (AValue >= cdvDay && AValue <= cdvTimeGrid)
        shdView->SetView(SchedulerSwitchView(AValue, anchor, shdView->Options()));
    FCalendarView = AValue;
}

void TFamCalendar::SetOptionsShow()
{
    TSchedulerOptions options;
    // Without task options the scheduler gets the default-constructed ones.
    if (HasProjectTaskOptions())
        options = TSchedulerOptions::FromTaskOptions(ProjectTaskOptions(),
                                                     QLocale(QLocale::Chinese, QLocale::China).firstDayOfWeek());
    shdView->SetOptions(options);
    dnNavigator->SetFirstDayOfWeek(shdView->Options().FirstDayOfWeek);
    // The work week shows the work days as the options now name them.
    TSchedulerView view = shdView->View();
    // The view is built anew from the same anchor, so the user stays in the same week. The other
    // views need no new SetView, and the navigator is refreshed directly because the options may
    // change which days are visible.
    if (view.View == cdvWorkWeek)
        shdView->SetView(SchedulerSwitchView(cdvWorkWeek, view.Anchor, shdView->Options()));
    else
        ViewShown();
}

void TFamCalendar::shdViewViewTypeChanged(TCalendarView AView)
{
    // FCalendarView still holds the view the frame knew, while AView is the one the scheduler
    // changed to. The pair and the number of selected days decide whether this is the step from
    // the month to a single day; any other change is left alone.
    if (!SchedulerDayFromMonth(FCalendarView, AView, static_cast<int>(shdView->View().SelectedDays.size())))
        return;
    // Brings the frame's own state to the day view before the signal goes out, so a listener that
    // asks for the view already sees the new one.
    SetCalendarView(cdvDay);
    emit CalendarViewChange();
}

void TFamCalendar::dnNavigatorDateSelected(const QDate& ADate)
{
    if (FCalendarView != FNewCalendarView)
        return;
    shdView->SetView(SchedulerNavigatorSelect(shdView->View(), ADate, shdView->Options()));
}

void TFamCalendar::ViewShown()
{
    const TSchedulerView& view = shdView->View();
    QList<QDate> days = TSchedulerLayout::VisibleDays(view, shdView->Options());
    if (view.View == cdvMonth) {
        // The month itself, not the weeks around it.
        QList<QDate> month;
        for (const QDate& d : days)
            if (d.month() == view.Anchor.month())
                month << d;
        days = month;
    } else if (view.View == cdvTimeGrid) {
        // The time grid marks its anchor alone, however many days it lays out.
        days = {view.Anchor};
    }
    dnNavigator->SetShownDays(days);
}

// ---------------------------------------------------------------- edits from the scheduler

bool TFamCalendar::CanModify(int AEvent)
{
    // An index that no longer fits the event list is refused, so a late request cannot reach past
    // its end.
    const TSchedulerEvents& events = shdView->Events();
    if (AEvent < 0 || AEvent >= events.Count())
        return false;
    const QString& key = events.At(AEvent).Key;
    // No editor can be found for a row without a key, so nothing stands against changing it.
    if (key.isEmpty())
        return true;
    // A record open in an editor may not be changed here, or the two would hold different values.
    // The call also brings that editor forward, so it is more than a plain question.
    return !TEditFormMgrCenter::ExistsShow(key);
}

void TFamCalendar::EditRow(int AEvent, const std::function<void(TMemData&)>& AChange)
{
    if (!FDataMgrTask)
        return;
    // The event's position is turned into a bookmark, and the row is found again by that. If the
    // row has gone in the meantime, the change is dropped silently.
    const TBookmark mark = shdView->EventBookmark(AEvent);
    RunGuarded(this, [&] {
        TMemData& data = *FDataMgrTask->MemData();
        if (mark.IsEmpty() || !data.GotoBookmark(mark))
            return;
        data.Edit();
        try {
            AChange(data);
            data.Post();
        } catch (...) {
            // Cancel takes the row out of edit mode with its old values before the error goes on
            // to RunGuarded; without it the table would be left in the middle of an edit.
            data.Cancel();
            throw;
        }
    });
}

void TFamCalendar::shdViewEventModified(int AEvent, TSchedulerTimes ATimes)
{
    // The fields come from the map of SetDataSet, not from the parameter. They address the right
    // row because EditRow has already moved the table to it, and the map must belong to that same
    // table.
    EditRow(AEvent, [&](TMemData&) {
        TMemField* start = CustomField(QStringLiteral("StartDT"));
        TMemField* schedule = CustomField(QStringLiteral("ScheduleDT"));
        TMemField* end = CustomField(QStringLiteral("EndDT"));
        // All three dates go into the calculation and all three are written back, since a move of
        // the event can affect each of them. A date that comes back as NoDate is cleared.
        const TSchedulerTaskDates after =
            SchedulerApplyMove({SecondsOf(start), SecondsOf(schedule), SecondsOf(end)}, ATimes);
        SetSeconds(start, after.StartDT);
        SetSeconds(schedule, after.ScheduleDT);
        SetSeconds(end, after.EndDT);
    });
}

void TFamCalendar::shdViewCaptionEdited(int AEvent, const QString& ACaption)
{
    EditRow(AEvent, [&](TMemData& data) { data.FieldByName(QStringLiteral("Subject"))->SetAsString(ACaption); });
}

bool TFamCalendar::NewRecordAccount()
{
    // The account selected in the active folder tree comes first, then the centre's default; with
    // neither, the record goes to the cloud account.
    if (TFamFolderTreeView* tree = TFamFolderTreeView::ActiveFolderTreeView())
        return tree->GetSelectedCloudAccount();
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->CloudAccountDefault() : true;
}

void TFamCalendar::shdViewNewEventTyped(qint64 AStart, qint64 AFinish, const QString& ACaption)
{
    if (!FDataMgrTask)
        return;
    RunGuarded(this, [&] {
        // The account and the order index are fetched before Append, so a failure there leaves no
        // half-made row behind.
        const bool account = NewRecordAccount();
        const int orderIndex = TFormMgrTaskEdit::GetMaxOrderIndex(account, QString());
        TMemData& data = *FDataMgrTask->MemData();
        const TProjectTaskOptions* options = HasProjectTaskOptions() ? &ProjectTaskOptions() : nullptr;
        const QDateTime now = Platform::Clock().Now();
        data.Append();
        try {
            // Skips names the table does not have, so one list of values serves tables with fewer
            // fields.
            auto set = [&data](const char* name, const QVariant& value) {
                if (TMemField* field = data.FindField(QLatin1String(name)))
                    field->SetValue(value);
            };
            set("Subject", ACaption);
            set("GTDType", int(gtdTask));
            set("ProjectType", int(pjtParallel));
            set("Context", options ? options->TemplateEnvironment() : QString());
            set("Flagging", false);
            set("Status", options ? int(options->TemplateStatus()) : int(tstNoBegin));
            set("CompletedPercent", options ? options->TemplateComplationRate() : 0);
            // The duration the slots give, as the editor computes it from
            // the start and the completion.
            TTaskEditValues dates;
            // Only the start and the end are given; the schedule date stays empty here as it does
            // in the new row.
            dates.StartDT = SecondsToDateTime(AStart);
            dates.EndDT = SecondsToDateTime(AFinish);
            // A result of zero or less is stored as -1, so slots that give no duration do not show
            // up as a duration of 0 minutes.
            const int minutes = TTaskEditForm::CalcDuration(dates);
            set("EstimatedTime", minutes > 0 ? minutes : -1);
            set("StartDT", SecondsToDateTime(AStart));
            set("ScheduleDT", QVariant());
            set("EndDT", SecondsToDateTime(AFinish));
            set("Quadrant", options ? int(options->TemplateQuadrant()) : 0);
            set("Tag", options ? options->TemplateLabelTag() : QString());
            set("Remark", QString());
            set("RemindCheck", false);
            set("RemindDT", QVariant());
            set("InMoney", 0);
            set("OutMoney", 0);
            set("Energy", options ? options->TemplateEnergy() : QString());
            // Top level: the account root, as a load shows such rows; it is
            // stored as no parent.
            set("ParentID", AccountRootID(account));
            set("OrderIndex", orderIndex);
            set("ContactID", QString());
            set("ContactName", QString());
            set("DeleteFlag", 0);
            set("CreateDT", now);
            set("UpdateDT", now);
            set("ClientModify", true);
            set("CloudAccount", account);
            data.Post();
        } catch (...) {
            // Drops the appended row, so a failed insert leaves no blank event in the table.
            data.Cancel();
            throw;
        }
    });
}

// ---------------------------------------------------------------- commands

void TFamCalendar::OpenEvent(int AEvent)
{
    const TSchedulerEvents& events = shdView->Events();
    if (!FDataMgrTask || AEvent < 0 || AEvent >= events.Count())
        return;
    const TSchedulerEvent event = events.At(AEvent);
    if (event.Key.isEmpty())
        return;
    RunGuarded(this, [&] {
        // A record already open is brought to the front instead of getting a second editor.
        if (TEditFormMgrCenter::ExistsShow(event.Key))
            return;
        std::unique_ptr<TFormMgrTaskEdit> edit;
        // The buffer is used only when the call succeeded and also filled it; its ownership then
        // passes to the editor.
        if (FDataMgrTask->GetTaskEdit(event.CloudAccount, event.Key, edit) && edit)
            RecordEditors().OpenTaskEdit(std::move(edit));
    });
}

void TFamCalendar::shdViewDoubleClicked(int AEvent)
{
    OpenEvent(AEvent);
}

void TFamCalendar::brbOpenEventClick()
{
    OpenEvent(shdView->SelectedEvent());
}

void TFamCalendar::shdViewContextMenu(int AEvent, const QPoint& AGlobalPos)
{
    (AEvent >= 0 ? pmEvent : pmCalendar)->popup(AGlobalPos);
}

void TFamCalendar::brbDeleteEventClick()
{
    const int index = shdView->SelectedEvent();
    const TSchedulerEvents& events = shdView->Events();
    if (!FDataMgrTask || index < 0 || index >= events.Count())
        return;
    // A copy, so the key and the account stay readable whatever the steps below do to the
    // scheduler's list.
    const TSchedulerEvent event = events.At(index);
    if (event.Key.isEmpty())
        return;
    RunGuarded(this, [&] {
        // An editor open on the record or on any record below it would
        // write its row back alive later: it comes forward, nothing goes.
        if (TEditFormMgrCenter::ExistsShow(event.Key))
            return;
        TSQLiteTask task(DataMgrCenter()->GetDMSQLite(event.CloudAccount));
        QStringList subTree;
        // This is the whole sub-tree, while the live list further down serves only the question.
        // Editors are looked for in the larger set, so one open on any record in it stops the
        // deletion.
        task.GetRecurseTaskID(event.Key, subTree);
        for (const QString& key : subTree)
            if (TEditFormMgrCenter::ExistsShow(key))
                return;
        // The rows below it go with it, unseen here: the question says how
        // many.
        QStringList live;
        task.GetLiveRecurseTaskID(event.Key, live);
        // The live list counts the record itself: with two live rows below, it holds 3 and the
        // question is asked. A record with nothing live below it goes without a question.
        if (live.size() > 1 && !ComfirmBox(DeleteQuestion(1, live.size()), false))
            return;
        std::unique_ptr<TFormMgrTaskEdit> edit;
        if (!FDataMgrTask->GetTaskEdit(event.CloudAccount, event.Key, edit) || !edit)
            return;
        // Created only after the question has been answered, so the message box does not appear
        // under a wait cursor.
        TWaitCursor wait;
        edit->DeleteTaskEdit(nullptr);
    });
}

void TFamCalendar::NewTask(int AGTDType)
{
    RunGuarded(this, [&] {
        const bool account = NewRecordAccount();
        QDateTime start, finish;
        // Without a selected slot both times stay invalid, and the new record is given no dates.
        if (shdView->HasSlotSelection()) {
            start = SecondsToDateTime(shdView->SelStart());
            finish = SecondsToDateTime(shdView->SelFinish());
        }
        auto edit = std::make_unique<TFormMgrTaskEdit>();
        // The empty parent puts the record at the top level, and the order index is asked for that
        // same level. Unlike an event typed into the scheduler, no row is appended here; the
        // editor receives a filled buffer.
        edit->NewTaskEdit(account, static_cast<TGTDType>(AGTDType), pjtParallel, QString(),
                          TFormMgrTaskEdit::GetMaxOrderIndex(account, QString()), start, finish);
        RecordEditors().OpenTaskEdit(std::move(edit));
    });
}

void TFamCalendar::brbNewTaskClick()
{
    NewTask(gtdTask);
}

void TFamCalendar::brbNewDelegationClick()
{
    NewTask(gtdDelegation);
}

void TFamCalendar::brbTodayClick()
{
    // The same step as a click on today in the navigator; FollowToday relies on this to recognise
    // a view that stands on today.
    shdView->SetView(SchedulerNavigatorSelect(shdView->View(), Platform::Clock().Now().date(), shdView->Options()));
}

void TFamCalendar::FollowToday(const QDate& AToday)
{
    // Repeated calls on the same day end here, so this may be called as often as the caller likes.
    if (!AToday.isValid() || AToday == FToday)
        return;
    const TSchedulerView& view = shdView->View();
    // The view stands on today when choosing the old today in it would change nothing. This has to
    // be worked out before FToday is overwritten: a day view left on the 4th moves on to the 5th,
    // while one on the 10th stays.
    const bool onToday = view == SchedulerNavigatorSelect(view, FToday, shdView->Options());
    FToday = AToday;
    if (onToday) {
        shdView->SetView(SchedulerNavigatorSelect(view, AToday, shdView->Options()));
        return;
    }
    // Where the user went it stays; today's marks move.
    ViewShown();
    // The view itself has not changed, so the repaint has to be requested.
    shdView->viewport()->update();
}

// ---------------------------------------------------------------- printing

void TFamCalendar::PrintTo(QPrinter& APrinter)
{
    QPainter painter;
    // When the printer cannot be opened nothing is drawn, and the caller is not told.
    if (!painter.begin(&APrinter))
        return;
    // The page is laid out and drawn as the screen draws the view, in
    // screen pixels scaled to the printer: the layout measures its lines
    // with the font it is drawn in, and its gaps (a lunar day beside the
    // next day's number) keep their width on paper. A layout measured on
    // the screen but drawn at the printer's resolution ran the texts into
    // each other.
    const int dpi = APrinter.resolution();
    // At 600 dots an inch the scale is 6.25, so 96 units cover 600 dots, one inch of paper.
    const double scale = double(dpi) / PageUnitsPerInch;
    painter.scale(scale, scale);
    // The page size is brought into the same units: at 600 dots an inch, 4800 dots across become
    // 768 units.
    const QRectF page(QPointF(0, 0), QSizeF(APrinter.pageLayout().fullRectPixels(dpi).size()) / scale);
    const double margin = Pixels(12.7, PageUnitsPerInch), band = Pixels(6.35, PageUnitsPerInch);
    QFont font = this->font();
    // A pixel size, because a point size would be converted with the printer's resolution and then
    // enlarged a second time by the painter's scale.
    font.setPixelSize(12); // 9 points
    painter.setFont(font);
    // The header and the footer sit 6.35 mm from the page's edges.
    const TSchedulerView& view = shdView->View();
    const QList<QDate> days = TSchedulerLayout::VisibleDays(view, shdView->Options());
    QString title = view.Anchor.toString(QStringLiteral("yyyy年M月d日"));
    // A view of several days is titled with its first and last visible day, which for a month can
    // lie in the neighbouring months; a single day keeps the anchor's date.
    if (days.size() > 1)
        title = days.front().toString(QStringLiteral("yyyy年M月d日")) + QStringLiteral(" - ") +
                days.back().toString(QStringLiteral("yyyy年M月d日"));
    const double line = QFontMetricsF(font).height();
    painter.drawText(QRectF(margin, band, page.width() - 2 * margin, line), Qt::AlignLeft | Qt::AlignVCenter, title);
    // The page number is fixed because the whole view is fitted onto one page.
    painter.drawText(QRectF(margin, page.height() - band - line, page.width() - 2 * margin, line), Qt::AlignCenter,
                     QStringLiteral("1"));
    const QRectF body(margin, margin, page.width() - 2 * margin, page.height() - 2 * margin);
    shdView->Paint(painter, body);
    painter.end();
}

void TFamCalendar::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    SetupListPage(printer);
    if (!RunPrintDialog(printer, this))
        return;
    PrintTo(printer);
}

void TFamCalendar::Preview()
{
    QPrinter printer(QPrinter::HighResolution);
    SetupListPage(printer);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("预览"));
    // The preview asks for its pages again whenever the page setup changes. PrintTo reads the
    // resolution and the page size from the printer it is handed, so each request is laid out
    // afresh.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
    // Blocks until the preview is closed. The printer is declared before the dialog and so is
    // destroyed after it, which the dialog needs because it holds only a pointer.
    dialog.exec();
}
