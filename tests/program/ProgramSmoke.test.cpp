// The whole program in the test's process, wired by the same registration
// as main(): a fresh program folder, every workspace opened by a click on its
// navigation link, then the end as the Exit command ends it.
#include "core/UnvisibleOptions.h"
#include "forms/Form.MainForm.h"
#include "forms/Form.Workspace.h"
#include "forms/NavigationBar.h"
#include "forms/ProgramMain.h"
#include "program/ProgramRegistration.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the whole program object with its folders pointed at a temporary root and its event loop
// supplied by the test. Run reaches the Exec seam with the main form; the walk through the
// navigation links is queued there and starts once the loop turns, and closing the form at its end
// lets the loop return. The items that passed are gathered in a list outliving the run, which is
// checked after Run and End.
TEST(ProgramSmoke, EveryWorkspaceOpensOnAClickAndTheProgramEnds)
{
    RegisterSubsystems();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    TProgramSeams seams;
    seams.ShippedFolder = TestSupport::ShippedDir();
    seams.SocketFolder = root.filePath(QStringLiteral("sockets"));
    ASSERT_TRUE(QDir().mkpath(seams.SocketFolder));
    QList<TNavigationItem> opened;
    seams.Exec = [&opened](TFmDaymarkMain& main) {
        QTimer::singleShot(0, &main, [&opened, &main] {
            // nviCount is the end mark and is not itself opened.
            for (int i = nviInbox; i < nviCount; ++i) {
                const auto item = static_cast<TNavigationItem>(i);
                const QRect rect = main.nvbTools->LinkRect(item);
                EXPECT_TRUE(rect.isValid()) << i;
                QTest::mouseClick(main.nvbTools->lstLinks->viewport(), Qt::LeftButton, {}, rect.center());
                TFmWorkspace* workspace = main.Workspace(item);
                EXPECT_EQ(main.VisibleItem(), item) << i;
                EXPECT_NE(workspace, nullptr) << i;
                // EXPECT_NE above does not stop the walk, so a null workspace must be ruled out
                // here before it is used.
                if (workspace && main.pnlWorkspace->currentWidget() == workspace && workspace->isVisible())
                    opened << item;
            }
            main.CloseMainForm();
        });
        return TestSupport::ExecUntilTheProgramEnds();
    };
    TProgramMain program({QStringLiteral("daymark"), QStringLiteral("--home"), root.filePath(QStringLiteral("home"))},
                         seams);
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(program.End(), TProgramEnd::Normal);
    EXPECT_EQ(opened.size(), nviCount - nviInbox);
}

} // namespace
