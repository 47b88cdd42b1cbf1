#pragma once
// TFmImport692Data: the borderless progress window of a legacy import
// (610 x 95): "程序正在执行，请稍候......", the bar of the whole run and the
// bar of the current table. ShowForm runs one import (TDMAccess::LoadAccess)
// with the window shown; a failure is shown in an information box over the
// window. While the run goes on, the events processed exclude user input.
#include "forms/Form.ModalForm.h"

class QLabel;
class QProgressBar;

class TFmImport692Data : public TFmModal {
    Q_OBJECT
public:
    explicit TFmImport692Data(QWidget* AHandle = nullptr);

    // True when the import succeeded; false after its error was shown.
    static bool ShowForm(bool ACloudAccount, const QString& AFileName, bool AImportGTDData, bool AImportContactData,
                         bool AImportKnowledgeData, bool AImportDiaryData, QWidget* AHandle);

    void SetTotalProgress(int APosition);
    void SetSubProgress(int APosition);

    QLabel* lblDescription;
    QProgressBar* pbTotalProgress;
    QProgressBar* pbSubProgress;

private:
    void Repaint();
};
