/*
 * Puts a text view and a formatting toolbar over the document of an HTML editor object and keeps
 * the two in step. A button runs its command through Run, which shows exceptions as a message, and
 * then the toolbar is read again from the document. Cursor and format signals start the same
 * refresh, with the font boxes' handlers detached so that showing a font does not apply it. Pasted
 * and dropped content goes through the document's reader and picture insertion. The view borrows
 * the editor's document, so it has to be destroyed before the editor.
 */
#include "documents/ui/Frame.HTMLEditorFrame.h"

#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "core/UserErrorText.h"
#include "documents/HTML.HtmlEdit.h"
#include "documents/HTMLDocument.Reader.h"
#include "documents/ui/Form.HTMLTableProperty.h"
#include "forms/DMIcon.h"
#include "forms/FileDialogs.h"
#include "forms/GridPrint.h"
#include "forms/MessageBoxes.h"

#include <QAction>
#include <QBuffer>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Holds the replacement colour dialog, shared by every editor frame. It is empty until
// SetColorDialog fills it, and being a function-local static it is constructed on first use.
TFamHTMLEditor::TColorDialogFunc& ColorDialog()
{
    static TFamHTMLEditor::TColorDialogFunc dialog;
    return dialog;
}

// Answers an invalid colour when Qt's dialog is cancelled; callers must test isValid before
// applying it.
QColor RunColorDialog(const QColor& initial, QWidget* owner)
{
    if (ColorDialog())
        return ColorDialog()(initial, owner);
    return QColorDialog::getColor(initial, owner);
}

// The text view: what is pasted or dropped goes through the document's own
// reader and picture copies, never through Qt's importer.
class THTMLTextView : public QTextEdit {
public:
    THTMLTextView(THtmlEditor& editor, QWidget* parent) : QTextEdit(parent), FEditor(editor) {}

protected:
    // Looser than the insertion itself: any URL list is accepted here, and one that does not
    // consist of pictures falls through to HTML or plain text in insertFromMimeData.
    bool canInsertFromMimeData(const QMimeData* source) const override
    {
        return source->hasHtml() || source->hasImage() || source->hasUrls() || QTextEdit::canInsertFromMimeData(source);
    }

    // Tries picture files, then a picture, then HTML, then plain text, and the first that fits
    // wins: a clipboard with both a picture and HTML inserts the picture alone. An exception ends
    // the paste with a message and does not fall back to plain text.
    void insertFromMimeData(const QMimeData* source) override
    {
        try {
            if (source->hasUrls() && InsertPictureFiles(source->urls()))
                return;
            if (source->hasImage()) {
                InsertPicture(qvariant_cast<QImage>(source->imageData()));
                return;
            }
            if (source->hasHtml()) {
                // textCursor answers a copy, so the cursor is set back on the view after the
                // insertion.
                QTextCursor cursor = textCursor();
                const QString folder = FEditor.Folder();
                // Only pictures of this document's folder come along.
                THTMLDocumentReader::Insert(source->html(), cursor, [&folder](const QString& src) -> QString {
                    const QString name = HTMLFormat::ImageNameOfResource(src);
                    // The folder is tested for being empty because the name alone would be looked
                    // up in the working directory. Folder and name are joined as they are, so the
                    // folder must end with a separator.
                    return !name.isEmpty() && !folder.isEmpty() && QFileInfo(folder + name).isFile() ? name
                                                                                                     : QString();
                });
                setTextCursor(cursor);
                return;
            }
        } catch (const std::exception& error) {
            ::ErrorBox(this, LoggedErrorText(error));
            return;
        }
        insertPlainText(source->text());
    }

private:
    // All or nothing: every URL is checked before the first insertion. Two pictures and a text
    // file insert nothing here, and the paste goes on to the other formats. An empty list answers
    // false as well.
    bool InsertPictureFiles(const QList<QUrl>& urls)
    {
        QStringList files;
        for (const QUrl& url : urls) {
            if (!url.isLocalFile() || THTMLTextDocument::ReadImageFile(url.toLocalFile()).isNull())
                return false;
            files << url.toLocalFile();
        }
        for (const QString& file : files)
            FEditor.EditorCommands().InsertImage(file);
        return !files.isEmpty();
    }

    void InsertPicture(const QImage& image)
    {
        if (image.isNull())
            return;
        // The folder and its file are deleted when this method returns, so InsertImage must have
        // taken its own copy of the picture by then.
        QTemporaryDir scratch;
        if (!scratch.isValid())
            throw std::runtime_error("No temporary folder for the pasted picture");
        const QString file = scratch.filePath(QStringLiteral("image.png"));
        if (!image.save(file, "PNG"))
            throw std::runtime_error("The pasted picture cannot be written");
        FEditor.EditorCommands().InsertImage(file);
    }

    THtmlEditor& FEditor;
};

// The order carries the meaning: index plus 1 is the size given to SetFontSize, so the first name
// is size 1 and the last is size 7.
const QStringList FontSizeNames = {QStringLiteral("一号"), QStringLiteral("二号"), QStringLiteral("三号"),
                                   QStringLiteral("四号"), QStringLiteral("五号"), QStringLiteral("六号"),
                                   QStringLiteral("七号")};

} // namespace

// Applies to all editor frames at once; an empty function brings Qt's own dialog back.
void TFamHTMLEditor::SetColorDialog(TColorDialogFunc dialog)
{
    ColorDialog() = std::move(dialog);
}

TFamHTMLEditor::TFamHTMLEditor(QWidget* AOwner) : TFamBase(AOwner), FHTMLEditor(new THtmlEditor(this))
{
    setObjectName(QStringLiteral("FamHTMLEditor"));
    barTextEditorBar = new QToolBar(this);
    barTextEditorBar->setObjectName(QStringLiteral("barTextEditorBar"));
    barTextEditorBar->setMovable(false);
    barTextEditorBar->setFloatable(false);
    barTextEditorBar->setIconSize(QSize(16, 16));
    barTextEditorBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    barTextEditorBar->setContextMenuPolicy(Qt::PreventContextMenu);

    wbHTML = new THTMLTextView(*FHTMLEditor, this);
    wbHTML->setObjectName(QStringLiteral("wbHTML"));
    // The view does not take ownership: the document stays with the editor, which must therefore
    // outlive the view.
    wbHTML->setDocument(FHTMLEditor->Document());
    wbHTML->setAcceptRichText(true);
    // No page size until the view is shown: it takes the viewport's width
    // then. Binding the document gave it the width of a view never shown,
    // a few characters, and a document opened before the window shows (a
    // workspace loads before the main window shows it) was laid out at it:
    // hundreds of thousands of lines for a long paragraph, and again at the
    // real width when shown.
    FHTMLEditor->Document()->setPageSize(QSizeF(0, 0));
    // The editor's commands reach the view's selection through these two functions. Both use
    // wbHTML, so the destructor clears them before it deletes the view.
    FHTMLEditor->SetCursorAccess([this] { return wbHTML->textCursor(); },
                                 [this](const QTextCursor& cursor) { wbHTML->setTextCursor(cursor); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barTextEditorBar);
    layout->addWidget(wbHTML, 1);

    // The button handlers below capture these references, so both objects must live as long as the
    // buttons can be triggered.
    TEditorCommands& commands = FHTMLEditor->EditorCommands();
    TEditorOperates& operates = FHTMLEditor->EditorOperates();

    fncFontName = new QFontComboBox(barTextEditorBar);
    fncFontName->setObjectName(QStringLiteral("fncFontName"));
    fncFontName->setFixedWidth(111);
    fncFontName->setMaxVisibleItems(12);
    fncFontName->setToolTip(QStringLiteral("字体"));
    // A name longer than the box shows its start, not its end, whenever the
    // user is not typing in it.
    fncFontName->installEventFilter(this);
    connect(fncFontName, &QComboBox::currentTextChanged, this, [this] {
        if (!fncFontName->lineEdit()->hasFocus())
            fncFontName->lineEdit()->setCursorPosition(0);
    });
    // The toolbar wraps the box in an action. Kept in FItems, it is enabled and disabled together
    // with the buttons.
    fncFontNameItem = barTextEditorBar->addWidget(fncFontName);
    fncFontNameItem->setText(QStringLiteral("字体"));
    fncFontNameItem->setToolTip(QStringLiteral("字体"));
    FItems << fncFontNameItem;

    beiFontSize = new QComboBox(barTextEditorBar);
    beiFontSize->setObjectName(QStringLiteral("beiFontSize"));
    beiFontSize->addItems(FontSizeNames);
    // Index 2 is size 3, the same size the refresh falls back to when the document's size cannot
    // be read.
    beiFontSize->setCurrentIndex(2);
    beiFontSize->setMinimumWidth(53);
    beiFontSize->setToolTip(QStringLiteral("字体大小"));
    beiFontSizeItem = barTextEditorBar->addWidget(beiFontSize);
    beiFontSizeItem->setText(QStringLiteral("字体大小"));
    beiFontSizeItem->setToolTip(QStringLiteral("字体大小"));
    FItems << beiFontSizeItem;

    barTextEditorBar->addSeparator();
    // Checkable buttons are those whose state wbHTMLCommandStateChange reads back; a new checkable
    // button needs a line there too, or its mark will follow the clicks instead of the document.
    brbBold = AddButton(QStringLiteral("粗体"), hiBold, true, [&commands] { commands.Bold(); });
    brbItalic = AddButton(QStringLiteral("斜体"), hiItalic, true, [&commands] { commands.Italic(); });
    brbUnderline = AddButton(QStringLiteral("下划线"), hiUnderline, true, [&commands] { commands.Underline(); });
    brbStrikeThrough =
        AddButton(QStringLiteral("中划线"), hiStrikeOut, true, [&commands] { commands.StrikeThrough(); });
    barTextEditorBar->addSeparator();
    brbFontColor = AddButton(QStringLiteral("字体颜色"), hiFontColor, false, [this] { brbFontColorClick(); });
    brbBackColor = AddButton(QStringLiteral("背景颜色"), hiBackColor, false, [this] { brbBackColorClick(); });
    barTextEditorBar->addSeparator();
    brbJustifyLeft = AddButton(QStringLiteral("居左"), hiAlignLeft, true, [&commands] { commands.JustifyLeft(); });
    brbJustifyCenter =
        AddButton(QStringLiteral("居中"), hiAlignCenter, true, [&commands] { commands.JustifyCenter(); });
    brbJustifyRight =
        AddButton(QStringLiteral("居右"), hiAlignRight, true, [&commands] { commands.JustifyRight(); });
    brbJustifyFull =
        AddButton(QStringLiteral("两端对齐"), hiAlignJustify, true, [&commands] { commands.JustifyFull(); });
    barTextEditorBar->addSeparator();
    brbInsertOrderedList =
        AddButton(QStringLiteral("数字列表"), hiNumbering, true, [&commands] { commands.InsertOrderedList(); });
    brbInsertUnorderedList =
        AddButton(QStringLiteral("符号列表"), hiBullets, true, [&commands] { commands.InsertUnorderedList(); });
    barTextEditorBar->addSeparator();
    brbOutdent = AddButton(QStringLiteral("减少缩进"), hiOutdent, false, [&commands] { commands.Outdent(); });
    brbIndent = AddButton(QStringLiteral("增加缩进"), hiIndent, false, [&commands] { commands.Indent(); });
    barTextEditorBar->addSeparator();
    brbDateTime = AddButton(QStringLiteral("当前时间"), hiDate, false, [&commands] { commands.InsertDateTime(); });
    brbInsertImage = AddButton(QStringLiteral("插入图片"), hiImage, false, [this] { brbInsertImageClick(); });
    brbInsertTable = AddButton(QStringLiteral("插入表格"), hiTable, false, [this] { brbInsertTableClick(); });
    barTextEditorBar->addSeparator();
    brbUndo = AddButton(QStringLiteral("撤销"), hiUndo, false, [&operates] { operates.Undo(); });
    brbRedo = AddButton(QStringLiteral("恢复"), hiRedo, false, [&operates] { operates.Redo(); });
    barTextEditorBar->addSeparator();
    brbOpen = AddButton(QStringLiteral("打开"), hiOpen, false, [this] { brbOpenClick(); });
    brbSave = AddButton(QStringLiteral("另存为"), hiSaveAs, false, [this] { brbSaveClick(); });
    brbPrint = AddButton(QStringLiteral("打印"), hiPrint, false, [&operates] { operates.Print(); });
    brbPreview = AddButton(QStringLiteral("预览"), hiPreview, false, [&operates] { operates.Preview(); });

    // The editor's open, print and preview operations get their dialogs from these functions,
    // which capture the frame as the dialogs' owner.
    TEditorOperateHooks hooks;
    hooks.ChooseFileToOpen = [this] {
        return GetOpenFileName(this, QStringLiteral("打开"), QString(), QStringLiteral("网页文件(*.html *.htm)"));
    };
    hooks.Print = [this](QTextDocument& document) {
        QPrinter printer(QPrinter::HighResolution);
        if (RunPrintDialog(printer, this))
            document.print(&printer);
    };
    hooks.Preview = [this](QTextDocument& document) {
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog dialog(&printer, window());
        // The preview asks for the pages by signal, possibly more than once, as when the page
        // setup changes. The captured document reference holds because exec returns only after the
        // dialog has closed.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                [&document](QPrinter* target) { document.print(target); });
        dialog.exec();
    };
    operates.SetHooks(std::move(hooks));

    tmrStateChange = new QTimer(this);
    tmrStateChange->setObjectName(QStringLiteral("tmrStateChange"));
    // After a failed refresh the toolbar stays off for 30000 ms, or 30 seconds; the single shot
    // then attaches the state signals again.
    tmrStateChange->setInterval(30000);
    tmrStateChange->setSingleShot(true);
    connect(tmrStateChange, &QTimer::timeout, this, [this] { SetStateChangeAttached(true); });

    // Attached only now, so that filling the size box and choosing its first index above did not
    // run a font command on the document.
    AttachCombos(true);
    SetStateChangeAttached(true);
    wbHTML->installEventFilter(this);
    connect(FHTMLEditor, &THtmlEditor::ReadOnlyChanged, this, &TFamHTMLEditor::ShowEditable);
    // Kept apart from FStateConnections, so the question is still asked for a read-only document
    // while the toolbar refresh is paused.
    connect(FHTMLEditor, &THtmlEditor::Loaded, this, [this] {
        if (FHTMLEditor->ReadOnly())
            AskToEditSimplified();
    });
}

// Asks whether a document that was loaded read-only may be edited, naming what was simplified in
// place of each "%s". Refusing leaves it read-only; after consent the toolbar follows when
// ReadOnlyChanged arrives.
void TFamHTMLEditor::AskToEditSimplified()
{
    QString text = LoadResString(LanguageCtr_Form::sdxFormDocumentSimplified);
    text.replace(QStringLiteral("%s"), FHTMLEditor->SimplifiedText());
    if (::ComfirmBox(window(), text))
        FHTMLEditor->SetReadOnly(false);
}

// Compares with the platform's standard key sequences, not with fixed letters. Null means the key
// is none of the three and takes its normal way.
QAction* TFamHTMLEditor::FormatButtonOfKey(const QKeyEvent* AKey) const
{
    if (AKey->matches(QKeySequence::Bold))
        return brbBold;
    if (AKey->matches(QKeySequence::Italic))
        return brbItalic;
    if (AKey->matches(QKeySequence::Underline))
        return brbUnderline;
    return nullptr;
}

bool TFamHTMLEditor::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The box has the focus for its text field.
    if (fncFontName && AWatched == fncFontName && AEvent->type() == QEvent::FocusOut) {
        // Once the box has taken what was typed.
        QTimer::singleShot(0, fncFontName, [box = fncFontName] {
            if (!box->lineEdit()->hasFocus())
                box->lineEdit()->setCursorPosition(0);
        });
    }
    if (AWatched == wbHTML && (AEvent->type() == QEvent::ShortcutOverride || AEvent->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        QAction* button = FormatButtonOfKey(key);
        // With the button disabled or the view read-only the key passes on to the base class.
        // Otherwise the key takes the same path as a click, including the error message and the
        // refresh of the marks.
        if (button && button->isEnabled() && !wbHTML->isReadOnly()) {
            // Claimed at the override, so that no window shortcut takes the
            // key; pressed when the key arrives.
            AEvent->accept();
            // One key press sends both events through this filter; triggering at the override as
            // well would toggle the format twice and leave it unchanged.
            if (AEvent->type() == QEvent::KeyPress)
                button->trigger();
            return true;
        }
    }
    return TFamBase::eventFilter(AWatched, AEvent);
}

TFamHTMLEditor::~TFamHTMLEditor()
{
    // The view goes before the editor that owns its document.
    FHTMLEditor->SetCursorAccess({}, {});
    // Signals sent while the view is being destroyed must not start a refresh, which would read
    // widgets that are on their way out.
    for (const QMetaObject::Connection& c : std::as_const(FStateConnections))
        disconnect(c);
    for (const QMetaObject::Connection& c : std::as_const(FComboConnections))
        disconnect(c);
    // Left to Qt, the children would go in the order they were added, and the editor, created in
    // the initialiser list, would go before the view.
    delete wbHTML;
    wbHTML = nullptr;
}

// Creates a toolbar action whose click runs AAction through Run and then refreshes the toolbar.
// Every button made here also enters FItems, so ShowEditable governs it without further code.
QAction* TFamHTMLEditor::AddButton(const QString& ACaption, int AImage, bool ACheckable, std::function<void()> AAction)
{
    QAction* action = barTextEditorBar->addAction(ACaption);
    action->setToolTip(ACaption);
    action->setCheckable(ACheckable);
    if (TDMIcon* icons = DMIcon())
        action->setIcon(icons->imgHtmlEditor.Icon(AImage));
    connect(action, &QAction::triggered, this, [this, AAction = std::move(AAction)] {
        Run(AAction);
        // The check buttons show the document, not the click.
        wbHTMLCommandStateChange();
    });
    FItems << action;
    return action;
}

QList<QAction*> TFamHTMLEditor::Items() const
{
    return FItems;
}

// Every toolbar command passes here because an exception must not escape from a slot into Qt's
// event loop. An error that TDamageWatch::Take accepts gets no message from this frame.
void TFamHTMLEditor::Run(const std::function<void()>& ACommand)
{
    try {
        ACommand();
    } catch (const std::exception& error) {
        if (!TDamageWatch::Take(error))
            ErrorBox(LoggedErrorText(error));
    }
}

// Old connections go first, so attaching twice in a row does not run a font command twice for one
// choice.
void TFamHTMLEditor::AttachCombos(bool AAttach)
{
    for (const QMetaObject::Connection& c : std::as_const(FComboConnections))
        disconnect(c);
    FComboConnections.clear();
    if (!AAttach)
        return;
    FComboConnections << connect(fncFontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        Run([this, &font] { FHTMLEditor->EditorCommands().SetFontName(font.family()); });
        // The focus returns to the text, so that typing goes on there with the chosen font.
        wbHTML->setFocus();
    });
    FComboConnections << connect(beiFontSize, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports -1 when nothing is selected. Valid indexes 0 to 6 become sizes 1 to
        // 7.
        if (index < 0 || index >= FontSizeNames.size())
            return;
        Run([this, index] { FHTMLEditor->EditorCommands().SetFontSize(index + 1); });
        wbHTML->setFocus();
    });
}

// Turns the automatic refresh on or off. The flag is needed beside the connections because buttons
// call wbHTMLCommandStateChange directly, and that call must do nothing during a pause as well.
void TFamHTMLEditor::SetStateChangeAttached(bool AAttached)
{
    for (const QMetaObject::Connection& c : std::as_const(FStateConnections))
        disconnect(c);
    FStateConnections.clear();
    FStateAttached = AAttached;
    if (!AAttached)
        return;
    // Attaching makes a pending restart pointless, so the timer is stopped.
    tmrStateChange->stop();
    FStateConnections << connect(wbHTML, &QTextEdit::cursorPositionChanged, this,
                                 &TFamHTMLEditor::wbHTMLCommandStateChange);
    FStateConnections << connect(wbHTML, &QTextEdit::currentCharFormatChanged, this,
                                 &TFamHTMLEditor::wbHTMLCommandStateChange);
    FStateConnections << connect(FHTMLEditor, &THtmlEditor::Loaded, this, &TFamHTMLEditor::wbHTMLCommandStateChange);
}

// Copies the format at the cursor into the toolbar. It runs at each cursor move, format change and
// load, and after each button.
void TFamHTMLEditor::wbHTMLCommandStateChange()
{
    if (!FStateAttached)
        return;
    // The combos are set here, not chosen: their handlers stay detached
    // until the refresh ends, however it ends.
    struct TComboGuard {
        TFamHTMLEditor* Frame;
        // A destructor does this so that the handlers come back on every way out, also after an
        // exception.
        ~TComboGuard() { Frame->AttachCombos(true); }
    } guard{this};
    // Without this, setting the boxes below would count as the user's choice: the font at the
    // cursor would be applied to the whole selection, and the focus would be moved.
    AttachCombos(false);
    try {
        const TEditorStates& states = FHTMLEditor->EditorStates();
        const QString fontName = states.FontName();
        // Without a usable font name both boxes keep what they show; the size is updated only
        // together with a font found in the list.
        if (!fontName.trimmed().isEmpty()) {
            // MatchFixedString ignores letter case, so "arial" in a document finds "Arial" in the
            // list.
            const int index = fncFontName->findText(fontName, Qt::MatchFixedString);
            if (index >= 0) {
                fncFontName->setCurrentIndex(index);
                bool ok = false;
                int size = states.FontSize().toInt(&ok);
                if (!ok)
                    size = 3;
                // Size "5" selects index 4. Text that is no number counts as 3 and selects index
                // 2, and a number outside 1 to 7, such as 9, also selects index 2.
                beiFontSize->setCurrentIndex(size >= 1 && size <= 7 ? size - 1 : 2);
            }
        }
        brbBold->setChecked(states.IsBold());
        brbItalic->setChecked(states.IsItalic());
        brbUnderline->setChecked(states.IsUnderline());
        brbStrikeThrough->setChecked(states.IsStrikeThrough());
        brbJustifyLeft->setChecked(states.IsJustifyLeft());
        brbJustifyRight->setChecked(states.IsJustifyRight());
        brbJustifyCenter->setChecked(states.IsJustifyCenter());
        brbJustifyFull->setChecked(states.IsJustifyFull());
        brbInsertOrderedList->setChecked(states.IsInsertOrderedList());
        brbInsertUnorderedList->setChecked(states.IsInsertUnorderedList());
    } catch (...) {
        // Off for a while, then on again; nothing is reported.
        SetStateChangeAttached(false);
        tmrStateChange->start();
    }
}

// FEnabled remembers the owner's wish apart from the document's read-only state; ShowEditable
// combines the two, so a change of either keeps the other in force.
void TFamHTMLEditor::SetEnabled(bool Value)
{
    FEnabled = Value;
    setEnabled(Value);
    ShowEditable();
}

void TFamHTMLEditor::ShowEditable()
{
    // Read from the editor each time and not stored here, so this method can be called after any
    // change and in any order.
    const bool readOnly = FHTMLEditor->ReadOnly();
    wbHTML->setReadOnly(readOnly);
    // A read-only document can still be saved as a file, printed and
    // previewed.
    for (QAction* item : std::as_const(FItems))
        item->setEnabled(FEnabled && (!readOnly || item == brbSave || item == brbPrint || item == brbPreview));
    fncFontName->setEnabled(FEnabled && !readOnly);
    beiFontSize->setEnabled(FEnabled && !readOnly);
}

void TFamHTMLEditor::brbFontColorClick()
{
    // The dialog starts from the colour at the cursor; text without a colour of its own gives an
    // empty brush, whose colour is black.
    const QColor color = RunColorDialog(FHTMLEditor->TextCursor().charFormat().foreground().color(), window());
    if (color.isValid())
        FHTMLEditor->EditorCommands().SetFontColor(color);
}

void TFamHTMLEditor::brbBackColorClick()
{
    const QColor color = RunColorDialog(FHTMLEditor->TextCursor().charFormat().background().color(), window());
    // An invalid colour means the dialog was cancelled, and the selection keeps its background.
    if (color.isValid())
        FHTMLEditor->EditorCommands().BackColor(color);
}

void TFamHTMLEditor::brbInsertImageClick()
{
    const QString file = GetOpenFileName(this, QStringLiteral("插入图片"), QString(),
                                         QStringLiteral("图片(*.png *.jpg *.jpeg *.gif *.bmp)"));
    // No file chosen leaves the document as it is. Exceptions from the insertion are caught by Run
    // when this is started from the toolbar.
    if (!file.isEmpty())
        FHTMLEditor->EditorCommands().InsertImage(file);
}

void TFamHTMLEditor::brbInsertTableClick()
{
    // The dialog starts with 8 rows and 6 columns; the table is inserted only when ShowForm
    // answers true, with what the two variables hold then.
    int rows = 8;
    int columns = 6;
    if (TFmHTMLTableProperty::ShowForm(this, rows, columns))
        FHTMLEditor->EditorCommands().InsertTable(rows, columns);
}

void TFamHTMLEditor::brbOpenClick()
{
    // The file is chosen through the ChooseFileToOpen hook set in the constructor.
    FHTMLEditor->EditorOperates().Open();
}

void TFamHTMLEditor::brbSaveClick()
{
    // The title proposes a name, never a folder.
    QString proposed = FHTMLEditor->Title();
    for (QChar& c : proposed) {
        // Separators and control characters such as tabs or line breaks become "_": the title
        // "Q1/Q2 report" proposes "Q1_Q2 report.html".
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20)
            c = u'_';
    }
    const QString fileName = SaveFileWithExtension(this, QStringLiteral("另存为"), proposed + QStringLiteral(".html"),
                                                   QStringLiteral("网页文件(*.html)"), QStringLiteral(".html"));
    if (!fileName.isEmpty())
        FHTMLEditor->SaveToFile(fileName);
}
