// How the shared windows look: texts whole and Chinese, no empty bands, a
// visible focus at every tab stop. Each test also saves its window's picture
// when DAYMARK_SCREENS_DIR names a folder (under Xvfb:
// DAYMARK_SCREENS_DIR=DIR QT_QPA_PLATFORM=xcb xvfb-run build/tests/test_forms --gtest_filter='WindowLooks*').
// The interface is Chinese whatever the user's locale: file types and dates
// of the file dialogs too (the test runs under LANG=C and a Chinese locale).
#include "FormsTestSupport.h"
#include "LooksCheck.h"
#include "TestSupport.h"
#include "core/texts/Language.DevChinese.h"
#include "forms/FileDialogs.h"
#include "forms/MessageBoxes.h"
#include "forms/Form.About.h"
#include "forms/NavigationBar.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>

namespace {

using namespace FormsTest;
using TestSupport::SaveScreenshot;

class WindowLooks : public TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        Language_DevChinese::InstallChineseLocale();
        ASSERT_TRUE(Language_DevChinese::InstallQtChineseTranslation());
    }
};

// An English word of Qt's own texts left untranslated.
bool HasEnglishWord(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    return word.match(text).hasMatch();
}

TEST_F(WindowLooks, FileDialogsAreChineseAndCutNoText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString longName = QStringLiteral("backup-of-the-working-account-2026-12-13.txt");
    QFile file(QDir(dir.path()).filePath(longName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("文件")));

    struct TCase {
        TFileDialogRequest::TKind Kind;
        const char* Picture;
    };
    for (const TCase& c : {TCase{TFileDialogRequest::OpenFile, "FileDialogOpen.png"},
                           TCase{TFileDialogRequest::SaveFile, "FileDialogSave.png"},
                           TCase{TFileDialogRequest::SelectFolder, "FileDialogFolder.png"}}) {
        TFileDialogRequest request;
        request.Kind = c.Kind;
        request.Caption = QStringLiteral("选择文本文件");
        request.Directory = dir.path();
        request.Filter = QStringLiteral("文本文件 (*.txt);;所有文件 (*)");
        if (c.Kind == TFileDialogRequest::SaveFile)
            request.FileName = QStringLiteral("备份.txt");
        std::unique_ptr<QFileDialog> dialog = NewFileDialog(request);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->show();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择文本文件"));
        EXPECT_GE(dialog->width(), FileDialogMinWidth);
        EXPECT_GE(dialog->height(), FileDialogMinHeight);

        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        const int rows = c.Kind == TFileDialogRequest::SelectFolder ? 1 : 2;
        // What the view shows (the file model through the dialog's texts).
        auto* files = qobject_cast<QFileSystemModel*>(dialog->proxyModel()->sourceModel());
        ASSERT_NE(files, nullptr);
        QAbstractItemModel* model = tree->model();
        const QModelIndex root = dialog->proxyModel()->mapFromSource(files->index(dir.path()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) == rows; }, TestSupport::PatienceMs)) << c.Picture;
        EXPECT_EQ(tree->rootIndex(), root) << c.Picture;
        // The sizes and dates come after the names.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (int row = 0; row < model->rowCount(root); ++row)
                    if (model->index(row, 3, root).data().toString().isEmpty())
                        return false;
                return true;
            },
            TestSupport::PatienceMs));
        // Dates as every list of the program writes them.
        static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"));
        for (int row = 0; row < model->rowCount(root); ++row)
            EXPECT_TRUE(date.match(model->index(row, 3, root).data().toString()).hasMatch())
                << c.Picture << ' ' << model->index(row, 3, root).data().toString().toStdString();
        // Every column as wide as its widest text (the names after their
        // pictures); no English left in the headers, types and dates.
        const QFontMetrics metrics(tree->font());
        for (int column = 0; column < tree->header()->count(); ++column) {
            if (tree->isColumnHidden(column))
                continue;
            const QString header = model->headerData(column, Qt::Horizontal).toString();
            EXPECT_FALSE(HasEnglishWord(header)) << c.Picture << ' ' << header.toStdString();
            for (int row = 0; row < model->rowCount(root); ++row) {
                const QString text = model->index(row, column, root).data().toString();
                const int picture = column == 0 ? tree->iconSize().width() + 4 : 0;
                EXPECT_GE(tree->header()->sectionSize(column), metrics.horizontalAdvance(text) + picture + 4)
                    << c.Picture << ' ' << text.toStdString();
                // Sizes, file types and dates are Chinese.
                if (column > 0) {
                    EXPECT_FALSE(HasEnglishWord(text)) << c.Picture << ' ' << text.toStdString();
                }
            }
        }
        for (auto* label : dialog->findChildren<QLabel*>())
            if (label->isVisible()) {
                EXPECT_FALSE(HasEnglishWord(label->text())) << c.Picture << ' ' << label->text().toStdString();
            }
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible()) {
                EXPECT_FALSE(HasEnglishWord(button->text())) << c.Picture << ' ' << button->text().toStdString();
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
            }
        SaveScreenshot(dialog.get(), QString::fromLatin1(c.Picture));
        dialog->close();
    }
}

TEST_F(WindowLooks, AboutBoxHasNoEmptyBandAndOneTabStopPerLink)
{
    TFmBase main;
    TFmBase::SetMainForm(&main);
    QPointer<TFmAbout> about = TFmAbout::ShowForm();
    ASSERT_TRUE(about);
    about->activateWindow();
    QApplication::setActiveWindow(about);

    // The button right below the links.
    int linksBottom = 0;
    for (QLabel* link : {about->lblHomePage, about->lblHelp, about->lblForum, about->lblMail})
        linksBottom = std::max(linksBottom, link->mapTo(about.data(), QPoint(0, link->height())).y());
    const int buttonTop = about->btnOk->mapTo(about.data(), QPoint(0, 0)).y();
    EXPECT_GE(buttonTop, linksBottom);
    EXPECT_LE(buttonTop - linksBottom, 24);
    // Every text whole.
    for (QLabel* label : {about->lblName, about->lblVersion})
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();

    // From the button, one press per link and back to the button.
    about->btnOk->setFocus(Qt::TabFocusReason);
    QList<QWidget*> stops;
    for (int press = 0; press < 5; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops << QApplication::focusWidget();
        if (press == 0)
            SaveScreenshot(about, QStringLiteral("AboutFocusHomePage.png"));
    }
    EXPECT_EQ(stops, (QList<QWidget*>{about->lblHomePage, about->lblHelp, about->lblForum, about->lblMail,
                                      about->btnOk}));
    // The link a Tab reached is marked: Enter opens it.
    for (QLabel* link : {about->lblHomePage, about->lblHelp, about->lblForum, about->lblMail}) {
        QObject::disconnect(link, &QLabel::linkActivated, nullptr, nullptr);
        QSignalSpy opened(link, &QLabel::linkActivated);
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, Qt::Key_Return);
        EXPECT_EQ(opened.count(), 1) << link->text().toStdString();
        EXPECT_TRUE(link->hasSelectedText()) << link->text().toStdString();
    }
    about->btnOk->setFocus(Qt::TabFocusReason);
    SaveScreenshot(about, QStringLiteral("About.png"));
    about->close();
    Flush();
}

// A box with a short text is still wide enough for its caption beside the
// title bar's buttons (a window manager would otherwise cut it to "…").
TEST_F(WindowLooks, MessageBoxesAreWideEnoughForTheirCaption)
{
    const struct {
        const char* Caption;
        const char* Text;
        const char* Picture;
    } cases[] = {
        {"错误", "原密码错误", "MessageBoxShort.png"},
        {"修改云同步帐户的登录密码", "错误", "MessageBoxLongCaption.png"},
    };
    for (const auto& c : cases) {
        TMessageBoxRequest request;
        request.Caption = QString::fromUtf8(c.Caption);
        request.Text = QString::fromUtf8(c.Text);
        request.Icon = TMsgIcon::Error;
        std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(request);
        TestSupport::CheckLooks(box.get(), QLatin1String(c.Picture));
        // The caption and about 150 pixels of title-bar buttons and icon.
        EXPECT_GE(box->width(), QFontMetrics(QApplication::font()).horizontalAdvance(request.Caption) + 150) << c.Caption;
        box->close();
    }
}

// A box whose text may be long (a repair's report): taller than the screen
// leaves room for, the text scrolls and the box with its button stays on
// the screen; short, it shows whole without a scroll bar.
TEST_F(WindowLooks, ALongTextScrollsInABoxThatFitsTheScreen)
{
    QStringList lines;
    for (int n = 1; n <= 150; ++n)
        lines << QStringLiteral("第%1项：原来在同一个项目或文件夹中的记录现在在帐户的最上层。").arg(n);
    const struct {
        QString Text;
        bool Scrolls;
        const char* Picture;
    } cases[] = {
        {lines.join(QLatin1Char('\n')), true, "MessageBoxScrolled.png"},
        {lines.first(), false, "MessageBoxScrolledShort.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Picture);
        TMessageBoxRequest request;
        request.Caption = QStringLiteral("提示");
        request.Text = c.Text;
        request.Scrolls = true;
        std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(request);
        TestSupport::CheckLooks(box.get(), QLatin1String(c.Picture));
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE(box->frameGeometry().height(), screen.height());
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(box->rect().contains(QRect(ok->mapTo(box.get(), QPoint(0, 0)), ok->size())));
        auto* area = box->findChild<QScrollArea*>(QStringLiteral("ScrolledText"));
        ASSERT_NE(area, nullptr);
        auto* text = qobject_cast<QLabel*>(area->widget());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), c.Text);
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.Scrolls);
        EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, c.Scrolls);
        box->close();
    }
}

TEST_F(WindowLooks, NavigationBarKeepsCaptionsWholeWithoutScrollBar)
{
    QWidget host;
    auto* bar = new TNavigationBar(&host);
    // Lower than the links need: the smallest window.
    host.resize(bar->width(), 200);
    bar->resize(bar->width(), 200);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(bar->width(), 73);
    EXPECT_FALSE(bar->lstLinks->verticalScrollBar()->isVisible());
    EXPECT_FALSE(bar->lstLinks->horizontalScrollBar()->isVisible());
    const int room = bar->lstLinks->viewport()->width();
    for (int row = 0; row < bar->lstLinks->count(); ++row) {
        QListWidgetItem* item = bar->lstLinks->item(row);
        const QRect rect = bar->lstLinks->visualItemRect(item);
        EXPECT_LE(rect.width(), room) << item->text().toStdString();
        EXPECT_GE(rect.width(), bar->lstLinks->fontMetrics().horizontalAdvance(item->text()) + 4)
            << item->text().toStdString();
    }
    // The last link is still reached: the keys scroll to it.
    bar->lstLinks->setCurrentRow(bar->lstLinks->count() - 1);
    bar->lstLinks->scrollToItem(bar->lstLinks->currentItem());
    EXPECT_TRUE(bar->lstLinks->viewport()->rect().contains(
        bar->lstLinks->visualItemRect(bar->lstLinks->currentItem()).center()));
    bar->lstLinks->scrollToTop();
    SaveScreenshot(&host, QStringLiteral("NavigationBarSmall.png"));
}

} // namespace
