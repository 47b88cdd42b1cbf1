#pragma once
// The tables of an older version's data file, as every legacy importer reads
// them: the user tables, their columns with the kind of value each holds,
// and a cursor over a table's rows.
//
// - Sources: TLegacyMemDb (tests), TLegacyStreamDb (the rows the reader
//   process sends for one file) and TLegacyStage (the staged copy that the
//   importers read).
// - Column and table names compare without regard to ASCII case, as Jet's
//   do; the names are kept as stored.
// - Values are typed: a Jet Byte, Integer and Long are Integer; Single and
//   Double are Double; Currency is exact, in 1/10,000 units; a date-time is
//   the stored OLE day count; Text and Memo are Text; OLE and Binary are
//   Binary; a replication ID is Guid, its text in braces.
// - A missing table or column raises TLegacyError naming it.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

enum class TLegacyKind : int {
    Null = 0,
    Integer = 1,
    Boolean = 2,
    Double = 3,
    Currency = 4,
    DateTime = 5,
    Text = 6,
    Binary = 7,
    Guid = 8,
};

// The name of a kind ("Text", "DateTime"...), for messages.
QString LegacyKindName(TLegacyKind AKind);

class TLegacyError : public std::runtime_error {
public:
    explicit TLegacyError(const QString& AMessage)
        : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}
    QString Message() const { return FMessage; }
private:
    QString FMessage;
};

struct TLegacyValue {
    TLegacyKind Kind = TLegacyKind::Null;
    // Integer, Boolean (0 or 1) and Currency (1/10,000 units).
    qint64 Int = 0;
    // Double, and DateTime (OLE days since 1899-12-30).
    double Real = 0.0;
    // Text and Guid.
    QString Str;
    // Binary.
    QByteArray Bytes;

    static TLegacyValue MakeNull() { return {}; }
    static TLegacyValue MakeInteger(qint64 AValue);
    static TLegacyValue MakeBoolean(bool AValue);
    static TLegacyValue MakeDouble(double AValue);
    static TLegacyValue MakeCurrency(qint64 ATenThousandths);
    static TLegacyValue MakeDateTime(double AOleDays);
    static TLegacyValue MakeText(const QString& AValue);
    static TLegacyValue MakeBinary(const QByteArray& AValue);
    static TLegacyValue MakeGuid(const QString& AValue);

    // The value of a column of kind AKind from a QVariant: an invalid
    // QVariant is NULL; numbers, texts and byte arrays convert to the kind
    // (a currency from a double is rounded to 1/10,000). Raises
    // TLegacyError when the value does not convert.
    static TLegacyValue FromVariant(TLegacyKind AKind, const QVariant& AValue);

    bool IsNull() const { return Kind == TLegacyKind::Null; }
    // Text as an importer reads a field's text: the text of Text and Guid,
    // the number of a number, "" for NULL.
    QString AsText() const;
    // Integer of Integer, Boolean and a whole Double; 0 otherwise.
    qint64 AsInteger() const;
    // True for a Yes/No or number that is not 0.
    bool AsBoolean() const;

    bool operator==(const TLegacyValue& AOther) const;
};

struct TLegacyColumn {
    QString Name;
    TLegacyKind Kind = TLegacyKind::Text;
    bool operator==(const TLegacyColumn&) const = default;
};
using TLegacyColumns = std::vector<TLegacyColumn>;

// The position of a column by name (ASCII case ignored), or -1.
int LegacyColumnIndex(const TLegacyColumns& AColumns, const QString& AName);
// Whether two names of tables or columns are the same to Jet.
bool LegacyNameEquals(const QString& A, const QString& B);

// The rows of one table, from the first. Value() reads the current row,
// which stays valid until the next call of Next().
class ILegacyCursor {
public:
    virtual ~ILegacyCursor() = default;
    // Moves to the next row; false after the last one. Raises TLegacyError
    // when the source fails on the way.
    virtual bool Next() = 0;
    virtual const TLegacyValue& Value(int AColumn) const = 0;
    // The kind of the current row's value (Null for NULL).
    virtual TLegacyKind KindOf(int AColumn) const { return Value(AColumn).Kind; }
    // A Text or Guid value of the current row as UTF-8, when the source
    // holds it so (valid until Next()); nothing for other kinds and
    // sources, which are read through Value(). A copy of the text then needs
    // no conversion to QString and back.
    virtual std::optional<QByteArrayView> Utf8(int AColumn) const
    {
        (void)AColumn;
        return std::nullopt;
    }
};

class ILegacyDb {
public:
    virtual ~ILegacyDb() = default;
    // The user tables (no system table), in the source's order.
    virtual QStringList TableNames() = 0;
    bool HasTable(const QString& ATable);
    // The columns of a table in their stored order.
    virtual TLegacyColumns Columns(const QString& ATable) = 0;
    // A cursor before the first row of the table.
    virtual std::unique_ptr<ILegacyCursor> OpenTable(const QString& ATable) = 0;
};

// The stored time of an old date-time: the whole seconds from 1970-01-01
// 00:00:00, negative before 1970. Valid only for a date-time (or a number)
// above 0, i.e. after 1899-12-30 00:00; NULL, 0 and negative values give
// nothing. The OLE day count is first rounded to the millisecond, so that a
// moment stored a fraction of a microsecond short of a whole second (as
// doubles store most) keeps that second; the fraction of a second is then
// cut off toward zero.
std::optional<qint64> LegacyDateToSeconds(const TLegacyValue& AValue);
