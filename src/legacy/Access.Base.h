#pragma once
// The frame of every table importer of a legacy run: the source statement
// on the stage, the typed reading of its rows, the row progress, the shared
// conversions (keys without braces, dates, percentages, Yes/No) and the
// writer that puts a converted row into the target account by key.
//
// - Source statements run on the staged copy of the old file (the stage is
//   an SQLite file; Yes/No columns hold 0 or 1, date-times OLE days).
// - The writer reads the keys of its target table once per step; a key it
//   has seen is updated, with one UPDATE naming only the columns the
//   converter gave, so a column the import does not own keeps the user's
//   later value. A new key is inserted with those columns and the new-row
//   values. Every written row is stamped as a local change (UpdateDT now,
//   ClientModify 1) and the data-changed flag is raised. The writes run in
//   the caller's transaction (the run holds one per target database).
// - Order indexes (taking a new one): the largest index under a parent is
//   asked once per parent and step, then counted in memory.
#include "core/ImportPageCache.h"
#include "legacy/LegacyDb.h"
#include "platform/SqlCipher.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <initializer_list>
#include <utility>
#include <map>
#include <memory>
#include <vector>
#include <optional>

class TAccessTarget;
class TDMAccess;
class TDMSQLite;
class TLegacyStage;

// The columns of one target row as a converter names them, in the order it
// names them. A converter names the same columns in the same order row
// after row: a buffer kept over the rows and cleared per row finds each
// name where it was the row before, and the writer finds its prepared
// statement by the names in order, without a map per row.
//
// A text column may also be given as its UTF-8 bytes (SetUtf8), which are
// bound as text as they are: a text copied from the source goes into the
// account without being decoded and encoded again. The bytes are bound
// without a copy; they may be the source row's own (TAccessRow::TextUtf8),
// which stay valid until the source steps, after the row is written.
class TAccessValues {
public:
    struct TEntry {
        QString Name;
        QVariant Value;
        // With IsUtf8 the column is the text Utf8 (Value unused).
        QByteArray Utf8;
        bool IsUtf8 = false;
        bool Set = false;
    };

    TAccessValues() = default;
    TAccessValues(std::initializer_list<std::pair<QString, QVariant>> AValues);
    // The value of the column, set for this row (NULL until assigned).
    QVariant& operator[](const QString& AName);
    // Sets the column to the text of the UTF-8 bytes (a null array is the
    // empty text, not NULL).
    void SetUtf8(const QString& AName, const QByteArray& AText);
    bool contains(const QString& AName) const;
    QVariant value(const QString& AName) const;
    // Forgets the row's columns; the names stay for the next row.
    void Clear();
    static bool SameName(const QString& A, const QString& B);
    // The columns set for this row, in order.
    template <typename F>
    void ForEach(F AFunc) const
    {
        for (const TEntry& entry : FEntries)
            if (entry.Set)
                AFunc(entry);
    }

private:
    TEntry& Entry(const QString& AName);
    qsizetype Find(const QString& AName) const;
    std::vector<TEntry> FEntries;
    size_t FHint = 0;
};

// One row of a source statement, read by column name (ASCII case ignored).
// The converters ask for the same columns in the same order row after row:
// the row keeps that order and finds each name where it was asked for the
// row before, without hashing it.
class TAccessRow {
public:
    explicit TAccessRow(Platform::TSqlStatement& AStatement);
    // A new row: the names are asked for from the first again.
    void Rewind() { FAsked = 0; }
    bool Has(const QString& AColumn) const;
    bool IsNull(const QString& AColumn) const;
    QVariant Value(const QString& AColumn) const;
    // "" for NULL.
    QString Text(const QString& AColumn) const;
    // The bytes of Text(AColumn).toUtf8(), taken as stored where decoding
    // and encoding give them back unchanged (valid UTF-8 without a leading
    // byte-order mark), else through that round trip. Stored bytes are not
    // copied: the array is valid until the statement steps.
    QByteArray TextUtf8(const QString& AColumn) const;
    // 0 for NULL.
    qint64 Int(const QString& AColumn) const;
    // 1 for a Yes/No that reads True, else 0 (NULL reads No).
    int Bool(const QString& AColumn) const;
    // The stored seconds of a valid old date-time (not NULL, above 0).
    std::optional<qint64> Date(const QString& AColumn) const;
    // The same as a value: NULL when the date is not valid.
    QVariant DateOrNull(const QString& AColumn) const;

private:
    int Index(const QString& AColumn) const;
    int Lookup(const QString& AColumn) const;
    Platform::TSqlStatement& FStatement;
    QHash<QString, int> FExact;
    QHash<QString, int> FColumns;
    // The names asked for in this row's order (held, so that a name's
    // characters cannot be freed and reused by another while it is here).
    mutable std::vector<std::pair<QString, int>> FOrder;
    mutable size_t FAsked = 0;
};

class TAccessBase {
public:
    TAccessBase(TDMAccess& ADMAccess, TLegacyStage& AStage);
    virtual ~TAccessBase();
    TAccessBase(const TAccessBase&) = delete;
    TAccessBase& operator=(const TAccessBase&) = delete;

    // Runs the source statement on the stage; the rows are walked with
    // Next() and read through Row().
    void OpenSQL(const QString& ASql, const QVariantList& AParams = {});
    bool Next();
    TAccessRow& Row() { return *FRow; }
    qint64 RecordCount() const { return FRecordCount; }
    // The columns of a stage table (for probes).
    QStringList TableColumns(const QString& ATable);

    // Floor(row * 100 / count) of the current row; passed on to the run
    // only when the whole percentage changed.
    void ReportRowProgress();
    // Starts the row progress anew (a second table of the same step).
    void ResetRowProgress() { FPosition = -1; }

    static QString StripBraces(const QString& AText);
    // The same on the UTF-8 bytes of a text.
    static QByteArray StripBracesUtf8(QByteArray AText);
    // The stripped reference, NULL when it is blank after trimming.
    static QVariant StrippedOrNull(const QString& AText);
    // 0 to 100 as read, any other value 0.
    static qint64 CompletedPercent(qint64 AValue);
    // Whether an old date-time value (OLE days) is valid, and its seconds.
    static std::optional<qint64> DateSeconds(const QVariant& AOleDays);
    // The level-path parent rule over a map of level path -> old key (first
    // row of a path wins): a path shorter than 9 characters is at the top
    // (NULL); a longer one takes the key stored under the path without its
    // last 8 characters, without braces; an unknown parent gives "".
    static QVariant LevelParent(const QHash<QString, QString>& ALevels, const QString& ALevelIndex);
    // The CreateDT of a written row: the old one when valid, otherwise
    // ANow on a new row only (a later import keeps the first one's time).
    static void CreateDT(TAccessRow& ARow, qint64 ANow, TAccessValues& ANamed, TAccessValues& ANewRow);

    // Fills the columns of a target row from the current old row: ANamed
    // are written on every import, ANewRow only on a new row.
    using TConvert = std::function<void(TAccessRow& ARow, const QString& AKey, TAccessValues& ANamed, TAccessValues& ANewRow)>;
    // The common loop of an importer: every row of the statement, with its
    // progress, keyed by AKeyColumn without braces, converted, given its
    // CreateDT and written into ATarget.
    void ImportRows(const QString& ASql, TAccessTarget& ATarget, const QString& AKeyColumn, const TConvert& AConvert);

protected:
    TDMAccess& FDMAccess;
    TLegacyStage& FStage;

private:
    std::unique_ptr<Platform::TSqlStatement> FQuery;
    // The stage connection's mutex, held while the rows are walked (every
    // step and column read takes it otherwise); the stage is this run's
    // own.
    std::optional<Platform::TSqlConnectionLock> FQueryLock;
    std::unique_ptr<TAccessRow> FRow;
    qint64 FRecordCount = 0;
    qint64 FRecNo = 0;
    int FPosition = -1;
};

// Writes converted rows into one table of the target account by key.
class TAccessTarget {
public:
    // Reads the keys of every row of the table (every DeleteFlag).
    TAccessTarget(TDMSQLite& ADb, const QString& ATable, const QString& AKeyColumn);
    ~TAccessTarget();

    bool Contains(const QString& AKey) const { return FKeys.contains(AKey); }
    // Makes room in the key set for ARows more keys (the rows of a step).
    void Reserve(qint64 ARows) { FKeys.reserve(FKeys.size() + static_cast<qsizetype>(ARows)); }
    // Updates the named columns of the key's row, or inserts the key with
    // the named columns and ANewRow (the columns only a new row gets; a
    // named column wins). Stamps the row. Returns true when it inserted.
    bool Write(const QString& AKey, const TAccessValues& ANamed, const TAccessValues& ANewRow = {});
    bool Write(const QString& AKey, const QVariantMap& ANamed, const QVariantMap& ANewRow);
    qint64 Now() const { return FNow; }

    // The page cache of the target's connection while a step writes. Rows
    // with random keys touch random pages of every key index; once the
    // written pages outgrow the cache, each evicted page is encrypted and
    // written, then read back and decrypted when a later key falls into it
    // (20,000 contacts write about 100 MiB). SQLite takes the memory only
    // as pages are used, and gives it back when the step ends.
    static constexpr qint64 PageCacheKiB = 256 * 1024;

private:
    struct TShape {
        bool Insert = false;
        std::vector<QString> Names;
        std::unique_ptr<Platform::TSqlStatement> Statement;
    };
    // The statement of the row's shape (FNames), prepared once, reset.
    Platform::TSqlStatement& Statement(bool AInsert);
    TDMSQLite& FDb;
    // Held while the step writes (a nested target leaves it as it is).
    TImportPageCache FPageCache;
    QString FTable;
    QString FKeyColumn;
    QSet<QString> FKeys;
    qint64 FNow = 0;
    bool FMarked = false;
    std::vector<TShape> FShapes;
    size_t FLastShape = 0;
    // The columns of the row being written, in order (reused per row).
    std::vector<const QString*> FNames;
    std::vector<const TAccessValues::TEntry*> FValues;
};

// Rule 10 of the import: the next order index under a parent, the largest
// stored one asked once per parent, then counted here.
class TAccessOrderIndex {
public:
    explicit TAccessOrderIndex(TDMSQLite& ADb);
    // A blank parent is the top level (NULL and empty parents together).
    int Next(const QString& AParentID);

private:
    TDMSQLite& FDb;
    QHash<QString, int> FNext;
};
