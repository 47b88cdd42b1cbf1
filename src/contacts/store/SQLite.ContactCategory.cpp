/*
 * Keeps the tree of contact categories in one table, where each row names its parent in ParentID
 * and its place among its siblings in OrderIndex. Recursive queries collect the sub-tree below a
 * key or the chain above it, and the delete, restore and removal methods use them to change
 * DeleteFlag: 0 live, 1 recycle bin, 2 removed for good. Local edits set ClientModify to 1 and
 * raise the local-change mark after the commit. AssignedValue and UpdateClientModifyFalse set it
 * to 0, and CorrectOrderIndex leaves it alone. Each method that reads rows and then writes them
 * does both in one transaction.
 */
#include "contacts/store/SQLite.ContactCategory.h"

#include "core/ClientDataChange.h"
#include "core/FieldChanges.h"
#include "core/FolderProjectData.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"

#include <sqlcipher/sqlite3.h>

namespace {

const QString CategoryKeyList = QStringLiteral("CategoryArgumentKeys");
// Written with its colon into the SQL; KeyParams cuts the colon off for the name under which the
// value is bound.
const QString KeyParam = QStringLiteral(":RecurseCategoryID");

// NULL, the empty text and a stored account root key are the top level.
const QString TopLevelCondition =
    QStringLiteral("(ParentID IS NULL OR ParentID = '' OR UPPER(ParentID) IN (:CloudRootKey, :LocalRootKey))");

// Upper case on this side because TopLevelCondition compares with UPPER(ParentID). Any statement
// that contains the condition needs these two parameters.
QVariantMap RootParams()
{
    return {{QStringLiteral("CloudRootKey"), CloudRootID.toUpper()},
            {QStringLiteral("LocalRootKey"), LocalRootID.toUpper()}};
}

// The result starts with the key itself, provided it has a row, and takes in children whatever
// their DeleteFlag. UNION drops keys already found, which ends the recursion on a ParentID cycle:
// with A below B and B below A, starting at A adds B, then finds A again and stops. UNION ALL
// would run on without end.
QString SubTreeCTE(const QString& keyParameter)
{
    return QStringLiteral("WITH RECURSIVE CategorySubTree(ContactCategoryID) AS (SELECT ContactCategoryID FROM "
                          "ContactCategory WHERE ContactCategoryID = ") +
           keyParameter +
           QStringLiteral(" UNION SELECT C.ContactCategoryID FROM ContactCategory C JOIN CategorySubTree S ON "
                          "C.ParentID = S.ContactCategoryID)");
}

// Each step joins the table twice: C is the row of the key reached so far and gives its ParentID,
// P is the parent's own row. The walk ends where the parent has no row, as with a NULL or empty
// ParentID, and UNION ends it on a cycle. The starting key is part of the result.
QString AncestorCTE(const QString& keyParameter)
{
    return QStringLiteral("WITH RECURSIVE CategoryAncestors(ContactCategoryID) AS (SELECT ContactCategoryID FROM "
                          "ContactCategory WHERE ContactCategoryID = ") +
           keyParameter +
           QStringLiteral(" UNION SELECT P.ContactCategoryID FROM CategoryAncestors A JOIN ContactCategory C ON "
                          "C.ContactCategoryID = A.ContactCategoryID JOIN ContactCategory P ON P.ContactCategoryID "
                          "= C.ParentID)");
}

QVariantMap KeyParams(const QString& key)
{
    return {{KeyParam.mid(1), key}};
}

// Called by both writers before they open their transaction, so a blank key raises before anything
// is written.
void CheckKey(const QString& key, const TDMSQLite* db)
{
    if (IsBlankStr(key))
        throw Platform::TSqlError(SQLITE_CONSTRAINT, QStringLiteral("A ContactCategory row needs a key (database \"%1\")")
                                                         .arg(db->DataBaseFileName()));
}

} // namespace

QString TSQLiteContactCategory::FieldList()
{
    return QStringLiteral("ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, "
                          "ClientModify");
}

bool TSQLiteContactCategory::IsTopLevelParent(const QString& parentID)
{
    return IsBlankStr(parentID) || IsAccountRootID(parentID);
}

// An account root key becomes NULL; any other text, the empty one included, is stored as given.
// The top level can thus be NULL or empty in the table, and readers have to accept both, as
// TopLevelCondition does.
QVariant TSQLiteContactCategory::StoredParent(const QString& parentID)
{
    if (IsAccountRootID(parentID))
        return QVariant();
    return parentID;
}

void TSQLiteContactCategory::BindFields()
{
    FContactCategoryID = FQuery->FindField(QStringLiteral("ContactCategoryID"));
    FSubject = FQuery->FindField(QStringLiteral("Subject"));
    FParentID = FQuery->FindField(QStringLiteral("ParentID"));
    FOrderIndex = FQuery->FindField(QStringLiteral("OrderIndex"));
    FDeleteFlag = FQuery->FindField(QStringLiteral("DeleteFlag"));
    FCreateDT = FQuery->FindField(QStringLiteral("CreateDT"));
    FUpdateDT = FQuery->FindField(QStringLiteral("UpdateDT"));
    FClientModify = FQuery->FindField(QStringLiteral("ClientModify"));
}

// ---------------------------------------------------------------- loaders

void TSQLiteContactCategory::OpenWhere(const QString& condition, const QVariantMap& params)
{
    // The condition is appended directly behind the table name, so it has to begin with a blank,
    // or be empty to read the whole table.
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ContactCategory") + condition, params);
}

void TSQLiteContactCategory::Load()
{
    OpenWhere(QStringLiteral(" WHERE DeleteFlag = 0"));
}

void TSQLiteContactCategory::LoadContactCategory(const QString& contactCategoryID)
{
    OpenWhere(QStringLiteral(" WHERE ContactCategoryID = :ContactCategoryID"),
              {{QStringLiteral("ContactCategoryID"), contactCategoryID}});
}

void TSQLiteContactCategory::LoadContactCategory(const QStringList& contactCategoryIDs)
{
    // An empty list leaves the query as it was, with the rows of an earlier load if there are any;
    // it does not open an empty result.
    if (contactCategoryIDs.isEmpty())
        return;
    // The load runs inside the callback because its condition reads the key list that With has
    // filled for the call.
    TSQLiteKeyList::With(*FDMSQLite, CategoryKeyList, contactCategoryIDs, [this](const QString& keys) {
        OpenWhere(QStringLiteral(" WHERE ContactCategoryID IN (") + keys + QLatin1Char(')'));
    });
}

void TSQLiteContactCategory::LoadAllContactCategory()
{
    OpenWhere(QString());
}

void TSQLiteContactCategory::LoadRecycleContactCategory()
{
    OpenWhere(QStringLiteral(" WHERE DeleteFlag = 1"));
}

void TSQLiteContactCategory::LoadEmptyContactCategory()
{
    OpenWhere(QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteContactCategory::LoadSyncContactCategory()
{
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

// Returns the place behind the last sibling, not the maximum itself: places 1, 2 and 5 give 6.
// DeleteFlag is not tested, so siblings in the recycle bin or removed for good still hold their
// places.
int TSQLiteContactCategory::GetMaxOrderIndex(const QString& parentID)
{
    QString sql = QStringLiteral("SELECT MAX(OrderIndex) FROM ContactCategory WHERE ");
    QVariantMap params;
    if (IsTopLevelParent(parentID)) {
        sql += TopLevelCondition;
        params = RootParams();
    } else {
        sql += QStringLiteral("ParentID = :ParentID");
        params.insert(QStringLiteral("ParentID"), parentID);
    }
    int next = 1;
    // MAX gives one row even when there are no siblings, with NULL as its value; next then stays
    // 1, the first place of a level.
    Stream(sql, params, [&next](Platform::TSqlStatement& st) {
        if (!st.ColumnIsNull(0))
            next = static_cast<int>(st.ColumnInt64(0)) + 1;
    });
    return next;
}

// ----------------------------------------------------------------- writes

void TSQLiteContactCategory::WriteRow(const TContactCategoryRow& data, const QVariant& updateDT, int clientModify)
{
    CheckKey(data.ContactCategoryID, FDMSQLite);
    const QVariantMap params{{QStringLiteral("ContactCategoryID"), data.ContactCategoryID},
                             {QStringLiteral("Subject"), data.Subject},
                             {QStringLiteral("ParentID"), StoredParent(data.ParentID)},
                             {QStringLiteral("OrderIndex"), data.OrderIndex},
                             {QStringLiteral("DeleteFlag"), data.DeleteFlag},
                             {QStringLiteral("CreateDT"), SetSecondsField(data.CreateDT)},
                             {QStringLiteral("UpdateDT"), updateDT},
                             {QStringLiteral("ClientModify"), clientModify}};
    // Taken from FieldList so that loads and writes name the same columns. The split depends on
    // the exact separator, a comma and one blank, and each name needs a parameter of the same name
    // above.
    const QStringList columns = FieldList().split(QStringLiteral(", "));
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // The update goes first and its row count tells whether the key exists; the insert follows
    // when no row was changed.
    if (Exec(UpdateRowStatement(QStringLiteral("ContactCategory"), columns), params) == 0)
        Exec(InsertRowStatement(QStringLiteral("ContactCategory"), columns), params);
    transaction.Commit();
}

void TSQLiteContactCategory::SaveContactCategoryEdit(const TContactCategoryRow& data)
{
    PostSQLite(data);
}

void TSQLiteContactCategory::PostSQLite(const TContactCategoryRow& data)
{
    WriteRow(data, GetNowSeconds(), 1);
    MarkClientDataChange();
}

// The synchronisation's counterpart of WriteRow: it copies the row on which the other object's
// query stands, which has to be open on one. The columns are bound as raw values, because AsString
// and AsInteger would turn a stored NULL into an empty text or 0. UpdateDT is the time of the
// copy, and with ClientModify 0 LoadSyncContactCategory does not pick the row up.
void TSQLiteContactCategory::AssignedValue(const TSQLiteContactCategory& value)
{
    TContactCategoryRow data;
    data.ContactCategoryID = value.FContactCategoryID->AsString();
    data.Subject = value.FSubject->AsString();
    data.ParentID = value.FParentID->AsString();
    data.OrderIndex = value.FOrderIndex->AsInteger();
    data.DeleteFlag = value.FDeleteFlag->AsInteger();
    CheckKey(data.ContactCategoryID, FDMSQLite);
    // CreateDT as stored, a NULL parent stays NULL.
    QVariantMap params{{QStringLiteral("ContactCategoryID"), data.ContactCategoryID},
                       {QStringLiteral("Subject"), value.FSubject->Value()},
                       {QStringLiteral("ParentID"), value.FParentID->Value().isNull()
                                                        ? QVariant()
                                                        : StoredParent(data.ParentID)},
                       {QStringLiteral("OrderIndex"), value.FOrderIndex->Value()},
                       {QStringLiteral("DeleteFlag"), value.FDeleteFlag->Value()},
                       {QStringLiteral("CreateDT"), value.FCreateDT->Value()},
                       {QStringLiteral("UpdateDT"), GetNowSeconds()},
                       {QStringLiteral("ClientModify"), 0}};
    const QStringList columns = FieldList().split(QStringLiteral(", "));
    TDMSQLiteTransaction transaction(*FDMSQLite);
    if (Exec(UpdateRowStatement(QStringLiteral("ContactCategory"), columns), params) == 0)
        Exec(InsertRowStatement(QStringLiteral("ContactCategory"), columns), params);
    transaction.Commit();
}

QStringList TSQLiteContactCategory::Keys(const QString& sql, const QVariantMap& params)
{
    QStringList keys;
    Stream(sql, params, [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
    return keys;
}

// Returns a complete SELECT of one column that can run alone or stand inside IN (...). The
// argument goes into the SQL as it is, so pass the name of a parameter and bind the key under it,
// never the key itself.
QString TSQLiteContactCategory::GetRecurseSQLContactCategoryID(const QString& keyParameter)
{
    return SubTreeCTE(keyParameter) + QStringLiteral(" SELECT ContactCategoryID FROM CategorySubTree");
}

QString TSQLiteContactCategory::GetUpRecurseSQLContactCategoryID(const QString& keyParameter)
{
    return AncestorCTE(keyParameter) + QStringLiteral(" SELECT ContactCategoryID FROM CategoryAncestors");
}

QStringList TSQLiteContactCategory::RecurseContactCategoryIDs(const QString& contactCategoryID)
{
    return Keys(GetRecurseSQLContactCategoryID(KeyParam), KeyParams(contactCategoryID));
}

QStringList TSQLiteContactCategory::UpRecurseContactCategoryIDs(const QString& contactCategoryID)
{
    return Keys(GetUpRecurseSQLContactCategoryID(KeyParam), KeyParams(contactCategoryID));
}

void TSQLiteContactCategory::DeleteContactCategory(const QString& contactCategoryID, QStringList& contactCategoryIDs)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // The whole sub-tree, including rows the update below passes over because they are already in
    // the recycle bin or removed. The caller's list can therefore hold more keys than rows were
    // changed.
    const QStringList keys = RecurseContactCategoryIDs(contactCategoryID);
    QVariantMap params = KeyParams(contactCategoryID);
    params.insert(QStringLiteral("UpdateDT"), GetNowSeconds());
    // Rows already in the recycle bin stay as they are, and rows removed
    // for good (DeleteFlag 2) never come back into it.
    Exec(QStringLiteral("UPDATE ContactCategory SET DeleteFlag = 1, UpdateDT = :UpdateDT, ClientModify = 1 WHERE "
                        "IFNULL(DeleteFlag, 0) = 0 AND ContactCategoryID IN (") +
             GetRecurseSQLContactCategoryID(KeyParam) + QLatin1Char(')'),
         params);
    transaction.Commit();
    // Appended after the commit, so an error leaves the caller's list as it was.
    contactCategoryIDs << keys;
    MarkClientDataChange();
}

QStringList TSQLiteContactCategory::RestoreContactCategory(const QString& contactCategoryID)
{
    // Stamped, so that the server learns of the restore.
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // The chain upwards is restored, not the sub-tree, so that the category does not come back
    // below a parent still in the recycle bin. With A above B above C, all at 1, restoring C
    // brings back A, B and C, while a child of C stays in the bin. Ancestors at 2 are not touched.
    const QString chain = GetUpRecurseSQLContactCategoryID(KeyParam);
    QVariantMap params = KeyParams(contactCategoryID);
    // Read before the update, which clears the very DeleteFlag = 1 that picks these rows out.
    const QStringList keys =
        Keys(QStringLiteral("SELECT ContactCategoryID FROM ContactCategory WHERE DeleteFlag = 1 AND "
                            "ContactCategoryID IN (") +
                 chain + QLatin1Char(')'),
             params);
    params.insert(QStringLiteral("UpdateDT"), GetNowSeconds());
    Exec(QStringLiteral("UPDATE ContactCategory SET DeleteFlag = 0, UpdateDT = :UpdateDT, ClientModify = 1 WHERE "
                        "DeleteFlag = 1 AND ContactCategoryID IN (") +
             chain + QLatin1Char(')'),
         params);
    transaction.Commit();
    if (!keys.isEmpty())
        MarkClientDataChange();
    return keys;
}

QStringList TSQLiteContactCategory::PhysicsDeleteContactCategory(const QString& contactCategoryID)
{
    // Stamped, so that the server learns of the removal.
    TDMSQLiteTransaction transaction(*FDMSQLite);
    const QString subTree = GetRecurseSQLContactCategoryID(KeyParam);
    QVariantMap params = KeyParams(contactCategoryID);
    const QStringList keys = RecurseContactCategoryIDs(contactCategoryID);
    params.insert(QStringLiteral("UpdateDT"), GetNowSeconds());
    // The rows stay in the table and are marked with 2. Unlike DeleteContactCategory, this takes
    // the sub-tree whatever its DeleteFlag, so live categories below the key are removed along
    // with those in the bin.
    Exec(QStringLiteral("UPDATE ContactCategory SET DeleteFlag = 2, UpdateDT = :UpdateDT, ClientModify = 1 WHERE "
                        "ContactCategoryID IN (") +
             subTree + QLatin1Char(')'),
         params);
    transaction.Commit();
    if (!keys.isEmpty())
        MarkClientDataChange();
    return keys;
}

bool TSQLiteContactCategory::ExchageOrderIndex(const QString& contactCategoryID1, const QString& contactCategoryID2)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    QVariant index1;
    QVariant index2;
    int rows = 0;
    // One query fetches both places. The same key given twice, or a key without a row, yields
    // fewer than two rows, and the method returns false with nothing written.
    Stream(QStringLiteral("SELECT ContactCategoryID, OrderIndex FROM ContactCategory WHERE ContactCategoryID = :ID1 "
                          "OR ContactCategoryID = :ID2"),
           {{QStringLiteral("ID1"), contactCategoryID1}, {QStringLiteral("ID2"), contactCategoryID2}},
           [&](Platform::TSqlStatement& st) {
               ++rows;
               (SameText(st.ColumnText(0), contactCategoryID1) ? index1 : index2) = st.ColumnValue(1);
           });
    // Two rows of one index would be written as they are.
    if (rows != 2 || (index1.typeId() == index2.typeId() && index1 == index2))
        return false;
    // From here there are two rows with different places, and each gets the other's: 3 and 7
    // become 7 and 3. The check above compares types as well as values, so places of different
    // types count as different even where a conversion would make them equal. One transaction
    // holds both updates, so a failure of the second cannot leave two rows on one place.
    const QString sql = QStringLiteral("UPDATE ContactCategory SET OrderIndex = :OrderIndex, UpdateDT = :UpdateDT, "
                                       "ClientModify = 1 WHERE ContactCategoryID = :ID");
    const QVariant now(GetNowSeconds());
    Exec(sql, {{QStringLiteral("OrderIndex"), index2}, {QStringLiteral("UpdateDT"), now},
               {QStringLiteral("ID"), contactCategoryID1}});
    Exec(sql, {{QStringLiteral("OrderIndex"), index1}, {QStringLiteral("UpdateDT"), now},
               {QStringLiteral("ID"), contactCategoryID2}});
    transaction.Commit();
    MarkClientDataChange();
    return true;
}

void TSQLiteContactCategory::IncOrderIndex(const QString& parentID, int orderIndex,
                                           TDragContactCategoryList& effectList, int count)
{
    // Makes room for count rows at orderIndex by moving each sibling from that place on back by
    // count. With siblings at 1, 2, 3 and 4, orderIndex 3 and count 2, the last two go to 5 and 6,
    // and places 3 and 4 are free for the rows being dropped there.
    QVariantMap params{{QStringLiteral("OrderIndex"), orderIndex}};
    QString condition;
    if (IsTopLevelParent(parentID)) {
        condition = TopLevelCondition;
        params.insert(RootParams());
    } else {
        condition = QStringLiteral("ParentID = :ParentID");
        params.insert(QStringLiteral("ParentID"), parentID);
    }
    // Rows removed for good (DeleteFlag 2) are in no tree and never come
    // back: they are left as they are.
    condition += QStringLiteral(" AND OrderIndex >= :OrderIndex AND IFNULL(DeleteFlag, 0) <> 2");
    struct TShift {
        QString Key;
        int OrderIndex;
    };
    // Collected first and written afterwards: changing OrderIndex while the SELECT that filters
    // and sorts by it is still running could make it miss rows or meet them twice.
    std::vector<TShift> rows;
    TDMSQLiteTransaction transaction(*FDMSQLite);
    Stream(QStringLiteral("SELECT ContactCategoryID, OrderIndex FROM ContactCategory WHERE ") + condition +
               QStringLiteral(" ORDER BY OrderIndex, rowid"),
           params, [&](Platform::TSqlStatement& st) {
               rows.push_back({st.ColumnText(0), static_cast<int>(st.ColumnInt64(1)) + count});
           });
    // The top level is written as the empty text.
    const QVariant stored = IsTopLevelParent(parentID) ? QVariant(QString(QLatin1String(""))) : QVariant(parentID);
    // Prepared once and run for each row. Reset has to follow each Execute, since SQLite refuses
    // new bindings on a statement that has been stepped and not reset.
    Platform::TSqlStatement st = Prepare(QStringLiteral("UPDATE ContactCategory SET ParentID = ?1, OrderIndex = ?2, "
                                                        "UpdateDT = ?3, ClientModify = 1 WHERE ContactCategoryID = ?4"));
    const qint64 now = GetNowSeconds();
    for (const TShift& row : rows) {
        st.Bind(1, stored);
        st.BindInt64(2, row.OrderIndex);
        st.BindInt64(3, now);
        st.BindText(4, row.Key);
        st.Execute();
        st.Reset();
    }
    transaction.Commit();
    // The list is filled after the commit, so it names just the moves that were stored. The top
    // level is reported as an empty parent, whichever form the caller passed.
    const QString listed = IsTopLevelParent(parentID) ? QString() : parentID;
    for (const TShift& row : rows)
        effectList.Add(row.Key, listed, row.OrderIndex);
    if (!rows.empty())
        MarkClientDataChange();
}

int TSQLiteContactCategory::CorrectOrderIndex()
{
    // The top level's NULL and empty parents are one level; parents are
    // compared without regard to letter case. Rows removed for good
    // (DeleteFlag 2) are in no tree: they neither count nor are
    // renumbered. A row whose place stays the same is not written.
    const QString parent = QStringLiteral("UPPER(COALESCE(ParentID, ''))");
    const QString live = QStringLiteral("IFNULL(DeleteFlag, 0) <> 2");
    struct TRenumber {
        QString Key;
        int OrderIndex;
    };
    // Holds the rows whose place changes, gathered before any of them is written, as in
    // IncOrderIndex.
    std::vector<TRenumber> rows;
    TDMSQLiteTransaction transaction(*FDMSQLite);
    QString previous;
    bool first = true;
    int counter = 1;
    // The inner query finds the levels where two or more rows share an OrderIndex, and the outer
    // one reads all live rows of those levels in order. GROUP BY treats NULLs as equal, so two
    // rows without a place count as a repeat as well. A level at 1, 3 and 7 has no repeat and
    // keeps its gaps.
    Stream(QStringLiteral("SELECT ContactCategoryID, ") + parent +
               QStringLiteral(" AS P, OrderIndex FROM ContactCategory WHERE ") + live + QStringLiteral(" AND ") +
               parent + QStringLiteral(" IN (SELECT P FROM (SELECT ") + parent +
               QStringLiteral(" AS P, COUNT(*) AS RepeatCount FROM ContactCategory WHERE ") + live +
               QStringLiteral(" GROUP BY 1, OrderIndex) T1 WHERE T1.RepeatCount > 1) ORDER BY P, OrderIndex, "
                              "ContactCategoryID"),
           {}, [&](Platform::TSqlStatement& st) {
               const QString p = st.ColumnText(1);
               // Rows arrive sorted by parent, so a change of parent means a new level, numbered
               // from 1 again.
               if (first || p != previous) {
                   previous = p;
                   counter = 1;
                   first = false;
               }
               // Places 1, 2, 2 and 5 become 1, 2, 3 and 4: the third and fourth rows are
               // collected and the method returns 2. The type is tested too, because ColumnInt64
               // converts: a text "2" would otherwise pass for the integer 2 and stay stored as
               // text.
               const int place = counter++;
               if (st.ColumnType(2) != Platform::TSqlStatement::SqlInteger || st.ColumnInt64(2) != place)
                   rows.push_back({st.ColumnText(0), place});
           });
    // Nothing to place writes nothing: a start leaves the file as it was.
    if (rows.empty())
        return 0;
    // Every installation that holds the same siblings places them alike
    // (siblings that share a place in the order of their keys): upkeep of
    // this copy, not a change of the user's to send.
    FieldChanges::TWriteOrigin quiet(*FDMSQLite, FieldChanges::TOrigin::Quiet);
    // ClientModify is left out on purpose of the SET list, in line with the quiet origin above: a
    // row keeps the flag it had, so an edit still waiting to be sent stays waiting. UpdateDT does
    // move.
    Platform::TSqlStatement st = Prepare(QStringLiteral("UPDATE ContactCategory SET OrderIndex = ?1, UpdateDT = ?2 "
                                                        "WHERE ContactCategoryID = ?3"));
    const qint64 now = GetNowSeconds();
    for (const TRenumber& row : rows) {
        st.BindInt64(1, row.OrderIndex);
        st.BindInt64(2, now);
        st.BindText(3, row.Key);
        st.Execute();
        st.Reset();
    }
    // The quiet origin was opened inside the transaction and is closed before it, innermost first.
    quiet.Commit();
    transaction.Commit();
    return int(rows.size());
}

int TSQLiteContactCategory::UpdateClientModifyFalse()
{
    // Clears the flag on all rows that have it, whatever their DeleteFlag, and returns how many
    // there were. Afterwards LoadSyncContactCategory finds nothing until the next local write.
    return Exec(QStringLiteral("UPDATE ContactCategory SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE "
                               "ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), GetNowSeconds()}});
}
