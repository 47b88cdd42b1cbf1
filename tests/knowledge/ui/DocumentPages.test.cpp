// The document pages the knowledge and diary workspaces share, driven
// through each workspace as the program registers it: after a save the
// window's document names its pictures as they were stored, so saving again
// stores each picture once; a document the reader simplified opens
// read-only and is stored only once the user, told, chose to edit it.
#include "KnowledgeWindowsFixture.h"

#include "documents/HTML.HtmlEdit.h"
#include "documents/HTMLDocument.Codec.h"
#include "documents/HTMLDocument.Reader.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/Form.Workspace.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"
#include "knowledge/store/DiaryTreeModel.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Diary.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.DiaryTreeView.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "knowledge/ui/KnowledgeWindowsRegistration.h"

#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

namespace {

using namespace KnowledgeTest;

// One workspace with a document page: how its record is seeded and found
// in its tree, its save action and its editor.
struct TDocumentWindow {
    QWidget* Window = nullptr;
    QTreeView* Tree = nullptr;
    QModelIndex Record;
    QAction* Save = nullptr;
    TFamHTMLEditor* Editor = nullptr;
};

class DocumentPages : public KnowledgeUiTest::KnowledgeWindowsTest {
protected:
    void TearDown() override
    {
        Workspace.reset();
        KnowledgeWindowsTest::TearDown();
    }

    // The record "D" of the workspace of that kind, holding body.
    void SeedRecord(TNavigationItem kind, const QString& body)
    {
        if (kind == nviKnowledge) {
            Seed("D", QVariant(), 1, 0, true, QStringLiteral("带图的文档"));
            Knowledge().SQLExce("UPDATE Knowledge SET RemarkText = :b WHERE KnowledgeID = 'D'", {{"b", body}});
        } else {
            Knowledge().SQLExce("INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, "
                                "CreateDT, UpdateDT, ClientModify) VALUES ('D', :d, '带图的日记', :b, 0, 0, :c, :c, 0)",
                                {{"d", DateTimeToSeconds(QDateTime(QDate(2024, 3, 1), QTime(9, 0)))},
                                 {"b", body},
                                 {"c", OldStamp}});
        }
    }
    // A picture row of "D".
    void SeedPicture(const QString& key, int foreignType, const QString& name, const QByteArray& bytes)
    {
        Attachment().SQLExce("INSERT INTO HTMLAttachment (HTMLAttachmentID, ForeignID, ForeignType, FileName, "
                             "FileBlob, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, 'D', :t, :n, :b, "
                             "0, :c, :c, 0)",
                             {{"k", key}, {"t", foreignType}, {"n", name}, {"b", bytes}, {"c", OldStamp}});
    }
    // The workspace of that kind, made, shown and loaded as the main window
    // does it.
    TDocumentWindow Open(TNavigationItem kind)
    {
        RegisterKnowledgeWindows();
        EXPECT_TRUE(WorkspaceRegistry().Has(kind));
        TDocumentWindow window;
        Workspace.reset(static_cast<TFmWorkspace*>(WorkspaceRegistry().Factory(kind)(nullptr)));
        Workspace->resize(1000, 640);
        Workspace->show();
        Workspace->LoadInitData();
        Workspace->ActivatePage();
        Workspace->LeftShow();
        FormsTest::Flush();
        window.Window = Workspace.get();
        if (kind == nviKnowledge) {
            auto* knowledge = static_cast<TFmKnowledge*>(Workspace.get());
            window.Tree = knowledge->FFamKnowledgeTreeView->tvKnowledge;
            window.Record = knowledge->FFamKnowledgeTreeView->Model()->IndexOf(true, "D");
            window.Save = knowledge->brbSave;
            window.Editor = knowledge->FFamHtmlEditor;
        } else {
            auto* diary = static_cast<TFmDiary*>(Workspace.get());
            window.Tree = diary->FFamDiaryTree->tvDiary;
            window.Record = diary->FFamDiaryTree->Model()->IndexOf(true, "D");
            window.Save = diary->brbSave;
            window.Editor = diary->FFamHtmlEditor;
        }
        return window;
    }
    // Clicks the record's line in the tree, its parents expanded first.
    static void ClickRecord(const TDocumentWindow& window)
    {
        for (QModelIndex up = window.Record.parent(); up.isValid(); up = up.parent())
            window.Tree->expand(up);
        window.Tree->scrollTo(window.Record);
        QTest::mouseClick(window.Tree->viewport(), Qt::LeftButton, {}, window.Tree->visualRect(window.Record).center());
        FormsTest::Flush();
    }
    // Clicks the tool button of the workspace's "保存".
    static void ClickSave(const TDocumentWindow& window)
    {
        for (QToolButton* button : window.Window->findChildren<QToolButton*>()) {
            if (button->defaultAction() == window.Save && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                FormsTest::Flush();
                return;
            }
        }
        ADD_FAILURE() << "no button shows 保存";
    }
    // The record's picture rows: "name flag=<DeleteFlag> <bytes>".
    QStringList Pictures()
    {
        QStringList rows;
        Attachment().SQLStream("SELECT FileName, DeleteFlag, FileBlob FROM HTMLAttachment WHERE ForeignID = 'D' "
                               "ORDER BY rowid",
                               {}, [&rows](Platform::TSqlStatement& st) {
                                   rows << QStringLiteral("%1 flag=%2 %3")
                                               .arg(st.ColumnText(0))
                                               .arg(st.ColumnInt64(1))
                                               .arg(QString::fromUtf8(st.ColumnBlob(2)));
                               });
        return rows;
    }

    TScopedMessageBoxes FBoxes;
    TScriptedMessageBoxes& Boxes() { return FBoxes.Boxes; }
    std::unique_ptr<TFmWorkspace> Workspace;
};

TEST_F(DocumentPages, AfterASaveTheDocumentNamesItsPicturesAsStoredAndTheNextSaveStoresEachOnce)
{
    const struct {
        const char* Name;
        TNavigationItem Kind;
        int ForeignType;
        const char* Table;
    } windows[] = {
        {"knowledge", nviKnowledge, 2, "Knowledge"},
        {"diary", nviDiary, 4, "Diary"},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.Name);
        SeedPicture(QStringLiteral("P-%1").arg(w.Name), w.ForeignType, "a.png", "the first picture");
        SeedRecord(w.Kind, QStringLiteral("<div>图 <img src=\"a.png\"></div>"));
        const TDocumentWindow window = Open(w.Kind);
        ClickRecord(window);
        THtmlEditor& editor = *window.Editor->HTMLEditor();
        ASSERT_FALSE(editor.Folder().isEmpty());
        const auto storedText = [&] { return Value(w.Table, "D", "RemarkText"); };

        // The picture changed in another program under its name, a word
        // typed, saved: the changed picture is stored under a new name.
        {
            QFile picture(editor.Folder() + "a.png");
            ASSERT_TRUE(picture.open(QIODevice::WriteOnly | QIODevice::Truncate));
            picture.write("the second picture");
        }
        TypeAtEnd(*window.Editor->wbHTML, QStringLiteral("一"));
        ClickSave(window);
        EXPECT_EQ(THTMLDocumentCodec::ImageNames(storedText()), QStringList{"a-2.png"});
        EXPECT_EQ(Pictures(), (QStringList{"a.png flag=2 the first picture", "a-2.png flag=0 the second picture"}));
        EXPECT_EQ(THTMLDocumentCodec::ImageNames(editor.Html()), QStringList{"a-2.png"})
            << "the window names the picture as stored";
        EXPECT_FALSE(editor.GetModified());

        // Saved again in the same window: each picture is stored once.
        TypeAtEnd(*window.Editor->wbHTML, QStringLiteral("二"));
        ClickSave(window);
        EXPECT_TRUE(storedText().contains(QStringLiteral("一二")));
        EXPECT_EQ(THTMLDocumentCodec::ImageNames(storedText()), QStringList{"a-2.png"});
        EXPECT_EQ(Pictures(), (QStringList{"a.png flag=2 the first picture", "a-2.png flag=0 the second picture"}));

        Workspace.reset();
        FormsTest::Flush();
        Knowledge().SQLExce(QStringLiteral("DELETE FROM %1").arg(QLatin1String(w.Table)));
        Attachment().SQLExce("DELETE FROM HTMLAttachment");
    }
}

// A document at one of the reader's caps (nested deeper than it goes)
// opens read-only, saying what was simplified. Answered No, nothing of it
// is stored: not the text, and no picture row marked removed (a save would
// mark the row it no longer uses). Opened again and answered Yes, an edit
// is saved, simplified.
TEST_F(DocumentPages, ADocumentTheReaderSimplifiedIsSavedOnlyOnceTheUserChoseToEditIt)
{
    SeedPicture("PA", 2, "a.png", "a picture");
    SeedPicture("PB", 2, "b.png", "a picture a cut-short save left");
    QString body;
    for (int i = 0; i < THTMLDocumentReader::MaxDepth + 10; ++i)
        body += QStringLiteral("<div>");
    body += QStringLiteral("深处 <img src=\"a.png\">");
    SeedRecord(nviKnowledge, body);
    const QStringList pictures = Pictures();

    TDocumentWindow window = Open(nviKnowledge);
    Boxes().PushAnswer(idNo);
    ClickRecord(window);
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_TRUE(Boxes().Asked[0].Text.contains(QStringLiteral("嵌套过深的元素已展平"))) << Boxes().Asked[0].Text.toStdString();
    EXPECT_TRUE(Boxes().Asked[0].Text.contains(QStringLiteral("只读")));
    EXPECT_TRUE(window.Editor->wbHTML->isReadOnly());
    EXPECT_FALSE(window.Editor->brbBold->isEnabled());
    EXPECT_TRUE(window.Editor->brbPrint->isEnabled());
    TypeAtEnd(*window.Editor->wbHTML, QStringLiteral("改"));
    EXPECT_FALSE(window.Editor->wbHTML->toPlainText().contains(QStringLiteral("改")));
    EXPECT_FALSE(window.Save->isEnabled());
    Workspace.reset();
    FormsTest::Flush();
    EXPECT_EQ(Value("Knowledge", "D", "RemarkText"), body);
    EXPECT_EQ(Pictures(), pictures);

    // The workspace opens on the document it showed last.
    Boxes().PushAnswer(idYes);
    window = Open(nviKnowledge);
    ClickRecord(window);
    ASSERT_EQ(Boxes().Asked.size(), 2);
    EXPECT_FALSE(window.Editor->wbHTML->isReadOnly());
    EXPECT_TRUE(window.Editor->brbBold->isEnabled());
    TypeAtEnd(*window.Editor->wbHTML, QStringLiteral("改"));
    ClickSave(window);
    const QString stored = Value("Knowledge", "D", "RemarkText");
    EXPECT_TRUE(stored.contains(QStringLiteral("深处 ")) && stored.contains(QStringLiteral("改")));
    EXPECT_LT(stored.count(QStringLiteral("<div")), THTMLDocumentReader::MaxDepth) << "stored as shown: flattened";
    EXPECT_EQ(Pictures(), (QStringList{"a.png flag=0 a picture", "b.png flag=2 a picture a cut-short save left"}));
    EXPECT_EQ(Boxes().Asked.size(), 2) << "the document stored reads whole";
}

} // namespace
