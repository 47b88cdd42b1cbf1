#pragma once
// TSQLiteCirculateAttachment: the plain row copy of a recurring template's
// file attachments (Attachment) and summary images (HTMLAttachment) to the
// items generated from it, on the account's attachment database. It is the
// generator's copier unless the documents' unit registers its own
// (InboxCirculateHooks().Attachments).
//
// - Only live rows of the template (DeleteFlag 0 or NULL) are copied; each
//   copy gets its key from the template's row and the item's date
//   (CirculateOccurrenceKey), the item's key as ForeignID, ForeignType 1 (a
//   task's attachment, a task summary's image), FileName and FileBlob (and
//   for attachments AttachmentLink) of the template's row, DeleteFlag 0,
//   CreateDT 00:00 of the item's date, UpdateDT now and ClientModify 1.
// - A file kept in the attachment folder (AttachmentLink 1) is referred to
//   by name; the copy refers to the same file.
// - The tables have no index on ForeignID and grow with every copy, so the
//   rows of the pass's templates are located once (by rowid), at the first
//   call; one object serves one pass.
// - The copies are inserted only when their key is new: a call repeated
//   after a crash (its items were not written, the next pass plans the same
//   items) adds nothing twice, without searching the tables for the items'
//   copies; another installation's copies of the same item have the same
//   keys.
//
// Main thread only.
#include "core/SQLite.Base.h"
#include "tasks/store/SQLite.InboxCirculate.h"

#include <QHash>
#include <QList>

class TSQLiteCirculateAttachment : public TSQLiteBase, public ITaskCirculateAttachments {
public:
    // templateIDs: the templates of the pass; only their rows are copied.
    TSQLiteCirculateAttachment(TDMSQLite* attachmentDatabase, const QStringList& templateIDs);

    void CopyAttachments(const QString& templateID, const std::vector<TCirculateOccurrence>& items,
                         bool withSummaryImages) override;

private:
    void LocateTemplateRows();

    QStringList FTemplateIDs;
    bool FLocated = false;
    // Template key -> rowids of its live rows, in table order.
    QHash<QString, QList<qint64>> FFileRows;
    QHash<QString, QList<qint64>> FImageRows;
};
