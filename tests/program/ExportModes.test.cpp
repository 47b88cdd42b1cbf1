// Every file and folder the program writes to a place the user chose gets
// what a new file of the user gets there: 0666 (0777 for a folder) less the
// umask the program was started with, although the program keeps its own
// files user-only by running under 077. Each way out, clicked as a person
// clicks it in the running program: a list's 导出 to Excel, HTML and text,
// a document's 另存为 with the folder of its pictures, and the attachment
// page's 导出 of a linked file and of one stored in the database.
#include "../core/SettingsFixture.h"
#include "documents/ui/Form.SelectAttachmentLinkType.h"
#include "documents/ui/Frame.AttachmentFileFrame.h"
#include "documents/ui/Frame.AttachmentFrame.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "tasks/ui/Form.Inbox.h"
#include "ProgramFixture.h"

#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>

#include <sys/stat.h>

using namespace ProgramFixture;

namespace {

class ExportModes : public TProgramTest {
protected:
    // Adds the file to the open document's attachments, of the kind the
    // dialog's radio button names.
    void AddAttachment(TFamAttachment* AFrame, const QString& AFile, QRadioButton* TFmSelectAttachmentLinkType::*AKind)
    {
        Dialogs.PushAnswer({AFile});
        OnModal<TFmSelectAttachmentLinkType>([AKind](TFmSelectAttachmentLinkType* ADialog) {
            (ADialog->*AKind)->setChecked(true);
            ADialog->btnOk->click();
        });
        Click(AFrame->brbAddFile);
    }

    // Exports the attachment of that name into the folder, as the page's
    // 导出 does after a click on its row.
    void ExportAttachment(TFamAttachmentFile* AList, const QString& AName, const QString& AFolder)
    {
        const int row = AList->FindRow(AName);
        ASSERT_GE(row, 0) << AName.toStdString();
        QAbstractItemView* view = AList->lvFiles->isVisible() ? static_cast<QAbstractItemView*>(AList->lvFiles)
                                                              : static_cast<QAbstractItemView*>(AList->lvIcons);
        ClickIndex(view, view->model()->index(row, 0));
        ASSERT_EQ(AList->CurrentRow(), row);
        Dialogs.PushAnswer({AFolder});
        Click(AList->brbExport);
    }

    // Runs the program under the umask and exports by every way into out/.
    void ExportEverything(mode_t AUmask, const QString& AOut)
    {
        ASSERT_TRUE(QDir().mkpath(AOut));
        const QString from = Root.filePath(QStringLiteral("from/"));
        ASSERT_TRUE(QDir().mkpath(from));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(from + QStringLiteral("picture.png")));
        for (const char* name : {"linked.txt", "stored.txt"}) {
            QFile file(from + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name);
        }
        SettingsFixture::TUmask umask(AUmask);
        RunProgram([&](TFmDaymarkMain&) {
            // 导出 of the inbox's list, in its three kinds.
            auto* inbox = Open<TFmInbox>(nviInbox);
            ASSERT_NE(inbox, nullptr);
            const struct {
                QAction* Command;
                const char* Name;
            } lists[] = {{inbox->brbSaveAsExcel, "list.xlsx"}, {inbox->brbSaveAsHtml, "list.html"},
                         {inbox->brbSaveAsText, "list.txt"}};
            for (const auto& l : lists) {
                Dialogs.PushAnswer({AOut + QLatin1String(l.Name)});
                Click(l.Command);
            }

            // A document with a picture, saved as a page of its own.
            DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLExce(
                QStringLiteral("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, "
                               "ImageIndex, DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                               "('DOC', '笔记', '<p>正文</p>', NULL, 1, 25, 0, 0, 0, 1000, 1000, 0)"));
            auto* knowledge = Open<TFmKnowledge>(nviKnowledge);
            ASSERT_NE(knowledge, nullptr);
            TFamKnowledgeTreeView& tree = *knowledge->FFamKnowledgeTreeView;
            ClickIndex(tree.tvKnowledge, tree.Model()->IndexOf(true, QStringLiteral("DOC")));
            ASSERT_EQ(knowledge->KnowledgeID(), QStringLiteral("DOC"));
            TFamHTMLEditor* editor = knowledge->FFamHtmlEditor;
            editor->wbHTML->setFocus();
            editor->wbHTML->moveCursor(QTextCursor::End);
            Dialogs.PushAnswer({from + QStringLiteral("picture.png")});
            Click(editor->brbInsertImage);
            Dialogs.PushAnswer({AOut + QStringLiteral("page.html")});
            Click(editor->brbSave);

            // Its attachments: a linked file and one stored in the database.
            QTabBar* tabs = knowledge->pgcClient->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {},
                              tabs->tabRect(knowledge->pgcClient->indexOf(knowledge->tsAttachment)).center());
            ASSERT_EQ(knowledge->pgcClient->currentWidget(), knowledge->tsAttachment);
            TFamAttachment* attachments = knowledge->FFamAttachment;
            ASSERT_NE(attachments, nullptr);
            AddAttachment(attachments, from + QStringLiteral("linked.txt"), &TFmSelectAttachmentLinkType::rbFileLink);
            AddAttachment(attachments, from + QStringLiteral("stored.txt"), &TFmSelectAttachmentLinkType::rbUserDB);
            Click(knowledge->brbSave);
            // What is stored is exported, not the file it came from.
            QFile changed(from + QStringLiteral("stored.txt"));
            ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
            changed.write("changed since");
            changed.close();
            TFamAttachmentFile* list = attachments->FamAttachmentFile();
            ExportAttachment(list, QStringLiteral("linked.txt"), AOut);
            ExportAttachment(list, QStringLiteral("stored.txt"), AOut);
        });
        EXPECT_TRUE(Boxes.Boxes.Asked.isEmpty()) << Boxes.Boxes.Texts().join('\n').toStdString();
    }
};

} // namespace

TEST_F(ExportModes, EveryExportGetsWhatTheUsersNewFilesGet)
{
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(QStringLiteral("umask %1").arg(mask, 3, 8, QLatin1Char('0')).toStdString());
        QDir(Home()).removeRecursively();
        const QString out = Root.filePath(QStringLiteral("out-%1/").arg(mask, 0, 8));
        ASSERT_NO_FATAL_FAILURE(ExportEverything(mask, out));
        const int file = int(0666 & ~mask);
        const int folder = int(0777 & ~mask);
        const struct {
            const char* Entry;
            int Mode;
        } written[] = {
            {"list.xlsx", file},  {"list.html", file},  {"list.txt", file},
            {"page.html", file},  {"page_files", folder}, {"page_files/picture.png", file},
            {"linked.txt", file}, {"stored.txt", file},
        };
        for (const auto& w : written)
            EXPECT_EQ(SettingsFixture::FileMode(out + QLatin1String(w.Entry)), w.Mode) << w.Entry;
        EXPECT_TRUE(SettingsFixture::OtherFiles(out, {QStringLiteral("list.xlsx"), QStringLiteral("list.html"),
                                                      QStringLiteral("list.txt"), QStringLiteral("page.html"),
                                                      QStringLiteral("linked.txt"), QStringLiteral("stored.txt")})
                        .isEmpty());
        QFile stored(out + QStringLiteral("stored.txt"));
        EXPECT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), QByteArray("stored.txt"));
        // The program's own files stay its own.
        EXPECT_EQ(SettingsFixture::FileMode(Home() + QStringLiteral("/Data/Cloud/Knowledge.db")), 0600);
    }
}
