#pragma once
// The knowledge fixture with the general and hidden options, the icon
// module, Chinese texts, scripted message and file boxes, and the sample
// tree of the store's fixture.
#include "KnowledgeTreeViewFixture.h"

#include "core/GeneralOptions.h"
#include "core/UnvisibleOptions.h"
#include "core/texts/LanguageCtr_Public.h"
#include "documents/FormMgr.AttachmentEdit.h"
#include "documents/ui/Frame.AttachmentFrame.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/FileDialogs.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeFind.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QTextEdit>

namespace KnowledgeUiTest {

class KnowledgeWorkspaceTest : public KnowledgeFixture {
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
        Workspace.reset();
        Icons.reset();
        FormsTest::Flush();
        SetFileDialogs(nullptr);
        SetUnvisibleOptions(nullptr);
        SetGeneralOptions(nullptr);
        KnowledgeFixture::TearDown();
    }
    void SeedStore() { SeedSampleTree(); }
    // The workspace, shown and loaded as the main window does it.
    void Open()
    {
        Workspace = std::make_unique<TFmKnowledge>();
        Workspace->resize(1000, 640);
        Workspace->show();
        Workspace->LoadInitData();
        Workspace->ActivatePage();
        Workspace->LeftShow();
        FormsTest::Flush();
    }
    TFamKnowledgeTreeView& Tree() { return *Workspace->FFamKnowledgeTreeView; }
    QModelIndex At(const QString& key, bool cloud = true) { return Tree().Model()->IndexOf(cloud, key); }
    void Select(const QString& key, bool cloud = true)
    {
        Tree().tvKnowledge->setCurrentIndex(key.isEmpty() ? Tree().Model()->RootIndex(cloud) : At(key, cloud));
        FormsTest::Flush();
    }
    QTextEdit& Editor() { return *Workspace->FFamHtmlEditor->wbHTML; }
    // Types at the end of the open document.
    void Type(const QString& text)
    {
        Editor().setFocus();
        Editor().moveCursor(QTextCursor::End);
        // Key by key, as typed (QTest knows no keys for Chinese text).
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&Editor(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&Editor(), &release);
        }
        FormsTest::Flush();
    }
    // Rows of both accounts as "key:parent:order".
    QStringList Rows()
    {
        QStringList rows;
        for (bool cloud : {true, false})
            Knowledge(cloud).SQLStream(
                "SELECT KnowledgeID, IFNULL(ParentID, ''), OrderIndex FROM Knowledge WHERE DeleteFlag = 0 ORDER BY 1",
                {}, [&rows](Platform::TSqlStatement& st) {
                    rows << st.ColumnText(0) + ":" + st.ColumnText(1) + ":" + st.ColumnText(2);
                });
        return rows;
    }
    QString Body(const QString& key, bool cloud = true) { return K(key, "RemarkText", cloud); }
    // The live attachments of a document, by file name.
    QStringList Attachments(const QString& key, bool cloud = true)
    {
        QStringList names;
        Attachment(cloud).SQLStream(
            "SELECT FileName FROM Attachment WHERE ForeignID = :k AND DeleteFlag = 0 ORDER BY FileName",
            {{"k", key}}, [&names](Platform::TSqlStatement& st) { names << QFileInfo(st.ColumnText(0)).fileName(); });
        return names;
    }
    // Adds a file as the attachment page's "添加文件" does (a link).
    void AddAttachment(const QString& name)
    {
        Workspace->pgcClient->setCurrentWidget(Workspace->tsAttachment);
        FormsTest::Flush();
        const QString file = Home.filePath(name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        out.close();
        Workspace->FFamAttachment->AttachmentEdit()->AddAttachment(file, 0);
        Workspace->FFamAttachment->OnChange()(Workspace->FFamAttachment);
        FormsTest::Flush();
    }

    TScopedMessageBoxes FBoxes;
    TScriptedMessageBoxes& Boxes() { return FBoxes.Boxes; }
    TScriptedFileDialogs Files;
    TMemoryDialogOptions Options;
    std::unique_ptr<TGeneralOptions> General;
    std::unique_ptr<TUnvisibleOptions> Unvisible;
    std::unique_ptr<TDMIcon> Icons;
    std::unique_ptr<TFmKnowledge> Workspace;
};

} // namespace KnowledgeUiTest
