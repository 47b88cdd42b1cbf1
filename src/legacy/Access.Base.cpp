/*
 * Moves rows from a staged old table into a table of the target account. OpenSQL() counts and
 * opens the source statement, Next() steps it, and TAccessRow reads its columns by name; a
 * converter then fills two TAccessValues buffers, which TAccessTarget::Write() turns into an
 * INSERT or an UPDATE. ImportRows() runs that whole loop. Much of the state exists to exploit rows
 * that repeat the same names in the same order: the value slots, the column order and the prepared
 * statements are all kept from row to row.
 */
#include "legacy/Access.Base.h"

#include "core/ClientDataChange.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/SQLite.Base.h"
#include "legacy/Access.DMAccess.h"
#include "legacy/LegacyStage.h"
#include "platform/Clock.h"
#include "tasks/store/SQLite.Task.h"

#include <cmath>

// ------------------------------------------------------------- TAccessValues

TAccessValues::TAccessValues(std::initializer_list<std::pair<QString, QVariant>> AValues)
{
    for (const auto& [name, value] : AValues)
        (*this)[name] = value;
}

// Case-sensitive. Equal pointer and length prove equality without reading the characters; anything
// else falls back to a full comparison.
bool TAccessValues::SameName(const QString& A, const QString& B)
{
    // Names are mostly copies of the same literal: the same characters.
    return (A.constData() == B.constData() && A.size() == B.size()) || A == B;
}

// Also returns slots that Clear() has marked unset, so that Entry() can revive them. Gives -1 when
// the name has never been used in this buffer.
qsizetype TAccessValues::Find(const QString& AName) const
{
    // Where the name stood the row before, then anywhere.
    if (FHint < FEntries.size() && SameName(FEntries[FHint].Name, AName))
        return static_cast<qsizetype>(FHint);
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (SameName(FEntries[i].Name, AName))
            return static_cast<qsizetype>(i);
    return -1;
}

// A cleared slot is revived where it stands, so the order is that of the first naming: if row 1
// names A, B and row 2 names B, A, both rows yield A, B. Adding a new name can reallocate
// FEntries, so a returned reference must not be kept while further columns are named.
TAccessValues::TEntry& TAccessValues::Entry(const QString& AName)
{
    qsizetype i = Find(AName);
    if (i < 0) {
        FEntries.push_back({AName, QVariant(), QByteArray(), false, false});
        i = static_cast<qsizetype>(FEntries.size()) - 1;
    }
    TEntry& entry = FEntries[static_cast<size_t>(i)];
    // The slot still holds the previous row's value; without this reset a column that is named but
    // not assigned would carry it over.
    if (!entry.Set) {
        entry.Set = true;
        entry.Value = QVariant();
    }
    FHint = static_cast<size_t>(i) + 1;
    return entry;
}

// Naming a column here marks it as set, even if nothing is assigned, and it is then written as
// NULL. Use contains() or value() to look without that effect.
QVariant& TAccessValues::operator[](const QString& AName)
{
    TEntry& entry = Entry(AName);
    if (entry.IsUtf8) {
        entry.IsUtf8 = false;
        entry.Utf8 = QByteArray();
        entry.Value = QVariant();
    }
    return entry.Value;
}

void TAccessValues::SetUtf8(const QString& AName, const QByteArray& AText)
{
    TEntry& entry = Entry(AName);
    entry.IsUtf8 = true;
    entry.Utf8 = AText;
}

// Skips cleared slots and leaves FHint alone, so asking does not disturb the position the next
// assignment expects.
bool TAccessValues::contains(const QString& AName) const
{
    for (const TEntry& entry : FEntries)
        if (entry.Set && SameName(entry.Name, AName))
            return true;
    return false;
}

// An absent column and one set to NULL both give an invalid QVariant; contains() tells them apart.
QVariant TAccessValues::value(const QString& AName) const
{
    for (const TEntry& entry : FEntries)
        if (entry.Set && SameName(entry.Name, AName))
            return entry.IsUtf8 ? QVariant(QString::fromUtf8(entry.Utf8)) : entry.Value;
    return {};
}

// Values stay in their slots but are not read while Set is false. Resetting FHint makes the next
// row start matching at the first slot.
void TAccessValues::Clear()
{
    for (TEntry& entry : FEntries)
        entry.Set = false;
    FHint = 0;
}

// ---------------------------------------------------------------- TAccessRow

TAccessRow::TAccessRow(Platform::TSqlStatement& AStatement) : FStatement(AStatement)
{
    // When a name occurs twice, the later column replaces the earlier one. Columns that differ
    // only in case keep separate entries in FExact but share one in FColumns.
    for (int i = 0; i < AStatement.ColumnCount(); ++i) {
        FExact.insert(AStatement.ColumnName(i), i);
        FColumns.insert(AStatement.ColumnName(i).toLower(), i);
    }
}

// FAsked is the position within this row's sequence of questions. A repeated sequence costs one
// comparison per column; a different name or spelling goes through Lookup(), which may throw
// before FOrder is touched.
int TAccessRow::Index(const QString& AColumn) const
{
    if (FAsked < FOrder.size() && TAccessValues::SameName(FOrder[FAsked].first, AColumn))
        return FOrder[FAsked++].second;
    const int index = Lookup(AColumn);
    // A row that asks in another order than the one before rewrites it
    // from here on; the list never grows beyond the names of one row.
    if (FAsked < FOrder.size())
        FOrder[FAsked] = {AColumn, index};
    else
        FOrder.emplace_back(AColumn, index);
    ++FAsked;
    return index;
}

// Throws when the statement has no such column, so a column that may be absent has to be probed
// with Has() first.
int TAccessRow::Lookup(const QString& AColumn) const
{
    // Callers mostly spell a column as the statement does.
    const auto exact = FExact.constFind(AColumn);
    if (exact != FExact.constEnd())
        return exact.value();
    const auto it = FColumns.constFind(AColumn.toLower());
    if (it == FColumns.constEnd())
        throw TLegacyError(QStringLiteral("The source has no column %1").arg(AColumn));
    return it.value();
}

bool TAccessRow::Has(const QString& AColumn) const
{
    return FColumns.contains(AColumn.toLower());
}

bool TAccessRow::IsNull(const QString& AColumn) const
{
    return FStatement.ColumnIsNull(Index(AColumn));
}

QVariant TAccessRow::Value(const QString& AColumn) const
{
    return FStatement.ColumnValue(Index(AColumn));
}

QString TAccessRow::Text(const QString& AColumn) const
{
    const int i = Index(AColumn);
    return FStatement.ColumnIsNull(i) ? QString() : FStatement.ColumnText(i);
}

QByteArray TAccessRow::TextUtf8(const QString& AColumn) const
{
    const int i = Index(AColumn);
    // NULL gives a null array, which SetUtf8() treats as the empty text.
    if (FStatement.ColumnIsNull(i))
        return {};
    const QByteArrayView bytes = FStatement.ColumnTextView(i);
    // Decoding keeps every character of valid UTF-8 and encoding gives the
    // same bytes back; a leading mark, malformed bytes and their
    // replacement characters are left to that round trip.
    if (bytes.startsWith("\xEF\xBB\xBF") || !bytes.isValidUtf8())
        return FStatement.ColumnText(i).toUtf8();
    return QByteArray::fromRawData(bytes.data(), bytes.size());
}

qint64 TAccessRow::Int(const QString& AColumn) const
{
    const int i = Index(AColumn);
    switch (FStatement.ColumnType(i)) {
    case Platform::TSqlStatement::SqlInteger:
        return FStatement.ColumnInt64(i);
    case Platform::TSqlStatement::SqlFloat: {
        const double d = FStatement.ColumnDouble(i);
        return std::isfinite(d) ? static_cast<qint64>(d) : 0;
    }
    case Platform::TSqlStatement::SqlText: {
        bool ok = false;
        const qint64 v = FStatement.ColumnText(i).trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    default:
        return 0;
    }
}

// Any non-zero integer counts as Yes, so 1 and -1 both give 1.
int TAccessRow::Bool(const QString& AColumn) const
{
    return Int(AColumn) != 0 ? 1 : 0;
}

std::optional<qint64> TAccessRow::Date(const QString& AColumn) const
{
    return TAccessBase::DateSeconds(Value(AColumn));
}

QVariant TAccessRow::DateOrNull(const QString& AColumn) const
{
    const auto seconds = Date(AColumn);
    return seconds ? QVariant(*seconds) : QVariant();
}

// --------------------------------------------------------------- TAccessBase

TAccessBase::TAccessBase(TDMAccess& ADMAccess, TLegacyStage& AStage) : FDMAccess(ADMAccess), FStage(AStage) {}

// Members are destroyed in reverse order of declaration: the row, the lock, then the statement.
// Neither the row nor the lock outlives the statement it was built on.
TAccessBase::~TAccessBase() = default;

void TAccessBase::OpenSQL(const QString& ASql, const QVariantList& AParams)
{
    // The row and the lock were made from the old statement, so they go before it. FPosition is
    // not reset here; ResetRowProgress() does that.
    FRow.reset();
    FQueryLock.reset();
    FQuery.reset();
    FRecordCount = 0;
    FRecNo = 0;
    // The row count first, for the progress.
    {
        // The statement is wrapped as a subquery, so ASql must be a single SELECT without a
        // closing semicolon, and its parameters are bound once here and once for the real run.
        Platform::TSqlStatement count(FStage.Db(), QStringLiteral("SELECT COUNT(*) FROM (") + ASql + QLatin1Char(')'));
        count.BindAll(AParams);
        if (count.Step())
            FRecordCount = count.ColumnInt64(0);
    }
    FQuery = std::make_unique<Platform::TSqlStatement>(FStage.Db(), ASql);
    FQuery->BindAll(AParams);
    FRow = std::make_unique<TAccessRow>(*FQuery);
    FQueryLock.emplace(*FQuery);
}

// Reaching the end releases the stage lock. A caller that leaves its loop early keeps holding it
// until the next OpenSQL() or the destruction of this object.
bool TAccessBase::Next()
{
    if (!FQuery || !FQuery->Step()) {
        FQueryLock.reset();
        return false;
    }
    // Without this the row would look for its first column after the last one of the previous row,
    // and FOrder would grow with every row.
    FRow->Rewind();
    ++FRecNo;
    return true;
}

QStringList TAccessBase::TableColumns(const QString& ATable)
{
    QStringList names;
    for (const TLegacyColumn& column : FStage.Columns(ATable))
        names << column.Name;
    return names;
}

// With 250 rows, row 1 gives 100 / 250 = 0 and is reported because FPosition starts at -1, row 2
// gives 0 again and stays silent, and row 3 gives 1. An empty source reports nothing, which also
// avoids a division by zero.
void TAccessBase::ReportRowProgress()
{
    if (FRecordCount <= 0)
        return;
    const int position = static_cast<int>(FRecNo * 100 / FRecordCount);
    if (position != FPosition) {
        FPosition = position;
        FDMAccess.DoSubProgress(position);
    }
}

// Removes every brace wherever it stands, not only an enclosing pair.
QString TAccessBase::StripBraces(const QString& AText)
{
    QString result = AText;
    result.remove(QLatin1Char('{'));
    result.remove(QLatin1Char('}'));
    return result;
}

// Text without braces comes back as it was, still pointing at the source row's bytes if it came
// from TextUtf8(). Removing a brace makes the array detach into its own copy first.
QByteArray TAccessBase::StripBracesUtf8(QByteArray AText)
{
    // Braces are ASCII, and no byte of a longer UTF-8 sequence is.
    if (AText.contains('{') || AText.contains('}'))
        AText.removeIf([](char c) { return c == '{' || c == '}'; });
    return AText;
}

// Trimming only decides whether the value is blank; the result keeps its spaces. "{}" gives NULL
// and " {A} " gives " A ".
QVariant TAccessBase::StrippedOrNull(const QString& AText)
{
    const QString stripped = StripBraces(AText);
    return stripped.trimmed().isEmpty() ? QVariant() : QVariant(stripped);
}

qint64 TAccessBase::CompletedPercent(qint64 AValue)
{
    return AValue >= 0 && AValue <= 100 ? AValue : 0;
}

std::optional<qint64> TAccessBase::DateSeconds(const QVariant& AOleDays)
{
    if (!AOleDays.isValid() || AOleDays.isNull())
        return std::nullopt;
    bool ok = false;
    const double days = AOleDays.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return LegacyDateToSeconds(TLegacyValue::MakeDateTime(days));
}

QVariant TAccessBase::LevelParent(const QHash<QString, QString>& ALevels, const QString& ALevelIndex)
{
    if (ALevelIndex.size() < 9)
        return {};
    // A 24-character path looks up its first 16 characters, and a 16-character path its first 8.
    const auto it = ALevels.constFind(ALevelIndex.left(ALevelIndex.size() - 8));
    return it == ALevels.constEnd() ? QString() : StripBraces(it.value());
}

// The source statement must select CreateDT, because Date() throws for a column it lacks.
// ImportRows() calls this after the converter, so a valid old date replaces one the converter
// named.
void TAccessBase::CreateDT(TAccessRow& ARow, qint64 ANow, TAccessValues& ANamed, TAccessValues& ANewRow)
{
    if (const auto created = ARow.Date(QStringLiteral("CreateDT")))
        ANamed[QStringLiteral("CreateDT")] = *created;
    else
        ANewRow[QStringLiteral("CreateDT")] = ANow;
}

void TAccessBase::ImportRows(const QString& ASql, TAccessTarget& ATarget, const QString& AKeyColumn, const TConvert& AConvert)
{
    OpenSQL(ASql);
    ATarget.Reserve(RecordCount());
    // Declared outside the loop so that the slots survive from row to row. Bytes borrowed from the
    // source row stay valid because Write() runs before the next Next().
    TAccessValues named;
    TAccessValues newRow;
    while (Next()) {
        ReportRowProgress();
        TAccessRow& row = Row();
        const QString key = StripBraces(row.Text(AKeyColumn));
        named.Clear();
        newRow.Clear();
        AConvert(row, key, named, newRow);
        CreateDT(row, ATarget.Now(), named, newRow);
        ATarget.Write(key, named, newRow);
    }
}

// ------------------------------------------------------------- TAccessTarget

TAccessTarget::TAccessTarget(TDMSQLite& ADb, const QString& ATable, const QString& AKeyColumn)
    : FDb(ADb), FPageCache(ADb, PageCacheKiB), FTable(ATable), FKeyColumn(AKeyColumn), FNow(DateTimeToSeconds(Platform::Clock().Now()))
{
    // Write() chooses between INSERT and UPDATE from this set alone and does not ask the table
    // again. The comparison is case-sensitive, so a key in another case counts as new.
    FDb.SQLStream(QStringLiteral("SELECT ") + AKeyColumn + QStringLiteral(" FROM ") + ATable, {},
                  [this](Platform::TSqlStatement& st) {
                      if (!st.ColumnIsNull(0))
                          FKeys.insert(st.ColumnText(0));
                  });
}

TAccessTarget::~TAccessTarget() = default;

// Expects Write() to have filled FNames. The same names in another order make a shape of their
// own, because parameters are bound by position. Table and column names enter the SQL unquoted and
// must be plain identifiers.
Platform::TSqlStatement& TAccessTarget::Statement(bool AInsert)
{
    // A converter names the same columns row after row: a few shapes per
    // step, each prepared once; the last one is tried first. Every
    // parameter of a shape is bound anew for each row, so the statement
    // (reset by its last run) keeps its bindings until then.
    auto matches = [this, AInsert](const TShape& AShape) {
        if (AShape.Insert != AInsert || AShape.Names.size() != FNames.size())
            return false;
        for (size_t i = 0; i < FNames.size(); ++i)
            if (!TAccessValues::SameName(AShape.Names[i], *FNames[i]))
                return false;
        return true;
    };
    if (FLastShape < FShapes.size() && matches(FShapes[FLastShape]))
        return *FShapes[FLastShape].Statement;
    for (size_t i = 0; i < FShapes.size(); ++i)
        if (matches(FShapes[i])) {
            FLastShape = i;
            return *FShapes[i].Statement;
        }
    // The converter's columns, then the stamp, then the key (the inserted
    // key column, or the key of the updated row).
    QStringList names;
    for (const QString* name : FNames)
        names << *name;
    // Both forms end with the stamp and then the key, so Write() binds them alike. With two
    // converter columns these are ?1 and ?2, UpdateDT is ?3, ClientModify ?4 and the key ?5.
    QString sql;
    if (AInsert) {
        names << QStringLiteral("UpdateDT") << QStringLiteral("ClientModify") << FKeyColumn;
        QStringList params;
        for (qsizetype i = 0; i < names.size(); ++i)
            params << QLatin1Char('?') + QString::number(i + 1);
        sql = QStringLiteral("INSERT INTO ") + FTable + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
              QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')');
    } else {
        names << QStringLiteral("UpdateDT") << QStringLiteral("ClientModify");
        QStringList sets;
        for (qsizetype i = 0; i < names.size(); ++i)
            sets << names[i] + QStringLiteral(" = ?") + QString::number(i + 1);
        sql = QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
              QStringLiteral(" WHERE ") + FKeyColumn + QStringLiteral(" = ?") + QString::number(names.size() + 1);
    }
    // Copies the names, since FNames points into the caller's buffers and the shape outlives them.
    std::vector<QString> shapeNames;
    for (const QString* name : FNames)
        shapeNames.push_back(*name);
    FShapes.push_back({AInsert, std::move(shapeNames), std::make_unique<Platform::TSqlStatement>(FDb.Prepare(sql))});
    FLastShape = FShapes.size() - 1;
    return *FShapes.back().Statement;
}

// A key that occurs twice in the source is inserted the first time and updated the second, because
// the first write leaves it in FKeys.
bool TAccessTarget::Write(const QString& AKey, const TAccessValues& ANamed, const TAccessValues& ANewRow)
{
    static const QString UpdateDT = QStringLiteral("UpdateDT");
    static const QString ClientModify = QStringLiteral("ClientModify");
    // One look-up: the key goes into the set now, and out again when its
    // row is not written.
    const qsizetype known = FKeys.size();
    FKeys.insert(AKey);
    const bool insert = FKeys.size() != known;
    // If preparing, binding or running throws, a key added by this call is taken out again.
    // Otherwise a later write of it would choose UPDATE and match no row. A key that was known
    // before stays.
    struct TUndo {
        QSet<QString>& Keys;
        const QString& Key;
        bool Armed;
        ~TUndo()
        {
            if (Armed)
                Keys.remove(Key);
        }
    } undo{FKeys, AKey, insert};
    // The stamp always, and on a new row the key, are the writer's own.
    auto own = [this, insert](const QString& AName) {
        return AName == UpdateDT || AName == ClientModify || (insert && AName == FKeyColumn);
    };
    // Parallel lists: FValues[i] is the entry whose name is FNames[i]. Both point into ANamed and
    // ANewRow and are meaningful only during this call.
    FNames.clear();
    FValues.clear();
    ANamed.ForEach([&](const TAccessValues::TEntry& AEntry) {
        if (!own(AEntry.Name)) {
            FNames.push_back(&AEntry.Name);
            FValues.push_back(&AEntry);
        }
    });
    // A named column wins over the new-row one.
    if (insert)
        ANewRow.ForEach([&](const TAccessValues::TEntry& AEntry) {
            if (!own(AEntry.Name) && !ANamed.contains(AEntry.Name)) {
                FNames.push_back(&AEntry.Name);
                FValues.push_back(&AEntry);
            }
        });
    Platform::TSqlStatement& st = Statement(insert);
    // Every bind and the run take the connection's mutex: once per row.
    const Platform::TSqlConnectionLock lock(st);
    int index = 1;
    // The bytes outlive the run, and every parameter is bound for each row.
    for (const TAccessValues::TEntry* entry : FValues) {
        if (entry->IsUtf8)
            st.BindTextBytesNoCopy(index++, entry->Utf8);
        else
            st.Bind(index++, entry->Value);
    }
    // These binds must keep the order in which Statement() appends the stamp and the key.
    st.BindInt64(index++, FNow);
    st.BindInt64(index++, 1);
    st.BindText(index, AKey);
    st.Execute();
    undo.Armed = false;
    // Raised once per target and only after a row was really written, so an import without rows
    // does not signal a change.
    if (!FMarked) {
        MarkClientDataChange();
        FMarked = true;
    }
    return insert;
}

// A QVariantMap iterates in key order, so equal sets of columns produce the same shape whatever
// order the caller filled them in.
bool TAccessTarget::Write(const QString& AKey, const QVariantMap& ANamed, const QVariantMap& ANewRow)
{
    TAccessValues named;
    TAccessValues newRow;
    for (auto it = ANamed.begin(); it != ANamed.end(); ++it)
        named[it.key()] = it.value();
    for (auto it = ANewRow.begin(); it != ANewRow.end(); ++it)
        newRow[it.key()] = it.value();
    return Write(AKey, named, newRow);
}

// --------------------------------------------------------- TAccessOrderIndex

TAccessOrderIndex::TAccessOrderIndex(TDMSQLite& ADb) : FDb(ADb) {}

// The first call for a parent returns what GetMaxOrderIndex() gives, and later calls count up from
// it: 7, then 8, then 9. Rows stored under the parent by other means after that first call are not
// noticed.
int TAccessOrderIndex::Next(const QString& AParentID)
{
    const QString parent = AParentID.trimmed().isEmpty() ? QString() : AParentID;
    auto it = FNext.find(parent);
    if (it == FNext.end())
        it = FNext.insert(parent, TSQLiteTask(&FDb).GetMaxOrderIndex(parent));
    return it.value()++;
}
