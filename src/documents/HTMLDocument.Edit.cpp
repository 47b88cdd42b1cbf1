/*
 * Binds one record's document to an editor. Open closes the previous document, loads the new one
 * and takes over its owner only once the editor has it; Store hands the edited text to that
 * owner's Save. While FOpen is false, Modified answers false and the editor's change signals are
 * not passed on.
 */
#include "documents/HTMLDocument.Edit.h"

#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"

#include <QTextCursor>

THTMLDocumentEdit::THTMLDocumentEdit(THtmlEditor& editor, bool staysOnDocument, QObject* parent)
    : QObject(parent), FEditor(editor), FStaysOnDocument(staysOnDocument)
{
    FWatch = connect(FEditor.Document(), &QTextDocument::modificationChanged, this, [this](bool modified) {
        if (FOpen)
            emit Changed(modified);
    });
}

THTMLDocumentEdit::~THTMLDocumentEdit()
{
    // The base class would drop the connection only after FOpen, which the handler reads, is gone.
    disconnect(FWatch);
}

void THTMLDocumentEdit::Close()
{
    // Asked first, because Modified answers false once FOpen is cleared.
    const bool wasModified = Modified();
    FOpen = false;
    FOwner = {};
    FSubject.clear();
    FEditor.Clear();
    if (wasModified)
        emit Changed(false);
}

void THTMLDocumentEdit::Open(THTMLDocumentOwner owner, const QString& subject)
{
    Close();
    FSubject = subject;
    try {
        const QString fileName = owner.Load ? owner.Load() : QString();
        FEditor.NewHtmlTemplate(fileName, subject);
    } catch (const std::exception& error) {
        FEditor.Clear();
        FSubject.clear();
        QString text = LoadResString(LanguageCtr_Form::sdxFormDocumentNotOpened);
        text.replace(text.indexOf(QStringLiteral("%s")), 2, subject);
        text.replace(text.indexOf(QStringLiteral("%s")), 2, QString::fromUtf8(error.what()));
        throw THTMLDocumentError(text.toStdString());
    }
    FOwner = std::move(owner);
    FOpen = true;
    emit Changed(false);
}

bool THTMLDocumentEdit::Store()
{
    if (!Modified() || !FOwner.Save || FEditor.ReadOnly())
        return false;
    const QString stored = FOwner.Save(FEditor.Store());
    if (FStaysOnDocument) {
        const int position = FEditor.TextCursor().position();
        FEditor.LoadFromText(stored, FEditor.Folder());
        QTextCursor cursor(FEditor.Document());
        // The stored text may be shorter than the edited one: with a characterCount of 10 the last
        // valid position is 9.
        cursor.setPosition(std::clamp(position, 0, FEditor.Document()->characterCount() - 1));
        FEditor.SetTextCursor(cursor);
    }
    FEditor.InitGetModified();
    return true;
}
