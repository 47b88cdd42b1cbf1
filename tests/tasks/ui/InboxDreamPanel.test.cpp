// The dream board's panel in the task workspaces (inbox, next actions,
// projects): the registered panel takes the placeholder's place, shows the
// remembered dream when the workspace first loads, and stays hidden with
// HideDreamImage; a picture of the inbox workspace with the panel for
// review.
#include "TaskListsFixture.h"
#include "ShownWorkspace.h"

#include "core/GeneralOptions.h"
#include "core/UnvisibleOptions.h"
#include "knowledge/store/DataMgr.Dream.h"
#include "knowledge/ui/Frame.Dream.h"
#include "tasks/ui/DreamPanel.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Form.ProjectWBS.h"

#include "LooksCheck.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>

using namespace TaskListsFixture;

namespace {

// Opens the inbox, next actions and project workspaces with the dream panel registered and checks
// which dream it shows and when it is hidden. The data manager entry, the panel factory and the
// loaded dreams must all be in place before a workspace is built. PanelOf opens a workspace, reads
// the panel's state and closes the workspace again, so one test can compare several of them.
class InboxDreamPanel : public TTaskListsTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        TTaskListsTest::Configure(hooks);
        // ShownWorkspace asks the centre for the dmDream manager, and this entry tells the centre
        // how to make it.
        hooks.Factories[dmDream] = &TDataMgrDream::Factory;
    }
    void SetUp() override
    {
        TTaskListsTest::SetUp();
        DreamPanelFactory() = [](QWidget* owner) -> TDreamPanel* { return new TFamDream(owner); };
    }
    void TearDown() override
    {
        // The factory outlives the fixture; left set, it would put this panel into workspaces
        // built by later tests in the same process.
        DreamPanelFactory() = nullptr;
        TTaskListsTest::TearDown();
    }
    void SeedDream(const QString& key, qint64 created, const QByteArray& picture = QByteArray())
    {
        // One number serves as both CreateDT and UpdateDT. A null picture is bound as an invalid
        // QVariant and so stored as NULL, not as an empty blob.
        Db().SQLExce(QStringLiteral("INSERT INTO Dream (DreamID, Subject, Picture, PictureFile, Status, ParentID, "
                                    "OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, :p, "
                                    "'p.png', 1, '', 0, 0, :c, :c, 0)"),
                     {{QStringLiteral("k"), key},
                      {QStringLiteral("s"), QStringLiteral("梦想：") + key},
                      {QStringLiteral("p"), picture.isNull() ? QVariant() : QVariant(picture)},
                      {QStringLiteral("c"), created}});
    }
    template <class TWorkspace = TFmInbox>
    std::unique_ptr<TWorkspace> ShownWorkspace()
    {
        // Dreams and folders are loaded before the workspace is shown, so that its first load
        // already finds them.
        Center->DataMgr<TDataMgrDream>(dmDream)->LoadDream();
        Folders().LoadFolderProject(true);
        return TaskUiTest::ShowWorkspace<TWorkspace>(1200, 720);
    }
    // What the panel of a workspace shows: whether it is the registered
    // panel, whether it is visible, and the dream it shows.
    struct TShown {
        bool Registered = false;
        bool Visible = false;
        QString DreamID;
    };
    // The result is returned by value because the workspace dies with the call. The cast tells the
    // registered panel from a placeholder; for a placeholder DreamID stays empty.
    template <class TWorkspace>
    TShown PanelOf()
    {
        auto workspace = ShownWorkspace<TWorkspace>();
        auto* panel = dynamic_cast<TFamDream*>(workspace->FFamDream);
        return {panel != nullptr, workspace->FFamDream->isVisible(), panel ? panel->ShownDreamID() : QString()};
    }
};

TEST_F(InboxDreamPanel, ThePanelShowsTheRememberedDream)
{
    // NEW is the later dream (3000 against 1000), so a panel that simply took the newest one would
    // fail here.
    SeedDream(QStringLiteral("NEW"), 3000);
    SeedDream(QStringLiteral("OLD"), 1000);
    UnvisibleOptions().SetDreamID(QStringLiteral("OLD"));
    auto workspace = ShownWorkspace();
    auto* panel = dynamic_cast<TFamDream*>(workspace->FFamDream);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->ShownDreamID(), QStringLiteral("OLD"));
    EXPECT_EQ(panel->lblDream->text(), QStringLiteral("梦想：OLD"));
    workspace.reset();

    // Both PanelOf calls run while the list is being built, before the loop body starts.
    for (const auto& [name, shown] : {std::pair{"next actions", PanelOf<TFmNextAction>()},
                                      std::pair{"projects", PanelOf<TFmProjectWBS>()}}) {
        EXPECT_TRUE(shown.Registered) << name;
        EXPECT_TRUE(shown.Visible) << name;
        EXPECT_EQ(shown.DreamID, QStringLiteral("OLD")) << name;
    }
}

TEST_F(InboxDreamPanel, HideDreamImageHidesThePanel)
{
    // Set before the workspace is built. The panel object still exists then and is merely not
    // visible, so FFamDream can be asked.
    GeneralOptions().SetHideDreamImage(true);
    auto workspace = ShownWorkspace();
    EXPECT_FALSE(workspace->FFamDream->isVisible());
    EXPECT_FALSE(PanelOf<TFmNextAction>().Visible);
    EXPECT_FALSE(PanelOf<TFmProjectWBS>().Visible);
}

TEST_F(InboxDreamPanel, Screenshot)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(70, 140, 210));
    QPainter painter(&image);
    painter.setBrush(QColor(250, 220, 90));
    painter.drawEllipse(QPoint(230, 70), 40, 40);
    painter.setBrush(QColor(40, 110, 60));
    painter.drawRect(0, 170, 320, 70);
    // The painter must let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, so the PNG never touches the disk.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    SeedDream(QStringLiteral("环游世界"), 3000, bytes);
    SeedKind("F", gtdFolder);
    SeedItem("I", "F");
    auto workspace = ShownWorkspace();
    TestSupport::CheckLooks(workspace.get(), QStringLiteral("inbox-dream-panel.png"));
}

} // namespace
