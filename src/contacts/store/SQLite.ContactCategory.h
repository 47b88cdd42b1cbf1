#pragma once
// TSQLiteContactCategory: the table ContactCategory of one account's task
// database, the account's categories as a tree.
//
// - The top level is stored as NULL or the empty text; a parent equal to an
//   account root key is stored NULL. Every query for the top level matches
//   both (and a stored root key).
// - Sub-trees and ancestor chains are single recursive statements over a
//   bound key: they end on a ParentID cycle and have no depth limit.
// - Every write of more than one row runs in one transaction. Local writes
//   stamp UpdateDT now and ClientModify 1 and raise the local-change flag;
//   the synchronisation copy (AssignedValue) stamps ClientModify 0.
//
// Main thread only; one object serves one operation at a time.
#include "contacts/store/DragContactCategoryList.h"
#include "core/DataMgr.DataDefine.h"
#include "core/SQLite.Base.h"

#include <QDateTime>
#include <QStringList>

// One category row as a caller writes it.
struct TContactCategoryRow {
    TEditFormState EditFormState = efsNew;
    QString ContactCategoryID;
    QString Subject;
    QString ParentID; // blank or an account root key: the top level
    int OrderIndex = 0;
    int DeleteFlag = 0;
    QDateTime CreateDT;
};

class TSQLiteContactCategory : public TSQLiteBase {
public:
    explicit TSQLiteContactCategory(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite) {}

    static QString FieldList();

    // ------------------------------------------------------------ loaders
    void Load(); // live rows
    void LoadContactCategory(const QString& contactCategoryID);
    // An empty list leaves the query as it was.
    void LoadContactCategory(const QStringList& contactCategoryIDs);
    void LoadAllContactCategory();
    void LoadRecycleContactCategory();
    void LoadEmptyContactCategory();
    void LoadSyncContactCategory();

    // The next order index under a parent (blank: the top level, NULL and
    // empty parents together); rows of every DeleteFlag count.
    int GetMaxOrderIndex(const QString& parentID);

    // ------------------------------------------------------------- writes
    // Writes the row: efsNew inserts, efsEdit updates (inserts when the row
    // is gone). Stamped as a local change.
    // set: the columns the user set, whatever they held (recorded so,
    // FieldChanges::Record); what else changed is recorded as it changed.
    void SaveContactCategoryEdit(const TContactCategoryRow& data, const QStringList& set = {});
    // The same write for a row read from this table (UpdateDT, ClientModify
    // stamped locally).
    void PostSQLite(const TContactCategoryRow& data);
    // The synchronisation copy of value's current row under its key:
    // UpdateDT now, ClientModify 0, the flag not raised.
    void AssignedValue(const TSQLiteContactCategory& value);

    // Moves the category and its sub-tree to the recycle bin; appends their
    // keys to contactCategoryIDs, the category first.
    void DeleteContactCategory(const QString& contactCategoryID, QStringList& contactCategoryIDs);
    // Brings the category back with its ancestors that are in the recycle
    // bin; returns the keys restored.
    QStringList RestoreContactCategory(const QString& contactCategoryID);
    // Marks the category and its sub-tree removed (2); returns the keys.
    QStringList PhysicsDeleteContactCategory(const QString& contactCategoryID);

    // One-column selects of the category's key and those of its
    // descendants (ancestors), existing rows only, for "IN (...)". The key
    // is the named parameter keyParameter, bound by the caller.
    static QString GetRecurseSQLContactCategoryID(const QString& keyParameter = QStringLiteral(":RecurseCategoryID"));
    static QString GetUpRecurseSQLContactCategoryID(
        const QString& keyParameter = QStringLiteral(":RecurseCategoryID"));
    // The keys of those selects, in walking order.
    QStringList RecurseContactCategoryIDs(const QString& contactCategoryID);
    QStringList UpRecurseContactCategoryIDs(const QString& contactCategoryID);

    // Swaps the order indexes of two rows; false (nothing written) unless
    // both exist and their indexes differ.
    bool ExchageOrderIndex(const QString& contactCategoryID1, const QString& contactCategoryID2);
    // Shifts the siblings under parentID from orderIndex on by count and
    // lists them in effectList (parent as given: blank for the top level).
    // Rows removed for good (DeleteFlag 2) are left as they are.
    void IncOrderIndex(const QString& parentID, int orderIndex, TDragContactCategoryList& effectList, int count);
    // Renumbers 1, 2, 3 ... the siblings of every parent (the top level
    // counts NULL and empty as one) that has colliding order indexes,
    // writing only the rows whose index changes. Rows removed for good
    // (DeleteFlag 2) neither count nor are renumbered. Returns the number
    // of rows written.
    int CorrectOrderIndex();
    // After an upload. Returns the number of rows.
    int UpdateClientModifyFalse();

    // True for a blank parent or an account root key.
    static bool IsTopLevelParent(const QString& parentID);
    // The stored parent: NULL for an account root key, else the text.
    static QVariant StoredParent(const QString& parentID);

    TSQLiteFieldPtr FContactCategoryID, FSubject, FParentID, FOrderIndex, FDeleteFlag, FCreateDT, FUpdateDT,
        FClientModify;

protected:
    void BindFields() override;

private:
    void OpenWhere(const QString& condition, const QVariantMap& params = {});
    void WriteRow(const TContactCategoryRow& data, const QVariant& updateDT, int clientModify);
    QStringList Keys(const QString& sql, const QVariantMap& params);
};
