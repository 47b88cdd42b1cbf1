#pragma once
// TFmSingleProgress: a borderless progress window for one long operation.
// Not modal: the caller creates it, calls ShowForm, raises the bar with
// IncPostion as the work proceeds and ends with CloseForm. Every change
// repaints at once, since the caller keeps the event loop busy.
#include "forms/Form.ModalForm.h"

class QLabel;
class QProgressBar;

class TFmSingleProgress : public TFmModal {
    Q_OBJECT
public:
    explicit TFmSingleProgress(QWidget* AHandle);

    // Shows the window with the bar's maximum and its start position.
    void ShowForm(int AMax, int APosition);
    void IncPostion(int AStep = 1);
    void CloseForm();
    int Position() const;
    int Maximum() const;

    QLabel* lblDescription;
    QProgressBar* pbProgress;

private:
    void Repaint();
};
