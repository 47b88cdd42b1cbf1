#pragma once
// TFmBase: the base of every window of the program.
//
// - Font: a window takes the form font when it is created (the system's menu
//   font unless the general options set another); child widgets inherit it.
//   Changing the form font affects windows created afterwards, not open ones.
// - Texts: ApplyLanguage, which each window overrides to put its texts from
//   the text repository into its captions, runs once, when the window is
//   first polished (before it is first shown, or at ensurePolished()), so
//   that the override of the most derived class runs.
// - Message boxes: InfoBox, ErrorBox, ComfirmBox and YesNoCancelBox go
//   through the message-box seam (MessageBoxes.h), modal to this window.
// - Closing: CloseQuery may refuse a close (the window stays open).
// - A window shown for the first time without a position of its own is
//   centred on the main window (on the screen while there is none).
//
// Every live TFmBase is listed in creation order (Forms()); the editor-window
// pools walk that list as the original walked the application's components.
// Main thread only.
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QRadioButton;

class TFmBase : public QWidget {
    Q_OBJECT
public:
    explicit TFmBase(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~TFmBase() override;

    void InfoBox(const QString& AMsg);
    void ErrorBox(const QString& AMsg);
    // Yes and No; No is the default button unless ADefaultYes; true on Yes.
    bool ComfirmBox(const QString& AMsg, bool ADefaultYes = false);
    // Yes (default), No, Cancel: 6, 7 or 2 (2 also for the close button).
    int YesNoCancelBox(const QString& AMsg);

    // The width the caption needs, measured with the window's font, plus 25
    // for the check mark and its spacing.
    int GetCheckBoxAutoSize(const QCheckBox* ACheckBox) const;
    int GetRadioButtonAutoSize(const QRadioButton* ARadioButton) const;

    // The application's main window (null until it exists). Dialogs created
    // without a parent window are parented to it.
    static QWidget* MainForm();
    static void SetMainForm(QWidget* form);

    // The font of windows created from now on.
    static QFont FormFont();
    static void SetFormFont(const QFont& font);

    // Every live window of this base, in creation order.
    static QList<TFmBase*> Forms();

protected:
    virtual void ApplyLanguage() {}
    // False keeps the window open.
    virtual bool CloseQuery() { return true; }

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool FLanguageApplied = false;
    bool FShownOnce = false;
};
