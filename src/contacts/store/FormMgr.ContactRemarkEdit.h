#pragma once
// TFormMgrContactRemarkEdit: a contact's remark document for the contact
// editor. LoadContactRemark writes the remark and its images into a new
// temporary document folder and returns the document file;
// SaveContactRemark stores the edited text and brings the contact's image
// rows in line with the images it uses. Holds no rows of its own.
//
// - The document is empty (the template "Config/HTMLTemplate.html") when
//   the contact has no remark row, or when the remark's text is blank or
//   "(WIDEMEMO)" in any ASCII letter case (the older version's mark of an
//   empty remark). A plain text the contact import stored opens as that
//   text.
// - The remark lives in the account's task database, its images in the
//   account's attachment database (ForeignID the contact's key,
//   htfContact); a save writes them in the order of
//   THTMLDocumentStorage::SaveDocument (documents/HTMLDocument.Storage.h).
// - Errors raise to the editor. Nothing is announced.
//
// The account forms take the modules from the data centre and raise
// without one. Main thread only.
#include "core/DataMgr.Base.h"
#include "core/DataMgr.DMSQLite.h"

#include <QString>
#include <QStringList>

class TFormMgrContactRemarkEdit : public TDataMgrBase {
public:
    // True when a stored remark text stands for the empty document.
    static bool IsEmptyRemark(const QString& remarkText);

    // The full path of the new document file.
    QString LoadContactRemark(const QString& contactID, bool cloudAccount);
    static QString LoadContactRemark(TDMSQLite* taskDatabase, TDMSQLite* attachmentDatabase, const QString& contactID);

    // remarkText: the stored form of the document (images by bare name);
    // imageFiles: full paths of the images it uses. Answers the text as
    // stored.
    QString SaveContactRemark(const QString& contactID, bool cloudAccount, const QStringList& imageFiles,
                              const QString& remarkText);
    static QString SaveContactRemark(TDMSQLite* taskDatabase, TDMSQLite* attachmentDatabase, const QString& contactID,
                                     const QStringList& imageFiles, const QString& remarkText);
};
