#pragma once
// An account's task and attachment databases made for one test: copies of
// the shipped empty ones, upgraded, with a fixed clock and a data centre
// whose local-change flag the tests read. The task store and contact store
// fixtures build on it and add their own seeding and reading; each test
// program fixes its own "now". A kill test forks its children through
// RunChild or ForkChild, which let the centre's daemon thread go for the
// fork.
//
// Header only: it needs the core layer, which the test library itself does
// not link.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "platform/Clock.h"

#include "DaemonPause.h"
#include "FakeAdapters.h"
#include "StatementKill.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace TestSupport {

class TAccountDbTest : public ::testing::Test {
protected:
    explicit TAccountDbTest(const QDateTime& now) : FClock(now) {}

    void SetUp() override
    {
        ASSERT_FALSE(ShippedDir().isEmpty()) << "DAYMARK_SHIPPED_DIR is not set";
        SetAppDir(FHome.path());
        Platform::SetNetworkAdapters(&FAdapters);
        Platform::SetClock(&FClock);
        SetDataMgrCenter(&FCenter);
        const QString data = FHome.filePath(QStringLiteral("Data/Local/"));
        CopyFile(ShippedDir() + QStringLiteral("/Data/Local/Task.db"), data + QStringLiteral("Task.db"));
        CopyFile(ShippedDir() + QStringLiteral("/Data/Local/Attachment.db"), data + QStringLiteral("Attachment.db"));
        Db.Connect(data + QStringLiteral("Task.db"), false);
        UpgradeTaskDatabase(Db);
        Attachments.Connect(data + QStringLiteral("Attachment.db"), false);
        FCenter.SetClientDataChange(false);
    }

    void TearDown() override
    {
        Db.Disconnect();
        Attachments.Disconnect();
        SetDataMgrCenter(nullptr);
        Platform::SetClock(nullptr);
        Platform::SetNetworkAdapters(nullptr);
    }

    bool Flag() const { return FCenter.ClientDataChange(); }
    void ResetFlag() { FCenter.SetClientDataChange(false); }

    // TestSupport::RunChild and ForkChild with the centre's daemon thread
    // paused for the fork.
    int RunChild(const std::function<void()>& body)
    {
        TDaemonPause pause(&FCenter);
        return TestSupport::RunChild(body);
    }
    pid_t ForkChild(const std::function<void()>& body)
    {
        TDaemonPause pause(&FCenter);
        return TestSupport::ForkChild(body);
    }

    QTemporaryDir FHome;
    TFakeAdapters FAdapters;
    Platform::TFixedClock FClock;
    TDataMgrCenter FCenter;
    TDMSQLite Db;
    TDMSQLite Attachments;
};

} // namespace TestSupport
