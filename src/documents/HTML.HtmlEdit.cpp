/*
 * Implements a rich-text editor over a Qt text document, with formatting commands, state queries
 * and file operations that share one cursor. A command asks the editor for a copy of the cursor,
 * edits through it and hands it back, so the view and the next command see the result; the toggles
 * ask the state queries first. Loading empties the document, sets its folder, reads the HTML,
 * clears the modified flag and announces the result last. Pictures enter as uniquely named copies
 * in that folder, which must therefore be set before one is added. Saving copies the referenced
 * pictures beside the target before it writes the HTML.
 */
#include "documents/HTML.HtmlEdit.h"

#include "core/DisplayFormat.h"
#include "core/FileTools.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "documents/HTMLDocument.Storage.h"
#include "documents/HTMLDocument.Writer.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cerrno>

namespace {

// Bullets by nesting level: 0 and 1 give a disc, 2 a circle, 3 and deeper a square.
QTextListFormat::Style UnorderedStyle(int level)
{
    return level <= 1 ? QTextListFormat::ListDisc : level == 2 ? QTextListFormat::ListCircle : QTextListFormat::ListSquare;
}

// The blocks the cursor's selection touches (the caret's block without one).
QList<QTextBlock> SelectedBlocks(const QTextCursor& cursor)
{
    QList<QTextBlock> blocks;
    const QTextDocument* document = cursor.document();
    // Start and end are in document order whichever way the user dragged. The block holding the
    // end is included even when the selection stops at its first position.
    QTextBlock block = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    for (; block.isValid(); block = block.next()) {
        blocks << block;
        if (block == last)
            break;
    }
    return blocks;
}

// Ends a cursor's edit block when the scope is left.
class TEditBlock {
public:
    // Keeps a reference, so the cursor must be declared before the guard and outlive it. Changes
    // made through other cursors of the same document meanwhile join the same undo step.
    explicit TEditBlock(QTextCursor& cursor) : FCursor(cursor) { FCursor.beginEditBlock(); }
    ~TEditBlock() { FCursor.endEditBlock(); }
    TEditBlock(const TEditBlock&) = delete;
    TEditBlock& operator=(const TEditBlock&) = delete;

private:
    QTextCursor& FCursor;
};

// A file name for a copy in the folder, unique there without regard to
// ASCII case; the source's name when it is free.
QString UniqueName(const QString& folder, const QString& wanted)
{
    QString name = wanted.trimmed();
    // The colon at index 5 is replaced so the name no longer reads as an about: address:
    // "about:x.png" becomes "about_x.png".
    if (name.startsWith(QStringLiteral("about:"), Qt::CaseInsensitive))
        name[5] = u'_';
    // Checked after the replacement above, so the fallback "image", without a suffix, is used only
    // for names that are still unacceptable.
    if (!THTMLDocumentCodec::IsSafeImageName(name))
        name = QStringLiteral("image");
    // Hidden and system entries and subfolders count as taken too. The listing is read once, so
    // the result is unique only against what the folder held at this moment.
    const QStringList taken = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const auto used = [&](const QString& candidate) {
        return std::any_of(taken.cbegin(), taken.cend(),
                           [&](const QString& t) { return THTMLDocumentCodec::SameImageName(t, candidate); });
    };
    if (!used(name))
        return name;
    const QFileInfo info(name);
    // Only the last suffix is split off: "a.b.png" gives "a.b" and ".png", hence "a.b (2).png". A
    // name such as ".png" has an empty stem and becomes "image (2).png".
    QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    if (stem.isEmpty())
        stem = QStringLiteral("image");
    // Counting starts at 2 because the plain name stands for the first copy.
    for (int i = 2;; ++i) {
        QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(i).arg(suffix);
        // Names stay within the file-name limit whatever the counter adds.
        while (candidate.toUtf8().size() > THTMLDocumentCodec::MaxImageNameBytes && !stem.isEmpty()) {
            // The limit is in UTF-8 bytes, so several characters may have to go. The stem stays
            // shortened for later counters, which can only need the same room or more.
            stem.chop(1);
            candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(i).arg(suffix);
        }
        if (!used(candidate))
            return candidate;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TEditorCommands

void TEditorCommands::MergeCharFormat(const QTextCharFormat& format)
{
    // Counts the call, whether or not it changes the text.
    ++FIssued;
    QTextCursor cursor = FEditor.TextCursor();
    // Without a selection this sets the typing format at the caret.
    cursor.mergeCharFormat(format);
    // TextCursor returned a copy; a typing format set on it would be lost if it were not handed
    // back.
    FEditor.SetTextCursor(cursor);
}

void TEditorCommands::SetFontName(const QString& fontName)
{
    QTextCharFormat format;
    // Stored as a family list, whose first entry FontName reports.
    format.setFontFamilies(THTMLDocumentReader::FontFamilies(fontName));
    MergeCharFormat(format);
}

void TEditorCommands::SetFontSize(int fontSize)
{
    QTextCharFormat format;
    HTMLFormat::SetHtmlFontSize(format, fontSize >= 1 && fontSize <= 7 ? fontSize : HTMLFormat::DefaultFontSize);
    MergeCharFormat(format);
}

void TEditorCommands::SetFontColor(const QColor& color)
{
    QTextCharFormat format;
    // Rebuilt from the three channels to drop the alpha: a half-transparent red is stored as
    // opaque red.
    format.setForeground(QColor(color.red(), color.green(), color.blue()));
    MergeCharFormat(format);
}

void TEditorCommands::BackColor(const QColor& color)
{
    QTextCharFormat format;
    format.setBackground(QColor(color.red(), color.green(), color.blue()));
    MergeCharFormat(format);
}

void TEditorCommands::Bold()
{
    QTextCharFormat format;
    // The state at the cursor decides for the whole selection, so a mixed selection becomes
    // uniform instead of each part being inverted. DemiBold already counts as bold, so toggling it
    // gives Normal.
    format.setFontWeight(FEditor.EditorStates().IsBold() ? QFont::Normal : QFont::Bold);
    MergeCharFormat(format);
}

void TEditorCommands::Italic()
{
    QTextCharFormat format;
    format.setFontItalic(!FEditor.EditorStates().IsItalic());
    MergeCharFormat(format);
}

void TEditorCommands::Underline()
{
    QTextCharFormat format;
    format.setFontUnderline(!FEditor.EditorStates().IsUnderline());
    MergeCharFormat(format);
}

void TEditorCommands::StrikeThrough()
{
    QTextCharFormat format;
    format.setFontStrikeOut(!FEditor.EditorStates().IsStrikeThrough());
    MergeCharFormat(format);
}

void TEditorCommands::SetAlignment(Qt::Alignment alignment)
{
    ++FIssued;
    QTextCursor cursor = FEditor.TextCursor();
    QTextBlockFormat format;
    // Only the alignment is set and then merged, so indents and list membership of the blocks
    // survive.
    format.setAlignment(alignment);
    cursor.mergeBlockFormat(format);
    FEditor.SetTextCursor(cursor);
}

void TEditorCommands::JustifyLeft()
{
    SetAlignment(Qt::AlignLeft);
}

void TEditorCommands::JustifyCenter()
{
    SetAlignment(Qt::AlignHCenter);
}

void TEditorCommands::JustifyRight()
{
    SetAlignment(Qt::AlignRight);
}

void TEditorCommands::JustifyFull()
{
    SetAlignment(Qt::AlignJustify);
}

void TEditorCommands::ToggleList(bool ordered)
{
    ++FIssued;
    QTextCursor cursor = FEditor.TextCursor();
    // Collected before any edit, because the loop below changes the list membership of these
    // blocks.
    const QList<QTextBlock> blocks = SelectedBlocks(cursor);
    // The list at the cursor's own position picks the case for the whole selection, even if other
    // selected blocks belong to other lists or to none.
    QTextList* current = cursor.currentList();
    TEditBlock edit(cursor);
    if (current && HTMLFormat::IsOrderedList(current->format().style()) == ordered) {
        // The same kind again: the blocks leave their lists.
        for (const QTextBlock& block : blocks) {
            // Asked for each block, since the selection may span several lists. A list is deleted
            // by Qt once its last block leaves, so its pointer must not be used afterwards.
            if (QTextList* list = block.textList())
                list->remove(block);
            QTextCursor at(block);
            // Read after the removal, because Qt adds the list's indent to the block as it leaves.
            // Resetting it to 0 makes the item a plain paragraph at the margin.
            QTextBlockFormat format = block.blockFormat();
            format.setIndent(0);
            format.setObjectIndex(-1);
            at.setBlockFormat(format);
        }
    } else if (current) {
        QTextListFormat format = current->format();
        // Changes the format of the whole list, including items outside the selection. A bullet
        // follows the list's level: a numbered list at level 2 turns into circles.
        format.setStyle(ordered ? QTextListFormat::ListDecimal : UnorderedStyle(format.indent()));
        current->setFormat(format);
    } else {
        QTextListFormat format;
        format.setIndent(1);
        format.setStyle(ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
        cursor.createList(format);
    }
    FEditor.SetTextCursor(cursor);
}

void TEditorCommands::InsertOrderedList()
{
    ToggleList(true);
}

void TEditorCommands::InsertUnorderedList()
{
    ToggleList(false);
}

void TEditorCommands::ChangeIndent(int step)
{
    ++FIssued;
    QTextCursor cursor = FEditor.TextCursor();
    const QList<QTextBlock> blocks = SelectedBlocks(cursor);
    TEditBlock edit(cursor);
    for (const QTextBlock& block : blocks) {
        QTextCursor at(block);
        if (QTextList* list = block.textList()) {
            // Copied before the block is removed, since the list may not outlive the removal while
            // its format is still needed for a new one.
            const QTextListFormat listFormat = list->format();
            // A list without an indent counts as level 1. Outdenting from level 1 gives 0, which
            // takes the block out of the list altogether.
            const int level = std::max(1, listFormat.indent()) + step;
            if (level < 1) {
                list->remove(block);
                QTextBlockFormat format = block.blockFormat();
                format.setIndent(0);
                format.setObjectIndex(-1);
                at.setBlockFormat(format);
                continue;
            }
            const int target = std::min(level, int(THTMLDocumentReader::MaxIndent));
            // Join the list of that level just above, when the blocks in
            // between are all deeper items; else start one.
            QTextList* join = nullptr;
            // With two neighbouring items of a level 1 list selected, indenting moves the first
            // into a new level 2 list; the second then finds that list just above and joins it, so
            // both end up in one list.
            for (QTextBlock previous = block.previous(); previous.isValid(); previous = previous.previous()) {
                QTextList* other = previous.textList();
                // A plain paragraph or an item of the block's own list separates it from anything
                // further up.
                if (!other || other == list)
                    break;
                const int otherLevel = std::max(1, other->format().indent());
                const bool sameKind = HTMLFormat::IsOrderedList(other->format().style()) ==
                                      HTMLFormat::IsOrderedList(listFormat.style());
                if (otherLevel == target && sameKind) {
                    join = other;
                    break;
                }
                // A shallower item is the parent of what follows, so joining a list above it would
                // tie the block to another parent's items. A list at the target level but of the
                // other kind does not stop the search.
                if (otherLevel < target)
                    break;
            }
            list->remove(block);
            QTextBlockFormat format = block.blockFormat();
            // Clears the indent Qt gave the block on leaving; otherwise it would add to the indent
            // of the list it enters next.
            format.setIndent(0);
            at.setBlockFormat(format);
            if (join) {
                join->add(block);
            } else {
                // Starts from the old format so that the numbering style and other properties
                // carry over to the new level.
                QTextListFormat next = listFormat;
                next.setIndent(target);
                // A list of its own: not a part of the list it left, nor
                // numbered as one.
                next.clearProperty(HTMLFormat::ListPartProperty);
                next.clearProperty(QTextFormat::ListNumberPrefix);
                next.clearProperty(QTextFormat::ListNumberSuffix);
                // Bullets are chosen anew for the level, while a numbered list keeps its own
                // style.
                if (!HTMLFormat::IsOrderedList(next.style()))
                    next.setStyle(UnorderedStyle(target));
                at.createList(next);
            }
            continue;
        }
        QTextBlockFormat format = block.blockFormat();
        // Plain paragraphs move by their block indent, held between 0 and MaxIndent, so outdenting
        // at the margin changes nothing.
        format.setIndent(std::clamp(format.indent() + step, 0, int(THTMLDocumentReader::MaxIndent)));
        at.setBlockFormat(format);
    }
    FEditor.SetTextCursor(cursor);
}

void TEditorCommands::Indent()
{
    ChangeIndent(1);
}

void TEditorCommands::Outdent()
{
    ChangeIndent(-1);
}

QString TEditorCommands::InsertImage(const QString& fileName)
{
    ++FIssued;
    // Runs before the cursor is touched: if the file is refused, the exception leaves the text as
    // it was, although the command has been counted.
    const QString name = FEditor.AddImageFile(fileName);
    // Read back through the document under the name the copy got, which may differ from the
    // source's.
    const QImage image = FEditor.Document()->LoadImage(name);
    QTextCursor cursor = FEditor.TextCursor();
    QTextImageFormat format;
    // The text holds a resource name built from the bare file name, not a path to the source.
    format.setName(HTMLFormat::ImageResourceName(name));
    format.setWidth(std::min(image.width(), 10000));
    format.setHeight(std::min(image.height(), 10000));
    cursor.insertImage(format);
    FEditor.SetTextCursor(cursor);
    return name;
}

void TEditorCommands::InsertDateTime()
{
    ++FIssued;
    const QDateTime now = Platform::Clock().Now();
    const QString text = DisplayFormat::DateTimeSecondsText(now);
    QTextCursor cursor = FEditor.TextCursor();
    cursor.insertText(text);
    FEditor.SetTextCursor(cursor);
}

QList<int> TEditorCommands::TableColumnWidths(int columns)
{
    QList<int> widths;
    if (columns < 1)
        return widths;
    // The last column takes the remainder so the sum is 100: 3 columns give 33, 33, 34, and 7
    // columns give six of 14 and one of 16.
    const int width = 100 / columns;
    for (int i = 0; i < columns - 1; ++i)
        widths << width;
    widths << 100 - (columns - 1) * width;
    return widths;
}

bool TEditorCommands::InsertTable(int rows, int columns)
{
    if (rows < 1 || rows > MaxTableRows || columns < 1 || columns > MaxTableColumns)
        return false;
    QTextCursor cursor = FEditor.TextCursor();
    const QString selected = cursor.selectedText();
    // A lone selected image would be deleted by the replacement below, so the table is refused.
    // Refusals return before the counter rises.
    if (selected.size() == 1 && selected[0] == QChar::ObjectReplacementCharacter)
        return false;
    ++FIssued;
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setCellSpacing(0);
    format.setBorderCollapse(true);
    format.setBorderBrush(QColor(0x99, 0x99, 0x99));
    format.setCellPadding(2);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QList<QTextLength> widths;
    for (int width : TableColumnWidths(columns))
        widths << QTextLength(QTextLength::PercentageLength, width);
    format.setColumnWidthConstraints(widths);
    // Deleting the selection and inserting the table become one undo step.
    TEditBlock edit(cursor);
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    QTextTable* table = cursor.insertTable(rows, columns, format);
    // Puts the caret in the first cell, ready for typing.
    FEditor.SetTextCursor(table->cellAt(0, 0).firstCursorPosition());
    return true;
}

// ---------------------------------------------------------------------------
// TEditorOperates

bool TEditorOperates::Open()
{
    if (!FHooks.ChooseFileToOpen)
        return false;
    // An empty answer means the dialog was cancelled. Errors from OpenFile pass through to the
    // caller rather than becoming false.
    const QString fileName = FHooks.ChooseFileToOpen();
    if (fileName.isEmpty())
        return false;
    FEditor.OpenFile(fileName);
    return true;
}

void TEditorOperates::Print()
{
    if (FHooks.Print)
        FHooks.Print(*FEditor.Document());
}

void TEditorOperates::Preview()
{
    if (FHooks.Preview)
        FHooks.Preview(*FEditor.Document());
}

void TEditorOperates::Undo()
{
    FEditor.Document()->undo();
}

void TEditorOperates::Redo()
{
    FEditor.Document()->redo();
}

// ---------------------------------------------------------------------------
// TEditorStates

bool TEditorStates::ImageSelected() const
{
    const QTextCursor cursor = FEditor.TextCursor();
    const QString selected = cursor.selectedText();
    // Qt puts this one character into the text for an inline object, so a selection of exactly
    // that character is an image. An image selected together with text does not count.
    return selected.size() == 1 && selected[0] == QChar::ObjectReplacementCharacter;
}

bool TEditorStates::IsBold() const
{
    return !ImageSelected() && FEditor.TextCursor().charFormat().fontWeight() >= QFont::DemiBold;
}

bool TEditorStates::IsItalic() const
{
    return !ImageSelected() && FEditor.TextCursor().charFormat().fontItalic();
}

bool TEditorStates::IsUnderline() const
{
    return !ImageSelected() && FEditor.TextCursor().charFormat().fontUnderline();
}

bool TEditorStates::IsStrikeThrough() const
{
    return !ImageSelected() && FEditor.TextCursor().charFormat().fontStrikeOut();
}

Qt::Alignment TEditorStates::Alignment() const
{
    // Drops the vertical flags so that the tests below see only horizontal ones.
    return FEditor.TextCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
}

bool TEditorStates::IsJustifyLeft() const
{
    const Qt::Alignment a = Alignment();
    // Left is whatever is not centred, right or justified, so a block with no alignment set also
    // counts as left.
    return !ImageSelected() && !(a & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify));
}

bool TEditorStates::IsJustifyCenter() const
{
    return !ImageSelected() && (Alignment() & Qt::AlignHCenter);
}

bool TEditorStates::IsJustifyRight() const
{
    const Qt::Alignment a = Alignment();
    return !ImageSelected() && (a & Qt::AlignRight) && !(a & (Qt::AlignHCenter | Qt::AlignJustify));
}

bool TEditorStates::IsJustifyFull() const
{
    return !ImageSelected() && (Alignment() & Qt::AlignJustify) == Qt::AlignJustify;
}

bool TEditorStates::IsInsertOrderedList() const
{
    const QTextList* list = FEditor.TextCursor().currentList();
    return !ImageSelected() && list && HTMLFormat::IsOrderedList(list->format().style());
}

bool TEditorStates::IsInsertUnorderedList() const
{
    const QTextList* list = FEditor.TextCursor().currentList();
    return !ImageSelected() && list && !HTMLFormat::IsOrderedList(list->format().style());
}

QString TEditorStates::FontName() const
{
    if (ImageSelected())
        return {};
    const QTextCharFormat format = FEditor.TextCursor().charFormat();
    // Looks at the family list first, then the single-family property, and finally the document's
    // default font.
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty())
        return families.first();
    if (!format.stringProperty(QTextFormat::FontFamily).isEmpty())
        return format.stringProperty(QTextFormat::FontFamily);
    return FEditor.Document()->defaultFont().family();
}

QString TEditorStates::FontSize() const
{
    if (ImageSelected())
        return {};
    return QString::number(HTMLFormat::HtmlFontSize(FEditor.TextCursor().charFormat()));
}

// ---------------------------------------------------------------------------
// THtmlEditor

THtmlEditor::THtmlEditor(QObject* parent) : QObject(parent), FDocument(new THTMLTextDocument(this))
{
    // The document is a QObject child of the editor and is deleted with it; the editor's own
    // cursor starts at its beginning.
    FCursor = QTextCursor(FDocument);
}

THtmlEditor::~THtmlEditor() = default;

QTextCursor THtmlEditor::TextCursor() const
{
    // Returns a copy, from the view if it lent its cursor, so a caller that moves or formats with
    // it has to pass it to SetTextCursor.
    return FGetCursor ? FGetCursor() : FCursor;
}

void THtmlEditor::SetTextCursor(const QTextCursor& cursor)
{
    if (FSetCursor)
        FSetCursor(cursor);
    else
        FCursor = cursor;
}

void THtmlEditor::SetCursorAccess(std::function<QTextCursor()> get, std::function<void(const QTextCursor&)> set)
{
    // Both functions should be set or emptied together, since reading and writing each test only
    // their own; one alone would split the cursor between view and editor.
    FGetCursor = std::move(get);
    FSetCursor = std::move(set);
}

THTMLDocumentTemplate THtmlEditor::ProgramTemplate()
{
    try {
        // A template that raises THTMLDocumentError falls back to the defaults, so a document can
        // still be loaded; other exceptions pass through.
        return THTMLDocumentReader::ReadTemplate(
            THTMLDocumentReader::ReadFileText(THTMLDocumentStorage::TemplateFileName()));
    } catch (const THTMLDocumentError&) {
        return THTMLDocumentTemplate::Default();
    }
}

void THtmlEditor::ClearText()
{
    const bool undo = FDocument->isUndoRedoEnabled();
    // Switching undo off also discards the history, so the user cannot undo back into the previous
    // document. The earlier setting is restored afterwards.
    FDocument->setUndoRedoEnabled(false);
    FDocument->clear();
    FDocument->setUndoRedoEnabled(undo);
}

void THtmlEditor::Clear()
{
    FLoadFileName.clear();
    FSimplified = 0;
    SetReadOnly(false);
    // The text goes first: a folder change lays the pictures out again.
    ClearText();
    FDocument->SetFolder(QString());
    FDocument->setMetaInformation(QTextDocument::DocumentTitle, QString());
    // Comes after the changes above so that they do not count as an edit.
    FDocument->setModified(false);
    FCursor = QTextCursor(FDocument);
    emit Loaded();
}

void THtmlEditor::LoadFromText(const QString& html, const QString& folder)
{
    ClearText();
    // Set before reading, because the images the text names are looked up in this folder.
    FDocument->SetFolder(folder);
    FDocument->ForgetImages();
    THTMLReadStats stats;
    THTMLDocumentReader::Read(html, *FDocument, {}, &stats);
    FSimplified = stats.Simplified;
    // Called either way, so a text read whole also lifts the lock left by an earlier simplified
    // one.
    SetReadOnly(FSimplified != 0);
    FMarkup = ProgramTemplate();
    FDocument->setModified(false);
    FCursor = QTextCursor(FDocument);
    // Emitted last, when text, cursor, flags and markup all belong to the new document.
    emit Loaded();
}

void THtmlEditor::SetReadOnly(bool readOnly)
{
    // The signal goes out only on a real change, so repeated calls do not disturb the views.
    if (FReadOnly == readOnly)
        return;
    FReadOnly = readOnly;
    emit ReadOnlyChanged(readOnly);
}

QString THtmlEditor::SimplifiedText() const
{
    static const struct {
        THTMLSimplification Flag;
        const TResStringRec* Text;
    } texts[] = {
        {hsNesting, &LanguageCtr_Form::sdxFormSimplifiedNesting},
        {hsLength, &LanguageCtr_Form::sdxFormSimplifiedLength},
        {hsBlocks, &LanguageCtr_Form::sdxFormSimplifiedBlocks},
        {hsFormats, &LanguageCtr_Form::sdxFormSimplifiedFormats},
        {hsBreaks, &LanguageCtr_Form::sdxFormSimplifiedBreaks},
        {hsTables, &LanguageCtr_Form::sdxFormSimplifiedTables},
        {hsPictures, &LanguageCtr_Form::sdxFormSimplifiedPictures},
    };
    QStringList lines;
    for (const auto& text : texts) {
        // Several flags may be set at once; the lines follow the order of the table, and with none
        // set the text is empty.
        if (FSimplified & text.Flag)
            lines << LoadResString(*text.Text);
    }
    return lines.join(u'\n');
}

void THtmlEditor::LoadFromFile(const QString& fileName)
{
    QString text;
    try {
        // Read before the editor changes. On failure the old document is cleared, and the same
        // exception goes on to the caller.
        text = THTMLDocumentReader::ReadFileText(fileName);
    } catch (...) {
        Clear();
        throw;
    }
    // Set before LoadFromText, so that receivers of Loaded already see the new file name.
    FLoadFileName = QFileInfo(fileName).absoluteFilePath();
    LoadFromText(text, QFileInfo(FLoadFileName).absolutePath());
}

void THtmlEditor::NewHtmlTemplate(const QString& fileName, const QString& title)
{
    LoadFromFile(fileName);
    if (!title.trimmed().isEmpty())
        SetTitle(title);
    // Comes last so that setting the title does not leave the new document marked as modified.
    InitGetModified();
}

QString THtmlEditor::Title() const
{
    return FDocument->metaInformation(QTextDocument::DocumentTitle);
}

void THtmlEditor::SetTitle(const QString& title)
{
    FDocument->setMetaInformation(QTextDocument::DocumentTitle, title);
}

QString THtmlEditor::GetHtml() const
{
    THTMLWriteOptions options;
    options.Markup = FMarkup;
    options.Title = Title();
    return THTMLDocumentWriter::Write(*FDocument, options);
}

THTMLStoredDocument THtmlEditor::Store() const
{
    const QString html = GetHtml();
    // Without a folder there can be no image files to list.
    if (Folder().isEmpty())
        return {html, {}};
    // The stored form names images only by their bare names; the codec lists
    // those that are files of the folder, each once.
    THTMLStoredDocument stored = THTMLDocumentCodec::ToStoredForm(html, Folder());
    // Keeps the HTML as the writer gave it; only the image list is taken from the codec's result.
    stored.Html = html;
    return stored;
}

QString THtmlEditor::ImageFolderOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    // Only the last suffix goes: "/a/trip.v2.html" gives "/a/trip.v2_files".
    return info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral("_files");
}

void THtmlEditor::SaveToFile(const QString& fileName) const
{
    // The pictures are written first and the HTML last, so a failed copy leaves an existing target
    // file as it was. The editor's file name and modified state do not change.
    const THTMLStoredDocument stored = Store();
    const QString imageFolder = ImageFolderOf(fileName);
    if (!stored.ImageFiles.isEmpty()) {
        // Cleared so that an old error is not reported as the reason; if the failure sets none,
        // ENOTDIR is given.
        errno = 0;
        if (!MakePath(imageFolder, TCopyAccess::AsNewFile))
            throw TFileError(TFileError::foWrite, QStringLiteral("Cannot make the folder"), imageFolder,
                             errno ? errno : ENOTDIR);
        for (const QString& image : stored.ImageFiles) {
            QFile source(image);
            if (!source.open(QIODevice::ReadOnly))
                throw THTMLDocumentError(
                    QStringLiteral("Cannot read the image \"%1\": %2").arg(image, source.errorString()).toStdString());
            WriteFileAtomically(imageFolder + u'/' + QFileInfo(image).fileName(), source.readAll(), NewFileMode(false),
                                true);
        }
    }
    THTMLWriteOptions options;
    options.Markup = FMarkup;
    options.Title = Title();
    // Encoded because it becomes part of a URL: for "my trip.html" the prefix is
    // "my%20trip_files/".
    options.ImagePrefix = QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(imageFolder).fileName())) + u'/';
    WriteFileAtomically(fileName, THTMLDocumentWriter::Write(*FDocument, options).toUtf8(), NewFileMode(false), true);
}

bool THtmlEditor::GetModified() const
{
    return FDocument->isModified();
}

void THtmlEditor::InitGetModified()
{
    FDocument->setModified(false);
}

QString THtmlEditor::AddImageFile(const QString& fileName)
{
    if (Folder().isEmpty())
        throw THTMLDocumentError("No document is open to take the picture");
    QString why;
    // Checked before anything is written, so a refused file leaves no copy in the folder.
    if (THTMLTextDocument::ReadImageFile(fileName, &why).isNull())
        throw THTMLDocumentError(
            QStringLiteral("\"%1\" is no picture that can be inserted: %2").arg(fileName, why).toStdString());
    QFile source(fileName);
    if (!source.open(QIODevice::ReadOnly))
        throw THTMLDocumentError(
            QStringLiteral("Cannot read the picture \"%1\": %2").arg(fileName, source.errorString()).toStdString());
    // Bounds the memory used even if the file has grown since the check above.
    const QByteArray bytes = source.read(THTMLTextDocument::MaxImageBytes + 1);
    const QString name = UniqueName(Folder(), QFileInfo(fileName).fileName());
    // No separator is added here, so the folder string has to end with one.
    THTMLDocumentStorage::WriteFile(Folder() + name, bytes);
    return name;
}

void THtmlEditor::OpenFile(const QString& fileName)
{
    // Read before the document is touched, so a failure here leaves it unchanged.
    const QString text = THTMLDocumentReader::ReadFileText(fileName);
    const QFileInfo info(fileName);
    const QString base = QDir::cleanPath(info.absolutePath());
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    // A picture used several times in the file is copied once. Failures are kept as empty names,
    // so they are not tried again.
    QHash<QString, QString> copied;
    const auto resolver = [&](const QString& source) -> QString {
        const QString value = source.trimmed();
        const QUrl url(value);
        QString path;
        // Accepts file URLs, absolute paths and relative ones; any other scheme gets an empty
        // answer. A relative source is decoded and loses its query: "a%20b.png?x=1" becomes "a
        // b.png" beside the file.
        if (url.scheme().compare(u"file", Qt::CaseInsensitive) == 0)
            path = url.toLocalFile();
        else if (value.startsWith(u'/'))
            path = value;
        else if (url.scheme().isEmpty())
            path = base + u'/' + url.path();
        else
            return {};
        // Resolves ".." before the comparison: with base "/d/web", "../a.png" becomes "/d/a.png"
        // and is refused. The slash in the prefix keeps "/d/web2/a.png" out as well.
        path = QDir::cleanPath(path);
        // Beside the file or below its folder, also once links are resolved.
        if (!path.startsWith(base + u'/'))
            return {};
        // Follows symbolic links, so a link inside the folder that points elsewhere is refused.
        // The result is empty when the file does not exist.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty() || canonicalBase.isEmpty() || !canonical.startsWith(canonicalBase + u'/'))
            return {};
        if (const auto known = copied.constFind(path); known != copied.cend())
            return *known;
        QString name;
        try {
            // A picture that raises THTMLDocumentError only loses its image, and reading goes on;
            // any other exception ends the opening.
            name = AddImageFile(path);
        } catch (const THTMLDocumentError&) {
            name.clear();
        }
        copied.insert(path, name);
        return name;
    };
    // Kept across the read, so the opened file's title does not replace the document's own.
    const QString title = Title();
    THTMLDocumentReader::Read(text, *FDocument, resolver);
    SetTitle(title);
    FCursor = QTextCursor(FDocument);
    // Unlike a load, this counts as a change of the current document, whose folder and file name
    // stay.
    FDocument->setModified(true);
    emit Loaded();
}
