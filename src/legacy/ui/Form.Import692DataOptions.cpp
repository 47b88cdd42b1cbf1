/*
 * Asks for the target account and the kinds of data, then starts the import and closes with its
 * result. LoadAccounts must run before the dialog is shown, since it fills the account list, ticks
 * the boxes and enables the start button. FDynAccount runs parallel to the combo box and tells for
 * each position whether it is the cloud account.
 */
#include "legacy/ui/Form.Import692DataOptions.h"

#include "core/DataMgr.Center.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "legacy/ui/Form.Import692Data.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFmImport692DataOptions::TFmImport692DataOptions(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmImport692DataOptions"));
    setWindowTitle(QStringLiteral("导入数据选项"));
    setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint) & ~Qt::WindowMinMaxButtonsHint &
                   ~Qt::WindowContextHelpButtonHint);
    lblAccount = new QLabel(QStringLiteral("数据导入账户"), this);
    cbbSelectAccount = new QComboBox(this);
    lblSelectData = new QLabel(QStringLiteral("选择需要的数据"), this);
    chbGTDData = new QCheckBox(QStringLiteral("时间管理数据"), this);
    chbContactData = new QCheckBox(QStringLiteral("人脉数据"), this);
    chbKnowledgeData = new QCheckBox(QStringLiteral("知识管理数据"), this);
    chbDiaryData = new QCheckBox(QStringLiteral("日记数据"), this);
    btnStart = new QPushButton(QStringLiteral("开始导入数据"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblAccount);
    layout->addWidget(cbbSelectAccount);
    layout->addWidget(lblSelectData);
    auto* grid = new QGridLayout;
    grid->addWidget(chbGTDData, 0, 0);
    grid->addWidget(chbContactData, 0, 1);
    grid->addWidget(chbKnowledgeData, 1, 0);
    grid->addWidget(chbDiaryData, 1, 1);
    layout->addLayout(grid);
    layout->addWidget(btnStart);
    setMinimumWidth(320);
    SetDefaultButton(btnStart);
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
}

// The cloud account comes first when both are visible. With the cloud hidden the result is one
// entry with false, so position 0 then means the local account.
std::vector<std::pair<QString, bool>> TFmImport692DataOptions::AccountEntries(bool ACloudHidden, bool ALocalHidden)
{
    std::vector<std::pair<QString, bool>> entries;
    if (!ACloudHidden)
        entries.emplace_back(LoadResString(LanguageCtr_DataMgr::sdxCloudAccount), true);
    if (!ALocalHidden)
        entries.emplace_back(LoadResString(LanguageCtr_DataMgr::sdxLocalAccount), false);
    return entries;
}

void TFmImport692DataOptions::LoadAccounts()
{
    // Without a data centre neither account counts as hidden, and both are offered.
    TDataMgrCenter* center = DataMgrCenter();
    const auto entries =
        AccountEntries(center && center->CloudAccountHide(), center && center->LocalAccountHide());
    cbbSelectAccount->clear();
    // Cleared together with the combo box, because btnStartClick uses one index for both.
    FDynAccount.clear();
    for (const auto& [text, cloud] : entries) {
        cbbSelectAccount->addItem(text);
        FDynAccount.push_back(cloud);
    }
    if (!entries.empty())
        cbbSelectAccount->setCurrentIndex(0);
    for (QCheckBox* box : {chbGTDData, chbContactData, chbKnowledgeData, chbDiaryData})
        box->setChecked(true);
    UpdateStart();
}

void TFmImport692DataOptions::UpdateStart()
{
    // Call this after every change to FRunning or FDynAccount; the button does not follow them by
    // itself.
    btnStart->setEnabled(!FRunning && !FDynAccount.empty());
}

void TFmImport692DataOptions::btnStartClick()
{
    // The index is -1 when nothing is selected. FRunning is tested here too, so a call that does
    // not come from the enabled button cannot start a second run.
    const int index = cbbSelectAccount->currentIndex();
    if (FRunning || index < 0 || index >= static_cast<int>(FDynAccount.size()))
        return;
    // The progress window is shown above this dialog: its controls are
    // disabled, not the dialog, which would disable that window as well.
    FRunning = true;
    UpdateStart();
    const QList<QWidget*> controls{cbbSelectAccount, chbGTDData, chbContactData, chbKnowledgeData, chbDiaryData};
    for (QWidget* control : controls)
        control->setEnabled(false);
    // An empty FRunImport selects the real import window.
    const TRunImport run = FRunImport ? FRunImport : TRunImport(&TFmImport692Data::ShowForm);
    // This call blocks until the import ends, and this dialog is passed as the owner of the
    // progress window.
    const bool ok = run(FDynAccount[size_t(index)], FFileName, chbGTDData->isChecked(), chbContactData->isChecked(),
                        chbKnowledgeData->isChecked(), chbDiaryData->isChecked(), this);
    // The controls are restored before the dialog closes, whatever the result was.
    for (QWidget* control : controls)
        control->setEnabled(true);
    FRunning = false;
    UpdateStart();
    // A failed import closes the dialog as well, with mrCancel, so ShowForm returns false for
    // failure and for cancelling alike.
    SetModalResult(ok ? mrOk : mrCancel);
}

bool TFmImport692DataOptions::ShowForm(const QString& AFileName, QWidget* AHandle)
{
    TFmImport692DataOptions form(AHandle);
    // Accounts and file name have to be in place before ShowModal, because a click on the start
    // button reads both.
    form.LoadAccounts();
    form.SetFileName(AFileName);
    return form.ShowModal() == mrOk;
}
