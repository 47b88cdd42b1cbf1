// The inbox workspace: the tree drives the page shown, the other page
// loads when entered; the flow picture's boxes; drops on the folder tree.
#include "InboxWorkspaceFixture.h"

#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/ui/RecordEditors.h"

#include <QTabWidget>

using namespace TaskListsFixture;

namespace {

// Drives a shown inbox workspace over seeded folders and items, then checks its list, its actions
// and the stored rows. SetUp swaps the hook that makes the template page for a bare page whose
// loader appends the node's TaskID to TemplateLoads, so a test can tell which nodes were loaded,
// how often and in what order. The hook must be set before the template page is first entered,
// since the page is made at that moment. Folders are seeded before ShownWorkspace, which loads the
// folder tree.
class InboxWorkspace : public TInboxWorkspaceTest {
protected:
    void SetUp() override
    {
        TInboxWorkspaceTest::SetUp();
        InboxWorkspaceHooks().NewCirculatePage = [this](QWidget*) {
            TInboxCirculatePage page;
            page.LoadForNode = [this](const TFolderProjectData& node) { TemplateLoads << node.TaskID; };
            return page;
        };
    }

    QStringList TemplateLoads;
};

TEST_F(InboxWorkspace, TheTreeLoadsThePageShownAndTheOtherWhenEntered)
{
    SeedKind("F", gtdFolder);
    SeedKind("P", gtdProject, "F");
    SeedItem("I", "F");
    SeedItem("J", {}, 2);
    Folders().LoadFolderProject(true);
    auto workspace = ShownWorkspace();
    EXPECT_EQ(ListText(*workspace->FFamInbox), "I J") << "the default account's root";
    EXPECT_FALSE(workspace->CirculatePageMade());

    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, "F"));
    EXPECT_EQ(ListText(*workspace->FFamInbox), "I");
    EXPECT_EQ(GeneralOptions().SelectedInboxTaskID(), "F");
    EXPECT_TRUE(workspace->brbNewFolder->isEnabled());
    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, "P"));
    EXPECT_FALSE(workspace->brbNewFolder->isEnabled());
    // P was selected while the inbox page was up, so the template page, though not yet made, is
    // marked as owing a load.
    EXPECT_TRUE(workspace->InboxCirculateFolderChange());

    workspace->pgcClient->setCurrentWidget(workspace->tsInboxCirculate);
    EXPECT_TRUE(workspace->CirculatePageMade());
    // Entering the page loads the node selected now. F was selected earlier and left no entry, so
    // changes made before the page exists are not replayed.
    EXPECT_EQ(TemplateLoads.join(','), "P");
    EXPECT_FALSE(workspace->brbNewInbox->isVisible());
    EXPECT_TRUE(workspace->brbNewInboxCirculate->isVisible());
    workspace->pgcClient->setCurrentWidget(workspace->tsInbox);
    workspace->pgcClient->setCurrentWidget(workspace->tsInboxCirculate);
    EXPECT_EQ(TemplateLoads.join(','), "P") << "no change, no reload";

    // On the template page the tree loads the templates; the inbox list
    // catches up when its page is entered.
    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, "F"));
    EXPECT_EQ(TemplateLoads.join(','), "P,F");
    // The two pages keep separate change marks: F has just been loaded into the template page,
    // while the inbox list still owes its load.
    EXPECT_TRUE(workspace->InboxFolderChange());
    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, CloudRootID));
    // The list last loaded P, which holds no items. Had it followed the tree to F it would read
    // "I", and at the root "I J", so the empty text proves that neither load ran.
    EXPECT_EQ(ListText(*workspace->FFamInbox), "") << "stale (the project's) until entered";
    workspace->pgcClient->setCurrentWidget(workspace->tsInbox);
    EXPECT_EQ(ListText(*workspace->FFamInbox), "I J");
    EXPECT_TRUE(workspace->brbNewInbox->isVisible());
}

TEST_F(InboxWorkspace, FlowBoxesRunTheirCommandsOnlyOnTheInboxPage)
{
    // Each box's top-left corner lies inside, its bottom-right corner
    // outside; the inbox box runs nothing.
    const std::pair<TGtdFlowPicture::TBox, std::optional<TGtdFlowPicture::TBox>> boxes[] = {
        {TGtdFlowPicture::fbInbox, std::nullopt},
        {TGtdFlowPicture::fbProject, TGtdFlowPicture::fbProject},
        {TGtdFlowPicture::fbMeeting, TGtdFlowPicture::fbMeeting},
        {TGtdFlowPicture::fbDelete, TGtdFlowPicture::fbDelete},
        {TGtdFlowPicture::fbNotandum, TGtdFlowPicture::fbNotandum},
        {TGtdFlowPicture::fbKnowledge, TGtdFlowPicture::fbKnowledge},
        {TGtdFlowPicture::fbTask, TGtdFlowPicture::fbTask},
        {TGtdFlowPicture::fbDelegation, TGtdFlowPicture::fbDelegation},
    };
    for (const auto& [box, command] : boxes) {
        const QRect r = TGtdFlowPicture::BoxRect(box);
        EXPECT_EQ(TGtdFlowPicture::CommandAt(r.topLeft()), command) << box;
        EXPECT_TRUE(TGtdFlowPicture::InBox(r.topLeft())) << box;
        // QRect::right() is left + width - 1, so right() + 1 is the first column outside. A box
        // with left 10 and width 50 ends at 59, and 60 lies outside; bottom() works the same way.
        const QPoint outside(r.right() + 1, r.bottom() + 1);
        EXPECT_FALSE(TGtdFlowPicture::InBox(outside)) << box;
        EXPECT_EQ(TGtdFlowPicture::CommandAt(QPoint(r.right() + 1, r.top())), std::nullopt) << box;
        EXPECT_EQ(TGtdFlowPicture::CommandAt(QPoint(r.left(), r.bottom() + 1)), std::nullopt) << box;
    }

    // Clicks on the shown picture, item by item: kind afterwards.
    const std::pair<TGtdFlowPicture::TBox, const char*> kinds[] = {
        {TGtdFlowPicture::fbProject, "GTDType=2"},  {TGtdFlowPicture::fbMeeting, "GTDType=3"},
        {TGtdFlowPicture::fbTask, "GTDType=6"},     {TGtdFlowPicture::fbDelegation, "GTDType=7"},
        {TGtdFlowPicture::fbNotandum, "GTDType=8"}, {TGtdFlowPicture::fbDelete, "DeleteFlag=1"},
        {TGtdFlowPicture::fbInbox, "GTDType=4"},
    };
    // A command turns its item into another kind or deletes it, so each click gets an item of its
    // own, I0 to I6.
    for (int i = 0; i < int(std::size(kinds)); ++i)
        SeedItem(QStringLiteral("I%1").arg(i), {}, i + 1);
    auto workspace = ShownWorkspace();
    int n = 0;
    for (const auto& [box, expected] : kinds) {
        const QString key = QStringLiteral("I%1").arg(n++);
        Select(*workspace->FFamInbox, {key});
        QTest::mouseClick(workspace->imgGtdFlow, Qt::LeftButton, {}, TGtdFlowPicture::BoxRect(box).topLeft());
        // The part before "=" names the field to read back. For "GTDType=2" the field is GTDType,
        // and the stored value is joined to it again, so one comparison covers both kinds and the
        // delete flag.
        const QString field = QString::fromLatin1(expected).section('=', 0, 0);
        EXPECT_EQ(field + '=' + Stored(key, field), QLatin1String(expected)) << box;
    }

    // On the template page nothing runs.
    SeedItem("Z", {}, 20);
    // Z was stored after the workspace had loaded, so the list must be refreshed before Z can be
    // selected.
    workspace->FFamInbox->Refresh();
    Select(*workspace->FFamInbox, {"Z"});
    workspace->pgcClient->setCurrentWidget(workspace->tsInboxCirculate);
    const QString before = Snapshot();
    for (const auto& [box, command] : boxes)
        QTest::mouseClick(workspace->imgGtdFlow, Qt::LeftButton, {}, TGtdFlowPicture::BoxRect(box).topLeft());
    // Calling the command directly, without a click, shows that the page check holds for the
    // command itself. Z is still selected in the list, so there is an item it could have deleted.
    workspace->RunFlowBox(TGtdFlowPicture::fbDelete);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(InboxWorkspace, DropsOnTheTreeMakeTasksOfTheirOwnAccountOnly)
{
    SeedKind("F", gtdFolder);
    SeedKind("L", gtdFolder, {}, {}, false);
    SeedItem("I", {}, 2);
    Folders().LoadFolderProject(true);
    auto workspace = ShownWorkspace();
    Select(*workspace->FFamInbox, {"I"});
    // The drop handlers judge the node under the drag; the folder tree
    // offers it as its drop target, here the node the test names.
    TFamInbox& inbox = *workspace->FFamInbox;
    inbox.InboxToTask(NodeOf(false, "L", fptFolder));
    EXPECT_EQ(StoredRow("I"), "4|<null>|2") << "another account's node takes nothing";
    inbox.InboxToTask(NodeOf(true, {}));
    // The two values are joined without a separator: kind 6, a task, followed by a null parent.
    EXPECT_EQ(Stored("I", "GTDType") + Stored("I", "ParentID"), "6<null>") << "a root: the top level";
    SeedItem("J", {}, 3);
    inbox.Refresh();
    Select(inbox, {"J"});
    inbox.InboxToTask(NodeOf(true, "F"));
    // J was seeded with 3 as its last value and ends with 1, so the drop numbers it anew under F,
    // which holds no other row.
    EXPECT_EQ(StoredRow("J"), "6|F|1");
}

TEST_F(InboxWorkspace, TheNewInboxHotKeyOpensTheInboxItemEditor)
{
    SeedKind("F", gtdFolder);
    Folders().LoadFolderProject(true);
    auto workspace = ShownWorkspace();
    ASSERT_TRUE(workspace->FFamFolderTreeView->SelectNode(true, "F"));
    std::vector<std::unique_ptr<TFormMgrTaskEdit>> opened;
    RecordEditors().Register(TRecordEditor::Inbox,
                             [&](std::unique_ptr<TFormMgrTaskEdit> edit) { opened.push_back(std::move(edit)); });
    EXPECT_TRUE(workspace->RunNewItemCommand(gtdInbox));
    EXPECT_FALSE(workspace->RunNewItemCommand(gtdProject));
    // The handler refers to the local vector, so it is removed before the test can leave, and that
    // includes leaving through the ASSERT below.
    RecordEditors().Register(TRecordEditor::Inbox, nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->MemData()->FieldByName("ParentID")->AsString(), "F");
    EXPECT_EQ(Stored(opened[0]->MemData()->FieldByName("TaskID")->AsString(), "TaskID"), "<none>")
        << "nothing stored before the editor saves";
}

TEST_F(InboxWorkspace, TheDreamPanelFollowsTheLeftPanelsWidth)
{
    EXPECT_EQ(TFmInbox::DreamHeight(200, 30), 30 + 150 + 24);
    // Both widths give 150, in line with three quarters cut to a whole number: 200 gives exactly
    // 150, and 201 gives 150.75. The second argument and a fixed 24 are added on top.
    EXPECT_EQ(TFmInbox::DreamHeight(201, 0), 150 + 24);
}

} // namespace
