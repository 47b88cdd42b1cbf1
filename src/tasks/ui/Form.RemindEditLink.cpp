/*
 * Builds a modal dialog that edits a caller's reminder buffer by way of a working form. LoadRemind
 * fills FForm from the buffer and the controls from FForm; OK goes the other way, from the
 * controls into FForm.Values, through Validate, and then into the buffer. FModifyRemind follows
 * the frame's Modified signal and decides whether OK can run. Delete skips the controls and marks
 * the buffer directly.
 */
#include "tasks/ui/Form.RemindEditLink.h"

#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "tasks/ui/Frame.RemindRule.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

TFmRemindEditLink::TFmRemindEditLink(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmRemindEditLink"));
    setWindowTitle(QString::fromUtf8("关联提醒"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(0);

    pgcRemind = new QTabWidget(this);
    pgcRemind->setObjectName(QStringLiteral("pgcRemind"));
    auto* page = new QWidget(pgcRemind);
    page->setObjectName(QStringLiteral("tsRemind"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    barRemind = NewToolBar(QStringLiteral("barRemind"), page);
    brbOk = AddToolAction(barRemind, QStringLiteral("brbOk"), QString::fromUtf8("确定"), tiComplete);
    // Qt has separate key codes for the main Enter key (Key_Return) and the one on the number pad
    // (Key_Enter), so both are bound.
    brbOk->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    brbDelete = AddToolAction(barRemind, QStringLiteral("brbDelete"), QString::fromUtf8("删除"), tiDelete);
    brbClose = AddToolAction(barRemind, QStringLiteral("brbClose"), QString::fromUtf8("关闭"), tiClose);
    pageLayout->addWidget(barRemind);
    FamRule = new TFamRemindRule(false, page);
    pageLayout->addWidget(FamRule, 1);
    pgcRemind->addTab(page, QString::fromUtf8("提醒"));
    layout->addWidget(pgcRemind, 1);

    stbRemind = new QStatusBar(this);
    stbRemind->setObjectName(QStringLiteral("stbRemind"));
    stbRemind->setSizeGripEnabled(false);
    stbCreate = new QLabel(stbRemind);
    stbUpdate = new QLabel(stbRemind);
    stbRemind->addWidget(stbCreate, 1);
    stbRemind->addWidget(stbUpdate, 1);
    layout->addWidget(stbRemind);

    connect(brbOk, &QAction::triggered, this, [this] { brbOkClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(brbClose, &QAction::triggered, this, [this] { brbCloseClick(); });
    // Asks the frame for its state instead of assuming a change, so OK is disabled again if the
    // frame reports itself unmodified.
    connect(FamRule, &TFamRemindRule::Modified, this, [this] { SetModify(FamRule->IsModified()); });
    SetModify(false);
    resize(500, 420);
}

bool TFmRemindEditLink::ShowForm(TFormMgrRemindEdit* ARemindEdit, QWidget* AHandle)
{
    TFmRemindEditLink dialog(AHandle);
    dialog.LoadRemind(ARemindEdit);
    return dialog.ShowModal() == mrOk;
}

void TFmRemindEditLink::LoadRemind(TFormMgrRemindEdit* ARemindEdit)
{
    // Only the pointer is kept, so the buffer must outlive the dialog. The change mark is cleared
    // after the controls are filled, so that loading does not count as an edit.
    FRemindEdit = ARemindEdit;
    FForm.Load(*FRemindEdit);
    FamRule->LoadValues(FForm.Values);
    FamRule->ClearModified();
    stbCreate->setText(FForm.CreateText());
    stbUpdate->setText(FForm.UpdateText());
    SetModify(false);
}

void TFmRemindEditLink::SetModify(bool AModify)
{
    FModifyRemind = AModify;
    brbOk->setEnabled(AModify);
}

void TFmRemindEditLink::brbOkClick()
{
    // EndTypedValues comes before the test of FModifyRemind, so a change it reports through
    // Modified still counts.
    if (!FRemindEdit || !FamRule->EndTypedValues() || !FModifyRemind)
        return;
    TRuleCheck check;
    {
        // The block ends the wait cursor before a message box can open below.
        TWaitCursor wait;
        FForm.Values = FamRule->Values();
        check = FForm.Validate();
        // The buffer is written only after the check has passed; if the write fails, the dialog
        // stays open and still counts as modified.
        if (check.Passed() && !RunGuarded(this, [this] { FForm.Write(*FRemindEdit); }))
            return;
    }
    if (!check.Passed()) {
        // A check may have mended a value (the end date takes the start).
        FamRule->LoadValues(FForm.Values);
        InfoBox(check.Message);
        FamRule->FocusControl(check.Control);
        return;
    }
    SetModify(false);
    SetModalResult(mrOk);
}

void TFmRemindEditLink::brbDeleteClick()
{
    if (!FRemindEdit)
        return;
    {
        TWaitCursor wait;
        // Values typed in the controls are not read here, so pending edits are dropped.
        if (!RunGuarded(this, [this] { TRemindRuleForm::MarkDeleted(*FRemindEdit); }))
            return;
    }
    SetModify(false);
    SetModalResult(mrOk);
}

void TFmRemindEditLink::brbCloseClick()
{
    SetModalResult(mrCancel);
}
