// The left panel the task workspaces share: a drag of the splitter stores
// the shared left-bar width at once, LeftShow gives every workspace the
// stored width back, and the dream panel keeps the proportions of the
// panel's width in the workspaces that hold one.
#include "NextActionFixture.h"

#include "core/UnvisibleOptions.h"
#include "tasks/store/DataMgr.Calendar.h"
#include "tasks/ui/DreamPanel.h"
#include "tasks/ui/Form.Calendar.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Form.Notandum.h"
#include "tasks/ui/Form.ProjectWBS.h"

#include <QSplitter>
#include <QTest>

#include <functional>
#include <memory>

using namespace NextActionFixture;
using namespace TaskListsFixture;

namespace {

// Runs one scenario over five task workspaces to check that they agree on the width of their left
// panel. The fixture adds the calendar's data manager to those of its base, and a table supplies a
// maker for each workspace and whether a dream panel is expected. For each, the width goes from
// the stored option to the panel through LeftShow, from a simulated drag back to the option, and
// from a changed option to the panel again.
class WorkspaceSkeletonTest : public TNextActionTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        TNextActionTest::Configure(hooks);
        hooks.Factories[dmCalendar] = &TDataMgrCalendar::Factory;
    }
};

// Make returns a new workspace that the caller owns; the test puts it in a unique_ptr, so each is
// destroyed before the next is built.
struct TSkeletonCase {
    const char* Name;
    std::function<TFmWorkspace*()> Make;
    bool HasDream;
};

TEST_F(WorkspaceSkeletonTest, TheSplitterStoresTheSharedWidthAndTheDreamPanelFollowsIt)
{
    const TSkeletonCase cases[] = {
        {"inbox", [] { return new TFmInbox; }, true},
        {"projects", [] { return new TFmProjectWBS; }, true},
        {"next actions", [] { return new TFmNextAction; }, true},
        {"calendar", [] { return new TFmCalendar; }, false},
        {"notes", [] { return new TFmNotandum; }, false},
    };
    Folders().LoadFolderProject(true);
    for (const TSkeletonCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Reset in each round, because the round before leaves 220 stored.
        UnvisibleOptions().SetLeftBarWidth(200);
        std::unique_ptr<TFmWorkspace> workspace(c.Make());
        workspace->resize(1200, 720);
        workspace->LoadInitData();
        workspace->ActivatePage();
        workspace->LeftShow();
        workspace->show();
        QCoreApplication::processEvents();
        auto* splitter = workspace->findChild<QSplitter*>(QStringLiteral("splLeft"));
        auto* left = workspace->findChild<QWidget*>(QStringLiteral("pnlLeft"));
        ASSERT_TRUE(splitter && left);
        EXPECT_EQ(splitter->handleWidth(), 4);
        EXPECT_EQ(left->width(), 200);
        auto* dream = workspace->findChild<TDreamPanel*>();
        // findChild gives null when there is no such panel, so the pointer also guards the height
        // checks below.
        EXPECT_EQ(dream != nullptr, c.HasDream);
        if (dream) {
            // Three quarters of the width plus 24: 174 for a width of 200, then 219 for 260 and
            // 189 for 220.
            EXPECT_EQ(dream->height(), 200 * 3 / 4 + 24);
        }

        // Handle 1 lies between the first and second widgets; QSplitter keeps handle 0 hidden.
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // Moving 60 pixels to the right takes the panel from 200 to 260.
        QTest::mouseMove(handle, start + QPoint(60, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(60, 0));
        EXPECT_EQ(left->width(), 260);
        // Read with no event processing after the release, so a store put off to a later event
        // would fail here.
        EXPECT_EQ(UnvisibleOptions().LeftBarWidth(), 260);
        if (dream) {
            EXPECT_EQ(dream->height(), 260 * 3 / 4 + 24);
        }

        // Another workspace's drag: coming back takes the stored width.
        UnvisibleOptions().SetLeftBarWidth(220);
        // The option alone was changed, so the panel has to get 220 through this call.
        workspace->LeftShow();
        QCoreApplication::processEvents();
        EXPECT_EQ(left->width(), 220);
        if (dream) {
            EXPECT_EQ(dream->height(), 220 * 3 / 4 + 24);
        }
    }
}

} // namespace
