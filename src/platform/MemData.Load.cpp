#include "platform/MemData.Internal.h"

#include "platform/SqlCipher.h"

#include <cmath>

using namespace MemDataInternal;

namespace {

// Stored seconds that a date can hold: the years 1 to 9999, as SQLite's own
// date functions.
constexpr qint64 MinStoredSeconds = -62135596800LL;   // 0001-01-01 00:00:00
constexpr qint64 MaxStoredSeconds = 253402300799LL;   // 9999-12-31 23:59:59
constexpr qint64 MsPerDay = 86400000LL;


qint64 FloorToDay(qint64 ms)
{
    qint64 rest = ms % MsPerDay;
    if (rest < 0)
        rest += MsPerDay;
    return ms - rest;
}

} // namespace

// ---------------------------------------------------------------------------
// Bulk load

void TMemData::SetLoadedText(int slot, int fieldIndex, const QString& text)
{
    CheckMayChange("set a loaded value");
    CheckActive();
    if (!IsLiveSlot(slot))
        throw EMemDataError("No row at that slot");
    const TMemField* field = Fields().at(size_t(fieldIndex));
    TMemColumn& column = FColumns[size_t(fieldIndex)];
    if (column.Storage != TMemColumn::Text || field->FSize > 0)
        throw EMemDataError("A loaded value can be set in unsized text fields only");
    if (FKeyFunc || std::find(FKeyFields.begin(), FKeyFields.end(), fieldIndex) != FKeyFields.end())
        throw EMemDataError("A field of the key cannot be set in place");
    column.Texts[slot] = text;
    SetNull(slot, fieldIndex, text.isNull());
}

int TMemData::LoadFromStatement(Platform::TSqlStatement& statement)
{
    using Platform::TSqlStatement;
    CheckMayChange("load");
    CheckActive();
    Cancel();
    // What to do with each column that has a field, decided once.
    enum TKind { Text, SizedText, Integer, Int32, Int16, Boolean, DateTime, Date, Real, Blob };
    struct TPlan {
        int Column;
        int Field;
        TKind Kind;
        int Size;
        TMemColumn* Col;
    };
    std::vector<TPlan> plan;
    for (int i = 0; i < statement.ColumnCount(); ++i) {
        const TMemField* field = FindField(statement.ColumnName(i));
        if (!field)
            continue;
        TKind kind = Integer;
        switch (field->FType) {
        case ftString:
        case ftWideString: kind = field->FSize > 0 ? SizedText : Text; break;
        case ftMemo:
        case ftWideMemo: kind = Text; break;
        case ftSmallint: kind = Int16; break;
        case ftInteger: kind = Int32; break;
        case ftLargeint: kind = Integer; break;
        case ftBoolean: kind = Boolean; break;
        case ftDateTime: kind = DateTime; break;
        case ftDate: kind = Date; break;
        case ftFloat:
        case ftCurrency: kind = Real; break;
        case ftBlob: kind = Blob; break;
        }
        plan.push_back({i, field->Index(), kind, field->FSize, &FColumns[size_t(field->Index())]});
    }

    // A value of an unusual storage class: converted as SetValue would, a
    // number into a date-time field as stored seconds; what does not
    // convert stays NULL.
    auto convert = [&](const TPlan& p, int slot, int storage) {
        const QVariant raw = statement.ColumnValue(p.Column);
        if ((p.Kind == DateTime || p.Kind == Date) && storage != TSqlStatement::SqlBlob) {
            bool isNumber = false;
            const double seconds = raw.toString().trimmed().toDouble(&isNumber);
            if (isNumber) {
                if (!(seconds >= double(MinStoredSeconds) && seconds <= double(MaxStoredSeconds)))
                    return;
                const qint64 ms = qint64(std::trunc(seconds)) * 1000;
                p.Col->Ints[slot] = p.Kind == Date ? FloorToDay(ms) : ms;
                SetNull(slot, p.Field, false);
                return;
            }
        }
        try {
            StoreCell(slot, p.Field, FFieldList[size_t(p.Field)]->Convert(raw));
        } catch (const std::invalid_argument&) {
        }
    };

    TMemDataUpdateGuard bracket(*this);
    std::vector<int> loaded;
    const bool wasEmpty = FRoot == TRowOrder::Nil;
    auto link = [&]() {
        if (HasKey()) {
            // One pass in storage order over rows still hot, into a table
            // sized once.
            if (size_t(FKeyCount + int(loaded.size())) * 2 > FKeyTable.size())
                KeyGrow(int(loaded.size()));
            for (const int slot : loaded)
                KeyInsert(slot);
        }
        if (wasEmpty && FRoot == TRowOrder::Nil) {
            FRoot = FOrder.Build(loaded.data(), int(loaded.size()));
        } else {
            for (const int slot : loaded)
                FOrder.InsertBefore(FRoot, TRowOrder::Nil, slot, true);
        }
        for (const int slot : loaded)
            NotifyInserted(slot);
        if (FCurrent == TRowOrder::Nil && FRoot != TRowOrder::Nil) {
            FCurrent = FOrder.First(FRoot);
            FBof = true;
            FEof = false;
        }
    };
    try {
        while (statement.Step()) {
            const bool reuse = !FFreeSlots.empty();
            const int slot = AllocateSlot();
            if (reuse) {
                for (int f = 0; f < FieldCount(); ++f)
                    ClearCell(slot, f);
            }
            loaded.push_back(slot);
            FRecords[slot].Bookmark = NewBookmark(slot);
            // The row's NULL mask is written once at the end; fields of a
            // second group of 64 (rare) through SetNull.
            quint64 mask = ~quint64(0);
            for (const TPlan& p : plan) {
                const quint64 bit = p.Field < 64 ? p.Col->NullBit : 0;
                TMemColumn& c = *p.Col;
                if (p.Kind == Text || p.Kind == SizedText) {
                    // SQLite's text of the value; a null QString only for
                    // NULL, so no separate look at the storage class.
                    QString text = statement.ColumnText(p.Column);
                    if (text.isNull())
                        continue;
                    if (p.Kind == SizedText)
                        Truncate(text, p.Size);
                    c.Texts[slot] = std::move(text);
                    mask &= ~bit;
                    if (!bit)
                        SetNull(slot, p.Field, false);
                    continue;
                }
                if (p.Kind == Integer || p.Kind == Int32 || p.Kind == Int16 || p.Kind == Boolean) {
                    // SQLite's integer of the value. NULL reads as 0 too, so
                    // only a 0 needs the storage class (one call per cell
                    // less, on a connection that locks at every call).
                    qint64 v = statement.ColumnInt64(p.Column);
                    if (v != 0) {
                        if (p.Kind == Boolean)
                            v = 1;
                        else if ((p.Kind == Int16 && (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max()))
                                 || (p.Kind == Int32 && (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())))
                            continue;
                        c.Ints[slot] = v;
                        mask &= ~bit;
                        if (!bit)
                            SetNull(slot, p.Field, false);
                        continue;
                    }
                }
                const int storage = statement.ColumnType(p.Column);
                if (storage == TSqlStatement::SqlNull)
                    continue;
                if (p.Kind == Blob) {
                    c.Blobs[slot] = statement.ColumnBlob(p.Column);
                    mask &= ~bit;
                    if (!bit)
                        SetNull(slot, p.Field, false);
                    continue;
                }
                if (p.Kind == Real && (storage == TSqlStatement::SqlFloat || storage == TSqlStatement::SqlInteger)) {
                    c.Reals[slot] = statement.ColumnDouble(p.Column);
                    mask &= ~bit;
                    if (!bit)
                        SetNull(slot, p.Field, false);
                    continue;
                }
                if (storage != TSqlStatement::SqlInteger || p.Kind == Real) {
                    convert(p, slot, storage);
                    continue;
                }
                qint64 v = statement.ColumnInt64(p.Column);
                switch (p.Kind) {
                case DateTime:
                case Date:
                    // Stored seconds of wall-clock time.
                    if (v < MinStoredSeconds || v > MaxStoredSeconds)
                        continue;
                    v *= 1000;
                    if (p.Kind == Date)
                        v = FloorToDay(v);
                    break;
                case Boolean: v = v != 0; break;
                case Int16:
                    if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
                        continue;
                    break;
                case Int32:
                    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                        continue;
                    break;
                default: break;
                }
                c.Ints[slot] = v;
                mask &= ~bit;
                if (!bit)
                    SetNull(slot, p.Field, false);
            }
            // convert() may have stored a value through StoreCell, which
            // keeps the mask itself: keep its cleared bits.
            FRecords[slot].NullMask &= mask;
        }
    } catch (...) {
        link();
        throw;
    }
    link();
    return int(loaded.size());
}

