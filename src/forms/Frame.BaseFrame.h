#pragma once
// TFamBase: the base of every frame (a panel of widgets placed inside a
// window). Like the windows, a frame sets its texts in ApplyLanguage, which
// runs once when the frame is first polished, and offers the message boxes,
// modal to the window that holds the frame (no YesNoCancelBox).
#include <QWidget>

class QCheckBox;
class QRadioButton;

class TFamBase : public QWidget {
    Q_OBJECT
public:
    explicit TFamBase(QWidget* AOwner = nullptr);

    void InfoBox(const QString& AMsg);
    void ErrorBox(const QString& AMsg);
    bool ComfirmBox(const QString& AMsg, bool ADefaultYes = false);

    // The width the caption needs with the control's own font, plus 25.
    int GetCheckBoxAutoSize(const QCheckBox* ACheckBox) const;
    int GetRadioButtonAutoSize(const QRadioButton* ARadioButton) const;

protected:
    virtual void ApplyLanguage() {}
    bool event(QEvent* event) override;

private:
    bool FLanguageApplied = false;
};
