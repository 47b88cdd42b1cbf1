/*
 * Builds a modal dialog with two required date boxes and turns the chosen days into a range of
 * date-times. ShowForm seeds the boxes, runs the dialog and writes the caller's values only when
 * the result is mrOk. That result has to pass CanClose, which refuses it until both boxes hold a
 * date and the pair makes a range, so BeginTime and EndTime can read the boxes afterwards without
 * checking again.
 */
#include "tasks/ui/Form.TimeRoundForm.h"

#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/WindowDrag.h"
#include "tasks/store/TimeRound.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFmTimeRound::TFmTimeRound(QWidget* AParHandle) : TFmModal(AParHandle)
{
    setObjectName(QStringLiteral("FmTimeRound"));
    setWindowTitle(QStringLiteral("时间范围"));

    const auto dateEdit = [this](const char* name) {
        auto* edit = new TDateEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->SetRequired(true);
        edit->setMinimumWidth(160);
        return edit;
    };
    lblBegTime = new QLabel(QStringLiteral("起始时间"), this);
    edtBegTime = dateEdit("edtBegTime");
    lblBegTime->setBuddy(edtBegTime);
    lblEndTime = new QLabel(QStringLiteral("结束时间"), this);
    edtEndTime = dateEdit("edtEndTime");
    lblEndTime->setBuddy(edtEndTime);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    // A child widget without a cursor of its own shows its parent's, so the two buttons set the
    // arrow again below.
    pnlBottom->setCursor(Qt::SizeAllCursor);
    btnOk = new QPushButton(QStringLiteral("确定"), pnlBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), pnlBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOk->setCursor(Qt::ArrowCursor);
    btnCancel->setCursor(Qt::ArrowCursor);
    auto* buttons = new QHBoxLayout(pnlBottom);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* fields = new QFormLayout;
    fields->addRow(lblBegTime, edtBegTime);
    fields->addRow(lblEndTime, edtEndTime);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(pnlBottom);

    // The panel is the dialog's handle: it moves only while the left button
    // is held on it.
    new TWindowDragger(pnlBottom);

    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
}

QDateTime TFmTimeRound::BeginTime() const
{
    return TTimeRound::StartOfDay(edtBegTime->date());
}

QDateTime TFmTimeRound::EndTime() const
{
    return TTimeRound::EndOfDay(edtEndTime->date());
}

bool TFmTimeRound::CanClose(int AResult)
{
    // Any other result leaves at once, so a half-typed date cannot hold the user in the dialog.
    if (AResult != mrOk)
        return true;
    // A date still being typed is read first; a refused one is told (once)
    // and keeps the dialog open on it.
    for (TDateEdit* edit : {edtBegTime, edtEndTime}) {
        if (!edit->EndTyping())
            return false;
        if (edit->IsEmpty()) {
            InfoBox(LoadResString(LanguageCtr_Form::sdxFormEmptyDate));
            edit->setFocus();
            return false;
        }
    }
    // Only the test counts here; ShowForm takes the values from BeginTime and EndTime after the
    // dialog has closed.
    if (!TTimeRound::FromDates(edtBegTime->date(), edtEndTime->date())) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormEndDTBigBeginDT));
        edtEndTime->setFocus();
        return false;
    }
    return true;
}

bool TFmTimeRound::ShowForm(QDateTime& ABegTime, QDateTime& AEndTime, QWidget* AParHandle)
{
    TFmTimeRound form(AParHandle);
    // The boxes take the day alone. A begin value of 14:30 therefore comes back at the start of
    // its day after OK, even when the user changed nothing.
    form.edtBegTime->setDate(ABegTime.date());
    form.edtEndTime->setDate(AEndTime.date());
    if (form.ShowModal() != mrOk)
        return false;
    ABegTime = form.BeginTime();
    AEndTime = form.EndTime();
    return true;
}
