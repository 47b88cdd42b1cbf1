// SIGTERM, SIGINT and SIGHUP sent to the program, over the registration
// main() uses and the program's own handler: it ends as at the desktop
// session's end. A diary entry typed into and a task editor typed into,
// both unsaved, are stored without a question, whatever window waits for
// an answer when the signal comes (文件 → 退出's save question, 还原数据's
// file dialog, the synchronisation's login while it holds the busy token);
// an editor whose changes cannot be stored does not keep the program
// running, and a date its box refused goes with a line in the log; a
// backup at work is finished first, whole; the end is logged. A signal
// while the login dialog of the start waits ends the start, writing
// nothing. (The built daymark as a process:
// Daymark.test.cpp.)
#include "BackupCheckerSeam.h"
#include "ProgramFixture.h"

#include "core/recovery/BackupCheck.h"
#include "core/BusyGuard.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/PasswordHash.h"
#include "core/SQLite.Base.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/Form.LoginForm.h"
#include "forms/Form.ModalForm.h"
#include "forms/Form.SelectAccount.h"
#include "knowledge/ui/Form.Diary.h"
#include "platform/SqlCipher.h"
#include "platform/TerminationSignals.h"
#include "tasks/ui/Form.TaskEdit.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>

#include <chrono>
#include <csignal>
#include <thread>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

namespace {

using namespace ProgramFixture;

const QString DiaryTyped = QStringLiteral("dearDiary");
const QString TaskTyped = QStringLiteral("callTheBank");

void SendSignal(int ASignal)
{
    ASSERT_EQ(::kill(::getpid(), ASignal), 0);
}

QString ReadLog(const QString& AHome)
{
    QFile file(AHome + QStringLiteral("/Config/Daymark.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class TerminationSignals : public TProgramTest {
protected:
    // Qt's message boxes (and file dialogs) for its lifetime, then the
    // fixture's scripted ones again.
    class TRealWindows {
    public:
        TRealWindows(TProgramTest& AFixture, bool AFileDialogs) : FFixture(AFixture)
        {
            SetMessageBoxes(&FBoxes);
            if (AFileDialogs)
                SetFileDialogs(nullptr);
        }
        ~TRealWindows()
        {
            SetMessageBoxes(&FFixture.Boxes.Boxes);
            SetFileDialogs(&FFixture.Dialogs);
        }
        TRealWindows(const TRealWindows&) = delete;
        TRealWindows& operator=(const TRealWindows&) = delete;

    private:
        TProgramTest& FFixture;
        TQtMessageBoxes FBoxes;
    };

    // A new task (its hot key) with a subject typed; the editor stays open.
    TFmTaskEdit* TypeTask(const QString& ASubject)
    {
        PressHotKey(4);
        TFmTaskEdit* task = WaitForWindow<TFmTaskEdit>();
        EXPECT_NE(task, nullptr);
        if (!task)
            return nullptr;
        QTest::mouseClick(task->mmSubject->viewport(), Qt::LeftButton);
        TypeText(task->mmSubject, ASubject);
        return task;
    }
    // The plain text of every live diary entry of the cloud account.
    static QStringList DiaryTexts()
    {
        TSQLiteQuery q;
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLOpen(
            q, QStringLiteral("SELECT RemarkText FROM Diary WHERE DeleteFlag = 0 ORDER BY CreateDT"));
        QStringList texts;
        for (q.First(); !q.Eof(); q.Next()) {
            QTextDocument document;
            document.setHtml(q.Field(0)->AsString());
            texts << document.toPlainText().trimmed();
        }
        return texts;
    }
    static QStringList TaskSubjects() { return Column(QStringLiteral("SELECT Subject FROM Task WHERE GTDType = 6")); }
};

// {signal} × {what waits for an answer when it comes}: the documents and
// the editors are stored unasked, the window waiting is closed as
// cancelled, the program ends normally and the log tells the signal and
// the end.
TEST_F(TerminationSignals, EndTheProgramAsTheSessionsEndWhateverWindowWaits)
{
    enum class TWaiting { Nothing, ExitQuestion, RestoreFileDialog, SyncLogin, UnstorableEditor, RefusedDate, BackupAtWork };
    struct TCase {
        const char* Name;
        int Signal;
        TWaiting Waiting;
    };
    const TCase cases[] = {
        {"SIGTERM, nothing open", SIGTERM, TWaiting::Nothing},
        {"SIGINT, the save question of 文件 → 退出", SIGINT, TWaiting::ExitQuestion},
        {"SIGHUP, the file dialog of 还原数据", SIGHUP, TWaiting::RestoreFileDialog},
        {"SIGTERM, the login of 云同步 (the busy token held)", SIGTERM, TWaiting::SyncLogin},
        {"SIGTERM, a task editor whose blank subject cannot be stored", SIGTERM, TWaiting::UnstorableEditor},
        {"SIGHUP, a task editor showing a date it refused", SIGHUP, TWaiting::RefusedDate},
        {"SIGINT, 备份数据 at work", SIGINT, TWaiting::BackupAtWork},
    };
    const QString backupFile = Root.filePath(QStringLiteral("signalled.bak"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // What a person would see: real boxes and file dialogs.
        TRealWindows real(*this, c.Waiting != TWaiting::BackupAtWork);
        const qsizetype logged = ReadLog(Home()).size();
        RunProgram([&](TFmDaymarkMain& AMain) {
            GeneralOptions().SetCloudUserName(QString());
            TypeNewDiary(DiaryTyped);
            TFmTaskEdit* task = TypeTask(TaskTyped);
            ASSERT_NE(task, nullptr);
            // The end never cuts an operation at work.
            std::optional<bool> closedAtWork;
            QObject::connect(&AMain, &TFmDaymarkMain::Closed, &AMain,
                             [&closedAtWork] { closedAtWork = TBusyGuard::OperationRunning(); });
            switch (c.Waiting) {
            case TWaiting::Nothing:
                SendSignal(c.Signal);
                break;
            case TWaiting::ExitQuestion:
                OnModal<QMessageBox>([&c](QMessageBox* ABox) {
                    EXPECT_EQ(ABox->text(), QStringLiteral("是否保存修改"));
                    SendSignal(c.Signal);
                });
                Click(AMain.brbExit);
                break;
            case TWaiting::RestoreFileDialog:
                OnModal<QFileDialog>([&c](QFileDialog*) { SendSignal(c.Signal); });
                Click(AMain.brbRestore);
                break;
            case TWaiting::SyncLogin:
                OnModal<TFmModal>([&c](TFmModal*) {
                    EXPECT_TRUE(TBusyGuard::OperationRunning());
                    SendSignal(c.Signal);
                });
                Click(AMain.brbCloudSync);
                break;
            case TWaiting::BackupAtWork: {
                // The cloud account into the file; the signal once the
                // progress shows, while the backup reads the databases.
                OnModal<TFmSelectAccount>(
                    [](TFmSelectAccount* ADialog) { QTest::mouseClick(ADialog->btnOk, Qt::LeftButton); });
                Dialogs.PushAnswer({backupFile});
                QTimer atWork;
                atWork.setInterval(0);
                QObject::connect(&atWork, &QTimer::timeout, [&] {
                    for (QWidget* w : QApplication::topLevelWidgets()) {
                        if (w->objectName() == QStringLiteral("FmSingleProgress") && w->isVisible()) {
                            atWork.stop();
                            EXPECT_EQ(TBusyGuard::Running(), TBusyKind::Backup);
                            SendSignal(c.Signal);
                            // A longer backup: its progress lets the
                            // events run meanwhile.
                            QTest::qWait(200);
                            return;
                        }
                    }
                });
                atWork.start();
                Click(AMain.brbBackup);
                EXPECT_FALSE(atWork.isActive());
                break;
            }
            case TWaiting::UnstorableEditor:
                // Typed, then taken back: changed, and refused by the save.
                QTest::keyClick(task->mmSubject, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(task->mmSubject, Qt::Key_Delete);
                ASSERT_TRUE(task->mmSubject->toPlainText().isEmpty());
                SendSignal(c.Signal);
                break;
            case TWaiting::RefusedDate:
                // Refused and told at Tab (the real box, answered): no
                // value of the task, stored without it.
                task->pgcClient->setCurrentWidget(task->tsProperty);
                OnModal<QMessageBox>([](QMessageBox* ABox) { ABox->button(QMessageBox::Ok)->click(); });
                TypeDate(task->fdtStartDT, QStringLiteral("2026-02-31"));
                ASSERT_TRUE(task->fdtStartDT->deDate->Refused());
                SendSignal(c.Signal);
                break;
            }
            ASSERT_TRUE(WaitFor([&AMain] { return AMain.IsClosed(); }));
            EXPECT_EQ(closedAtWork, std::optional<bool>(false));
            EXPECT_EQ(DiaryTexts(), QStringList{DiaryTyped});
            EXPECT_EQ(TaskSubjects(),
                      c.Waiting == TWaiting::UnstorableEditor ? QStringList() : QStringList{TaskTyped});
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        });
        if (c.Waiting == TWaiting::BackupAtWork) {
            // The backup is whole: its three databases read back.
            QFile file(backupFile);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QBuffer task, knowledge, attachment;
            for (QBuffer* b : {&task, &knowledge, &attachment})
                b->open(QIODevice::WriteOnly);
            QString reason;
            EXPECT_EQ(TDateMgrBackupRestore::ExtractBackupFile(file, backupFile, {&task, &knowledge, &attachment},
                                                               &reason),
                      rrSuccess)
                << reason.toStdString();
            EXPECT_GT(task.size(), 0);
        }
        const QString log = ReadLog(Home()).mid(logged);
        const QString name = Platform::TTerminationSignals::Name(c.Signal);
        EXPECT_TRUE(log.contains(name + QStringLiteral(": the program ends; unsaved documents and editors are stored")))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Daymark ended"))) << log.toStdString();
        // What the box refused goes, said in the log with its text.
        EXPECT_EQ(log.contains(QStringLiteral("A refused text was not stored: ")) &&
                      log.contains(QStringLiteral("“2026-02-31”")),
                  c.Waiting == TWaiting::RefusedDate)
            << log.toStdString();
        // Each case starts on fresh rows.
        QDir(Home()).removeRecursively();
    }
}

// The check of a backup that goes on and on: it reports progress until it
// is asked to stop, and runs the real check only after some seconds.
class TEndlessChecker : public IBackupChecker {
public:
    TBackupVerdict Check(const TBackupCheckJob& AJob, TBackupCheckState& AState) override
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 8000) {
            if (AState.Stop.load())
                throw TBackupFileError(QStringLiteral("The check was stopped"));
            AState.Position.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        AState.Position.store(0);
        return TBackupChecker().Check(AJob, AState);
    }
};

// A signal while 备份数据 checks a backup that does not end in time: the
// end waits only so long, then stops the backup before its commit (no
// backup file, nothing left beside it), says so, stores what was typed
// and ends normally.
TEST_F(TerminationSignals, AnOperationThatDoesNotEndInTimeIsCutBeforeItsCommit)
{
    TEndlessChecker checker;
    SetBackupChecker(&checker);
    const auto uninstall = qScopeGuard([] { SetBackupChecker(nullptr); });
    Seams.EndPatienceMs = 300;
    const QString folder = Root.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString backupFile = folder + QStringLiteral("/signalled.bak");
    const qsizetype logged = ReadLog(Home()).size();
    QElapsedTimer ending;
    RunProgram([&](TFmDaymarkMain& AMain) {
        GeneralOptions().SetCloudUserName(QString());
        TypeNewDiary(DiaryTyped);
        OnModal<TFmSelectAccount>([](TFmSelectAccount* ADialog) { QTest::mouseClick(ADialog->btnOk, Qt::LeftButton); });
        Dialogs.PushAnswer({backupFile});
        QTimer atWork;
        atWork.setInterval(0);
        QObject::connect(&atWork, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QStringLiteral("FmSingleProgress") && w->isVisible()) {
                    atWork.stop();
                    ending.start();
                    SendSignal(SIGTERM);
                    return;
                }
            }
        });
        atWork.start();
        Click(AMain.brbBackup);
        ASSERT_TRUE(WaitFor([&AMain] { return AMain.IsClosed(); }));
        EXPECT_LT(ending.elapsed(), 5000);
        EXPECT_EQ(DiaryTexts(), QStringList{DiaryTyped});
    });
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    const QString log = ReadLog(Home()).mid(logged);
    EXPECT_TRUE(log.contains(QStringLiteral("SIGTERM: the backup at work did not end within "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("it is stopped before its commit"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Daymark ended"))) << log.toStdString();
}

// The file's bytes of every database of the program folder.
QMap<QString, QByteArray> DatabaseHashes(const QString& AHome)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(AHome, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            hashes.insert(path, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return hashes;
}

// The login dialog of the start waits when the signal comes: the start
// ends there (exit code 0), no main window is made and no database is
// written.
TEST_F(TerminationSignals, ASignalAtTheStartsLoginEndsTheStartWritingNothing)
{
    RunProgram([](TFmDaymarkMain&) {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(QStringLiteral("UPDATE GlobalConfig SET LoginPassword = :p"),
                                                    {{QStringLiteral("p"), PasswordHash::Hash(QStringLiteral("secret"), 1000)}});
    });
    const QMap<QString, QByteArray> before = DatabaseHashes(Home());
    ASSERT_FALSE(before.isEmpty());
    const qsizetype logged = ReadLog(Home()).size();

    bool asked = false;
    OnModal<TFmLogin>([&asked](TFmLogin*) {
        asked = true;
        SendSignal(SIGTERM);
    });
    bool madeMainForm = false;
    const auto deps = Seams.MainFormDeps;
    Seams.MainFormDeps = [&madeMainForm, deps](TMainFormDeps& ADeps) {
        madeMainForm = true;
        deps(ADeps);
    };
    Seams.Exec = [](TFmDaymarkMain& AMain) {
        QTimer::singleShot(0, &AMain, [&AMain] { AMain.CloseMainForm(); });
        return TestSupport::ExecUntilTheProgramEnds();
    };
    TProgramMain program({QStringLiteral("daymark"), QStringLiteral("--home"), Home()}, Seams);
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(program.End(), TProgramEnd::CloseRequested);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(madeMainForm);
    EXPECT_EQ(DatabaseHashes(Home()), before);
    const QString log = ReadLog(Home()).mid(logged);
    EXPECT_TRUE(log.contains(QStringLiteral("SIGTERM: the program ends"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Daymark started"))) << log.toStdString();
}

} // namespace
