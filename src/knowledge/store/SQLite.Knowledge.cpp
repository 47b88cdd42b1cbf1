/*
 * Keeps the documents of table Knowledge as a tree: ParentID links a row to its parent and
 * OrderIndex places it among its siblings. Loaders open a query whose current row CurrentRow
 * copies out, while whole-row writes turn a row into bound values through Params. Deleting,
 * restoring and purging walk the tree in SQL, hold the keys found in a temporary key list, update
 * those rows in one transaction and then report the data change. CorrectOrderIndex repairs sibling
 * positions without reporting one, and AssignedValue stores a synchronised copy with ClientModify
 * 0, which LoadSyncKnowledge passes over.
 */
#include "knowledge/store/SQLite.Knowledge.h"

#include "core/ClientDataChange.h"
#include "core/FieldChanges.h"
#include "core/FolderProjectData.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"
#include "core/VariantInt.h"
#include "knowledge/store/DataMgr.DragKnowledge.h"
#include "knowledge/store/KnowledgeStoreShared.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

// Params and BindFields pair these names by index with arrays of their own, and ShortFieldList
// drops RemarkText from them by name. A new column has to be put at the same place in this list
// and both arrays.
const QStringList KnowledgeColumns = {"KnowledgeID", "Subject",  "RemarkText", "ParentID", "OrderIndex", "ImageIndex",
                                      "DocType",     "Encrypte", "DeleteFlag", "CreateDT", "UpdateDT",   "ClientModify"};

// The outer parentheses matter: IncOrderIndex adds AND conditions behind this text, and without
// them AND would bind tighter than OR and apply to the second half alone.
const QString TopLevel = QStringLiteral("(ParentID IS NULL OR ParentID = '')");

bool IsTopLevelParent(const QString& parentID)
{
    return IsBlankStr(parentID) || IsAccountRootID(parentID);
}

// The recursive parts of the sub-tree and ancestor walks. UNION (not UNION
// ALL) drops a key met a second time, so a ParentID ring ends the walk.
QString SubTreeCTE()
{
    // The walk starts with the given key itself, even when no row has it, and adds the rows whose
    // ParentID is already in the walk: with B under A and C under B, A gives A, B, C. DeleteFlag
    // is not looked at here, so live rows under a deleted one are reached too.
    return QStringLiteral("WITH RECURSIVE KnowledgeSubTree(KnowledgeID) AS (SELECT :KnowledgeID UNION "
                          "SELECT K.KnowledgeID FROM Knowledge K JOIN KnowledgeSubTree S ON K.ParentID = "
                          "S.KnowledgeID) ");
}

QString AncestorCTE()
{
    // Steps from a row to its ParentID until that is NULL or empty: with C under B and B under A,
    // C gives C, B, A. A parent key without a row can enter the walk; the join in AncestorRows
    // drops it.
    return QStringLiteral("WITH RECURSIVE KnowledgeAncestors(KnowledgeID) AS (SELECT :KnowledgeID UNION "
                          "SELECT K.ParentID FROM Knowledge K JOIN KnowledgeAncestors A ON K.KnowledgeID = "
                          "A.KnowledgeID WHERE K.ParentID IS NOT NULL AND K.ParentID <> '') ");
}

// The existing rows of the walk that pass the condition on K, in walking
// order (CROSS JOIN keeps the walk as the outer loop).
QString SubTreeRows(const QString& condition)
{
    // The condition filters the finished walk, not its steps: a row that fails it is left out, but
    // its children are still visited.
    return SubTreeCTE() + QStringLiteral("SELECT K.KnowledgeID FROM KnowledgeSubTree S CROSS JOIN Knowledge K ON "
                                         "K.KnowledgeID = S.KnowledgeID WHERE ") +
           condition;
}

QString AncestorRows(const QString& condition)
{
    return AncestorCTE() + QStringLiteral("SELECT K.KnowledgeID FROM KnowledgeAncestors A CROSS JOIN Knowledge K "
                                          "ON K.KnowledgeID = A.KnowledgeID WHERE ") +
           condition;
}

QVariantMap KeyParams(const QString& knowledgeID)
{
    return {{QStringLiteral("KnowledgeID"), knowledgeID}};
}

// A stored value in the order SQLite gives a column's values: NULL first,
// then numbers by their value, then texts by their bytes, then blobs; two
// values are one group of GROUP BY where Compare answers 0.
class TStoredOrder {
public:
    TStoredOrder(const Platform::TSqlStatement& st, int column)
    {
        switch (st.ColumnType(column)) {
        case Platform::TSqlStatement::SqlNull:
            break;
        case Platform::TSqlStatement::SqlInteger:
            FClass = Number;
            FInteger = st.ColumnInt64(column);
            // The value is kept as a double as well, for the comparison with a stored real number.
            FNumber = double(FInteger);
            FIsInteger = true;
            break;
        case Platform::TSqlStatement::SqlFloat:
            FClass = Number;
            FNumber = st.ColumnDouble(column);
            break;
        case Platform::TSqlStatement::SqlText:
            FClass = Text;
            FBytes = st.ColumnTextBytes(column);
            break;
        default:
            FClass = Blob;
            FBytes = st.ColumnBlob(column);
        }
    }

    int Compare(const TStoredOrder& other) const
    {
        // Values of different classes are ordered by the class alone, so the enumerators of TClass
        // must stay in SQLite's order: the number 9 comes before the text '1'.
        if (FClass != other.FClass)
            return FClass < other.FClass ? -1 : 1;
        switch (FClass) {
        case Null:
            return 0;
        case Number:
            // Two integers are compared exactly, because a double has 53 bits of precision:
            // 9007199254740992 and 9007199254740993 would be equal as doubles. An integer and a
            // real number are compared as doubles, so 2 and 2.0 are one position.
            if (FIsInteger && other.FIsInteger)
                return FInteger < other.FInteger ? -1 : FInteger > other.FInteger ? 1 : 0;
            return FNumber < other.FNumber ? -1 : FNumber > other.FNumber ? 1 : 0;
        default:
            return FBytes < other.FBytes ? -1 : FBytes > other.FBytes ? 1 : 0;
        }
    }

private:
    enum TClass { Null, Number, Text, Blob };
    TClass FClass = Null;
    qint64 FInteger = 0;
    double FNumber = 0;
    bool FIsInteger = false;
    QByteArray FBytes;
};

} // namespace

QVariantMap TSQLiteKnowledgeRow::Params() const
{
    const QVariant* values[] = {&KnowledgeID, &Subject,  &RemarkText, &ParentID, &OrderIndex, &ImageIndex,
                                &DocType,     &Encrypte, &DeleteFlag, &CreateDT, &UpdateDT,   &ClientModify};
    // The loop below reads as many values as there are names; in a debug build this stops a
    // mismatch before it reads past the array.
    Q_ASSERT(std::size(values) == size_t(KnowledgeColumns.size()));
    QVariantMap params;
    for (qsizetype i = 0; i < KnowledgeColumns.size(); ++i)
        params.insert(KnowledgeColumns.at(i), *values[i]);
    return params;
}

TSQLiteKnowledge::TSQLiteKnowledge(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite) {}

const QStringList& TSQLiteKnowledge::ColumnNames()
{
    return KnowledgeColumns;
}

QString TSQLiteKnowledge::FieldList()
{
    static const QString list = KnowledgeColumns.join(QStringLiteral(", "));
    return list;
}

QString TSQLiteKnowledge::ShortFieldList()
{
    // Built once, on the first call, from a copy of the names, so the shared list keeps
    // RemarkText.
    static const QString list = [] {
        QStringList names = KnowledgeColumns;
        names.removeAll(QStringLiteral("RemarkText"));
        return names.join(QStringLiteral(", "));
    }();
    return list;
}

void TSQLiteKnowledge::BindFields()
{
    TSQLiteFieldPtr* fields[] = {&FKnowledgeID, &FSubject,  &FRemarkText, &FParentID, &FOrderIndex, &FImageIndex,
                                 &FDocType,     &FEncrypte, &FDeleteFlag, &FCreateDT, &FUpdateDT,   &FClientModify};
    for (qsizetype i = 0; i < KnowledgeColumns.size(); ++i)
        *fields[i] = FQuery->FindField(KnowledgeColumns.at(i));
}

TSQLiteKnowledgeRow TSQLiteKnowledge::CurrentRow() const
{
    // A field pointer that is not set gives an invalid QVariant, so a row can be copied whichever
    // of the pointers are bound.
    const auto value = [](const TSQLiteFieldPtr& field) { return field ? field->Value() : QVariant(); };
    TSQLiteKnowledgeRow row;
    row.KnowledgeID = value(FKnowledgeID);
    row.Subject = value(FSubject);
    row.RemarkText = value(FRemarkText);
    row.ParentID = value(FParentID);
    row.OrderIndex = value(FOrderIndex);
    row.ImageIndex = value(FImageIndex);
    row.DocType = value(FDocType);
    row.Encrypte = value(FEncrypte);
    row.DeleteFlag = value(FDeleteFlag);
    row.CreateDT = value(FCreateDT);
    row.UpdateDT = value(FUpdateDT);
    row.ClientModify = value(FClientModify);
    return row;
}

void TSQLiteKnowledge::OpenWhere(const QString& columns, const QString& condition, const QVariantMap& params)
{
    Open(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Knowledge") + condition, params);
}

// ------------------------------------------------------------------ loaders

void TSQLiteKnowledge::Load()
{
    // Bodies are not read here, so RemarkText cannot be taken from this result; Load with a key
    // reads it.
    OpenWhere(ShortFieldList(), QStringLiteral(" WHERE DeleteFlag = 0"));
}

void TSQLiteKnowledge::Load(const QString& knowledgeID)
{
    OpenWhere(FieldList(), QStringLiteral(" WHERE KnowledgeID = :KnowledgeID"), KeyParams(knowledgeID));
}

void TSQLiteKnowledge::LoadAllKnowledge()
{
    OpenWhere(FieldList(), {});
}

void TSQLiteKnowledge::LoadEmptyKnowledge()
{
    OpenWhere(FieldList(), QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteKnowledge::LoadKnowledge(const QStringList& knowledgeIDs)
{
    if (knowledgeIDs.isEmpty()) {
        LoadEmptyKnowledge();
        return;
    }
    TSQLiteKeyList::With(*FDMSQLite, QStringLiteral("KnowledgeLoadKeys"), knowledgeIDs, [&](const QString& keys) {
        OpenWhere(FieldList(), QStringLiteral(" WHERE KnowledgeID IN (") + keys + QLatin1Char(')'));
    });
}

void TSQLiteKnowledge::LoadLiveKnowledge(const QStringList& knowledgeIDs)
{
    if (knowledgeIDs.isEmpty()) {
        LoadEmptyKnowledge();
        return;
    }
    // The test of DeleteFlag leaves out keys whose row has been deleted, so there may be fewer
    // rows than keys.
    TSQLiteKeyList::With(*FDMSQLite, QStringLiteral("KnowledgeLoadKeys"), knowledgeIDs, [&](const QString& keys) {
        OpenWhere(ShortFieldList(),
                  QStringLiteral(" WHERE DeleteFlag = 0 AND KnowledgeID IN (") + keys + QLatin1Char(')'));
    });
}

void TSQLiteKnowledge::LoadSyncKnowledge()
{
    OpenWhere(FieldList(), QStringLiteral(" WHERE ClientModify = 1"));
}

void TSQLiteKnowledge::LoadRecycleKnowledge()
{
    OpenWhere(ShortFieldList(), QStringLiteral(" WHERE DeleteFlag = 1"));
}

void TSQLiteKnowledge::LoadSuccKnowledge()
{
    OpenWhere(QStringLiteral("KnowledgeID, Subject"), QStringLiteral(" WHERE DocType = 2 AND DeleteFlag = 0"));
}

void TSQLiteKnowledge::LoadMaxim()
{
    OpenWhere(QStringLiteral("KnowledgeID, Subject"), QStringLiteral(" WHERE DocType = 1 AND DeleteFlag = 0"));
}

// The search's condition: the text occurs in the title or the body, ASCII
// letters without regard to case as LIKE compares them, but every
// character standing for itself ("%" and "_" are no wildcards) and with no
// limit on the text's length (SQLite refuses LIKE patterns beyond 50,000
// bytes).
static const QString ContainsCondition = QStringLiteral(
    " AND (instr(upper(Subject), upper(:Text)) > 0 OR instr(upper(RemarkText), upper(:Text)) > 0)");

void TSQLiteKnowledge::FindKnowledge(const QString& text)
{
    // A NULL body makes its half of the OR NULL, so such a document is found by its title alone.
    // Searching for ab% finds xAB%y but not abc.
    OpenWhere(FieldList(), QStringLiteral(" WHERE DeleteFlag = 0") + ContainsCondition,
              {{QStringLiteral("Text"), text}});
}

Platform::TSqlStatement TSQLiteKnowledge::PrepareCacheLoad(const QString& searchText)
{
    QString sql = QStringLiteral(
        "SELECT KnowledgeID, Subject, ParentID, OrderIndex, ImageIndex, DocType, Encrypte, DeleteFlag, CreateDT, "
        "UpdateDT, ClientModify, rowid FROM Knowledge WHERE DeleteFlag = 0");
    // A search gives the rows in no set order, since only the full load adds ORDER BY. In both,
    // rowid is the last column, the value by which PrepareCacheRow looks up a single row.
    const bool search = !searchText.isEmpty();
    // The whole load comes from the cache index in the order of its
    // columns, siblings together in their order, without reading a body.
    if (search)
        sql += ContainsCondition;
    else
        sql += QStringLiteral(" ORDER BY ParentID, OrderIndex, KnowledgeID");
    Platform::TSqlStatement statement = Prepare(sql);
    if (search)
        statement.Bind(QStringLiteral(":Text"), searchText);
    return statement;
}

Platform::TSqlStatement TSQLiteKnowledge::PrepareCacheRow()
{
    // The caller binds :RootID, :CloudAccount and :RowID. A top-level row gets the root's key as
    // its ParentID, dates not above 0 become NULL, and a deleted row is returned like a live one,
    // with its DeleteFlag to tell it apart.
    return Prepare(QStringLiteral(
        "SELECT KnowledgeID, Subject, CASE WHEN ParentID IS NULL OR TRIM(ParentID) = '' THEN :RootID ELSE ParentID "
        "END AS ParentID, OrderIndex, ImageIndex, DocType, Encrypte, DeleteFlag, CASE WHEN CreateDT > 0 THEN CreateDT "
        "END AS CreateDT, CASE WHEN UpdateDT > 0 THEN UpdateDT END AS UpdateDT, ClientModify, :CloudAccount AS "
        "CloudAccount FROM Knowledge WHERE rowid = :RowID"));
}

// Answers the position after the last one, not the highest itself: siblings at 1, 2 and 5 give 6,
// and a parent without children gives 1. Deleted siblings count, so a new row is not put on the
// position of one in the recycle bin.
int TSQLiteKnowledge::GetMaxOrderIndex(const QString& parentID)
{
    QVariantMap params;
    QString sql = QStringLiteral("SELECT MAX(OrderIndex) FROM Knowledge WHERE ");
    if (IsTopLevelParent(parentID)) {
        sql += TopLevel;
    } else {
        sql += QStringLiteral("ParentID = :ParentID");
        params.insert(QStringLiteral("ParentID"), parentID);
    }
    int next = 1;
    Stream(sql, params, [&next](Platform::TSqlStatement& st) {
        // MAX over no rows still gives one row, holding NULL; next then stays 1.
        if (!st.ColumnIsNull(0))
            next = static_cast<int>(st.ColumnInt64(0)) + 1;
    });
    return next;
}

bool TSQLiteKnowledge::IsLiveKnowledge(const QString& knowledgeID)
{
    bool live = false;
    Stream(QStringLiteral("SELECT 1 FROM Knowledge WHERE KnowledgeID = :KnowledgeID AND IFNULL(DeleteFlag, 0) = 0"),
           KeyParams(knowledgeID), [&live](Platform::TSqlStatement&) { live = true; });
    return live;
}

bool TSQLiteKnowledge::ExistsKnowledge(const QString& knowledgeID)
{
    // A deleted or purged row still counts here, so a true answer means that the key is taken, not
    // that the document is live.
    bool found = false;
    Stream(QStringLiteral("SELECT 1 FROM Knowledge WHERE KnowledgeID = :KnowledgeID"), KeyParams(knowledgeID),
           [&found](Platform::TSqlStatement&) { found = true; });
    return found;
}

// ------------------------------------------------------- single-row writes

void TSQLiteKnowledge::PostSQLite(TSQLiteKnowledgeRow& row)
{
    if (IsBlankStr(StoredAsString(row.KnowledgeID)))
        throw Platform::TSqlError(SQLITE_CONSTRAINT,
                                  QStringLiteral("A knowledge document needs a key (database \"%1\")")
                                      .arg(FDMSQLite->DataBaseFileName()));
    row.UpdateDT = Int(GetNowSeconds());
    row.ClientModify = Int(1);
    // Each form of top level is stored as NULL. With the root's key stored, the TopLevel condition
    // would miss the row, and GetMaxOrderIndex and IncOrderIndex would leave it out.
    if (StoredIsNull(row.ParentID) || IsTopLevelParent(StoredAsString(row.ParentID)))
        row.ParentID = QVariant();
    KnowledgeStore::WriteDocumentRow(*FDMSQLite, QStringLiteral("Knowledge"), KnowledgeColumns, row.Params());
    MarkClientDataChange();
}

bool TSQLiteKnowledge::PostColumns(TSQLiteKnowledgeRow& row, const QStringList& columns)
{
    static const QStringList writable = {QStringLiteral("Subject"),    QStringLiteral("ParentID"),
                                         QStringLiteral("OrderIndex"), QStringLiteral("ImageIndex"),
                                         QStringLiteral("DocType"),    QStringLiteral("Encrypte"),
                                         QStringLiteral("CreateDT")};
    row.UpdateDT = Int(GetNowSeconds());
    row.ClientModify = Int(1);
    // ParentID is changed only when it is among the columns to write; otherwise the caller's row
    // keeps what it held.
    if (columns.contains(QStringLiteral("ParentID")) &&
        (StoredIsNull(row.ParentID) || IsTopLevelParent(StoredAsString(row.ParentID))))
        row.ParentID = QVariant();
    const bool written = KnowledgeStore::WriteDocumentColumns(*FDMSQLite, QStringLiteral("Knowledge"),
                                                              QStringLiteral("KnowledgeID"), writable, columns,
                                                              row.Params());
    if (written)
        MarkClientDataChange();
    return written;
}

void TSQLiteKnowledge::SaveKnowledgeEdit(const QString& knowledgeID, const QString& remarkText)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    const int changed = Exec(QStringLiteral("UPDATE Knowledge SET RemarkText = :RemarkText, UpdateDT = :UpdateDT, "
                                            "ClientModify = 1 WHERE KnowledgeID = :KnowledgeID"),
                             {{QStringLiteral("RemarkText"), remarkText},
                              {QStringLiteral("UpdateDT"), Int(GetNowSeconds())},
                              {QStringLiteral("KnowledgeID"), knowledgeID}});
    // An update that matches no row would pass silently, so it is raised as an error before the
    // commit. A body equal to the stored one still matches and counts as 1.
    if (changed == 0)
        throw Platform::TSqlError(SQLITE_NOTFOUND,
                                  QStringLiteral("The knowledge document %1 no longer exists (database \"%2\")")
                                      .arg(knowledgeID, FDMSQLite->DataBaseFileName()));
    transaction.Commit();
    MarkClientDataChange();
}

// --------------------------------------------------------- tree operations

QStringList TSQLiteKnowledge::SubTreeIDs(const QString& knowledgeID)
{
    QStringList keys;
    // The condition 1 passes every row, deleted ones included, and the given key is part of the
    // answer when it has a row.
    Stream(SubTreeRows(QStringLiteral("1")), KeyParams(knowledgeID),
           [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
    return keys;
}

QStringList TSQLiteKnowledge::AncestorIDs(const QString& knowledgeID)
{
    QStringList keys;
    Stream(AncestorRows(QStringLiteral("1")), KeyParams(knowledgeID),
           [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
    return keys;
}

int TSQLiteKnowledge::DeleteKnowledge(const QString& knowledgeID, QStringList& deleteKnowledgeIDs)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    TSQLiteKeyList keys(*FDMSQLite, QStringLiteral("KnowledgeSubTreeKeys"));
    // The keys are fixed before the update, which changes the very flag they are chosen by.
    // Descendants already in the recycle bin are not taken, so they keep their UpdateDT, but live
    // rows below them are.
    const int count = keys.FillFromSelect(SubTreeRows(QStringLiteral("K.DeleteFlag = 0")), KeyParams(knowledgeID));
    if (count > 0) {
        Exec(QStringLiteral("UPDATE Knowledge SET DeleteFlag = 1, UpdateDT = :UpdateDT, ClientModify = 1 "
                            "WHERE KnowledgeID IN (") +
                 keys.SelectSQL() + QLatin1Char(')'),
             {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}});
        // Added behind what the caller's list holds; the list is not emptied first.
        deleteKnowledgeIDs << keys.Keys();
    }
    keys.Clear();
    transaction.Commit();
    if (count > 0)
        MarkClientDataChange();
    return count;
}

int TSQLiteKnowledge::RestoreKnowledge(const QString& knowledgeID)
{
    return Restore(knowledgeID, nullptr);
}

int TSQLiteKnowledge::RestoreKnowledge(const QString& knowledgeID, QStringList& restoredKnowledgeIDs)
{
    return Restore(knowledgeID, &restoredKnowledgeIDs);
}

// Goes upwards: the document and each ancestor in the recycle bin become live, so that no binned
// parent hides it. Descendants are not restored. With A binned, B live under it and C binned under
// B, restoring C changes C and A and answers 2.
int TSQLiteKnowledge::Restore(const QString& knowledgeID, QStringList* restoredKnowledgeIDs)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    TSQLiteKeyList keys(*FDMSQLite, QStringLiteral("KnowledgeAncestorKeys"));
    const int count = keys.FillFromSelect(AncestorRows(QStringLiteral("K.DeleteFlag = 1")), KeyParams(knowledgeID));
    // Built even when nothing was found, because the load below then opens an empty result by it.
    const QString inList = QStringLiteral(" WHERE KnowledgeID IN (") + keys.SelectSQL() + QLatin1Char(')');
    if (count > 0)
        Exec(QStringLiteral("UPDATE Knowledge SET DeleteFlag = 0, UpdateDT = :UpdateDT, ClientModify = 1") + inList,
             {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}});
    if (restoredKnowledgeIDs) {
        if (count > 0)
            *restoredKnowledgeIDs << keys.Keys();
    } else {
        // The query must open after the update, to show the new flags and stamps, and before
        // keys.Clear(), as its condition reads the key list.
        OpenWhere(FieldList(), inList);
    }
    keys.Clear();
    transaction.Commit();
    if (count > 0)
        MarkClientDataChange();
    return count;
}

int TSQLiteKnowledge::PhysicsDeleteKnowledge(const QString& knowledgeID)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    TSQLiteKeyList keys(*FDMSQLite, QStringLiteral("KnowledgeSubTreeKeys"));
    // Live and binned rows are both taken; those already at 2 keep their stamp. The rows stay in
    // the table with DeleteFlag 2 and ClientModify 1, so LoadSyncKnowledge still finds the
    // removal.
    const int count =
        keys.FillFromSelect(SubTreeRows(QStringLiteral("IFNULL(K.DeleteFlag, 0) <> 2")), KeyParams(knowledgeID));
    if (count > 0)
        Exec(QStringLiteral("UPDATE Knowledge SET DeleteFlag = 2, UpdateDT = :UpdateDT, ClientModify = 1 "
                            "WHERE KnowledgeID IN (") +
                 keys.SelectSQL() + QLatin1Char(')'),
             {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}});
    keys.Clear();
    transaction.Commit();
    if (count > 0)
        MarkClientDataChange();
    return count;
}

bool TSQLiteKnowledge::ExchageOrderIndex(const QString& knowledgeID1, const QString& knowledgeID2)
{
    if (knowledgeID1 == knowledgeID2)
        return false;
    // Kept as variants so that a NULL or a value of another type goes over to the other row
    // unchanged.
    QVariant order1, order2;
    int found = 0;
    Stream(QStringLiteral("SELECT KnowledgeID, OrderIndex FROM Knowledge WHERE KnowledgeID = :Key1 OR KnowledgeID = "
                          ":Key2"),
           {{QStringLiteral("Key1"), knowledgeID1}, {QStringLiteral("Key2"), knowledgeID2}},
           [&](Platform::TSqlStatement& st) {
               ++found;
               (st.ColumnText(0) == knowledgeID1 ? order1 : order2) = st.ColumnValue(1);
           });
    // Two rows of one index would be written as they are.
    if (found != 2 || (order1.typeId() == order2.typeId() && order1 == order2))
        return false;
    const QString sql = QStringLiteral("UPDATE Knowledge SET OrderIndex = :OrderIndex, UpdateDT = :UpdateDT, "
                                       "ClientModify = 1 WHERE KnowledgeID = :KnowledgeID");
    const QVariant now = Int(GetNowSeconds());
    // Both updates share a transaction, so positions 3 and 7 become 7 and 3 together, or neither
    // changes.
    TDMSQLiteTransaction transaction(*FDMSQLite);
    Exec(sql, {{QStringLiteral("OrderIndex"), order2}, {QStringLiteral("UpdateDT"), now},
               {QStringLiteral("KnowledgeID"), knowledgeID1}});
    Exec(sql, {{QStringLiteral("OrderIndex"), order1}, {QStringLiteral("UpdateDT"), now},
               {QStringLiteral("KnowledgeID"), knowledgeID2}});
    transaction.Commit();
    MarkClientDataChange();
    return true;
}

// Makes room among siblings: with positions 1, 3 and 4, orderIndex 3 and count 2 give 1, 5 and 6
// and the answer 2. One condition serves the select and the update alike, so that the rows listed
// are the rows shifted.
int TSQLiteKnowledge::IncOrderIndex(const QString& parentID, int orderIndex, int count,
                                    TDragKnowledgeList* effectKnowledgeList)
{
    QVariantMap params{{QStringLiteral("OrderIndex"), Int(orderIndex)}};
    QString condition;
    if (IsTopLevelParent(parentID)) {
        condition = TopLevel;
    } else {
        condition = QStringLiteral("ParentID = :ParentID");
        params.insert(QStringLiteral("ParentID"), parentID);
    }
    // Rows removed for good (DeleteFlag 2) are in no tree and never come
    // back: they are left as they are.
    condition += QStringLiteral(" AND OrderIndex >= :OrderIndex AND IFNULL(DeleteFlag, 0) <> 2");
    QList<QPair<QString, int>> shifted;
    Stream(QStringLiteral("SELECT KnowledgeID, OrderIndex FROM Knowledge WHERE ") + condition +
               QStringLiteral(" ORDER BY OrderIndex, rowid"),
           params, [&](Platform::TSqlStatement& st) {
               // The new position is worked out from the old one here, as the list is filled
               // before the update runs.
               shifted.append({st.ColumnText(0), int(st.ColumnInt64(1)) + count});
           });
    if (shifted.isEmpty())
        return 0;
    params.insert(QStringLiteral("Count"), Int(count));
    params.insert(QStringLiteral("UpdateDT"), Int(GetNowSeconds()));
    TDMSQLiteTransaction transaction(*FDMSQLite);
    Exec(QStringLiteral("UPDATE Knowledge SET OrderIndex = OrderIndex + :Count, UpdateDT = :UpdateDT, "
                        "ClientModify = 1 WHERE ") +
             condition,
         params);
    transaction.Commit();
    MarkClientDataChange();
    // Filled after the commit, so it names only shifts that were stored; parentID goes in as the
    // caller gave it.
    if (effectKnowledgeList) {
        for (const auto& [key, position] : shifted)
            effectKnowledgeList->Add(key, parentID, position);
    }
    return int(shifted.size());
}

int TSQLiteKnowledge::CorrectOrderIndex()
{
    // Every row's key, parent and position, read from the cache index
    // alone (IX_Knowledge_Cache holds them, and the order asked for is the
    // index's own): a row's parent and position lie behind its body, so a
    // read of the table's rows would walk every body's pages, and a damaged
    // body would stop every start. The rows are then sorted as the parents
    // group them, and the children of every parent that has two at one
    // position are renumbered in order. Rows removed for good (DeleteFlag
    // 2) are in no tree: they neither count nor are renumbered.
    struct TRow {
        QString Key;
        QString Parent;
        // OrderIndex is for sorting and for finding equal positions, Stored for telling whether a
        // row already has its new number.
        TStoredOrder OrderIndex;
        QVariant Stored;
        qint64 RowID = 0;
    };
    std::vector<TRow> all;
    Stream(QStringLiteral("SELECT KnowledgeID, IFNULL(ParentID, ''), OrderIndex, rowid, DeleteFlag FROM Knowledge "
                          "ORDER BY DeleteFlag, ParentID, OrderIndex"),
           {}, [&all](Platform::TSqlStatement& st) {
               if (!st.ColumnIsNull(4) && st.ColumnInt64(4) == 2)
                   return;
               all.push_back({st.ColumnText(0), st.ColumnText(1), TStoredOrder(st, 2), st.ColumnValue(2),
                              st.ColumnInt64(3)});
           });
    // Siblings must lie together and in order of position, since the loop below finds groups and
    // repeats by looking at neighbours.
    std::sort(all.begin(), all.end(), [](const TRow& a, const TRow& b) {
        if (a.Parent != b.Parent)
            return a.Parent < b.Parent;
        if (const int order = a.OrderIndex.Compare(b.OrderIndex))
            return order < 0;
        // By key: every installation that holds the same siblings places
        // them alike.
        return a.Key < b.Key;
    });
    std::vector<TRow> rows;
    // first and next bound one parent's children. In sorted order equal positions are adjacent, so
    // comparing each child with the one before finds a repeat: 1, 2, 2, 5 is taken whole, while 1,
    // 3, 7 is left with its gaps.
    for (size_t first = 0, next = 0; first < all.size(); first = next) {
        bool repeated = false;
        for (next = first + 1; next < all.size() && all[next].Parent == all[first].Parent; ++next)
            repeated = repeated || all[next].OrderIndex.Compare(all[next - 1].OrderIndex) == 0;
        if (repeated)
            rows.insert(rows.end(), all.begin() + qsizetype(first), all.begin() + qsizetype(next));
    }
    if (rows.empty())
        return 0;
    // Upkeep of this copy, not a change of the user's to send.
    FieldChanges::TWriteOrigin transaction(*FDMSQLite, FieldChanges::TOrigin::Quiet);
    // ClientModify is not among the columns set, so the repair does not mark these rows for
    // LoadSyncKnowledge.
    Platform::TSqlStatement update = Prepare(QStringLiteral(
        "UPDATE Knowledge SET OrderIndex = :OrderIndex, UpdateDT = :UpdateDT WHERE KnowledgeID = :KnowledgeID"));
    const qint64 now = GetNowSeconds();
    int written = 0;
    int counter = 0;
    QString parent;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 0 || rows[i].Parent != parent) {
            parent = rows[i].Parent;
            counter = 1;
        }
        // Only a position that differs is written: 1, 2, 2, 5 becomes 1, 2, 3, 4 with two updates,
        // for the third and the fourth row. A second run then finds no repeats and writes nothing.
        if (StoredIsNull(rows[i].Stored) || StoredAsLargeInt(rows[i].Stored) != counter) {
            update.Bind(QStringLiteral(":OrderIndex"), Int(counter));
            update.Bind(QStringLiteral(":UpdateDT"), Int(now));
            update.Bind(QStringLiteral(":KnowledgeID"), rows[i].Key);
            update.Execute();
            // SQLite refuses new values for a statement that has been run until it is reset.
            update.Reset();
            ++written;
        }
        // Rows that were right already count too, so that the next one gets the following number.
        ++counter;
    }
    transaction.Commit();
    return written;
}

// --------------------------------------------------------- synchronisation

void TSQLiteKnowledge::AssignedValue(const TSQLiteKnowledge& value)
{
    TSQLiteKnowledgeRow row = value.CurrentRow();
    if (IsBlankStr(StoredAsString(row.KnowledgeID)))
        throw Platform::TSqlError(SQLITE_CONSTRAINT,
                                  QStringLiteral("A knowledge document needs a key (database \"%1\")")
                                      .arg(FDMSQLite->DataBaseFileName()));
    // The root's key becomes NULL, a form that TopLevel finds; another parent's key is copied as
    // it is.
    if (StoredIsNull(row.ParentID))
        row.ParentID = QString(QLatin1String(""));
    else if (IsAccountRootID(StoredAsString(row.ParentID)))
        row.ParentID = QVariant();
    // Each number is stored as an integer, whatever type the source column gave, so that positions
    // compare by value: as texts, 10 would sort before 9.
    const auto integer = [](const QVariant& v) { return Int(StoredAsLargeInt(v)); };
    row.OrderIndex = integer(row.OrderIndex);
    row.ImageIndex = integer(row.ImageIndex);
    row.DocType = integer(row.DocType);
    row.Encrypte = integer(row.Encrypte);
    row.DeleteFlag = integer(row.DeleteFlag);
    row.CreateDT = integer(row.CreateDT);
    row.UpdateDT = Int(GetNowSeconds());
    // This is not a local change: the mark stays off and MarkClientDataChange is not called.
    row.ClientModify = Int(0);
    KnowledgeStore::WriteDocumentRow(*FDMSQLite, QStringLiteral("Knowledge"), KnowledgeColumns, row.Params());
}

int TSQLiteKnowledge::UpdateClientModifyFalse()
{
    // The mark goes from every row that has it, deleted ones included.
    return Exec(QStringLiteral("UPDATE Knowledge SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), Int(GetNowSeconds())}});
}

int TSQLiteKnowledge::CleanKnowledge(TDMSQLite* attachment, bool uploadedOnly, const QStringList* candidates)
{
    return KnowledgeStore::CleanPurged(*FDMSQLite, attachment, QStringLiteral("Knowledge"),
                                       QStringLiteral("KnowledgeID"), uploadedOnly, candidates);
}

int TSQLiteKnowledge::TakeBackKnowledge(const QStringList& knowledgeIDs)
{
    int deleted = 0;
    // The rows are deleted from the table itself, without a DeleteFlag, a stamp or a reported data
    // change, and only those named: children of a named row stay.
    TSQLiteKeyList::With(*FDMSQLite, QStringLiteral("KnowledgeArgumentKeys"), knowledgeIDs,
                         [&](const QString& keys) {
                             deleted = Exec(QStringLiteral("DELETE FROM Knowledge WHERE KnowledgeID IN (") + keys +
                                            QLatin1Char(')'));
                         });
    return deleted;
}
