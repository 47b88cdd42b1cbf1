// A database that SQLite reports damaged (a page that no longer decrypts,
// the file's header intact) is refused as the program's other start-up
// failures are, wherever the start meets it and when a workspace's first
// load meets it later: one Chinese box naming the file and pointing to the
// restore, the reason on standard error and in the log, exit code 1, the
// file byte for byte as it was, and no window left behind.
#include "core/FileTools.h"
#include "platform/SqlCipher.h"
#include "ProgramFixture.h"

#include <QCryptographicHash>
#include <QTemporaryFile>

#include <cstdio>

#include <sqlcipher/sqlite3.h>

#include <unistd.h>

using namespace ProgramFixture;

namespace {

const QString RestoreHint = QStringLiteral("请用备份数据文件还原数据（“数据”菜单的“还原数据”）");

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

// The first page of a table's b-tree (its root).
qint64 RootPage(const QString& file, const QString& table)
{
    Platform::TSqlDatabase db;
    db.Open(file, TDMSQLite::DatabaseKey());
    Platform::TSqlStatement st(db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = :t"));
    st.Bind(QStringLiteral("t"), table);
    return st.Step() ? st.ColumnInt64(0) : 0;
}

class DamagedDatabase : public TProgramTest {
protected:
    // Runs the program once on the fresh home, so that what a first start
    // writes (schema upgrades, generated rows, tree states) is written.
    void StartOnce()
    {
        RunProgram([](TFmDaymarkMain&) {});
    }

    // Starts the program on the home; answers its exit code. Sets Shown
    // when the main window came up (and ran the script).
    int Start(const std::function<void(TFmDaymarkMain&)>& AScript = {})
    {
        Shown = false;
        Seams.Exec = [this, &AScript](TFmDaymarkMain& AMain) {
            Shown = true;
            QTimer::singleShot(0, &AMain, [this, &AScript, &AMain] {
                Main = &AMain;
                QApplication::setActiveWindow(&AMain);
                if (AScript)
                    AScript(AMain);
                EndProgram(AMain);
            });
            return TestSupport::ExecUntilTheProgramEnds();
        };
        TProgramMain program({QStringLiteral("daymark"), QStringLiteral("--home"), Home()}, Seams);
        const int code = program.Run();
        End = program.End();
        EXPECT_EQ(program.MainForm(), nullptr);
        EXPECT_EQ(DataMgrCenter(), nullptr);
        Main = nullptr;
        return code;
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

    bool Shown = false;
    TProgramEnd End = TProgramEnd::Running;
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
        QString Reason;
    } cases[] = {
        {"Data/Cloud/Task.db", "Task", "the order indexes of the loading", false, malformed},
        {"Data/Local/Task.db", "Task", "the order indexes of the loading", false, malformed},
        {"Data/Cloud/Task.db", "GlobalConfig", "the upgrade", false, malformed},
        {"Data/Local/Task.db", "ContactMain", "the contact categories of the loading", false, malformed},
        {"Data/Cloud/Knowledge.db", "Knowledge", "the order indexes of the loading", false, malformed},
        {"Data/Local/Knowledge.db", "Knowledge", "the order indexes of the loading", false, malformed},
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
        const QString text = QStringLiteral("数据库“%1”已损坏（%2），程序无法启动！").arg(file, c.Reason) + RestoreHint;
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 1) << Boxes.Boxes.Texts().join('\n').toStdString();
        EXPECT_EQ(Boxes.Boxes.Asked.at(0).Caption, QStringLiteral("错误"));
        EXPECT_EQ(Boxes.Boxes.Asked.at(0).Icon, TMsgIcon::Error);
        EXPECT_EQ(Boxes.Boxes.Asked.at(0).Text, text);
        EXPECT_EQ(said.split(QLatin1Char('\n')).filter(QStringLiteral("daymark: ")),
                  QStringList{QStringLiteral("daymark: ") + text});
        const QString log = ReadText(Path(QStringLiteral("Config/Daymark.log"))).mid(logged);
        EXPECT_TRUE(log.contains(QStringLiteral("Start-up refused: "))) << log.toStdString();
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
        {"Data/Local/Knowledge.db", "IX_Knowledge_Cache", nviKnowledge},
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
            QStringLiteral("数据库“%1”已损坏（database disk image is malformed），程序将退出！").arg(file) + RestoreHint;
        EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{text});
        EXPECT_EQ(said.split(QLatin1Char('\n')).filter(QStringLiteral("daymark: ")),
                  QStringList{QStringLiteral("daymark: ") + text});
        const QString log = ReadText(Path(QStringLiteral("Config/Daymark.log"))).mid(logged);
        EXPECT_TRUE(log.contains(QStringLiteral("A damaged database ends the program: database disk image is malformed [")))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Daymark ended"))) << log.toStdString();
        EXPECT_EQ(FileHash(file), before);
        EXPECT_TRUE(Windows<TFmDaymarkMain>().isEmpty());
    }
}
