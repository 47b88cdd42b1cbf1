// The save dialog of files of one kind: the name asked about is the name
// written, and a file is replaced only when the user says so (list exports
// and the rich-text editor's save as both use it).
#include "FormsTestSupport.h"
#include "forms/FileDialogs.h"
#include "forms/ListFrameCommands.h"

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

using namespace FormsTest;

namespace {

// View is declared after Model and is therefore destroyed before it, so the tree does not outlive
// the model it shows. Dir comes first and goes last, taking the written files with it.
class SaveFileWithExtensionTest : public TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        // A pointer to a member is installed here, so TearDown has to take it back before Files is
        // destroyed with the fixture.
        SetFileDialogs(&Files);
        Model.appendRow(new QStandardItem(QStringLiteral("任务")));
        View.setModel(&Model);
    }
    void TearDown() override
    {
        SetFileDialogs(nullptr);
        TFormsTest::TearDown();
    }
    QString Path(const char* name) const { return Dir.filePath(QString::fromUtf8(name)); }
    void Write(const char* name, const QByteArray& bytes)
    {
        // The QFile closes when it leaves scope, so the bytes are on disk before the code under
        // test looks for the file.
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Read(const char* name) const
    {
        QFile file(Path(name));
        // A file that cannot be opened reads as "<missing>", which keeps it apart from a file that
        // exists and is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir Dir;
    TScriptedFileDialogs Files;
    QStandardItemModel Model;
    QTreeView View;
};

TEST_F(SaveFileWithExtensionTest, TheQuestionNamesTheFileWritten)
{
    // The extension is compared without regard to letter case and is appended when it is not
    // already there: "x.htm" does not end in ".html" and becomes "x.htm.html", while "x.HTML"
    // stays as it is.
    const struct {
        const char* Chosen;
        const char* Written;
    } cases[] = {{"x.htm", "x.htm.html"}, {"x", "x.html"}, {"x.HTML", "x.HTML"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Chosen);
        // The target must exist beforehand, or the question about replacing it would not come up.
        Write(c.Written, "old");
        // Both logs grow from case to case; emptying them makes entry 0 the one of this case.
        Files.Asked.clear();
        Boxes().Asked.clear();
        Files.PushAnswer({Path(c.Chosen)});
        Boxes().PushAnswer(idYes);
        QString chosen;
        EXPECT_EQ(SaveFileWithExtension(nullptr, QStringLiteral("另存为"), QStringLiteral("a.html"),
                                        QStringLiteral("网页文件(*.html)"), QStringLiteral(".html"), &chosen),
                  Path(c.Written));
        // The out parameter reports the path as picked, while the return value is the path to
        // write.
        EXPECT_EQ(chosen, Path(c.Chosen));
        ASSERT_EQ(Files.Asked.size(), 1);
        EXPECT_EQ(Files.Asked[0].DefaultSuffix, QStringLiteral("html"));
        ASSERT_EQ(Boxes().Asked.size(), 1);
        EXPECT_EQ(Boxes().Asked[0].Text,
                  QDir::toNativeSeparators(Path(c.Written)) + QStringLiteral(" 已经存在，是否替换？"));
        EXPECT_EQ(Boxes().Asked[0].Buttons, (QList<int>{idYes, idNo, idCancel}));
        // No is the default button, so a careless Enter does not replace the file.
        EXPECT_EQ(Boxes().Asked[0].DefaultButton, idNo);
        // Where the file system ignores letter case, a leftover "x.html" would be the same file as
        // the next case's "x.HTML".
        QFile::remove(Path(c.Written));
    }
    // A new name asks nothing.
    Boxes().Asked.clear();
    Files.PushAnswer({Path("new")});
    EXPECT_EQ(SaveFileWithExtension(nullptr, {}, {}, {}, QStringLiteral(".html")), Path("new.html"));
    EXPECT_TRUE(Boxes().Asked.isEmpty());
}

TEST_F(SaveFileWithExtensionTest, AListExportReplacesAFileOnlyWhenTheUserSaysSo)
{
    Write("report.xlsx", "old workbook");
    QString last;

    // No: the dialog again with the name picked; cancelled there.
    Files.PushAnswer({Path("report")});
    Boxes().PushAnswer(idNo);
    EXPECT_EQ(ExportList(nullptr, View, TListExportKind::Excel, last), QString());
    // One answer was scripted but two dialogs were asked for: No leads back to the file dialog,
    // which finds no answer and counts as cancelled.
    ASSERT_EQ(Files.Asked.size(), 2);
    EXPECT_EQ(Files.Asked[1].FileName, Path("report"));
    EXPECT_TRUE(Boxes().Asked[0].Text.contains(QStringLiteral("report.xlsx")));
    EXPECT_EQ(Read("report.xlsx"), QByteArray("old workbook"));

    // Cancel in the question: nothing written.
    Files.PushAnswer({Path("report")});
    Boxes().PushAnswer(idCancel);
    EXPECT_EQ(ExportList(nullptr, View, TListExportKind::Excel, last), QString());
    EXPECT_EQ(Read("report.xlsx"), QByteArray("old workbook"));

    // Yes: replaced.
    Files.PushAnswer({Path("report")});
    Boxes().PushAnswer(idYes);
    EXPECT_EQ(ExportList(nullptr, View, TListExportKind::Excel, last), Path("report.xlsx"));
    EXPECT_NE(Read("report.xlsx"), QByteArray("old workbook"));
    // The remembered name is the one picked, without the ".xlsx" that was added for writing.
    EXPECT_EQ(last, Path("report"));

    // "page.htm" writes "page.htm.html" and asks about that one; the file
    // named as picked stays as it was.
    Write("page.htm", "picked");
    Write("page.htm.html", "old page");
    Boxes().Asked.clear();
    Files.PushAnswer({Path("page.htm")});
    Boxes().PushAnswer(idYes);
    EXPECT_EQ(ExportList(nullptr, View, TListExportKind::Html, last), Path("page.htm.html"));
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_TRUE(Boxes().Asked[0].Text.contains(QStringLiteral("page.htm.html")));
    EXPECT_EQ(Read("page.htm"), QByteArray("picked"));
    // The exported page holds the caption of the model's single row, so the old content was really
    // replaced by the list.
    EXPECT_TRUE(Read("page.htm.html").contains("任务"));
}

} // namespace
