/*
 * Edits a recurrence rule in a modal window and copies it to the caller's buffer when OK goes
 * through. ShowForm builds the dialog on the stack, loads the buffer into FForm and from there
 * into the controls, then runs it. Every edit signal ends in Changed, which switches OK on unless
 * FLoading says the controls are being filled. OK takes the way back in CanClose: controls into
 * FForm, the check, then FForm into the buffer.
 */
#include "tasks/ui/Form.TaskCirculateEdit.h"

#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "tasks/ui/Frame.RemindRule.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFmTaskCirculateEdit::TFmTaskCirculateEdit(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmTaskCirculateEdit"));
    setWindowTitle(U("自动工作篮"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 8);

    FamRule = new TFamRemindRule(false, this);
    FamRule->UseAsRecurrence();
    layout->addWidget(FamRule, 1);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setHorizontalSpacing(8);
    cbbCirculateGTDType = new QComboBox(this);
    cbbCirculateGTDType->setObjectName(QStringLiteral("cbbCirculateGTDType"));
    // FForm.Values.GTDTypeIndex is loaded into and read from this box as a row number, so the
    // items keep the order of GTDTypes; the kind itself is only item data.
    for (int kind : TTaskCirculateRuleValues::GTDTypes)
        cbbCirculateGTDType->addItem(TLanguageCtrDataDefine::GetGTDTypeStr(TGTDType(kind)), kind);
    deLastCirculateDT = new TDateEdit(this);
    deLastCirculateDT->setObjectName(QStringLiteral("deLastCirculateDT"));
    grid->addWidget(new QLabel(U("生成类型"), this), 0, 0);
    grid->addWidget(cbbCirculateGTDType, 0, 1);
    grid->addWidget(new QLabel(U("上次循环日期"), this), 0, 2);
    grid->addWidget(deLastCirculateDT, 0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 8, 8, 0);
    buttons->addStretch(1);
    btnOK = new QPushButton(U("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(U("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    SetButtonResult(btnOK, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOK);
    SetCancelButton(btnCancel);

    connect(FamRule, &TFamRemindRule::Modified, this, [this] { Changed(); });
    connect(cbbCirculateGTDType, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    connect(deLastCirculateDT, &QDateEdit::dateChanged, this, [this] { Changed(); });
    SetModify(false);
    resize(520, 460);
}

bool TFmTaskCirculateEdit::ShowForm(TFormMgrTaskCirculateEdit* ATaskCirculateEdit, QWidget* AHandle)
{
    TFmTaskCirculateEdit dialog(AHandle);
    dialog.LoadTaskCirculate(ATaskCirculateEdit);
    return dialog.ShowModal() == mrOk;
}

void TFmTaskCirculateEdit::LoadTaskCirculate(TFormMgrTaskCirculateEdit* ATaskCirculateEdit)
{
    // Kept as a bare pointer and written through in CanClose, so the buffer has to outlive the
    // dialog.
    FTaskCirculateEdit = ATaskCirculateEdit;
    FForm.Load(*FTaskCirculateEdit);
    // Filling the controls emits the same signals as an edit; without the flag, loading would
    // switch OK on.
    FLoading = true;
    FamRule->LoadPanels(FForm.Values);
    cbbCirculateGTDType->setCurrentIndex(FForm.Values.GTDTypeIndex);
    if (FForm.Values.LastCirculateDate.isValid())
        deLastCirculateDT->setDate(FForm.Values.LastCirculateDate);
    else
        deLastCirculateDT->Clear();
    FLoading = false;
    SetModify(false);
}

void TFmTaskCirculateEdit::Changed()
{
    if (!FLoading)
        SetModify(true);
}

void TFmTaskCirculateEdit::SetModify(bool AModify)
{
    FModifyTaskCirculate = AModify;
    btnOK->setEnabled(AModify);
}

bool TFmTaskCirculateEdit::CanClose(int AResult)
{
    if (AResult != mrOk)
        return true;
    if (!FTaskCirculateEdit || !FModifyTaskCirculate)
        return false;
    // A date still being typed is read first; a refused one (also one
    // refused by the click on 确定 itself) is told and keeps the dialog open.
    if (!FamRule->EndTypedValues() || !deLastCirculateDT->EndTyping())
        return false;
    TRuleCheck check;
    {
        TWaitCursor wait;
        // The cast assigns only the part of the values that the rule panels hold; the kind and the
        // last date come from their own controls below.
        static_cast<TRulePanelValues&>(FForm.Values) = FamRule->PanelValues();
        FForm.Values.GTDTypeIndex = cbbCirculateGTDType->currentIndex();
        FForm.Values.LastCirculateDate = deLastCirculateDT->IsEmpty() ? QDate() : deLastCirculateDT->date();
        // Checked after all values are read. A passed check writes inside the guard, and a write
        // that fails answers false, which keeps the dialog open.
        check = FForm.Validate();
        if (check.Passed())
            return RunGuarded(this, [this] { FForm.Write(*FTaskCirculateEdit); });
    }
    // A check may have mended a value (the end date takes the start).
    FLoading = true;
    // The block above has ended, so the wait cursor is gone before the message opens.
    // FModifyTaskCirculate is true by now, so OK stays enabled for another try.
    FamRule->LoadPanels(FForm.Values);
    FLoading = false;
    InfoBox(check.Message);
    FamRule->FocusControl(check.Control);
    return false;
}
