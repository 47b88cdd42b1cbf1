#pragma once
// A real daymark-server on loopback with one registered account, and
// program folders for it.
#include "CloudServerProcess.h"
#include "SyncTestSupport.h"
#include "sync/CloudSync.Run.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace SyncTest {

class TSyncServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A prepared folder under the test's temporary folder with the account.
    TSyncFolder& Folder(const QString& AName);
    TCloudSyncRunSettings Settings(TSyncFolder& AFolder, int APort = 0) const;
    // Opens a database file of a folder.
    std::unique_ptr<Platform::TSqlDatabase> Open(TSyncFolder& AFolder, TCloudSyncDatabase ADatabase) const;

    // A run of a folder in this process, with what it reported.
    struct TRecord {
        std::mutex Lock;
        QStringList Log;
        std::vector<std::pair<int, int>> Progress;
    };
    TCloudSyncResult RunIn(TSyncFolder& AFolder, const TCloudSyncRunSettings& ASettings,
                           TRecord* ARecord = nullptr,
                           const std::function<void(TCloudSyncRun&)>& AWire = {});

    QTemporaryDir FDir;
    std::unique_ptr<TestSupport::CloudServerProcess> FServer;
    QString FUser = QStringLiteral("同步用户");
    QString FDigest;
    std::map<QString, std::unique_ptr<TSyncFolder>> FFolders;
};

} // namespace SyncTest
