#pragma once
// THTMLDocumentStorage: a rich-text document between its stored form (an
// HTML text in its owner's table, its images as HTMLAttachment rows of the
// account's attachment database) and the files it is edited as. Every
// document owner (task summary, knowledge document, diary entry, contact
// remark) loads and saves through it.
//
// Loading
// - Each load makes a new folder "Template/<key>/" in the program folder
//   (key: a new GUID without braces) and writes the document there as
//   "<key>.html": the stored text as UTF-8 without a byte-order mark, or
//   for an empty document a copy of "Config/HTMLTemplate.html". Folders
//   under "Template/" are deleted at the next start, never while the
//   program runs.
// - Every image row of the document, removed ones (DeleteFlag 2) too, is
//   written beside it under its FileName, byte for byte. Removed rows go
//   first, so where two rows share a name the live image is the one on
//   disk.
// - Row names come from outside (synchronised data): a row whose name is
//   not a safe bare name (THTMLDocumentCodec::IsSafeImageName) or is the
//   document's own file name is skipped and logged. Nothing is ever
//   written outside the folder.
// - Files are written beside their target and renamed into place
//   (QSaveFile). Errors raise; the folder keeps what was written before.
//
// Saving spans two databases that share no transaction: the owner's
// (task, knowledge) and the attachment database. SaveDocument orders the
// writes so that a stored text always shows the very images it was saved
// with, never one that is missing, marked removed or holds other bytes,
// whatever fails or wherever the program is killed:
//   0. an image whose name a live row of the document has, with other
//      bytes (the picture was changed under its name), is given a new name
//      (a copy beside it, "<name>-<n>.<ext>") and the text refers to that;
//   1. the images the document uses are stored and live (one transaction
//      of the attachment database), each row's bytes never replaced while
//      it is live;
//   2. the owner stores the text (its own transaction);
//   3. every other image row of the document is marked removed (one
//      transaction of the attachment database).
// Cut short after 1, the old text still finds all its images with their
// bytes and the new rows wait, live and unused, for the next save; cut
// short after 2, the rows the text no longer uses stay live until the next
// save marks them. Reconciling first and storing the text last would, when
// the text failed, leave the old text referring to images marked removed,
// which the cloud account's synchronisation then deletes.
//
// Main thread only (the attachment module belongs to it).
#include "core/DataMgr.DMSQLite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Where a loaded document lives.
struct THTMLDocumentFile {
    QString Key;
    QString Folder;   // "<program folder>Template/<Key>/"
    QString FileName; // Folder + Key + ".html"
};

class THTMLDocumentStorage {
public:
    // A new, empty document folder (made with its parents) and the
    // document's file name in it. Raises std::runtime_error, naming the
    // folder, when it cannot be made.
    static THTMLDocumentFile NewDocumentFile();
    // The program folder's "Config/HTMLTemplate.html".
    static QString TemplateFileName();
    // True when the text is empty once white space is trimmed.
    static bool IsBlankText(const QString& text);

    // Writes the document for editing into a new folder and returns the
    // document file's full path: the template when empty, else the stored
    // text and every image row of foreignID. A missing template, a file
    // that cannot be written and database errors raise.
    static QString LoadDocument(TDMSQLite* attachment, const QString& foreignID, const QString& storedText,
                                bool empty);
    // Writes the image rows of foreignID into the document's folder (see
    // the note above); returns the number of files written.
    static int WriteImages(TDMSQLite* attachment, const QString& foreignID, const THTMLDocumentFile& document);

    // Stores a document in the order described above. html: the stored
    // form; imageFiles: full paths of the images it uses (by their file
    // names); storeText: the owner's write of the text it is given (html,
    // or html referring to the new names of step 0). Answers the text as
    // stored. A blank foreignID raises before anything is written. Errors
    // propagate from the step that failed; the earlier steps stay done.
    static QString SaveDocument(TDMSQLite* attachment, const QString& foreignID, int foreignType,
                                const QStringList& imageFiles, const QString& html,
                                const std::function<void(const QString& html)>& storeText);
    // The name a changed image is stored under: "<base>-<n>.<ext>" with the
    // smallest n from 2 that none of the taken names has (without regard to
    // ASCII case), within the length a file name may have.
    static QString NewImageName(const QString& name, const QStringList& taken);

    // Writes the bytes as the file through a file beside it that is renamed
    // into place; raises std::runtime_error naming the file.
    static void WriteFile(const QString& fileName, const QByteArray& bytes);
};
