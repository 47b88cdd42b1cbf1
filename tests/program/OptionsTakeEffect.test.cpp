// General options that the open windows follow at once, without a restart:
// 隐藏梦想板 hides (and shows again) the dream panel of every task
// workspace already open.
#include "ProgramFixture.h"

#include "tasks/ui/DreamPanel.h"
#include "tasks/ui/Form.GeneralOptions.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Form.ProjectWBS.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

using namespace ProgramFixture;

class OptionsTakeEffect : public TProgramTest {};

TEST_F(OptionsTakeEffect, HidingTheDreamBoardHidesItInEveryWorkspaceAtOnce)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        // The next-actions workspace is opened last, so it is the one in front and panels.last()
        // is its panel. The pointers are taken once and reused after each toggle, so all three
        // windows must stay open.
        const QList<TDreamPanel*> panels{Open<TFmInbox>(nviInbox)->FFamDream,
                                         Open<TFmProjectWBS>(nviProject)->FFamDream,
                                         Open<TFmNextAction>(nviNextAction)->FFamDream};
        const auto shown = [&panels] {
            QStringList states;
            for (TDreamPanel* panel : panels)
                states << (panel->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"));
            return states.join(u' ');
        };
        ASSERT_EQ(shown(), QStringLiteral("shown shown shown"));
        // Ticks the box in the options and closes them with OK.
        const auto toggle = [&AMain] {
            bool ticked = false;
            // Set up before the click on brbOptions, because a modal dialog holds up that click
            // until it closes.
            OnModal<TFmGeneralOptions>([&ticked](TFmGeneralOptions* ADialog) {
                ADialog->pgcOptions->setCurrentWidget(ADialog->tsBase);
                // A click near the left edge lands on the indicator; the middle of a wide check
                // box can lie past its label, where a click does nothing.
                QTest::mouseClick(ADialog->chbHideDreamImage, Qt::LeftButton, {},
                                  QPoint(8, ADialog->chbHideDreamImage->height() / 2));
                // Read before OK closes the dialog.
                ticked = ADialog->chbHideDreamImage->isChecked();
                QTest::mouseClick(ADialog->btnOk, Qt::LeftButton);
            });
            Click(AMain.brbOptions);
            QCoreApplication::processEvents();
            return ticked;
        };
        ASSERT_TRUE(toggle());
        EXPECT_TRUE(GeneralOptions().HideDreamImage());
        EXPECT_EQ(shown(), QStringLiteral("hidden hidden hidden"));
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(&AMain, QStringLiteral("dream-board-hidden.png")));
        }
        // The second call clears the box ticked by the first, hence false.
        ASSERT_FALSE(toggle());
        EXPECT_EQ(shown(), QStringLiteral("shown shown shown"));
        // The workspace on screen shows it.
        EXPECT_TRUE(panels.last()->isVisible());
    });
}

} // namespace
