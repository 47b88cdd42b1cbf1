// What the user is told when a file cannot be written: in Chinese, naming
// the file and what happened to it (the disk is full, the file or its
// folder is read-only), never SQLite's English text or the statement, which
// go to the log. Through the running program: a document saved and a backup
// made on a full disk; a start on a database whose file, or folder, the
// user may not write (as an unprivileged user: root may write any file).
#include "../core/SettingsFixture.h"
#include "core/ProgramFolder.h"
#include "forms/Form.SelectAccount.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "ProgramFixture.h"

#include <QClipboard>
#include <QPushButton>
#include <QDirIterator>
#include <QTextEdit>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ProgramFixture;

namespace {

QString ReadText(const QString& APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class FailureBoxes : public TProgramTest {
protected:
    QString Path(const QString& ARelative) const { return Home() + QLatin1Char('/') + ARelative; }

    // The stored body of a knowledge document of the cloud account.
    static QString Body(const QString& AKey)
    {
        QString body;
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLStream(
            QStringLiteral("SELECT RemarkText FROM Knowledge WHERE KnowledgeID = :k"), {{QStringLiteral("k"), AKey}},
            [&body](Platform::TSqlStatement& st) { body = st.ColumnText(0); });
        return body;
    }
};

// Each owner of a path, from the file up to the root of the test's folder,
// made the unprivileged user's, or given back to root.
void HandOver(const QString& AFolder, uid_t AUser)
{
    QStringList paths{AFolder};
    QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths)
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), AUser, AUser), 0) << path.toStdString();
}

} // namespace

// The disk fills while a document is saved and while a backup is written.
// The database may grow no further (max_page_count), which SQLite answers
// as it answers a full disk (SQLITE_FULL, "database or disk is full"); the
// backup meets the system's refusal to let a file grow (RLIMIT_FSIZE).
TEST_F(FailureBoxes, AFullDiskDuringASaveAndABackupIsToldInChineseNamingTheFile)
{
    const QString backup = Root.filePath(QStringLiteral("backups/备份.bak"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(backup).absolutePath()));
    RunProgram([&](TFmDaymarkMain& AMain) {
        // A backup larger than a file may grow.
        OnModal<TFmSelectAccount>([](TFmSelectAccount* ADialog) { ADialog->btnOk->click(); });
        Dialogs.PushAnswer({backup});
        {
            SettingsFixture::TFileSizeLimit limit(16 * 1024);
            Click(AMain.brbBackup);
        }
        EXPECT_EQ(Boxes.Boxes.Texts(),
                  QStringList{QStringLiteral("备份数据失败，错误信息：无法写入文件“%1”：文件超出了磁盘允许的大小").arg(backup)});
        Boxes.Boxes.Asked.clear();

        // A long text pasted into a document, saved when the database may
        // not grow.
        TDMSQLite& knowledge = *DataMgrCenter()->GetDMSQLiteKnowledge(true);
        knowledge.SQLExce(QStringLiteral(
            "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, DocType, "
            "Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES ('DOC', '笔记', '<p>正文</p>', NULL, 1, "
            "25, 0, 0, 0, 1000, 1000, 0)"));
        auto* workspace = Open<TFmKnowledge>(nviKnowledge);
        ASSERT_NE(workspace, nullptr);
        TFamKnowledgeTreeView& tree = *workspace->FFamKnowledgeTreeView;
        ClickIndex(tree.tvKnowledge, tree.Model()->IndexOf(true, QStringLiteral("DOC")));
        ASSERT_EQ(workspace->KnowledgeID(), QStringLiteral("DOC"));
        QTextEdit* editor = workspace->FFamHtmlEditor->wbHTML;
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(QString(20000, QChar(u'满')));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(workspace->brbSave->isEnabled());
        qint64 pages = 0;
        knowledge.SQLStream(QStringLiteral("PRAGMA page_count"), {},
                            [&pages](Platform::TSqlStatement& st) { pages = st.ColumnInt64(0); });
        ASSERT_GT(pages, 0);
        knowledge.SQLiteConnection().ExecScript(QStringLiteral("PRAGMA max_page_count = %1;").arg(pages));
        Click(workspace->brbSave);
        EXPECT_EQ(Boxes.Boxes.Texts(),
                  QStringList{QStringLiteral("数据库“%1”出错：磁盘已满").arg(Path(QStringLiteral("Data/Cloud/Knowledge.db")))});
        EXPECT_EQ(Body(QStringLiteral("DOC")), QStringLiteral("<p>正文</p>"));
        knowledge.SQLiteConnection().ExecScript(QStringLiteral("PRAGMA max_page_count = 1073741823;"));
        Boxes.Boxes.Asked.clear();
    });
    EXPECT_EQ(QDir(QFileInfo(backup).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{})
        << "no backup, no part of one";
    // The log has the whole story.
    const QString log = ReadText(Path(QStringLiteral("Config/Daymark.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("database or disk is full"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot write the backup file \"%1\"").arg(backup))) << log.toStdString();
}

// A start on a database the user may not write: its file, or the folder
// that holds it (SQLite keeps its journal beside the file). The program
// refuses to start with one Chinese box that names the file and says which.
TEST_F(FailureBoxes, ADatabaseOrItsFolderThatCannotBeWrittenIsToldInChineseNamingTheFile)
{
    const uid_t nobody = ::geteuid() == 0 ? 65534 : ::geteuid();
    const QString task = Path(QStringLiteral("Data/Cloud/Task.db"));
    const struct {
        const char* Name;
        const char* ReadOnly; // made read-only: the file or the folder
        QString Text;
    } cases[] = {
        {"read-only file", "Data/Cloud/Task.db", QStringLiteral("无法打开数据库“%1”：文件是只读的").arg(task)},
        {"read-only folder", "Data/Cloud", QStringLiteral("无法打开数据库“%1”：文件所在的文件夹是只读的").arg(task)},
    };
    // The unprivileged user reaches the test's folder.
    ASSERT_EQ(::chmod(QFile::encodeName(Root.path()).constData(), 0755), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Home()).removeRecursively();
        QString error;
        ASSERT_TRUE(InstallProgramFolder(Home(), TestSupport::ShippedDir(), &error)) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(HandOver(Home(), nobody));
        ASSERT_NO_FATAL_FAILURE(HandOver(Seams.SocketFolder, nobody));
        const QString readOnly = Path(QLatin1String(c.ReadOnly));
        ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), QFileInfo(readOnly).isDir() ? 0555 : 0444), 0);
        Boxes.Boxes.Asked.clear();
        int status = 0;
        const QString said = TestSupport::RunAsUser(
            [this] {
                TProgramMain program({QStringLiteral("daymark"), QStringLiteral("--home"), Home()}, Seams);
                const int code = program.Run();
                return QStringLiteral("%1\n").arg(code) + Boxes.Boxes.Texts().join(QLatin1Char('\n'));
            },
            &status);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        EXPECT_EQ(said, QStringLiteral("1\n") + c.Text);
        const QString log = ReadText(Path(QStringLiteral("Config/Daymark.log")));
        EXPECT_TRUE(log.contains(QStringLiteral("Start-up refused: "))) << log.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0700), 0);
        ASSERT_NO_FATAL_FAILURE(HandOver(Home(), ::geteuid()));
        ASSERT_NO_FATAL_FAILURE(HandOver(Seams.SocketFolder, ::geteuid()));
    }
}
