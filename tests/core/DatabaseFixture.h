#pragma once
// Encrypted test databases made on the fly, and a replaceable adapter.
#include "core/DataMgr.DMSQLite.h"
#include "platform/NetworkAdapter.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QTemporaryDir>

namespace DatabaseFixture {

// Creates an encrypted database at path from a DDL script (with the
// program's database key unless another key is given).
inline void CreateDatabase(const QString& path, const QString& ddl, const QByteArray& key = TDMSQLite::DatabaseKey())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Platform::TSqlDatabase db;
    db.Open(path, key, /*create=*/true);
    if (!ddl.isEmpty())
        db.ExecScript(ddl);
}

class TFakeAdapters : public Platform::INetworkAdapters {
public:
    explicit TFakeAdapters(QByteArray address = QByteArray::fromHex("0a1b2c3d4e5f")) : Address(std::move(address))
    {
        Platform::SetNetworkAdapters(this);
    }
    ~TFakeAdapters() override { Platform::SetNetworkAdapters(nullptr); }
    QByteArray HardwareAddress(int adapterNumber) const override { return adapterNumber == 0 ? Address : QByteArray(); }
    QByteArray Address;
};

} // namespace DatabaseFixture
