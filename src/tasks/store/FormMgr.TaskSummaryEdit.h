#pragma once
// TFormMgrTaskSummaryEdit: a task's summary document for its editor window.
// LoadTaskSummary writes the summary and its images into a new temporary
// document folder and returns the document file; SaveTaskSummary stores
// the edited text and brings the task's image rows in line with the
// images it uses. The buffer holds no state of its own.
//
// - The document is empty (the template "Config/HTMLTemplate.html") when
//   the task has no summary row or its text is blank.
// - The summary lives in the account's task database, its images in the
//   account's attachment database (ForeignID the task's key, ForeignType
//   hftTaskSummary). A save writes them in the order of
//   THTMLDocumentStorage::SaveDocument (documents/HTMLDocument.Storage.h):
//   the used images, then the text, then the unused images marked
//   removed, each in one transaction, so that the stored summary never
//   refers to an image that is missing or marked removed. An image used
//   again is live again, even when an earlier save had removed it.
// - Errors (a missing template, an unreadable image, database and file
//   errors) raise to the editor. Nothing is announced: no view shows
//   summaries.
//
// The account forms take the modules from the data centre (DataMgrCenter())
// and raise without one. Main thread only.
#include "core/DataMgr.Base.h"
#include "core/DataMgr.DMSQLite.h"

#include <QString>
#include <QStringList>

class TFormMgrTaskSummaryEdit : public TDataMgrBase {
public:
    // The full path of the new document file.
    QString LoadTaskSummary(const QString& taskID, bool cloudAccount);
    static QString LoadTaskSummary(TDMSQLite* taskDatabase, TDMSQLite* attachmentDatabase, const QString& taskID);

    // summaryText: the stored form of the document (images by bare name);
    // imageFiles: full paths of the images it uses. Answers the text as
    // stored.
    QString SaveTaskSummary(const QString& taskID, bool cloudAccount, const QString& summaryText,
                            const QStringList& imageFiles);
    static QString SaveTaskSummary(TDMSQLite* taskDatabase, TDMSQLite* attachmentDatabase, const QString& taskID,
                                const QString& summaryText, const QStringList& imageFiles);
};
