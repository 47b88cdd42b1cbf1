/*
 * Builds a small modal question with two radio buttons and a check box, and carries the answer out
 * on two ways. ShowForm preselects a choice, runs the dialog and hands the new choice back to its
 * caller, while CanClose writes the same choice and the reminder setting to the options when OK is
 * pressed. The options object is held by reference, so it must outlive the dialog.
 */
#include "forms/Form.CloseDialog.h"

#include "forms/DialogOptions.h"
#include "core/texts/LanguageCtr_Form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

TFmCloseDialog::TFmCloseDialog(QWidget* AHandle, IDialogOptions& AOptions) : TFmModal(AHandle), FOptions(AOptions)
{
    setObjectName(QStringLiteral("FmCloseDialog"));
    // The captions given here stand only until ApplyLanguage replaces them at the first polish.
    setWindowTitle(QStringLiteral("关闭提示"));
    resize(341, 142);

    imgAlert = new QLabel(this);
    imgAlert->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    imgAlert->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    lblHint = new QLabel(QStringLiteral("您点击了关闭按钮，您是想"), this);
    rbHide = new QRadioButton(QStringLiteral("最小化到系统托盘区，不退出程序"), this);
    rbExit = new QRadioButton(QStringLiteral("退出软件"), this);
    chkNoRemind = new QCheckBox(QStringLiteral("不再提醒"), this);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);

    auto* body = new QGridLayout;
    body->setHorizontalSpacing(12);
    // The icon spans the three rows of the hint and the two choices; column 1 takes the spare
    // width.
    body->addWidget(imgAlert, 0, 0, 3, 1);
    body->addWidget(lblHint, 0, 1);
    body->addWidget(rbHide, 1, 1);
    body->addWidget(rbExit, 2, 1);
    body->setColumnStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkNoRemind);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addStretch();
    layout->addLayout(bottom);

    SetButtonResult(btnOK, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOK);
    SetCancelButton(btnCancel);
}

void TFmCloseDialog::ApplyLanguage()
{
    setWindowTitle(LoadResString(LanguageCtr_Form::sdxFormCloseHint));
    lblHint->setText(LoadResString(LanguageCtr_Form::sdxFormCloseLike));
    rbHide->setText(LoadResString(LanguageCtr_Form::sdxFormMainHide));
    rbExit->setText(LoadResString(LanguageCtr_Form::sdxFormMainExit));
    chkNoRemind->setText(LoadResString(LanguageCtr_Form::sdxFormCloseNotReminder));
    btnOK->setText(LoadResString(LanguageCtr_Form::sdxFormOK));
    btnCancel->setText(LoadResString(LanguageCtr_Form::sdxFormCancel));
    // Measured after the new captions are set, since the width depends on the text: a caption 180
    // pixels wide gives a minimum of 205.
    rbHide->setMinimumWidth(GetRadioButtonAutoSize(rbHide));
    rbExit->setMinimumWidth(GetRadioButtonAutoSize(rbExit));
    chkNoRemind->setMinimumWidth(GetCheckBoxAutoSize(chkNoRemind));
}

bool TFmCloseDialog::CanClose(int AResult)
{
    if (AResult == mrOk) {
        // The box asks the opposite of what is stored: ticked means the dialog is not to be shown
        // again, so false is saved.
        FOptions.SetShowCloseDialog(!chkNoRemind->isChecked());
        FOptions.SetCloseDialogType(rbExit->isChecked() ? 0 : 1);
        FOptions.Save();
    }
    return true;
}

bool TFmCloseDialog::ShowForm(int& ACloseDialogType, QWidget* AHandle, IDialogOptions& AOptions)
{
    TFmCloseDialog form(AHandle, AOptions);
    // Any value but 0 selects hiding, so a 2 passed in comes back as 1 after OK. The radio buttons
    // share one parent and are therefore exclusive.
    if (ACloseDialogType != 0)
        form.rbHide->setChecked(true);
    else
        form.rbExit->setChecked(true);
    if (form.ShowModal() != mrOk)
        return false;
    ACloseDialogType = form.rbHide->isChecked() ? 1 : 0;
    return true;
}
