#pragma once
// Shared pieces of the legacy tests: the stage key, the fixture folder,
// reading a whole table and checksums of files.
#include "legacy/LegacyDb.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <vector>

namespace LegacyTest {

inline const QByteArray StageKey = QByteArrayLiteral("legacy-test-key");

inline QString Fixture(const char* AName)
{
    return QStringLiteral(DAYMARK_LEGACY_FIXTURES "/") + QLatin1String(AName);
}

using TRows = std::vector<std::vector<TLegacyValue>>;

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
