// Pictures of the knowledge workspace (a Chinese tree and a document with
// an image), the search results in front of the tree, the knowledge picker
// and the start-up tips: how they look (LooksCheck.h); pictures when
// DAYMARK_SCREENS_DIR names a folder (tools/screens.sh). The font box
// shows the start of a font name longer than the box.
#include "KnowledgeWorkspaceFixture.h"

#include "documents/HTML.HtmlEdit.h"
#include "knowledge/ui/Form.SelectKnowledge.h"
#include "knowledge/ui/Form.SuccMaximKnowledge.h"
#include "tasks/ui/Form.FindForm.h"

#include "LooksCheck.h"

#include <QFontComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

namespace {

using namespace KnowledgeUiTest;

class KnowledgeWindowsScreens : public KnowledgeWorkspaceTest {
protected:
    void SetUp() override
    {
        KnowledgeWorkspaceTest::SetUp();
        SeedStore();
        Knowledge().SQLExce("UPDATE Knowledge SET RemarkText = '<h2>番茄工作法</h2><p>每个番茄二十五分钟，"
                            "中间休息五分钟；四个番茄后长休息。</p>' WHERE KnowledgeID = 'W2'");
    }
};

TEST_F(KnowledgeWindowsScreens, WorkspaceSearchPickerAndTips)
{
    Open();
    Tree().brbFullExpandClick();
    Select("W2");
    // A picture from outside, inserted and stored with the document.
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(QColor(250, 230, 200));
    QPainter painter(&image);
    painter.setBrush(QColor(220, 60, 40));
    painter.drawEllipse(QPoint(80, 45), 35, 35);
    painter.end();
    const QString file = Home.filePath("tomato.png");
    ASSERT_TRUE(image.save(file));
    Editor().moveCursor(QTextCursor::End);
    Workspace->FFamHtmlEditor->HTMLEditor()->EditorCommands().InsertImage(file);
    Workspace->brbSaveClick();
    TestSupport::CheckLooks(Workspace.get(), "knowledge-workspace.png");

    Workspace->brbSearchClick();
    Workspace->FindForm()->btnFind->setText(QStringLiteral("番茄"));
    Workspace->FindForm()->ExecuteFind();
    FormsTest::Flush();
    Workspace->FindForm()->move(Workspace->mapToGlobal(QPoint(300, 120)));
    TestSupport::CheckLooks(Workspace.get(), "knowledge-search.png");
    TestSupport::CheckLooks(Workspace->FindForm(), "knowledge-search-box.png");
    Workspace->FindForm()->close();
    FormsTest::Flush();

    TFmSelectKnowledge picker;
    picker.Prepare(true, "W21");
    picker.FFamKnowledge->brbFullExpandClick();
    picker.btnFind->setText("FQ");
    TestSupport::CheckLooks(&picker, "knowledge-picker.png");
    picker.close();

    QPointer<TFmSuccMaximKnowledge> tips = TFmSuccMaximKnowledge::ShowForm(nullptr);
    TestSupport::CheckLooks(tips, "knowledge-tips.png");
    tips->close();
    FormsTest::Flush();
}

// A document in a font whose name is longer than the toolbar's font box:
// the box shows the name from its first letter (the rest runs off at the
// right), also once the user has typed into the box and left it.
TEST_F(KnowledgeWindowsScreens, TheFontBoxShowsTheStartOfALongName)
{
    const QString family = QStringLiteral("Noto Serif CJK SC");
    if (!QFontDatabase::families().contains(family))
        GTEST_SKIP() << "the font is not installed";
    Knowledge().SQLExce(QStringLiteral("UPDATE Knowledge SET RemarkText = '<p style=\"font-family:%1\">"
                                       "每个番茄二十五分钟。</p>' WHERE KnowledgeID = 'W2'")
                            .arg(family));
    Open();
    Tree().brbFullExpandClick();
    Select("W2");
    Editor().setFocus();
    Editor().moveCursor(QTextCursor::End);
    FormsTest::Flush();
    QFontComboBox* box = Workspace->FFamHtmlEditor->fncFontName;
    QLineEdit* line = box->lineEdit();
    ASSERT_EQ(box->currentText(), family);
    ASSERT_GT(line->fontMetrics().horizontalAdvance(family), line->width()) << "the name fits: nothing to see";
    // Where the name's first letter is drawn in the field.
    const auto start = [line] {
        return line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() -
               line->fontMetrics().horizontalAdvance(line->text().left(line->cursorPosition()));
    };
    EXPECT_GE(start(), 0) << "the name is cut at its start";
    TestSupport::CheckLooks(Workspace.get(), "knowledge-font-box.png");

    // Clicked into, gone to its end and left with Tab: the start again.
    QApplication::setActiveWindow(Workspace->window());
    QTest::mouseClick(line, Qt::LeftButton);
    QTest::keyClick(line, Qt::Key_End);
    ASSERT_TRUE(line->hasFocus());
    QTest::keyClick(line, Qt::Key_Tab);
    FormsTest::Flush();
    EXPECT_FALSE(line->hasFocus());
    EXPECT_GE(start(), 0);
}

} // namespace
