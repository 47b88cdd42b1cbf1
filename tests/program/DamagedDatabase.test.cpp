// A database that SQLite reports damaged (a page that no longer decrypts,
// the file's header intact) is refused as the program's other start-up
// failures are, wherever the start meets it and wherever the program meets
// it later: one Chinese box naming the file and pointing to the restore,
// the reason on standard error and in the log, exit code 1, the file byte
// for byte as it was (also after the user saved something else into it),
// and no window left behind. A moved program folder is written only once
// the start has read it.
#include "contacts/store/ContactOptions.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "contacts/ui/Frame.ContactView.h"
#include "core/FileTools.h"
#include "core/IniFile.h"
#include "core/ProjectTaskOptions.h"
#include "core/recovery/RepairedCloudRows.h"
#include "core/SQLite.Base.h"
#include "core/SQLite.TaskConfig.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/Form.SingleProgress.h"
#include "forms/Frame.AccountTreeView.h"
#include "knowledge/store/DiaryTreeModel.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Diary.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.DiaryTreeView.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "platform/SqlCipher.h"
#include "recycle/ui/Form.Recycle.h"
#include "sync/ClientSocket.h"
#include "sync/ui/Form.CloudSync.h"
#include "CloudServerProcess.h"
#include "LooksCheck.h"
#include "ProgramFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include <csignal>
#include <cstdio>

#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ProgramFixture;

namespace {

// Damages the start of an encrypted database file, its salt (the first 16
// bytes, inverted), from which the key of every page is made: no page of
// it decrypts any more.
void DamageSalt(const QString& AFile)
{
    QFile f(AFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << AFile.toStdString();
    QByteArray bytes = f.read(16);
    ASSERT_EQ(bytes.size(), 16) << AFile.toStdString();
    for (char& b : bytes)
        b = char(~b);
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), 16);
}


const QString Cloud = QStringLiteral("云同步帐户");
const QString Local = QStringLiteral("本地帐户");

// What the first box of damage met ends with: the next start offers 继续.
const QString NextStart =
    QStringLiteral("\n\n不用备份也可以：再次启动程序时会提示这个数据库，点“继续”即修复它（无法修复的则放到一边），然后照常启动。");

// What the damage box says after its first sentence when the home holds no
// automatic backup.
QString NoBackupOffer(const QString& AHome, const QString& AFile)
{
    const bool cloud = AFile.startsWith(AHome + QStringLiteral("/Data/Cloud/"));
    if (!cloud && !AFile.startsWith(AHome + QStringLiteral("/Data/Local/")))
        return QStringLiteral("这个数据库不属于任何帐户，也不在任何备份中，无法用备份还原；它原样保留，没有改动。");
    const QString account = cloud ? Cloud : Local;
    return QStringLiteral("没有找到%1的备份（“%2”中没有自动备份），已损坏的文件原样保留在“%3”。如果您在别处有备份文件，"
                          "点“还原数据…”选择它：先检查备份，再把帐户现在的数据文件移到“%4”中新建的文件夹里保留，"
                          "然后用还原的数据启动程序。")
        .arg(account, AHome + QStringLiteral("/AutoBakDirectory/") + account, AFile,
             AHome + (cloud ? QStringLiteral("/Data/Cloud") : QStringLiteral("/Data/Local")));
}

// The real box of a request, looked at; its picture is saved when
// DAYMARK_SCREENS_DIR names a folder.
void LookAt(const TMessageBoxRequest& ARequest, const QString& APicture)
{
    const std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(ARequest);
    const QMap<int, QMessageBox::StandardButton> standard = {
        {idOK, QMessageBox::Ok}, {idCancel, QMessageBox::Cancel}, {idYes, QMessageBox::Yes}, {idNo, QMessageBox::No}};
    for (auto text = ARequest.ButtonTexts.cbegin(); text != ARequest.ButtonTexts.cend(); ++text) {
        if (QAbstractButton* button = box->button(standard.value(text.key()))) {
            EXPECT_EQ(button->text(), text.value());
        }
    }
    TestSupport::CheckLooks(box.get(), APicture);
    box->close();
}

// The box's text as standard error has it: one line.
QString StderrLine(const QString& AText)
{
    return QStringLiteral("daymark: ") + QString(AText).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QByteArray FileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the program wrote to standard error while the object lived.
class TCapturedStderr {
public:
    TCapturedStderr()
    {
        FFile.open();
        std::fflush(stderr);
        FSaved = ::dup(2);
        ::dup2(FFile.handle(), 2);
    }
    ~TCapturedStderr() { Take(); }
    TCapturedStderr(const TCapturedStderr&) = delete;
    TCapturedStderr& operator=(const TCapturedStderr&) = delete;

    QString Take()
    {
        if (FSaved >= 0) {
            std::fflush(stderr);
            ::dup2(FSaved, 2);
            ::close(FSaved);
            FSaved = -1;
        }
        return ReadText(FFile.fileName());
    }

private:
    QTemporaryFile FFile;
    int FSaved = -1;
};

// Writes a row with a large body into the file: answers a page in the
// middle of the body's overflow pages, which only a read of that body (or of
// a column stored after it) reads. The file is vacuumed first, so that the
// row takes new pages at the end of the file, in order.
qint64 AddLargeRow(const QString& AFile, const QString& ASql, const QVariantMap& AParams)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    db.ExecScript(QStringLiteral("VACUUM;"));
    const qint64 before = PageCount(db);
    Platform::TSqlStatement st(db, ASql);
    st.BindAll(AParams);
    st.Execute();
    const qint64 added = PageCount(db) - before;
    EXPECT_GE(added, 32) << AFile.toStdString();
    return before + added / 2;
}

// The index of a view whose text is the text, searched through the whole
// tree; invalid when none.
QModelIndex FindText(const QAbstractItemModel* AModel, const QString& AText, const QModelIndex& AParent = {})
{
    for (int r = 0; r < AModel->rowCount(AParent); ++r) {
        for (int c = 0; c < AModel->columnCount(AParent); ++c) {
            const QModelIndex index = AModel->index(r, c, AParent);
            if (index.data().toString() == AText)
                return index;
        }
        const QModelIndex found = FindText(AModel, AText, AModel->index(r, 0, AParent));
        if (found.isValid())
            return found;
    }
    return {};
}

// A click on a node's rectangle without handing the event loop the control
// first: what the user does next comes before anything the loop would run.
void ClickNow(QAbstractItemView* AView, const QModelIndex& AIndex)
{
    ASSERT_TRUE(AIndex.isValid());
    const QRect rect = AView->visualRect(AIndex);
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(AView->viewport(), Qt::LeftButton, {}, rect.center());
}

// A click on a tool bar's button of the action.
void ClickAction(QToolBar* ABar, QAction* AAction)
{
    QWidget* button = ABar->widgetForAction(AAction);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A click on a tab of a tab widget.
void ClickTab(QTabWidget* ATabs, QWidget* APage)
{
    const int index = ATabs->indexOf(APage);
    ASSERT_GE(index, 0);
    QTest::mouseClick(ATabs->tabBar(), Qt::LeftButton, {}, ATabs->tabBar()->tabRect(index).center());
}

// Types into a document editor at its end.
void TypeInto(QTextEdit* AEditor, const QString& AText)
{
    QTest::mouseClick(AEditor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    AEditor->moveCursor(QTextCursor::End);
    QTest::keyClicks(AEditor, AText);
}

// Each owner of a path, from the folder down, made the user's.
void GiveTo(const QString& AFolder, uid_t AUser)
{
    QStringList paths{AFolder};
    QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths)
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), AUser, AUser), 0) << path.toStdString();
}

// The hash of every database file of a home, by its path in the home.
QMap<QString, QByteArray> DatabaseHashes(const QString& AHome)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(AHome, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        hashes.insert(QDir(AHome).relativeFilePath(path), FileHash(path));
    }
    return hashes;
}

class DamagedDatabase : public TProgramTest {
protected:
    // Runs the program once on the fresh home, so that what a first start
    // writes (schema upgrades, generated rows, tree states) is written.
    void StartOnce()
    {
        RunProgram([](TFmDaymarkMain&) {});
    }

    QString Path(const QString& ARelative) const { return Home() + QLatin1Char('/') + ARelative; }

    // A recurring template of the account whose daily rule last made an
    // item yesterday: the next start makes today's, copying the template's
    // attachments (which it reads from the attachment database first).
    void SeedDailyTemplate(bool ACloudAccount)
    {
        const qint64 yesterday = QDateTime(Clock.Now().date().addDays(-1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        Platform::TSqlDatabase db;
        db.Open(Path(ACloudAccount ? QStringLiteral("Data/Cloud/Task.db") : QStringLiteral("Data/Local/Task.db")),
                TDMSQLite::DatabaseKey());
        Platform::TSqlStatement task(
            db, QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, "
                               "Quadrant, EstimatedTime, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                               "VALUES ('DAILY', 'daily', 9, 2, 1, 0, 2, 0, 1, 0, 1000, 1000, 0)"));
        task.Execute();
        Platform::TSqlStatement rule(
            db, QStringLiteral("INSERT INTO TaskCirculate (TaskID, CirculateType, Day_DayInterval, Week_WeekInterval, "
                               "Week_Monday, Week_Tuesday, Week_Wednesday, Week_Thursday, Week_Friday, Week_Saturday, "
                               "Week_Sunday, Month_MonthInterval, Month_MonthCirType, Month_Day, Month_DayLunar, "
                               "Month_WeekNum, Month_WeekDay, Year_MonthCirType, Year_Month, Year_Day, "
                               "Year_MonthDayLunar, Year_WeekNum, Year_WeekDay, CirculateGTDType, LastCirculateDate, "
                               "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES ('DAILY', 2, 1, 1, 0, 0, 0, 0, "
                               "0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 4, :last, 0, 1000, 1000, 0)"));
        rule.Bind(QStringLiteral("last"), yesterday);
        rule.Execute();
    }

};

} // namespace

// Each database of both accounts and the configuration database, with a
// page the start reads damaged: the page of a table (its first), read by
// the connection's upgrade, the options, a loading step or today's item of
// a recurring template with an attachment; and a first page that makes the
// file no database.
TEST_F(DamagedDatabase, TheStartRefusesADamagedPageOfEachDatabase)
{
    StartOnce();
    const QString clean = Root.filePath(QStringLiteral("clean"));
    ASSERT_TRUE(CopyFileOrFolder(Home(), clean, false));
    const QString malformed = QStringLiteral("database disk image is malformed");
    const QString notADatabase = QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB));
    const struct {
        const char* File;
        const char* Table; // whose first page is damaged; null: the file's first page
        const char* ReadBy;
        bool Template;     // with a recurring template due today that has an attachment
        QString Reason;    // SQLite's, in the log only
    } cases[] = {
        {"Data/Cloud/Task.db", "Task", "the order indexes of the loading", false, malformed},
        {"Data/Local/Task.db", "Task", "the order indexes of the loading", false, malformed},
        {"Data/Cloud/Task.db", "GlobalConfig", "the upgrade", false, malformed},
        {"Data/Local/Task.db", "ContactMain", "the contact categories of the loading", false, malformed},
        {"Data/Cloud/Knowledge.db", "IX_Knowledge_Cache", "the order indexes of the loading", false, malformed},
        {"Data/Local/Knowledge.db", "IX_Knowledge_Cache", "the order indexes of the loading", false, malformed},
        {"Data/Cloud/Attachment.db", "Attachment", "today's recurring item", true, malformed},
        {"Data/Local/Attachment.db", "Attachment", "today's recurring item", true, malformed},
        {"Config/Config.db", "TaskConfig", "the task options", false, malformed},
        {"Config/Config.db", "FolderProjectTree", "the tree states of the loading", false, malformed},
        {"Data/Local/Knowledge.db", nullptr, "the connection", false, notADatabase},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " " + (c.Table ? c.Table : "first page") + ", read by " + c.ReadBy);
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(CopyFileOrFolder(clean, Home(), false));
        const QString file = Path(QLatin1String(c.File));
        if (c.Template) {
            const bool cloud = QLatin1String(c.File).contains(QLatin1String("Cloud"));
            SeedDailyTemplate(cloud);
            Platform::TSqlDatabase db;
            db.Open(file, TDMSQLite::DatabaseKey());
            db.ExecScript(QStringLiteral("INSERT INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, "
                                         "FileBlob, AttachmentLink, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                                         "VALUES ('A1', 'DAILY', 1, 'plan.txt', x'706c616e', 2, 0, 1000, 1000, 0);"));
        }
        const qint64 page = c.Table ? RootPage(file, QLatin1String(c.Table)) : 1;
        ASSERT_GT(page, 0);
        TestSupport::DamagePage(file, page);
        const QByteArray before = FileHash(file);
        const qsizetype logged = ReadText(Path(QStringLiteral("Config/Daymark.log"))).size();
        Boxes.Boxes.Asked.clear();

        TCapturedStderr captured;
        EXPECT_EQ(Start(), 1);
        const QString said = captured.Take();
        EXPECT_EQ(End, TProgramEnd::Failure);
        EXPECT_FALSE(Shown) << "no main window";
        EXPECT_TRUE(Windows<TFmDaymarkMain>().isEmpty());
        const QString text =
            QStringLiteral("数据库“%1”已损坏，程序无法启动！\n\n").arg(file) + NoBackupOffer(Home(), file) + NextStart;
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 1) << Boxes.Boxes.Texts().join('\n').toStdString();
        EXPECT_EQ(Boxes.Boxes.Asked.at(0).Caption, QStringLiteral("错误"));
        EXPECT_EQ(Boxes.Boxes.Asked.at(0).Icon, TMsgIcon::Error);
        EXPECT_EQ(Boxes.Boxes.Asked.at(0).Text, text);
        if (QLatin1String(c.File) == QLatin1String("Data/Cloud/Task.db") && QLatin1String(c.Table) == QLatin1String("Task"))
            LookAt(Boxes.Boxes.Asked.at(0), QStringLiteral("DamagedStartNoBackup.png"));
        if (QLatin1String(c.File) == QLatin1String("Config/Config.db") && QLatin1String(c.Table) == QLatin1String("TaskConfig"))
            LookAt(Boxes.Boxes.Asked.at(0), QStringLiteral("DamagedStartNoAccount.png"));
        // No restore is on offer for a file of no account.
        const bool account = QLatin1String(c.File).startsWith(QLatin1String("Data/"));
        EXPECT_EQ(Boxes.Boxes.Asked.at(0).Buttons, account ? QList<int>({idYes, idNo}) : QList<int>({idNo}));
        EXPECT_EQ(Boxes.Boxes.Asked.at(0).ButtonTexts.value(idNo), QStringLiteral("退出"));
        if (account) {
            EXPECT_EQ(Boxes.Boxes.Asked.at(0).ButtonTexts.value(idYes), QStringLiteral("还原数据…"));
        }
        EXPECT_EQ(said.split(QLatin1Char('\n')).filter(QStringLiteral("daymark: ")),
                  QStringList{StderrLine(text)});
        const QString log = ReadText(Path(QStringLiteral("Config/Daymark.log"))).mid(logged);
        EXPECT_TRUE(log.contains(QStringLiteral("Start-up refused: "))) << log.toStdString();
        EXPECT_TRUE(log.contains(c.Reason)) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("(database \"%1\")").arg(file))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Daymark started"))) << log.toStdString();
        EXPECT_EQ(FileHash(file), before);
    }
}

// A page that the start does not read, damaged, is met when a workspace
// first loads it (the workspace raising it, or catching it itself): the
// program reports it as at start and ends with 1, the window gone, no
// workspace left half loaded and the file as it was.
TEST_F(DamagedDatabase, AWorkspacesFirstLoadEndsTheProgramOnADamagedPage)
{
    StartOnce();
    const QString clean = Root.filePath(QStringLiteral("clean"));
    ASSERT_TRUE(CopyFileOrFolder(Home(), clean, false));
    const struct {
        const char* File;
        const char* Index; // the workspace's list, read from this index alone
        TNavigationItem Item;
    } cases[] = {
        // (The start's order repair reads the knowledge cache's index.)
        {"Data/Local/Knowledge.db", "IX_Diary_Cache", nviDiary},
        {"Data/Cloud/Knowledge.db", "IX_Diary_Cache", nviDiary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " " + c.Index);
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(CopyFileOrFolder(clean, Home(), false));
        const QString file = Path(QLatin1String(c.File));
        TestSupport::DamagePage(file, RootPage(file, QLatin1String(c.Index)));
        const QByteArray before = FileHash(file);
        const qsizetype logged = ReadText(Path(QStringLiteral("Config/Daymark.log"))).size();
        Boxes.Boxes.Asked.clear();

        TCapturedStderr captured;
        bool opened = true;
        EXPECT_EQ(Start([&](TFmDaymarkMain& AMain) {
                      EXPECT_TRUE(Boxes.Boxes.Asked.isEmpty()) << "the start does not read the page";
                      const QRect rect = AMain.nvbTools->LinkRect(c.Item);
                      ASSERT_TRUE(rect.isValid());
                      QTest::mouseClick(AMain.nvbTools->lstLinks->viewport(), Qt::LeftButton, {}, rect.center());
                      opened = AMain.Workspace(c.Item) != nullptr;
                      EXPECT_FALSE(AMain.isVisible());
                  }),
                  1);
        const QString said = captured.Take();
        EXPECT_TRUE(Shown);
        EXPECT_FALSE(opened) << "no half-loaded workspace";
        EXPECT_EQ(End, TProgramEnd::Failure);
        const QString text =
            QStringLiteral("数据库“%1”已损坏，程序将退出！\n\n").arg(file) + NoBackupOffer(Home(), file) + NextStart;
        EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{text});
        EXPECT_EQ(said.split(QLatin1Char('\n')).filter(QStringLiteral("daymark: ")),
                  QStringList{StderrLine(text)});
        const QString log = ReadText(Path(QStringLiteral("Config/Daymark.log"))).mid(logged);
        EXPECT_TRUE(log.contains(QStringLiteral("A damaged database ends the program: database disk image is malformed [")))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Daymark ended"))) << log.toStdString();
        EXPECT_EQ(FileHash(file), before);
        EXPECT_TRUE(Windows<TFmDaymarkMain>().isEmpty());
    }
}

// Pages that neither the start nor a workspace's first load reads, damaged,
// met by a later read: a document's body, a diary entry's body, a contact's
// remark, an attachment's row, the recycle bin's list of
// the other account, and the transfer template a synchronisation reads
// first. Each is reported once, as a workspace's first load reports it
// (every window's own box about it stays unshown), the program ends with 1,
// and the file is byte for byte as it was, also where the user went on to
// save something else into it before the event loop had the control again.
TEST_F(DamagedDatabase, DamageMetAfterTheStartEndsTheProgramAndLeavesTheFileAsItWas)
{
    StartOnce();
    const qint64 stamp = 1700000000;
    const QString cloudKnowledge = Path(QStringLiteral("Data/Cloud/Knowledge.db"));
    const QString cloudTask = Path(QStringLiteral("Data/Cloud/Task.db"));
    const QString cloudAttachment = Path(QStringLiteral("Data/Cloud/Attachment.db"));
    const QString localAttachment = Path(QStringLiteral("Data/Local/Attachment.db"));
    const QString body = QStringLiteral("<p>") + QStringLiteral("长篇正文的一段。").repeated(2500) + QStringLiteral("</p>");
    const QByteArray blob(64 * 1024, 'b');

    const QString knowledgeRow = QStringLiteral(
        "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, DocType, Encrypte, "
        "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, :b, NULL, :o, 25, 0, 0, 0, :c, :c, 0)");
    Exec(cloudKnowledge, knowledgeRow,
         {{"k", "DOC1"}, {"s", QStringLiteral("另一篇")}, {"b", QStringLiteral("<p>短</p>")}, {"o", 2}, {"c", stamp}});
    const QString diaryRow = QStringLiteral(
        "INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, CreateDT, UpdateDT, "
        "ClientModify) VALUES (:k, :d, :s, :b, 0, 0, :c, :c, 0)");
    const auto diaryDay = [](int ADay) { return DateTimeToStoredSeconds(QDateTime(QDate(2026, 12, ADay), QTime(9, 0))); };
    Exec(cloudKnowledge, diaryRow,
         {{"k", "DIARY1"}, {"d", diaryDay(2)}, {"s", QStringLiteral("另一天")}, {"b", QStringLiteral("<p>短</p>")},
          {"c", stamp}});
    const QString contactRow = QStringLiteral(
        "INSERT INTO ContactMain (ContactID, FullName, Star, BirthdayLunar, BirthdayRemind, DeleteFlag, CreateDT, "
        "UpdateDT, ClientModify) VALUES (:k, :n, 1, 0, 0, 0, :c, :c, 0)");
    Exec(cloudTask, contactRow, {{"k", "C0"}, {"n", QStringLiteral("张三")}, {"c", stamp}});
    const QString attachmentRow = QStringLiteral(
        "INSERT INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, FileBlob, AttachmentLink, DeleteFlag, "
        "CreateDT, UpdateDT, ClientModify) VALUES (:k, :o, 2, :n, :b, 2, :d, :c, :c, 0)");

    QMap<QString, qint64> pages;
    pages["knowledge"] = AddLargeRow(
        cloudKnowledge, knowledgeRow,
        {{"k", "DOC0"}, {"s", QStringLiteral("长文档")}, {"b", body}, {"o", 1}, {"c", stamp}});
    pages["diary"] = AddLargeRow(
        cloudKnowledge, diaryRow,
        {{"k", "DIARY0"}, {"d", diaryDay(1)}, {"s", QStringLiteral("长日记")}, {"b", body}, {"c", stamp}});
    pages["contact"] = AddLargeRow(cloudTask,
                                   QStringLiteral("INSERT INTO ContactRemark (ContactRemarkID, ContactID, RemarkText, "
                                                  "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                                                  "('R0', 'C0', :b, 0, :c, :c, 0)"),
                                   {{"b", body}, {"c", stamp}});
    pages["attachment"] = AddLargeRow(
        cloudAttachment, attachmentRow,
        {{"k", "ATT0"}, {"o", "DOC1"}, {"n", QStringLiteral("方案.pdf")}, {"b", blob}, {"d", 0}, {"c", stamp}});
    pages["recycle"] = AddLargeRow(
        localAttachment, attachmentRow,
        {{"k", "ATT9"}, {"o", "GONE"}, {"n", QStringLiteral("旧方案.pdf")}, {"b", blob}, {"d", 1}, {"c", stamp}});
    {
        Platform::TSqlDatabase transfer;
        transfer.Open(Path(QStringLiteral("Config/CloudSync.db")), TDMSQLite::DatabaseKey());
        pages["sync"] = PageCount(transfer);
    }
    const QString clean = Root.filePath(QStringLiteral("clean"));
    ASSERT_TRUE(CopyFileOrFolder(Home(), clean, false));

    const auto knowledge = [this] { return Open<TFmKnowledge>(nviKnowledge); };
    const auto knowledgeNode = [](TFmKnowledge* AWorkspace, const char* AKey) {
        return AWorkspace->FFamKnowledgeTreeView->Model()->IndexOf(true, QLatin1String(AKey));
    };
    const auto diaryNode = [](TFmDiary* AWorkspace, const char* AKey) {
        const QModelIndex node = AWorkspace->FFamDiaryTree->Model()->IndexOf(true, QLatin1String(AKey));
        for (QModelIndex p = node.parent(); p.isValid(); p = p.parent())
            AWorkspace->FFamDiaryTree->tvDiary->expand(p);
        return node;
    };
    const struct {
        const char* Name;
        const char* File;
        std::function<void(TFmDaymarkMain&)> Meet;
        // What the user does next, before the event loop runs again: saves
        // something else into the same file.
        std::function<void(TFmDaymarkMain&)> SaveOther;
        bool WritesNothing = false;
    } cases[] = {
        {"knowledge", "Data/Cloud/Knowledge.db",
         [&](TFmDaymarkMain&) {
             TFmKnowledge* workspace = knowledge();
             ClickIndex(workspace->FFamKnowledgeTreeView->tvKnowledge, knowledgeNode(workspace, "DOC0"));
         },
         [&](TFmDaymarkMain& AMain) {
             auto* workspace = qobject_cast<TFmKnowledge*>(AMain.Workspace(nviKnowledge));
             ClickNow(workspace->FFamKnowledgeTreeView->tvKnowledge, knowledgeNode(workspace, "DOC1"));
             TypeInto(workspace->FFamHtmlEditor->wbHTML, QStringLiteral("added"));
             ClickAction(workspace->barKnowledge, workspace->brbSave);
         }},
        {"diary", "Data/Cloud/Knowledge.db",
         [&](TFmDaymarkMain&) {
             auto* workspace = Open<TFmDiary>(nviDiary);
             ClickIndex(workspace->FFamDiaryTree->tvDiary, diaryNode(workspace, "DIARY0"));
         },
         [&](TFmDaymarkMain& AMain) {
             auto* workspace = qobject_cast<TFmDiary*>(AMain.Workspace(nviDiary));
             ClickNow(workspace->FFamDiaryTree->tvDiary, diaryNode(workspace, "DIARY1"));
             TypeInto(workspace->FFamHtmlEditor->wbHTML, QStringLiteral("added"));
             ClickAction(workspace->barDiary, workspace->brbSave);
         }},
        {"contact", "Data/Cloud/Task.db",
         [&](TFmDaymarkMain&) {
             auto* workspace = Open<TFmContact>(nviContact);
             TListView* grid = workspace->FamContact()->gtvTable;
             ClickIndex(grid, FindText(grid->model(), QStringLiteral("张三")));
             Click(workspace->FamContact()->brbEditContact);
             TFmContactEdit* editor = WaitForWindow<TFmContactEdit>();
             ASSERT_NE(editor, nullptr);
             ClickTab(editor->pgcClient, editor->tsRemark);
         },
         [&](TFmDaymarkMain& AMain) {
             auto* workspace = qobject_cast<TFmContact*>(AMain.Workspace(nviContact));
             Click(workspace->brbNewContact);
             TFmContactEdit* editor = nullptr;
             for (TFmContactEdit* e : Windows<TFmContactEdit>())
                 if (e->FFamNormalEdit->cbbFullName->lineEdit()->text().isEmpty())
                     editor = e;
             ASSERT_NE(editor, nullptr);
             QLineEdit* name = editor->FFamNormalEdit->cbbFullName->lineEdit();
             QTest::mouseClick(name, Qt::LeftButton);
             TypeText(name, QStringLiteral("李四"));
             ClickAction(editor->barContactEditBar, editor->brbSaveAndClose);
         }},
        {"attachment", "Data/Cloud/Attachment.db",
         [&](TFmDaymarkMain&) {
             TFmKnowledge* workspace = knowledge();
             ClickIndex(workspace->FFamKnowledgeTreeView->tvKnowledge, knowledgeNode(workspace, "DOC1"));
             ClickTab(workspace->pgcClient, workspace->tsAttachment);
         },
         {}},
        {"recycle", "Data/Local/Attachment.db",
         [&](TFmDaymarkMain&) {
             auto* workspace = Open<TFmRecycle>(nviRecycle);
             TFamAccountTree* accounts = workspace->FFamAccountTree;
             QTreeWidgetItem* local = accounts->LocalAccountNode();
             ASSERT_NE(local, nullptr);
             QTest::mouseClick(accounts->tvAccount->viewport(), Qt::LeftButton, {},
                               accounts->tvAccount->visualItemRect(local).center());
         },
         {}},
        {"sync", "Config/CloudSync.db",
         [&](TFmDaymarkMain& AMain) {
             GeneralOptions().SetCloudUserName(QStringLiteral("tester"));
             OnModal<TFmCloudSync>([&AMain](TFmCloudSync* ADialog) {
                 QTest::mouseClick(ADialog->btnStart, Qt::LeftButton);
                 // The run ends, or the program does.
                 (void)QTest::qWaitFor([&] { return !AMain.isVisible() || ADialog->btnStart->text() == QStringLiteral("开始云同步"); },
                                 20000);
                 if (ADialog->isVisible())
                     ADialog->close();
             });
             Click(AMain.brbCloudSync);
         },
         {},
         true},
    };
    // No server is reached: the run's first read is the template.
    TFmCloudSync::SettingsHook() = [](TCloudSyncRunSettings& ASettings) { ASettings.Server.Port = 1; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(CopyFileOrFolder(clean, Home(), false));
        const QString file = Path(QLatin1String(c.File));
        TestSupport::DamagePage(file, pages.value(QLatin1String(c.Name)));
        const QByteArray before = FileHash(file);
        const QMap<QString, QByteArray> databases = DatabaseHashes(Home());
        QMap<QString, QByteArray> handedBack;
        const qsizetype logged = ReadText(Path(QStringLiteral("Config/Daymark.log"))).size();
        Boxes.Boxes.Asked.clear();

        TCapturedStderr captured;
        EXPECT_EQ(Start([&](TFmDaymarkMain& AMain) {
                      EXPECT_TRUE(Boxes.Boxes.Asked.isEmpty()) << "the start does not read the page";
                      c.Meet(AMain);
                      if (c.SaveOther)
                          c.SaveOther(AMain);
                      handedBack = DatabaseHashes(Home());
                  }),
                  1);
        const QString said = captured.Take();
        EXPECT_TRUE(Shown);
        EXPECT_EQ(End, TProgramEnd::Failure);
        QString text =
            QStringLiteral("数据库“%1”已损坏，程序将退出！\n\n").arg(file) + NoBackupOffer(Home(), file);
        // What the other save typed, refused, is kept as text beside the
        // file, which the box names.
        const QString kept = QFileInfo(file).absolutePath() + QStringLiteral("/Unsaved_2026_12_14_10_00_00.txt");
        if (c.SaveOther)
            text += QStringLiteral("\n\n您在已损坏的数据库中输入的内容无法存入，已写入“%1”。").arg(kept);
        text += NextStart;
        EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{text});
        EXPECT_EQ(said.split(QLatin1Char('\n')).filter(QStringLiteral("daymark: ")),
                  QStringList{StderrLine(text)});
        const QString log = ReadText(Path(QStringLiteral("Config/Daymark.log"))).mid(logged);
        EXPECT_TRUE(log.contains(QStringLiteral("A damaged database ends the program: "))) << log.toStdString();
        if (c.SaveOther) {
            EXPECT_TRUE(log.contains(QStringLiteral("was found damaged; nothing more is written to it")))
                << "the other save was tried, and refused: " << log.toStdString();
            const QString typed = QLatin1String(c.Name) == QLatin1String("contact") ? QStringLiteral("李四")
                                                                                   : QStringLiteral("added");
            EXPECT_TRUE(ReadText(kept).contains(typed)) << ReadText(kept).toStdString();
        } else {
            EXPECT_FALSE(QFileInfo::exists(kept));
        }
        EXPECT_EQ(FileHash(file), before);
        // Nothing is written once the script has handed the control back
        // (the report, the end); a synchronisation writes nothing at all.
        EXPECT_EQ(DatabaseHashes(Home()), handedBack);
        if (c.WritesNothing) {
            EXPECT_EQ(DatabaseHashes(Home()), databases);
        }
        EXPECT_TRUE(Windows<TFmDaymarkMain>().isEmpty());
    }
    TFmCloudSync::SettingsHook() = nullptr;
}

// A program folder moved (or copied) elsewhere renews its device tags, but
// only once the start has read the accounts: with a damaged task database
// the start is refused and every database is byte for byte as it was; a
// sound one starts and gets its new tags, the new folder and the address.
TEST_F(DamagedDatabase, AMovedFolderIsWrittenOnlyOnceTheStartHasReadIt)
{
    StartOnce();
    const QString original = Root.filePath(QStringLiteral("original"));
    ASSERT_TRUE(CopyFileOrFolder(Home(), original, false));
    const auto tag = [this](const char* AFile) {
        Platform::TSqlDatabase db;
        db.Open(Path(QLatin1String(AFile)), TDMSQLite::DatabaseKey());
        Platform::TSqlStatement st(db, QStringLiteral("SELECT DeviceTag || '|' || InstallDir FROM GlobalConfig"));
        return st.Step() ? st.ColumnText(0) : QString();
    };
    // Home() is the moved folder from here on: the records name the
    // original's.
    for (const char* damaged : {"Data/Local/Task.db", "Data/Cloud/Task.db"}) {
        SCOPED_TRACE(damaged);
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(CopyFileOrFolder(original, Home(), false));
        Exec(Path(QStringLiteral("Data/Local/Task.db")), QStringLiteral("UPDATE GlobalConfig SET InstallDir = :d"),
             {{"d", original + QLatin1Char('/')}});
        Exec(Path(QStringLiteral("Data/Cloud/Task.db")), QStringLiteral("UPDATE GlobalConfig SET InstallDir = :d"),
             {{"d", original + QLatin1Char('/')}});
        const QString file = Path(QLatin1String(damaged));
        TestSupport::DamagePage(file, RootPage(file, QStringLiteral("Task")));
        const QMap<QString, QByteArray> before = DatabaseHashes(Home());
        Boxes.Boxes.Asked.clear();
        TCapturedStderr captured;
        EXPECT_EQ(Start(), 1);
        EXPECT_FALSE(Shown);
        EXPECT_EQ(Boxes.Boxes.Texts(),
                  QStringList{QStringLiteral("数据库“%1”已损坏，程序无法启动！\n\n").arg(file) +
                              NoBackupOffer(Home(), file) + NextStart});
        EXPECT_EQ(DatabaseHashes(Home()), before);
    }

    QDir(Home()).removeRecursively();
    ASSERT_TRUE(CopyFileOrFolder(original, Home(), false));
    for (const char* file : {"Data/Local/Task.db", "Data/Cloud/Task.db"})
        Exec(Path(QLatin1String(file)), QStringLiteral("UPDATE GlobalConfig SET InstallDir = :d"),
             {{"d", original + QLatin1Char('/')}});
    const QString localBefore = tag("Data/Local/Task.db");
    const QString cloudBefore = tag("Data/Cloud/Task.db");
    EXPECT_EQ(Start(), 0);
    for (const auto& [file, before] : {std::pair{"Data/Local/Task.db", localBefore}, std::pair{"Data/Cloud/Task.db", cloudBefore}}) {
        const QStringList now = tag(file).split(QLatin1Char('|'));
        ASSERT_EQ(now.size(), 2) << file;
        EXPECT_NE(now.at(0), before.section(QLatin1Char('|'), 0, 0)) << file;
        EXPECT_TRUE(now.at(1).endsWith(QLatin1Char('/'))) << file;
        EXPECT_EQ(QDir(now.at(1)).canonicalPath(), QDir(Home()).canonicalPath()) << file;
    }
}

namespace {

const QString KnowledgeRow = QStringLiteral(
    "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, DocType, Encrypte, "
    "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, :b, NULL, :o, 25, 0, 0, 0, 1700000000, 1700000000, 0)");
const QString LongBody = QStringLiteral("<p>") + QStringLiteral("长篇正文的一段。").repeated(2500) + QStringLiteral("</p>");

// A task row of the inbox, written outside the program.
void AddInboxItem(const QString& AFile, const QString& AKey, const QString& ASubject)
{
    Exec(AFile,
         QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, Quadrant, "
                        "EstimatedTime, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                        "VALUES (:k, :s, 4, 2, 1, 0, 0, 0, 1, 0, 1000, 1000, 0)"),
         {{"k", AKey}, {"s", ASubject}});
}

// Every file and folder below the folder, with the hash of each file.
QStringList Listing(const QString& AFolder)
{
    QStringList listing;
    QDirIterator it(AFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        listing << QDir(AFolder).relativeFilePath(path) + (QFileInfo(path).isFile() ? QLatin1Char(' ') + FileHash(path) : QString());
    }
    listing.sort();
    return listing;
}

QModelIndex DocumentNode(TFmKnowledge* AWorkspace, const char* AKey)
{
    return AWorkspace->FFamKnowledgeTreeView->Model()->IndexOf(true, QLatin1String(AKey));
}

} // namespace

// A damaged database with a backup that the program made: the box names the
// newest backup and its time; "还原数据…" proposes it in the file dialog and
// restores the account from it (the backup checked first); the success box
// names the folder that keeps the replaced files, byte for byte as they
// were; the program then starts on the restored rows. At the start (a page
// of Task.db) and at the end of a run (a document's body), with the damage
// record of the run forgotten with the files.
TEST_F(DamagedDatabase, TheBoxRestoresTheDamagedAccountAndTheProgramStartsOnTheRestoredData)
{
    StartOnce();
    const QString cloudTask = Path(QStringLiteral("Data/Cloud/Task.db"));
    const QString cloudKnowledge = Path(QStringLiteral("Data/Cloud/Knowledge.db"));
    AddInboxItem(cloudTask, QStringLiteral("BACKED"), QStringLiteral("备份里的事"));
    Exec(cloudKnowledge, KnowledgeRow, {{"k", "DOC1"}, {"s", QStringLiteral("另一篇")}, {"b", QStringLiteral("<p>短</p>")}, {"o", 2}});
    const qint64 bodyPage = AddLargeRow(cloudKnowledge, KnowledgeRow,
                                        {{"k", "DOC0"}, {"s", QStringLiteral("长文档")}, {"b", LongBody}, {"o", 1}});
    // The program's automatic backup of the cloud account.
    QString backup;
    RunProgram([&](TFmDaymarkMain&) { backup = DataMgrCenter()->AutoBackDatabase(true, Cloud, 5); });
    ASSERT_EQ(QFileInfo(backup).fileName(), QStringLiteral("Bak_2026_12_14_10_00_00.bak"));
    // Written after the backup: given up by the restore, kept with the files.
    AddInboxItem(cloudTask, QStringLiteral("LATER"), QStringLiteral("备份后的事"));
    const QString clean = Root.filePath(QStringLiteral("clean"));
    ASSERT_TRUE(CopyFileOrFolder(Home(), clean, false));

    const QString offer = QStringLiteral("云同步帐户最新的备份是2026-12-14 10:00:00的自动备份“%1”。点“还原数据…”可以用它或您另选的"
                                         "备份文件还原这个帐户：先检查备份，再把帐户现在的数据文件移到“%2”中新建的文件夹里保留，"
                                         "然后用还原的数据启动程序。")
                              .arg(backup, Path(QStringLiteral("Data/Cloud")));
    const QString kept = Path(QStringLiteral("Data/Cloud/Replaced_2026_12_14_10_00_00"));
    const struct {
        const char* Name;
        QString File;
        qint64 Page;
        QString Head;
        bool MetByARun;
    } cases[] = {
        {"at the start", cloudTask, RootPage(cloudTask, QStringLiteral("Task")),
         QStringLiteral("数据库“%1”已损坏，程序无法启动！").arg(cloudTask), false},
        {"at the end of a run", cloudKnowledge, bodyPage, QStringLiteral("数据库“%1”已损坏，程序将退出！").arg(cloudKnowledge),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(CopyFileOrFolder(clean, Home(), false));
        TestSupport::DamagePage(c.File, c.Page);
        const QStringList names = {QStringLiteral("Task.db"), QStringLiteral("Knowledge.db"), QStringLiteral("Attachment.db")};
        QList<QByteArray> before;
        for (const QString& name : names)
            before << FileHash(Path(QStringLiteral("Data/Cloud/") + name));
        const QMap<QString, QByteArray> localBefore = DatabaseHashes(Path(QStringLiteral("Data/Local")));
        // The answers an earlier end left unused go too.
        Boxes.Boxes = {};
        Dialogs = {};
        Boxes.Boxes.PushAnswer(idYes);
        Dialogs.PushAnswer({backup});

        int runs = 0;
        QStringList rows;
        QString opened;
        bool editorLeft = false;
        EXPECT_EQ(Start([&](TFmDaymarkMain&) {
                      if (++runs == 1 && c.MetByARun) {
                          // An editor window open when the damage ends the
                          // run goes with it, unsaved.
                          Click(Open<TFmContact>(nviContact)->brbNewContact);
                          ASSERT_NE(WaitForWindow<TFmContactEdit>(), nullptr);
                          auto* workspace = Open<TFmKnowledge>(nviKnowledge);
                          ClickIndex(workspace->FFamKnowledgeTreeView->tvKnowledge, DocumentNode(workspace, "DOC0"));
                          return;
                      }
                      editorLeft = !Windows<TFmContactEdit>().isEmpty();
                      rows = Column(QStringLiteral("SELECT TaskID FROM Task WHERE TaskID IN ('BACKED', 'LATER')"));
                      // The document whose body was damaged reads again.
                      auto* workspace = Open<TFmKnowledge>(nviKnowledge);
                      ClickIndex(workspace->FFamKnowledgeTreeView->tvKnowledge, DocumentNode(workspace, "DOC0"));
                      opened = workspace->FFamHtmlEditor->wbHTML->toPlainText().left(8);
                  }),
                  0);
        EXPECT_EQ(End, TProgramEnd::Normal);
        EXPECT_EQ(runs, c.MetByARun ? 2 : 1);
        EXPECT_FALSE(editorLeft);
        EXPECT_EQ(rows, QStringList{QStringLiteral("BACKED")});
        EXPECT_EQ(opened, QStringLiteral("长篇正文的一段。"));

        ASSERT_GE(Boxes.Boxes.Asked.size(), 2) << Boxes.Boxes.Texts().join('\n').toStdString();
        const TMessageBoxRequest& box = Boxes.Boxes.Asked.at(0);
        EXPECT_EQ(box.Caption, QStringLiteral("错误"));
        EXPECT_EQ(box.Text, c.Head + QStringLiteral("\n\n") + offer + NextStart);
        EXPECT_EQ(box.Buttons, QList<int>({idYes, idNo}));
        EXPECT_EQ(box.ButtonTexts.value(idYes), QStringLiteral("还原数据…"));
        ASSERT_EQ(Dialogs.Asked.size(), 1);
        EXPECT_EQ(Dialogs.Asked.at(0).Kind, TFileDialogRequest::OpenFile);
        EXPECT_EQ(Dialogs.Asked.at(0).Directory, QFileInfo(backup).absolutePath());
        EXPECT_EQ(Dialogs.Asked.at(0).FileName, QFileInfo(backup).fileName());
        EXPECT_EQ(Boxes.Boxes.Texts().mid(1),
                  QStringList{QStringLiteral("已用“%1”还原云同步帐户。被替换的数据文件保存在“%2”中。程序现在用还原的数据启动。")
                                  .arg(backup, kept)});
        EXPECT_EQ(Boxes.Boxes.Asked.at(1).Caption, QStringLiteral("提示"));
        LookAt(box, QStringLiteral("DamagedRestoreOffer%1.png").arg(c.MetByARun ? "End" : "Start"));
        LookAt(Boxes.Boxes.Asked.at(1), QStringLiteral("DamagedRestoreSuccess.png"));
        // The replaced files, the damaged one among them, byte for byte.
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(FileHash(kept + QLatin1Char('/') + names[i]), before[i]) << names[i].toStdString();
        EXPECT_EQ(DatabaseHashes(Path(QStringLiteral("Data/Local"))), localBefore);
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Config/Damage.ini")))) << "nothing left to tell";
    }
}

// A damaged database without a backup of its account: the box says so and
// where the damaged file stays; going on to end, cancelling the file dialog
// or choosing a file that is no backup (told, then the box again) writes
// nothing into the accounts' folders.
TEST_F(DamagedDatabase, WithoutARestoreNothingIsWritten)
{
    StartOnce();
    const QString file = Path(QStringLiteral("Data/Local/Task.db"));
    TestSupport::DamagePage(file, RootPage(file, QStringLiteral("Task")));
    const QString notABackup = Root.filePath(QStringLiteral("notes.bak"));
    {
        QFile notes(notABackup);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a backup");
    }
    const QString box =
        QStringLiteral("数据库“%1”已损坏，程序无法启动！\n\n").arg(file) + NoBackupOffer(Home(), file) + NextStart;
    const QString invalid = QStringLiteral("非法的数据备份文件：“%1”\n这个文件不是本程序的数据备份文件。").arg(notABackup);
    const struct {
        const char* Name;
        QList<int> Answers;
        QList<QStringList> Chosen;
        QStringList Boxes;
    } cases[] = {
        {"exit", {}, {}, {box}},
        {"the file dialog cancelled", {idYes}, {QStringList{}}, {box, box}},
        {"a file that is no backup", {idYes, idOK}, {QStringList{notABackup}}, {box, invalid, box}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each start meets the damage anew: what the one before recorded
        // for the next start's notice goes.
        QFile::remove(Path(QStringLiteral("Config/Damage.ini")));
        const QStringList data = Listing(Path(QStringLiteral("Data")));
        const QMap<QString, QByteArray> databases = DatabaseHashes(Home());
        Boxes.Boxes = {};
        Dialogs = {};
        for (int answer : c.Answers)
            Boxes.Boxes.PushAnswer(answer);
        for (const QStringList& chosen : c.Chosen)
            Dialogs.PushAnswer(chosen);
        EXPECT_EQ(Start(), 1);
        EXPECT_FALSE(Shown);
        EXPECT_EQ(Boxes.Boxes.Texts(), c.Boxes);
        if (Boxes.Boxes.Asked.size() == 3)
            LookAt(Boxes.Boxes.Asked.at(1), QStringLiteral("DamagedRestoreInvalid.png"));
        EXPECT_EQ(Listing(Path(QStringLiteral("Data"))), data);
        EXPECT_EQ(DatabaseHashes(Home()), databases);
    }
}

// One damaged document: the program ends on it; the next start says that
// the file was found damaged, reading which document, with the restore and
// the repair on offer; "继续" repairs the file and tells in one box what it
// left out, where the damaged file is kept and that the server gives back
// what it holds of it (noted for the next synchronisation), then starts:
// the document opens without its body, another document reads and saves. Nothing is
// told after that, and the document opens as any other. A repair that
// cannot be made (something of the scratch file's name in the way) is
// told, the program starts on the file as it was, and the next start
// offers it again.
TEST_F(DamagedDatabase, ADocumentThatEndedARunIsToldAtTheNextStartAndRepaired)
{
    StartOnce();
    const QString file = Path(QStringLiteral("Data/Cloud/Knowledge.db"));
    Exec(file, KnowledgeRow, {{"k", "DOC1"}, {"s", QStringLiteral("另一篇")}, {"b", QStringLiteral("<p>短</p>")}, {"o", 2}});
    TestSupport::DamagePage(file, AddLargeRow(file, KnowledgeRow,
                                              {{"k", "DOC0"}, {"s", QStringLiteral("长文档")}, {"b", LongBody}, {"o", 1}}));
    const QString ending =
        QStringLiteral("数据库“%1”已损坏，程序将退出！\n\n").arg(file) + NoBackupOffer(Home(), file) + NextStart;
    const QString notice = QStringLiteral("上次运行时，读取知识“长文档”时发现数据库“%1”已损坏，程序因此退出。\n\n").arg(file) +
                           NoBackupOffer(Home(), file) +
                           QStringLiteral("\n\n点“继续”修复这个数据库：程序用其中所有能完整读出的记录重建它，读不出的内容留空"
                                          "（修复后告诉您是哪些），已损坏的文件移到“%1”中新建的文件夹里保留；然后照常启动。")
                               .arg(Path(QStringLiteral("Data/Cloud")));
    const QString scratch = file + QStringLiteral(".repair-new");
    const QString failed = QStringLiteral("数据库“%1”无法修复：修复时要新建的文件“%2”无法写入（这是一个文件夹，不是文件）。"
                                          "它原样保留，没有改动；下次启动时会再次提示。")
                               .arg(file, scratch);
    const QString kept = Path(QStringLiteral("Data/Cloud/Damaged_2026_12_14_10_00_00/Knowledge.db"));
    const QString repaired = QStringLiteral("数据库“%1”已修复：程序用其中所有能完整读出的记录重建了它，从现在起照常使用。\n\n"
                                            "以下内容无法读出，修复后为空：\n知识“长文档”的正文\n\n读不出的内容全部列在“%3”中。"
                                            "\n\n已损坏的原文件保存为“%2”。\n\n"
                                            "这是云同步帐户的数据库：以上没有读出的内容和记录，凡是已经同步到服务器的，下次云同步时"
                                            "会自动从服务器取回，本机还没有同步的修改照样保留；从未同步到服务器的，已无法找回。")
                                 .arg(file, kept, QFileInfo(kept).absolutePath() + QStringLiteral("/Repair_report.txt"));
    const auto openDamaged = [&](TFmDaymarkMain&) {
        auto* workspace = Open<TFmKnowledge>(nviKnowledge);
        ClickIndex(workspace->FFamKnowledgeTreeView->tvKnowledge, DocumentNode(workspace, "DOC0"));
    };

    Boxes.Boxes = {};
    EXPECT_EQ(Start(openDamaged), 1);
    EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{ending});
    const QByteArray ended = FileHash(file);

    // "继续" with the repair's scratch name taken: told; the program starts
    // on the file as it was, which the next start offers again.
    ASSERT_TRUE(QDir().mkpath(scratch));
    Boxes.Boxes = {};
    TMessageBoxRequest refused;
    EXPECT_EQ(Start([&](TFmDaymarkMain&) {
                  ASSERT_EQ(Boxes.Boxes.Texts(), (QStringList{notice, failed}));
                  refused = Boxes.Boxes.Asked.at(1);
                  EXPECT_EQ(FileHash(file), ended);
              }),
              0);
    EXPECT_EQ(refused.Icon, TMsgIcon::Warning);
    LookAt(refused, QStringLiteral("DamagedRepairFailed.png"));
    EXPECT_EQ(FileHash(file), ended);
    ASSERT_TRUE(QDir(scratch).removeRecursively());

    // The next start tells it again; "继续" (the box's default) repairs.
    Boxes.Boxes = {};
    QString body;
    QString opened;
    TMessageBoxRequest told;
    EXPECT_EQ(Start([&](TFmDaymarkMain&) {
                  ASSERT_EQ(Boxes.Boxes.Texts(), (QStringList{notice, repaired}));
                  const TMessageBoxRequest& box = Boxes.Boxes.Asked.at(0);
                  EXPECT_EQ(box.Caption, QStringLiteral("提示"));
                  EXPECT_EQ(box.Icon, TMsgIcon::Warning);
                  EXPECT_EQ(box.Buttons, QList<int>({idYes, idOK, idCancel}));
                  EXPECT_EQ(box.ButtonTexts.value(idYes), QStringLiteral("还原数据…"));
                  EXPECT_EQ(box.ButtonTexts.value(idOK), QStringLiteral("继续"));
                  EXPECT_EQ(box.ButtonTexts.value(idCancel), QStringLiteral("退出"));
                  EXPECT_EQ(box.DefaultButton, idOK);
                  EXPECT_EQ(box.EscapeButton, idCancel);
                  told = box;
                  EXPECT_EQ(Boxes.Boxes.Asked.at(1).Caption, QStringLiteral("提示"));
                  EXPECT_EQ(Boxes.Boxes.Asked.at(1).Icon, TMsgIcon::Information);
                  EXPECT_EQ(FileHash(kept), ended);
                  auto* workspace = Open<TFmKnowledge>(nviKnowledge);
                  ASSERT_NE(workspace, nullptr);
                  ClickIndex(workspace->FFamKnowledgeTreeView->tvKnowledge, DocumentNode(workspace, "DOC0"));
                  opened = workspace->KnowledgeID();
                  ClickIndex(workspace->FFamKnowledgeTreeView->tvKnowledge, DocumentNode(workspace, "DOC1"));
                  ASSERT_EQ(workspace->KnowledgeID(), QStringLiteral("DOC1"));
                  TypeInto(workspace->FFamHtmlEditor->wbHTML, QStringLiteral("added"));
                  ClickAction(workspace->barKnowledge, workspace->brbSave);
                  TSQLiteQuery q;
                  DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLOpen(
                      q, QStringLiteral("SELECT RemarkText FROM Knowledge WHERE KnowledgeID = 'DOC1'"));
                  body = q.Field(0)->AsString();
              }),
              0);
    EXPECT_EQ(opened, QStringLiteral("DOC0"));
    EXPECT_TRUE(body.contains(QStringLiteral("added"))) << body.toStdString();
    LookAt(told, QStringLiteral("DamagedNotice.png"));
    LookAt(Boxes.Boxes.Asked.at(1), QStringLiteral("DamagedRepaired.png"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Config/Damage.ini"))));
    // What the next synchronisation fetches back, noted in the file.
    const RepairedCloudRows::TRecord record = RepairedCloudRows::Read(file);
    ASSERT_EQ(record.Rows.size(), 1);
    EXPECT_EQ(record.Rows.at(0).Key, QStringLiteral("DOC0"));
    EXPECT_EQ(record.Rows.at(0).Columns(), QStringList{QStringLiteral("RemarkText")});

    // Nothing more is told; the document opens as any other.
    Boxes.Boxes = {};
    EXPECT_EQ(Start([&](TFmDaymarkMain& AMain) {
                  openDamaged(AMain);
                  EXPECT_TRUE(AMain.isVisible());
              }),
              0);
    EXPECT_EQ(End, TProgramEnd::Normal);
    EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{});
}

// A damaged page that the start reads, of an index and of a table: the
// start ends on it with its box, and leaves it to the next start, which
// tells it and repairs it with "继续" (the notice's default); the program
// then comes to its main window, and the start after says nothing more.
TEST_F(DamagedDatabase, DamageMetAtTheStartIsRepairedByTheNextStart)
{
    StartOnce();
    const QString cloudTask = Path(QStringLiteral("Data/Cloud/Task.db"));
    for (int i = 0; i < 40; ++i)
        AddInboxItem(cloudTask, QStringLiteral("T%1").arg(i), QStringLiteral("收集的事项%1").arg(i));
    const QString clean = Root.filePath(QStringLiteral("clean"));
    ASSERT_TRUE(CopyFileOrFolder(Home(), clean, false));
    const struct {
        const char* File;
        const char* Page; // the root page of this index or table
    } cases[] = {
        {"Data/Cloud/Knowledge.db", "IX_Knowledge_Cache"},
        {"Data/Cloud/Task.db", "Task"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " " + c.Page);
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(CopyFileOrFolder(clean, Home(), false));
        const QString file = Path(QLatin1String(c.File));
        TestSupport::DamagePage(file, RootPage(file, QLatin1String(c.Page)));
        const QByteArray damaged = FileHash(file);

        Boxes.Boxes = {};
        EXPECT_EQ(Start(), 1);
        EXPECT_FALSE(Shown);
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 1);
        EXPECT_TRUE(Boxes.Boxes.Texts().at(0).startsWith(QStringLiteral("数据库“%1”已损坏，程序无法启动！").arg(file)));
        EXPECT_EQ(FileHash(file), damaged);

        Boxes.Boxes = {};
        EXPECT_EQ(Start(), 0) << Boxes.Boxes.Texts().join('\n').toStdString();
        EXPECT_TRUE(Shown);
        EXPECT_EQ(End, TProgramEnd::Normal);
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 2) << Boxes.Boxes.Texts().join('\n').toStdString();
        const TMessageBoxRequest& notice = Boxes.Boxes.Asked.at(0);
        EXPECT_TRUE(notice.Text.startsWith(QStringLiteral("上次启动时发现数据库“%1”已损坏，程序因此无法启动。\n\n").arg(file)))
            << notice.Text.toStdString();
        EXPECT_TRUE(notice.Text.endsWith(QStringLiteral("然后照常启动。"))) << notice.Text.toStdString();
        EXPECT_EQ(notice.DefaultButton, idOK);
        EXPECT_TRUE(Boxes.Boxes.Texts().at(1).startsWith(QStringLiteral("数据库“%1”已修复").arg(file)))
            << Boxes.Boxes.Texts().at(1).toStdString();
        EXPECT_EQ(FileHash(Path(QStringLiteral("Data/Cloud/Damaged_2026_12_14_10_00_00/")) + QFileInfo(file).fileName()),
                  damaged);
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Config/Damage.ini"))));

        Boxes.Boxes = {};
        EXPECT_EQ(Start(), 0);
        EXPECT_TRUE(Shown);
        EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{});
    }
}

// The notice closed without 继续 (Escape, the title bar's close, or 退出)
// repairs nothing: the start ends as 退出 ends it, the damaged file as it
// was, and the next start tells it again.
TEST_F(DamagedDatabase, TheNoticeClosedWithoutContinueRepairsNothing)
{
    StartOnce();
    const QString file = Path(QStringLiteral("Data/Cloud/Knowledge.db"));
    TestSupport::DamagePage(file, RootPage(file, QStringLiteral("IX_Knowledge_Cache")));
    Boxes.Boxes = {};
    ASSERT_EQ(Start(), 1);
    const QByteArray damaged = FileHash(file);
    const QStringList data = Listing(Path(QStringLiteral("Data")));
    const struct {
        const char* Name;
        std::function<void(QMessageBox&)> Close;
    } cases[] = {
        {"Escape", [](QMessageBox& ABox) { QTest::keyClick(&ABox, Qt::Key_Escape); }},
        {"the title bar's close", [](QMessageBox& ABox) { ABox.close(); }},
        {"退出", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes.Boxes = {};
        // The real box, closed as a person closes it.
        Boxes.Boxes.ShowModal = true;
        Boxes.Boxes.BeforeAnswer = c.Close;
        // No button clicked after it; 退出 clicked where nothing closed it.
        Boxes.Boxes.PushAnswer(c.Close ? 0 : idCancel);
        EXPECT_EQ(Start(), 1);
        EXPECT_FALSE(Shown);
        EXPECT_EQ(End, TProgramEnd::Failure);
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 1) << Boxes.Boxes.Texts().join('\n').toStdString();
        EXPECT_TRUE(Boxes.Boxes.Asked.at(0).Text.startsWith(QStringLiteral("上次启动时发现数据库“%1”已损坏").arg(file)));
        EXPECT_EQ(FileHash(file), damaged);
        EXPECT_EQ(Listing(Path(QStringLiteral("Data"))), data);
        EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("Config/Damage.ini"))));
    }
    Boxes.Boxes = {};
}

// A database whose first page is damaged where its salt is (the start of
// the file, from which every page's key is made) cannot be repaired: no
// page of it decrypts. The start ends on it, and the next start says so
// and offers to set it aside. On the cloud account with an account on the server,
// 继续 (the default) does it and the next synchronisation downloads in
// full; on the local account the notice says what is gone and proposes
// 还原数据… first, and 继续 does it all the same. The damaged file alone is
// kept, byte for byte; the program starts with the account's sound
// databases as they were and an empty one in the damaged one's place.
TEST_F(DamagedDatabase, AFirstPageDamagedIsSetAsideAndTheSoundDatabasesGoOn)
{
    StartOnce();
    const QString clean = Root.filePath(QStringLiteral("clean"));
    ASSERT_TRUE(CopyFileOrFolder(Home(), clean, false));
    const struct {
        bool Cloud;
        QString Tail;
        QString Done;
    } cases[] = {
        {true,
         QStringLiteral("点“继续”把它放到一边：已损坏的文件移到“%1”中新建的文件夹里保留，换上空的知识数据库，"
                        "下次同步时从服务器重新下载云同步帐户的全部数据；这台电脑上还没有同步的修改在已损坏的文件里，无法读出。"
                        "其他数据库照常使用；然后程序照常启动。"),
         QStringLiteral("下次同步时会从服务器重新下载云同步帐户的全部数据。")},
        {false,
         QStringLiteral("如果有备份，请先点“还原数据…”还原。点“继续”则不用备份，把它放到一边：已损坏的文件移到“%1”"
                        "中新建的文件夹里保留，换上空的知识数据库，本地帐户的所有知识文档和日记将全部不见，无法找回。"
                        "其他数据库照常使用；然后程序照常启动。"),
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cloud ? "cloud" : "local");
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(CopyFileOrFolder(clean, Home(), false));
        const QString folder = Path(c.Cloud ? QStringLiteral("Data/Cloud") : QStringLiteral("Data/Local"));
        const QString task = folder + QStringLiteral("/Task.db");
        const QString file = folder + QStringLiteral("/Knowledge.db");
        AddInboxItem(task, QStringLiteral("SOUND"), QStringLiteral("完好的事项"));
        Exec(file, KnowledgeRow, {{"k", "DOC1"}, {"s", QStringLiteral("读不出的文档")}, {"b", QStringLiteral("<p>短</p>")}, {"o", 1}});
        if (c.Cloud) {
            TIniFile ini(Path(QStringLiteral("Config/GeneralOptions.ini")));
            ini.WriteString(QStringLiteral("GeneralOptions"), QStringLiteral("CloudUserName"), QStringLiteral("tester"));
            ini.UpdateFile();
        }
        DamageSalt(file);
        const QByteArray damaged = FileHash(file);
        const QByteArray taskBefore = FileHash(task);

        Boxes.Boxes = {};
        EXPECT_EQ(Start(), 1);
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 1);
        EXPECT_TRUE(Boxes.Boxes.Texts().at(0).startsWith(QStringLiteral("数据库“%1”已损坏，程序无法启动！").arg(file)));

        Boxes.Boxes = {};
        if (!c.Cloud)
            Boxes.Boxes.PushAnswer(idOK);
        QStringList rows;
        qint64 documents = -1;
        QByteArray taskSeen;
        EXPECT_EQ(Start([&](TFmDaymarkMain&) {
                      taskSeen = FileHash(task);
                      TSQLiteQuery q;
                      DataMgrCenter()->GetDMSQLite(c.Cloud)->SQLOpen(q, QStringLiteral("SELECT Subject FROM Task WHERE TaskID = 'SOUND'"));
                      for (q.First(); !q.Eof(); q.Next())
                          rows << q.Field(0)->AsString();
                      DataMgrCenter()->GetDMSQLiteKnowledge(c.Cloud)->SQLOpen(q, QStringLiteral("SELECT COUNT(*) FROM Knowledge"));
                      documents = q.Field(0)->AsInteger();
                      // The knowledge workspace opens on the empty database.
                      EXPECT_NE(Open<TFmKnowledge>(nviKnowledge), nullptr);
                  }),
                  0)
            << Boxes.Boxes.Texts().join('\n').toStdString();
        EXPECT_TRUE(Shown);
        EXPECT_EQ(rows, QStringList{QStringLiteral("完好的事项")});
        EXPECT_EQ(documents, 0);
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 2) << Boxes.Boxes.Texts().join('\n').toStdString();
        const TMessageBoxRequest& notice = Boxes.Boxes.Asked.at(0);
        EXPECT_EQ(notice.Text,
                  QStringLiteral("上次启动时发现数据库“%1”已损坏，程序因此无法启动。\n数据库“%1”的第一页（记录其中有哪些表的地方）"
                                 "已损坏，无法修复。\n\n").arg(file) +
                      NoBackupOffer(Home(), file) + QStringLiteral("\n\n") + c.Tail.arg(folder));
        EXPECT_EQ(notice.Buttons, QList<int>({idYes, idOK, idCancel}));
        EXPECT_EQ(notice.DefaultButton, c.Cloud ? idOK : idYes);
        const QString kept = folder + QStringLiteral("/Damaged_2026_12_14_10_00_00");
        EXPECT_EQ(Boxes.Boxes.Texts().at(1),
                  QStringLiteral("已把数据库“%1”放到一边，换上了空的数据库；已损坏的文件保存在“%2”中。").arg(file, kept) + c.Done);
        LookAt(notice, QStringLiteral("DamagedFirstPage%1.png").arg(c.Cloud ? "Cloud" : "Local"));
        LookAt(Boxes.Boxes.Asked.at(1), QStringLiteral("DamagedSetAside%1.png").arg(c.Cloud ? "Cloud" : "Local"));
        EXPECT_EQ(FileHash(kept + QStringLiteral("/Knowledge.db")), damaged);
        // The sound databases are used where they are, not copied.
        EXPECT_EQ(QDir(kept).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Knowledge.db")});
        EXPECT_EQ(taskSeen, taskBefore);
        EXPECT_EQ(QFileInfo::exists(Path(QStringLiteral("Data/Cloud/FullSync.next"))), c.Cloud);
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Config/Damage.ini"))));
    }
}

// The configuration database and the transfer template, each with its
// first page damaged where its salt is: neither can be repaired, and neither is in a backup.
// The configuration database stops the start, the template a
// synchronisation, which ends the program. The next start says so, what
// 继续 (its default, beside 退出) does and what goes with the file: the
// options of the configuration database (whose lists come back with the
// cloud account's next synchronisation where it has an account on the
// server, which then downloads in full), nothing of the template. 继续 sets
// the file aside: it is kept byte for byte in a new folder beside it, the
// shipped empty one takes its place, every other database is byte for byte
// as it was, and the program comes to its main window on the new file; the
// start after it tells nothing.
TEST_F(DamagedDatabase, AFirstPageDamagedOfTheConfigurationOrTheTransferTemplateIsSetAside)
{
    const auto seeded = [this] {
        StartOnce();
        Exec(Path(QStringLiteral("Config/Config.db")),
             QStringLiteral("INSERT INTO TaskConfig (TaskConfigID, ConfigType, ConfigValue, OrderIndex, DeleteFlag, "
                            "CreateDT, UpdateDT, ClientModify) VALUES ('C1', 1, '在家', 1, 0, 1000, 1000, 0)"));
    };
    seeded();
    const QString config = Path(QStringLiteral("Config"));
    const QString sets = QStringLiteral(
        "任务选项中的环境、精力和标签列表，人脉选项中的人脉标签、人脉圈和任务联系人列表，新任务的默认值，人脉字段和客户66问的名称，"
        "以及各个树展开了哪些节点");
    const QString clean = Root.filePath(QStringLiteral("clean"));
    ASSERT_TRUE(CopyFileOrFolder(Home(), clean, false));
    const struct {
        const char* Name;
        const char* File;
        bool Login; // the cloud account has an account on the server
        const char* Picture; // null: not looked at
        const char* Key;     // the database key the home was made with; null: the default
        QString Head;
        QString Tail;
        QString Done;
    } cases[] = {
        {"the configuration, with a login", "Config/Config.db", true, "Config", nullptr,
         QStringLiteral("上次启动时发现数据库“%1”已损坏，程序因此无法启动。"),
         QStringLiteral("点“继续”把它放到一边：已损坏的文件移到“%1”中新建的文件夹里保留，换上空的配置数据库。下次同步时从服务器"
                        "重新下载云同步帐户的全部数据，取回任务选项中的环境、精力、标签列表和人脉选项中的各个列表上次同步时的内容（这台"
                        "电脑上还没有同步的修改无法读出）；新任务的默认值、人脉字段和客户66问的名称以及各个树展开了哪些节点则不再保留，"
                        "从此是程序的默认值。其他数据库照常使用；然后程序照常启动。")
             .arg(config),
         QStringLiteral("下次同步时会从服务器重新下载云同步帐户的全部数据，任务选项和人脉选项中的各个列表随之取回。")},
        {"the configuration, without one", "Config/Config.db", false, "ConfigNoLogin", nullptr,
         QStringLiteral("上次启动时发现数据库“%1”已损坏，程序因此无法启动。"),
         QStringLiteral("点“继续”把它放到一边：已损坏的文件移到“%1”中新建的文件夹里保留，换上空的配置数据库。其中的以下设置将全部"
                        "不见，无法找回，从此是程序的默认值：%2。其他数据库照常使用；然后程序照常启动。")
             .arg(config, sets),
         QString()},
        {"the configuration of a home with a database key of its own", "Config/Config.db", false, nullptr,
         "the user's own key",
         QStringLiteral("上次启动时发现数据库“%1”已损坏，程序因此无法启动。"),
         QStringLiteral("点“继续”把它放到一边：已损坏的文件移到“%1”中新建的文件夹里保留，换上空的配置数据库。其中的以下设置将全部"
                        "不见，无法找回，从此是程序的默认值：%2。其他数据库照常使用；然后程序照常启动。")
             .arg(config, sets),
         QString()},
        {"the transfer template", "Config/CloudSync.db", true, "Transfer", nullptr,
         QStringLiteral("上次运行时发现数据库“%1”已损坏，程序因此退出。"),
         QStringLiteral("这是云同步时复制的空白传输模板，其中没有您的数据。点“继续”把它放到一边：已损坏的文件移到“%1”中新建的文件夹"
                        "里保留，换上程序自带的空白模板，什么也不会丢失；然后程序照常启动。")
             .arg(config),
         QString()},
    };
    // No server is reached: the synchronisation's first read is the
    // template.
    TFmCloudSync::SettingsHook() = [](TCloudSyncRunSettings& ASettings) { ASettings.Server.Port = 1; };
    const auto unhook = qScopeGuard([] {
        TFmCloudSync::SettingsHook() = nullptr;
        qunsetenv("DAYMARK_DB_KEY");
        TDMSQLite::SetDatabaseKey(TDMSQLite::DefaultDatabaseKey());
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Home()).removeRecursively();
        if (c.Key) {
            // Installed with the key: the new file is given it too.
            qputenv("DAYMARK_DB_KEY", c.Key);
            seeded();
        } else {
            qunsetenv("DAYMARK_DB_KEY");
            TDMSQLite::SetDatabaseKey(TDMSQLite::DefaultDatabaseKey());
            ASSERT_TRUE(CopyFileOrFolder(clean, Home(), false));
        }
        const QString file = Path(QLatin1String(c.File));
        const bool transfer = QLatin1String(c.File).endsWith(QLatin1String("CloudSync.db"));
        if (c.Login) {
            TIniFile ini(Path(QStringLiteral("Config/GeneralOptions.ini")));
            ini.WriteString(QStringLiteral("GeneralOptions"), QStringLiteral("CloudUserName"), QStringLiteral("tester"));
            ini.UpdateFile();
        }
        DamageSalt(file);
        const QByteArray damaged = FileHash(file);
        QMap<QString, QByteArray> others = DatabaseHashes(Home());
        others.remove(QLatin1String(c.File));

        // Met by the start, or by a synchronisation.
        Boxes.Boxes = {};
        EXPECT_EQ(Start([&](TFmDaymarkMain& AMain) {
                      ASSERT_TRUE(transfer);
                      OnModal<TFmCloudSync>([&AMain](TFmCloudSync* ADialog) {
                          QTest::mouseClick(ADialog->btnStart, Qt::LeftButton);
                          (void)QTest::qWaitFor([&] { return !AMain.isVisible(); }, 20000);
                          if (ADialog->isVisible())
                              ADialog->close();
                      });
                      Click(AMain.brbCloudSync);
                  }),
                  1);
        EXPECT_EQ(Shown, transfer);
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 1) << Boxes.Boxes.Texts().join('\n').toStdString();
        EXPECT_TRUE(Boxes.Boxes.Texts().at(0).startsWith(QStringLiteral("数据库“%1”已损坏").arg(file)))
            << Boxes.Boxes.Texts().at(0).toStdString();
        EXPECT_EQ(FileHash(file), damaged);
        if (transfer) {
            // As the end after the synchronisation left them.
            others = DatabaseHashes(Home());
            others.remove(QLatin1String(c.File));
        }

        // 继续, the notice's default.
        Boxes.Boxes = {};
        QMap<QString, QByteArray> seen;
        QStringList lists;
        EXPECT_EQ(Start([&](TFmDaymarkMain&) {
                      seen = DatabaseHashes(Home());
                      TSQLiteQuery q;
                      DataMgrCenter()->LocalConfig()->SQLOpen(q, QStringLiteral("SELECT ConfigValue FROM TaskConfig"));
                      for (q.First(); !q.Eof(); q.Next())
                          lists << q.Field(0)->AsString();
                  }),
                  0)
            << Boxes.Boxes.Texts().join('\n').toStdString();
        EXPECT_TRUE(Shown);
        EXPECT_EQ(End, TProgramEnd::Normal);
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 2) << Boxes.Boxes.Texts().join('\n').toStdString();
        const TMessageBoxRequest& notice = Boxes.Boxes.Asked.at(0);
        EXPECT_EQ(notice.Text, c.Head.arg(file) + QStringLiteral("\n数据库“%1”的第一页（记录其中有哪些表的地方）已损坏，无法修复。\n\n")
                                                      .arg(file) +
                                   NoBackupOffer(Home(), file) + QStringLiteral("\n\n") + c.Tail);
        EXPECT_EQ(notice.Buttons, QList<int>({idOK, idCancel}));
        EXPECT_EQ(notice.ButtonTexts.value(idOK), QStringLiteral("继续"));
        EXPECT_EQ(notice.DefaultButton, idOK);
        EXPECT_EQ(notice.EscapeButton, idCancel);
        const QString kept = Path(QStringLiteral("Config/Damaged_2026_12_14_10_00_00"));
        EXPECT_EQ(Boxes.Boxes.Texts().at(1),
                  QStringLiteral("已把数据库“%1”放到一边，换上了空的数据库；已损坏的文件保存在“%2”中。").arg(file, kept) + c.Done);
        EXPECT_EQ(Boxes.Boxes.Asked.at(1).Icon, TMsgIcon::Information);
        if (c.Picture) {
            LookAt(notice, QStringLiteral("DamagedFirstPage%1.png").arg(QLatin1String(c.Picture)));
            LookAt(Boxes.Boxes.Asked.at(1), QStringLiteral("DamagedSetAside%1.png").arg(QLatin1String(c.Picture)));
        }
        EXPECT_EQ(QDir(kept).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QFileInfo(file).fileName()});
        EXPECT_EQ(FileHash(kept + QLatin1Char('/') + QFileInfo(file).fileName()), damaged);
        seen.remove(QLatin1String(c.File));
        seen.remove(QStringLiteral("Config/Damaged_2026_12_14_10_00_00/") + QFileInfo(file).fileName());
        EXPECT_EQ(seen, others);
        // The new file: the shipped one; the options it held gone.
        if (transfer) {
            EXPECT_EQ(FileHash(file), FileHash(TestSupport::ShippedDir() + QStringLiteral("/Config/CloudSync.db")));
            EXPECT_EQ(lists, QStringList{QStringLiteral("在家")});
        } else {
            EXPECT_EQ(lists, QStringList{});
        }
        EXPECT_EQ(QFileInfo::exists(Path(QStringLiteral("Data/Cloud/FullSync.next"))), c.Login && !transfer);
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Config/Damage.ini"))));

        Boxes.Boxes = {};
        EXPECT_EQ(Start(), 0);
        EXPECT_TRUE(Shown);
        EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{});
    }
}

// The configuration database's first page damaged, its folder read-only
// (the program run by a user who may not write it; root may write any
// folder): 继续 cannot set it aside. A box says so, naming the file and why,
// and that it stays as it was and is offered again; the start then ends on
// the folder it cannot use. The file, its damage record and the folder are
// as they were, and no full download is marked. Once the folder can be
// written, the next start offers the same and sets it aside.
TEST_F(DamagedDatabase, ASettingAsideThatAReadOnlyFolderRefusesChangesNothingAndIsOfferedAgain)
{
    StartOnce();
    {
        TIniFile ini(Path(QStringLiteral("Config/GeneralOptions.ini")));
        ini.WriteString(QStringLiteral("GeneralOptions"), QStringLiteral("CloudUserName"), QStringLiteral("tester"));
        ini.UpdateFile();
    }
    const QString config = Path(QStringLiteral("Config"));
    const QString file = Path(QStringLiteral("Config/Config.db"));
    DamageSalt(file);
    Boxes.Boxes = {};
    EXPECT_EQ(Start(), 1);
    const QByteArray damaged = FileHash(file);
    const QString record = ReadText(Path(QStringLiteral("Config/Damage.ini")));
    ASSERT_FALSE(record.isEmpty());
    const QStringList listing = QDir(config).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    // The user reaches the test's folder.
    ASSERT_EQ(::chmod(QFile::encodeName(Root.path()).constData(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(GiveTo(Home(), user));
    ASSERT_NO_FATAL_FAILURE(GiveTo(Seams.SocketFolder, user));
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0555), 0);
    const auto giveBack = qScopeGuard([&] {
        ::chmod(QFile::encodeName(config).constData(), 0700);
        GiveTo(Home(), ::geteuid());
        GiveTo(Seams.SocketFolder, ::geteuid());
    });
    Boxes.Boxes = {};
    int status = 0;
    const QString said = TestSupport::RunAsUser(
        [this] {
            const int code = Start();
            return QStringLiteral("%1 %2\n").arg(code).arg(Shown) + Boxes.Boxes.Texts().join(QChar(0x1e));
        },
        &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    const qsizetype line = said.indexOf(QLatin1Char('\n'));
    EXPECT_EQ(said.left(line), QStringLiteral("1 0"));
    const QStringList boxes = said.mid(line + 1).split(QChar(0x1e));
    ASSERT_EQ(boxes.size(), 3) << said.toStdString();
    EXPECT_TRUE(boxes.at(0).startsWith(QStringLiteral("上次启动时发现数据库“%1”已损坏，程序因此无法启动。").arg(file)));
    EXPECT_EQ(boxes.at(1), QStringLiteral("数据库“%1”无法放到一边：文件或它所在的文件夹是只读的。它原样保留，没有改动；"
                                          "下次启动时会再次提示。")
                               .arg(file));
    EXPECT_EQ(boxes.at(2), QStringLiteral("无法打开数据库“%1”：文件所在的文件夹是只读的").arg(file));
    EXPECT_EQ(FileHash(file), damaged);
    EXPECT_EQ(ReadText(Path(QStringLiteral("Config/Damage.ini"))), record);
    EXPECT_EQ(QDir(config).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), listing);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Data/Cloud/FullSync.next"))));

    ::chmod(QFile::encodeName(config).constData(), 0700);
    ASSERT_NO_FATAL_FAILURE(GiveTo(Home(), ::geteuid()));
    ASSERT_NO_FATAL_FAILURE(GiveTo(Seams.SocketFolder, ::geteuid()));
    Boxes.Boxes = {};
    EXPECT_EQ(Start(), 0) << Boxes.Boxes.Texts().join('\n').toStdString();
    EXPECT_TRUE(Shown);
    ASSERT_EQ(Boxes.Boxes.Asked.size(), 2) << Boxes.Boxes.Texts().join('\n').toStdString();
    EXPECT_EQ(Boxes.Boxes.Asked.at(0).Text, boxes.at(0));
    const QString kept = Path(QStringLiteral("Config/Damaged_2026_12_14_10_00_00"));
    EXPECT_TRUE(Boxes.Boxes.Texts().at(1).startsWith(
        QStringLiteral("已把数据库“%1”放到一边，换上了空的数据库；已损坏的文件保存在“%2”中。").arg(file, kept)));
    EXPECT_EQ(FileHash(kept + QStringLiteral("/Config.db")), damaged);
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("Data/Cloud/FullSync.next"))));
}

// The cloud account with an account on the real server, its option lists
// synchronised from this installation: the configuration database's first
// page damaged, 继续 sets it aside, and the next synchronisation (from the
// navigation bar) brings the lists back, which the next start offers.
TEST_F(DamagedDatabase, TheOptionListsComeBackFromTheServerAfterTheConfigurationIsSetAside)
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
    const auto synchronise = [](TFmDaymarkMain& AMain) {
        OnModal<TFmCloudSync>([](TFmCloudSync* ADialog) {
            QTest::mouseClick(ADialog->btnStart, Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([ADialog] { return !ADialog->Running() && ADialog->Run() == nullptr; }, 60000));
            EXPECT_TRUE(ADialog->Completed()) << ADialog->LastResult().ErrorLog.toStdString();
            ADialog->close();
        });
        Click(AMain.brbCloudSync);
        EXPECT_TRUE(WaitFor([] { return Windows<TFmCloudSync>().isEmpty(); }));
    };
    const QStringList contexts{QStringLiteral("在家"), QStringLiteral("在办公室"), QStringLiteral("路上")};
    const QStringList energies{QStringLiteral("精力充沛")};
    const QStringList tags{QStringLiteral("老同学"), QStringLiteral("客户")};
    const QStringList circles{QStringLiteral("读书会")};
    RunProgram([&](TFmDaymarkMain& AMain) {
        // As the login dialog keeps them.
        GeneralOptions().SetCloudUserName(user);
        GeneralOptions().SetCloudUserPassword(digest);
        GeneralOptions().Save();
        TSQLiteTaskConfig(DataMgrCenter()->LocalConfig()).SaveTaskConfig(tctContext, contexts);
        TSQLiteTaskConfig(DataMgrCenter()->LocalConfig()).SaveTaskConfig(tctEnergy, energies);
        TSQLiteContactConfig(DataMgrCenter()->LocalConfig()).SaveContactConfig(cctTag, tags);
        TSQLiteContactConfig(DataMgrCenter()->LocalConfig()).SaveContactConfig(cctContactCircle, circles);
        synchronise(AMain);
    });
    const QString file = Path(QStringLiteral("Config/Config.db"));
    DamageSalt(file);
    Boxes.Boxes = {};
    ASSERT_EQ(Start(), 1);

    // 继续 (the notice's default), then a synchronisation.
    Boxes.Boxes = {};
    QStringList before;
    QStringList after;
    const auto lists = [] {
        TSQLiteTaskConfig task(DataMgrCenter()->LocalConfig());
        TSQLiteContactConfig contact(DataMgrCenter()->LocalConfig());
        return QStringList{task.LoadTaskConfig(tctContext), task.LoadTaskConfig(tctEnergy),
                           contact.LoadContactConfig(cctTag).join(QLatin1Char('|')),
                           contact.LoadContactConfig(cctContactCircle).join(QLatin1Char('|'))};
    };
    EXPECT_EQ(Start([&](TFmDaymarkMain& AMain) {
                  before = lists();
                  synchronise(AMain);
                  after = lists();
              }),
              0)
        << Boxes.Boxes.Texts().join('\n').toStdString();
    // The notice, the box after it, the synchronisation's end.
    ASSERT_EQ(Boxes.Boxes.Asked.size(), 3) << Boxes.Boxes.Texts().join('\n').toStdString();
    EXPECT_TRUE(Boxes.Boxes.Texts().at(1).endsWith(QStringLiteral("任务选项和人脉选项中的各个列表随之取回。")))
        << Boxes.Boxes.Texts().at(1).toStdString();
    EXPECT_EQ(Boxes.Boxes.Texts().at(2), QStringLiteral("同步完成"));
    EXPECT_EQ(before, QStringList({QString(), QString(), QString(), QString()}));
    const auto lines = [](const QStringList& AValues) { return AValues.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); };
    EXPECT_EQ(after, QStringList({lines(contexts), lines(energies), tags.join(QLatin1Char('|')), circles.join(QLatin1Char('|'))}));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Data/Cloud/FullSync.next"))));

    // The next start offers them.
    Boxes.Boxes = {};
    EXPECT_EQ(Start([&](TFmDaymarkMain&) {
                  EXPECT_EQ(ProjectTaskOptions().OptionsContexts(), contexts);
                  ASSERT_NE(gContactOptions, nullptr);
                  EXPECT_EQ(gContactOptions->OptionsTags, tags);
              }),
              0);
    EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{});
}

// A diary entry typed and not saved, in the database that a damaged
// document ends the run on: the database refuses it, and what was typed is
// written into a text file beside it, which the box names.
TEST_F(DamagedDatabase, WhatTheDamagedDatabaseRefusedIsKeptAsText)
{
    StartOnce();
    const QString file = Path(QStringLiteral("Data/Cloud/Knowledge.db"));
    TestSupport::DamagePage(file, AddLargeRow(file, KnowledgeRow,
                                              {{"k", "DOC0"}, {"s", QStringLiteral("长文档")}, {"b", LongBody}, {"o", 1}}));
    const QString typed = QStringLiteral("今天修好了水管");
    Boxes.Boxes = {};
    TCapturedStderr captured;
    EXPECT_EQ(Start([&](TFmDaymarkMain&) {
                  TypeNewDiary(typed);
                  auto* workspace = Open<TFmKnowledge>(nviKnowledge);
                  ClickIndex(workspace->FFamKnowledgeTreeView->tvKnowledge, DocumentNode(workspace, "DOC0"));
              }),
              1);
    const QString said = captured.Take();
    const QString kept = Path(QStringLiteral("Data/Cloud/Unsaved_2026_12_14_10_00_00.txt"));
    const QString text = QStringLiteral("数据库“%1”已损坏，程序将退出！\n\n").arg(file) + NoBackupOffer(Home(), file) +
                         QStringLiteral("\n\n您在已损坏的数据库中输入的内容无法存入，已写入“%1”。").arg(kept) + NextStart;
    EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{text});
    EXPECT_EQ(said.split(QLatin1Char('\n')).filter(QStringLiteral("daymark: ")), QStringList{StderrLine(text)});
    LookAt(Boxes.Boxes.Asked.at(0), QStringLiteral("DamagedUnstoredKept.png"));
    const QString content = ReadText(kept);
    EXPECT_TRUE(content.startsWith(QStringLiteral("Daymark：发现数据库“%1”已损坏时无法存入的内容（2026-12-14 10:00:00）\n\n日记\n\n")
                                       .arg(file)))
        << content.toStdString();
    EXPECT_TRUE(content.contains(typed)) << content.toStdString();
    EXPECT_EQ(QFileInfo(kept).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

// A key setting that is not the files' ($DAYMARK_DB_KEY changed) makes
// every first page unreadable, as damage of it does: nothing is set aside
// then, be it a database of an account, the configuration database or the
// transfer template. The notice offers the repair, which cannot read the
// file either and says so, and every database stays byte for byte as it
// was.
TEST_F(DamagedDatabase, AKeyThatIsNotTheFilesSetsNothingAside)
{
    StartOnce();
    {
        // Setting aside would mark a full download.
        TIniFile ini(Path(QStringLiteral("Config/GeneralOptions.ini")));
        ini.WriteString(QStringLiteral("GeneralOptions"), QStringLiteral("CloudUserName"), QStringLiteral("tester"));
        ini.UpdateFile();
    }
    const QString clean = Root.filePath(QStringLiteral("clean"));
    ASSERT_TRUE(CopyFileOrFolder(Home(), clean, false));
    const auto restore = qScopeGuard([] {
        qunsetenv("DAYMARK_DB_KEY");
        TDMSQLite::SetDatabaseKey(TDMSQLite::DefaultDatabaseKey());
    });
    for (const char* name : {"Data/Cloud/Knowledge.db", "Config/Config.db", "Config/CloudSync.db"}) {
        SCOPED_TRACE(name);
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(CopyFileOrFolder(clean, Home(), false));
        const QString file = Path(QLatin1String(name));
        {
            QFile record(Path(QStringLiteral("Config/Damage.ini")));
            ASSERT_TRUE(record.open(QIODevice::WriteOnly));
            record.write("[Damage1]\nFile=" + QByteArray(name) + "\nMet=Start\n");
        }
        const QMap<QString, QByteArray> before = DatabaseHashes(Home());
        qputenv("DAYMARK_DB_KEY", "not the files' key");
        Boxes.Boxes = {};
        EXPECT_EQ(Start(), 1);
        EXPECT_FALSE(Shown);
        ASSERT_GE(Boxes.Boxes.Asked.size(), 2) << Boxes.Boxes.Texts().join('\n').toStdString();
        const QString notice = Boxes.Boxes.Texts().at(0);
        EXPECT_TRUE(notice.startsWith(QStringLiteral("上次启动时发现数据库“%1”已损坏，程序因此无法启动。\n\n").arg(file)))
            << notice.toStdString();
        EXPECT_FALSE(notice.contains(QStringLiteral("放到一边"))) << notice.toStdString();
        EXPECT_TRUE(Boxes.Boxes.Texts().at(1).startsWith(QStringLiteral("数据库“%1”无法修复").arg(file)))
            << Boxes.Boxes.Texts().at(1).toStdString();
        EXPECT_EQ(DatabaseHashes(Home()), before);
        EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral("Damaged_*")}, QDir::Dirs), QStringList{});
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Data/Cloud/FullSync.next"))));
        qunsetenv("DAYMARK_DB_KEY");
        TDMSQLite::SetDatabaseKey(TDMSQLite::DefaultDatabaseKey());
    }
}

// A termination signal while "继续" repairs: the repair is finished (an
// operation at work is), its box is closed as the end closes every box and
// the program ends with 0. Its report was not seen: the next start tells
// it before anything else, once; the start after that tells nothing.
TEST_F(DamagedDatabase, ASignalDuringTheRepairLeavesItsReportForTheNextStart)
{
    StartOnce();
    const QString file = Path(QStringLiteral("Data/Cloud/Knowledge.db"));
    Exec(file, KnowledgeRow, {{"k", "DOC1"}, {"s", QStringLiteral("另一篇")}, {"b", QStringLiteral("<p>短</p>")}, {"o", 2}});
    TestSupport::DamagePage(file, AddLargeRow(file, KnowledgeRow,
                                              {{"k", "DOC0"}, {"s", QStringLiteral("长文档")}, {"b", LongBody}, {"o", 1}}));
    EXPECT_EQ(Start([&](TFmDaymarkMain&) {
                  auto* workspace = Open<TFmKnowledge>(nviKnowledge);
                  ClickIndex(workspace->FFamKnowledgeTreeView->tvKnowledge, DocumentNode(workspace, "DOC0"));
              }),
              1);
    const QByteArray ended = FileHash(file);
    const QString kept = Path(QStringLiteral("Data/Cloud/Damaged_2026_12_14_10_00_00/Knowledge.db"));
    const QString repaired = QStringLiteral("数据库“%1”已修复：程序用其中所有能完整读出的记录重建了它，从现在起照常使用。\n\n"
                                            "以下内容无法读出，修复后为空：\n知识“长文档”的正文\n\n读不出的内容全部列在“%3”中。"
                                            "\n\n已损坏的原文件保存为“%2”。\n\n")
                                     .arg(file, kept, QFileInfo(kept).absolutePath() + QStringLiteral("/Repair_report.txt")) +
                                 LoadResString(LanguageCtr_DataMgr::sdxRepairCloudFetch);

    // "继续" (the notice's default); the signal comes once the repair's
    // progress window shows.
    Boxes.Boxes = {};
    bool signalled = false;
    FormsTest::OnModal<TFmSingleProgress>([&](TFmSingleProgress*) {
        signalled = true;
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    });
    EXPECT_EQ(Start(), 0);
    EXPECT_TRUE(signalled);
    EXPECT_EQ(End, TProgramEnd::CloseRequested);
    ASSERT_EQ(Boxes.Boxes.Texts().size(), 2);
    EXPECT_EQ(Boxes.Boxes.Texts().at(1), repaired);
    EXPECT_EQ(FileHash(kept), ended);
    EXPECT_NE(FileHash(file), ended);

    // The next start tells it; the one after it nothing.
    for (const QStringList& told : {QStringList{repaired}, QStringList{}}) {
        Boxes.Boxes = {};
        EXPECT_EQ(Start(), 0);
        EXPECT_EQ(End, TProgramEnd::Normal);
        EXPECT_EQ(Boxes.Boxes.Texts(), told);
    }
}
