/*
 * Reads and writes rows of the Knowledge table, with the column lists of its statements built from
 * one list of names. A save normalises the parent, stamps the row and turns it into named
 * parameters, then tries an update before an insert in one transaction. The same test of what
 * counts as top level serves both the save and the search for the next order index, so the two
 * agree on where a document belongs.
 */
#include "knowledge/SQLite.Knowledge.h"

#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"

#include <sqlcipher/sqlite3.h>

namespace {

// The order must match the values array in Params, which pairs names and values by position.
const QStringList ColumnNames = {"KnowledgeID", "Subject",  "RemarkText", "ParentID", "OrderIndex", "ImageIndex",
                                 "DocType",     "Encrypte", "DeleteFlag", "CreateDT", "UpdateDT",   "ClientModify"};

bool IsTopLevelParent(const QString& parentID)
{
    return IsBlankStr(parentID) || SameText(parentID, CloudRootID) || SameText(parentID, LocalRootID);
}

} // namespace

QVariantMap TSQLiteKnowledgeRow::Params() const
{
    const QVariant* values[] = {&KnowledgeID, &Subject,  &RemarkText, &ParentID, &OrderIndex, &ImageIndex,
                                &DocType,     &Encrypte, &DeleteFlag, &CreateDT, &UpdateDT,   &ClientModify};
    // Compares the counts only; two names swapped would still pass and store values in the wrong
    // columns.
    Q_ASSERT(std::size(values) == size_t(ColumnNames.size()));
    QVariantMap params;
    for (qsizetype i = 0; i < ColumnNames.size(); ++i)
        params.insert(ColumnNames.at(i), *values[i]);
    return params;
}

TSQLiteKnowledge::TSQLiteKnowledge(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite) {}

QString TSQLiteKnowledge::FieldList()
{
    static const QString list = ColumnNames.join(QStringLiteral(", "));
    return list;
}

int TSQLiteKnowledge::GetMaxOrderIndex(const QString& parentID)
{
    QVariantMap params;
    QString sql = QStringLiteral("SELECT MAX(OrderIndex) FROM Knowledge WHERE ");
    if (IsTopLevelParent(parentID)) {
        sql += QStringLiteral("(ParentID IS NULL OR ParentID = '')");
    } else {
        sql += QStringLiteral("ParentID = :ParentID");
        params.insert(QStringLiteral("ParentID"), parentID);
    }
    // MAX without matching rows gives one row holding NULL, so next stays 1; a largest index of 7
    // gives 8.
    int next = 1;
    Stream(sql, params, [&next](Platform::TSqlStatement& st) {
        if (!st.ColumnIsNull(0))
            next = static_cast<int>(st.ColumnInt64(0)) + 1;
    });
    return next;
}

bool TSQLiteKnowledge::IsLiveKnowledge(const QString& knowledgeID)
{
    // Stays false when no row matches; a NULL DeleteFlag counts as live.
    bool live = false;
    Stream(QStringLiteral("SELECT 1 FROM Knowledge WHERE KnowledgeID = :KnowledgeID AND IFNULL(DeleteFlag, 0) = 0"),
           {{QStringLiteral("KnowledgeID"), knowledgeID}}, [&live](Platform::TSqlStatement&) { live = true; });
    return live;
}

void TSQLiteKnowledge::PostSQLite(TSQLiteKnowledgeRow& row)
{
    // Checked before anything is stamped, so a refused row is left unchanged.
    if (IsBlankStr(StoredAsString(row.KnowledgeID)))
        throw Platform::TSqlError(SQLITE_CONSTRAINT,
                                  QStringLiteral("A knowledge document needs a key (database \"%1\")")
                                      .arg(FDMSQLite->DataBaseFileName()));
    row.UpdateDT = QVariant(qlonglong(GetNowSeconds()));
    row.ClientModify = QVariant(qlonglong(1));
    if (StoredIsNull(row.ParentID) || IsTopLevelParent(StoredAsString(row.ParentID)))
        row.ParentID = QVariant();
    static const QString update = UpdateRowStatement(QStringLiteral("Knowledge"), ColumnNames);
    static const QString insert = InsertRowStatement(QStringLiteral("Knowledge"), ColumnNames);
    const QVariantMap params = row.Params();
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // SQLite counts a matched row as changed even when its values stay the same, so 0 means that
    // no row has the key.
    if (Exec(update, params) == 0)
        Exec(insert, params);
    transaction.Commit();
    // Reached only after the commit, so a write that throws does not raise the flag.
    MarkClientDataChange();
}

int TSQLiteKnowledge::DeleteKnowledge(const QStringList& knowledgeIDs)
{
    // Stays 0 when the statement below does not run or finds none of the keys.
    int deleted = 0;
    TSQLiteKeyList::With(*FDMSQLite, QStringLiteral("KnowledgeArgumentKeys"), knowledgeIDs,
                         [&](const QString& keys) {
                             deleted = Exec(QStringLiteral("DELETE FROM Knowledge WHERE KnowledgeID IN (") + keys +
                                            QLatin1Char(')'));
                         });
    return deleted;
}
