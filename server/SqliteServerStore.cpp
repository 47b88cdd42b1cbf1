#include "server/SqliteServerStore.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <sys/statvfs.h>
#include <vector>

using Platform::TSqlDatabase;
using Platform::TSqlError;
using Platform::TSqlStatement;
using Platform::TSqlTransaction;

namespace {

constexpr QFileDevice::Permissions FileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions DirMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// What a connection waits for a lock by default (the platform's).
constexpr int BusyTimeoutMs = 5000;

void MakeDir(const QString& path)
{
    errno = 0;
    if (!QDir().mkpath(path)) {
        // mkpath returns on mkdir's failure with its errno.
        const bool full = errno == ENOSPC || errno == EDQUOT;
        throw TServerStoreError(QStringLiteral("Cannot create folder %1").arg(path).toStdString(), full);
    }
    QFile::setPermissions(path, DirMode);
}

// SQLite's "database or disk is full".
bool SqlDiskFull(const TSqlError& e)
{
    return (e.Code() & 0xff) == SQLITE_FULL;
}

// A write the disk had no room for (Qt tells ENOSPC so).
bool FileDiskFull(const QFile& file)
{
    return file.error() == QFileDevice::ResourceError;
}

TServerAccount ReadAccount(const TSqlStatement& st)
{
    TServerAccount a;
    a.AccountID = st.ColumnText(0);
    a.UserName = st.ColumnText(1);
    a.PasswordHash = st.ColumnText(2);
    a.Created = st.ColumnInt64(3);
    a.LastLogin = st.ColumnInt64(4);
    a.Disabled = st.ColumnInt64(5) != 0;
    a.Quota = st.ColumnInt64(6);
    return a;
}

const QString AccountColumns = QStringLiteral("AccountID, UserName, PasswordHash, Created, LastLogin, Disabled, Quota");

QString EncodeColumns(const QMap<QString, QStringList>& columns)
{
    QStringList parts;
    for (auto it = columns.begin(); it != columns.end(); ++it)
        parts << it.key() + QLatin1Char(':') + it.value().join(QLatin1Char(','));
    return parts.join(QLatin1Char(';'));
}

QMap<QString, QStringList> DecodeColumns(const QString& text)
{
    QMap<QString, QStringList> result;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        if (colon > 0)
            result.insert(part.left(colon), part.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
    return result;
}

qint64 FileBytes(TSqlDatabase& db)
{
    TSqlStatement pages(db, QStringLiteral("PRAGMA page_count"));
    pages.Step();
    const qint64 count = pages.ColumnInt64(0);
    TSqlStatement size(db, QStringLiteral("PRAGMA page_size"));
    size.Step();
    return count * size.ColumnInt64(0);
}

class TSqliteAccountMerge;

// The schema of an account's file. A file is made with it whole; one made
// before carries an older user_version and is brought up to date once, at
// its first opening since (version 2 added AccountState.TransferBytes: what
// a change file of every row takes, TTransferRow::TransferBytes summed,
// which the merges keep up to date; version 3 Device.MissedRevision and
// Device.UploadID: the id of the device's last upload merged, written by
// the merge's own commit; version 4 DroppedRemoval: the keys of the
// removals compact dropped).
constexpr int AccountSchemaVersion = 4;
const char* const AccountSchema =
    "CREATE TABLE IF NOT EXISTS AccountState (Revision INTEGER NOT NULL, TransferBytes INTEGER NOT NULL DEFAULT 0);"
    "INSERT INTO AccountState (Revision) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM AccountState);"
    "CREATE TABLE IF NOT EXISTS Device (DeviceTag TEXT PRIMARY KEY, FetchedRevision INTEGER NOT NULL,"
    " UploadRevision INTEGER NOT NULL, UploadColumns TEXT NOT NULL, LastSeen INTEGER NOT NULL,"
    " MissedRevision INTEGER NOT NULL DEFAULT 0, UploadID TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS RowVersion (TableName TEXT NOT NULL, RowKey TEXT NOT NULL,"
    " Revision INTEGER NOT NULL, DeviceTag TEXT NOT NULL, Removed INTEGER NOT NULL, ChangedAt INTEGER NOT NULL,"
    " RowValues BLOB NOT NULL);"
    // Rows are large (a whole row's values): a rowid table with the key in
    // an index keeps the key's B-tree small.
    "CREATE UNIQUE INDEX IF NOT EXISTS RowVersionKey ON RowVersion (TableName, RowKey);"
    // By revision, with the device: a device's changes are chosen in the
    // index, so its own rows of the range (all of them after its own large
    // upload) are never read.
    "CREATE INDEX IF NOT EXISTS RowVersionRevisionDevice ON RowVersion (Revision, DeviceTag);"
    "DROP INDEX IF EXISTS RowVersionRevision;"
    "CREATE TABLE IF NOT EXISTS DroppedRemoval (TableName TEXT NOT NULL, RowKey TEXT NOT NULL,"
    " Revision INTEGER NOT NULL, PRIMARY KEY (TableName, RowKey));"
    "CREATE INDEX IF NOT EXISTS DroppedRemovalRevision ON DroppedRemoval (Revision);";

int UserVersion(TSqlDatabase& db)
{
    TSqlStatement st(db, QStringLiteral("PRAGMA user_version"));
    return st.Step() ? static_cast<int>(st.ColumnInt64(0)) : 0;
}

const QString DeviceColumns = QStringLiteral("DeviceTag, FetchedRevision, UploadRevision, UploadColumns, LastSeen,"
                                             " MissedRevision, UploadID");

TServerDevice ReadDevice(const TSqlStatement& st)
{
    TServerDevice d;
    d.DeviceTag = st.ColumnText(0);
    d.FetchedRevision = st.ColumnInt64(1);
    d.UploadRevision = st.ColumnInt64(2);
    d.UploadColumns = DecodeColumns(st.ColumnText(3));
    d.LastSeen = st.ColumnInt64(4);
    d.MissedRevision = st.ColumnInt64(5);
    d.UploadID = st.ColumnText(6);
    return d;
}

// A fetch mark's five values, bound in its table's column order from 1.
void BindFetchMark(TSqlStatement& st, const TServerFetchMark& AMark)
{
    st.BindText(1, AMark.AccountID);
    st.BindText(2, AMark.DeviceTag);
    st.BindInt64(3, AMark.Revision);
    st.BindInt64(4, AMark.At);
    st.BindInt64(5, AMark.Replaced ? 1 : 0);
}

class TSqliteAccountData : public IAccountData {
public:
    // AMake: a new file, given its schema; otherwise an existing one, which
    // its opening only reads (a merge may hold its write lock for minutes),
    // unless it is of an older schema.
    TSqliteAccountData(const QString& file, const QByteArray& key, bool make)
    {
        OpenServerFile(FDb, file, key, make);
        if (UserVersion(FDb) >= AccountSchemaVersion)
            return;
        // Another connection may be bringing it up to date, and may then
        // begin a merge: the write lock is asked for in short waits, and
        // the version read again between them.
        QElapsedTimer waited;
        waited.start();
        FDb.SetBusyTimeout(50);
        for (;;) {
            try {
                TSqlTransaction tx(FDb);
                FDb.SetBusyTimeout(BusyTimeoutMs);
                if (UserVersion(FDb) < AccountSchemaVersion) {
                    FDb.ExecScript(QString::fromLatin1(AccountSchema));
                    AddTransferBytes();
                    AddColumn(QStringLiteral("Device"), QStringLiteral("MissedRevision"),
                              QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
                    AddColumn(QStringLiteral("Device"), QStringLiteral("UploadID"),
                              QStringLiteral("TEXT NOT NULL DEFAULT ''"));
                    FDb.ExecScript(QStringLiteral("PRAGMA user_version = %1;").arg(AccountSchemaVersion));
                }
                tx.Commit();
                return;
            } catch (const TSqlError& e) {
                if (!e.ReportsBusy() || waited.elapsed() >= BusyTimeoutMs) {
                    FDb.SetBusyTimeout(BusyTimeoutMs);
                    throw;
                }
            }
            if (UserVersion(FDb) >= AccountSchemaVersion) {
                FDb.SetBusyTimeout(BusyTimeoutMs);
                return;
            }
        }
    }

    qint64 Revision() override
    {
        TSqlStatement st(FDb, QStringLiteral("SELECT Revision FROM AccountState"));
        return st.Step() ? st.ColumnInt64(0) : 0;
    }

    qint64 TransferBytes() override
    {
        TSqlStatement st(FDb, QStringLiteral("SELECT TransferBytes FROM AccountState"));
        return st.Step() ? st.ColumnInt64(0) : 0;
    }

    // TTransferRow::TransferBytes of the rows ASelect gives (RowKey,
    // RowValues), summed.
    static qint64 SumTransferBytes(TSqlStatement& ASelect)
    {
        qint64 bytes = 0;
        TTransferRow row;
        while (ASelect.Step()) {
            const QByteArray values = ASelect.ColumnBlob(1);
            if (!TTransferRow::Decode(values.constData(), values.size(), row))
                throw TServerStoreError("A stored row does not decode");
            bytes += row.TransferBytes(ASelect.ColumnText(0).toUtf8().size());
        }
        return bytes;
    }

    bool HasColumn(const QString& table, const QString& column)
    {
        // The table names are the schema's own, never outside text.
        TSqlStatement columns(FDb, QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (columns.Step())
            if (columns.ColumnText(1) == column)
                return true;
        return false;
    }

    // Adds a column the schema gained to a file made before, in the
    // transaction of its upgrade.
    void AddColumn(const QString& table, const QString& column, const QString& definition)
    {
        if (!HasColumn(table, column))
            FDb.ExecScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(table, column, definition));
    }

    // Brings a file of schema 1 (or a new one) to the sum of its rows, in
    // the transaction of its upgrade: its rows are read once.
    void AddTransferBytes()
    {
        if (!HasColumn(QStringLiteral("AccountState"), QStringLiteral("TransferBytes")))
            FDb.ExecScript(QStringLiteral("ALTER TABLE AccountState ADD COLUMN TransferBytes INTEGER NOT NULL DEFAULT 0;"));
        TSqlStatement rows(FDb, QStringLiteral("SELECT RowKey, RowValues FROM RowVersion"));
        TSqlStatement set(FDb, QStringLiteral("UPDATE AccountState SET TransferBytes = ?"));
        set.BindInt64(1, SumTransferBytes(rows));
        set.Execute();
    }

    bool HasRows() override
    {
        TSqlStatement st(FDb, QStringLiteral("SELECT 1 FROM RowVersion LIMIT 1"));
        return st.Step();
    }

    std::optional<TServerDevice> Device(const QString& tag) override
    {
        TSqlStatement st(FDb, QStringLiteral("SELECT %1 FROM Device WHERE DeviceTag = ?").arg(DeviceColumns));
        st.BindText(1, tag);
        if (!st.Step())
            return std::nullopt;
        return ReadDevice(st);
    }

    QList<TServerDevice> Devices() override
    {
        QList<TServerDevice> result;
        TSqlStatement st(FDb, QStringLiteral("SELECT %1 FROM Device ORDER BY LastSeen DESC, DeviceTag").arg(DeviceColumns));
        while (st.Step())
            result << ReadDevice(st);
        return result;
    }

    // The mark, in the caller's transaction.
    void WriteFetched(const QString& tag, qint64 revision, qint64 now, bool replaced)
    {
        EnsureDevice(tag, now);
        TSqlStatement st(FDb, QStringLiteral("UPDATE Device SET FetchedRevision = ?1, LastSeen = ?2,"
                                             " MissedRevision = CASE WHEN ?3 AND MissedRevision <= ?1 THEN 0"
                                             " ELSE MissedRevision END WHERE DeviceTag = ?4"));
        st.BindInt64(1, revision);
        st.BindInt64(2, now);
        st.BindInt64(3, replaced ? 1 : 0);
        st.BindText(4, tag);
        st.Execute();
    }

    bool SetFetched(const QString& tag, qint64 revision, qint64 now, bool replaced) override
    {
        // Called on the network thread: a merge holding the write lock is
        // not waited for.
        FDb.SetBusyTimeout(0);
        try {
            TSqlTransaction tx(FDb);
            WriteFetched(tag, revision, now, replaced);
            tx.Commit();
        } catch (const TSqlError& e) {
            FDb.SetBusyTimeout(BusyTimeoutMs);
            if (e.ReportsBusy())
                return false;
            throw;
        }
        FDb.SetBusyTimeout(BusyTimeoutMs);
        return true;
    }

    bool ForgetDevice(const QString& tag) override
    {
        TSqlStatement st(FDb, QStringLiteral("UPDATE Device SET LastSeen = 0 WHERE DeviceTag = ?"));
        st.BindText(1, tag);
        return st.Execute() > 0;
    }

    bool HasChangesFromOthers(const QString& tag, qint64 revision) override
    {
        TSqlStatement st(FDb, QStringLiteral("SELECT 1 FROM RowVersion WHERE Revision > ? AND DeviceTag <> ? LIMIT 1"));
        st.BindInt64(1, revision);
        st.BindText(2, tag);
        return st.Step();
    }

    void ForEachChangeAt(const QString& tag, qint64 above, qint64 upTo, bool includeOwn,
                         const TChangeVisit& visit) override
    {
        TSqlStatement st(FDb, QStringLiteral("SELECT TableName, RowValues, RowKey, ChangedAt FROM RowVersion"
                                             " WHERE Revision > ? AND Revision <= ? AND (? OR DeviceTag <> ?)"));
        st.BindInt64(1, above);
        st.BindInt64(2, upTo);
        st.BindInt64(3, includeOwn ? 1 : 0);
        st.BindText(4, tag);
        TTransferRow row;
        while (st.Step()) {
            const QByteArray bytes = st.ColumnBlob(1);
            if (!TTransferRow::Decode(bytes.constData(), bytes.size(), row))
                throw TServerStoreError("A stored row does not decode");
            visit(st.ColumnText(0), st.ColumnText(2), st.ColumnInt64(3), row);
        }
    }

    std::optional<qint64> EarliestChangeFromOthers(const QString& tag, qint64 revision) override
    {
        TSqlStatement st(FDb, QStringLiteral("SELECT MIN(ChangedAt) FROM RowVersion WHERE Revision > ? AND DeviceTag <> ?"));
        st.BindInt64(1, revision);
        st.BindText(2, tag);
        if (!st.Step() || st.ColumnIsNull(0))
            return std::nullopt;
        return st.ColumnInt64(0);
    }

    std::unique_ptr<IAccountMerge> BeginMerge(const QString& tag) override;

    TCompactCount Compact(qint64 before, bool dryRun, const QList<TServerFetchMark>& marks) override
    {
        // A dry run leaves without its commit: what it wrote goes.
        TSqlTransaction tx(FDb);
        for (const TServerFetchMark& mark : marks)
            WriteFetched(mark.DeviceTag, mark.Revision, mark.At, mark.Replaced);
        // The old removals, each with whether a device seen since the
        // cut-off has not fetched it (the one that made it apart, and one
        // due to download in full anyway): one pass over the rows.
        struct TDropped {
            qint64 RowId;
            qint64 Revision;
            QString DeviceTag;
            QString Table, Key;
        };
        std::vector<TDropped> dropped;
        TCompactCount result;
        {
            TSqlStatement old(FDb, QStringLiteral(
                "SELECT rowid, Revision, DeviceTag, EXISTS (SELECT 1 FROM Device d WHERE d.LastSeen >= ?1"
                " AND d.MissedRevision = 0 AND d.FetchedRevision < RowVersion.Revision"
                " AND d.DeviceTag <> RowVersion.DeviceTag), TableName, RowKey FROM RowVersion"
                " WHERE Removed = 1 AND ChangedAt < ?1"));
            old.BindInt64(1, before);
            while (old.Step()) {
                if (old.ColumnInt64(3) != 0)
                    ++result.Kept;
                else
                    dropped.push_back({old.ColumnInt64(0), old.ColumnInt64(1), old.ColumnText(2), old.ColumnText(4),
                                       old.ColumnText(5)});
            }
        }
        result.Dropped = static_cast<int>(dropped.size());
        // The devices that hold nothing back and miss a removal that goes:
        // they download in full when they come back.
        {
            QList<TServerDevice> away;
            TSqlStatement devices(FDb, QStringLiteral("SELECT %1 FROM Device WHERE LastSeen < ? OR MissedRevision > 0")
                                           .arg(DeviceColumns));
            devices.BindInt64(1, before);
            while (devices.Step())
                away << ReadDevice(devices);
            TSqlStatement set(FDb, QStringLiteral("UPDATE Device SET MissedRevision = ? WHERE DeviceTag = ?"));
            for (const TServerDevice& device : away) {
                qint64 missed = 0;
                for (const TDropped& row : dropped)
                    if (row.Revision > device.FetchedRevision && row.DeviceTag != device.DeviceTag)
                        missed = std::max(missed, row.Revision);
                if (missed == 0)
                    continue;
                if (device.MissedRevision == 0)
                    ++result.Devices;
                set.Reset();
                set.BindInt64(1, std::max(device.MissedRevision, missed));
                set.BindText(2, device.DeviceTag);
                set.Execute();
            }
        }
        if (dryRun)
            return result;
        // What a change file of every row takes shrinks by the rows dropped.
        TSqlStatement read(FDb, QStringLiteral("SELECT RowKey, RowValues FROM RowVersion WHERE rowid = ?"));
        TSqlStatement drop(FDb, QStringLiteral("DELETE FROM RowVersion WHERE rowid = ?"));
        // The row goes, its key stays: a device that missed the removal
        // removes that row, and only such rows.
        TSqlStatement keep(FDb, QStringLiteral("INSERT OR REPLACE INTO DroppedRemoval (TableName, RowKey, Revision)"
                                               " VALUES (?, ?, ?)"));
        qint64 bytes = 0;
        for (const TDropped& row : dropped) {
            read.Reset();
            read.BindInt64(1, row.RowId);
            bytes += SumTransferBytes(read);
            drop.Reset();
            drop.BindInt64(1, row.RowId);
            drop.Execute();
            keep.Reset();
            keep.BindText(1, row.Table);
            keep.BindText(2, row.Key);
            keep.BindInt64(3, row.Revision);
            keep.Execute();
        }
        if (!dropped.empty()) {
            TSqlStatement trim(FDb, QStringLiteral("DELETE FROM DroppedRemoval WHERE rowid NOT IN (SELECT rowid FROM"
                                                   " DroppedRemoval ORDER BY Revision DESC LIMIT ?)"));
            trim.BindInt64(1, DroppedRemovalsKept);
            trim.Execute();
        }
        TSqlStatement shrink(FDb, QStringLiteral("UPDATE AccountState SET TransferBytes = MAX(0, TransferBytes - ?)"));
        shrink.BindInt64(1, bytes);
        shrink.Execute();
        tx.Commit();
        return result;
    }

    void ForEachDroppedRemoval(qint64 above,
                               const std::function<void(const QString&, const QString&)>& visit) override
    {
        TSqlStatement st(FDb, QStringLiteral("SELECT TableName, RowKey FROM DroppedRemoval WHERE Revision > ?"));
        st.BindInt64(1, above);
        while (st.Step())
            visit(st.ColumnText(0), st.ColumnText(1));
    }

    qint64 SizeBytes() override { return FileBytes(FDb); }

    void Checkpoint() override
    {
        // Passive: readers are never waited for; what they still use is
        // moved by a later checkpoint.
        TSqlStatement st(FDb, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        st.Step();
    }

    void EnsureDevice(const QString& tag, qint64 now)
    {
        TSqlStatement st(FDb, QStringLiteral("INSERT OR IGNORE INTO Device (DeviceTag, FetchedRevision, UploadRevision,"
                                             " UploadColumns, LastSeen) VALUES (?, 0, 0, '', ?)"));
        st.BindText(1, tag);
        st.BindInt64(2, now);
        st.Execute();
    }

    TSqlDatabase FDb;
};

class TSqliteAccountMerge : public IAccountMerge {
public:
    TSqliteAccountMerge(TSqliteAccountData& data, const QString& tag)
        : FData(data), FDb(data.FDb), FTag(tag), FTx(data.FDb),
          FSelect(FDb, QStringLiteral("SELECT RowValues, rowid, Revision, DeviceTag FROM RowVersion"
                                      " WHERE TableName = ? AND RowKey = ?")),
          FWrite(FDb, QStringLiteral("INSERT INTO RowVersion (TableName, RowKey, Revision, DeviceTag,"
                                     " Removed, ChangedAt, RowValues) VALUES (?, ?, ?, ?, ?, ?, ?)")),
          FUpdate(FDb, QStringLiteral("UPDATE RowVersion SET Revision = ?, DeviceTag = ?, Removed = ?, ChangedAt = ?,"
                                      " RowValues = ? WHERE rowid = ?"))
    {
        FNext = data.Revision() + 1;
    }

    void SetBasedOn(qint64 revision) override { FBasedOn = revision; }

    bool MergeRow(const QString& table, const QString& key, const TTransferRow& row) override
    {
        FSelect.Reset();
        FSelect.BindText(1, table);
        FSelect.BindText(2, key);
        TTransferRow stored;
        TTransferRow merged = row;
        qint64 rowid = -1;
        if (FSelect.Step()) {
            // Another device's change the uploading device had not merged
            // when it made its copy: nothing of the upload goes in.
            if (FBasedOn >= 0 && FSelect.ColumnInt64(2) > FBasedOn && FSelect.ColumnText(3) != FTag) {
                FSelect.Reset();
                throw EChangedMeanwhile("Another device changed a row of the upload since the revision it is based on");
            }
            const QByteArray bytes = FSelect.ColumnBlob(0);
            rowid = FSelect.ColumnInt64(1);
            if (!TTransferRow::Decode(bytes.constData(), bytes.size(), stored))
                throw TServerStoreError("A stored row does not decode");
            merged = stored.Overlaid(row);
            if (merged.SameContent(stored)) {
                FSelect.Reset();
                return false;
            }
        }
        FSelect.Reset();
        const qint64 keyBytes = key.toUtf8().size();
        FTransferBytes += merged.TransferBytes(keyBytes) - (rowid >= 0 ? stored.TransferBytes(keyBytes) : 0);
        if (rowid >= 0) {
            FUpdate.Reset();
            FUpdate.BindInt64(1, FNext);
            FUpdate.BindText(2, FTag);
            FUpdate.BindInt64(3, merged.IsRemoval() ? 1 : 0);
            FUpdate.BindInt64(4, QDateTime::currentSecsSinceEpoch());
            FUpdate.BindBlob(5, merged.Encode());
            FUpdate.BindInt64(6, rowid);
            FUpdate.Execute();
            FChanged = true;
            return true;
        }
        FWrite.Reset();
        FWrite.BindText(1, table);
        FWrite.BindText(2, key);
        FWrite.BindInt64(3, FNext);
        FWrite.BindText(4, FTag);
        FWrite.BindInt64(5, merged.IsRemoval() ? 1 : 0);
        FWrite.BindInt64(6, QDateTime::currentSecsSinceEpoch());
        FWrite.BindBlob(7, merged.Encode());
        FWrite.Execute();
        FChanged = true;
        return true;
    }

    qint64 SizeBytes() override { return FileBytes(FDb); }

    qint64 Commit(const QMap<QString, QStringList>& columns, qint64 now, const QString& uploadID = {}) override
    {
        FData.EnsureDevice(FTag, now);
        qint64 revision = FNext - 1;
        if (FChanged) {
            revision = FNext;
            TSqlStatement st(FDb, QStringLiteral("UPDATE AccountState SET Revision = ?,"
                                                 " TransferBytes = MAX(0, TransferBytes + ?)"));
            st.BindInt64(1, revision);
            st.BindInt64(2, FTransferBytes);
            st.Execute();
        }
        // The upload's id goes in with its rows: whoever reads one reads
        // the other.
        TSqlStatement device(FDb, QStringLiteral("UPDATE Device SET UploadRevision = CASE WHEN ? THEN ? ELSE UploadRevision END,"
                                                 " UploadColumns = ?, LastSeen = ?,"
                                                 " UploadID = CASE WHEN ? = '' THEN UploadID ELSE ? END WHERE DeviceTag = ?"));
        device.BindInt64(1, FChanged ? 1 : 0);
        device.BindInt64(2, revision);
        device.BindText(3, EncodeColumns(columns));
        device.BindInt64(4, now);
        device.BindText(5, uploadID);
        device.BindText(6, uploadID);
        device.BindText(7, FTag);
        device.Execute();
        FSelect.Reset();
        FWrite.Reset();
        FUpdate.Reset();
        FTx.Commit();
        return revision;
    }

private:
    TSqliteAccountData& FData;
    TSqlDatabase& FDb;
    QString FTag;
    TSqlTransaction FTx;
    TSqlStatement FSelect, FWrite, FUpdate;
    qint64 FNext = 1;
    // The revision the upload is based on; -1: none told.
    qint64 FBasedOn = -1;
    bool FChanged = false;
    // What the merged rows add to a change file of every row.
    qint64 FTransferBytes = 0;
};

std::unique_ptr<IAccountMerge> TSqliteAccountData::BeginMerge(const QString& tag)
{
    // A merge's commit does not copy the log into the file on the way:
    // Checkpoint does, after the client has its answer.
    FDb.ExecScript(QStringLiteral("PRAGMA wal_autocheckpoint = 0;"));
    return std::make_unique<TSqliteAccountMerge>(*this, tag);
}

} // namespace

QString FoldUserName(const QString& AUserName)
{
    return AUserName.normalized(QString::NormalizationForm_C).toCaseFolded();
}

void OpenServerFile(TSqlDatabase& ADb, const QString& AFile, const QByteArray& AKey, bool ACreate)
{
    const bool existed = QFileInfo::exists(AFile);
    // A file made before ServerPageSize has SQLCipher's default pages; the
    // encrypted file does not tell, so that size is tried second.
    ADb.Open(AFile, AKey, ACreate, {ServerPageSize, 1024});
    if (!existed)
        QFile::setPermissions(AFile, FileMode);
    // A rollback journal was measured no faster with a merge of many new
    // rows (which it need not log), and it would hold every reader up for
    // the rest of a large merge once the merge's pages spill, and at its
    // commit. In WAL a reader sees the last committed revision whatever a
    // writer holds. The mode stays with the file: it is set once, at the
    // file's first opening, so that later openings write nothing.
    TSqlStatement mode(ADb, QStringLiteral("PRAGMA journal_mode"));
    const bool wal = mode.Step() && mode.ColumnText(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    mode.Reset();
    if (!wal)
        ADb.ExecScript(QStringLiteral("PRAGMA journal_mode=WAL;"));
    ADb.ExecScript(QStringLiteral("PRAGMA synchronous=NORMAL;"));
}

TSqliteServerStore::TSqliteServerStore(const QString& ADataDir, const QByteArray& AKey)
    : FDataDir(QDir(ADataDir).absolutePath()), FKey(AKey)
{
    MakeDir(FDataDir);
    MakeDir(FDataDir + QStringLiteral("/accounts"));
    MakeDir(FDataDir + QStringLiteral("/uploads"));
    try {
        OpenServerFile(FDirectory, FDataDir + QStringLiteral("/server.db"), FKey, true);
        FDirectory.ExecScript(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS Account (AccountID TEXT PRIMARY KEY, UserName TEXT NOT NULL,"
            " FoldedName TEXT NOT NULL UNIQUE, PasswordHash TEXT NOT NULL, Created INTEGER NOT NULL,"
            " LastLogin INTEGER NOT NULL, Disabled INTEGER NOT NULL, Quota INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS KnownAddress (AccountID TEXT NOT NULL, Address TEXT NOT NULL,"
            " LastSuccess INTEGER NOT NULL, PRIMARY KEY (AccountID, Address));"
            "CREATE TABLE IF NOT EXISTS FetchMark (AccountID TEXT NOT NULL, DeviceTag TEXT NOT NULL,"
            " Revision INTEGER NOT NULL, At INTEGER NOT NULL, Replaced INTEGER NOT NULL,"
            " PRIMARY KEY (AccountID, DeviceTag));"));
    } catch (const TSqlError& e) {
        throw TServerStoreError(QStringLiteral("Cannot open %1/server.db: %2").arg(FDataDir, e.Message()).toStdString(),
                                SqlDiskFull(e));
    }
}

TSqliteServerStore::~TSqliteServerStore() = default;

void TSqliteServerStore::CheckID(const QString& AID) const
{
    // Ids become file names: only the GUID forms the server makes.
    if (QUuid::fromString(AID).isNull())
        throw TServerStoreError("Not an id of this store");
}

QString TSqliteServerStore::AccountFile(const QString& AAccountID) const
{
    CheckID(AAccountID);
    return FDataDir + QStringLiteral("/accounts/") + AAccountID + QStringLiteral(".db");
}

std::optional<TServerAccount> TSqliteServerStore::FindAccount(const QString& AUserName)
{
    TSqlStatement st(FDirectory, QStringLiteral("SELECT %1 FROM Account WHERE FoldedName = ?").arg(AccountColumns));
    st.BindText(1, FoldUserName(AUserName));
    if (!st.Step())
        return std::nullopt;
    return ReadAccount(st);
}

std::optional<TServerAccount> TSqliteServerStore::AccountByID(const QString& AAccountID)
{
    TSqlStatement st(FDirectory, QStringLiteral("SELECT %1 FROM Account WHERE AccountID = ?").arg(AccountColumns));
    st.BindText(1, AAccountID);
    if (!st.Step())
        return std::nullopt;
    return ReadAccount(st);
}

TServerAccount TSqliteServerStore::CreateAccount(const QString& AUserName, const QString& APasswordHash, qint64 ANow,
                                                 qint64 AQuota)
{
    TServerAccount a;
    a.AccountID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    a.UserName = AUserName;
    a.PasswordHash = APasswordHash;
    a.Created = ANow;
    a.Quota = AQuota;
    TSqlTransaction tx(FDirectory);
    TSqlStatement exists(FDirectory, QStringLiteral("SELECT 1 FROM Account WHERE FoldedName = ?"));
    exists.BindText(1, FoldUserName(AUserName));
    if (exists.Step())
        throw TServerStoreError("User name taken");
    exists.Reset();
    TSqlStatement st(FDirectory, QStringLiteral("INSERT INTO Account (AccountID, UserName, FoldedName, PasswordHash,"
                                                " Created, LastLogin, Disabled, Quota) VALUES (?, ?, ?, ?, ?, 0, 0, ?)"));
    st.BindText(1, a.AccountID);
    st.BindText(2, a.UserName);
    st.BindText(3, FoldUserName(AUserName));
    st.BindText(4, a.PasswordHash);
    st.BindInt64(5, a.Created);
    st.BindInt64(6, a.Quota);
    st.Execute();
    tx.Commit();
    return a;
}

void TSqliteServerStore::SetPasswordHash(const QString& AAccountID, const QString& APasswordHash)
{
    TSqlStatement st(FDirectory, QStringLiteral("UPDATE Account SET PasswordHash = ? WHERE AccountID = ?"));
    st.BindText(1, APasswordHash);
    st.BindText(2, AAccountID);
    st.Execute();
}

void TSqliteServerStore::SetLastLogin(const QString& AAccountID, qint64 ANow)
{
    TSqlStatement st(FDirectory, QStringLiteral("UPDATE Account SET LastLogin = ? WHERE AccountID = ?"));
    st.BindInt64(1, ANow);
    st.BindText(2, AAccountID);
    st.Execute();
}

void TSqliteServerStore::SetDisabled(const QString& AAccountID, bool ADisabled)
{
    TSqlStatement st(FDirectory, QStringLiteral("UPDATE Account SET Disabled = ? WHERE AccountID = ?"));
    st.BindInt64(1, ADisabled ? 1 : 0);
    st.BindText(2, AAccountID);
    st.Execute();
}

void TSqliteServerStore::DeleteAccount(const QString& AAccountID)
{
    const QString file = AccountFile(AAccountID);
    TSqlStatement st(FDirectory, QStringLiteral("DELETE FROM Account WHERE AccountID = ?"));
    st.BindText(1, AAccountID);
    st.Execute();
    TSqlStatement known(FDirectory, QStringLiteral("DELETE FROM KnownAddress WHERE AccountID = ?"));
    known.BindText(1, AAccountID);
    known.Execute();
    TSqlStatement marks(FDirectory, QStringLiteral("DELETE FROM FetchMark WHERE AccountID = ?"));
    marks.BindText(1, AAccountID);
    marks.Execute();
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    QDir(FDataDir + QStringLiteral("/uploads/") + AAccountID).removeRecursively();
}

bool TSqliteServerStore::DeleteUnusedAccount(const QString& AAccountID)
{
    // Its file is made at its first upload: one that has it is used,
    // whatever its login time says.
    if (HasAccountData(AAccountID) || !AccountByID(AAccountID))
        return false;
    DeleteAccount(AAccountID);
    return true;
}

QList<TServerAccount> TSqliteServerStore::Accounts()
{
    QList<TServerAccount> result;
    TSqlStatement st(FDirectory, QStringLiteral("SELECT %1 FROM Account ORDER BY FoldedName").arg(AccountColumns));
    while (st.Step())
        result << ReadAccount(st);
    return result;
}

int TSqliteServerStore::AccountCount()
{
    TSqlStatement st(FDirectory, QStringLiteral("SELECT COUNT(*) FROM Account"));
    st.Step();
    return static_cast<int>(st.ColumnInt64(0));
}

void TSqliteServerStore::SetKnownAddress(const QString& AAccountID, const QString& AAddress, qint64 ANow, int AKeep,
                                         qint64 AForgetBefore)
{
    TSqlTransaction tx(FDirectory);
    TSqlStatement set(FDirectory, QStringLiteral("INSERT OR REPLACE INTO KnownAddress (AccountID, Address, LastSuccess)"
                                                 " VALUES (?, ?, ?)"));
    set.BindText(1, AAccountID);
    set.BindText(2, AAddress);
    set.BindInt64(3, ANow);
    set.Execute();
    TSqlStatement trim(FDirectory, QStringLiteral("DELETE FROM KnownAddress WHERE AccountID = ?1 AND (LastSuccess < ?2"
                                                  " OR Address NOT IN (SELECT Address FROM KnownAddress"
                                                  " WHERE AccountID = ?1 ORDER BY LastSuccess DESC LIMIT ?3))"));
    trim.BindText(1, AAccountID);
    trim.BindInt64(2, AForgetBefore);
    trim.BindInt64(3, AKeep);
    trim.Execute();
    tx.Commit();
}

QList<TServerKnownAddress> TSqliteServerStore::KnownAddresses(qint64 ASince)
{
    QList<TServerKnownAddress> result;
    TSqlStatement st(FDirectory, QStringLiteral("SELECT a.UserName, k.Address, k.LastSuccess FROM KnownAddress k"
                                                " JOIN Account a ON a.AccountID = k.AccountID WHERE k.LastSuccess >= ?"
                                                " ORDER BY k.LastSuccess DESC"));
    st.BindInt64(1, ASince);
    while (st.Step())
        result << TServerKnownAddress{st.ColumnText(0), st.ColumnText(1), st.ColumnInt64(2)};
    return result;
}

void TSqliteServerStore::KeepFetchMark(const TServerFetchMark& AMark)
{
    TSqlStatement st(FDirectory, QStringLiteral("INSERT OR REPLACE INTO FetchMark (AccountID, DeviceTag, Revision, At,"
                                                " Replaced) VALUES (?, ?, ?, ?, ?)"));
    BindFetchMark(st, AMark);
    st.Execute();
}

QList<TServerFetchMark> TSqliteServerStore::FetchMarks(const QString& AAccountID)
{
    QList<TServerFetchMark> result;
    TSqlStatement st(FDirectory, QStringLiteral("SELECT AccountID, DeviceTag, Revision, At, Replaced FROM FetchMark"
                                                " WHERE ?1 = '' OR AccountID = ?1 ORDER BY AccountID, DeviceTag"));
    st.BindText(1, AAccountID.isNull() ? QStringLiteral("") : AAccountID);
    while (st.Step())
        result << TServerFetchMark{st.ColumnText(0), st.ColumnText(1), st.ColumnInt64(2), st.ColumnInt64(3),
                                   st.ColumnInt64(4) != 0};
    return result;
}

void TSqliteServerStore::DropFetchMark(const TServerFetchMark& AMark)
{
    TSqlStatement st(FDirectory, QStringLiteral("DELETE FROM FetchMark WHERE AccountID = ? AND DeviceTag = ?"
                                                " AND Revision = ? AND At = ? AND Replaced = ?"));
    BindFetchMark(st, AMark);
    st.Execute();
}

void TSqliteServerStore::CreateAccountFile(const QString& AFile)
{
    // Connections that each made the file would each write a salt of their
    // own into it, and all but one then read it as "not a database". So it
    // is made under a lock, under a name of its own, and takes its real
    // name only when whole; the rename never replaces a file, so another
    // process's copy made meanwhile wins and ours goes.
    if (QFileInfo::exists(AFile))
        return;
    QMutexLocker guard(&FCreateGuard);
    if (QFileInfo::exists(AFile))
        return;
    const QString made = AFile + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto removeMade = [&] {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(made + suffix);
    };
    try {
        TSqliteAccountData data(made, FKey, true);
    } catch (...) {
        removeMade();
        throw;
    }
    if (!QFile::rename(made, AFile) && !QFileInfo::exists(AFile)) {
        removeMade();
        throw TServerStoreError(QStringLiteral("Cannot create %1").arg(AFile).toStdString());
    }
    removeMade();
}

int TSqliteServerStore::RemoveUnfinishedAccountFiles()
{
    // The names CreateAccountFile makes, and SQLite's beside them.
    static const QRegularExpression made(QStringLiteral(
        "^[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\\.db\\.new-[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}"
        "(-journal|-wal|-shm)?$"));
    const QDir folder(FDataDir + QStringLiteral("/accounts"));
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (made.match(name).hasMatch() && QFile::remove(folder.filePath(name)))
            ++removed;
    return removed;
}

std::unique_ptr<IAccountData> TSqliteServerStore::OpenAccount(const QString& AAccountID)
{
    try {
        const QString file = AccountFile(AAccountID);
        CreateAccountFile(file);
        return std::make_unique<TSqliteAccountData>(file, FKey, false);
    } catch (const TSqlError& e) {
        throw TServerStoreError(QStringLiteral("Cannot open the data of account %1: %2").arg(AAccountID, e.Message()).toStdString(),
                                SqlDiskFull(e));
    }
}

QString TSqliteServerStore::PartFile(const QString& AAccountID, const QString& ASessionID)
{
    CheckID(AAccountID);
    CheckID(ASessionID);
    return FDataDir + QStringLiteral("/uploads/") + AAccountID + QLatin1Char('/') + ASessionID + QStringLiteral(".part");
}

qint64 TSqliteServerStore::PartSize(const QString& AAccountID, const QString& ASessionID)
{
    const QFileInfo info(PartFile(AAccountID, ASessionID));
    return info.exists() ? info.size() : 0;
}

qint64 TSqliteServerStore::AccountBytes(const QString& AAccountID)
{
    const QFileInfo info(AccountFile(AAccountID));
    return info.exists() ? info.size() : 0;
}

bool TSqliteServerStore::HasAccountData(const QString& AAccountID)
{
    return QFileInfo::exists(AccountFile(AAccountID));
}

qint64 TSqliteServerStore::FreeBytes()
{
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(FDataDir).constData(), &disk) != 0)
        return -1;
    const qint64 free = static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize);
    if (FTestDiskSize > 0)
        return std::min(free, std::max<qint64>(0, FTestDiskSize - DataDirBytes()));
    return free;
}

qint64 TSqliteServerStore::DataDirBytes() const
{
    qint64 bytes = 0;
    QDirIterator it(FDataDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

qint64 TSqliteServerStore::PartBytes(const QString& AAccountID)
{
    CheckID(AAccountID);
    qint64 bytes = 0;
    QDirIterator it(FDataDir + QStringLiteral("/uploads/") + AAccountID, {QStringLiteral("*.part")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

void TSqliteServerStore::AppendPart(const QString& AAccountID, const QString& ASessionID, const char* AData, int ACount)
{
    QFile file(PartFile(AAccountID, ASessionID));
    // Pieces come by the thousand: the account's folder is made with the
    // first one.
    const bool existed = file.exists();
    if (!existed)
        MakeDir(FDataDir + QStringLiteral("/uploads/") + AAccountID);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw TServerStoreError(QStringLiteral("Cannot write %1").arg(file.fileName()).toStdString(), FileDiskFull(file));
    if (!existed)
        file.setPermissions(FileMode);
    // A full disk shows at the flush: the file's buffer took the bytes.
    if (file.write(AData, ACount) != ACount || !file.flush())
        throw TServerStoreError(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()).toStdString(),
                                FileDiskFull(file));
}

void TSqliteServerStore::DropPart(const QString& AAccountID, const QString& ASessionID)
{
    QFile::remove(PartFile(AAccountID, ASessionID));
}

int TSqliteServerStore::DropPartsOlderThan(qint64 ABefore)
{
    int dropped = 0;
    QDirIterator it(FDataDir + QStringLiteral("/uploads"), {QStringLiteral("*.part")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (QFileInfo(file).lastModified().toSecsSinceEpoch() < ABefore && QFile::remove(file))
            ++dropped;
    }
    return dropped;
}
