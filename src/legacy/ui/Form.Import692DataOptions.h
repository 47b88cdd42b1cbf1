#pragma once
// TFmImport692DataOptions: the options of a legacy import ("导入数据选项"):
// the target account (the hidden accounts left out) and the four data
// kinds, all ticked. "开始导入数据" runs the import with its progress window
// (TFmImport692Data) and closes the dialog with OK when it succeeded; the
// caller shows the success text. The start button is disabled while the
// list is empty and while a run goes on, so a second click starts nothing.
#include "forms/Form.ModalForm.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TFmImport692DataOptions : public TFmModal {
    Q_OBJECT
public:
    // The run: account, file, the four kinds, the dialog; true on success.
    using TRunImport = std::function<bool(bool ACloudAccount, const QString& AFileName, bool AGTD, bool AContact,
                                          bool AKnowledge, bool ADiary, QWidget* AHandle)>;

    explicit TFmImport692DataOptions(QWidget* AHandle = nullptr);

    // True when the import succeeded.
    static bool ShowForm(const QString& AFileName, QWidget* AHandle);

    // The entries of the account list: text and whether it is the cloud
    // account, the hidden ones left out.
    static std::vector<std::pair<QString, bool>> AccountEntries(bool ACloudHidden, bool ALocalHidden);
    void LoadAccounts();
    void SetFileName(const QString& AFileName) { FFileName = AFileName; }
    // TFmImport692Data::ShowForm unless set (tests).
    void SetRunImport(TRunImport ARun) { FRunImport = std::move(ARun); }

    QLabel* lblAccount;
    QComboBox* cbbSelectAccount;
    QLabel* lblSelectData;
    QCheckBox* chbGTDData;
    QCheckBox* chbContactData;
    QCheckBox* chbKnowledgeData;
    QCheckBox* chbDiaryData;
    QPushButton* btnStart;

private:
    void btnStartClick();
    void UpdateStart();
    std::vector<bool> FDynAccount;
    QString FFileName;
    TRunImport FRunImport;
    bool FRunning = false;
};
