/*
 * Gives the legacy importers one typed value and the rules for reading it. The Make functions set
 * a kind and the one field that belongs to it; the As functions and the comparison look at the
 * kind first to know which field counts. FromVariant routes a loosely typed value through the same
 * Make functions. Names are matched by LegacyNameEquals, on which the column and table look-ups
 * are built, and LegacyDateToSeconds turns day counts into Unix seconds.
 */
#include "legacy/LegacyDb.h"

#include <cmath>

// The switch has no default, so a compiler can warn when a new kind is not handled; a number
// outside the enum falls through to "Unknown".
QString LegacyKindName(TLegacyKind AKind)
{
    switch (AKind) {
    case TLegacyKind::Null: return QStringLiteral("Null");
    case TLegacyKind::Integer: return QStringLiteral("Integer");
    case TLegacyKind::Boolean: return QStringLiteral("Boolean");
    case TLegacyKind::Double: return QStringLiteral("Double");
    case TLegacyKind::Currency: return QStringLiteral("Currency");
    case TLegacyKind::DateTime: return QStringLiteral("DateTime");
    case TLegacyKind::Text: return QStringLiteral("Text");
    case TLegacyKind::Binary: return QStringLiteral("Binary");
    case TLegacyKind::Guid: return QStringLiteral("Guid");
    }
    return QStringLiteral("Unknown");
}

TLegacyValue TLegacyValue::MakeInteger(qint64 AValue)
{
    TLegacyValue v;
    v.Kind = TLegacyKind::Integer;
    v.Int = AValue;
    return v;
}

TLegacyValue TLegacyValue::MakeBoolean(bool AValue)
{
    TLegacyValue v;
    v.Kind = TLegacyKind::Boolean;
    // Stored as exactly 0 or 1, so two true values compare equal by Int.
    v.Int = AValue ? 1 : 0;
    return v;
}

TLegacyValue TLegacyValue::MakeDouble(double AValue)
{
    TLegacyValue v;
    v.Kind = TLegacyKind::Double;
    v.Real = AValue;
    return v;
}

// Takes units already scaled: 12.5 is passed as 125000.
TLegacyValue TLegacyValue::MakeCurrency(qint64 ATenThousandths)
{
    TLegacyValue v;
    v.Kind = TLegacyKind::Currency;
    v.Int = ATenThousandths;
    return v;
}

// The day count keeps the time of day as its fraction: 25569.5 is noon on 1970-01-01.
TLegacyValue TLegacyValue::MakeDateTime(double AOleDays)
{
    TLegacyValue v;
    v.Kind = TLegacyKind::DateTime;
    v.Real = AOleDays;
    return v;
}

TLegacyValue TLegacyValue::MakeText(const QString& AValue)
{
    TLegacyValue v;
    v.Kind = TLegacyKind::Text;
    v.Str = AValue;
    return v;
}

TLegacyValue TLegacyValue::MakeBinary(const QByteArray& AValue)
{
    TLegacyValue v;
    v.Kind = TLegacyKind::Binary;
    v.Bytes = AValue;
    return v;
}

// Shares Str with Text; the kind alone keeps a Guid and a Text of the same characters apart.
TLegacyValue TLegacyValue::MakeGuid(const QString& AValue)
{
    TLegacyValue v;
    v.Kind = TLegacyKind::Guid;
    v.Str = AValue;
    return v;
}

TLegacyValue TLegacyValue::FromVariant(TLegacyKind AKind, const QVariant& AValue)
{
    if (!AValue.isValid() || AValue.isNull() || AKind == TLegacyKind::Null)
        return {};
    // Cleared by a conversion that reports failure. Boolean, Binary and Guid report none, so they
    // do not raise an error here.
    bool ok = true;
    TLegacyValue v;
    switch (AKind) {
    case TLegacyKind::Null:
        break;
    case TLegacyKind::Integer:
        v = MakeInteger(AValue.toLongLong(&ok));
        break;
    case TLegacyKind::Boolean:
        v = MakeBoolean(AValue.toBool());
        break;
    case TLegacyKind::Double:
        v = MakeDouble(AValue.toDouble(&ok));
        break;
    case TLegacyKind::Currency:
        // Rounded, not cut, so that a product a hair below a whole unit is not one unit short:
        // 0.1234 gives 1234.
        v = MakeCurrency(std::llround(AValue.toDouble(&ok) * 10000.0));
        break;
    case TLegacyKind::DateTime:
        v = MakeDateTime(AValue.toDouble(&ok));
        break;
    case TLegacyKind::Text:
        ok = AValue.canConvert<QString>();
        v = MakeText(AValue.toString());
        break;
    case TLegacyKind::Binary:
        v = MakeBinary(AValue.toByteArray());
        break;
    case TLegacyKind::Guid:
        v = MakeGuid(AValue.toString());
        break;
    }
    // One test for all kinds; the value made from a failed conversion is dropped with the throw.
    if (!ok)
        throw TLegacyError(QStringLiteral("\"%1\" is not a value of kind %2").arg(AValue.toString(), LegacyKindName(AKind)));
    return v;
}

QString TLegacyValue::AsText() const
{
    switch (Kind) {
    case TLegacyKind::Null: return {};
    case TLegacyKind::Integer:
    case TLegacyKind::Boolean: return QString::number(Int);
    case TLegacyKind::Double:
    // 17 significant digits are enough to get the same double back, at the price of texts like
    // 0.10000000000000001 for 0.1.
    case TLegacyKind::DateTime: return QString::number(Real, 'g', 17);
    case TLegacyKind::Currency: {
        const qint64 whole = Int / 10000;
        const qint64 part = std::llabs(Int % 10000);
        // The whole part carries the minus sign unless it is 0. So -12345 gives "-1.2345" by
        // itself, while -5000 has the whole part 0 and needs the sign added for "-0.5000".
        const QString sign = (Int < 0 && whole == 0) ? QStringLiteral("-") : QString();
        return sign + QString::number(whole) + QLatin1Char('.') + QStringLiteral("%1").arg(part, 4, 10, QLatin1Char('0'));
    }
    case TLegacyKind::Text:
    case TLegacyKind::Guid: return Str;
    case TLegacyKind::Binary: return QString::fromUtf8(Bytes);
    }
    return {};
}

qint64 TLegacyValue::AsInteger() const
{
    switch (Kind) {
    case TLegacyKind::Integer:
    case TLegacyKind::Boolean: return Int;
    case TLegacyKind::Double:
        // The bound lies below the largest qint64, as casting a double outside the range is
        // undefined; NaN and infinity are kept out too. The cast drops the fraction: 2.9 gives 2,
        // -2.9 gives -2.
        return std::isfinite(Real) && std::fabs(Real) < 9.0e18 ? static_cast<qint64>(Real) : 0;
    // Text that is no whole number gives 0, the same as a real zero.
    case TLegacyKind::Text: return Str.trimmed().toLongLong();
    default: return 0;
    }
}

bool TLegacyValue::AsBoolean() const
{
    switch (Kind) {
    case TLegacyKind::Integer:
    case TLegacyKind::Boolean:
    case TLegacyKind::Currency: return Int != 0;
    case TLegacyKind::Double:
    case TLegacyKind::DateTime: return Real != 0.0;
    // Text is not interpreted: even "1" is false.
    default: return false;
    }
}

// The kind is part of the value: Integer 1 and Boolean 1 are not equal.
bool TLegacyValue::operator==(const TLegacyValue& AOther) const
{
    if (Kind != AOther.Kind)
        return false;
    switch (Kind) {
    case TLegacyKind::Null: return true;
    case TLegacyKind::Integer:
    case TLegacyKind::Boolean:
    case TLegacyKind::Currency: return Int == AOther.Int;
    case TLegacyKind::Double:
    // NaN is unequal to itself in C++; here two NaNs count as equal, so a copied row still matches
    // its source.
    case TLegacyKind::DateTime: return Real == AOther.Real || (std::isnan(Real) && std::isnan(AOther.Real));
    case TLegacyKind::Text:
    case TLegacyKind::Guid: return Str == AOther.Str;
    case TLegacyKind::Binary: return Bytes == AOther.Bytes;
    }
    return false;
}

// Folds a to z by subtracting 32 and compares everything else exactly, so "É" and "é" differ.
// Folding keeps the length, so the size test may come first, and it also keeps B.at(i) in range.
bool LegacyNameEquals(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A.at(i).unicode();
        char16_t b = B.at(i).unicode();
        if (a >= u'a' && a <= u'z')
            a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z')
            b = static_cast<char16_t>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// The first match wins if two names differ in case alone.
int LegacyColumnIndex(const TLegacyColumns& AColumns, const QString& AName)
{
    for (size_t i = 0; i < AColumns.size(); ++i)
        if (LegacyNameEquals(AColumns[i].Name, AName))
            return static_cast<int>(i);
    return -1;
}

bool ILegacyDb::HasTable(const QString& ATable)
{
    for (const QString& name : TableNames())
        if (LegacyNameEquals(name, ATable))
            return true;
    return false;
}

std::optional<qint64> LegacyDateToSeconds(const TLegacyValue& AValue)
{
    double days = 0.0;
    switch (AValue.Kind) {
    case TLegacyKind::DateTime:
    case TLegacyKind::Double:
        days = AValue.Real;
        break;
    case TLegacyKind::Integer:
    case TLegacyKind::Currency:
        // Currency is scaled back to days: 255695000 units are 25569.5 days.
        days = AValue.Kind == TLegacyKind::Currency ? AValue.Int / 10000.0 : static_cast<double>(AValue.Int);
        break;
    default:
        return std::nullopt;
    }
    // Jet keeps dates from 100 to 9999; beyond that a value is no date.
    if (!std::isfinite(days) || days <= 0.0 || days > 2958466.0)
        return std::nullopt;
    constexpr qint64 MsPerDay = 86400000;
    constexpr qint64 UnixEpochDays = 25569; // 1970-01-01 as OLE days
    // Within the range tested above the milliseconds stay near 2.6e14, which a double holds
    // exactly and a qint64 easily. For example, 25570.5 days leave 1.5 days after the epoch:
    // 129,600,000 ms, so 129,600 seconds.
    const qint64 ms = std::llround(days * static_cast<double>(MsPerDay)) - UnixEpochDays * MsPerDay;
    return ms / 1000; // cut toward zero: the magnitude loses its fraction
}
