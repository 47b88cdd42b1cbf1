// The knowledge tree and the icon picker: how they look (LooksCheck.h);
// pictures, also of the tree's pop-up menu, when DAYMARK_SCREENS_DIR names
// a folder (tools/screens.sh).
#include "KnowledgeTreeViewFixture.h"

#include "forms/Form.SelectIndex.h"

#include "LooksCheck.h"

#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

using namespace KnowledgeUiTest;

class KnowledgeTreeScreens : public KnowledgeTreeViewTest {
protected:
    void SetUp() override
    {
        KnowledgeTreeViewTest::SetUp();
        SeedSampleTree();
        Load();
        Frame->brbFullExpandClick();
        Frame->tvKnowledge->setCurrentIndex(At("W2"));
    }
    void Save(QWidget* widget, const char* file)
    {
        TestSupport::CheckLooks(widget, QLatin1String(file));
    }
};

TEST_F(KnowledgeTreeScreens, TreeMenuAndIconPicker)
{
    Save(Frame.get(), "knowledge-tree.png");

    // The frame and the open menus on one picture, for a person to look at.
    if (!TestSupport::ScreensDir().isEmpty()) {
        Frame->pmKnowledgePopup();
        Frame->pmKnowledge->popup(Frame->mapToGlobal(QPoint(120, 60)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Frame->pmKnowledge));
        Frame->bsiRecommend->popup(Frame->pmKnowledge->mapToGlobal(
            Frame->pmKnowledge->actionGeometry(Frame->bsiRecommend->menuAction()).topRight()));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Frame->bsiRecommend));
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = Frame->geometry().united(Frame->pmKnowledge->geometry()).united(
            Frame->bsiRecommend->geometry());
        EXPECT_TRUE(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                        .save(QDir(TestSupport::ScreensDir()).filePath("knowledge-tree-menu.png")));
        Frame->bsiRecommend->close();
        Frame->pmKnowledge->close();
    }

    FormsTest::OnModal<TFmSelectIndex>([this](TFmSelectIndex* d) {
        Save(d, "knowledge-icon-picker.png");
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    Frame->brbSetIconClick();
}

} // namespace
