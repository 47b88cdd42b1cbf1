/*
 * Runs one legacy import in the calling thread while a small frameless window displays its
 * progress. ShowForm hooks the window into a TDMAccess through callbacks, and the setters process
 * events between the import's steps so that the window can paint. Success is reported only when
 * LoadAccess returns without an exception.
 */
#include "legacy/ui/Form.Import692Data.h"

#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_Form.h"
#include "forms/MessageBoxes.h"
#include "legacy/Access.DMAccess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TFmImport692Data::TFmImport692Data(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmImport692Data"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(610, 95);
    lblDescription = new QLabel(QStringLiteral("程序正在执行，请稍候......"), this);
    pbTotalProgress = new QProgressBar(this);
    pbSubProgress = new QProgressBar(this);
    // Both bars work in percent, the range to which the two setters limit their argument.
    for (QProgressBar* bar : {pbTotalProgress, pbSubProgress}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 10);
    layout->addWidget(lblDescription);
    layout->addWidget(pbTotalProgress);
    layout->addWidget(pbSubProgress);
    setAutoFillBackground(true);
}

void TFmImport692Data::SetTotalProgress(int APosition)
{
    // Out-of-range positions are clamped: 130 shows as 100 and -5 as 0.
    pbTotalProgress->setValue(qBound(0, APosition, 100));
    Repaint();
}

void TFmImport692Data::SetSubProgress(int APosition)
{
    pbSubProgress->setValue(qBound(0, APosition, 100));
    Repaint();
}

void TFmImport692Data::Repaint()
{
    // The import occupies this thread, so paint events would wait until its end without this call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TFmImport692Data::ShowForm(bool ACloudAccount, const QString& AFileName, bool AImportGTDData,
                                bool AImportContactData, bool AImportKnowledgeData, bool AImportDiaryData,
                                QWidget* AHandle)
{
    TFmImport692Data form(AHandle);
    form.show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    QString message;
    try {
        // The importer is local to the try block, so it is destroyed before a failure message
        // appears, and its callbacks never outlive the form they refer to.
        TDMAccess access;
        access.SetOnTotalProgress([&form](int p) { form.SetTotalProgress(p); });
        access.SetOnSubProgress([&form](int p) { form.SetSubProgress(p); });
        access.SetConfirmOverwrite([&form](const QString& ATarget) {
            return ::ComfirmBox(&form, FormatResString(LanguageCtr_Form::sdxFormFileExistsReplace, {ATarget}));
        });
        access.LoadAccess(ACloudAccount, AFileName, AImportGTDData, AImportContactData, AImportKnowledgeData,
                          AImportDiaryData);
        ok = true;
    } catch (const TLegacyError& e) {
        // The message of a TLegacyError is shown as it is; other exceptions go through
        // LoggedErrorText.
        message = e.Message();
    } catch (const std::exception& e) {
        message = LoggedErrorText(e);
    }
    // Both outcomes arrive here, so the override set above is matched by one restore, before the
    // message box opens.
    QApplication::restoreOverrideCursor();
    if (!ok)
        ::InfoBox(&form, message);
    return ok;
}
