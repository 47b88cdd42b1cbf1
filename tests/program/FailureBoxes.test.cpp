// What the user is told when a file cannot be written or read: in Chinese,
// naming the file and what happened to it (the disk is full, the file or
// its folder is read-only), never SQLite's English text or the statement,
// which go to the log. Through the running program: a document saved and a
// backup made on a full disk; a start on a database whose file, or folder,
// the user may not write, and a save once the folder became read-only
// while the program ran; the files the contact import refuses (as an
// unprivileged user where a right matters: root may write and read any
// file).
#include "../core/SettingsFixture.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ImportContact.h"
#include "core/ProgramFolder.h"
#include "forms/Form.SelectAccount.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "ProgramFixture.h"
#include "LooksCheck.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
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

    // The unprivileged user the program runs as in RunAsUser (root may read
    // and write any file).
    static uid_t User() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }
    // A fresh program folder, and the socket folder, handed to the user,
    // who reaches the test's folder; TakeBack gives them back.
    void HandToUser();
    void TakeBack();
    // The boxes asked from the index on, each as caption, icon and text
    // joined by BoxField, joined by BoxEnd: how a child hands them over.
    QString AskedSince(qsizetype AFrom) const
    {
        QStringList boxes;
        for (const TMessageBoxRequest& r : Boxes.Boxes.Asked.mid(AFrom))
            boxes << r.Caption + BoxField + QString::number(int(r.Icon)) + BoxField + r.Text;
        return boxes.join(BoxEnd);
    }
    static constexpr QChar BoxField{u'\x1f'};
    static constexpr QChar BoxEnd{u'\x1e'};
    // An error box of the program as a child handed it over.
    static QString ErrorBoxOf(const QString& AText)
    {
        return QStringLiteral("错误") + BoxField + QString::number(int(TMsgIcon::Error)) + BoxField + AText;
    }
    // Pictures of boxes a child handed over, for a person to look at.
    static void LookAtBoxes(const QString& ABoxes, const QString& APicture)
    {
        if (TestSupport::ScreensDir().isEmpty() || ABoxes.isEmpty())
            return;
        // As the program shows them: its texts are switched in at its start,
        // which ran in the child.
        SetChineseTexts();
        int n = 0;
        for (const QString& box : ABoxes.split(BoxEnd)) {
            const QStringList fields = box.split(BoxField);
            ASSERT_EQ(fields.size(), 3) << box.toStdString();
            TMessageBoxRequest request;
            request.Caption = fields[0];
            request.Icon = TMsgIcon(fields[1].toInt());
            request.Text = fields[2];
            std::unique_ptr<QMessageBox> shown = TQtMessageBoxes::Build(request);
            TestSupport::CheckLooks(shown.get(), QStringLiteral("%1-%2.png").arg(APicture).arg(++n));
            shown->close();
        }
    }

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

void FailureBoxes::HandToUser()
{
    ASSERT_EQ(::chmod(QFile::encodeName(Root.path()).constData(), 0755), 0);
    QDir(Home()).removeRecursively();
    QString error;
    ASSERT_TRUE(InstallProgramFolder(Home(), TestSupport::ShippedDir(), &error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(HandOver(Home(), User()));
    ASSERT_NO_FATAL_FAILURE(HandOver(Seams.SocketFolder, User()));
}

void FailureBoxes::TakeBack()
{
    ASSERT_NO_FATAL_FAILURE(HandOver(Home(), ::geteuid()));
    ASSERT_NO_FATAL_FAILURE(HandOver(Seams.SocketFolder, ::geteuid()));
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

// The folder of the cloud account's databases becomes read-only while the
// program runs, and a document is saved: the box says what the start says
// of the same folder (SQLite itself only reports a file that would not
// open: the journal it keeps beside the database), and nothing is written.
TEST_F(FailureBoxes, AFolderMadeReadOnlyWhileTheProgramRunsIsToldAsTheStartTellsIt)
{
    ASSERT_NO_FATAL_FAILURE(HandToUser());
    const QString folder = Path(QStringLiteral("Data/Cloud"));
    int status = 0;
    const QString said = TestSupport::RunAsUser(
        [&] {
            QStringList out;
            RunProgram([&](TFmDaymarkMain&) {
                DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLExce(QStringLiteral(
                    "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, "
                    "DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES ('DOC', '笔记', "
                    "'<p>正文</p>', NULL, 1, 25, 0, 0, 0, 1000, 1000, 0)"));
                auto* workspace = Open<TFmKnowledge>(nviKnowledge);
                if (!workspace)
                    return;
                TFamKnowledgeTreeView& tree = *workspace->FFamKnowledgeTreeView;
                ClickIndex(tree.tvKnowledge, tree.Model()->IndexOf(true, QStringLiteral("DOC")));
                QTextEdit* editor = workspace->FFamHtmlEditor->wbHTML;
                editor->setFocus();
                editor->moveCursor(QTextCursor::End);
                TypeText(editor, QStringLiteral("又一行"));
                out << QStringLiteral("save enabled: %1").arg(workspace->brbSave->isEnabled());
                // Someone takes the right to write the folder away.
                ::chmod(QFile::encodeName(folder).constData(), 0555);
                const qsizetype before = Boxes.Boxes.Asked.size();
                Click(workspace->brbSave);
                out << AskedSince(before);
                ::chmod(QFile::encodeName(folder).constData(), 0700);
                out << Body(QStringLiteral("DOC"));
            });
            return out.join(QLatin1Char('\n'));
        },
        &status);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    ASSERT_NO_FATAL_FAILURE(TakeBack());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    const QStringList lines = said.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << said.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("save enabled: 1"));
    EXPECT_EQ(lines[1], ErrorBoxOf(QStringLiteral("数据库“%1”出错：文件所在的文件夹是只读的")
                                       .arg(Path(QStringLiteral("Data/Cloud/Knowledge.db")))));
    EXPECT_EQ(lines[2], QStringLiteral("<p>正文</p>"));
    LookAtBoxes(lines[1], QStringLiteral("read-only-folder-while-running"));
    const QString log = ReadText(Path(QStringLiteral("Config/Daymark.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("unable to open database file"))) << log.toStdString();
}

// The folder of one account's automatic backups made read-only: the
// backup of that account is told as a folder that cannot be used, naming
// it, once a run (not at each interval); its earlier backups stay as they
// were, nothing else is left there, and the other account is backed up all
// the same.
TEST_F(FailureBoxes, AutomaticBackupsIntoAReadOnlyFolderAreToldAndKeepTheEarlierOnes)
{
    ASSERT_NO_FATAL_FAILURE(HandToUser());
    const QString local = Path(QStringLiteral("AutoBakDirectory/本地帐户"));
    const QString cloud = Path(QStringLiteral("AutoBakDirectory/云同步帐户"));
    const auto interval = [this](TFmDaymarkMain& AMain) {
        Clock.Set(Clock.Now().addSecs(3600));
        QMetaObject::invokeMethod(AMain.tmrAutoBackup, "timeout");
        QCoreApplication::processEvents();
    };
    const auto listing = [](const QString& AFolder) {
        return QDir(AFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(QLatin1Char(' '));
    };
    int status = 0;
    const QString said = TestSupport::RunAsUser(
        [&] {
            QStringList out;
            RunProgram([&](TFmDaymarkMain& AMain) {
                interval(AMain);
                out << listing(local);
                ::chmod(QFile::encodeName(local).constData(), 0555);
                const qsizetype before = Boxes.Boxes.Asked.size();
                interval(AMain);
                interval(AMain);
                out << AskedSince(before);
                ::chmod(QFile::encodeName(local).constData(), 0700);
                out << listing(local) << listing(cloud);
            });
            return out.join(QLatin1Char('\n'));
        },
        &status);
    ::chmod(QFile::encodeName(local).constData(), 0700);
    ASSERT_NO_FATAL_FAILURE(TakeBack());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    const QStringList lines = said.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << said.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Bak_2026_12_14_11_00_00.bak"));
    EXPECT_EQ(lines[1], ErrorBoxOf(QStringLiteral("自动备份的文件夹“%1”无法使用：文件或它所在的文件夹是只读的。"
                                                  "请在“选项”的“自动备份”页另选备份文件存放路径。程序这次运行期间不再提示。")
                                       .arg(local)));
    EXPECT_EQ(lines[2], QStringLiteral("Bak_2026_12_14_11_00_00.bak"));
    EXPECT_EQ(lines[3], QStringLiteral("Bak_2026_12_14_11_00_00.bak Bak_2026_12_14_12_00_00.bak Bak_2026_12_14_13_00_00.bak"));
    LookAtBoxes(lines[1].section(BoxEnd, 0, 0), QStringLiteral("read-only-backup-folder"));
}

// The files the contact import refuses, as the user meets them: 导入 of the
// contacts workspace, a file chosen in the file dialog (or a name typed
// into the box), then 下一步. Each is one error box in Chinese that names
// the file and, for a fault inside it, the line; the wizard stays on its
// first page. Bytes that did not decode are told the same way and the
// wizard goes on. A file changed between the first page and 开始 ends the
// run with the same words after the report, the lines before stored. The
// log keeps where in the file (the byte).
TEST_F(FailureBoxes, TheFilesTheContactImportRefusesAreToldInChineseNamingTheFileAndTheLine)
{
    const QString files = Root.filePath(QStringLiteral("files"));
    ASSERT_TRUE(QDir().mkpath(files));
    const auto write = [&](const char* AName, const QByteArray& ABytes, int AMode = 0644) {
        const QString name = files + QLatin1Char('/') + QLatin1String(AName);
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
        file.close();
        EXPECT_EQ(::chmod(QFile::encodeName(name).constData(), mode_t(AMode)), 0);
        return name;
    };
    QByteArray lines = "姓名,手机\r\n";
    for (int n = 2; n <= 7; ++n)
        lines += "张" + QByteArray::number(n) + ",13800000" + QByteArray::number(n) + "\r\n";
    const QString quote = write("odd.csv", lines + "张8,\"138\r\n张9,139\r\n");
    const QString longField = write("long.csv", lines + "张8,1\r\n张9," + QByteArray(MaxImportFieldLength + 1, '1') + "\r\n");
    const QString manyFields = write("wide.csv", "姓名\r\n" + QByteArray(MaxImportFields, ',') + "\r\n");
    const QString undecodable = write("gbk.csv", "Name,Mobile\r\nA,1\r\nB,2\r\nC\x81 ,3\r\n");
    const QString empty = write("empty.csv", {});
    const QString markOnly = write("mark.csv", "\xEF\xBB\xBF");
    const QString unreadable = write("locked.csv", lines, 0);
    const QString large = write("large.csv", {});
    ASSERT_TRUE(QFile::resize(large, MaxImportFileSize + 1));
    const QString changed = write("changed.csv", "姓名,手机\r\n张一,1\r\n张二,2\r\n", 0666);
    const QString missing = files + QStringLiteral("/nosuch.csv");
    const QString line = QStringLiteral("文件“%1”第%2行：");

    // Chooses the file in the dialog, or types its name; then 下一步 unless
    // a box came already.
    const auto choose = [this](const QString& AFile, bool ATyped) {
        return [this, AFile, ATyped](TFmImportContact& AWizard) {
            const qsizetype before = Boxes.Boxes.Asked.size();
            if (ATyped) {
                AWizard.btnSelFile->setFocus();
                TypeText(AWizard.btnSelFile, AFile);
                QTest::keyClick(AWizard.btnSelFile, Qt::Key_Return);
            } else {
                Dialogs.PushAnswer({AFile});
                QTest::mouseClick(AWizard.btnSelFileButton, Qt::LeftButton);
            }
            if (Boxes.Boxes.Asked.size() == before && AWizard.btnNext->isEnabled())
                QTest::mouseClick(AWizard.btnNext, Qt::LeftButton);
        };
    };
    const struct {
        const char* Name;
        std::function<void(TFmImportContact&)> Drive;
        QString Text;
        int Page; // the wizard's page afterwards
    } cases[] = {
        {"a name typed that no file has", choose(missing, true), QStringLiteral("找不到文件“%1”").arg(missing), 0},
        {"a folder", choose(files, false), QStringLiteral("“%1”不是可以导入的文件（是文件夹或设备）").arg(files), 0},
        {"larger than 256 MB", choose(large, false), QStringLiteral("文件“%1”大于256 MB，不能导入").arg(large), 0},
        {"empty", choose(empty, false), QStringLiteral("文件“%1”内容为空，没有标明各列的第一行").arg(empty), 0},
        {"a byte-order mark alone", choose(markOnly, false),
         QStringLiteral("文件“%1”内容为空，没有标明各列的第一行").arg(markOnly), 0},
        {"no right to read it", choose(unreadable, false),
         QStringLiteral("无法读取文件“%1”：没有读取这个文件的权限").arg(unreadable), 0},
        {"a quote not closed", choose(quote, false), line.arg(quote).arg(8) + QStringLiteral("以引号开始的字段没有结束的引号"), 0},
        {"a field of 1 MiB and one more character", choose(longField, false),
         line.arg(longField).arg(9) + QStringLiteral("字段超过了1048576个字符"), 0},
        {"a line of 16,385 fields", choose(manyFields, false),
         line.arg(manyFields).arg(2) + QStringLiteral("一行的字段超过了16384个"), 0},
        {"a byte that does not decode", choose(undecodable, false),
         QStringLiteral("文件“%1”中有1个字节无法按GB18030解码（第一个在第4行），已读作替换字符").arg(undecodable), 1},
        {"a file changed before 开始",
         [&](TFmImportContact& AWizard) {
             choose(changed, false)(AWizard);
             QTest::mouseClick(AWizard.btnAutoParentship, Qt::LeftButton);
             QTest::mouseClick(AWizard.btnNext, Qt::LeftButton);
             QFile file(changed);
             if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                 file.write("张三,\"3\r\n");
             file.close();
             QTest::mouseClick(AWizard.btnStart, Qt::LeftButton);
         },
         QStringLiteral("读取 2 行：新建 2 个人脉，更新 0 个，已存在未导入 0 行，空行 0 行，没有姓名 0 行，0 个值无法转换。\n") +
             line.arg(changed).arg(4) + QStringLiteral("以引号开始的字段没有结束的引号"),
         2},
    };
    ASSERT_NO_FATAL_FAILURE(HandToUser());
    int status = 0;
    const QString said = TestSupport::RunAsUser(
        [&] {
            QStringList out;
            RunProgram([&](TFmDaymarkMain&) {
                auto* contacts = Open<TFmContact>(nviContact);
                if (!contacts)
                    return;
                for (const auto& c : cases) {
                    const qsizetype before = Boxes.Boxes.Asked.size();
                    int page = -1;
                    OnModal<TFmImportContact>([&](TFmImportContact* AWizard) {
                        c.Drive(*AWizard);
                        page = AWizard->PageIndex();
                        QTest::mouseClick(AWizard->btnClose, Qt::LeftButton);
                    });
                    Click(contacts->brbImportContact);
                    out << QString::number(page) + BoxField + AskedSince(before);
                }
                out << Column(QStringLiteral("SELECT FullName FROM ContactMain ORDER BY FullName")).join(u',');
            });
            return out.join(QChar(u'\x1d'));
        },
        &status);
    ::chmod(QFile::encodeName(unreadable).constData(), 0644);
    ASSERT_NO_FATAL_FAILURE(TakeBack());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    const QStringList shown = said.split(QChar(u'\x1d'));
    ASSERT_EQ(shown.size(), qsizetype(std::size(cases)) + 1) << said.toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const qsizetype cut = shown[qsizetype(i)].indexOf(BoxField);
        EXPECT_EQ(shown[qsizetype(i)].left(cut), QString::number(cases[i].Page));
        const QString boxes = shown[qsizetype(i)].mid(cut + 1);
        EXPECT_EQ(boxes, ErrorBoxOf(cases[i].Text));
        LookAtBoxes(boxes, QStringLiteral("import-refused-%1").arg(i + 1));
    }
    // The lines before the fault of the changed file stayed.
    EXPECT_EQ(shown.last(), QStringLiteral("张一,张二"));
    const QString log = ReadText(Path(QStringLiteral("Config/Daymark.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("Contact import refused: %1, line 8, byte ").arg(quote))) << log.toStdString();
}
