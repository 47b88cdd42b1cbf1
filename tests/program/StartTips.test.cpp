// The start-up tips window, as the running program shows it.
#include "ProgramFixture.h"

#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Form.SuccMaximKnowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "forms/Frame.DateTimeFrame.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.RemindEditLink.h"
#include "tasks/ui/Form.RemindPop.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"
#include "tasks/ui/Frame.RemindRule.h"
#include "tasks/ui/Remind.Module.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimeEdit>

namespace {

using namespace ProgramFixture;

using StartTips = TProgramTest;

// The first run leaves a maxim in the stored data and the second start reads it back, so neither
// run can be moved or dropped alone.
TEST_F(StartTips, TheTipsWindowOpensAtStartOnlyWithSomethingToShow)
{
    // A fresh installation: nothing to show, no window.
    RunProgram([&](TFmDaymarkMain& AMain) {
        // Start-up must have got past this timer before the windows are counted, or zero would
        // prove nothing.
        EXPECT_TRUE(WaitFor([&AMain] { return !AMain.tmrFormShow->isActive(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(Windows<TFmSuccMaximKnowledge>().size(), 0);

        // A maxim made in the knowledge workspace.
        auto* knowledge = Open<TFmKnowledge>(nviKnowledge);
        TFamKnowledgeTreeView* tree = knowledge->FFamKnowledgeTreeView;
        tree->tvKnowledge->setFocus();
        QTest::keyClick(tree->tvKnowledge, Qt::Key_N, Qt::ControlModifier);
        TypeText(CellEditorOf(tree->tvKnowledge), QStringLiteral("知行合一"));
        // The cell editor is asked for again instead of kept in a pointer; Return ends the edit,
        // and the events are processed before the action runs on the finished entry.
        QTest::keyClick(CellEditorOf(tree->tvKnowledge), Qt::Key_Return);
        QCoreApplication::processEvents();
        tree->brbMaxim->trigger();
    });
    // The next start shows it.
    RunProgram([&](TFmDaymarkMain&) {
        TFmSuccMaximKnowledge* tips = WaitForWindow<TFmSuccMaximKnowledge>();
        // Ends this run's checks when no window came, so the null pointer is not used below.
        ASSERT_NE(tips, nullptr);
        EXPECT_EQ(tips->mmMaxim->toPlainText(), QStringLiteral("知行合一"));
        tips->close();
    });
}

} // namespace
