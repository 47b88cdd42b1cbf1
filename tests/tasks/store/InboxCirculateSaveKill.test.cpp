// A recurring template saved whole or not at all: child processes save a
// new template (its Task row and its rule) and are killed at every
// statement of the save in turn, as a power cut would; after each, a fresh
// data centre on the same files finds both rows or neither, and a save
// repeated from a new buffer stores both, once.
#include "RemindFixture.h"
#include "TestSupport.h"

#include "tasks/store/DataMgr.InboxCirculate.h"
#include "tasks/store/FormMgr.TaskCirculateEdit.h"
#include "tasks/store/FormMgr.TaskEdit.h"

#include "StatementKill.h"

using namespace RemindFixture;
using TestSupport::TStatementCounter;

namespace {

class InboxCirculateSaveKill : public TRemindCentre {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmInboxCirculate] = [](TDataMgrCenter&) -> std::unique_ptr<TDataMgrBase> {
            return std::make_unique<TDataMgrInboxCirculate>();
        };
        FHooks = hooks;
    }
    // A new data centre on the same program folder (the one before closed).
    void Reconnect()
    {
        SetDataMgrCenter(nullptr);
        Center.reset();
        Center = std::make_unique<TDataMgrCenter>(FHooks);
        SetDataMgrCenter(Center.get());
        Center->Connect();
    }
    void Trace(TStatementCounter* counter)
    {
        TestSupport::TraceStatements(Db(true), counter);
    }
    // Saves a new template with a weekly rule in the cloud account.
    void SaveNew(const QString& subject)
    {
        TFormMgrTaskEdit task;
        task.NewTaskEdit(true, gtdInboxCirculate, pjtParallel, QString(), 1);
        task.EditCache();
        task.FSubject->SetAsString(subject);
        task.FStartDT->SetAsDateTime(QDateTime(QDate(1899, 12, 30), QTime(7, 15), Qt::UTC));
        task.PostCache();
        TFormMgrTaskCirculateEdit rule;
        rule.NewTaskCirculateEdit(true, task.FTaskID->AsString(), rdtWeek);
        rule.SaveInboxCirculate(task, true, nullptr);
    }
    int Count(const QString& sql)
    {
        TSQLiteQuery q;
        Db(true).SQLOpen(q, sql);
        return q.Field(0)->AsInteger();
    }
    int Templates(const QString& subject)
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM Task T WHERE T.GTDType = 9 AND T.Subject = '%1'").arg(subject));
    }
    int Joined(const QString& subject)
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM Task T JOIN TaskCirculate C ON C.TaskID = T.TaskID "
                                    "WHERE T.Subject = '%1' AND T.StartDT = %2")
                         .arg(subject)
                         .arg(DateTimeToSeconds(QDateTime(QDate(1899, 12, 30), QTime(7, 15), Qt::UTC))));
    }
    int Rules() { return Count(QStringLiteral("SELECT COUNT(*) FROM TaskCirculate")); }

    TDataMgrCenterHooks FHooks;
};

TEST_F(InboxCirculateSaveKill, AKilledSaveLeavesBothRowsOrNeitherAndARetryStoresBothOnce)
{
    // The statements of one undisturbed save.
    TStatementCounter total;
    Trace(&total);
    SaveNew(QStringLiteral("reference"));
    Trace(nullptr);
    ASSERT_EQ(Joined(QStringLiteral("reference")), 1);
    ASSERT_GE(total.Count, 2);

    // Killed at each statement (a sample of them under the sanitizers), and
    // once past the last, where the save ends.
    QList<qint64> points = TestSupport::KillStatements(total.Count, 3);
    points.append(total.Count + 1);
    int killed = 0;
    for (qint64 at : points) {
        const QString subject = QStringLiteral("killed at %1").arg(at);
        SetDataMgrCenter(nullptr);
        Center.reset();
        const int status = TestSupport::RunChild([&] {
            Reconnect();
            TStatementCounter counter;
            counter.KillAt = at;
            Trace(&counter);
            SaveNew(subject);
        });
        ASSERT_NE(status, TestSupport::NoChildStatus);
        Reconnect();
        if (WIFSIGNALED(status)) {
            ASSERT_EQ(WTERMSIG(status), SIGKILL);
            ++killed;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        }
        SCOPED_TRACE(subject.toStdString());
        const int rows = Templates(subject);
        ASSERT_EQ(Joined(subject), rows) << "a template row without its rule";
        EXPECT_EQ(Templates(QString()), 0);
        if (rows == 0) {
            SaveNew(subject);
            EXPECT_EQ(Joined(subject), 1);
        }
        EXPECT_EQ(Templates(subject), 1);
    }
    EXPECT_GE(killed, int(points.size()) - 1);
    EXPECT_EQ(Rules(), Count(QStringLiteral("SELECT COUNT(*) FROM Task WHERE GTDType = 9")));
}

} // namespace
