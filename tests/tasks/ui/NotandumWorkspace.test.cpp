// The notes workspace: the grouping it starts with and the view menu's
// buttons, the tree's selection loading the grid, and new notes from the
// grid going under the workspace's own tree node.
#include "NextActionFixture.h"

#include "tasks/ui/Form.Notandum.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/RecordEditors.h"

#include <QAction>
#include <QMenu>

using namespace NextActionFixture;

namespace {

// Cases drive a whole workspace form over the fixture's stored records and read back the grid's
// grouping, its shown keys and the state of the menu actions, so what is checked is the wiring
// between tree, grid and menu.
class NotandumWorkspace : public TNextActionTest {
protected:
    std::unique_ptr<TFmNotandum> ShownWorkspace()
    {
        auto workspace = std::make_unique<TFmNotandum>();
        workspace->resize(1100, 600);
        workspace->LoadInitData();
        workspace->show();
        return workspace;
    }
    // Refreshes the actions first, then lists the checked ones in the fixed order context,
    // quadrant, tag. No checked action gives an empty string, and two checked at once would give
    // two names and fail the comparison.
    static QString DownButtons(TFmNotandum& workspace)
    {
        workspace.UpdateViewButtons();
        QStringList down;
        for (QAction* a : {workspace.brbViewContext, workspace.brbViewQuadrant, workspace.brbViewTag}) {
            if (a->isChecked())
                down << a->objectName();
        }
        return down.join(QLatin1Char(' '));
    }
};

TEST_F(NotandumWorkspace, StartsFromTheListsViewTypeAndTheMenuShowsTheGrouping)
{
    // Pairs a stored view type with the grouping it starts and the button that shows it. Status
    // starts with no grouping at all, while type groups by colGTDType although none of the three
    // buttons stands for it, so Down is empty there too.
    const struct {
        TViewType Stored;
        const char* Grouped;
        const char* Down;
    } cases[] = {
        {vtContext, "colContext", "brbViewContext"},
        {vtStatus, "", ""},
        {vtTag, "colTag", "brbViewTag"},
        {vtType, "colGTDType", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Stored));
        // Set before the workspace is built, because the case is about the grouping a newly loaded
        // workspace starts with.
        UnvisibleOptions().SetNextActionViewType(c.Stored);
        auto workspace = ShownWorkspace();
        EXPECT_EQ(workspace->FFamNotandumView->GroupedColumns().join(' '), QString::fromLatin1(c.Grouped));
        EXPECT_EQ(DownButtons(*workspace), QString::fromLatin1(c.Down));
        // Run from each of the starting groupings: the result has to be colQuadrant alone, so the
        // new grouping replaces the old one instead of nesting under it.
        workspace->brbViewQuadrant->trigger();
        EXPECT_EQ(workspace->FFamNotandumView->GroupedColumns().join(' '), "colQuadrant");
        EXPECT_EQ(DownButtons(*workspace), "brbViewQuadrant");
        EXPECT_EQ(UnvisibleOptions().NextActionViewType(), c.Stored) << "the notes' choice is not stored";
    }
}

TEST_F(NotandumWorkspace, TheTreeLoadsTheGridAndANoteFromTheGridGoesUnderItsNode)
{
    // F and the note N1 in it, a note N2 outside the folder, and L1 in the local account. L1 must
    // stay out of the first list, and N2 drops out once F is selected.
    SeedKind("F", gtdFolder);
    SeedKind("N1", gtdNotandum, "F");
    SeedKind("N2", gtdNotandum);
    SeedKind("L1", gtdNotandum, {}, {}, false);
    Folders().LoadFolderProject(true);
    // Another tree, registered elsewhere, is not the one new notes follow.
    auto other = ShownTree();
    // Stands on the local root on purpose: a new note that followed this tree would fail the
    // checks for parent F and the cloud account.
    ASSERT_TRUE(other->SelectNode(false, LocalRootID));
    auto workspace = ShownWorkspace();
    EXPECT_EQ(ShownKeys(*workspace->FFamNotandumView), "c:N1 c:N2");
    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, "F"));
    EXPECT_EQ(ShownKeys(*workspace->FFamNotandumView), "c:N1");
    EXPECT_EQ(GeneralOptions().SelectedNotandumTaskID(), "F");
    EXPECT_TRUE(workspace->brbNewFolder->isEnabled());

    // The registered handler takes ownership of the editors here, in the order they open: index 0
    // from the grid's new command, 1 from the workspace's own, 2 from editing N1.
    std::vector<std::unique_ptr<TFormMgrTaskEdit>> opened;
    RecordEditors().Register(TRecordEditor::Notandum,
                             [&](std::unique_ptr<TFormMgrTaskEdit> edit) { opened.push_back(std::move(edit)); });
    workspace->FFamNotandumView->brbNewNotandum->trigger();
    workspace->brbNewNotandum->trigger();
    SelectKeys(*workspace->FFamNotandumView, {"N1"});
    workspace->FFamNotandumView->brbEdit->trigger();
    // The handler captures a local vector by reference, so it is removed before the assertion
    // below can leave the test early.
    RecordEditors().Register(TRecordEditor::Notandum, nullptr);
    ASSERT_EQ(opened.size(), 3u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(opened[size_t(k)]->MemData()->FieldByName("ParentID")->AsString(), "F");
        EXPECT_TRUE(opened[size_t(k)]->MemData()->FieldByName("CloudAccount")->AsBoolean());
        EXPECT_EQ(opened[size_t(k)]->MemData()->FieldByName("GTDType")->AsInteger(), gtdNotandum);
    }
    EXPECT_EQ(opened[2]->MemData()->FieldByName("TaskID")->AsString(), "N1");
}

} // namespace
