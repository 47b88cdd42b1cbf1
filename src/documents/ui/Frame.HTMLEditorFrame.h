#pragma once
// TFamHTMLEditor: the rich-text editing surface every document window
// embeds: a formatting toolbar above a text view, with the THtmlEditor that
// the window opens and stores documents through (THTMLDocumentEdit).
//
// - The toolbar's items come in a fixed order with their Chinese captions
//   (each caption is also the item's hint) and the icon module's HTML-editor
//   pictures (none while no icon module exists).
// - The editor works on the view's cursor. Every cursor or format change of
//   the view, and every load, refreshes the toolbar from the editor's
//   states: the check buttons follow the caret; the combo boxes take the
//   font and size only when the font is one of the font list's; their
//   change handlers are detached while they are set, so a refresh never
//   issues a command. A refresh that fails switches itself off for 30
//   seconds (tmrStateChange), then comes back.
// - The colour dialog (a seam that tests replace), the picture dialog and
//   the save dialog (file-dialog seam), the table dialog
//   (TFmHTMLTableProperty) and the print dialog (GridPrint.h) are shown
//   modal to the frame's window. Errors of commands are shown in an error
//   box.
// - Pasted or dropped HTML goes through the document reader (nothing active,
//   images only of the document's folder); pasted pictures and dropped
//   picture files come in as copies in the folder.
// - Save as: the dialog proposes "<title>.html" and asks about replacing the
//   name actually written (".html" added unless the name ends with it); the
//   copy is written atomically with its images in "<name>_files" beside it.
// - SetEnabled switches the frame and every toolbar item.
// - A document the reader simplified (THtmlEditor::ReadOnly) is shown
//   read-only, with only "另存为", "打印" and "预览" of the toolbar, and the
//   frame says what was simplified and asks whether to edit it anyway
//   (No, the default, keeps it read-only: nothing of it is stored).
// - Ctrl+B, Ctrl+I and Ctrl+U in the text view act as the bold, italic and
//   underline buttons (while those are enabled).
// - The font box shows the start of a name longer than it is (its end only
//   while the user types in it).
//
// Main thread only.
#include "forms/Frame.BaseFrame.h"

#include <QColor>
#include <QList>
#include <QMetaObject>

#include <functional>

class QAction;
class QComboBox;
class QFontComboBox;
class QKeyEvent;
class QTextEdit;
class QTimer;
class QToolBar;
class THtmlEditor;

class TFamHTMLEditor : public TFamBase {
    Q_OBJECT
public:
    explicit TFamHTMLEditor(QWidget* AOwner = nullptr);
    ~TFamHTMLEditor() override;

    THtmlEditor* HTMLEditor() const { return FHTMLEditor; }

    void SetEnabled(bool Value);

    // The toolbar refresh; attached from the start, detached by a failure
    // until the timer brings it back.
    void wbHTMLCommandStateChange();
    bool StateChangeAttached() const { return FStateAttached; }
    void SetStateChangeAttached(bool AAttached);

    // Every toolbar item in order, the combo boxes included.
    QList<QAction*> Items() const;

    void brbFontColorClick();
    void brbBackColorClick();
    void brbInsertImageClick();
    void brbInsertTableClick();
    void brbOpenClick();
    void brbSaveClick();

    // The colour dialog: the colour chosen, or an invalid colour on cancel.
    using TColorDialogFunc = std::function<QColor(const QColor& initial, QWidget* owner)>;
    static void SetColorDialog(TColorDialogFunc dialog);

    QToolBar* barTextEditorBar;
    QTextEdit* wbHTML;
    QFontComboBox* fncFontName = nullptr;
    QComboBox* beiFontSize;
    QAction* fncFontNameItem;
    QAction* beiFontSizeItem;
    QAction *brbBold, *brbItalic, *brbUnderline, *brbStrikeThrough;
    QAction *brbFontColor, *brbBackColor;
    QAction *brbJustifyLeft, *brbJustifyCenter, *brbJustifyRight, *brbJustifyFull;
    QAction *brbInsertOrderedList, *brbInsertUnorderedList;
    QAction *brbOutdent, *brbIndent;
    QAction *brbDateTime, *brbInsertImage, *brbInsertTable;
    QAction *brbUndo, *brbRedo;
    QAction *brbOpen, *brbSave, *brbPrint, *brbPreview;
    QTimer* tmrStateChange;

protected:
    // Ctrl+B, Ctrl+I and Ctrl+U in the text view press the bold, italic and
    // underline buttons (ahead of any window shortcut on the same keys).
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // The view and the toolbar as enabled and read-only make them.
    void ShowEditable();
    // Asks whether to edit a document the reader simplified.
    void AskToEditSimplified();
    // The button a key of the text view presses; null for other keys.
    QAction* FormatButtonOfKey(const QKeyEvent* AKey) const;
    QAction* AddButton(const QString& ACaption, int AImage, bool ACheckable, std::function<void()> AAction);
    void AttachCombos(bool AAttach);
    // Runs a command; an error is shown, not raised into the event loop.
    void Run(const std::function<void()>& ACommand);

    THtmlEditor* FHTMLEditor;
    QList<QAction*> FItems;
    bool FEnabled = true;
    bool FStateAttached = false;
    QList<QMetaObject::Connection> FStateConnections;
    QList<QMetaObject::Connection> FComboConnections;
};
