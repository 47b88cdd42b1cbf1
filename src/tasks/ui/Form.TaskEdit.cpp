/*
 * Shows one record in an editor window and writes back what changed. ShowForm takes a window from
 * the pool of the kind or makes one; LoadRecord moves the buffers in, fills the controls, keeps a
 * snapshot in FShownValues and then connects the change signals. Edits set flags, and TaskChanged
 * compares the controls with the snapshot to decide whether saving is offered. The summary,
 * contacts and attachments pages are built and loaded when first opened. Saving, also from a
 * close, runs through SaveAll, which ends typing, checks the values and writes the row before the
 * parts that belong to it.
 */
#include "tasks/ui/Form.TaskEdit.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "core/StampText.h"
#include "core/TextTools.h"
#include "core/UserErrorText.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "documents/HTMLDocument.Edit.h"
#include "documents/ui/Frame.AttachmentFrame.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/DMIcon.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/GuardedCommand.h"
#include "forms/MessageBoxes.h"
#include "forms/TypedComboBox.h"
#include "forms/WaitCursor.h"
#include "platform/Clock.h"
#include "tasks/store/FormMgr.TaskSummaryEdit.h"
#include "tasks/store/SQLite.Task.h"
#include "tasks/ui/Form.InboxEdit.h"
#include "tasks/ui/Form.MeetingEdit.h"
#include "tasks/ui/Form.NotandumEdit.h"
#include "tasks/ui/Form.ProjectEdit.h"
#include "tasks/ui/Form.RemindEditLink.h"
#include "tasks/ui/Form.SelectProject.h"
#include "tasks/ui/Form.TaskCirculateEdit.h"
#include "tasks/ui/Form.InboxCirculateEdit.h"
#include "tasks/ui/TaskContactPage.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSet>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QStyle>
#include <QVBoxLayout>
#include <iterator>
#include <vector>

namespace {

// The replacement picker sits in a function-local static, so it is made on first use and shared by
// all editor windows. While it is empty, btnProjectPropertiesButtonClick opens TFmSelectProject.
TFmTaskEdit::TPickProject& ProjectPicker()
{
    static TFmTaskEdit::TPickProject picker;
    return picker;
}

// Empty until SetRemindDialog is called; EditLinkRemind then runs it in place of
// TFmRemindEditLink.
TFmTaskEdit::TEditRemind& RemindDialog()
{
    static TFmTaskEdit::TEditRemind dialog;
    return dialog;
}

// Empty until SetCirculateDialog is called; brbTaskCirculateClick then runs it in place of
// TFmTaskCirculateEdit.
TFmTaskEdit::TEditCirculate& CirculateDialog()
{
    static TFmTaskEdit::TEditCirculate dialog;
    return dialog;
}

// The time of a time box; invalid for no time (0:00).
QTime TimeOf(const TTimeComboBox* ABox)
{
    const QTime time = ABox->Time();
    return time == QTime(0, 0) ? QTime() : time;
}

// Taken from the database layer's clock in seconds, so the dates that ChooseStatus and
// EnterPercent fill in come from the same clock as the store's own.
QDateTime Now()
{
    return SecondsToDateTime(TSQLiteBase::GetNowSeconds());
}

// Has to agree with NewEditor: ShowForm asks the pool named here for a window of the kind, and the
// window's own Pool() answers the same one. A kind added to the enum without a case here shares
// the pool of the task editor.
TEditFormKind PoolKind(TTaskEditorKind AKind)
{
    switch (AKind) {
    case TTaskEditorKind::Meeting: return efkMeeting;
    case TTaskEditorKind::Project: return efkProject;
    case TTaskEditorKind::Inbox: return efkInbox;
    case TTaskEditorKind::Notandum: return efkNotandum;
    case TTaskEditorKind::InboxCirculate: return efkInboxCirculate;
    case TTaskEditorKind::ConnectList: return efkConnectList;
    default: return efkTask;
    }
}

// A type without an editor of its own opens in the task editor. A delegation (gtdDelegation) is
// such a type, which is why FillControls chooses between the two delegate buttons by the record's
// type and not by the editor kind.
TTaskEditorKind KindOf(int AGTDType)
{
    switch (AGTDType) {
    case gtdMeeting: return TTaskEditorKind::Meeting;
    case gtdProject: return TTaskEditorKind::Project;
    case gtdInbox: return TTaskEditorKind::Inbox;
    case gtdNotandum: return TTaskEditorKind::Notandum;
    case gtdInboxCirculate: return TTaskEditorKind::InboxCirculate;
    case gtdConnectList: return TTaskEditorKind::ConnectList;
    default: return TTaskEditorKind::Task;
    }
}

// The contact list kind has no class of its own: it is the task window built with other traits.
// The window comes back without a parent widget.
TFmTaskEdit* NewEditor(TTaskEditorKind AKind)
{
    switch (AKind) {
    case TTaskEditorKind::Meeting: return new TFmMeetingEdit;
    case TTaskEditorKind::Project: return new TFmProjectEdit;
    case TTaskEditorKind::Inbox: return new TFmInboxEdit;
    case TTaskEditorKind::Notandum: return new TFmNotandumEdit;
    case TTaskEditorKind::InboxCirculate: return new TFmInboxCirculateEdit;
    case TTaskEditorKind::ConnectList: return new TFmTaskEdit(TTaskEditorKind::ConnectList);
    default: return new TFmTaskEdit;
    }
}

} // namespace

void TFmTaskEdit::SetProjectPicker(TPickProject APicker)
{
    ProjectPicker() = std::move(APicker);
}

void TFmTaskEdit::SetRemindDialog(TEditRemind ADialog)
{
    RemindDialog() = std::move(ADialog);
}

void TFmTaskEdit::SetCirculateDialog(TEditCirculate ADialog)
{
    CirculateDialog() = std::move(ADialog);
}

// FTraits is derived from the kind here and decides which buttons show, which fields are laid out
// and which signals are connected. No record is present yet; LoadRecord brings one, and does so
// again whenever a pooled window is reused.
TFmTaskEdit::TFmTaskEdit(TTaskEditorKind AKind) : FKind(AKind), FTraits(TTaskEditForm::Traits(AKind))
{
    static const char* names[] = {"FmTaskEdit",     "FmMeetingEdit",        "FmProjectEdit",    "FmInboxEdit",
                                  "FmNotandumEdit", "FmInboxCirculateEdit", "FmConnectListEdit"};
    // The array is indexed by the enum value. Seven names mean ConnectList must be 6; the
    // assertion catches a missing name but not a changed order, so a new kind needs its name at
    // the matching place.
    static_assert(std::size(names) == size_t(TTaskEditorKind::ConnectList) + 1, "one name per editor kind");
    setObjectName(QLatin1String(names[int(AKind)]));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    barTaskEdit = NewToolBar(QStringLiteral("brmProjectEdit"), this);
    brbSaveAndClose = AddToolAction(barTaskEdit, QStringLiteral("brbSaveAndClose"), U("保存并关闭"), tiSave);
    // Qt treats the main Return and the keypad Enter as different keys, so both are given. In the
    // subject and remark fields eventFilter handles the combination itself.
    brbSaveAndClose->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    brbSaveAndClose->setShortcutContext(Qt::WindowShortcut);
    brbSaveAndNew = AddToolAction(barTaskEdit, QStringLiteral("brbSaveAndNew"), U("保存并新增"), tiNew);
    barTaskEdit->addSeparator();
    brbCompletedTask = AddToolAction(barTaskEdit, QStringLiteral("brbCompletedTask"), U("标记完成"), tiComplete);
    brbDelegate = AddToolAction(barTaskEdit, QStringLiteral("brbDelegate"), U("委托"), tiContact);
    brbNoDelegate = AddToolAction(barTaskEdit, QStringLiteral("brbNoDelegate"), U("取消委托"), tiContact);
    brbTaskCirculate = AddToolAction(barTaskEdit, QStringLiteral("brbTaskCirculate"), U("循环"), tiRemind);
    barTaskEdit->addSeparator();
    brbDelete = AddToolAction(barTaskEdit, QStringLiteral("brbDelete"), U("删除"), tiDelete);
    barTaskEdit->addSeparator();
    brbCirculateRemind = AddToolAction(barTaskEdit, QStringLiteral("brbCirculateRemind"), U("循环提醒"), tiRemind);
    barTaskEdit->addSeparator();
    brbClose = AddToolAction(barTaskEdit, QStringLiteral("brbClose"), U("关闭"), tiClose);
    brbCompletedTask->setVisible(FTraits.ShowCompleted);
    brbDelegate->setVisible(FTraits.ShowDelegate);
    // Both delegate buttons may be visible after construction; FillControls leaves one of them
    // once the record's type is known.
    brbNoDelegate->setVisible(FTraits.DelegateActs);
    brbCirculateRemind->setVisible(FTraits.ShowRemind);
    brbTaskCirculate->setVisible(FTraits.TimesOfDay);
    layout->addWidget(barTaskEdit);

    pgcClient = new QTabWidget(this);
    pgcClient->setObjectName(QStringLiteral("pgcClient"));
    tsProperty = new QWidget;
    tsProperty->setObjectName(QStringLiteral("tsProperty"));
    tsSummary = new QWidget;
    tsSummary->setObjectName(QStringLiteral("tsSummary"));
    tsContacts = new QWidget;
    tsContacts->setObjectName(QStringLiteral("tsContacts"));
    tsAttachment = new QWidget;
    tsAttachment->setObjectName(QStringLiteral("tsAttachment"));
    // The pages get an empty layout now and their content in EnsurePage. It has to stay a
    // QVBoxLayout, because ShowPageError casts to that type to put its label on top.
    for (QWidget* page : {tsSummary, tsContacts, tsAttachment}) {
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
    }
    pgcClient->addTab(tsProperty, U("属性"));
    pgcClient->addTab(tsSummary, U("总结"));
    pgcClient->addTab(tsContacts, U("联系人"));
    pgcClient->addTab(tsAttachment, U("附件"));
    layout->addWidget(pgcClient, 1);
    BuildProperties();

    connect(brbSaveAndClose, &QAction::triggered, this, [this] { brbSaveAndCloseClick(); });
    connect(brbSaveAndNew, &QAction::triggered, this, [this] { brbSaveAndNewClick(); });
    connect(brbCompletedTask, &QAction::triggered, this, [this] { brbCompletedTaskClick(); });
    connect(brbDelegate, &QAction::triggered, this, [this] { brbDelegateClick(); });
    connect(brbNoDelegate, &QAction::triggered, this, [this] { brbNoDelegateClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(brbCirculateRemind, &QAction::triggered, this, [this] { brbCirculateRemindClick(); });
    connect(brbTaskCirculate, &QAction::triggered, this, [this] { brbTaskCirculateClick(); });
    connect(brbClose, &QAction::triggered, this, [this] { brbCloseClick(); });
    // Connected after the tabs were added, since the first addTab already makes a page current.
    // PageChanged would return at once anyway as long as no record is loaded.
    connect(pgcClient, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
    UpdateSaveButtons();
    resize(800, 600);
}

TFmTaskEdit::~TFmTaskEdit()
{
    // A contacts page that is a QObject belongs to its parent widget; any
    // other page object is the window's.
    if (FFamTaskContact && !dynamic_cast<QObject*>(FFamTaskContact))
        delete FFamTaskContact;
}

// Lays the sheet out in four columns, a caption and a field twice per line; the last field of a
// line advances row. Fields that a kind does not show are created all the same and hidden, so
// FillControls and ReadControls use them without asking for the kind. The controls of
// BuildTimesOfDay are the exception and exist only in kinds with TimesOfDay.
void TFmTaskEdit::BuildProperties()
{
    auto* outer = new QVBoxLayout(tsProperty);
    auto* grid = new QGridLayout;
    outer->addLayout(grid, 1);
    int row = 0;
    auto label = [&](const char* caption, int r, int c) {
        auto* l = new QLabel(U(caption), tsProperty);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, r, c);
    };
    // An editable box keeps what is typed, a preset is only a choice.
    auto combo = [&](const char* name, bool editable) {
        QComboBox* box = editable ? new TTypedComboBox(tsProperty) : new QComboBox(tsProperty);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    const bool full = FTraits.FullFields;

    mmSubject = new QPlainTextEdit(tsProperty);
    mmSubject->setObjectName(QStringLiteral("mmSubject"));
    mmSubject->setFixedHeight(63);
    mmSubject->setTabChangesFocus(true);
    label("主题", row, 0);
    grid->addWidget(mmSubject, row++, 1, 1, 3);

    ibbQuadrant = combo("ibbQuadrant", false);
    // The pictures the lists show for the four quadrants; none for "none".
    const TDMIcon* icons = DMIcon();
    // The row number is the quadrant's value, which loading and reading rely on. Row 0 is "none";
    // quadrant 3 takes picture 2, as the pictures count from 0. Without the icon module the rows
    // carry text only.
    for (int q = 0; q <= 4; ++q)
        ibbQuadrant->addItem(q >= 1 && icons ? icons->imgQuadrant.Icon(q - 1) : QIcon(),
                             TLanguageCtrDataDefine::GetQuadrantStr(TQuadrant(q)));
    btnFlagged = new QToolButton(tsProperty);
    btnFlagged->setObjectName(QStringLiteral("btnFlagged"));
    btnFlagged->setVisible(false);
    cbbContext = combo("cbbContext", true);
    label("轻重缓急", row, 0);
    grid->addWidget(ibbQuadrant, row, 1);
    label("情景", row, 2);
    grid->addWidget(cbbContext, row++, 3);

    btnProject = new QLineEdit(tsProperty);
    btnProject->setObjectName(QStringLiteral("btnProject"));
    btnProject->setReadOnly(true);
    btnProjectButton = btnProject->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                             QLineEdit::TrailingPosition);
    btnProjectButton->setText(QStringLiteral("..."));
    connect(btnProjectButton, &QAction::triggered, this, [this] { btnProjectPropertiesButtonClick(); });
    label("项目", row, 0);
    grid->addWidget(btnProject, row++, 1);

    fdtStartDT = new TFamDateTime(tsProperty);
    fdtStartDT->setObjectName(QStringLiteral("fdtStartDT"));
    fdtScheduleDT = new TFamDateTime(tsProperty);
    fdtScheduleDT->setObjectName(QStringLiteral("fdtScheduleDT"));
    fdtEndDT = new TFamDateTime(tsProperty);
    fdtEndDT->setObjectName(QStringLiteral("fdtEndDT"));
    cbbStatus = combo("cbbStatus", false);
    // A row is the status less one: FillControls selects Status - 1 and ReadControls adds 1 again.
    // Status 1 is thus row 0, and the list has to start with the status whose value is 1 and leave
    // no gap.
    for (int s = tstNoBegin; s <= tstCancel; ++s)
        cbbStatus->addItem(TLanguageCtrDataDefine::GetStatusStr(TProjectTaskStatus(s)));
    cbbCompletedPercent = new TPercentComboBox(tsProperty);
    cbbCompletedPercent->setObjectName(QStringLiteral("cbbCompletedPercent"));
    for (int p = 0; p <= 100; p += 10)
        cbbCompletedPercent->addItem(QString::number(p));
    // The minutes beside the text; the duration is edited as the bare
    // number.
    cbbEstimatedTime = new TMinutesComboBox(tsProperty);
    cbbEstimatedTime->setObjectName(QStringLiteral("cbbEstimatedTime"));
    cbbEstimatedTime->SetEditsBareNumber(true);
    for (const TMinutePreset& p : TTaskEditForm::DurationPresets())
        cbbEstimatedTime->addItem(p.Text, p.Minutes);
    btnCalcEstimateTime = new QToolButton(tsProperty);
    btnCalcEstimateTime->setObjectName(QStringLiteral("btnCalcEstimateTime"));
    btnCalcEstimateTime->setText(QStringLiteral("="));
    cbbPreRemindMinute = new TMinutesComboBox(tsProperty);
    cbbPreRemindMinute->setObjectName(QStringLiteral("cbbPreRemindMinute"));
    cbbPreRemindMinute->SetKind(TMinutesComboBox::TKind::PreRemind);
    for (const TMinutePreset& p : TTaskEditForm::PreRemindPresets())
        cbbPreRemindMinute->addItem(p.Text, p.Minutes);
    if (full) {
        label("开始时间", row, 0);
        grid->addWidget(fdtStartDT, row, 1);
        label("状态", row, 2);
        grid->addWidget(cbbStatus, row++, 3);
        label("预计完成时间", row, 0);
        grid->addWidget(fdtScheduleDT, row, 1);
        label("完成率", row, 2);
        grid->addWidget(cbbCompletedPercent, row++, 3);
        label("完成时间", row, 0);
        grid->addWidget(fdtEndDT, row, 1);
        label("时长", row, 2);
        auto* duration = new QHBoxLayout;
        duration->addWidget(cbbEstimatedTime, 1);
        duration->addWidget(btnCalcEstimateTime);
        grid->addLayout(duration, row++, 3);
        label("提前提醒", row, 0);
        grid->addWidget(cbbPreRemindMinute, row++, 1);
    } else {
        // Hidden widgets stay children of the sheet but are in no layout. For kinds with times of
        // day BuildTimesOfDay shows the duration and its button again and advances row, so the tag
        // line follows below its rows.
        for (QWidget* w : std::initializer_list<QWidget*>{fdtStartDT, fdtScheduleDT, fdtEndDT, cbbStatus,
                                                          cbbCompletedPercent, cbbEstimatedTime,
                                                          btnCalcEstimateTime, cbbPreRemindMinute})
            w->setVisible(false);
        if (FTraits.TimesOfDay)
            BuildTimesOfDay(grid, row);
    }
    cbbTag = combo("cbbTag", true);
    cbbEnergy = combo("cbbEnergy", true);
    label("标签", row, 0);
    grid->addWidget(cbbTag, row, 1);
    label("精力", row, 2);
    grid->addWidget(cbbEnergy, row++, 3);
    auto money = [&](const char* name) {
        auto* box = new QDoubleSpinBox(tsProperty);
        box->setObjectName(QLatin1String(name));
        box->setDecimals(2);
        // A QDoubleSpinBox left at its defaults ends at 99.99 and takes no negative amount.
        box->setRange(-1e12, 1e12);
        return box;
    };
    cedtInMoney = money("cedtInMoney");
    cedtOutMoney = money("cedtOutMoney");
    label("收入", row, 0);
    grid->addWidget(cedtInMoney, row, 1);
    label("支出", row, 2);
    grid->addWidget(cedtOutMoney, row++, 3);
    mmRemark = new QPlainTextEdit(tsProperty);
    mmRemark->setObjectName(QStringLiteral("mmRemark"));
    mmRemark->setTabChangesFocus(true);
    label("备注", row, 0);
    grid->addWidget(mmRemark, row, 1, 1, 3);
    // The remark is in the last row and takes the height left over; the other rows keep their
    // natural height.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    stbProjectEdit = new QStatusBar(tsProperty);
    stbProjectEdit->setObjectName(QStringLiteral("stbProjectEdit"));
    stbCreate = new QLabel(stbProjectEdit);
    stbCreate->setMinimumWidth(200);
    stbUpdate = new QLabel(stbProjectEdit);
    stbProjectEdit->addWidget(stbCreate);
    stbProjectEdit->addWidget(stbUpdate, 1);
    outer->addWidget(stbProjectEdit);

    // Both fields would otherwise take Ctrl+Enter as text input; eventFilter turns it into a save.
    mmSubject->installEventFilter(this);
    mmRemark->installEventFilter(this);
    connect(btnCalcEstimateTime, &QToolButton::clicked, this, [this] {
        CalcEstimateTime();
    });
}

// Adds three rows for a recurrence template: start and end as times of day, the duration, and the
// timed reminder. It shows cbbEstimatedTime and its button again, so it runs after BuildProperties
// has created and hidden them. ARow is the caller's own counter and points past the new rows on
// return.
void TFmTaskEdit::BuildTimesOfDay(QGridLayout* AGrid, int& ARow)
{
    auto label = [&](const char* caption, int r, int c) {
        auto* l = new QLabel(U(caption), tsProperty);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        AGrid->addWidget(l, r, c);
    };
    cbbStartDT = new TTimeComboBox(tsProperty);
    cbbStartDT->setObjectName(QStringLiteral("cbbStartDT"));
    cbbEndDT = new TTimeComboBox(tsProperty);
    cbbEndDT->setObjectName(QStringLiteral("cbbEndDT"));
    label("开始时间", ARow, 0);
    AGrid->addWidget(cbbStartDT, ARow, 1);
    label("完成时间", ARow, 2);
    AGrid->addWidget(cbbEndDT, ARow++, 3);
    cbbEstimatedTime->setVisible(true);
    btnCalcEstimateTime->setVisible(true);
    label("时长", ARow, 0);
    auto* duration = new QHBoxLayout;
    duration->addWidget(cbbEstimatedTime, 1);
    duration->addWidget(btnCalcEstimateTime);
    AGrid->addLayout(duration, ARow++, 1);
    chbRemindDT = new QCheckBox(U("定时提醒"), tsProperty);
    chbRemindDT->setObjectName(QStringLiteral("chbRemindDT"));
    fdtRemindDT = new TFamDateTime(tsProperty);
    fdtRemindDT->setObjectName(QStringLiteral("fdtRemindDT"));
    AGrid->addWidget(chbRemindDT, ARow, 0, Qt::AlignRight);
    AGrid->addWidget(fdtRemindDT, ARow++, 1);
    // The reminder picker only while the reminder is on.
    connect(chbRemindDT, &QCheckBox::toggled, this, [this](bool on) { fdtRemindDT->SetEnabled(on); });
}

// Null while there is no editor centre; ShowForm then works without a pool and makes a new window
// each time.
TEditFormMgrBase* TFmTaskEdit::Pool() const
{
    TEditFormMgrCenter* center = EditFormMgrCenter();
    return center ? &center->Pool(PoolKind(FKind)) : nullptr;
}

TFmTaskEdit* TFmTaskEdit::ShowForm(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit)
{
    // Read before the buffer is moved on in the next statement. A missing buffer or an empty one
    // counts as a task.
    const int type = ATaskEdit && ATaskEdit->HasRecord() ? ATaskEdit->FGTDType->AsInteger() : int(gtdTask);
    return ShowForm(KindOf(type), std::move(ATaskEdit));
}

TFmTaskEdit* TFmTaskEdit::ShowForm(TTaskEditorKind AKind, std::unique_ptr<TFormMgrTaskEdit> ATaskEdit)
{
    TFmTaskEdit* form = nullptr;
    // A pool may hand out no window, and the cast also gives null for one that is not a
    // TFmTaskEdit; both lead to a new window. The record is loaded before show, so a window
    // appears with its values in place and showEvent can set the cursor behind the subject.
    if (TEditFormMgrCenter* center = EditFormMgrCenter())
        form = qobject_cast<TFmTaskEdit*>(center->Pool(PoolKind(AKind)).GetEditForm());
    if (!form)
        form = NewEditor(AKind);
    form->LoadRecord(std::move(ATaskEdit));
    form->show();
    return form;
}

// Brings the rule together with the record, so LoadRecord does not look for a stored one. Apart
// from that it goes the same way as TFmTaskEdit::ShowForm.
TFmTaskEdit* TFmInboxCirculateEdit::ShowForm(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit,
                                            std::unique_ptr<TFormMgrTaskCirculateEdit> ATaskCirculateEdit)
{
    TFmTaskEdit* form = nullptr;
    if (TEditFormMgrCenter* center = EditFormMgrCenter())
        form = qobject_cast<TFmTaskEdit*>(center->Pool(efkInboxCirculate).GetEditForm());
    if (!form)
        form = new TFmInboxCirculateEdit;
    form->LoadRecord(std::move(ATaskEdit), std::move(ATaskCirculateEdit));
    form->show();
    return form;
}

// Empty when the window holds no record. brbDeleteClick of another window uses the key to find
// open editors of records below the one being deleted, and skips an empty answer.
QString TFmTaskEdit::GetEditGuid() const
{
    return FTaskEdit && FTaskEdit->HasRecord() ? FTaskEdit->FTaskID->AsString() : QString();
}

void TFmTaskEdit::LoadRecord(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit)
{
    LoadRecord(std::move(ATaskEdit), nullptr);
}

// The order matters. InitEditForm first takes the signals off and empties the pages of the
// previous record, then the buffers are replaced and the controls filled. ClearModify comes last,
// because it takes the snapshot of the filled controls and connects the signals; connected
// earlier, the filling would count as edits.
void TFmTaskEdit::LoadRecord(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit,
                             std::unique_ptr<TFormMgrTaskCirculateEdit> ATaskCirculateEdit)
{
    InitEditForm();
    FTaskEdit = std::move(ATaskEdit);
    FTaskCirculateEdit = std::move(ATaskCirculateEdit);
    if (FTraits.TimesOfDay && !FTaskCirculateEdit && FTaskEdit && FTaskEdit->HasRecord()) {
        // Opened by key: the stored rule, or a new daily one for a template
        // that lost it (saving brings the template back to the list).
        auto rule = std::make_unique<TFormMgrTaskCirculateEdit>();
        const bool cloud = FTaskEdit->FCloudAccount->AsBoolean();
        const QString key = FTaskEdit->FTaskID->AsString();
        // A record that is itself new has no stored rule to look for, so the load is tried for a
        // stored record only. When it answers false the same buffer is started afresh with a daily
        // rule under the record's key.
        RunGuarded(this, [&] {
            if (FTaskEdit->EditFormState() != efsEdit || !rule->LoadTaskCirculateEdit(cloud, key))
                rule->NewTaskCirculateEdit(cloud, key, rdtDay);
        });
        FTaskCirculateEdit = std::move(rule);
    }
    FillControls();
    ClearModify();
}

// Brings a used window back to the state before a record: signals off, choice lists fresh, pages
// marked as not loaded. The lists are filled on each load because SaveAll of any editor may have
// added a context, an energy or a tag meanwhile.
void TFmTaskEdit::InitEditForm()
{
    AttachChangeEvents(false);
    const TDataMgrCenter* center = DataMgrCenter();
    auto fill = [](QComboBox* box, const QStringList& items) {
        box->clear();
        box->addItems(items);
        // Adding items to an empty combo box makes the first one current; without this a new
        // record would seem to have the first context, energy and tag chosen.
        box->setCurrentIndex(-1);
    };
    fill(cbbContext, center ? center->GetContexts() : QStringList());
    fill(cbbEnergy, center ? center->GetEnergys() : QStringList());
    fill(cbbTag, center ? center->GetTags() : QStringList());
    // The failure flags go as well, so a page that could not be loaded for the previous record is
    // tried again for the next one.
    FLoadSummary = FLoadContacts = FLoadAttachments = FLoadRemind = false;
    FSummaryFailed = FContactsFailed = FAttachmentsFailed = false;
    FRemindEdit.reset();
    EmptyPages();
}

// Keeps the page widgets and takes the record out of them. The callbacks are removed so that
// nothing reports a change until AttachChangeEvents sets them again, and the contacts and
// attachments stay disabled until their load succeeds. The summary editor is enabled again because
// a failed load switches it off.
void TFmTaskEdit::EmptyPages()
{
    // Nothing of the previous record stays on a page.
    if (FDocument)
        FDocument->Close();
    if (FFamHTMLEditor)
        FFamHTMLEditor->SetEnabled(true);
    if (FFamAttachment) {
        FFamAttachment->SetOnChange({});
        FFamAttachment->setEnabled(false);
    }
    if (FFamTaskContact) {
        FFamTaskContact->SetOnChange({});
        FFamTaskContact->Widget()->setEnabled(false);
    }
    // The name is the one ShowPageError gives its label. A page has one at most, since a page that
    // failed is not loaded again before the next record.
    for (QWidget* page : {tsSummary, tsContacts, tsAttachment}) {
        if (auto* error = page->findChild<QLabel*>(QStringLiteral("lblPageError"), Qt::FindDirectChildrenOnly))
            delete error;
    }
}

// Needs a loaded record. SaveAll calls it too, because the subject in the title may have changed
// with the save.
void TFmTaskEdit::SetCaption()
{
    setWindowTitle(TTaskEditForm::Caption(FKind, FTaskEdit->FGTDType->AsInteger(), FTaskEdit->FSubject->AsString()));
}

void TFmTaskEdit::FillControls()
{
    // A window reused while its summary page was in front would get no currentChanged for the new
    // record, and that page would stay empty. Going back to the properties makes the next visit of
    // a page a real change, which loads it.
    pgcClient->setCurrentWidget(tsProperty);
    if (!FTaskEdit || !FTaskEdit->HasRecord())
        return;
    FFilling = true;
    SetCaption();
    const TTaskEditValues v = TTaskEditForm::Load(*FTaskEdit);
    // The dates remembered here were filled by the program for the previous record; kept on, an
    // equal date of this one could be taken for one of them.
    FAutoDates = {};
    mmSubject->setPlainText(v.Subject);
    ibbQuadrant->setCurrentIndex(v.Quadrant);
    cbbContext->setCurrentText(v.Context);
    const QString parent = FTaskEdit->FParentID->AsString();
    // The field shows the parent's subject while its key stays in the buffer. A blank key means
    // the record lies at the account's top level and leaves the field empty.
    btnProject->setText(IsBlankStr(parent) ? QString()
                                           : TFormMgrTaskEdit::GetSubject(FTaskEdit->FCloudAccount->AsBoolean(), parent));
    WriteDates(v);
    cbbStatus->setCurrentIndex(v.Status - 1);
    // The rate may be a text that is no preset, so no row is kept selected while the text is set.
    cbbCompletedPercent->setCurrentIndex(-1);
    cbbCompletedPercent->setEditText(v.Percent);
    ShowDuration(v.EstimatedTime);
    // Tells a computed duration from one the user chose. With dates that give 90 minutes, a stored
    // 90 or none at all goes on following them; a stored 60 is taken as the user's own and is left
    // alone when a date changes.
    FDurationFollows = v.EstimatedTime <= 0 || v.EstimatedTime == DatesMinutes(v);
    cbbPreRemindMinute->ShowMinutes(v.PreRemindMinute);
    cbbTag->setCurrentText(v.Tag);
    cbbEnergy->setCurrentText(v.Energy);
    cedtInMoney->setValue(v.InMoney);
    cedtOutMoney->setValue(v.OutMoney);
    mmRemark->setPlainText(v.Remark);
    if (FTraits.TimesOfDay) {
        cbbStartDT->SetTime(v.StartTime);
        cbbEndDT->SetTime(v.EndTime);
        chbRemindDT->setChecked(v.RemindCheck);
        fdtRemindDT->SetDateTimeValue(v.RemindDT);
        // Set here as well because toggled is emitted only when the tick changes: an unticked box
        // loading a record without a reminder emits nothing.
        fdtRemindDT->SetEnabled(v.RemindCheck);
    }
    stbCreate->setText(StampText(LanguageCtr_Form::sdxFormCreateDateTime, FTaskEdit->FCreateDT));
    stbUpdate->setText(StampText(LanguageCtr_Form::sdxFormLastUpdateDateTime, FTaskEdit->FUpdateDT));
    // A plain task offers the delegation, any other type in this editor its withdrawal.
    if (FTraits.DelegateActs) {
        const bool task = FTaskEdit->FGTDType->AsInteger() == gtdTask;
        brbDelegate->setVisible(task);
        brbNoDelegate->setVisible(!task);
    }
    FFilling = false;
}

// Its callers hold FFilling, so the change signals of the pickers do not come back as edits
// through DateRangeChange.
void TFmTaskEdit::WriteDates(const TTaskEditValues& AValues)
{
    fdtStartDT->SetDateTimeValue(AValues.StartDT);
    fdtScheduleDT->SetDateTimeValue(AValues.ScheduleDT);
    fdtEndDT->SetDateTimeValue(AValues.EndDT);
}

void TFmTaskEdit::ClearModify()
{
    ClearAllModify();
    // The snapshot is read back from the controls rather than taken from the loaded values. What a
    // control rounds or rewrites, such as seconds that a date picker does not show, is then in
    // both sides of the comparison and is no change.
    FShownValues = ReadControls();
    UpdateSaveButtons();
    AttachChangeEvents(true);
}

// Drops the old connections first, so calling it again does not double them; the page loaders use
// that to put their callbacks back. With false it only disconnects the fields, and the callbacks
// of the pages are removed elsewhere. FAttached tells those loaders whether the window is
// listening at all.
void TFmTaskEdit::AttachChangeEvents(bool AAttach)
{
    for (const QMetaObject::Connection& c : FConnections)
        disconnect(c);
    FConnections.clear();
    FAttached = AAttach;
    if (!AAttach)
        return;
    auto field = [this] { TaskFieldChange(); };
    FConnections << connect(mmSubject, &QPlainTextEdit::textChanged, this, field)
                 << connect(ibbQuadrant, &QComboBox::currentIndexChanged, this, field)
                 << connect(cbbContext, &QComboBox::currentTextChanged, this, field)
                 << connect(btnProject, &QLineEdit::textChanged, this, field)
                 << connect(cbbTag, &QComboBox::currentTextChanged, this, field)
                 << connect(cbbEnergy, &QComboBox::currentTextChanged, this, field)
                 << connect(cedtInMoney, &QDoubleSpinBox::valueChanged, this, field)
                 << connect(cedtOutMoney, &QDoubleSpinBox::valueChanged, this, field)
                 << connect(mmRemark, &QPlainTextEdit::textChanged, this, field);
    if (FTraits.FullFields) {
        for (TFamDateTime* picker : {fdtStartDT, fdtScheduleDT, fdtEndDT})
            FConnections << connect(picker, &TFamDateTime::OnChanage, this, [this] { DateRangeChange(); });
        // activated comes only from a choice of the user, so a status set by the program does not
        // run ChooseStatus. The rate box has to listen to currentTextChanged to follow the typing;
        // that signal also comes from program changes, which PercentChanged recognises by
        // FFilling.
        FConnections << connect(cbbStatus, &QComboBox::activated, this, [this] { StatusChanged(); })
                     << connect(cbbCompletedPercent, &QComboBox::currentTextChanged, this,
                                [this] { PercentChanged(); })
                     << connect(cbbCompletedPercent, &TPercentComboBox::TypingStarted, this,
                                [this] {
                                    // Taken when typing starts, before the status and dates follow
                                    // the typed rate. The text itself may have changed already, so
                                    // the rate is the one the box still holds. PercentRefused goes
                                    // back to these values.
                                    FBeforePercentTyping = ReadControls();
                                    FBeforePercentTyping.Percent = cbbCompletedPercent->HeldText();
                                })
                     << connect(cbbCompletedPercent, &TPercentComboBox::TypingRefused, this,
                                [this] { PercentRefused(); });
        for (TMinutesComboBox* box : {cbbEstimatedTime, cbbPreRemindMinute})
            FConnections << connect(box, &TMinutesComboBox::MinutesEdited, this, [this, box] { MinutesEdited(box); })
                         << connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, box] { MinutesTyped(box); })
                         << connect(box, &TMinutesComboBox::TypingRefused, this, [this, box] { MinutesRefused(box); });
    }
    if (FTraits.TimesOfDay) {
        // Typing marks the change; the duration follows a time once it is
        // complete (chosen, or read when the box is left), not the half
        // typed "1" of "10:30".
        for (TTimeComboBox* box : {cbbStartDT, cbbEndDT})
            FConnections << connect(box, &TTimeComboBox::TimeEdited, this, [this] { TimeOfDayChange(); })
                         << connect(box->lineEdit(), &QLineEdit::textEdited, this, field)
                         << connect(box, &TTimeComboBox::TypingRefused, this, field);
        FConnections << connect(cbbEstimatedTime, &TMinutesComboBox::MinutesEdited, this,
                                [this] { MinutesEdited(cbbEstimatedTime); })
                     << connect(cbbEstimatedTime->lineEdit(), &QLineEdit::textEdited, this,
                                [this] { MinutesTyped(cbbEstimatedTime); })
                     << connect(cbbEstimatedTime, &TMinutesComboBox::TypingRefused, this,
                                [this] { MinutesRefused(cbbEstimatedTime); })
                     << connect(chbRemindDT, &QCheckBox::toggled, this, field)
                     << connect(fdtRemindDT, &TFamDateTime::OnChanage, this, field);
    }
    // Page widgets appear later than the window, which is why they are tested here and why the
    // loaders call this method again. After the first change the callbacks have nothing left to do
    // until the flag is cleared.
    if (FFamAttachment)
        FFamAttachment->SetOnChange([this](QObject*) {
            if (!FModifyAttachment) {
                FModifyAttachment = true;
                UpdateSaveButtons();
            }
        });
    if (FFamTaskContact)
        FFamTaskContact->SetOnChange([this] {
            if (!FModifyContacts) {
                // The record's ContactName follows the contacts.
                FModifyTask = FModifyContacts = FBufferChanged = true;
                UpdateSaveButtons();
            }
        });
}

void TFmTaskEdit::UpdateSaveButtons()
{
    const bool modified = Modified();
    brbSaveAndClose->setEnabled(modified);
    brbSaveAndNew->setEnabled(modified);
}

// Goes from the cheap answers to the full comparison. FBufferChanged stands for values written
// straight into the buffer, such as the parent or the type, which no comparison of controls can
// show. FModifyTask only says that a signal came: a subject changed from "A" to "AB" and back to
// "A" leaves it set, yet the comparison at the end finds no difference.
bool TFmTaskEdit::TaskChanged() const
{
    if (FBufferChanged)
        return true;
    if (!FModifyTask)
        return false;
    // What is still being typed is not read yet: it counts as a change
    // until it is read (or refused).
    for (TMinutesComboBox* box : {cbbEstimatedTime, cbbPreRemindMinute})
        if (box->Typing())
            return true;
    if (cbbCompletedPercent->Typing())
        return true;
    // The reminder picker and the two time boxes exist only in kinds with times of day and are
    // null in the others.
    for (TFamDateTime* picker : {fdtStartDT, fdtScheduleDT, fdtEndDT, fdtRemindDT})
        if (picker && (picker->deDate->Typing() || picker->cbbTime->Typing()))
            return true;
    for (TTimeComboBox* box : {cbbStartDT, cbbEndDT})
        if (box && box->Typing())
            return true;
    return ReadControls() != FShownValues;
}

bool TFmTaskEdit::Modified() const
{
    return TaskChanged() || FModifySummary || FModifyContacts || FModifyAttachment ||
           (FTraits.ShowRemind && FModifyRemind) || (FTraits.TimesOfDay && FModifyTaskCirculate);
}

// Clears the flags but leaves FShownValues as it is. After a save that is right, since SaveAll has
// already made the written values the snapshot; a newly filled window needs ClearModify, which
// takes a new one.
void TFmTaskEdit::ClearAllModify()
{
    FModifyTask = FModifySummary = FModifyContacts = FModifyAttachment = FModifyRemind = false;
    FModifyTaskCirculate = FBufferChanged = FDurationTyping = false;
}

void TFmTaskEdit::TaskFieldChange()
{
    if (FFilling)
        return;
    // Whether the values still differ from those shown is asked anew: a
    // change undone, or a typed value refused, is no change.
    FModifyTask = true;
    UpdateSaveButtons();
}

// The snapshot, the test for changes and the save all read the controls through here, so like is
// compared with like. It changes nothing and does not end typing; code that is about to save calls
// EndTypedValues first.
TTaskEditValues TFmTaskEdit::ReadControls() const
{
    TTaskEditValues v;
    v.Subject = mmSubject->toPlainText();
    // No selected row is -1 and reads as 0, the quadrant "none".
    v.Quadrant = qMax(0, ibbQuadrant->currentIndex());
    v.Context = cbbContext->currentText();
    v.StartDT = fdtStartDT->DateTimeValue();
    v.ScheduleDT = fdtScheduleDT->DateTimeValue();
    v.EndDT = fdtEndDT->DateTimeValue();
    v.Status = cbbStatus->currentIndex() + 1;
    // A refused rate still shown is no value: the box holds the one before.
    v.Percent = cbbCompletedPercent->Refused() ? cbbCompletedPercent->HeldText() : cbbCompletedPercent->currentText();
    v.EstimatedTime = cbbEstimatedTime->Minutes();
    v.PreRemindMinute = cbbPreRemindMinute->Minutes();
    v.Tag = cbbTag->currentText();
    v.Energy = cbbEnergy->currentText();
    v.InMoney = cedtInMoney->value();
    v.OutMoney = cedtOutMoney->value();
    v.Remark = mmRemark->toPlainText();
    // In other kinds these four fields keep their initial values, which are then equal on both
    // sides of the comparison.
    if (FTraits.TimesOfDay) {
        v.StartTime = TimeOf(cbbStartDT);
        v.EndTime = TimeOf(cbbEndDT);
        v.RemindCheck = chbRemindDT->isChecked();
        v.RemindDT = fdtRemindDT->DateTimeValue();
    }
    return v;
}

// ChooseStatus works on a copy of the shown values and notes in FAutoDates which dates it filled.
// The copy is shown next, and only then can KeepAutoDatesAsShown read back what the pickers made
// of those dates. TaskFieldChange comes last, so that it judges the final values.
void TFmTaskEdit::StatusChanged()
{
    TTaskEditValues v = ReadControls();
    TTaskEditForm::ChooseStatus(v, cbbStatus->currentIndex() + 1, Now(), &FAutoDates);
    ShowStatusValues(v);
    KeepAutoDatesAsShown();
    TaskFieldChange();
}

void TFmTaskEdit::ShowStatusValues(const TTaskEditValues& AValues)
{
    // The earlier state is put back instead of false, so a call made while the window is being
    // filled does not end that state too soon.
    const bool wasFilling = FFilling;
    FFilling = true; // the pair never recurses
    WriteDates(AValues);
    cbbStatus->setCurrentIndex(AValues.Status - 1);
    cbbCompletedPercent->setEditText(AValues.Percent);
    FFilling = wasFilling;
}

// The counterpart of StatusChanged for the rate: status and dates follow the entered text. The
// rate box is not written back, since the user may be in the middle of typing in it. A refused
// text is no rate and moves nothing.
void TFmTaskEdit::PercentChanged()
{
    if (FFilling || cbbCompletedPercent->Refused())
        return;
    TTaskEditValues v = ReadControls();
    TTaskEditForm::EnterPercent(v, cbbCompletedPercent->currentText(), Now(), &FAutoDates);
    FFilling = true;
    WriteDates(v);
    cbbStatus->setCurrentIndex(v.Status - 1);
    FFilling = false;
    KeepAutoDatesAsShown();
    TaskFieldChange();
}

void TFmTaskEdit::KeepAutoDatesAsShown()
{
    // A picker shows a date to the minute: the date kept is the one shown,
    // so that a later change of the rate or status still knows it.
    const TTaskEditValues shown = ReadControls();
    // A start filled at 10:15:42 is shown and read back as 10:15. Were the seconds kept here,
    // SaveAll would find the two unequal and treat the program's date as one the user entered.
    if (FAutoDates.StartDT.isValid())
        FAutoDates.StartDT = shown.StartDT;
    if (FAutoDates.EndDT.isValid())
        FAutoDates.EndDT = shown.EndDT;
}

void TFmTaskEdit::PercentRefused()
{
    // The status and the dates have followed the rate while it was typed, so all of them go back
    // together.
    ShowStatusValues(FBeforePercentTyping);
    TaskFieldChange();
}

void TFmTaskEdit::MinutesEdited(TMinutesComboBox* ABox)
{
    if (FFilling)
        return;
    // A duration of the user's own stays; an emptied box follows the dates
    // again.
    if (ABox == cbbEstimatedTime) {
        FDurationFollows = ABox->Minutes() <= 0;
        FDurationTyping = false;
    }
    TaskFieldChange();
}

void TFmTaskEdit::MinutesTyped(TMinutesComboBox* ABox)
{
    if (FFilling)
        return;
    // What is being typed is the user's: the dates do not write over it.
    if (ABox == cbbEstimatedTime) {
        // Noted at the first key only. That key sets FDurationFollows to false, so on typing "45"
        // the second key would note false and MinutesRefused could no longer restore a duration
        // that had followed the dates.
        if (!FDurationTyping)
            FFollowedBeforeTyping = FDurationFollows;
        FDurationTyping = true;
        FDurationFollows = false;
    }
    TaskFieldChange();
}

void TFmTaskEdit::MinutesRefused(TMinutesComboBox* ABox)
{
    // The box holds what it held before the typing, and follows the dates
    // as it did then.
    if (ABox == cbbEstimatedTime && FDurationTyping) {
        FDurationFollows = FFollowedBeforeTyping;
        FDurationTyping = false;
    }
    TaskFieldChange();
}

// Templates count between two times of day, other kinds between dates. Callers take zero or less
// as "no duration can be given".
int TFmTaskEdit::DatesMinutes(const TTaskEditValues& AValues) const
{
    return FTraits.TimesOfDay ? TTaskEditForm::CalcTimeOfDayDuration(AValues.StartTime, AValues.EndTime)
                              : TTaskEditForm::CalcDuration(AValues);
}

void TFmTaskEdit::CalcEstimateTime()
{
    const int minutes = DatesMinutes(ReadControls());
    if (minutes > 0) {
        ShowDuration(minutes);
        FDurationFollows = true;
    }
}

// Leaves a duration of the user's own alone. Otherwise the box takes what the dates give: with
// start and end an hour apart it shows 60, and once the end is emptied and they give nothing, -1
// empties the box too. An already empty box is not touched.
void TFmTaskEdit::FollowDates()
{
    if (!FDurationFollows)
        return;
    const int minutes = DatesMinutes(ReadControls());
    if (minutes > 0)
        ShowDuration(minutes);
    else if (cbbEstimatedTime->Minutes() > 0)
        ShowDuration(-1); // the dates that gave it no longer stand
}

// With FFilling set, MinutesEdited ignores the new number. It would otherwise take it for one of
// the user's own and stop the duration from following the dates.
void TFmTaskEdit::ShowDuration(int AMinutes)
{
    const bool wasFilling = FFilling;
    FFilling = true;
    cbbEstimatedTime->ShowMinutes(AMinutes);
    FFilling = wasFilling;
}

void TFmTaskEdit::TimeOfDayChange()
{
    if (FFilling)
        return;
    // The duration is brought up to date first, so that the test for changes in TaskFieldChange
    // sees the time and the duration together.
    FollowDates();
    TaskFieldChange();
}

void TFmTaskEdit::DateRangeChange()
{
    // Every change, also the 0:00 a typed date reads before its time of
    // day follows: a box that follows the dates follows the next one too.
    if (FFilling)
        return;
    FollowDates();
    TaskFieldChange();
}

// ------------------------------------------------------------------ pages

void TFmTaskEdit::EnsurePage(int AIndex)
{
    // Builds the widget of a page at its first visit and keeps it for the records loaded later;
    // putting a record into it is the work of the Load methods. The contacts and attachments start
    // disabled, as there is nothing to edit until their load succeeds.
    QWidget* page = pgcClient->widget(AIndex);
    if (page == tsSummary && !FFamHTMLEditor) {
        FFamHTMLEditor = new TFamHTMLEditor(tsSummary);
        tsSummary->layout()->addWidget(FFamHTMLEditor);
        // The view takes its size on the sheet before the summary loads: a
        // new widget's default width is a few characters, and a long
        // paragraph laid out at it makes hundreds of thousands of lines.
        FFamHTMLEditor->show();
        tsSummary->layout()->activate();
        FFamHTMLEditor->layout()->activate();
        FDocument = new THTMLDocumentEdit(*FFamHTMLEditor->HTMLEditor(), false, this);
        connect(FDocument, &THTMLDocumentEdit::Changed, this, [this](bool modified) {
            // What the document reports while it is being opened is no edit, since FLoadSummary is
            // set only after Open. The flag follows the document both ways: a report that it is
            // unmodified again takes the change back.
            if (!FLoadSummary || FModifySummary == modified)
                return;
            FModifySummary = modified;
            UpdateSaveButtons();
        });
    } else if (page == tsContacts && !FFamTaskContact) {
        FFamTaskContact = NewTaskContactPage(tsContacts);
        tsContacts->layout()->addWidget(FFamTaskContact->Widget());
        FFamTaskContact->Widget()->setEnabled(false);
    } else if (page == tsAttachment && !FFamAttachment) {
        FFamAttachment = new TFamAttachment(tsAttachment);
        tsAttachment->layout()->addWidget(FFamAttachment);
        FFamAttachment->setEnabled(false);
    }
}

// Loads a page once per record, when it is first opened. The loaded flag prevents a second load
// over unsaved edits, and the failed flag keeps an error from being shown again at every visit.
// EnsurePage has to come first, because the loaders use the widgets it builds.
void TFmTaskEdit::PageChanged(int AIndex)
{
    if (!FTaskEdit || !FTaskEdit->HasRecord())
        return;
    EnsurePage(AIndex);
    QWidget* page = pgcClient->widget(AIndex);
    if (page == tsSummary && !FLoadSummary && !FSummaryFailed)
        LoadSummaryPage();
    else if (page == tsSummary && FLoadSummary && FTraits.FocusSummary)
        FFamHTMLEditor->wbHTML->setFocus();
    else if (page == tsContacts && !FLoadContacts && !FContactsFailed)
        LoadContactsPage();
    else if (page == tsAttachment && !FLoadAttachments && !FAttachmentsFailed)
        LoadAttachmentsPage();
}

// The message box is gone after a click, so the text also stays on the page, above its content,
// until EmptyPages removes it by its name.
void TFmTaskEdit::ShowPageError(QWidget* APage, const QString& AMessage)
{
    auto* error = new QLabel(AMessage, APage);
    error->setObjectName(QStringLiteral("lblPageError"));
    error->setWordWrap(true);
    static_cast<QVBoxLayout*>(APage->layout())->insertWidget(0, error);
    ErrorBox(AMessage);
}

void TFmTaskEdit::LoadSummaryPage()
{
    TWaitCursor wait;
    // Copied by value into the two functions below: Save runs later, from FDocument->Store, when
    // the local variables of this method are long gone.
    const QString key = FTaskEdit->FTaskID->AsString();
    const bool cloud = FTaskEdit->FCloudAccount->AsBoolean();
    THTMLDocumentOwner owner;
    owner.Load = [key, cloud] { return TFormMgrTaskSummaryEdit().LoadTaskSummary(key, cloud); };
    owner.Save = [key, cloud](const THTMLStoredDocument& document) {
        return TFormMgrTaskSummaryEdit().SaveTaskSummary(key, cloud, document.Html, document.ImageFiles);
    };
    // The summary is laid out once: with the scroll bar already shown, a
    // long summary's layout does not make it appear and start over at the
    // narrower width. A short summary drops it again afterwards.
    QTextEdit* view = FFamHTMLEditor->wbHTML;
    const Qt::ScrollBarPolicy policy = view->verticalScrollBarPolicy();
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Put back when the method is left, after a successful load as well as after a failed one.
    const auto restore = qScopeGuard([view, policy] { view->setVerticalScrollBarPolicy(policy); });
    try {
        FDocument->Open(owner, mmSubject->toPlainText());
        // Set only after Open has returned. SaveAll and CheckLastInput both ask for this flag, so
        // a summary that could not be read is not written back over the stored one.
        FLoadSummary = true;
        FFamHTMLEditor->SetEnabled(true);
    } catch (const std::exception& e) {
        FSummaryFailed = true;
        FFamHTMLEditor->SetEnabled(false);
        ShowPageError(tsSummary, LoggedErrorText(e));
    }
}

void TFmTaskEdit::LoadContactsPage()
{
    TWaitCursor wait;
    // The callback is off while the page is filled, or loading would mark the contacts as changed.
    // It is set again at the end, on success and on failure.
    FFamTaskContact->SetOnChange({});
    try {
        FFamTaskContact->LoadTaskContact(FTaskEdit->FCloudAccount->AsBoolean(), FTaskEdit->FTaskID->AsString());
        FLoadContacts = true;
        FFamTaskContact->Widget()->setEnabled(true);
        // The record carries the contacts' names as a text of its own. When that text no longer
        // matches the contacts just read, letter case aside, the record counts as changed, so that
        // the next save brings it up to date. No control shows the text, hence FBufferChanged.
        if (FTraits.ContactsMarkChange && FFamTaskContact->KnowsContacts() &&
            FFamTaskContact->GetContactNames().compare(FTaskEdit->FContactName->AsString(), Qt::CaseInsensitive) != 0) {
            FBufferChanged = true;
            TaskFieldChange();
        }
    } catch (const std::exception& e) {
        FContactsFailed = true;
        ShowPageError(tsContacts, LoggedErrorText(e));
    }
    // Connecting everything anew also sets the callback of this page. A window that is not
    // listening yet is left alone; ClearModify attaches it later.
    if (FAttached)
        AttachChangeEvents(true);
}

void TFmTaskEdit::LoadAttachmentsPage()
{
    TWaitCursor wait;
    // The same steps as for the contacts: callback off, load, loaded flag and enabling on success
    // only, callback on again.
    FFamAttachment->SetOnChange({});
    try {
        FFamAttachment->LoadAttachment(FTaskEdit->FCloudAccount->AsBoolean(), FTaskEdit->FTaskID->AsString(), 1);
        FLoadAttachments = true;
        FFamAttachment->setEnabled(true);
    } catch (const std::exception& e) {
        FAttachmentsFailed = true;
        ShowPageError(tsAttachment, LoggedErrorText(e));
    }
    if (FAttached)
        AttachChangeEvents(true);
}

// --------------------------------------------------------------- commands

bool TFmTaskEdit::SaveAll(bool ARefusedStops)
{
    // Writes what changed and answers true when all of it was stored. Each part clears its own
    // flag right after it was written, so when a later part fails, the next save repeats only what
    // is still open. With ARefusedStops a text that a box has refused and still shows stops the
    // save.
    if (!FTaskEdit || !FTaskEdit->HasRecord())
        return false;
    // Text still in an input method is not in the fields yet, so it is committed before typing is
    // ended and the controls are read.
    CheckLastInput();
    if (!EndTypedValues(ARefusedStops))
        return false;
    // Read once: the same values are checked, compared, written and kept as the new snapshot, so
    // these steps cannot disagree.
    const TTaskEditValues values = ReadControls();
    if (!InputPasses(values))
        return false;
    TWaitCursor wait;
    // A stored attachment changed in another program counts as a change.
    if (FLoadAttachments && FFamAttachment)
        RunGuarded(this, [this] { FFamAttachment->CheckExtractedFiles(); });
    // The row only when a value differs from what was shown (a value typed
    // and refused, or changed and changed back, is none).
    const bool taskChanged = FBufferChanged || (FModifyTask && values != FShownValues);
    // On failure the buttons are refreshed, since some parts may have been stored by then, and the
    // comma expression still answers false.
    return RunGuarded(this, [&] {
        // The rule is written along with any change of the row, as well as for its own change or
        // when either of the two is new.
        const bool saveRule = FTraits.TimesOfDay && FTaskCirculateEdit &&
                              (taskChanged || FModifyTaskCirculate || FTaskEdit->EditFormState() == efsNew ||
                               FTaskCirculateEdit->EditFormState() == efsNew);
        if (taskChanged || FTaskEdit->EditFormState() == efsNew || saveRule) {
            // When only the rule changed, the row's buffer is left as it is and SaveInboxCirculate
            // is told so.
            const bool writeTask = taskChanged || FTaskEdit->EditFormState() == efsNew;
            if (writeTask) {
                QString names;
                // The names are known only once the contacts page was loaded. Otherwise null is
                // passed rather than an empty text, which would look like a record without
                // contacts.
                const bool withNames = FLoadContacts && FFamTaskContact && FFamTaskContact->KnowsContacts();
                if (withNames)
                    names = FFamTaskContact->GetContactNames();
                TTaskEditForm::Write(*FTaskEdit, values, FKind, withNames ? &names : nullptr);
            }
            if (saveRule) {
                // The row and its rule in one transaction: the list joins
                // the two, so a row without its rule would be lost.
                FTaskCirculateEdit->SaveInboxCirculate(*FTaskEdit, writeTask, nullptr);
                FModifyTaskCirculate = false;
            } else {
                // A date the status filled where it was empty is the
                // program's, not the user's.
                QStringList filled;
                // Listed only while the value is still the one filled in. If a status put 10:15
                // into the end and the user then set 9:00, the two differ and the end counts as
                // entered by the user.
                if (FAutoDates.StartDT.isValid() && values.StartDT == FAutoDates.StartDT)
                    filled << QStringLiteral("StartDT");
                if (FAutoDates.EndDT.isValid() && values.EndDT == FAutoDates.EndDT)
                    filled << QStringLiteral("EndDT");
                FTaskEdit->SetFilled(filled);
                FTaskEdit->SaveTaskEdit(nullptr);
                FTaskEdit->MarkStored();
            }
            // The row is stored, so its values become the snapshot at once. If the summary or
            // another part fails below, the row no longer counts as changed.
            FModifyTask = FBufferChanged = false;
            FShownValues = values;
            // Words typed here for the first time join the lists of the data centre, from which
            // InitEditForm fills the boxes of the next record.
            if (TDataMgrCenter* center = DataMgrCenter()) {
                if (!IsBlankStr(values.Context))
                    center->AddContext(values.Context);
                if (!IsBlankStr(values.Energy))
                    center->AddEnergy(values.Energy);
                if (!IsBlankStr(values.Tag))
                    center->AddTag(values.Tag);
            }
            SetCaption();
        }
        // The parts hang on the record's key and come after the row, so a new record is stored
        // before anything refers to it. Each is written only if its page was really loaded.
        if (FModifySummary && FLoadSummary) {
            FDocument->Store();
            FModifySummary = false;
        }
        if (FModifyContacts && FLoadContacts) {
            FFamTaskContact->SaveTaskContact();
            FModifyContacts = false;
        }
        if (FModifyAttachment && FLoadAttachments) {
            FFamAttachment->SaveAttachment();
            FModifyAttachment = false;
        }
        if (FModifyRemind && FRemindEdit) {
            FRemindEdit->SaveRemindEdit(nullptr);
            FModifyRemind = false;
        }
    }) || (UpdateSaveButtons(), false);
}

// Shows the message of the first failed check, then brings the properties page to the front and
// puts the focus on the field concerned. The page has to be in front before the focus can be seen
// there. False tells the caller to stop before anything is written.
bool TFmTaskEdit::InputPasses(const TTaskEditValues& AValues)
{
    const TTaskEditForm::TInputCheck check = TTaskEditForm::CheckInput(AValues, FKind);
    if (check.Passed())
        return true;
    InfoBox(check.Message);
    pgcClient->setCurrentWidget(tsProperty);
    switch (check.Control) {
    case TTaskEditForm::icSubject:
        mmSubject->setFocus();
        break;
    case TTaskEditForm::icEndDT:
        // A template enters its end as a time of day; the date picker is hidden there.
        if (FTraits.TimesOfDay)
            cbbEndDT->setFocus();
        else
            fdtEndDT->deDate->setFocus();
        break;
    case TTaskEditForm::icScheduleDT: fdtScheduleDT->deDate->setFocus(); break;
    default: break;
    }
    return false;
}

bool TFmTaskEdit::brbSaveAndCloseClick()
{
    if (!SaveAll())
        return false;
    // The flags go before close, so that the close query finds no change to ask about. The result
    // tells brbCompletedTaskClick whether the save went through.
    ClearAllModify();
    UpdateSaveButtons();
    close();
    return true;
}

bool TFmTaskEdit::brbSaveAndNewClick()
{
    if (!SaveAll())
        return false;
    ClearAllModify();
    UpdateSaveButtons();
    // Taken from the record just saved: the new one goes into the same account and under the same
    // parent, with an order index asked from the store for that parent.
    const bool cloud = FTaskEdit->FCloudAccount->AsBoolean();
    const QString parent = FTaskEdit->FParentID->AsString();
    const TGTDType kind = TTaskEditForm::NewKindAfter(FKind, FTaskEdit->FGTDType->AsInteger());
    // The new buffers are made before the saved ones are dropped: a failure
    // here keeps the saved record shown.
    auto next = std::make_unique<TFormMgrTaskEdit>();
    std::unique_ptr<TFormMgrTaskCirculateEdit> nextRule;
    if (!RunGuarded(this, [&] {
            if (kind == gtdConnectList)
                // Another record of the same contact.
                next->NewConnectListEdit(cloud, parent, TFormMgrTaskEdit::GetMaxOrderIndex(cloud, parent),
                                         FTaskEdit->FConnectContactID->AsString());
            else
                next->NewTaskEdit(cloud, kind, pjtParallel, parent,
                                  TFormMgrTaskEdit::GetMaxOrderIndex(cloud, parent));
            // Made after the record, because the rule is tied to the key that the new record has
            // just been given.
            if (FTraits.TimesOfDay) {
                nextRule = std::make_unique<TFormMgrTaskCirculateEdit>();
                nextRule->NewTaskCirculateEdit(cloud, next->FTaskID->AsString(), rdtDay);
            }
        }))
        return false;
    // The window is used again for the new record. Loading takes the snapshot anew, so saving is
    // offered only after a change.
    LoadRecord(std::move(next), std::move(nextRule));
    mmSubject->setFocus();
    return true;
}

// Completes the record in a copy of the values, checks the copy, and only then shows it and saves
// through brbSaveAndCloseClick. If the row cannot be written, values, remembered dates and flag go
// back to what they were, so the window does not show a completion that was not stored.
void TFmTaskEdit::brbCompletedTaskClick()
{
    if (!FTaskEdit || !FTaskEdit->HasRecord())
        return;
    CheckLastInput();
    if (!EndTypedValues())
        return;
    const TTaskEditValues before = ReadControls();
    TTaskEditValues completed = before;
    // The dates it fills where they are empty are the program's, as those
    // the 状态 box fills: the save writes them so.
    TTaskEditForm::TAutoDates autoDates = FAutoDates;
    TTaskEditForm::ChooseStatus(completed, tstCompleted, Now(), &autoDates);
    // Refused before anything is shown: the window stays as it was.
    if (!InputPasses(completed))
        return;
    const bool modified = FModifyTask;
    const TTaskEditForm::TAutoDates autoBefore = FAutoDates;
    ShowStatusValues(completed);
    FAutoDates = autoDates;
    KeepAutoDatesAsShown();
    TaskFieldChange();
    // SaveAll clears FModifyTask as soon as the row is written. A failed save with the flag
    // cleared therefore means that the completion is stored and only a later part failed; the
    // completed values then stay on show.
    if (brbSaveAndCloseClick() || !FModifyTask)
        return;
    // The row was not written (the error was shown): nothing was completed.
    ShowStatusValues(before);
    FAutoDates = autoBefore;
    FModifyTask = modified;
    UpdateSaveButtons();
}

void TFmTaskEdit::brbDelegateClick()
{
    if (!FTraits.DelegateActs || !FTaskEdit)
        return;
    // The type has no control, so it is changed in the buffer, between EditCache and PostCache.
    // FBufferChanged makes SaveAll write the row although the controls are unchanged.
    FTaskEdit->EditCache();
    FTaskEdit->FGTDType->SetAsInteger(gtdDelegation);
    FTaskEdit->PostCache();
    FModifyTask = FBufferChanged = true;
    brbSaveAndCloseClick();
}

void TFmTaskEdit::brbNoDelegateClick()
{
    if (!FTraits.DelegateActs || !FTaskEdit)
        return;
    // The way back from brbDelegateClick, by the same steps: the type is set to a plain task in
    // the buffer and the record saved and closed.
    FTaskEdit->EditCache();
    FTaskEdit->FGTDType->SetAsInteger(gtdTask);
    FTaskEdit->PostCache();
    FModifyTask = FBufferChanged = true;
    brbSaveAndCloseClick();
}

void TFmTaskEdit::brbDeleteClick()
{
    if (!FTaskEdit || !FTaskEdit->HasRecord())
        return;
    // A record that was never stored has nothing to delete: the flags are cleared and the window
    // closes without saving.
    if (FTaskEdit->EditFormState() == efsEdit) {
        // An open editor of a record below this one would write its row
        // back alive later: it comes to the front and nothing is deleted.
        QStringList subTree;
        // Two lists for two purposes: subTree is compared with the open editors, going gives the
        // number named in the question. That list counts the record itself, so a record with two
        // sub-items gives 3 and asks, while one on its own gives 1 and does not ask here.
        QStringList going;
        const bool found = RunGuarded(this, [&] {
            TSQLiteTask task(DataMgrCenter()->GetDMSQLite(FTaskEdit->FCloudAccount->AsBoolean()));
            task.GetRecurseTaskID(FTaskEdit->FTaskID->AsString(), subTree);
            task.GetLiveRecurseTaskID(FTaskEdit->FTaskID->AsString(), going);
        });
        if (!found)
            return;
        QSet<QString> keys;
        // Keys are compared without regard to letter case, so both sides are put in upper case.
        for (const QString& key : subTree)
            keys.insert(key.toUpper());
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms()) {
            // This window may be open on the record itself, and an editor that is not visible has
            // nothing the user could look at; neither holds up the deletion.
            if (editor == this || !editor->isVisible())
                continue;
            const QString guid = editor->GetEditGuid();
            if (!guid.isEmpty() && keys.contains(guid.toUpper())) {
                editor->BringToFront();
                return;
            }
        }
        // Its sub-items go with it: as every list, it says how many and asks.
        if (going.size() > 1 && !ComfirmBox(DeleteQuestion(1, going.size()), false))
            return;
        TWaitCursor wait;
        if (!RunGuarded(this, [this] { FTaskEdit->DeleteTaskEdit(nullptr); }))
            return;
    }
    // Without this the close would find unsaved changes and offer to write the record that was
    // just deleted.
    ClearAllModify();
    close();
}

// Loads or starts the linked reminder once per record and keeps it in FRemindEdit, so opening the
// dialog again shows edits that are not saved yet. The dialog changes that buffer only; SaveAll
// stores it with the rest. Needs a loaded record, which the caller has checked.
bool TFmTaskEdit::EditLinkRemind()
{
    if (!FLoadRemind) {
        auto remind = std::make_unique<TFormMgrRemindEdit>();
        const bool cloud = FTaskEdit->FCloudAccount->AsBoolean();
        const QString remindID = FTaskEdit->FRemindID->AsString();
        if (!RunGuarded(this, [&] {
                // A blank link is not looked up, and a reminder that cannot be found is treated
                // like none: a new one is started below.
                bool loaded = !IsBlankStr(remindID) && remind->LoadRemindEdit(cloud, remindID);
                // A reminder in the recycle bin counts as none: a new one
                // is started rather than a dead one saved again.
                if (loaded && remind->Field(rcDeleteFlag)->AsInteger() != 0)
                    loaded = false;
                if (!loaded) {
                    remind->NewRemindEdit(cloud, rdtTime);
                    remind->EditCache();
                    // The two are linked both ways: the reminder carries the key of the record,
                    // and the record gets the key of the reminder once the dialog was confirmed.
                    remind->Field(rcForeignID)->SetAsString(FTaskEdit->FTaskID->AsString());
                    remind->Field(rcForeignType)->SetAsInteger(1);
                    remind->PostCache();
                }
            }))
            return false;
        // Kept only after the guarded block succeeded, so after an error the next click tries the
        // load again.
        FRemindEdit = std::move(remind);
        FLoadRemind = true;
    }
    const bool ok = RemindDialog() ? RemindDialog()(FRemindEdit.get(), this)
                                   : TFmRemindEditLink::ShowForm(FRemindEdit.get(), this);
    if (!ok)
        return false;
    // A reminder deleted in the dialog leaves an empty link, which then differs from the stored
    // key and is written with the row.
    const QString remindID =
        FRemindEdit->Field(rcDeleteFlag)->AsInteger() != 0 ? QString() : FRemindEdit->RemindID();
    if (FTaskEdit->FRemindID->AsString().compare(remindID, Qt::CaseInsensitive) != 0) {
        FTaskEdit->EditCache();
        FTaskEdit->FRemindID->SetAsString(remindID);
        FTaskEdit->PostCache();
        FBufferChanged = true;
        TaskFieldChange();
    }
    // Set even when the link is the same, because the content of the reminder may have changed.
    FModifyRemind = true;
    UpdateSaveButtons();
    return true;
}

void TFmTaskEdit::brbCirculateRemindClick()
{
    if (FTraits.ShowRemind && FTaskEdit && FTaskEdit->HasRecord())
        EditLinkRemind();
}

void TFmTaskEdit::brbTaskCirculateClick()
{
    if (!FTraits.TimesOfDay || !FTaskCirculateEdit)
        return;
    const bool ok = CirculateDialog() ? CirculateDialog()(FTaskCirculateEdit.get(), this)
                                      : TFmTaskCirculateEdit::ShowForm(FTaskCirculateEdit.get(), this);
    if (!ok)
        return;
    // The dialog has already written the new rule into FTaskCirculateEdit; the flag makes SaveAll
    // store it, even when no field of the record changed.
    FModifyTaskCirculate = true;
    UpdateSaveButtons();
}

void TFmTaskEdit::btnProjectPropertiesButtonClick()
{
    if (!FTaskEdit || !FTaskEdit->HasRecord())
        return;
    QString subject, taskID;
    const bool cloud = FTaskEdit->FCloudAccount->AsBoolean();
    const QString edited = FTaskEdit->EditFormState() == efsEdit ? FTaskEdit->FTaskID->AsString() : QString();
    const bool ok = ProjectPicker()
                        ? ProjectPicker()(FTaskEdit->FParentID->AsString(), cloud, subject, taskID, this, edited)
                        : TFmSelectProject::ShowForm(FTaskEdit->FParentID->AsString(), cloud, subject, taskID, this,
                                                     FTaskEdit->FTaskID->AsString());
    if (!ok)
        return;
    // The parent chosen again changes nothing.
    if (FTaskEdit->FParentID->AsString().compare(taskID, Qt::CaseInsensitive) == 0)
        return;
    // The parent's key lives in the buffer and the field shows just its caption. ReadControls does
    // not read either, so FBufferChanged has to carry the change.
    FTaskEdit->EditCache();
    FTaskEdit->FParentID->SetAsString(taskID);
    FTaskEdit->PostCache();
    btnProject->setText(subject);
    FBufferChanged = true;
    TaskFieldChange(); // the account root from a top-level parent changes no text
}

void TFmTaskEdit::brbCloseClick()
{
    close();
}

// Lets the user decide about unsaved changes. False keeps the window open, which happens on
// cancel, on a failed save and on a typed value that could not be read.
bool TFmTaskEdit::CloseQuery()
{
    return SettleChanges(true);
}

// Stores the changes without a question; true also when there was nothing to store.
bool TFmTaskEdit::StoreUnasked()
{
    return SettleChanges(false);
}

bool TFmTaskEdit::SettleChanges(bool AAsk)
{
    // Whatever could still become a change is settled before Modified is asked: attachments edited
    // in another program, text in an input method and half-typed values. Asked earlier, the window
    // could close without a question and lose them.
    if (FLoadAttachments && FFamAttachment)
        RunGuarded(this, [this] { FFamAttachment->CheckExtractedFiles(); });
    CheckLastInput();
    // A refused text still shown is no change: it stops only a save.
    if (!EndTypedValues(false))
        return false;
    if (!Modified())
        return true;
    if (AAsk) {
        // "No" lets the window close with the flags still set; they are cleared when the record is
        // released or another one is loaded. Closing the question in any other way counts as
        // cancel.
        switch (YesNoCancelBox(LoadResString(LanguageCtr_Public::sdxComfirmSave))) {
        case idYes: break;
        case idNo: return true;
        default: return false;
        }
    }
    // Unasked, a refused text (no value of the record) does not keep the
    // rest from being stored.
    if (!SaveAll(AAsk))
        return false;
    ClearAllModify();
    return true;
}

namespace {

// Text an input method is still composing (a word in pinyin before it is
// chosen) lives in the view's layout, not in the document: it is committed
// before the window decides what changed, so the last word typed before a
// save or a close is not lost. The input method commits it where it can;
// otherwise it is committed here and the input method told to drop it.
template <class TEdit>
void CommitComposition(TEdit* AEdit)
{
    // Defined before the null test but called only after it, since it reads through AEdit.
    auto pending = [AEdit] {
        const QTextBlock block = AEdit->textCursor().block();
        return block.isValid() && block.layout() ? block.layout()->preeditAreaText() : QString();
    };
    if (!AEdit || pending().isEmpty())
        return;
    const bool focused = AEdit->hasFocus();
    if (focused)
        QGuiApplication::inputMethod()->commit();
    // Looked up a second time: if the input method has committed its text, nothing is pending any
    // more and sending it again would enter it twice.
    const QString text = pending();
    if (text.isEmpty())
        return;
    // Sent directly and not queued, so the text is in the document before the caller goes on to
    // read it. The input method serves the widget with the focus, so it is reset only if that is
    // this one.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(AEdit, &commit);
    if (focused)
        QGuiApplication::inputMethod()->reset();
}

} // namespace

// Runs before each decision about changes: at the start of a save, of a completion and of a close.
// The two plain fields report committed text by their signals; for the summary the document is
// asked directly below.
void TFmTaskEdit::CheckLastInput()
{
    CommitComposition(mmSubject);
    CommitComposition(mmRemark);
    if (!FLoadSummary || !FDocument)
        return;
    CommitComposition(FFamHTMLEditor->wbHTML);
    // The document's own state is what counts, whatever its signal did.
    if (!FModifySummary && FDocument->Modified()) {
        FModifySummary = true;
        UpdateSaveButtons();
    }
}

// Goes through the date boxes, then the time boxes, the minutes and the rate, and stops at the
// first one whose text cannot be read. False means that the caller must neither save nor close.
// Values that pass are in their boxes afterwards, ready for ReadControls.
bool TFmTaskEdit::EndTypedValues(bool ARefusedToo)
{
    // What is typed and not read yet is read; with ARefusedToo (a save) a
    // refused text still shown is told again, and so is a refusal whose
    // message still waits for its turn. Either stops on its box.
    for (TFamDateTime* picker : {fdtStartDT, fdtScheduleDT, fdtEndDT, fdtRemindDT}) {
        if (!picker || !(picker->deDate->Typing() || (ARefusedToo && picker->deDate->Refused())))
            continue;
        // In sight, so that the refused text is selected in its box.
        pgcClient->setCurrentWidget(tsProperty);
        if (!picker->deDate->EndTyping())
            return false;
    }
    // Answers false so that the loops can return it directly. The box must be an editable one, as
    // its line edit is used to select the refused text for overtyping.
    const auto stop = [this](QComboBox* ABox) {
        pgcClient->setCurrentWidget(tsProperty);
        ABox->setFocus();
        ABox->lineEdit()->selectAll();
        return false;
    };
    // Collected in one list because the reminder picker and the two times of day are missing in
    // most kinds, and the loop below should meet no null.
    std::vector<TTimeComboBox*> times{fdtStartDT->cbbTime, fdtScheduleDT->cbbTime, fdtEndDT->cbbTime};
    for (TTimeComboBox* box : {fdtRemindDT ? fdtRemindDT->cbbTime : nullptr, cbbStartDT, cbbEndDT})
        if (box)
            times.push_back(box);
    // A box switched off (定时提醒 unticked) holds no time of the record.
    for (TTimeComboBox* box : times) {
        if (box->isEnabled() && (ARefusedToo || box->Typing()) && !box->EndTyping())
            return stop(box);
    }
    for (TMinutesComboBox* box : {cbbEstimatedTime, cbbPreRemindMinute}) {
        if ((ARefusedToo || box->Typing()) && !box->EndTyping())
            return stop(box);
    }
    if ((ARefusedToo || cbbCompletedPercent->Typing()) && !cbbCompletedPercent->EndTyping())
        return stop(cbbCompletedPercent);
    return true;
}

// Lets go of the record and keeps the window. Signals go off and the document is closed before the
// buffers are dropped, so nothing reports a change for a record that is gone. With the flags
// cleared and no buffer left, GetEditGuid answers empty and Modified finds nothing.
void TFmTaskEdit::ReleaseEditRecord()
{
    AttachChangeEvents(false);
    if (FDocument)
        FDocument->Close();
    FTaskEdit.reset();
    FRemindEdit.reset();
    FTaskCirculateEdit.reset();
    FLoadSummary = FLoadContacts = FLoadAttachments = FLoadRemind = false;
    ClearAllModify();
}

void TFmTaskEdit::showEvent(QShowEvent* event)
{
    TFmExAppIcon::showEvent(event);
    // Done at each show and not once in the constructor, because a pooled window is shown again
    // for other records. The cursor goes behind the text, ready to add to the subject.
    mmSubject->setFocus();
    mmSubject->moveCursor(QTextCursor::End);
}

void TFmTaskEdit::keyPressEvent(QKeyEvent* event)
{
    // Esc without modifiers closes as the button does, with the question about unsaved changes;
    // other keys go on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        brbCloseClick();
        return;
    }
    TFmExAppIcon::keyPressEvent(event);
}

// Qt first offers a key as ShortcutOverride. Accepting it there says that the field wants the key
// itself, so the window's shortcut does not fire and the key arrives as a KeyPress, which starts
// the save once.
bool TFmTaskEdit::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == mmSubject || watched == mmRemark) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            // With nothing to save the key is still taken, so Ctrl+Enter does not put a line break
            // into the subject or the remark.
            if (event->type() == QEvent::KeyPress && brbSaveAndClose->isEnabled())
                brbSaveAndClose->trigger();
            event->accept();
            return true;
        }
    }
    return TFmExAppIcon::eventFilter(watched, event);
}
