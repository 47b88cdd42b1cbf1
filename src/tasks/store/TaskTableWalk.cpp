#include "tasks/store/TaskTableWalk.h"

#include "core/DataMgr.DMSQLite.h"
#include "tasks/store/SQLite.TaskSelect.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace TaskTableWalk {

namespace {

// Kinds beyond the bits of a kind set are never selected by kind: their
// rows go to no list.
constexpr int KindSlots = 32;

struct TWalk {
    quint64 Token = 0;
    // The connection and its data as the walk left them.
    sqlite3* Handle = nullptr;
    qint64 Changes = 0;
    qint64 DataVersion = 0;
    std::array<std::vector<qint64>, KindSlots> RowIDs;
    qint64 RowCount = 0;
    // No two rows of one parent share an order index.
    bool OrderIndexesUnique = false;
};

// A 64-bit mix (the finaliser of MurmurHash3): the pairs' hashes must
// differ wherever the pairs do, up to chance.
quint64 Mix(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb53fe1aeb7ffULL;
    h ^= h >> 33;
    return h;
}

// Whether two rows of one parent may share an order index, as the
// order-index repair groups them (ParentID, then OrderIndex, NULLs alike;
// rows removed for good, DeleteFlag 2, left out).
// Only a "no" is certain: equal hashes, or an order index stored as a real
// or a text (which may equal an integer elsewhere), say "maybe", and the
// repair then looks for itself. Rows with no parent are never repaired.
class TOrderIndexCheck {
public:
    void Add(quint64 parentHash, const Platform::TSqlStatement& st, int orderColumn)
    {
        switch (st.ColumnType(orderColumn)) {
        case Platform::TSqlStatement::SqlInteger:
            FPairs.push_back(Mix(parentHash ^ Mix(quint64(st.ColumnInt64(orderColumn)))));
            break;
        case Platform::TSqlStatement::SqlNull:
            FPairs.push_back(Mix(parentHash ^ 0x6a09e667f3bcc908ULL));
            break;
        default:
            FMaybe = true;
        }
    }
    bool Unique()
    {
        if (FMaybe)
            return false;
        std::sort(FPairs.begin(), FPairs.end());
        return std::adjacent_find(FPairs.begin(), FPairs.end()) == FPairs.end();
    }

private:
    std::vector<quint64> FPairs;
    bool FMaybe = false;
};

std::map<const TDMSQLite*, TWalk>& Walks()
{
    static std::map<const TDMSQLite*, TWalk> walks;
    return walks;
}

qint64 Changes(TDMSQLite& db)
{
    return sqlite3_total_changes(db.SQLiteConnection().Handle());
}

qint64 DataVersion(TDMSQLite& db)
{
    qint64 version = -1;
    db.SQLStream(QStringLiteral("PRAGMA data_version"), {},
                 [&version](Platform::TSqlStatement& st) { version = st.ColumnInt64(0); });
    return version;
}

// The walk's token as the connection itself keeps it: a connection opened
// anew (even one at the same address) has none.
quint64 StoredToken(TDMSQLite& db)
{
    bool table = false;
    db.SQLStream(QStringLiteral("SELECT 1 FROM sqlite_temp_master WHERE type = 'table' AND name = 'TaskTableWalk'"),
                 {}, [&table](Platform::TSqlStatement&) { table = true; });
    if (!table)
        return 0;
    quint64 token = 0;
    db.SQLStream(QStringLiteral("SELECT Token FROM temp.TaskTableWalk"), {},
                 [&token](Platform::TSqlStatement& st) { token = quint64(st.ColumnInt64(0)); });
    return token;
}

// Takes the connection's changes and data version as they are now: what
// this unit wrote itself does not end the walk.
void Settle(TDMSQLite& db, TWalk& walk)
{
    walk.Changes = Changes(db);
    walk.DataVersion = DataVersion(db);
}

TWalk* Held(TDMSQLite& db)
{
    auto& walks = Walks();
    const auto found = walks.find(&db);
    if (found == walks.end())
        return nullptr;
    TWalk& walk = found->second;
    const bool holds = db.Connected() && db.SQLiteConnection().Handle() == walk.Handle &&
                       Changes(db) == walk.Changes && DataVersion(db) == walk.DataVersion &&
                       StoredToken(db) == walk.Token;
    if (!holds) {
        walks.erase(found);
        return nullptr;
    }
    return &walk;
}

} // namespace

qint64 Walk(TDMSQLite& db,
            const std::function<void(const QString& taskID, const QString& subject, int gtdType,
                                     const QString& parentID)>& perRow,
            TGTDTypeSet subjectKinds)
{
    static quint64 lastToken = 0;
    Walks().erase(&db);
    TWalk walk;
    walk.Handle = db.SQLiteConnection().Handle();
    const qint64 changesBefore = Changes(db);
    TOrderIndexCheck orders;
    // Siblings often follow each other: a parent as the last row's shares
    // its text (and its hash) instead of making another.
    std::string lastParentBytes;
    QString lastParent;
    quint64 lastParentHash = 0;
    bool lastParentNull = true;
    // A NULL text reads as the null text, a NULL kind as 0: no look at the
    // storage class (each call locks the connection), but for the order
    // index's.
    walk.RowCount = db.SQLStream(
        QStringLiteral("SELECT rowid, TaskID, Subject, GTDType, ParentID, OrderIndex, DeleteFlag FROM Task"), {},
        [&](Platform::TSqlStatement& st) {
            const int kind = int(st.ColumnInt64(3));
            if (kind >= 0 && kind < KindSlots)
                walk.RowIDs[size_t(kind)].push_back(st.ColumnInt64(0));
            const QByteArrayView parentBytes = st.ColumnTextView(4);
            const bool parentNull = parentBytes.data() == nullptr;
            if (parentNull != lastParentNull ||
                parentBytes != QByteArrayView(lastParentBytes.data(), qsizetype(lastParentBytes.size()))) {
                lastParentNull = parentNull;
                lastParentBytes.assign(parentBytes.data(), size_t(parentBytes.size()));
                lastParent = parentNull ? QString() : QString::fromUtf8(parentBytes);
                lastParentHash = Mix(qHash(parentBytes, 0));
            }
            // Rows removed for good are in no list: the repair leaves them.
            if (!parentNull && st.ColumnInt64(6) != 2)
                orders.Add(lastParentHash, st, 5);
            perRow(st.ColumnText(1), InGTDTypeSet(subjectKinds, kind) ? st.ColumnText(2) : QString(), kind,
                   lastParent);
        });
    walk.OrderIndexesUnique = orders.Unique();
    // A row written while the walk ran (by perRow) may have moved past it:
    // such a walk is not remembered.
    if (Changes(db) != changesBefore)
        return walk.RowCount;
    walk.Token = ++lastToken;
    db.SQLExce(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS TaskTableWalk (Token INTEGER)"));
    db.SQLExce(QStringLiteral("DELETE FROM temp.TaskTableWalk"));
    db.SQLExce(QStringLiteral("INSERT INTO temp.TaskTableWalk (Token) VALUES (:Token)"),
               {{QStringLiteral("Token"), qint64(walk.Token)}});
    Settle(db, walk);
    const qint64 rows = walk.RowCount;
    Walks().insert_or_assign(&db, std::move(walk));
    return rows;
}

quint64 Holding(TDMSQLite& db)
{
    const TWalk* walk = Held(db);
    return walk ? walk->Token : 0;
}

bool Narrow(TDMSQLite& db, TTaskSelect& select)
{
    if (select.HasSubTree())
        return false;
    TWalk* walk = Held(db);
    if (!walk)
        return false;
    std::vector<qint64> rowIDs;
    for (int kind = 0; kind < KindSlots; ++kind) {
        if (InGTDTypeSet(select.Kinds(), kind))
            rowIDs.insert(rowIDs.end(), walk->RowIDs[size_t(kind)].begin(), walk->RowIDs[size_t(kind)].end());
    }
    // A row looked up by its rowid costs more than one met on a walk, and
    // a page holds a few rows: for many rows the walk is the cheaper read.
    if (qint64(rowIDs.size()) * 10 > walk->RowCount)
        return false;
    std::sort(rowIDs.begin(), rowIDs.end());
    db.SQLExce(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS TaskTableWalkRows (RowID INTEGER PRIMARY KEY)"));
    db.SQLExce(QStringLiteral("DELETE FROM temp.TaskTableWalkRows"));
    // Only the connection's temporary table is written, in memory: no
    // transaction of the account's database is opened for it.
    Platform::TSqlStatement insert =
        db.Prepare(QStringLiteral("INSERT INTO temp.TaskTableWalkRows (RowID) VALUES (?1)"));
    for (const qint64 rowID : rowIDs) {
        insert.BindInt64(1, rowID);
        insert.Execute();
        insert.Reset();
    }
    Settle(db, *walk);
    select.AndRowIDIn(QStringLiteral("SELECT RowID FROM temp.TaskTableWalkRows"));
    return true;
}

bool OrderIndexesUnique(TDMSQLite& db)
{
    const TWalk* walk = Held(db);
    return walk && walk->OrderIndexesUnique;
}

void KeepAcross(TDMSQLite& db, quint64 token, bool orderIndexesUnique)
{
    auto& walks = Walks();
    const auto found = walks.find(&db);
    if (!token || found == walks.end() || found->second.Token != token)
        return;
    TWalk& walk = found->second;
    // Another connection's commit since the walk is another matter.
    if (!db.Connected() || db.SQLiteConnection().Handle() != walk.Handle || DataVersion(db) != walk.DataVersion ||
        StoredToken(db) != walk.Token) {
        walks.erase(found);
        return;
    }
    Settle(db, walk);
    walk.OrderIndexesUnique = orderIndexesUnique;
}

void Forget(TDMSQLite& db)
{
    Walks().erase(&db);
}

} // namespace TaskTableWalk
