// Pictures of the knowledge tree, its pop-up menu and the icon picker, for
// review. Runs only when DAYMARK_SCREENS_DIR names a folder (under Xvfb:
// QT_QPA_PLATFORM=xcb); otherwise skipped. Not part of the checks.
#include "KnowledgeTreeViewFixture.h"

#include "forms/Form.SelectIndex.h"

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
        Folder = qEnvironmentVariable("DAYMARK_SCREENS_DIR");
        if (Folder.isEmpty())
            GTEST_SKIP() << "DAYMARK_SCREENS_DIR is not set";
        KnowledgeTreeViewTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(Folder));
        SeedSampleTree();
        Load();
        Frame->brbFullExpandClick();
        Frame->tvKnowledge->setCurrentIndex(At("W2"));
    }
    void Save(QWidget* widget, const char* file)
    {
        QTest::qWait(150);
        EXPECT_TRUE(widget->grab().save(QDir(Folder).filePath(QLatin1String(file))));
    }
    QString Folder;
};

TEST_F(KnowledgeTreeScreens, TreeMenuAndIconPicker)
{
    Save(Frame.get(), "knowledge-tree.png");

    Frame->pmKnowledgePopup();
    Frame->pmKnowledge->popup(Frame->mapToGlobal(QPoint(120, 60)));
    QTest::qWait(150);
    Frame->bsiRecommend->popup(Frame->pmKnowledge->mapToGlobal(
        Frame->pmKnowledge->actionGeometry(Frame->bsiRecommend->menuAction()).topRight()));
    QTest::qWait(150);
    // The frame and the open menus on one picture.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = Frame->geometry().united(Frame->pmKnowledge->geometry()).united(
        Frame->bsiRecommend->geometry());
    EXPECT_TRUE(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(QDir(Folder).filePath("knowledge-tree-menu.png")));
    Frame->bsiRecommend->close();
    Frame->pmKnowledge->close();

    FormsTest::OnModal<TFmSelectIndex>([this](TFmSelectIndex* d) {
        Save(d, "knowledge-icon-picker.png");
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    Frame->brbSetIconClick();
}

} // namespace
