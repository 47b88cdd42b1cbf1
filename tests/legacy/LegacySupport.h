/*
 * Gives the tests ways to compare whole databases and files. Rows drains a cursor into memory, so
 * two sources can be compared with ==. CrossCheck sets the same rows against JSON printed by a
 * separate node process, going from table names to columns to row counts to values, so that each
 * step makes the indexing of the next one valid. The build must define DAYMARK_LEGACY_FIXTURES and
 * DAYMARK_LEGACY_CROSSCHECK_DIR as string literals.
 */
#pragma once
// Shared pieces of the legacy tests: the stage key, the fixture folder,
// reading a whole table and checksums of files.
#include "legacy/LegacyDb.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <vector>

namespace LegacyTest {

inline const QByteArray StageKey = QByteArrayLiteral("legacy-test-key");

// The macro is joined to "/" at compile time, so it has to be a literal and not a variable.
inline QString Fixture(const char* AName)
{
    return QStringLiteral(DAYMARK_LEGACY_FIXTURES "/") + QLatin1String(AName);
}

using TRows = std::vector<std::vector<TLegacyValue>>;

// Takes the width from Columns, since a cursor is only asked for values by index. Each value is
// copied, so the result outlives the cursor; an exception from Next passes through and the rows
// read so far are lost.
inline TRows Rows(ILegacyDb& ADb, const QString& ATable)
{
    TRows rows;
    const int count = static_cast<int>(ADb.Columns(ATable).size());
    auto cursor = ADb.OpenTable(ATable);
    while (cursor->Next()) {
        std::vector<TLegacyValue> row;
        for (int i = 0; i < count; ++i)
            row.push_back(cursor->Value(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

// An empty result means the file could not be opened; a real SHA-256 has 32 bytes, even for an
// empty file.
inline QByteArray Checksum(const QString& AFile)
{
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

} // namespace LegacyTest

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cmath>

namespace LegacyTest {

// Reads a written file with the independent reader (tests/legacy/crosscheck,
// mdb-reader run by nodejs) and compares every table, column name and value
// with what the stage holds. Returns a description of the first difference,
// "" when all agree, or "skip: ..." when node or the module is missing.
inline QString CrossCheck(const QString& AFile, ILegacyDb& AStaged)
{
    const QString dir = QStringLiteral(DAYMARK_LEGACY_CROSSCHECK_DIR);
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(dir + QStringLiteral("/node_modules/mdb-reader")))
        return QStringLiteral("skip: run \"npm ci --prefix tests/legacy/crosscheck\" (nodejs, npm)");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes node's local time UTC, so that dates do not shift with the zone of the machine; the
    // DateTime case below counts from the UTC epoch.
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(env);
    process.start(node, {dir + QStringLiteral("/crosscheck.mjs"), AFile});
    // Waits up to 120000 ms, two minutes. A process that never started or ran out of time ends
    // here as well, before its exit code is looked at.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QStringLiteral("mdb-reader failed: ") + QString::fromUtf8(process.readAllStandardError());
    // Output that is no JSON array turns into an empty one and shows up as a difference in tables
    // if the stage has any.
    const QJsonArray tables = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QStringList names;
    for (const QJsonValue& t : tables)
        names << t.toObject().value(QStringLiteral("name")).toString();
    // Compares lists, so order and letter case count as well as the names.
    if (names != AStaged.TableNames())
        return QStringLiteral("tables differ: %1 / %2").arg(names.join(QLatin1Char(',')), AStaged.TableNames().join(QLatin1Char(',')));
    for (const QJsonValue& t : tables) {
        const QJsonObject table = t.toObject();
        const QString name = table.value(QStringLiteral("name")).toString();
        const TLegacyColumns columns = AStaged.Columns(name);
        const QJsonArray jsonColumns = table.value(QStringLiteral("columns")).toArray();
        if (jsonColumns.size() != static_cast<qsizetype>(columns.size()))
            return QStringLiteral("%1: column count differs").arg(name);
        for (qsizetype c = 0; c < jsonColumns.size(); ++c)
            if (jsonColumns.at(c).toObject().value(QStringLiteral("name")).toString() != columns[static_cast<size_t>(c)].Name)
                return QStringLiteral("%1: column %2 differs").arg(name).arg(c);
        const TRows rows = Rows(AStaged, name);
        const QJsonArray jsonRows = table.value(QStringLiteral("rows")).toArray();
        if (jsonRows.size() != static_cast<qsizetype>(rows.size()))
            return QStringLiteral("%1: %2 rows against %3").arg(name).arg(jsonRows.size()).arg(rows.size());
        for (qsizetype r = 0; r < jsonRows.size(); ++r) {
            const QJsonArray row = jsonRows.at(r).toArray();
            for (qsizetype c = 0; c < row.size(); ++c) {
                const QJsonValue j = row.at(c);
                const TLegacyValue& v = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
                bool same = false;
                // The staged value's kind decides which JSON type is accepted; a value of the
                // wrong type leaves same false even if it would convert.
                switch (v.Kind) {
                case TLegacyKind::Null: same = j.isNull(); break;
                case TLegacyKind::Boolean: same = j.isBool() && j.toBool() == (v.Int != 0); break;
                case TLegacyKind::Integer: same = j.isDouble() && j.toDouble() == static_cast<double>(v.Int); break;
                case TLegacyKind::Double: same = j.isDouble() && j.toDouble() == v.Real; break;
                // Currency travels as text, so its decimals are not put through a JSON double.
                case TLegacyKind::Currency: same = j.isString() && j.toString() == v.AsText(); break;
                case TLegacyKind::Text:
                case TLegacyKind::Guid: same = j.isString() && j.toString() == v.Str; break;
                // Turns days into milliseconds since 1970, where 25569 is the day number of
                // 1970-01-01: 44532.5 gives 18963.5 days, or 1638446400000 ms. One millisecond of
                // difference is allowed because a fraction of a day is seldom exact in a double.
                case TLegacyKind::DateTime:
                    same = j.isObject() &&
                           std::fabs(j.toObject().value(QStringLiteral("date")).toDouble() - std::round((v.Real - 25569.0) * 86400000.0)) <= 1.0;
                    break;
                // Only the digest is compared, as lower-case hex, which is what toHex writes.
                case TLegacyKind::Binary:
                    same = j.isObject() && j.toObject().value(QStringLiteral("sha256")).toString() ==
                                               QString::fromLatin1(QCryptographicHash::hash(v.Bytes, QCryptographicHash::Sha256).toHex());
                    break;
                }
                // The JSON value is wrapped in an array because QJsonDocument takes only an array
                // or an object; both sides are cut to 80 characters to keep the message short.
                if (!same)
                    return QStringLiteral("%1 row %2 column %3: mdb-reader gives %4, the stage %5")
                        .arg(name).arg(r).arg(c)
                        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{j}).toJson(QJsonDocument::Compact)).left(80), v.AsText().left(80));
            }
        }
    }
    return {};
}

} // namespace LegacyTest
