/*
 * Offers two accounts in a fixed list and answers the choice as a bool. Each entry carries its
 * flag as item data, so both the preselection and the answer go by the flag and not by the row or
 * the translated text. ShowForm adjusts the caption and selection before the dialog runs, and
 * reads the flag after OK.
 */
#include "forms/Form.SelectAccount.h"

#include "core/texts/LanguageCtr_DataMgr.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFmSelectAccount::TFmSelectAccount(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmSelectAccount"));
    setWindowTitle(QStringLiteral("选择备份账户"));
    resize(300, 110);

    lblAccount = new QLabel(QStringLiteral("账户"), this);
    cbAccount = new QComboBox(this);
    cbAccount->setEditable(false);
    // The data must stay a bool: SelectedCloudAccount converts it back and ShowForm searches for
    // it.
    cbAccount->addItem(LoadResString(LanguageCtr_DataMgr::sdxCloudAccount), true);
    cbAccount->addItem(LoadResString(LanguageCtr_DataMgr::sdxLocalAccount), false);
    cbAccount->setCurrentIndex(0);
    lblAccount->setBuddy(cbAccount);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);

    auto* row = new QHBoxLayout;
    row->addWidget(lblAccount);
    row->addWidget(cbAccount, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    layout->addLayout(buttons);

    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
}

bool TFmSelectAccount::SelectedCloudAccount() const
{
    return cbAccount->currentData().toBool();
}

bool TFmSelectAccount::ShowForm(bool& ACloudAccount, QWidget* AHandle, TPurpose APurpose, std::optional<bool> AProposed)
{
    TFmSelectAccount form(AHandle);
    if (APurpose == TPurpose::Restore)
        form.setWindowTitle(QStringLiteral("选择还原账户"));
    // An empty optional leaves row 0 selected. A proposed false is a value too: findData(false)
    // gives row 1, the local account.
    if (AProposed)
        form.cbAccount->setCurrentIndex(form.cbAccount->findData(*AProposed));
    // Without OK, ACloudAccount stays as the caller set it.
    if (form.ShowModal() != mrOk)
        return false;
    ACloudAccount = form.SelectedCloudAccount();
    return true;
}
