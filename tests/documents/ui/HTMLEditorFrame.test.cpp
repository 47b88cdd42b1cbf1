// The editor frame in a real widget tree: its toolbar, the refresh that
// follows the caret, the dialogs, save as, and a pooled window's document.
#include "EditorFixture.h"
#include "FormsTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "documents/ui/Form.HTMLTableProperty.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "forms/FileDialogs.h"

#include "LooksCheck.h"

#include <QAction>
#include <QBuffer>
#include <QPainter>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

using namespace DocumentsFixture;
using namespace EditorFixture;
using namespace FormsTest;

namespace {

// Drives a live frame through its public widgets and actions and checks the HTML, the stored texts
// and the files that result. A test usually puts a page into Texts, opens it through a
// THTMLDocumentEdit bound to the frame's editor, acts on the toolbar or the view, and then reads
// back the HTML or the stored body. Message boxes and file dialogs are replaced by scripted ones,
// so their answers have to be pushed before the action that asks. SetUp and TearDown install and
// remove these around each test, because they are set through global functions and would otherwise
// reach into the next one.
class HTMLEditorFrame : public TEditorTest {
protected:
    void SetUp() override
    {
        TEditorTest::SetUp();
        SetChineseTexts();
        SetMessageBoxes(&Boxes);
        SetFileDialogs(&Files);
        Frame = new TFamHTMLEditor;
        Frame->resize(900, 500);
        Frame->show();
    }
    void TearDown() override
    {
        // The frame goes first, while the scripted boxes and dialogs are still installed and
        // alive.
        delete Frame;
        // The colour dialog is replaced for the whole class, and a test's replacement may capture
        // its own locals by reference. Those are gone by now, so the empty function has to
        // displace it before the next test.
        TFamHTMLEditor::SetColorDialog({});
        SetFileDialogs(nullptr);
        SetMessageBoxes(nullptr);
        Flush();
        TEditorTest::TearDown();
    }

    // Puts the body where the template has its empty div, so a test's page has the same
    // surroundings as the template file. If the template had no exact "<div></div>", replace()
    // would change nothing and the body would be missing from the result.
    QString InTemplate(const QString& body)
    {
        QString text = QString::fromUtf8(ReadBytes(Home() + "Config/HTMLTemplate.html"));
        return text.replace(QStringLiteral("<div></div>"), body);
    }

    // The caret after the first occurrence of the text.
    void CaretIn(const QString& text)
    {
        const QTextCursor found = Frame->wbHTML->document()->find(text);
        // A failed ASSERT returns from this helper only. The calling test goes on with the caret
        // where it was, so the checks after it may fail as well.
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor caret(Frame->wbHTML->document());
        // One character into the match, not at its start: Qt takes a caret's character format from
        // the character before it. For a match starting at 4 the caret goes to 5 and reports the
        // format of the match's first character; at 4 it would report that of the text in front.
        caret.setPosition(found.selectionStart() + 1);
        Frame->wbHTML->setTextCursor(caret);
    }

    TEditorCommands& Commands() { return Frame->HTMLEditor()->EditorCommands(); }

    TScriptedMessageBoxes Boxes;
    TScriptedFileDialogs Files;
    TFamHTMLEditor* Frame = nullptr;
};

// Uses no fixture, so it makes its own texts, options and icons. Locals die in reverse order, so
// the frame is gone before the icons and options declared ahead of it.
TEST(HTMLEditorFrameLayout, TheToolbarHasItsItemsInOrderWithCaptionsAndHints)
{
    SetChineseTexts();
    TMemoryDialogOptions options;
    TDMIcon icons(options);
    TFamHTMLEditor frame;
    QStringList captions;
    // Separators are written as "|", so one string comparison covers captions, order and grouping
    // together.
    for (QAction* action : frame.barTextEditorBar->actions())
        captions << (action->isSeparator() ? QStringLiteral("|") : action->text());
    EXPECT_EQ(captions.join(u' '),
              QStringLiteral("字体 字体大小 | 粗体 斜体 下划线 中划线 | 字体颜色 背景颜色 | 居左 居中 居右 两端对齐 | "
                             "数字列表 符号列表 | 减少缩进 增加缩进 | 当前时间 插入图片 插入表格 | 撤销 恢复 | "
                             "打开 另存为 打印 预览"));
    for (QAction* action : frame.Items()) {
        EXPECT_EQ(action->toolTip(), action->text());
        // The two combo box items are left out of the icon check; all other items must have one.
        if (action != frame.fncFontNameItem && action != frame.beiFontSizeItem) {
            EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        }
    }
    for (QAction* check : {frame.brbBold, frame.brbItalic, frame.brbUnderline, frame.brbStrikeThrough,
                           frame.brbJustifyLeft, frame.brbJustifyCenter, frame.brbJustifyRight, frame.brbJustifyFull,
                           frame.brbInsertOrderedList, frame.brbInsertUnorderedList})
        EXPECT_TRUE(check->isCheckable()) << check->text().toStdString();
    // Font colour asks for a value through a dialog and has no on or off state to show, unlike the
    // ten above.
    EXPECT_FALSE(frame.brbFontColor->isCheckable());
    QStringList sizes;
    // The position in this list is the HTML font size less one: size 6 is index 5, and choosing
    // index 4 writes size="5". Reordering the entries would change what gets written.
    for (int i = 0; i < frame.beiFontSize->count(); ++i)
        sizes << frame.beiFontSize->itemText(i);
    EXPECT_EQ(sizes.join(u' '), QStringLiteral("一号 二号 三号 四号 五号 六号 七号"));
    EXPECT_EQ(frame.fncFontName->width(), 111);
    EXPECT_EQ(frame.fncFontName->maxVisibleItems(), 12);
    EXPECT_EQ(frame.tmrStateChange->interval(), 30000);
}

// Moves the caret through differently formatted runs and compares the buttons with each, then
// makes two real choices. The count of issued commands separates the two halves: it must stand
// still in the first and go up by one for each choice in the second.
TEST_F(HTMLEditorFrame, CheckButtonsFollowTheCaretAndARefreshIssuesNoCommand)
{
    // Bound to the frame's editor by reference. As a local of the test body it is destroyed before
    // TearDown deletes the frame.
    THTMLDocumentEdit edit(*Frame->HTMLEditor(), false);
    // The name has to come from the combo itself, since the installed fonts differ between
    // machines. It takes the fourth entry, or the last one when there are fewer: with two fonts,
    // min(3, 1) gives index 1.
    const QString known = Frame->fncFontName->itemText(std::min(3, Frame->fncFontName->count() - 1));
    Texts["T"] = InTemplate(QStringLiteral("<div><b>粗字</b>普通<i>斜字</i><font face=\"%1\" size=\"6\">大字</font>"
                                           "<font face=\"NoSuchFont\" size=\"2\"><u>怪字</u></font></div>"
                                           "<div style=\"text-align:center\">中间</div><ul><li>列表</li></ul>"
                                           "<ol><li>编号</li></ol><div style=\"text-align:justify\">两端</div>")
                                .arg(known));
    edit.Open(Owner("T"), QStringLiteral("T"));
    // Read after Open, so anything issued while loading is not counted.
    const int issued = Commands().Issued();

    CaretIn(QStringLiteral("粗字"));
    EXPECT_TRUE(Frame->brbBold->isChecked());
    EXPECT_FALSE(Frame->brbItalic->isChecked());
    // The first line has no text-align, and that shows as left.
    EXPECT_TRUE(Frame->brbJustifyLeft->isChecked());
    CaretIn(QStringLiteral("斜字"));
    EXPECT_FALSE(Frame->brbBold->isChecked());
    EXPECT_TRUE(Frame->brbItalic->isChecked());
    CaretIn(QStringLiteral("大字"));
    EXPECT_EQ(Frame->fncFontName->currentText(), known);
    EXPECT_EQ(Frame->beiFontSize->currentIndex(), 5);

    // A font not in the list: the combos keep their values, the buttons
    // still follow.
    CaretIn(QStringLiteral("怪字"));
    EXPECT_EQ(Frame->fncFontName->currentText(), known);
    // This run has size 2, which would be index 1. The index stays at 5 from the run before,
    // because the unknown font leaves both combos alone, not just the font name.
    EXPECT_EQ(Frame->beiFontSize->currentIndex(), 5);
    EXPECT_TRUE(Frame->brbUnderline->isChecked());
    EXPECT_FALSE(Frame->brbItalic->isChecked());

    CaretIn(QStringLiteral("中间"));
    EXPECT_TRUE(Frame->brbJustifyCenter->isChecked());
    EXPECT_FALSE(Frame->brbJustifyLeft->isChecked());
    CaretIn(QStringLiteral("列表"));
    EXPECT_TRUE(Frame->brbInsertUnorderedList->isChecked());
    EXPECT_FALSE(Frame->brbInsertOrderedList->isChecked());
    CaretIn(QStringLiteral("编号"));
    EXPECT_TRUE(Frame->brbInsertOrderedList->isChecked());
    CaretIn(QStringLiteral("两端"));
    EXPECT_TRUE(Frame->brbJustifyFull->isChecked());
    EXPECT_FALSE(Frame->brbInsertOrderedList->isChecked());

    // Called directly so that the refresh certainly runs once more before the count is compared.
    Frame->wbHTMLCommandStateChange();
    EXPECT_EQ(Commands().Issued(), issued) << "refreshing set the combos without issuing a command";
    EXPECT_FALSE(edit.Modified());

    // The user's own choice in a combo is a command.
    CaretIn(QStringLiteral("普通"));
    // CaretIn left the caret after the first character. One step left and two steps right with the
    // anchor kept select exactly the two characters of the word.
    QTextCursor word = Frame->wbHTML->textCursor();
    word.movePosition(QTextCursor::Left);
    word.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
    Frame->wbHTML->setTextCursor(word);
    // Set from code, which in Qt signals an index change but no user activation. As this still
    // issues a command, a refresh that sets the combo has to hold its own change back, which is
    // what the unchanged count above checks.
    Frame->beiFontSize->setCurrentIndex(4);
    EXPECT_EQ(Commands().Issued(), issued + 1);
    EXPECT_TRUE(Frame->HTMLEditor()->Html().contains(QStringLiteral("<font size=\"5\">普通</font>")));

    // A click on a check button issues its command; the button then shows
    // the document.
    QTest::mouseClick(Frame->barTextEditorBar->widgetForAction(Frame->brbBold), Qt::LeftButton);
    EXPECT_EQ(Commands().Issued(), issued + 2);
    EXPECT_TRUE(Frame->brbBold->isChecked());
    EXPECT_TRUE(Frame->HTMLEditor()->Html().contains(QStringLiteral("<font size=\"5\"><b>普通</b></font>")));
    EXPECT_TRUE(edit.Modified());
}

TEST_F(HTMLEditorFrame, TypingIntoTheViewIsStoredOnce)
{
    THTMLDocumentEdit edit(*Frame->HTMLEditor(), false);
    // This test puts no text under T, so typing begins in an empty document.
    edit.Open(Owner("T"), QStringLiteral("新"));
    Frame->wbHTML->setFocus();
    QTest::keyClicks(Frame->wbHTML, QStringLiteral("hello"));
    // Return starts a new div rather than a line break inside the first.
    QTest::keyClick(Frame->wbHTML, Qt::Key_Return);
    QTest::keyClicks(Frame->wbHTML, QStringLiteral("world"));
    ASSERT_TRUE(edit.Store());
    EXPECT_EQ(Body(Texts["T"]), QStringLiteral("<div>hello</div><div>world</div>"));
    // The second Store finds nothing changed since the first and returns false, so the save count
    // stays at 1.
    EXPECT_FALSE(edit.Store());
    EXPECT_EQ(Saves, 1);
}

// Ctrl+B, Ctrl+I and Ctrl+U act as the B, I and U buttons, ahead of a
// window shortcut on the same key.
TEST_F(HTMLEditorFrame, CtrlBIAndUFormatTheSelectionAsTheButtonsDo)
{
    THTMLDocumentEdit edit(*Frame->HTMLEditor(), false);
    Texts["T"] = InTemplate(QStringLiteral("<div>普通文字</div>"));
    edit.Open(Owner("T"), QStringLiteral("T"));
    int windowShortcut = 0;
    // Takes Ctrl+U at window level, the same key the editor uses for underline. It lives on the
    // stack with the frame as parent, which works because it is destroyed before the frame is.
    QAction moveUp(Frame);
    moveUp.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    moveUp.setShortcutContext(Qt::WindowShortcut);
    Frame->addAction(&moveUp);
    QObject::connect(&moveUp, &QAction::triggered, [&windowShortcut] { ++windowShortcut; });
    // A window shortcut fires only in the active window. Without this the count could stay 0 for
    // that reason alone and prove nothing about who gets the key first.
    Frame->activateWindow();
    Frame->wbHTML->setFocus();
    const auto selectText = [this] {
        QTextCursor cursor = Frame->wbHTML->document()->find(QStringLiteral("普通文字"));
        ASSERT_FALSE(cursor.isNull());
        Frame->wbHTML->setTextCursor(cursor);
    };
    selectText();
    QTest::keyClick(Frame->wbHTML, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(Frame->wbHTML, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(Frame->wbHTML, Qt::Key_U, Qt::ControlModifier);
    // Selected afresh, so the format is read from the document's text and not from a state left at
    // the old caret.
    selectText();
    const QTextCharFormat format = Frame->wbHTML->textCursor().charFormat();
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(format.fontItalic());
    EXPECT_TRUE(format.fontUnderline());
    EXPECT_TRUE(Frame->brbBold->isChecked());
    EXPECT_EQ(windowShortcut, 0);
    // Again: off, as the buttons toggle.
    QTest::keyClick(Frame->wbHTML, Qt::Key_B, Qt::ControlModifier);
    selectText();
    EXPECT_NE(Frame->wbHTML->textCursor().charFormat().fontWeight(), QFont::Bold);

    // A disabled editor formats nothing.
    Frame->SetEnabled(false);
    selectText();
    QTest::keyClick(Frame->wbHTML, Qt::Key_B, Qt::ControlModifier);
    selectText();
    EXPECT_NE(Frame->wbHTML->textCursor().charFormat().fontWeight(), QFont::Bold);
}

TEST_F(HTMLEditorFrame, ADisabledFrameDisablesEveryItem)
{
    Frame->SetEnabled(false);
    EXPECT_FALSE(Frame->isEnabled());
    for (QAction* item : Frame->Items()) {
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
        // The action and the widget that the toolbar made for it are checked separately, since the
        // combos are widgets of their own and could stay usable beside a disabled action.
        EXPECT_FALSE(Frame->barTextEditorBar->widgetForAction(item)->isEnabled()) << item->text().toStdString();
    }
    EXPECT_FALSE(Frame->brbInsertTable->isEnabled());
    EXPECT_FALSE(Frame->wbHTML->isEnabled());
    // Enabling again must reach the same widgets, so a frame can go back and forth.
    Frame->SetEnabled(true);
    for (QAction* item : Frame->Items())
        EXPECT_TRUE(Frame->barTextEditorBar->widgetForAction(item)->isEnabled()) << item->text().toStdString();
}

TEST_F(HTMLEditorFrame, TheTableDialogKeepsItsLimits)
{
    // Registered before ShowForm, which does not return until the dialog is closed. The handler
    // does the checks and must also close it.
    OnModal<TFmHTMLTableProperty>([](TFmHTMLTableProperty* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("表格"));
        EXPECT_EQ(d->lblRows->text(), QStringLiteral("行数"));
        EXPECT_EQ(d->lblColumns->text(), QStringLiteral("列数"));
        EXPECT_EQ(d->seRows->minimum(), 1);
        EXPECT_EQ(d->seRows->maximum(), 100);
        EXPECT_EQ(d->seColumns->minimum(), 1);
        EXPECT_EQ(d->seColumns->maximum(), 20);
        EXPECT_EQ(d->seRows->value(), 100) << "500 rows given, 100 shown";
        EXPECT_EQ(d->seColumns->value(), 1) << "0 columns given, 1 shown";
        // Stepping past the limit stays at it.
        QTest::keyClick(d->seRows, Qt::Key_Up);
        EXPECT_EQ(d->seRows->value(), 100);
        QTest::keyClick(d->seColumns, Qt::Key_Down);
        EXPECT_EQ(d->seColumns->value(), 1);
        d->seColumns->setValue(3);
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    // Both values lie outside the limits on purpose. They are passed by reference and come back as
    // the dialog held them at OK: rows 500 as 100, columns 0 shown as 1 and then set to 3.
    int rows = 500;
    int columns = 0;
    EXPECT_TRUE(TFmHTMLTableProperty::ShowForm(Frame, rows, columns));
    EXPECT_EQ(rows, 100);
    EXPECT_EQ(columns, 3);

    OnModal<TFmHTMLTableProperty>([](TFmHTMLTableProperty* d) {
        d->seRows->setValue(2);
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    // After Cancel the arguments keep what they had: the 2 set in the dialog is dropped and rows
    // is still 100.
    EXPECT_FALSE(TFmHTMLTableProperty::ShowForm(Frame, rows, columns));
    EXPECT_EQ(rows, 100);

    // The toolbar's button starts at 8 x 6.
    THTMLDocumentEdit edit(*Frame->HTMLEditor(), false);
    edit.Open(Owner("T"), QStringLiteral("T"));
    OnModal<TFmHTMLTableProperty>([](TFmHTMLTableProperty* d) {
        EXPECT_EQ(d->seRows->value(), 8);
        EXPECT_EQ(d->seColumns->value(), 6);
        // Return accepts the dialog with its starting values, so the table inserted is 8 by 6.
        QTest::keyClick(d, Qt::Key_Return);
    });
    Frame->brbInsertTable->trigger();
    EXPECT_EQ(Frame->HTMLEditor()->Html().count(QStringLiteral("<tr>")), 8);
    // Eight matches for eight rows, or one cell a row if the rows are alike. That fits whole
    // percentages with the remainder in one column: 100 / 6 gives 16, five of those make 80, and
    // 20 is left.
    EXPECT_EQ(Frame->HTMLEditor()->Html().count(QStringLiteral("<td width=\"20%\">")), 8);
}

TEST_F(HTMLEditorFrame, ColourAndPictureDialogs)
{
    THTMLDocumentEdit edit(*Frame->HTMLEditor(), false);
    Texts["T"] = InTemplate(QStringLiteral("<div>红字</div>"));
    edit.Open(Owner("T"), QStringLiteral("T"));
    QTextCursor all(Frame->wbHTML->document());
    all.select(QTextCursor::Document);
    Frame->wbHTML->setTextCursor(all);

    int asked = 0;
    // The first call returns an invalid colour, which stands for a cancelled dialog, and later
    // calls return red. The same function answers for both font and background colour.
    TFamHTMLEditor::SetColorDialog([&asked](const QColor&, QWidget*) { return ++asked == 1 ? QColor() : QColor(Qt::red); });
    Frame->brbFontColor->trigger();
    EXPECT_FALSE(edit.Modified()) << "a cancelled dialog changes nothing";
    Frame->brbFontColor->trigger();
    Frame->brbBackColor->trigger();
    // The background span sits inside the font tag, although both were applied to the same
    // selection.
    EXPECT_EQ(Body(Frame->HTMLEditor()->Html()),
              QStringLiteral("<div><font color=\"#ff0000\"><span style=\"background-color:#ff0000\">红字</span></font></div>"));

    // The sides differ, so swapped width and height would show in the tag below.
    WriteBytes(Home() + "pictures/snap.png", Png(7, 5));
    Files.PushAnswer({Home() + "pictures/snap.png"});
    Frame->brbInsertImage->trigger();
    // An ASSERT, since the next line indexes the list.
    ASSERT_EQ(Files.Asked.size(), 1);
    EXPECT_EQ(Files.Asked[0].Kind, TFileDialogRequest::OpenFile);
    // The tag has the bare file name, because the picture is copied into the document's own
    // folder, as the next check confirms.
    EXPECT_TRUE(Frame->HTMLEditor()->Html().contains(QStringLiteral("<img src=\"snap.png\" width=\"7\" height=\"5\">")));
    EXPECT_TRUE(QFileInfo(Frame->HTMLEditor()->Folder() + "snap.png").isFile());

    // Not a picture: an error box, nothing inserted.
    WriteBytes(Home() + "pictures/fake.png", "text");
    Files.PushAnswer({Home() + "pictures/fake.png"});
    const QString before = Frame->HTMLEditor()->Html();
    Frame->brbInsertImage->trigger();
    EXPECT_EQ(Boxes.Asked.size(), 1);
    EXPECT_EQ(Frame->HTMLEditor()->Html(), before);
}

TEST_F(HTMLEditorFrame, SaveAsAsksAboutTheNameItWritesAndPutsTheImagesBesideIt)
{
    THTMLDocumentEdit edit(*Frame->HTMLEditor(), false);
    // The picture's name has a space and a non-ASCII character, to show where it is encoded and
    // where it is kept as it is.
    Texts["T"] = InTemplate(QStringLiteral("<div>另存 <img src=\"图 1.png\" width=\"4\" height=\"3\"></div>"));
    SeedImage("I", "T", QStringLiteral("图 1.png"), Png());
    edit.Open(Owner("T"), QStringLiteral("周报/草稿"));
    const QString out = Home() + "out/";
    QDir().mkpath(out);
    // Picking x.htm writes x.htm.html. Both files exist beforehand, so the test can tell which one
    // the question names and which one is overwritten.
    WriteBytes(out + "x.htm.html", "old");
    WriteBytes(out + "x.htm", "the file the user picked, never touched");

    // No: the dialog comes again, proposing the name picked.
    Files.PushAnswer({out + "x.htm"});
    Boxes.PushAnswer(idNo);
    Files.PushAnswer({out + "x.htm"});
    Boxes.PushAnswer(idYes);
    Frame->brbSave->trigger();
    ASSERT_EQ(Files.Asked.size(), 2);
    EXPECT_EQ(Files.Asked[0].Kind, TFileDialogRequest::SaveFile);
    // The title's slash cannot be part of a file name and becomes an underscore.
    EXPECT_EQ(Files.Asked[0].FileName, QStringLiteral("周报_草稿.html"));
    EXPECT_EQ(Files.Asked[0].Filter, QStringLiteral("网页文件(*.html)"));
    EXPECT_EQ(Files.Asked[0].DefaultSuffix, QStringLiteral("html"));
    // The name proposed again is the one picked, without the .html that would be added for
    // writing.
    EXPECT_EQ(Files.Asked[1].FileName, out + "x.htm");
    ASSERT_EQ(Boxes.Asked.size(), 2);
    EXPECT_TRUE(Boxes.Asked[0].Text.contains(QStringLiteral("x.htm.html"))) << Boxes.Asked[0].Text.toStdString();
    // No is the default button, so a stray Return does not overwrite a file.
    EXPECT_EQ(Boxes.Asked[0].DefaultButton, idNo);

    const QString saved = QString::fromUtf8(ReadBytes(out + "x.htm.html"));
    // The address in the page is percent-encoded as UTF-8: the character becomes %E5%9B%BE and the
    // space %20. On disk the file keeps its plain name, as the next check shows. The folder is the
    // written name without .html, plus _files.
    EXPECT_TRUE(saved.contains(QStringLiteral("<img src=\"x.htm_files/%E5%9B%BE%201.png\" width=\"4\" height=\"3\">")))
        << saved.toStdString();
    EXPECT_EQ(ReadBytes(out + "x.htm_files/图 1.png"), Png());
    EXPECT_EQ(ReadBytes(out + "x.htm"), QByteArray("the file the user picked, never touched"));
    // The full listing also shows that nothing else was left in the folder.
    EXPECT_EQ(FilesUnder(out), (QStringList{"x.htm", "x.htm.html", QStringLiteral("x.htm_files/图 1.png")}));

    // Cancel in the question: nothing written.
    WriteBytes(out + "y.html", "keep");
    // The pick differs from the existing file only in the case of its suffix; y.html must keep its
    // bytes.
    Files.PushAnswer({out + "y.HTML"});
    Boxes.PushAnswer(idCancel);
    Frame->brbSave->trigger();
    EXPECT_EQ(ReadBytes(out + "y.html"), QByteArray("keep"));

    // The copy opens again through the reader with its pictures.
    THtmlEditor reader;
    // The reader gets an empty page and a new folder of its own first, so pictures found there
    // afterwards can only have come in with OpenFile.
    reader.LoadFromText(InTemplate(QStringLiteral("<div></div>")), THTMLDocumentStorage::NewDocumentFile().Folder);
    reader.OpenFile(out + "x.htm.html");
    EXPECT_TRUE(reader.GetModified());
    // The address is back to the plain name, without folder or encoding, because the picture now
    // lies in the reader's own folder.
    EXPECT_TRUE(reader.Html().contains(QStringLiteral("<img src=\"图 1.png\" width=\"4\" height=\"3\">")));
    EXPECT_EQ(ReadBytes(reader.Folder() + QStringLiteral("图 1.png")), Png());
}

TEST_F(HTMLEditorFrame, OpenTakesOnlyPicturesBesideOrBelowTheFile)
{
    THTMLDocumentEdit edit(*Frame->HTMLEditor(), false);
    edit.Open(Owner("T"), QStringLiteral("T"));
    const QString page = Home() + "web/page.html";
    WriteBytes(Home() + "web/a.png", Png(1, 1));
    WriteBytes(Home() + "web/sub/b.png", Png(2, 2));
    WriteBytes(Home() + "secret.png", Png(3, 3));
    WriteBytes(Home() + "web/notes.png", "no picture");
    // The link lies beside the page but its target does not, so a check of the path as written
    // would let it in.
    QFile::link(Home() + "secret.png", Home() + "web/link.png");
    // Only the first two pictures qualify. The next three lead outside the page's folder by a
    // relative path, a full path and a link; notes.png is not a picture, the web address is not a
    // local file, and the script must go too.
    WriteBytes(page, "<p>页面<img src=\"a.png\"><img src=\"sub/b.png\"><img src=\"../secret.png\">"
                     "<img src=\"" + QFile::encodeName(Home()) + "secret.png\"><img src=\"link.png\">"
                     "<img src=\"notes.png\"><img src=\"http://example.com/c.png\"><script>x()</script></p>");
    Files.PushAnswer({page});
    Frame->brbOpen->trigger();
    EXPECT_TRUE(edit.Modified());
    // The paragraph comes out as a div, and sub/b.png becomes b.png because pictures are stored
    // flat in the document's folder.
    EXPECT_EQ(Body(Frame->HTMLEditor()->Html()), QStringLiteral("<div>页面<img src=\"a.png\"><img src=\"b.png\"></div>"));
    EXPECT_EQ(FilesUnder(Frame->HTMLEditor()->Folder()).filter(QStringLiteral(".png")),
              (QStringList{"a.png", "b.png"}));
    // Opening a file replaces the content only; the record's title stays.
    EXPECT_EQ(Frame->HTMLEditor()->Title(), QStringLiteral("T"));
}

TEST_F(HTMLEditorFrame, APooledFrameThatFailsToOpenTheNextRecordShowsAndStoresNothingOfThePrevious)
{
    THTMLDocumentEdit edit(*Frame->HTMLEditor(), false);
    Texts["A"] = InTemplate(QStringLiteral("<div>甲的总结 <img src=\"a.png\"></div>"));
    SeedImage("IA", "A", "a.png", Png());
    edit.Open(Owner("A"), QStringLiteral("甲"));
    Frame->wbHTML->setFocus();
    QTest::keyClicks(Frame->wbHTML, QStringLiteral("changed"));
    // The first record must have an unsaved change, or there would be nothing that could leak into
    // the next one.
    ASSERT_TRUE(edit.Modified());

    THTMLDocumentOwner b = Owner("B");
    // Load hands out the name of a file that does not exist, so Open fails after it has already
    // turned to the new record.
    b.Load = [] {
        const THTMLDocumentFile file = THTMLDocumentStorage::NewDocumentFile();
        return file.FileName; // never written
    };
    EXPECT_THROW(edit.Open(b, QStringLiteral("乙")), THTMLDocumentError);
    EXPECT_TRUE(Frame->wbHTML->toPlainText().isEmpty());
    // Typing after the failure must not count as a change to either record: Store returns false
    // and the save count stays 0, so the edit made to the first record is not written either.
    QTest::keyClicks(Frame->wbHTML, QStringLiteral("x"));
    EXPECT_FALSE(edit.Store());
    EXPECT_FALSE(Texts.contains("B"));
    EXPECT_TRUE(Images("B").isEmpty());
    EXPECT_EQ(Saves, 0);
}

// How the frame looks with a Chinese document, a table and a picture, and
// the table dialog (LooksCheck.h; pictures: tools/screens.sh).
TEST_F(HTMLEditorFrame, Screens)
{
    // The fixture's frame was built before these icons existed, so it is replaced. The new one
    // goes into the same member and TearDown deletes it as usual.
    delete Frame;
    TMemoryDialogOptions options;
    TDMIcon icons(options);
    Frame = new TFamHTMLEditor;
    Frame->resize(960, 560);
    THTMLDocumentEdit edit(*Frame->HTMLEditor(), false);
    Texts["S"] = InTemplate(QStringLiteral(
        "<div><font size=\"5\"><b>项目周报</b></font></div>"
        "<div>本周完成了<b>需求评审</b>和<font color=\"#c00000\">接口设计</font>，下周开始<i>编码</i>。</div>"
        "<ul><li>客户拜访：华东区代理商</li><li>整理<u>季度财务报表</u></li></ul>"
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><tr><td width=\"30%\"><div>任务</div>"
        "</td><td width=\"70%\"><div>进度</div></td></tr><tr><td width=\"30%\"><div>需求</div></td>"
        "<td width=\"70%\"><div>已完成</div></td></tr></table>"
        "<div style=\"text-align:center\"><img src=\"chart.png\" width=\"160\" height=\"90\"></div>"
        "<div>表情也可以：😀</div>"));
    // Drawn at the size given in the page's img tag, so it is shown unscaled.
    QImage chart(160, 90, QImage::Format_RGB32);
    chart.fill(QColor(0xDD, 0xEE, 0xFF));
    for (int i = 0; i < 6; ++i)
        chart.setPixelColor(10 + i * 25, 80 - i * 12, Qt::blue);
    QPainter painter(&chart);
    painter.setBrush(QColor(0x44, 0x77, 0xCC));
    // The bars share a base line at y = 80 and grow by 13: the first is 13 high from y = 67, the
    // fifth 65 high from y = 15.
    for (int i = 0; i < 5; ++i)
        painter.drawRect(12 + i * 30, 80 - (i + 1) * 13, 20, (i + 1) * 13);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    chart.save(&buffer, "PNG");
    SeedImage("C", "S", "chart.png", bytes);
    edit.Open(Owner("S"), QStringLiteral("项目周报"));
    // The caret goes into a bold run, so the picture shows the toolbar with a button checked.
    CaretIn(QStringLiteral("需求评审"));
    TestSupport::CheckLooks(Frame, QStringLiteral("html-editor-frame.png"));

    OnModal<TFmHTMLTableProperty>([](TFmHTMLTableProperty* d) {
        TestSupport::CheckLooks(d, QStringLiteral("html-table-dialog.png"));
        // Closes the dialog once its picture is checked; otherwise ShowForm would not return.
        d->SetModalResult(mrCancel);
    });
    int rows = 8, columns = 6;
    TFmHTMLTableProperty::ShowForm(Frame, rows, columns);
}

} // namespace
