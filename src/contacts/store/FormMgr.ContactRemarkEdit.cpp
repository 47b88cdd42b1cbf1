/*
 * Moves a contact's remark between its text row and a document with images. The account forms
 * fetch the task and attachment modules from the data centre and hand them to the static forms,
 * which also serve callers that already hold both modules. TSQLiteContactRemark reads and writes
 * the text, and THTMLDocumentStorage does the document and image work. No state is kept between a
 * load and a save.
 */
#include "contacts/store/FormMgr.ContactRemarkEdit.h"

#include "contacts/store/SQLite.ContactRemark.h"
#include "core/DataMgr.Center.h"
#include "documents/HTMLDocument.Storage.h"
#include "documents/SQLite.HTMLAttachment.h"

#include <stdexcept>

namespace {

TDataMgrCenter& Center()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("Contact remarks need the data centre");
    return *center;
}

} // namespace

bool TFormMgrContactRemarkEdit::IsEmptyRemark(const QString& remarkText)
{
    // Only ASCII letters are compared without case.
    static const QString mark = QStringLiteral("(WIDEMEMO)");
    if (remarkText.size() == mark.size()) {
        bool same = true;
        for (qsizetype i = 0; i < mark.size() && same; ++i) {
            // Folds by hand: 'w' (119) becomes 119 - 97 + 65 = 87, 'W'. Sizes were compared first,
            // so a longer text that merely contains the mark does not match it.
            QChar c = remarkText.at(i);
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 'a' + 'A');
            same = c == mark.at(i);
        }
        if (same)
            return true;
    }
    return THTMLDocumentStorage::IsBlankText(remarkText);
}

QString TFormMgrContactRemarkEdit::LoadContactRemark(const QString& contactID, bool cloudAccount)
{
    TDataMgrCenter& center = Center();
    return LoadContactRemark(center.GetDMSQLite(cloudAccount), center.GetDMSQLiteAttachment(cloudAccount), contactID);
}

QString TFormMgrContactRemarkEdit::LoadContactRemark(TDMSQLite* taskDatabase, TDMSQLite* attachmentDatabase,
                                                     const QString& contactID)
{
    const QString text = TSQLiteContactRemark(taskDatabase).FirstText(contactID);
    // The mark is not a blank text, so the emptiness has to be passed along with the text as a
    // separate flag.
    return THTMLDocumentStorage::LoadDocument(attachmentDatabase, contactID, text, IsEmptyRemark(text));
}

QString TFormMgrContactRemarkEdit::SaveContactRemark(const QString& contactID, bool cloudAccount,
                                                  const QStringList& imageFiles, const QString& remarkText)
{
    TDataMgrCenter& center = Center();
    return SaveContactRemark(center.GetDMSQLite(cloudAccount), center.GetDMSQLiteAttachment(cloudAccount), contactID,
                      imageFiles, remarkText);
}

QString TFormMgrContactRemarkEdit::SaveContactRemark(TDMSQLite* taskDatabase, TDMSQLite* attachmentDatabase,
                                                  const QString& contactID, const QStringList& imageFiles,
                                                  const QString& remarkText)
{
    // The row gets the text SaveDocument hands to the callback, which need not equal remarkText.
    // The callback captures by reference, so it may run only during this call.
    return THTMLDocumentStorage::SaveDocument(attachmentDatabase, contactID, htfContact, imageFiles, remarkText,
                                       [&](const QString& text) {
                                           TSQLiteContactRemark(taskDatabase).SaveContactRemark(contactID, text);
                                       });
}
