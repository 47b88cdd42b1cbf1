#pragma once
// TFormDocumentPages: the right-hand side that the knowledge and the diary
// workspaces share: a tab widget with the open record's document ("内容",
// a THTMLDocumentEdit over a TFamHTMLEditor) and its file attachments
// ("附件", a TFamAttachment made at the first change of tab), and the
// workspace's "保存" and "取消" actions, enabled exactly while the document
// or the attachments hold unsaved changes.
//
// It exists so that the rules of opening, asking, saving and cancelling
// are written once; each workspace says only what differs (object names,
// the attachment type, how a record's document is read and stored, and
// the two places where the workspaces differ on purpose, see TSetup).
//
// - ShowNode opens a record's document (document true) or, for any other
//   node, disables both pages and leaves the last document visible as it
//   was stored. Attachments load when their page is shown.
// - AskSave asks "是否保存修改" when anything is unsaved: Yes stores both
//   (false when that failed), No goes on, Cancel answers false.
// - Settle is what the program's end, a restore and a synchronisation ask
//   of unsaved changes: asked as AskSave, except that No drops them (the
//   stored document and attachments show again); or stored without
//   asking, a failure going to the log (nobody is there to read a box).
// - ShowStored reads the shown document again (after a restore or a
//   synchronisation), unless it holds unsaved changes; a document no
//   longer stored is shown as a root's node is (disabled).
// - The document shown stays bound to the account and key it was opened
//   for, whatever happens to the tree afterwards.
//
// Commands run guarded on the owning workspace (errors become a message).
// Main thread only.
#include "core/recovery/DamageRecord.h"
#include "documents/HTMLDocument.Edit.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QTabWidget;
class QWidget;
class TFamAttachment;
class TFamHTMLEditor;

class TFormDocumentPages : public QObject {
    Q_OBJECT
public:
    struct TSetup {
        QString PagesName;   // the tab widget's object name
        QString ContentName; // the document page's object name
        int AttachmentType = 0;
        // The kind of record whose document is opened: a reading that meets
        // a damaged database is recorded against it (DamageRecord).
        TRecordKind RecordKind = TRecordKind::None;
        // A stored attachment changed in another program counts as an
        // unsaved change when asking.
        bool AskChecksExtractedFiles = false;
        // "取消" also reloads the stored attachments (else pending
        // attachment changes stay).
        bool CancelReloadsAttachments = false;
        // Writes the record's document for the editor (answers its file),
        // once per opening; stores an edited one (answers the text as
        // stored).
        std::function<QString(bool cloudAccount, const QString& key)> LoadDocument;
        std::function<QString(bool cloudAccount, const QString& key, const THTMLStoredDocument& document)>
            StoreDocument;
    };

    // Builds the pages as a child of pagesParent; the attachment frame,
    // once made, is also put into attachmentFrame (the workspace's member).
    TFormDocumentPages(QWidget* owner, QWidget* pagesParent, QAction* save, QAction* cancel,
                       TFamAttachment*& attachmentFrame, TSetup setup);

    QTabWidget* Pages() const { return FPages; }
    QWidget* ContentPage() const { return FContentPage; }
    QWidget* AttachmentPage() const { return FAttachmentPage; }
    TFamHTMLEditor* HtmlEditor() const { return FHtmlEditor; }
    THTMLDocumentEdit* Document() const { return FDocument; }

    bool DocumentShown() const { return FDocumentShown; }
    bool ModifyRemark() const { return FModifyRemark; }
    bool ModifyAttachment() const { return FModifyAttachment; }
    bool CloudAccount() const { return FCloudAccount; }
    const QString& Key() const { return FKey; }

    // True while the document or its attachments hold unsaved changes.
    bool Unsaved();
    bool AskSave();
    bool Settle(bool AAsk);
    void ShowStored(bool AStored, const QString& ASubject);
    void ShowNode(bool document, bool cloudAccount, const QString& key, const QString& subject);
    void SaveClick();
    void CancelClick();

private:
    void OpenDocument(bool cloudAccount, const QString& key, const QString& subject);
    void MakeAttachmentFrame();
    void PageChanged(int index);
    void LoadAttachments();
    void AttachmentChange();
    void SaveChanges();
    void DropChanges();
    void UpdateSaveButtons();
    void EnablePages(bool enabled);

    QWidget* FOwner;
    QAction* FSave;
    QAction* FCancel;
    TFamAttachment*& FAttachment;
    TSetup FSetup;
    QTabWidget* FPages;
    QWidget* FContentPage;
    QWidget* FAttachmentPage;
    TFamHTMLEditor* FHtmlEditor;
    THTMLDocumentEdit* FDocument;
    bool FCloudAccount = true;
    QString FKey;
    bool FDocumentShown = false;
    bool FModifyRemark = false;
    bool FModifyAttachment = false;
    bool FLoadAttachments = false;
};
