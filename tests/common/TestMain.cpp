// Shared main of every test binary: a real QApplication on the offscreen
// platform (widget tests need one), then GoogleTest, with the kill tests'
// forks guarded.
#include "TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    TestSupport::GuardKillTestForks();
    return RUN_ALL_TESTS();
}
