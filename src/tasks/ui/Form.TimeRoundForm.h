#pragma once
// TFmTimeRound: the dialog of the custom time range of the project and
// next-action workspaces: two dates, the begin and the end.
//
// - ShowForm opens with the dates of the two values; on OK the begin is
//   the begin date at 00:00 and the end the last millisecond of the end
//   date (TTimeRound::FromDates), so the end day counts whole. Cancel
//   leaves both values untouched.
// - The dates are typed as every date box reads them (TDateEdit, neither
//   may be emptied): OK reads a date still being typed first, and a text
//   that is no date (also one whose refusal the click on OK itself
//   caused) is told and keeps the dialog open on it, the range unchanged.
// - OK with an end date before the begin date says so and keeps the
//   dialog open.
// - The dialog moves while the left button is held on its bottom panel.
// Main thread only.
#include "forms/Form.ModalForm.h"
#include "forms/Frame.DateTimeFrame.h"

#include <QDateTime>

class QLabel;
class QPushButton;

class TFmTimeRound : public TFmModal {
    Q_OBJECT
public:
    explicit TFmTimeRound(QWidget* AParHandle = nullptr);

    static bool ShowForm(QDateTime& ABegTime, QDateTime& AEndTime, QWidget* AParHandle);

    // The dates as chosen, as ShowForm answers them on OK.
    QDateTime BeginTime() const;
    QDateTime EndTime() const;

    QLabel* lblBegTime;
    TDateEdit* edtBegTime;
    QLabel* lblEndTime;
    TDateEdit* edtEndTime;
    QWidget* pnlBottom;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    bool CanClose(int AResult) override;
};
