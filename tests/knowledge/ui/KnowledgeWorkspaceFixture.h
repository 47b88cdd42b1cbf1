#pragma once
// The knowledge fixture with the general and hidden options, the icon
// module, Chinese texts, scripted message and file boxes, and the sample
// tree of the store's fixture.
#include "KnowledgeWindowsFixture.h"
#include "ScriptedMessageBoxes.h"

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

class KnowledgeWorkspaceTest : public KnowledgeWindowsTest {
protected:
    void TearDown() override
    {
        Workspace.reset();
        KnowledgeWindowsTest::TearDown();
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
    void Type(const QString& text) { TypeAtEnd(Editor(), text); }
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
    // Adds a file as the attachment page's "添加文件" does (a link).
    void AddAttachment(const QString& name)
    {
        AddAttachmentFile(*Workspace->pgcClient, *Workspace->tsAttachment, Workspace->FFamAttachment, name);
    }

    TScopedMessageBoxes FBoxes;
    TScriptedMessageBoxes& Boxes() { return FBoxes.Boxes; }
    std::unique_ptr<TFmKnowledge> Workspace;
};

} // namespace KnowledgeUiTest
