#pragma once
// A test on a program folder whose data centre it starts, stops and starts
// again as the program does at its start and end, with the fixed clock and
// network adapters the stores stamp rows with, and a log the fixture's
// recording managers write to. The task view and contact model fixtures
// share it; each puts its own managers into the hooks (FixtureHooks) and a
// test may add more (Configure).
//
// Header only: it needs the core layer, which the test library itself does
// not link.
#include "platform/Clock.h"

#include "FakeAdapters.h"
#include "ProgramFolderFixture.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace TestSupport {

class TProgramCentreTest : public ::testing::Test {
protected:
    explicit TProgramCentreTest(const QDateTime& now) : Clock(now) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MakeProgramFolder(Home.path()));
        Platform::SetNetworkAdapters(&Adapters);
        Platform::SetClock(&Clock);
        StartCenter();
    }

    void TearDown() override
    {
        StopCenter();
        Platform::SetClock(nullptr);
        Platform::SetNetworkAdapters(nullptr);
    }

    // Makes and connects the data centre on the program folder (as the
    // program does at start).
    void StartCenter()
    {
        TDataMgrCenterHooks hooks;
        FixtureHooks(hooks);
        Configure(hooks);
        Center = std::make_unique<TDataMgrCenter>(hooks);
        ConnectDataCentre(*Center);
    }

    // Frees the data centre, closing its databases (as the program does at
    // its end).
    void StopCenter()
    {
        SetDataMgrCenter(nullptr);
        Center.reset();
    }

    // The fixture's own managers.
    virtual void FixtureHooks(TDataMgrCenterHooks&) {}
    // Lets a test put its own managers into slots before the centre is made.
    virtual void Configure(TDataMgrCenterHooks&) {}

    QStringList TakeLog()
    {
        QStringList taken;
        taken.swap(Log);
        return taken;
    }

    QTemporaryDir Home;
    TFakeAdapters Adapters;
    Platform::TFixedClock Clock;
    QStringList Log;
    std::unique_ptr<TDataMgrCenter> Center;
};

} // namespace TestSupport
