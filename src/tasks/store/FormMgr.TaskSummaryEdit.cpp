/*
 * Opens a task's summary as a document file and stores the edited text again, leaving files,
 * images and the order of writes to THTMLDocumentStorage. The two account forms only look up the
 * account's task and attachment databases in the data centre; the static forms do the work on
 * whatever databases they are given.
 */
#include "tasks/store/FormMgr.TaskSummaryEdit.h"

#include "core/DataMgr.Center.h"
#include "documents/HTMLDocument.Storage.h"
#include "documents/SQLite.HTMLAttachment.h"
#include "tasks/store/SQLite.TaskSummary.h"

#include <stdexcept>

namespace {

TDataMgrCenter& SummaryCenter()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("Task summaries need the data centre");
    return *center;
}

} // namespace

QString TFormMgrTaskSummaryEdit::LoadTaskSummary(const QString& taskID, bool cloudAccount)
{
    TDataMgrCenter& center = SummaryCenter();
    return LoadTaskSummary(center.GetDMSQLite(cloudAccount), center.GetDMSQLiteAttachment(cloudAccount), taskID);
}

QString TFormMgrTaskSummaryEdit::LoadTaskSummary(TDMSQLite* taskDatabase, TDMSQLite* attachmentDatabase,
                                                 const QString& taskID)
{
    const QString text = TSQLiteTaskSummary(taskDatabase).FirstText(taskID);
    // Blankness is judged on the stored text and passed on beside it, since the storage takes an
    // empty document as a separate case.
    return THTMLDocumentStorage::LoadDocument(attachmentDatabase, taskID, text,
                                              THTMLDocumentStorage::IsBlankText(text));
}

QString TFormMgrTaskSummaryEdit::SaveTaskSummary(const QString& taskID, bool cloudAccount, const QString& summaryText,
                                                 const QStringList& imageFiles)
{
    TDataMgrCenter& center = SummaryCenter();
    return SaveTaskSummary(center.GetDMSQLite(cloudAccount), center.GetDMSQLiteAttachment(cloudAccount), taskID,
                    summaryText, imageFiles);
}

QString TFormMgrTaskSummaryEdit::SaveTaskSummary(TDMSQLite* taskDatabase, TDMSQLite* attachmentDatabase,
                                              const QString& taskID, const QString& summaryText,
                                              const QStringList& imageFiles)
{
    // The storage calls the lambda when the text's turn comes, between the used and the unused
    // images, and hands it the text to store. It captures by reference, so it is good only while
    // this call runs.
    return THTMLDocumentStorage::SaveDocument(attachmentDatabase, taskID, hftTaskSummary, imageFiles, summaryText,
                                       [&](const QString& text) {
                                           TSQLiteTaskSummary(taskDatabase).SaveTaskSummary(taskID, text);
                                       });
}
