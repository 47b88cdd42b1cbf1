// A document typed into in 知识 or 日记 and not saved, when the program ends
// or reloads what the workspaces show, over the registration main() uses:
// 文件 → 退出, the tray's 退出 (the window hidden in the tray), the window's
// close, 还原数据 and a synchronisation with a real server that brings
// changes each ask "是否保存修改" first, with the document in sight: 是
// stores it (and the operation goes on), 否 drops it (the editor shows the
// stored text), 取消 keeps the program running (or does not restore, or
// does not synchronise) with the text still in the editor. The end of the
// desktop session stores it without asking; an automatic synchronisation
// waits until the document is saved or dropped.
#include "ProgramFixture.h"
#include "ScriptedMessageBoxes.h"

#include "CloudServerProcess.h"
#include "LooksCheck.h"

#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "core/FileTools.h"
#include "core/PasswordHash.h"
#include "core/GeneralOptions.h"
#include "core/SQLite.Base.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/Form.EnterPassword.h"
#include "forms/Form.SelectAccount.h"
#include "knowledge/store/DiaryTreeModel.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Diary.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.DiaryTreeView.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "platform/SqlCipher.h"
#include "sync/ClientSocket.h"
#include "sync/CloudSync.Run.h"
#include "sync/ui/Form.CloudSync.h"
#include "tasks/ui/Form.TaskEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <QtEndian>

#include <memory>

namespace {

using namespace ProgramFixture;

const QString AskSave = QStringLiteral("是否保存修改");
const QString StoredText = QStringLiteral("原有正文");
constexpr qint64 SeedStamp = 1700000000;

enum class TKind { Knowledge, Diary };

const char* KindName(TKind AKind)
{
    return AKind == TKind::Knowledge ? "knowledge document" : "diary entry";
}

QString AnswerName(int AAnswer)
{
    return AAnswer == idYes ? QStringLiteral("是") : AAnswer == idNo ? QStringLiteral("否") : QStringLiteral("取消");
}

// Takes pictures of the question (the box the program would show, and the
// window behind it) the first time it is asked for each picture name, then
// answers as the scripted boxes do.
class TPictureBoxes : public IMessageBoxes {
public:
    explicit TPictureBoxes(TScriptedMessageBoxes& AAnswers) : FAnswers(AAnswers) { SetMessageBoxes(this); }
    ~TPictureBoxes() override { SetMessageBoxes(&FAnswers); }
    TPictureBoxes(const TPictureBoxes&) = delete;
    TPictureBoxes& operator=(const TPictureBoxes&) = delete;

    int Show(const TMessageBoxRequest& ARequest) override
    {
        if (!Picture.isEmpty() && ARequest.Text == AskSave) {
            if (QWidget* owner = ARequest.Owner)
                TestSupport::CheckLooks(owner->window(), Picture + QStringLiteral("-window.png"));
            std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(ARequest);
            TestSupport::CheckLooks(box.get(), Picture + QStringLiteral("-question.png"));
            box->close();
            Picture.clear();
        }
        return FAnswers.Show(ARequest);
    }
    // The name of the next pictures; empty: none.
    QString Picture;

private:
    TScriptedMessageBoxes& FAnswers;
};

class UnsavedDocuments : public TProgramTest {
protected:
    // The document and the diary entry of the cloud account, with their
    // stored text (written again at each start).
    static void Seed()
    {
        TDMSQLite& db = *DataMgrCenter()->GetDMSQLiteKnowledge(true);
        db.SQLExce(QStringLiteral("INSERT OR REPLACE INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, "
                                  "OrderIndex, ImageIndex, DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, "
                                  "ClientModify) VALUES ('DOC', :s, :b, NULL, 1, 25, 0, 0, 0, :c, :c, 0)"),
                   {{QStringLiteral("s"), QStringLiteral("会议纪要")},
                    {QStringLiteral("b"), QStringLiteral("<p>") + StoredText + QStringLiteral("</p>")},
                    {QStringLiteral("c"), SeedStamp}});
        db.SQLExce(QStringLiteral("INSERT OR REPLACE INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, "
                                  "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES ('DAY', :d, :s, :b, 0, 0, "
                                  ":c, :c, 0)"),
                   {{QStringLiteral("d"), DateTimeToStoredSeconds(QDateTime(QDate(2026, 12, 1), QTime(9, 0)))},
                    {QStringLiteral("s"), QStringLiteral("十二月一日")},
                    {QStringLiteral("b"), QStringLiteral("<p>") + StoredText + QStringLiteral("</p>")},
                    {QStringLiteral("c"), SeedStamp}});
    }

    static QString Table(TKind AKind) { return AKind == TKind::Knowledge ? "Knowledge" : "Diary"; }
    static QString KeyColumn(TKind AKind) { return AKind == TKind::Knowledge ? "KnowledgeID" : "DiaryID"; }
    static QString Key(TKind AKind) { return AKind == TKind::Knowledge ? "DOC" : "DAY"; }

    // The stored text of a row of the kind ("<none>" without the row).
    static QString StoredBody(TKind AKind, const QString& AKey, bool ACloudAccount = true)
    {
        TSQLiteQuery q;
        DataMgrCenter()->GetDMSQLiteKnowledge(ACloudAccount)
            ->SQLOpen(q,
                      QStringLiteral("SELECT RemarkText FROM ") + Table(AKind) + QStringLiteral(" WHERE ") +
                          KeyColumn(AKind) + QStringLiteral(" = :k AND DeleteFlag = 0"),
                      {{QStringLiteral("k"), AKey}});
        return q.IsEmpty() ? QStringLiteral("<none>") : q.Field(0)->AsString();
    }
    static QString StoredBody(TKind AKind) { return StoredBody(AKind, Key(AKind)); }

    TFmWorkspace* Workspace(TKind AKind) const
    {
        return Main->Workspace(AKind == TKind::Knowledge ? nviKnowledge : nviDiary);
    }
    TFamHTMLEditor* EditorFrame(TKind AKind) const
    {
        if (auto* knowledge = qobject_cast<TFmKnowledge*>(Workspace(AKind)))
            return knowledge->FFamHtmlEditor;
        if (auto* diary = qobject_cast<TFmDiary*>(Workspace(AKind)))
            return diary->FFamHtmlEditor;
        return nullptr;
    }
    QString EditorText(TKind AKind) const
    {
        TFamHTMLEditor* frame = EditorFrame(AKind);
        return frame ? frame->wbHTML->toPlainText() : QStringLiteral("<no editor>");
    }
    // "保存" of the kind's workspace: enabled exactly while it holds unsaved
    // changes.
    QAction* SaveButton(TKind AKind) const
    {
        if (auto* knowledge = qobject_cast<TFmKnowledge*>(Workspace(AKind)))
            return knowledge->brbSave;
        return qobject_cast<TFmDiary*>(Workspace(AKind))->brbSave;
    }
    QAction* CancelButton(TKind AKind) const
    {
        if (auto* knowledge = qobject_cast<TFmKnowledge*>(Workspace(AKind)))
            return knowledge->brbCancel;
        return qobject_cast<TFmDiary*>(Workspace(AKind))->brbCancel;
    }

    // Shows the kind's workspace, clicks its document and types at its end.
    void TypeInto(TKind AKind)
    {
        if (AKind == TKind::Knowledge) {
            auto* workspace = Open<TFmKnowledge>(nviKnowledge);
            ASSERT_NE(workspace, nullptr);
            ClickIndex(workspace->FFamKnowledgeTreeView->tvKnowledge,
                       workspace->FFamKnowledgeTreeView->Model()->IndexOf(true, Key(AKind)));
            ASSERT_EQ(workspace->KnowledgeID(), Key(AKind));
        } else {
            auto* workspace = Open<TFmDiary>(nviDiary);
            ASSERT_NE(workspace, nullptr);
            const QModelIndex node = workspace->FFamDiaryTree->Model()->IndexOf(true, Key(AKind));
            for (QModelIndex p = node.parent(); p.isValid(); p = p.parent())
                workspace->FFamDiaryTree->tvDiary->expand(p);
            ClickIndex(workspace->FFamDiaryTree->tvDiary, node);
            ASSERT_EQ(workspace->DiaryID(), Key(AKind));
        }
        QTextEdit* editor = EditorFrame(AKind)->wbHTML;
        ASSERT_TRUE(editor->toPlainText().contains(StoredText)) << editor->toPlainText().toStdString();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton);
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        TypeText(editor, Typed);
        ASSERT_TRUE(SaveButton(AKind)->isEnabled());
    }

    // Shows 收集: the document goes out of sight, unsaved. Leaving 知识 asks
    // first; 否 leaves the document as it is, changed.
    void MoveOutOfSight(TKind AKind)
    {
        const qsizetype asked = Boxes.Boxes.Texts().size();
        if (AKind == TKind::Knowledge)
            Boxes.Boxes.PushAnswer(idNo);
        Open<TFmWorkspace>(nviInbox);
        EXPECT_EQ(AskedSince(asked).size(), AKind == TKind::Knowledge ? 1 : 0);
        EXPECT_TRUE(SaveButton(AKind)->isEnabled());
    }

    // Clicks the menu's item as a person does: the menu opens, then the
    // item's rectangle is clicked.
    static void ClickMenuItem(QMenu* AMenu, QAction* AItem)
    {
        AMenu->popup(QPoint(50, 50));
        ASSERT_TRUE(WaitFor([AMenu] { return AMenu->isVisible(); }));
        QTest::mouseClick(AMenu, Qt::LeftButton, {}, AMenu->actionGeometry(AItem).center());
        QCoreApplication::processEvents();
    }
    // 文件 → 退出 through the menu bar.
    void FileExit()
    {
        QTest::mouseClick(Main->mnuMain, Qt::LeftButton, {}, Main->mnuMain->actionGeometry(Main->bsiFile->menuAction()).center());
        ASSERT_TRUE(WaitFor([this] { return Main->bsiFile->isVisible(); }));
        QTest::mouseClick(Main->bsiFile, Qt::LeftButton, {}, Main->bsiFile->actionGeometry(Main->brbExit).center());
        QCoreApplication::processEvents();
    }
    // The navigation bar's link.
    void ClickLink(TNavigationItem AItem)
    {
        QApplication::setActiveWindow(Main);
        QTest::mouseClick(Main->nvbTools->lstLinks->viewport(), Qt::LeftButton, {},
                          Main->nvbTools->LinkRect(AItem).center());
    }
    // The account dialog: the local account (the second entry), then OK.
    static void PickLocalAccountOnce()
    {
        OnModal<TFmSelectAccount>([](TFmSelectAccount* ADialog) {
            ADialog->cbAccount->setFocus();
            QTest::keyClick(ADialog->cbAccount, Qt::Key_Down);
            EXPECT_FALSE(ADialog->SelectedCloudAccount());
            QTest::mouseClick(ADialog->btnOk, Qt::LeftButton);
        });
    }
    // The last answers the scripted boxes gave, from the index on.
    QStringList AskedSince(qsizetype AFrom) const { return Boxes.Boxes.Texts().mid(AFrom); }

    // Ends the program through 文件 → 退出; nothing may be asked.
    void AMainEndsUnasked()
    {
        const qsizetype asked = Boxes.Boxes.Texts().size();
        FileExit();
        EXPECT_FALSE(Main->isVisible());
        EXPECT_EQ(AskedSince(asked), QStringList());
    }

    // What TypeInto types; a case that follows another types its own.
    QString Typed = QStringLiteral("新写的一句");
    int Round = 0;
    void NextTyped() { Typed = QStringLiteral("新写的一句%1").arg(++Round); }
};

// {knowledge document, diary entry} × {文件 → 退出, tray 退出, the window's
// close} × {是, 否, 取消}.
TEST_F(UnsavedDocuments, EndingTheProgramAsksAboutTheDocumentFirst)
{
    enum class TWay { FileExit, TrayExit, WindowClose };
    struct TCase {
        TKind Kind;
        TWay Way;
        int Answer;
    };
    QList<TCase> cases;
    for (TKind kind : {TKind::Knowledge, TKind::Diary}) {
        for (TWay way : {TWay::FileExit, TWay::TrayExit})
            for (int answer : {idYes, idNo, idCancel})
                cases << TCase{kind, way, answer};
    }
    cases << TCase{TKind::Knowledge, TWay::WindowClose, idYes} << TCase{TKind::Diary, TWay::WindowClose, idCancel};
    // A tray to hide the window in.
    Configure = [](TMainFormDeps& ADeps) { ADeps.TrayAvailable = [] { return true; }; };
    TPictureBoxes pictures(Boxes.Boxes);
    for (const TCase& c : cases) {
        const char* way = c.Way == TWay::FileExit ? "文件 → 退出" : c.Way == TWay::TrayExit ? "tray 退出" : "window close";
        SCOPED_TRACE(QStringLiteral("%1, %2, %3")
                         .arg(QLatin1String(KindName(c.Kind)), QString::fromUtf8(way), AnswerName(c.Answer))
                         .toStdString());
        RunProgram([&](TFmDaymarkMain& AMain) {
            Seed();
            GeneralOptions().SetShowCloseDialog(false);
            GeneralOptions().SetCloseDialogType(cdExit);
            TypeInto(c.Kind);
            // Another workspace is in sight: the question shows the
            // document's own.
            MoveOutOfSight(c.Kind);
            const qsizetype asked = Boxes.Boxes.Texts().size();
            Boxes.Boxes.PushAnswer(c.Answer);
            if (c.Answer == idCancel && c.Way == TWay::FileExit && !TestSupport::ScreensDir().isEmpty())
                pictures.Picture = QStringLiteral("unsaved-") + (c.Kind == TKind::Knowledge ? "knowledge" : "diary");
            switch (c.Way) {
            case TWay::FileExit:
                FileExit();
                break;
            case TWay::TrayExit:
                // Minimised, the window leaves only the tray icon.
                AMain.showMinimized();
                ASSERT_TRUE(WaitFor([&AMain] { return AMain.isHidden(); }));
                ClickMenuItem(AMain.pmTray, AMain.pmiExit);
                break;
            case TWay::WindowClose:
                AMain.close();
                QCoreApplication::processEvents();
                break;
            }
            EXPECT_EQ(AskedSince(asked), QStringList{AskSave});
            if (c.Answer == idCancel) {
                EXPECT_TRUE(AMain.isVisible() && !AMain.isMinimized());
                EXPECT_EQ(AMain.Workspace(AMain.VisibleItem()), Workspace(c.Kind));
                EXPECT_TRUE(EditorText(c.Kind).contains(StoredText + Typed)) << EditorText(c.Kind).toStdString();
                EXPECT_TRUE(SaveButton(c.Kind)->isEnabled());
                EXPECT_FALSE(StoredBody(c.Kind).contains(Typed));
                // Ended here: the answers the fixture would queue for its
                // end would stay for the next start.
                Boxes.Boxes.PushAnswer(idNo);
                AMain.CloseMainForm();
                EXPECT_FALSE(AMain.isVisible());
                return;
            }
            EXPECT_FALSE(AMain.isVisible());
            EXPECT_EQ(StoredBody(c.Kind).contains(Typed), c.Answer == idYes) << StoredBody(c.Kind).toStdString();
            EXPECT_TRUE(StoredBody(c.Kind).contains(StoredText));
        });
    }
}

// Both documents unsaved: each is asked about in sight, the one shown
// first; 取消 on the second keeps the program running, the first settled.
TEST_F(UnsavedDocuments, EachUnsavedDocumentIsAskedAboutInItsOwnWorkspace)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        Seed();
        TypeInto(TKind::Diary);
        TypeInto(TKind::Knowledge);
        const qsizetype asked = Boxes.Boxes.Texts().size();
        Boxes.Boxes.PushAnswer(idNo);
        Boxes.Boxes.PushAnswer(idCancel);
        FileExit();
        EXPECT_EQ(AskedSince(asked), (QStringList{AskSave, AskSave}));
        EXPECT_TRUE(AMain.isVisible());
        // 否 dropped the document shown; 取消 kept the entry, now in sight.
        EXPECT_FALSE(EditorText(TKind::Knowledge).contains(Typed));
        EXPECT_FALSE(SaveButton(TKind::Knowledge)->isEnabled());
        EXPECT_EQ(AMain.VisibleItem(), nviDiary);
        EXPECT_TRUE(EditorText(TKind::Diary).contains(Typed));
        EXPECT_FALSE(StoredBody(TKind::Knowledge).contains(Typed));
        EXPECT_FALSE(StoredBody(TKind::Diary).contains(Typed));

        Boxes.Boxes.PushAnswer(idYes);
        FileExit();
        EXPECT_FALSE(AMain.isVisible());
        EXPECT_TRUE(StoredBody(TKind::Diary).contains(Typed));
        EXPECT_FALSE(StoredBody(TKind::Knowledge).contains(Typed));
    });
}

// {knowledge document, diary entry} × {是, 否, 取消} before 还原数据 (of the
// local account, so that what 是 stored in the cloud account stays to be
// read): 取消 restores nothing.
TEST_F(UnsavedDocuments, ARestoreAsksAboutTheDocumentFirst)
{
    const QString backup = Root.filePath(QStringLiteral("local.bak"));
    // Each restore keeps the replaced files in a folder of its own, named
    // in its success box.
    int restores = 0;
    const auto restored = [&] {
        const QString kept = Home() + QStringLiteral("/Data/Local/Replaced_2026_12_14_10_00_00") +
                             (++restores > 1 ? QStringLiteral("_%1").arg(restores) : QString());
        return QStringLiteral("还原数据成功，请重新启动软件。被替换的数据文件保存在“%1”中。").arg(kept);
    };
    RunProgram([&](TFmDaymarkMain& AMain) {
        Seed();
        // A backup of the local account, made by 备份数据.
        Dialogs.PushAnswer({backup});
        PickLocalAccountOnce();
        ClickMenuItem(AMain.bsiData, AMain.brbBackup);
        ASSERT_EQ(Boxes.Boxes.Texts().last(), QStringLiteral("数据备份成功"));
        for (TKind kind : {TKind::Knowledge, TKind::Diary}) {
            for (int answer : {idYes, idNo, idCancel}) {
                SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(KindName(kind)), AnswerName(answer)).toStdString());
                NextTyped();
                // Written after the backup: the restore takes it away.
                DataMgrCenter()->GetDMSQLiteKnowledge(false)->SQLExce(
                    QStringLiteral("INSERT OR REPLACE INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, "
                                   "OrderIndex, ImageIndex, DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, "
                                   "ClientModify) VALUES ('LATER', '后来', '<p>后来</p>', NULL, 1, 25, 0, 0, 0, :c, "
                                   ":c, 0)"),
                    {{QStringLiteral("c"), SeedStamp}});
                TypeInto(kind);
                MoveOutOfSight(kind);
                const qsizetype asked = Boxes.Boxes.Texts().size();
                Boxes.Boxes.PushAnswer(answer);
                Dialogs.PushAnswer({backup});
                PickLocalAccountOnce();
                ClickMenuItem(AMain.bsiData, AMain.brbRestore);
                if (answer == idCancel) {
                    EXPECT_EQ(AskedSince(asked), QStringList{AskSave});
                    EXPECT_NE(StoredBody(TKind::Knowledge, QStringLiteral("LATER"), false), QStringLiteral("<none>"));
                    EXPECT_EQ(AMain.Workspace(AMain.VisibleItem()), Workspace(kind));
                    EXPECT_TRUE(EditorText(kind).contains(Typed)) << EditorText(kind).toStdString();
                    EXPECT_FALSE(StoredBody(kind).contains(Typed));
                    // Dropped by hand before the next case.
                    Click(CancelButton(kind));
                    continue;
                }
                EXPECT_EQ(AskedSince(asked), (QStringList{AskSave, restored()}));
                EXPECT_EQ(StoredBody(TKind::Knowledge, QStringLiteral("LATER"), false), QStringLiteral("<none>"));
                EXPECT_EQ(StoredBody(kind).contains(Typed), answer == idYes) << StoredBody(kind).toStdString();
                // The editor shows the document as stored now.
                EXPECT_EQ(EditorText(kind).contains(Typed), answer == idYes) << EditorText(kind).toStdString();
                EXPECT_TRUE(EditorText(kind).contains(StoredText));
                EXPECT_FALSE(SaveButton(kind)->isEnabled());
            }
        }
    });
}

// 还原数据 of a damaged backup with a document typed into and not saved,
// shown or out of sight: the backup is refused before anything is asked,
// and the text stays in the editor, unsaved.
TEST_F(UnsavedDocuments, ARestoreRefusedAsksNothingAndDropsNothing)
{
    const QString backup = Root.filePath(QStringLiteral("local.bak"));
    RunProgram([&](TFmDaymarkMain& AMain) {
        Seed();
        Dialogs.PushAnswer({backup});
        PickLocalAccountOnce();
        ClickMenuItem(AMain.bsiData, AMain.brbBackup);
        ASSERT_EQ(Boxes.Boxes.Texts().last(), QStringLiteral("数据备份成功"));
        // A page of the task database in the backup damaged: its first,
        // after the salt.
        {
            QFile file(backup);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const QByteArray header = file.read(92);
            ASSERT_EQ(header.size(), 92);
            const qint64 task = 92 + qFromLittleEndian<qint32>(header.constData() + 88) + 8 + 4;
            file.seek(task + 100);
            QByteArray bytes = file.read(16);
            for (char& b : bytes)
                b = char(~b);
            file.seek(task + 100);
            file.write(bytes);
        }
        const QString refused =
            QStringLiteral("非法的数据备份文件：“%1”\n备份已损坏：其中的Task.db已损坏。").arg(backup);
        for (TKind kind : {TKind::Knowledge, TKind::Diary}) {
            for (bool inSight : {true, false}) {
                SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(KindName(kind)), inSight ? "in sight" : "out of sight").toStdString());
                NextTyped();
                TypeInto(kind);
                if (!inSight)
                    MoveOutOfSight(kind);
                const TNavigationItem shown = AMain.VisibleItem();
                const qsizetype asked = Boxes.Boxes.Texts().size();
                Dialogs.PushAnswer({backup});
                PickLocalAccountOnce();
                ClickMenuItem(AMain.bsiData, AMain.brbRestore);
                EXPECT_EQ(AskedSince(asked), QStringList{refused});
                EXPECT_EQ(AMain.VisibleItem(), shown);
                EXPECT_TRUE(EditorText(kind).contains(StoredText + Typed)) << EditorText(kind).toStdString();
                EXPECT_TRUE(SaveButton(kind)->isEnabled());
                EXPECT_FALSE(StoredBody(kind).contains(Typed));
                // Dropped by hand before the next case.
                if (!inSight)
                    Open<TFmWorkspace>(kind == TKind::Knowledge ? nviKnowledge : nviDiary);
                Click(CancelButton(kind));
            }
        }
    });
}

// {knowledge document, diary entry} × {是, 否, 取消} before a
// synchronisation from the navigation bar that brings what another
// installation of the account uploaded: 是 stores the text (and sends it
// up), 否 drops it, 取消 does not synchronise.
TEST_F(UnsavedDocuments, ASynchronisationAsksAboutTheDocumentFirst)
{
    TestSupport::CloudServerProcess server(QStringLiteral(DAYMARK_SERVER_BIN), Root.filePath(QStringLiteral("server")),
                                           {QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    const QString user = QStringLiteral("同步用户");
    const QString digest = TClientBaseSocket::MD5String(QStringLiteral("密码"));
    {
        TClientUserRegisterSocket s;
        s.Connect(server.Host(), server.Port());
        ASSERT_TRUE(s.DoCmdRegister(user, digest)) << s.ErrorString().toStdString();
    }
    // The other installation: a copy of this one's folder with its own
    // device tag.
    RunProgram([](TFmDaymarkMain& AMain) { AMain.CloseMainForm(); });
    const QString other = Root.filePath(QStringLiteral("other"));
    ASSERT_TRUE(CopyFileOrFolder(Home(), other, false));
    const auto otherDatabase = [&other](const char* AFile) {
        auto db = std::make_unique<Platform::TSqlDatabase>();
        db->Open(other + QStringLiteral("/Data/Cloud/") + QLatin1String(AFile), TDMSQLite::DatabaseKey());
        return db;
    };
    otherDatabase("Task.db")->ExecScript(QStringLiteral("UPDATE GlobalConfig SET DeviceTag = '0F7C2A51-3B1D-4E8A-9C44-5D2E7B6A9F10'"));
    int uploads = 0;
    // The other installation writes a row of the kind and synchronises.
    const auto otherUploads = [&](TKind AKind) -> QString {
        const QString key = QStringLiteral("OTHER%1").arg(++uploads);
        {
            auto db = otherDatabase("Knowledge.db");
            if (AKind == TKind::Knowledge)
                db->ExecScript(QStringLiteral("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, "
                                        "ImageIndex, DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                                        "VALUES ('%1', '别处写的', '<p>别处</p>', NULL, 9, 25, 0, 0, 0, 1, 1, 1)")
                             .arg(key));
            else
                db->ExecScript(QStringLiteral("INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, "
                                        "CreateDT, UpdateDT, ClientModify) VALUES ('%1', %2, '别处写的', "
                                        "'<p>别处</p>', 0, 0, 1, 1, 1)")
                             .arg(key)
                             .arg(DateTimeToStoredSeconds(QDateTime(QDate(2026, 12, 2), QTime(9, 0))).toLongLong()));
        }
        TCloudSyncRunSettings settings;
        settings.AppDir = other + QLatin1Char('/');
        settings.UserName = user;
        settings.Password = digest;
        settings.Server.Host = server.Host();
        settings.Server.Port = server.Port();
        settings.SocketTimeOutMs = 10000;
        TCloudSyncRun run(settings);
        const TCloudSyncResult result = run.Run();
        EXPECT_TRUE(result.Completed) << result.ErrorLog.toStdString();
        return key;
    };

    RunProgram([&](TFmDaymarkMain& AMain) {
        GeneralOptions().SetCloudUserName(user);
        GeneralOptions().SetCloudUserPassword(digest);
        Seed();
        for (TKind kind : {TKind::Knowledge, TKind::Diary}) {
            for (int answer : {idYes, idNo, idCancel}) {
                SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(KindName(kind)), AnswerName(answer)).toStdString());
                const QString arriving = otherUploads(kind);
                NextTyped();
                TypeInto(kind);
                const qsizetype asked = Boxes.Boxes.Texts().size();
                Boxes.Boxes.PushAnswer(answer);
                bool ran = false;
                if (answer != idCancel) {
                    OnModal<TFmCloudSync>([&ran](TFmCloudSync* ADialog) {
                        ran = true;
                        QTest::mouseClick(ADialog->btnStart, Qt::LeftButton);
                        EXPECT_TRUE(QTest::qWaitFor([ADialog] { return !ADialog->Running() && ADialog->Run() == nullptr; },
                                                    60000));
                        EXPECT_TRUE(ADialog->Completed()) << ADialog->LastResult().ErrorLog.toStdString();
                        ADialog->close();
                    });
                }
                ClickLink(nviCloudSync);
                EXPECT_TRUE(WaitFor([] { return Windows<TFmCloudSync>().isEmpty(); }));
                EXPECT_EQ(ran, answer != idCancel);
                EXPECT_EQ(AskedSince(asked).value(0), AskSave);
                EXPECT_EQ(AskedSince(asked).count(AskSave), 1);
                EXPECT_EQ(AMain.Workspace(AMain.VisibleItem()), Workspace(kind));
                if (answer == idCancel) {
                    EXPECT_EQ(StoredBody(kind, arriving), QStringLiteral("<none>"));
                    EXPECT_TRUE(EditorText(kind).contains(Typed)) << EditorText(kind).toStdString();
                    EXPECT_FALSE(StoredBody(kind).contains(Typed));
                    Click(CancelButton(kind));
                    continue;
                }
                EXPECT_NE(StoredBody(kind, arriving), QStringLiteral("<none>"));
                EXPECT_EQ(StoredBody(kind).contains(Typed), answer == idYes) << StoredBody(kind).toStdString();
                EXPECT_EQ(EditorText(kind).contains(Typed), answer == idYes) << EditorText(kind).toStdString();
                EXPECT_FALSE(SaveButton(kind)->isEnabled());
                if (answer == idYes) {
                    // Sent up in the same run.
                    TSQLiteQuery q;
                    DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLOpen(
                        q, QStringLiteral("SELECT ClientModify FROM ") + Table(kind) + QStringLiteral(" WHERE ") +
                               KeyColumn(kind) + QStringLiteral(" = :k"),
                        {{QStringLiteral("k"), Key(kind)}});
                    EXPECT_EQ(q.Field(0)->AsInteger(), 0);
                }
            }
        }
    });
}

// An automatic synchronisation (the timer, or the server's notice) waits
// while a document is unsaved: nothing is asked and nothing stored.
TEST_F(UnsavedDocuments, AnAutomaticSynchronisationWaitsForTheDocument)
{
    // A run that fails at once, unseen.
    TFmCloudSync::SettingsHook() = [](TCloudSyncRunSettings& ASettings) {
        ASettings.Server.Host = QStringLiteral("127.0.0.1");
        ASettings.Server.Port = 1;
    };
    RunProgram([&](TFmDaymarkMain& AMain) {
        Seed();
        TypeInto(TKind::Knowledge);
        Idle.Set(120000);
        Clock.Set(Clock.Now().addSecs(2 * 3600));
        const qsizetype asked = Boxes.Boxes.Texts().size();
        EXPECT_EQ(AMain.Timers().CloudDataChanged(), TSyncDecision::UnsavedDocument);
        EXPECT_EQ(AskedSince(asked), QStringList());
        EXPECT_FALSE(StoredBody(TKind::Knowledge).contains(Typed));
        Click(qobject_cast<TFmKnowledge*>(Workspace(TKind::Knowledge))->brbSave);
        EXPECT_EQ(AMain.Timers().CloudDataChanged(), TSyncDecision::Started);
    });
    TFmCloudSync::SettingsHook() = nullptr;
}

// The tray's 退出 with the window hidden and the local password asked
// before showing it: the question comes only once the password is given;
// without it the program keeps running, the document unsaved; three wrong
// passwords end the program, and with nobody there who may answer, the
// document is stored.
TEST_F(UnsavedDocuments, AHiddenWindowShowsTheDocumentOnlyWithTheLocalPassword)
{
    Configure = [](TMainFormDeps& ADeps) { ADeps.TrayAvailable = [] { return true; }; };
    RunProgram([&](TFmDaymarkMain& AMain) {
        Seed();
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(QStringLiteral("UPDATE GlobalConfig SET LoginPassword = :p"),
                                                    {{QStringLiteral("p"), PasswordHash::Hash(QStringLiteral("secret"), 1000)}});
        GeneralOptions().SetShowOperatorEnterPassword(true);
        TypeInto(TKind::Knowledge);
        AMain.showMinimized();
        ASSERT_TRUE(WaitFor([&AMain] { return AMain.isHidden(); }));
        const qsizetype asked = Boxes.Boxes.Texts().size();

        // Escape on the password: nothing is shown, asked or stored.
        OnModal<TFmEnterPassword>([](TFmEnterPassword* ADialog) { QTest::keyClick(ADialog, Qt::Key_Escape); });
        ClickMenuItem(AMain.pmTray, AMain.pmiExit);
        EXPECT_TRUE(AMain.isHidden());
        EXPECT_EQ(AskedSince(asked), QStringList());
        EXPECT_FALSE(StoredBody(TKind::Knowledge).contains(Typed));

        // Three wrong passwords, then one more OK: the program ends.
        OnModal<TFmEnterPassword>([](TFmEnterPassword* ADialog) {
            for (int i = 0; i < 4 && ADialog->isVisible(); ++i) {
                ADialog->edtPassword->setText(QStringLiteral("wrong"));
                QTest::mouseClick(ADialog->btnOk, Qt::LeftButton);
            }
        });
        ClickMenuItem(AMain.pmTray, AMain.pmiExit);
        EXPECT_TRUE(WaitFor([this] { return StoredBody(TKind::Knowledge).contains(Typed); }))
            << StoredBody(TKind::Knowledge).toStdString();
        EXPECT_FALSE(AskedSince(asked).contains(AskSave)) << AskedSince(asked).join(QLatin1Char('/')).toStdString();
        EXPECT_FALSE(AMain.isVisible());
    });
}

// The desktop session ends: the session manager's request to commit the
// data stores both documents unasked, the one out of sight too, and so do
// the editor windows that would ask their own save question; so does an
// event loop that ends without the close query.
TEST_F(UnsavedDocuments, TheEndOfTheDesktopSessionStoresTheDocumentsUnasked)
{
    RunProgram([&](TFmDaymarkMain&) {
        Seed();
        TypeInto(TKind::Diary);
        TypeInto(TKind::Knowledge);
        // A task (Ctrl+T) and a contact in their editors, unsaved.
        PressHotKey(4);
        TFmTaskEdit* task = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(task, nullptr);
        QTest::mouseClick(task->mmSubject->viewport(), Qt::LeftButton);
        TypeText(task->mmSubject, QStringLiteral("会后要办"));
        Click(Open<TFmContact>(nviContact)->brbNewContact);
        TFmContactEdit* contact = WaitForWindow<TFmContactEdit>();
        ASSERT_NE(contact, nullptr);
        QLineEdit* name = contact->FFamNormalEdit->cbbFullName->lineEdit();
        QTest::mouseClick(name, Qt::LeftButton);
        TypeText(name, QStringLiteral("王小明"));

        auto* manager = qApp->findChild<QSessionManager*>();
        ASSERT_NE(manager, nullptr);
        const qsizetype asked = Boxes.Boxes.Texts().size();
        emit qApp->commitDataRequest(*manager);
        EXPECT_EQ(AskedSince(asked), QStringList());
        EXPECT_TRUE(StoredBody(TKind::Knowledge).contains(StoredText + Typed)) << StoredBody(TKind::Knowledge).toStdString();
        EXPECT_TRUE(StoredBody(TKind::Diary).contains(StoredText + Typed)) << StoredBody(TKind::Diary).toStdString();
        EXPECT_FALSE(SaveButton(TKind::Knowledge)->isEnabled());
        EXPECT_FALSE(SaveButton(TKind::Diary)->isEnabled());
        EXPECT_NE(KeyOf(QStringLiteral("会后要办")), QString());
        EXPECT_EQ(Column(QStringLiteral("SELECT FullName FROM ContactMain")), QStringList{QStringLiteral("王小明")});
        // Nothing is left to ask about when the program ends.
        AMainEndsUnasked();
    });

    // The loop ends other than through the close query.
    Seams.Exec = [this](TFmDaymarkMain& AMain) {
        QTimer::singleShot(0, &AMain, [this, &AMain] {
            Main = &AMain;
            QApplication::setActiveWindow(&AMain);
            Seed();
            TypeInto(TKind::Diary);
            QCoreApplication::exit(0);
        });
        return TestSupport::ExecUntilTheProgramEnds();
    };
    const qsizetype asked = Boxes.Boxes.Texts().size();
    TProgramMain program({QStringLiteral("daymark"), QStringLiteral("--home"), Home()}, Seams);
    EXPECT_EQ(program.Run(), 0);
    Main = nullptr;
    EXPECT_EQ(AskedSince(asked), QStringList());
    Platform::TSqlDatabase db;
    db.Open(Home() + QStringLiteral("/Data/Cloud/Knowledge.db"), TDMSQLite::DatabaseKey());
    Platform::TSqlStatement st(db, QStringLiteral("SELECT RemarkText FROM Diary WHERE DiaryID = 'DAY'"));
    ASSERT_TRUE(st.Step());
    const QString body = st.ColumnValue(0).toString();
    EXPECT_TRUE(body.contains(StoredText + Typed)) << body.toStdString();
}

} // namespace
