#pragma once
// THtmlEditor: the rich-text editor object every document window works
// through, over a THTMLTextDocument and a cursor. No widget: the editor
// frame shows the document in a text view and lends the editor that view's
// cursor (SetCursorAccess); without a view the editor keeps a cursor of its
// own, so tests and headless callers drive it the same way.
//
// Loading and storing
// - LoadFromFile reads a document file (THTMLDocumentReader::ReadFileText:
//   size checked first) through the reader; the file's folder becomes the
//   document's folder, the only place images are read from. A load that
//   fails raises THTMLDocumentError and leaves the editor empty, without a
//   folder: it never goes on showing (or storing) the previous document.
// - NewHtmlTemplate loads and, when the title is not blank, sets it; the
//   document is then "not modified".
// - A text the reader could not show whole (THTMLReadStats::Simplified)
//   loads read-only: the editor says what was simplified
//   (SimplifiedText), a view shows it read-only and THTMLDocumentEdit
//   stores nothing of it, until the user, told, agrees to edit it
//   (SetReadOnly(false)); a save then stores the simplified document.
// - Html (GetHtml) is the stored form (THTMLDocumentWriter) with the
//   template's <html>/<body> attributes; Store adds the image files of the
//   folder that it refers to (THTMLDocumentCodec::ToStoredForm without a
//   predicate: existing regular files of the folder only).
// - SaveToFile is "save as": the images it refers to are copied into a
//   folder "<name>_files" beside the target, referred to relatively, and the
//   HTML is written atomically (written beside, then renamed). The copy is
//   the user's, in a place the user chose: the folder and every file get
//   what the user's new ones get there (NewFileMode), not the program's
//   private modes. A file that cannot be written raises TFileError.
// - GetModified is the document's modified state: an edit sets it, undoing
//   back to the loaded state clears it again; InitGetModified clears it.
//
// Images come in only as copies in the document's folder (AddImageFile):
// a regular image file within THTMLTextDocument's limits, under a name no
// file of the folder has, compared without regard to ASCII case, so an
// inserted picture never replaces or is replaced by another.
//
// Commands (TEditorCommands) work on the cursor's selection or, with none,
// on the typing format at the caret, as the old browser editor did; each is
// one undo step. A counter of issued commands lets a view prove that
// refreshing its controls issues none. States (TEditorStates) answer for
// the cursor. Operations (TEditorOperates) open a file into the document,
// print, preview, undo and redo; opening, printing and previewing need
// dialogs, which the frame lends through hooks.
//
// Main thread only.
#include "documents/HTMLDocument.Codec.h"
#include "documents/HTMLDocument.Reader.h"
#include "documents/HTMLDocument.TextDocument.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QTextCursor>

#include <functional>

class THtmlEditor;

class TEditorCommands {
public:
    explicit TEditorCommands(THtmlEditor& editor) : FEditor(editor) {}

    static constexpr int MaxTableRows = 100;
    static constexpr int MaxTableColumns = 20;

    void SetFontName(const QString& fontName);
    // 1..7; anything else is 3.
    void SetFontSize(int fontSize);
    void SetFontColor(const QColor& color);
    void BackColor(const QColor& color);
    // Toggles, as the browser's commands did.
    void Bold();
    void Italic();
    void Underline();
    void StrikeThrough();
    void JustifyLeft();
    void JustifyCenter();
    void JustifyRight();
    void JustifyFull();
    // Makes the selected blocks a list of that kind, or takes them out of it.
    void InsertOrderedList();
    void InsertUnorderedList();
    void Indent();
    void Outdent();
    // Copies the picture into the document's folder and inserts it at its
    // size; answers the name it got. Raises THTMLDocumentError when the file
    // is no image within the limits or the document has no folder.
    QString InsertImage(const QString& fileName);
    // The clock's now as the locale's short date and long time.
    void InsertDateTime();
    // A table of 1..100 rows and 1..20 columns filling the width (the
    // widths of TableColumnWidths); false, and nothing inserted, outside
    // those limits or with an image selected.
    bool InsertTable(int rows, int columns);
    // Percent widths: floor(100 / columns) each, the last one the rest.
    static QList<int> TableColumnWidths(int columns);

    // How many commands ran.
    int Issued() const { return FIssued; }

private:
    void MergeCharFormat(const QTextCharFormat& format);
    void SetAlignment(Qt::Alignment alignment);
    void ToggleList(bool ordered);
    void ChangeIndent(int step);

    THtmlEditor& FEditor;
    int FIssued = 0;
};

// Dialogs the operations need, lent by the frame; an empty hook does nothing.
struct TEditorOperateHooks {
    std::function<QString()> ChooseFileToOpen;
    std::function<void(QTextDocument&)> Print;
    std::function<void(QTextDocument&)> Preview;
};

class TEditorOperates {
public:
    explicit TEditorOperates(THtmlEditor& editor) : FEditor(editor) {}
    void SetHooks(TEditorOperateHooks hooks) { FHooks = std::move(hooks); }

    // The open dialog, then THtmlEditor::OpenFile; false when cancelled.
    bool Open();
    void Print();
    void Preview();
    void Undo();
    void Redo();

private:
    THtmlEditor& FEditor;
    TEditorOperateHooks FHooks;
};

class TEditorStates {
public:
    explicit TEditorStates(const THtmlEditor& editor) : FEditor(editor) {}

    bool IsBold() const;
    bool IsItalic() const;
    bool IsUnderline() const;
    bool IsStrikeThrough() const;
    bool IsJustifyLeft() const;
    bool IsJustifyCenter() const;
    bool IsJustifyRight() const;
    bool IsJustifyFull() const;
    bool IsInsertOrderedList() const;
    bool IsInsertUnorderedList() const;
    // The font family at the cursor (the document's default font when the
    // text names none); empty with an image selected.
    QString FontName() const;
    // The HTML size 1..7 as text; empty with an image selected.
    QString FontSize() const;

private:
    // True when the selection is one image (the browser's control range):
    // every state is then off.
    bool ImageSelected() const;
    Qt::Alignment Alignment() const;

    const THtmlEditor& FEditor;
};

class THtmlEditor : public QObject {
    Q_OBJECT
public:
    explicit THtmlEditor(QObject* parent = nullptr);
    ~THtmlEditor() override;

    THTMLTextDocument* Document() const { return FDocument; }
    TEditorCommands& EditorCommands() { return FEditorCommands; }
    TEditorOperates& EditorOperates() { return FEditorOperates; }
    const TEditorStates& EditorStates() const { return FEditorStates; }

    // The cursor the commands and states work on.
    QTextCursor TextCursor() const;
    void SetTextCursor(const QTextCursor& cursor);
    // A view's cursor instead of the editor's own; empty functions restore it.
    void SetCursorAccess(std::function<QTextCursor()> get, std::function<void(const QTextCursor&)> set);

    void LoadFromFile(const QString& fileName);
    void NewHtmlTemplate(const QString& fileName, const QString& title);
    // The document from a stored text, its images in the folder.
    void LoadFromText(const QString& html, const QString& folder);
    // What the last load simplified of its text (THTMLSimplification
    // flags; 0: it was read whole), and that in the interface's words, one
    // line each.
    unsigned Simplified() const { return FSimplified; }
    QString SimplifiedText() const;
    // Set by a load that simplified its text (see above).
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);
    // Empty, with no file and no folder.
    void Clear();

    QString Html() const { return GetHtml(); }
    QString GetHtml() const;
    QString Title() const;
    void SetTitle(const QString& title);
    QString LoadFileName() const { return FLoadFileName; }
    QString Folder() const { return FDocument->Folder(); }
    const THTMLDocumentTemplate& Markup() const { return FMarkup; }

    THTMLStoredDocument Store() const;
    void SaveToFile(const QString& fileName) const;
    // The folder "save as" puts a copy's images in.
    static QString ImageFolderOf(const QString& fileName);

    bool GetModified() const;
    void InitGetModified();

    // "打开": an HTML file read through the reader into the document (a
    // change of it). Its images come in as copies when they are regular
    // image files beside the file or below its folder; others show the
    // placeholder. Raises THTMLDocumentError when the file cannot be read;
    // the document is then unchanged.
    void OpenFile(const QString& fileName);
    // Copies an image file into the folder (see above); the name it got.
    QString AddImageFile(const QString& fileName);

    // The template's <html>/<body> attributes; the default ones when the
    // program's template cannot be read.
    static THTMLDocumentTemplate ProgramTemplate();

signals:
    // A document was loaded (or the editor cleared): views reset.
    void Loaded();
    void ReadOnlyChanged(bool readOnly);

private:
    // Empties the document without an undo step.
    void ClearText();

    THTMLTextDocument* FDocument;
    TEditorCommands FEditorCommands{*this};
    TEditorOperates FEditorOperates{*this};
    TEditorStates FEditorStates{*this};
    QTextCursor FCursor;
    std::function<QTextCursor()> FGetCursor;
    std::function<void(const QTextCursor&)> FSetCursor;
    QString FLoadFileName;
    THTMLDocumentTemplate FMarkup = THTMLDocumentTemplate::Default();
    unsigned FSimplified = 0;
    bool FReadOnly = false;
};
