#pragma once
// THTMLDocumentEdit: the document side of every window that edits a record's
// rich-text document (task summaries, contact remarks, knowledge documents,
// diary entries), over the window's THtmlEditor.
//
// - Open: the owner's Load writes the record's document into a new folder
//   and answers its file; the editor opens it with the record's subject as
//   its title and is "not modified". Any failure (the owner's, a missing or
//   oversized file) raises THTMLDocumentError naming the record and leaves
//   the editor empty with no document bound: a pooled window that showed
//   record A and fails to open record B never stores A's text under B.
// - Changed(bool) follows the document's modified state (an edit, an undo
//   back to the opened state), so windows need no polling.
// - Store does nothing unless the document was changed since it was opened
//   or last stored, and nothing while the editor is read-only (a document
//   the reader simplified, until the user agreed to edit it: no text and
//   no image row of it is written); otherwise it takes the stored form
//   with the folder's images it refers to and hands it to the owner's
//   Save. Windows that stay on the document (knowledge, diary) then reopen
//   it from the text as stored (a picture changed under its name is stored
//   under a new one, and the text names that), so they show exactly that,
//   not modified, and the next store finds each picture under the name it
//   was stored with. Save errors propagate; the document stays modified.
//
// Main thread only.
#include "documents/HTML.HtmlEdit.h"

#include <QMetaObject>
#include <QObject>

#include <functional>

// A record's document, as its edit buffer loads and saves it.
struct THTMLDocumentOwner {
    // Writes the document's files; answers the document file.
    std::function<QString()> Load;
    // Stores the document; answers the text as stored.
    std::function<QString(const THTMLStoredDocument& document)> Save;
};

class THTMLDocumentEdit : public QObject {
    Q_OBJECT
public:
    // staysOnDocument: the window keeps showing the document after a store.
    THTMLDocumentEdit(THtmlEditor& editor, bool staysOnDocument, QObject* parent = nullptr);
    ~THTMLDocumentEdit() override;

    void Open(THTMLDocumentOwner owner, const QString& subject);
    // Forgets the record; the editor is emptied.
    void Close();

    bool IsOpen() const { return FOpen; }
    bool Modified() const { return FOpen && FEditor.GetModified(); }
    QString Subject() const { return FSubject; }

    // True when something was stored.
    bool Store();

signals:
    void Changed(bool modified);

private:
    THtmlEditor& FEditor;
    bool FStaysOnDocument;
    THTMLDocumentOwner FOwner;
    bool FOpen = false;
    QString FSubject;
    QMetaObject::Connection FWatch;
};
