// Opening files: which files run when opened, and the question asked before
// one of them is handed to the desktop.
#include "FormsTestSupport.h"

#include "forms/FileOpener.h"
#include "TestSupport.h"

#include <QMessageBox>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace FormsTest;

namespace {

// Checks which files count as runnable and what OpenFileAsking does with a file before and after
// handing it to the desktop. Each test writes real files into FDir, while FOpener stands in for
// the desktop: its Opener lists requests in Opened and Shown and answers with Result and
// ShowResult. Questions land in the scripted Boxes of the base fixture. An answer has to be pushed
// before the call that asks, since OpenFileAsking returns only after the question is settled.
class FileOpenerTest : public TFormsTest {
protected:
    QString Write(const QString& name, const QByteArray& bytes, bool executable = false)
    {
        // EXPECT rather than ASSERT checks the open below, because a fatal assertion can only
        // return from a function without a result.
        const QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The mode is set outright, so the owner's execute bit depends on the argument alone and
        // not on the umask of the test run.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                        (executable ? QFile::ExeOwner : QFile::Permissions()));
        return path;
    }
    QTemporaryDir FDir;
    TScopedFileOpener FOpener;
};

TEST_F(FileOpenerTest, RunnableFilesAreKnownByModeHeaderNameAndType)
{
    const struct {
        const char* Name;
        // The bytes carry their own length where needed: the ELF header ends in a zero byte, which
        // a plain literal would lose. Its "\x7f" stands apart from "ELF" because E is a hex digit
        // and would join the escape.
        QByteArray Bytes;
        bool Executable;
        bool Runnable;
    } cases[] = {
        {"tool", QByteArray("\x7f" "ELF\x02\x01\x01\x00", 8), false, true},
        {"script", "#!/bin/sh\necho\n", false, true},
        {"plain-exec", "just text", true, true},
        {"run.sh", "echo", false, true},
        {"app.desktop", "[Desktop Entry]\n", false, true},
        {"setup.exe", "MZ\x90", false, true},
        {"setup.msi", "x", false, true},
        {"lib.jar", "PK\x03\x04", false, true},
        {"pkg.deb", "!<arch>\n", false, true},
        {"lib.so", QByteArray("\x7f" "ELF", 4), false, true},
        {"main.py", "print()", false, true},
        {"paper.pdf", "%PDF-1.4\n", false, false},
        {"notes.txt", "hello", false, false},
        {"picture.png", "\x89PNG\r\n\x1a\n", false, false},
        {"report.docx", "PK\x03\x04", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRunnable(Write(QString::fromUtf8(c.Name), c.Bytes, c.Executable)), c.Runnable) << c.Name;
    EXPECT_TRUE(IsRunnable(FDir.filePath("missing.exe"))) << "by name when it cannot be read";
    EXPECT_FALSE(IsRunnable(FDir.filePath("missing.txt")));
}

TEST_F(FileOpenerTest, ARunnableFileIsOpenedOnlyAfterYes)
{
    const QString tool = Write("run.sh", "#!/bin/sh\n");
    EXPECT_FALSE(OpenFileAsking(nullptr, tool)); // Enter: the default, No
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_TRUE(Boxes().Asked[0].Text.contains(tool));
    EXPECT_EQ(Boxes().Asked[0].DefaultButton, idNo);
    EXPECT_TRUE(FOpener.Opener.Opened.isEmpty());
    Boxes().PushAnswer(idYes);
    EXPECT_TRUE(OpenFileAsking(nullptr, tool));
    EXPECT_EQ(FOpener.Opener.Opened, QStringList{tool});

    const QString pdf = Write("paper.pdf", "%PDF-1.4\n");
    EXPECT_TRUE(OpenFileAsking(nullptr, pdf));
    EXPECT_EQ(Boxes().Asked.size(), 2) << "no question for a document";
    EXPECT_EQ(FOpener.Opener.Opened.last(), pdf);
    // The question count is checked before this line, because a failed open asks a question of its
    // own.
    FOpener.Opener.Result = false;
    EXPECT_FALSE(OpenFileAsking(nullptr, pdf)) << "the desktop's failure is passed on";
}

// No program for the type: the user hears why and may see the file in its
// folder instead (Yes, the default), or leave it (No).
TEST_F(FileOpenerTest, AFileThatNoProgramOpensIsSaidSoAndShownInItsFolderOnYes)
{
    const QString pdf = Write("paper.pdf", "%PDF-1.4\n");
    FOpener.Opener.Result = false;
    Boxes().PushAnswer(idNo);
    EXPECT_FALSE(OpenFileAsking(nullptr, pdf));
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_TRUE(Boxes().Asked[0].Text.contains(pdf));
    EXPECT_EQ(Boxes().Asked[0].DefaultButton, idYes);
    EXPECT_EQ(FOpener.Opener.Opened, QStringList{pdf});
    EXPECT_TRUE(FOpener.Opener.Shown.isEmpty());
    Boxes().PushAnswer(idYes);
    // The result stays false even though the folder is shown: it tells whether the file itself was
    // opened.
    EXPECT_FALSE(OpenFileAsking(nullptr, pdf));
    EXPECT_EQ(FOpener.Opener.Shown, QStringList{pdf});
    // A file that opens asks nothing.
    FOpener.Opener.Result = true;
    EXPECT_TRUE(OpenFileAsking(nullptr, pdf));
    EXPECT_EQ(Boxes().Asked.size(), 2);
}

// Nothing shows folders either (no file manager, no default program): the
// user hears that too, rather than a Yes that does nothing.
TEST_F(FileOpenerTest, AFolderThatNothingShowsIsSaidSo)
{
    const QString pdf = Write("paper.pdf", "%PDF-1.4\n");
    FOpener.Opener.Result = false;
    FOpener.Opener.ShowResult = false;
    // One Yes settles the question about the folder; the second box, which only informs, gets no
    // scripted answer.
    Boxes().PushAnswer(idYes);
    EXPECT_FALSE(OpenFileAsking(nullptr, pdf));
    EXPECT_EQ(FOpener.Opener.Shown, QStringList{pdf});
    ASSERT_EQ(Boxes().Asked.size(), 2);
    EXPECT_EQ(Boxes().Asked[1].Icon, TMsgIcon::Information);
    EXPECT_EQ(Boxes().Asked[1].Text, QStringLiteral("没有设置显示文件夹的程序，无法在文件夹中显示[%1]").arg(pdf));
    if (!TestSupport::ScreensDir().isEmpty()) {
        // The recorded request is built as a real message box only when a screenshot directory is
        // set.
        std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(Boxes().Asked[1]);
        EXPECT_TRUE(TestSupport::SaveScreenshot(box.get(), QStringLiteral("show-in-folder-nothing-shows.png")));
        box->close();
    }
}

} // namespace
