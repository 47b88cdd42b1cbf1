#pragma once
// The importers of the older version's contact data ("GTD.mdb") into the
// account's task database: categories (LinkmanType), contacts (Linkman)
// with their nine detail tables and their category links, customer
// profiles (MK66) and contact records (ConnectList, completed Task rows of
// the contact-record kind). Rows are written by key through TAccessTarget.
//
// - Only live old contacts and their profiles are read; every category and
//   every contact record is read, also those of deleted contacts.
// - A contact's remark and category links have keys of their own: the
//   earlier import's rows are found by contact (and category) and keep
//   their keys; new ones get new keys.
// - Remarks are the old plain text escaped into the empty-document
//   template. Picture names take the extension after the last path
//   delimiter and the last dot; one longer than 16 characters or holding a
//   control character is left off (the row is written all the same).
// - Times the old row lacks are those of the first import; a later import
//   keeps them. Contact records take their order indexes from a counter of
//   the step (the largest top-level index asked once).
#include "legacy/Access.TaskSide.h"

#include <functional>
#include <vector>

class TAccessContactCategory : public TAccessBase {
public:
    TAccessContactCategory(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount);
    void LoadAccessContactCategory();

private:
    void LoadLevelIndex();
    TAccessAccount FAccount;
    QHash<QString, QString> FHashLevelIndex;
};

// One target table of a contact: its writer and the columns it fills from
// the current old contact.
class TAccessContactTable {
public:
    using TAssign = std::function<void(TAccessRow& ARow, const QString& AContactID, TAccessValues& ANamed,
                                       TAccessValues& ANewRow)>;
    TAccessContactTable(TDMSQLite& ADb, const QString& ATable, TAssign AAssign);
    void Assign(TAccessRow& ARow, const QString& AContactID);
    TAccessTarget& Target() { return FTarget; }

private:
    TAccessTarget FTarget;
    TAssign FAssign;
    // The row's columns, kept over the rows.
    TAccessValues FNamed;
    TAccessValues FNewRow;
};

class TAccessContact : public TAccessBase {
public:
    TAccessContact(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount);
    ~TAccessContact() override;
    void LoadAccessContact();

    // The stored picture name: the contact key and the extension of the old
    // picture name (see the header note); "" keeps the stored name.
    static QString PictureExtension(const QString& APictureExt);
    // The lines of the old category text: split at CR LF, CR or LF; a final
    // line break adds no line; an empty text has none.
    static QStringList CategoryLines(const QString& ATypeID);

private:
    void AssignedContactRemarkValue(TAccessRow& ARow, const QString& AContactID);
    void AssignedContactCategoryLink(const QStringList& ALinkmanTypeIDs, const QString& AContactID);
    TAccessAccount FAccount;
    std::vector<std::unique_ptr<TAccessContactTable>> FTables;
    std::unique_ptr<TAccessTarget> FRemark;
    // The remark's and the links' columns, kept over the rows.
    TAccessValues FRemarkNamed;
    TAccessValues FRemarkNew;
    TAccessValues FLinkNamed;
    TAccessValues FLinkNew;
    std::unique_ptr<TAccessTarget> FLink;
    // Contact -> remark key; contact and category -> link key.
    QHash<QString, QString> FRemarkKeys;
    QHash<std::pair<QString, QString>, QString> FLinkKeys;
    std::unique_ptr<TAccessSummary> FDocument;
};

class TAccessContactMK66 : public TAccessBase {
public:
    TAccessContactMK66(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount);
    void LoadAccessContactMK66();

private:
    TAccessAccount FAccount;
};

class TAccessConnectList : public TAccessBase {
public:
    TAccessConnectList(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount);
    void LoadAccessConnectList();

private:
    TAccessAccount FAccount;
};
