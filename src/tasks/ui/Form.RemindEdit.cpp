#include "tasks/ui/Form.RemindEdit.h"

#include "forms/Form.EditFormMgrCenter.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "tasks/ui/Frame.RemindRule.h"
#include "tasks/ui/Remind.Module.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

TFmRemindEdit::TFmRemindEdit()
{
    setObjectName(QStringLiteral("FmRemindEdit"));
    setWindowTitle(QString::fromUtf8("提醒"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    barRemind = NewToolBar(QStringLiteral("barRemind"), this);
    brbSaveAndClose =
        AddToolAction(barRemind, QStringLiteral("brbSaveAndClose"), QString::fromUtf8("保存并关闭"), tiSave);
    brbSaveAndClose->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    brbSaveAndNew = AddToolAction(barRemind, QStringLiteral("brbSaveAndNew"), QString::fromUtf8("保存并新增"), tiNew);
    brbDelete = AddToolAction(barRemind, QStringLiteral("brbDelete"), QString::fromUtf8("删除"), tiDelete);
    brbPreviewRemind =
        AddToolAction(barRemind, QStringLiteral("brbPreviewRemind"), QString::fromUtf8("预览提醒"), tiRemind);
    brbClose = AddToolAction(barRemind, QStringLiteral("brbClose"), QString::fromUtf8("关闭"), tiClose);
    layout->addWidget(barRemind);

    FamRule = new TFamRemindRule(true, this);
    layout->addWidget(FamRule, 1);

    stbRemind = new QStatusBar(this);
    stbRemind->setObjectName(QStringLiteral("stbRemind"));
    stbCreate = new QLabel(stbRemind);
    stbUpdate = new QLabel(stbRemind);
    stbRemind->addWidget(stbCreate, 1);
    stbRemind->addWidget(stbUpdate, 1);
    layout->addWidget(stbRemind);

    connect(brbSaveAndClose, &QAction::triggered, this, [this] { brbSaveAndCloseClick(); });
    connect(brbSaveAndNew, &QAction::triggered, this, [this] { brbSaveAndNewClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(brbPreviewRemind, &QAction::triggered, this, [this] { brbPreviewRemindClick(); });
    connect(brbClose, &QAction::triggered, this, [this] { brbCloseClick(); });
    connect(FamRule, &TFamRemindRule::Modified, this, [this] { SetModify(FamRule->IsModified()); });
    SetModify(false);
    resize(520, 510);
}

TFmRemindEdit::~TFmRemindEdit() = default;

TFmRemindEdit* TFmRemindEdit::ShowForm(std::unique_ptr<TFormMgrRemindEdit> ARemindEdit)
{
    TFmRemindEdit* form = nullptr;
    if (TEditFormMgrCenter* center = EditFormMgrCenter())
        form = center->FRemindEditFormMgr->GetEditFormAs<TFmRemindEdit>();
    // Without pools (the pool has no factory, or the program has no
    // pools yet) the window belongs to no pool and frees itself on close.
    if (!form)
        form = new TFmRemindEdit;
    form->LoadRemind(std::move(ARemindEdit));
    form->show();
    return form;
}

QString TFmRemindEdit::GetEditGuid() const
{
    return FRemindEdit ? FRemindEdit->RemindID() : QString();
}

void TFmRemindEdit::LoadRemind(std::unique_ptr<TFormMgrRemindEdit> ARemindEdit)
{
    FRemindEdit = std::move(ARemindEdit);
    if (!FRemindEdit)
        return;
    FForm.Load(*FRemindEdit);
    FamRule->LoadValues(FForm.Values);
    FamRule->ClearModified();
    ShowStamps();
    SetModify(false);
}

void TFmRemindEdit::ShowStamps()
{
    stbCreate->setText(FForm.CreateText());
    stbUpdate->setText(FForm.UpdateText());
}

void TFmRemindEdit::ReleaseEditRecord()
{
    FRemindEdit.reset();
    SetModify(false);
}

void TFmRemindEdit::SetModify(bool AModify)
{
    FModifyRemind = AModify;
    brbSaveAndClose->setEnabled(AModify);
    brbSaveAndNew->setEnabled(AModify);
}

void TFmRemindEdit::showEvent(QShowEvent* event)
{
    TFmExAppIcon::showEvent(event);
    FamRule->edtSubject->setFocus();
    FamRule->edtSubject->setCursorPosition(FamRule->edtSubject->text().size());
}

void TFmRemindEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        brbCloseClick();
        return;
    }
    TFmExAppIcon::keyPressEvent(event);
}

bool TFmRemindEdit::Save()
{
    if (!FRemindEdit || !FamRule->EndTypedValues())
        return false;
    TRuleCheck check;
    {
        TWaitCursor wait;
        FForm.Values = FamRule->Values();
        check = FForm.Validate();
        if (check.Passed()) {
            if (!RunGuarded(this, [this] {
                    FForm.Write(*FRemindEdit);
                    FRemindEdit->SaveRemindEdit(nullptr);
                }))
                return false;
        }
    }
    if (!check.Passed()) {
        // A check may have mended a value (the end date takes the start).
        FamRule->LoadValues(FForm.Values);
        InfoBox(check.Message);
        FamRule->FocusControl(check.Control);
        return false;
    }
    FForm.Load(*FRemindEdit);
    ShowStamps();
    FamRule->ClearModified();
    SetModify(false);
    return true;
}

void TFmRemindEdit::brbSaveAndCloseClick()
{
    if (FModifyRemind && Save())
        close();
}

void TFmRemindEdit::brbSaveAndNewClick()
{
    if (!FModifyRemind || !Save())
        return;
    const bool cloudAccount = FRemindEdit->CloudAccount();
    auto next = std::make_unique<TFormMgrRemindEdit>();
    next->NewRemindEdit(cloudAccount, rdtTime);
    LoadRemind(std::move(next));
    FamRule->edtSubject->setFocus();
}

void TFmRemindEdit::brbDeleteClick()
{
    if (!FRemindEdit)
        return;
    {
        TWaitCursor wait;
        if (!RunGuarded(this, [this] { FRemindEdit->DeleteRemindEdit(nullptr); }))
            return;
    }
    close();
}

void TFmRemindEdit::brbPreviewRemindClick()
{
    TDMRemind* module = TDMRemind::Program();
    if (!module)
        return;
    const TRemindRuleValues values = FamRule->Values();
    RunGuarded(this, [&] { module->PreviewRemind(values.Subject, values.Remark, values.MusicFile); });
}

void TFmRemindEdit::brbCloseClick()
{
    close();
}
