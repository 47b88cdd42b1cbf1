#pragma once
// The knowledge fixture with what every knowledge, diary and dream window
// needs around it: Chinese texts, the general and hidden options, scripted
// file boxes and the icon module. The workspace, diary and dream tests
// build on it and hold only their own window, which their TearDown frees
// before calling this one's.
#include "KnowledgeTreeViewFixture.h"

#include "core/GeneralOptions.h"
#include "core/UnvisibleOptions.h"
#include "core/texts/LanguageCtr_Public.h"
#include "documents/FormMgr.AttachmentEdit.h"
#include "documents/ui/Frame.AttachmentFrame.h"
#include "forms/FileDialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTextEdit>

#include <memory>

namespace KnowledgeUiTest {

class KnowledgeWindowsTest : public KnowledgeFixture {
protected:
    void SetUp() override
    {
        KnowledgeFixture::SetUp();
        SetChineseTexts();
        General = std::make_unique<TGeneralOptions>(Home.path());
        SetGeneralOptions(General.get());
        Unvisible = std::make_unique<TUnvisibleOptions>(Home.path());
        SetUnvisibleOptions(Unvisible.get());
        SetFileDialogs(&Files);
        Icons = std::make_unique<TDMIcon>(Options);
    }
    void TearDown() override
    {
        Icons.reset();
        FormsTest::Flush();
        SetFileDialogs(nullptr);
        SetUnvisibleOptions(nullptr);
        SetGeneralOptions(nullptr);
        KnowledgeFixture::TearDown();
    }

    // Types at the end of the editor's document, key by key as typed
    // (QTest knows no keys for Chinese text).
    static void TypeAtEnd(QTextEdit& editor, const QString& text)
    {
        editor.setFocus();
        editor.moveCursor(QTextCursor::End);
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&editor, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&editor, &release);
        }
        FormsTest::Flush();
    }
    // The live attachments of a document, by file name.
    QStringList Attachments(const QString& key, bool cloud = true)
    {
        QStringList names;
        Attachment(cloud).SQLStream(
            "SELECT FileName FROM Attachment WHERE ForeignID = :k AND DeleteFlag = 0 ORDER BY FileName",
            {{"k", key}}, [&names](Platform::TSqlStatement& st) { names << QFileInfo(st.ColumnText(0)).fileName(); });
        return names;
    }
    // Adds a new file of the test folder as the attachment page's "添加文件"
    // does (a link), the page shown first; frame is the workspace's member,
    // read once the page is shown since showing it makes the frame.
    void AddAttachmentFile(QTabWidget& pages, QWidget& page, TFamAttachment* const& frame, const QString& name)
    {
        pages.setCurrentWidget(&page);
        FormsTest::Flush();
        const QString file = Home.filePath(name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        out.close();
        frame->AttachmentEdit()->AddAttachment(file, 0);
        frame->OnChange()(frame);
        FormsTest::Flush();
    }

    TScriptedFileDialogs Files;
    TMemoryDialogOptions Options;
    std::unique_ptr<TGeneralOptions> General;
    std::unique_ptr<TUnvisibleOptions> Unvisible;
    std::unique_ptr<TDMIcon> Icons;
};

} // namespace KnowledgeUiTest
