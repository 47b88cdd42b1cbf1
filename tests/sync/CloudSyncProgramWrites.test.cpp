// What the program fills in from a user's command goes up as the
// program's: it gives way to what another installation's user wrote into
// the same field meanwhile. Two installations of the program's own
// synchronisation on one account of a real daymark-server.
#include "SyncServerFixture.h"
#include "TestSupport.h"

#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.DataDefine.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/TaskEditForm.h"

#include <QScopeGuard>

using namespace SyncTest;

namespace {

class CloudSyncProgramWrites : public TSyncServerTest {
protected:
    static QString Value(Platform::TSqlDatabase& ADb, const QString& AKey, const char* AColumn)
    {
        Platform::TSqlStatement st(ADb, QStringLiteral("SELECT %1 FROM Task WHERE TaskID = ?").arg(QLatin1String(AColumn)));
        st.Bind(1, AKey);
        return st.Step() ? st.ColumnText(0) : QStringLiteral("<none>");
    }
};

} // namespace

// B's user completes a task with the date it was done; A's user, before
// A's next synchronisation, completes it too (the status command of a
// list, the task editor's 标记完成): A fills the completion date it finds
// empty with its "now", as the program's. After both synchronise, the
// task is completed everywhere with B's date, and A's run keeps no
// conflict; a start date A filled where the server holds none goes up.
TEST_F(CloudSyncProgramWrites, ADateACompletionFillsGivesWayToTheOneAnotherInstallationSet)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    const TCloudSyncTable& task = CloudSyncTable(QStringLiteral("Task"));
    const QStringList keys{QStringLiteral("BY-COMMAND"), QStringLiteral("BY-EDITOR")};
    for (const QString& key : keys)
        StampWrite(*Open(a, task.Database), task,
                   {{"TaskID", key}, {"Subject", QStringLiteral("交房租")}, {"GTDType", qlonglong(gtdTask)},
                    {"Status", qlonglong(tstDoing)}, {"CompletedPercent", qlonglong(40)}, {"DeleteFlag", qlonglong(0)},
                    {"CreateDT", qlonglong(1765000000)}, {"StartDT", QVariant()}, {"EndDT", QVariant()}});
    ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);

    // B: done on the 10th.
    constexpr qlonglong DoneOnB = 1765353600;
    for (const QString& key : keys)
        StampWrite(*Open(b, task.Database), task,
                   {{"TaskID", key}, {"Status", qlonglong(tstCompleted)}, {"CompletedPercent", qlonglong(100)},
                    {"EndDT", DoneOnB}});
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);

    // A, not synchronised since.
    {
        TDMSQLite tasks;
        tasks.Connect(a.DatabaseFile(TCloudSyncDatabase::CloudTask), true);
        ASSERT_EQ(TSQLiteTask(&tasks).SetStatus({keys[0]}, tstCompleted), QStringList{keys[0]});
    }
    {
        const QString appDir = GetAppDir();
        const auto restore = qScopeGuard([appDir] { SetAppDir(appDir); });
        SetAppDir(a.Path());
        TDataMgrCenter center{TDataMgrCenterHooks{}};
        SetDataMgrCenter(&center);
        center.Connect();
        {
            TFormMgrTaskEdit edit;
            ASSERT_TRUE(edit.GetTaskEdit(true, keys[1]));
            TTaskEditValues values = TTaskEditForm::Load(edit);
            TTaskEditForm::TAutoDates filledDates;
            TTaskEditForm::ChooseStatus(values, tstCompleted, QDateTime(QDate(2026, 12, 14), QTime(11, 30)), &filledDates);
            edit.EditCache();
            TTaskEditForm::Write(edit, values, TTaskEditorKind::Task, nullptr);
            edit.PostCache();
            QStringList filled;
            if (filledDates.StartDT.isValid() && values.StartDT == filledDates.StartDT)
                filled << QStringLiteral("StartDT");
            if (filledDates.EndDT.isValid() && values.EndDT == filledDates.EndDT)
                filled << QStringLiteral("EndDT");
            ASSERT_EQ(filled, QStringList({QStringLiteral("StartDT"), QStringLiteral("EndDT")}));
            edit.SetFilled(filled);
            edit.SaveTaskEdit(nullptr);
        }
        center.Disconnect();
    }
    const auto aTask = Open(a, task.Database);
    for (const QString& key : keys)
        ASSERT_NE(Value(*aTask, key, "EndDT"), QString::number(DoneOnB)) << key.toStdString();

    const TCloudSyncResult ra = RunIn(a, Settings(a));
    ASSERT_TRUE(ra.Completed) << ra.Error.toStdString();
    EXPECT_EQ(ra.Conflicts, 0);
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    const auto bTask = Open(b, task.Database);
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        for (Platform::TSqlDatabase* db : {aTask.get(), bTask.get()}) {
            EXPECT_EQ(Value(*db, key, "Status"), QString::number(tstCompleted));
            EXPECT_EQ(Value(*db, key, "CompletedPercent"), "100");
            EXPECT_EQ(Value(*db, key, "EndDT"), QString::number(DoneOnB));
            // The start A filled: the server held none.
            EXPECT_EQ(Value(*db, key, "StartDT"), Value(*aTask, key, "StartDT"));
        }
        EXPECT_NE(Value(*bTask, key, "StartDT"), "");
    }
}
