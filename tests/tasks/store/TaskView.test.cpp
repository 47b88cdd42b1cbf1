// The task data-manager base: the rows a view shows (checked values,
// neutral folders, derived columns) by a streamed load and by every
// row-by-row fill, the reactions to announcements with their kind-set
// rules, the key index, the before-post coupling, the write-through of a
// grid edit, and the batch commands.
#include "TaskViewFixture.h"

#include "platform/MemDataModel.h"

#include <QCoreApplication>

using namespace TaskViewFixture;

namespace {

constexpr TGTDTypeSet AllKinds = 0x7FE;

class TaskView : public TViewTest {
protected:
    TTestView& Next() { return View(dmNextAction); }
    TTestView& Wbs() { return View(dmProjectWBS); }

    // Counts the UPDATEs of Task rows from now on.
    void CountWrites()
    {
        Db().SQLiteConnection().ExecScript(
            QStringLiteral("CREATE TEMP TABLE Writes(TaskID); "
                           "CREATE TEMP TRIGGER CountWrites AFTER UPDATE ON main.Task "
                           "BEGIN INSERT INTO Writes VALUES (NEW.TaskID); END;"));
    }
    int Writes()
    {
        int n = 0;
        Db().SQLStream(QStringLiteral("SELECT COUNT(*) FROM temp.Writes"), {},
                       [&n](Platform::TSqlStatement& st) { n = int(st.ColumnInt64(0)); });
        return n;
    }
};

qint64 At(int day, int hour, int minute = 0)
{
    return Seconds(QDateTime(QDate(2025, 1, 1).addDays(day), QTime(hour, minute), Qt::UTC));
}

QVariant Date(qint64 seconds)
{
    return SecondsToDateTime(seconds);
}

// The cells that the routine decides, for one stored row, and the same row
// through the streamed load, the query fill, the fill from another model's
// row and the fill from an edit buffer: all four agree to the last cell.
TEST_F(TaskView, EveryPathShowsTheSameCheckedAndDerivedRow)
{
    struct TCase {
        const char* Key;
        QVariantMap Stored;
        int Status, ImageIndex, Deline, Options;
        bool Completed;
        QVariant CalendarStart, CalendarFinish;
    } cases[] = {
        {"folder",
         {{"GTDType", 1}, {"Status", 5}, {"StartDT", At(0, 9)}, {"Context", "@c"}, {"Remark", "r"}, {"InMoney", 3.5}},
         0, 2, 0, 2, false, {}, {}},
        {"late", {{"Status", 2}, {"EndDT", At(-1, 10)}}, 2, 8, 3, 1, false, Date(At(-1, 10)), Date(At(-1, 10))},
        {"cancelled", {{"Status", 6}, {"EndDT", At(-1, 10)}}, 6, 8, 2, 1, false, Date(At(-1, 10)), Date(At(-1, 10))},
        {"soon", {{"ScheduleDT", At(3, 8)}}, 1, 8, 8, 1, false, Date(At(3, 8)), Date(At(3, 8))},
        {"open", {}, 1, 8, 1, 2, false, {}, {}},
        {"today", {{"EndDT", At(0, 18)}}, 1, 8, 4, 1, false, Date(At(0, 18)), Date(At(0, 18))},
        {"startonly", {{"StartDT", At(0, 9)}}, 1, 8, 1, 1, false, Date(At(0, 9)), Date(At(0, 9, 1))},
        {"sameday", {{"StartDT", At(0, 9)}, {"EndDT", At(0, 17)}}, 1, 8, 4, 2, false, Date(At(0, 9)), Date(At(0, 17))},
        {"thirtyhours", {{"StartDT", At(0, 9)}, {"EndDT", At(1, 15)}}, 1, 8, 6, 1, false, Date(At(0, 9)),
         Date(At(1, 15))},
        {"bad", {{"GTDType", 42}, {"Status", 9}, {"CompletedPercent", 150}, {"Quadrant", 7}, {"ProjectType", 0}}, 1, 8,
         1, 2, false, {}, {}},
        {"before1970", {{"StartDT", -5}, {"EndDT", 0}, {"CreateDT", -100}}, 1, 8, 1, 2, false, {}, {}},
        {"done", {{"Status", 5}, {"EndDT", At(-1, 10)}, {"CompletedPercent", 100}}, 5, 8, 2, 1, true,
         Date(At(-1, 10)), Date(At(-1, 10))},
        {"sequence", {{"GTDType", 2}, {"ProjectType", 1}}, 1, 3, 1, 2, false, {}, {}},
        {"parallel", {{"GTDType", 2}, {"ProjectType", 2}}, 1, 4, 1, 2, false, {}, {}},
        {"single", {{"GTDType", 2}, {"ProjectType", 3}}, 1, 5, 1, 2, false, {}, {}},
        {"meeting", {{"GTDType", 3}}, 1, 6, 1, 2, false, {}, {}},
        {"inbox", {{"GTDType", 4}}, 1, 10, 1, 2, false, {}, {}},
        {"await", {{"GTDType", 5}}, 1, 7, 1, 2, false, {}, {}},
        {"delegation", {{"GTDType", 7}}, 1, 9, 1, 2, false, {}, {}},
        {"note", {{"GTDType", 8}}, 1, 11, 1, 2, false, {}, {}},
        {"template", {{"GTDType", 9}}, 1, 9, 1, 2, false, {}, {}},
        {"contact", {{"GTDType", 10}}, 1, 12, 1, 2, false, {}, {}},
        {"nulls",
         {{"Subject", QVariant()}, {"Context", QVariant()}, {"Flagging", QVariant()}, {"OrderIndex", QVariant()},
          {"ParentID", "  "}, {"InMoney", QVariant()}},
         1, 8, 1, 2, false, {}, {}},
        // Damaged or foreign values: a key and texts longer than the
        // original columns, an order index beyond 32 bits, dates as text.
        {"a-key-much-longer-than-thirty-six-characters-{braces}",
         {{"Context", QString(300, QLatin1Char('c'))}, {"OrderIndex", qlonglong(1) << 40},
          {"ScheduleDT", QString::number(At(2, 8))}},
         1, 8, 7, 1, false, Date(At(2, 8)), Date(At(2, 8))},
    };
    for (const TCase& c : cases)
        Seed(QLatin1String(c.Key), c.Stored);

    TTestView streamed(QStringLiteral("s"), AllKinds, nullptr);
    TTestView queried(QStringLiteral("q"), AllKinds, nullptr);
    TTestView copied(QStringLiteral("c"), AllKinds, nullptr);
    streamed.SetProjectSubject(true);
    queried.SetProjectSubject(true);
    copied.SetProjectSubject(true);
    streamed.LoadWhere(true, QStringLiteral("1 = 1"));
    queried.LoadByQuery(true);
    copied.CreateMemData(false);
    copied.SyncUpdateTaskBase(&queried);

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        const QString key = QLatin1String(c.Key);
        EXPECT_EQ(streamed.Cell(true, key, "Status").toInt(), c.Status);
        EXPECT_EQ(streamed.Cell(true, key, "Completed").toBool(), c.Completed);
        EXPECT_EQ(streamed.Cell(true, key, "ImageIndex").toInt(), c.ImageIndex);
        EXPECT_EQ(streamed.Cell(true, key, "Deline").toInt(), c.Deline);
        EXPECT_EQ(streamed.Cell(true, key, "Options").toInt(), c.Options);
        EXPECT_EQ(streamed.Cell(true, key, "EventType").toInt(), 0);
        EXPECT_EQ(streamed.Cell(true, key, "CalendarStartDT"), c.CalendarStart);
        EXPECT_EQ(streamed.Cell(true, key, "CalendarFinishDT"), c.CalendarFinish);
        EXPECT_EQ(streamed.Cell(true, key, "ProjectSubject").toString(), QStringLiteral("cloud:") + CloudRootID);
        EXPECT_EQ(streamed.Row(true, key).toStdString(), queried.Row(true, key).toStdString());
        EXPECT_EQ(streamed.Row(true, key).toStdString(), copied.Row(true, key).toStdString());

        // An edit buffer read from the database and announced shows the
        // row exactly as it was.
        TFormMgrTaskEdit edit;
        ASSERT_TRUE(edit.GetTaskEdit(true, key));
        copied.UpdateTask(&edit);
        EXPECT_EQ(streamed.Row(true, key).toStdString(), copied.Row(true, key).toStdString());
    }

    // The statement's order is the dataset's order.
    QStringList order;
    for (int slot = streamed.MemData()->FirstSlot(); slot != TMemData::NoSlot;
         slot = streamed.MemData()->NextSlot(slot))
        order << streamed.MemData()->SlotValue(slot, streamed.FTaskID->Index()).toString();
    QStringList sorted = order;
    sorted.sort();
    EXPECT_EQ(order, sorted);

    const auto cell = [&](const char* key, const char* column) { return streamed.Cell(true, key, column); };
    const char* longKey = "a-key-much-longer-than-thirty-six-characters-{braces}";
    EXPECT_EQ(cell(longKey, "Context").toString().size(), 300) << "nothing is cut";
    EXPECT_EQ(cell(longKey, "OrderIndex").toLongLong(), 0) << "beyond 32 bits: read as 0, like NULL";
    TFormMgrTaskEdit fromView;
    fromView.GetTaskEdit(&streamed, efsEdit);
    ASSERT_TRUE(streamed.LocateTask(true, longKey));
    fromView.GetTaskEdit(&streamed, efsEdit);
    EXPECT_EQ(fromView.FTaskID->AsString(), QStringLiteral("a-key-much-longer-than-thirty-six-characters-braces"))
        << "a buffer drops the braces of a key";
    // A folder shows no task details.
    EXPECT_EQ(cell("folder", "StartDT"), QVariant());
    EXPECT_EQ(cell("folder", "Context").toString(), QString());
    EXPECT_EQ(cell("folder", "InMoney").toDouble(), 0.0);
    EXPECT_EQ(cell("folder", "Remark").toString(), QString());
    // Coded values out of range read as their defaults.
    EXPECT_EQ(cell("bad", "GTDType").toInt(), 6);
    EXPECT_EQ(cell("bad", "CompletedPercent").toInt(), 0);
    EXPECT_EQ(cell("bad", "Quadrant").toInt(), 0);
    EXPECT_EQ(cell("bad", "ProjectType").toInt(), 2);
    // Dates not after 1970 are no dates.
    EXPECT_EQ(cell("before1970", "StartDT"), QVariant());
    EXPECT_EQ(cell("before1970", "CreateDT"), QVariant());
    // NULL reads as empty, a blank parent as the account root; amounts stay
    // empty.
    EXPECT_EQ(cell("nulls", "Subject"), QVariant(QString()));
    EXPECT_EQ(cell("nulls", "Flagging"), QVariant(false));
    EXPECT_EQ(cell("nulls", "OrderIndex").toLongLong(), 0);
    EXPECT_EQ(cell("nulls", "ParentID").toString(), CloudRootID);
    EXPECT_EQ(cell("nulls", "InMoney"), QVariant());
}

// A load makes the view columns in memory from the stored ones; each row
// shows exactly what the rule statement (the SQL function and its column
// expressions) shows for it, also for values of storage classes no
// program writes: texts and blobs in number columns, reals as dates and
// codes, blobs and blanks as parents and texts.
TEST_F(TaskView, ALoadShowsEveryRowAsTheRuleStatementDoes)
{
    const QVariantMap cases[] = {
        {{"StartDT", At(0, 9)}, {"EndDT", At(1, 15)}, {"InMoney", 2.5}, {"OutMoney", 3}, {"ParentID", "P1"}},
        {{"GTDType", "meeting"}, {"ProjectType", " 2"}},
        {{"Status", 2.5}, {"CompletedPercent", 40.25}, {"Quadrant", QByteArray("\x02", 1)}},
        {{"StartDT", 1.7e9 + 0.5}, {"EndDT", QStringLiteral("soon")}, {"RemindDT", QByteArray("d")}},
        {{"Flagging", "yes"}, {"RemindCheck", 0.5}, {"ClientModify", QByteArray("\x01", 1)}},
        {{"ParentID", QByteArray("P1")}, {"Subject", QByteArray("bytes")}, {"Context", 12}},
        {{"ParentID", 42}, {"Tag", 1.5}},
        {{"ParentID", " \t"}, {"Remark", QVariant()}},
        {{"ParentID", QVariant()}, {"TaskID", QByteArray("blob key")}},
        {{"InMoney", "12.5 yuan"}, {"OutMoney", QByteArray("\x03", 1)}},
        {{"OrderIndex", 3.75}, {"EstimatedTime", "long"}, {"PreRemindMinute", qlonglong(1) << 40}},
        {{"GTDType", 1}, {"Context", QByteArray("c")}, {"InMoney", "x"}, {"StartDT", "later"}},
        {{"GTDType", 2.0}, {"ProjectType", 1}, {"CreateDT", -5.5}, {"UpdateDT", "1700000000"}},
    };
    int n = 0;
    for (const QVariantMap& values : cases)
        Seed(QStringLiteral("K%1").arg(n++, 2, 10, QLatin1Char('0')), values);

    for (const bool subject : {false, true}) {
        SCOPED_TRACE(subject ? "with the empty project subject" : "without a project subject");
        TTestView loaded(QStringLiteral("l"), AllKinds, nullptr);
        loaded.SetProjectSubject(subject);
        loaded.LoadWhere(true, QStringLiteral("1 = 1"));

        TTestView reference(QStringLiteral("r"), AllKinds, nullptr);
        reference.CreateMemData(false);
        TaskRules::RegisterFunctions(Db());
        Platform::TSqlStatement statement = Db().Prepare(TaskRules::SelectStatement(
            QStringLiteral("Task"), QStringLiteral(" FROM Task ORDER BY Task.TaskID"),
            subject ? TaskRules::pscEmpty : TaskRules::pscNull));
        statement.Bind(QStringLiteral(":TaskViewAccount"), 1);
        statement.Bind(QStringLiteral(":TaskViewRoot"), AccountRootID(true));
        statement.Bind(QStringLiteral(":TaskViewToday"), TaskRules::TodayDay());
        reference.MemData()->LoadFromStatement(statement);

        const TMemData& a = *loaded.MemData();
        const TMemData& b = *reference.MemData();
        ASSERT_EQ(a.RecordCount(), n);
        ASSERT_EQ(b.RecordCount(), n);
        for (int row = 0; row < n; ++row) {
            for (int field = 0; field < a.FieldCount(); ++field) {
                if (subject && a.Fields()[size_t(field)]->FieldName() == QLatin1String("ProjectSubject"))
                    continue;  // taken from the project cache after the load
                const QVariant x = a.ValueAt(row, field);
                const QVariant y = b.ValueAt(row, field);
                EXPECT_EQ(x.isValid(), y.isValid()) << "row " << row << " " << a.Fields()[size_t(field)]->FieldName().toStdString();
                EXPECT_EQ(x, y) << "row " << row << " " << a.Fields()[size_t(field)]->FieldName().toStdString();
            }
        }
    }
}

TEST_F(TaskView, BothAccountsLiveInOneViewUnderTheirOwnKeys)
{
    Seed(QStringLiteral("SAME"), {{"Subject", "cloud row"}}, true);
    Seed(QStringLiteral("SAME"), {{"Subject", "local row"}}, false);
    TTestView& next = Next();
    next.Load(true);
    next.AppendTaskStatement(false, QStringLiteral(" FROM Task"));
    EXPECT_EQ(next.MemData()->RecordCount(), 2);
    EXPECT_EQ(next.Cell(true, "SAME", "Subject").toString(), QStringLiteral("cloud row"));
    EXPECT_EQ(next.Cell(false, "SAME", "Subject").toString(), QStringLiteral("local row"));
    EXPECT_EQ(next.Cell(false, "SAME", "ParentID").toString(), LocalRootID);
    EXPECT_EQ(TDataMgrTaskBase::GetHashKey(true, "K"), QStringLiteral("1-K"));
    EXPECT_EQ(TDataMgrTaskBase::GetHashKey(false, "K"), QStringLiteral("0-K"));
    ASSERT_TRUE(next.LocateTask(false, "SAME"));
    EXPECT_EQ(next.FSubject->AsString(), QStringLiteral("local row"));
    EXPECT_FALSE(next.LocateTask(true, "same")) << "keys compare exactly";
    QString subject = QStringLiteral("x");
    EXPECT_FALSE(next.GetSubject(true, "NOPE", subject));
    EXPECT_TRUE(subject.isEmpty());
}

// The completion and status coupling of a posted row (a grid edit), with
// the derived columns following.
TEST_F(TaskView, TickingAndUntickingCompletedCouplesStatusDatesAndPercent)
{
    Seed(QStringLiteral("T"));
    TTestView& next = Next();
    next.Load(true);
    next.AttachBeforePost(true);
    TMemData& data = *next.MemData();
    const TBookmark row = next.BookmarkOfTask(true, "T");

    ASSERT_TRUE(data.PostValue(row, next.FCompleted->Index(), true));
    EXPECT_EQ(next.Cell(true, "T", "Status").toInt(), 5);
    EXPECT_EQ(next.Cell(true, "T", "CompletedPercent").toInt(), 100);
    EXPECT_EQ(next.Cell(true, "T", "StartDT"), QVariant(Now));
    EXPECT_EQ(next.Cell(true, "T", "EndDT"), QVariant(Now));
    EXPECT_EQ(next.Cell(true, "T", "Deline").toInt(), 2);

    // The untick gives back what the tick filled: the row had not begun and
    // had no dates.
    Clock.Set(Now.addSecs(3600));
    ASSERT_TRUE(data.PostValue(row, next.FCompleted->Index(), false));
    EXPECT_EQ(next.Cell(true, "T", "Status").toInt(), 1);
    EXPECT_EQ(next.Cell(true, "T", "CompletedPercent").toInt(), 0);
    EXPECT_TRUE(next.Cell(true, "T", "StartDT").isNull());
    EXPECT_TRUE(next.Cell(true, "T", "EndDT").isNull());
    EXPECT_EQ(next.Cell(true, "T", "Deline").toInt(), 1);

    // A status typed in: doing keeps the percentage between 1 and 99, done
    // ticks the box.
    ASSERT_TRUE(data.PostValue(row, next.FCompletedPercent->Index(), 0));
    ASSERT_TRUE(data.PostValue(row, next.FStatus->Index(), 1));
    ASSERT_TRUE(data.PostValue(row, next.FStatus->Index(), 2));
    EXPECT_EQ(next.Cell(true, "T", "CompletedPercent").toInt(), 1);
    ASSERT_TRUE(data.PostValue(row, next.FStatus->Index(), 5));
    EXPECT_EQ(next.Cell(true, "T", "CompletedPercent").toInt(), 100);
    EXPECT_EQ(next.Cell(true, "T", "Completed").toBool(), true);

    EXPECT_EQ(Stored("T", "Status"), QStringLiteral("1")) << "a view without write-through writes nothing";
}

// SyncUpdateTask with its kind-set rules, on the next-action view (kinds
// 3, 5, 6, 7, 10).
TEST_F(TaskView, ASavedTaskReachesTheViewsWhoseKindsHoldIt)
{
    Seed(QStringLiteral("HELD"));
    Seed(QStringLiteral("NOTE"), {{"GTDType", 8}});
    TTestView& next = Next();
    next.Load(true);
    Seed(QStringLiteral("LATER"));
    Center->DataMgr<TTestView>(dmInbox)->SetKinds(GTDTypesInbox); // never loaded: closed

    struct TCase {
        const char* Name;
        std::function<void()> Act;
        const char* Key;
        QVariant Subject; // in the next-action view afterwards
    } cases[] = {
        {"edit of a held row", [&] { SaveChanged("HELD", [](auto& e) { e.FSubject->SetAsString("edited"); }); },
         "HELD", "edited"},
        {"edit of a row the view does not hold",
         [&] { SaveChanged("LATER", [](auto& e) { e.FSubject->SetAsString("x"); }); }, "LATER", "<absent>"},
        {"new record",
         [&] {
             TFormMgrTaskEdit e;
             e.NewTaskEdit(true, gtdTask, pjtParallel, CloudRootID, 1);
             e.EditCache();
             e.FTaskID->SetAsString("NEW");
             e.FSubject->SetAsString("fresh");
             e.PostCache();
             e.SaveTaskEdit(nullptr);
         },
         "NEW", "fresh"},
        {"a new kind outside the set leaves the row as it was",
         [&] {
             SaveChanged("HELD", [](auto& e) {
                 e.FGTDType->SetAsInteger(gtdNotandum);
                 e.FSubject->SetAsString("now a note");
             });
         },
         "HELD", "edited"},
        {"a row of a kind outside the set",
         [&] { SaveChanged("NOTE", [](auto& e) { e.FSubject->SetAsString("y"); }); }, "NOTE", "<absent>"},
        {"a deleted row is not applied",
         [&] {
             SaveChanged("NEW", [](auto& e) {
                 e.FDeleteFlag->SetAsInteger(1);
                 e.FSubject->SetAsString("binned");
             });
         },
         "NEW", "fresh"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Act();
        EXPECT_EQ(next.Cell(true, c.Key, "Subject").toString(), c.Subject.toString());
    }
    // The key index found the new row; the work-breakdown view (never
    // loaded) heard every change and ignored it.
    EXPECT_TRUE(next.LocateTask(true, "NEW"));
    EXPECT_FALSE(Wbs().MemData()->Active());
}

TEST_F(TaskView, ABatchUpdatesHeldRowsWhateverTheirKindAndAddsOnlyRowsOfItsKinds)
{
    Seed(QStringLiteral("HELD"));
    TTestView& next = Next();
    next.Load(true);
    Db().SQLExce(QStringLiteral("UPDATE Task SET GTDType = 8, Subject = 'note now' WHERE TaskID = 'HELD'"));
    Seed(QStringLiteral("NEWTASK"));
    Seed(QStringLiteral("NEWNOTE"), {{"GTDType", 8}});

    TDataMgrTaskBase batch;
    TSQLiteTask task(&Db());
    task.LoadAllTask();
    batch.AppendSQLiteTask(task, CloudRootID, true);
    TakeLog();
    Center->NotifySyncUpdateTaskBase(nullptr, &batch);

    EXPECT_EQ(next.Cell(true, "HELD", "Subject").toString(), QStringLiteral("note now"));
    EXPECT_EQ(next.Cell(true, "HELD", "GTDType").toInt(), 8);
    EXPECT_EQ(next.Cell(true, "HELD", "ImageIndex").toInt(), 11);
    EXPECT_TRUE(next.HoldsTask(true, "NEWTASK"));
    EXPECT_FALSE(next.HoldsTask(true, "NEWNOTE"));
}

TEST_F(TaskView, ADragListStartingWithAKindTheViewExcludesChangesNothing)
{
    Seed(QStringLiteral("P"), {{"GTDType", 2}});
    Seed(QStringLiteral("T1"), {{"OrderIndex", 1}});
    Seed(QStringLiteral("T2"), {{"OrderIndex", 2}});
    TTestView& next = Next();
    next.Load(true);

    const auto entry = [](const char* key, TGTDType kind, int order) {
        TDragTask t;
        t.TaskID = QLatin1String(key);
        t.GTDType = kind;
        t.ParentID = QStringLiteral("P");
        t.OrderIndex = order;
        t.CloudAccount = true;
        return t;
    };
    TDragTaskList noteFirst;
    noteFirst.Add(entry("N", gtdNotandum, 1));
    noteFirst.Add(entry("T1", gtdTask, 2));
    next.SyncUpdateMoveToAddChild(true, "P", noteFirst);
    EXPECT_EQ(next.Cell(true, "T1", "ParentID").toString(), CloudRootID);
    EXPECT_EQ(next.Cell(true, "T1", "OrderIndex").toInt(), 1);

    // Effect list first, then the dragged rows with their final places.
    TDragTaskList drag;
    drag.Add(entry("T2", gtdTask, 7));
    TDragTaskList effect;
    effect.Add(entry("T1", gtdTask, 9));
    effect.Add(entry("T2", gtdTask, 8));
    next.SyncUpdateMoveToInsertBefore(true, "P", drag, effect);
    EXPECT_EQ(next.Cell(true, "T1", "OrderIndex").toInt(), 9);
    EXPECT_EQ(next.Cell(true, "T2", "OrderIndex").toInt(), 7);
    EXPECT_EQ(next.Cell(true, "T2", "ParentID").toString(), QStringLiteral("P"));

    // A blank parent is the account's top level.
    TDragTaskList top;
    top.Add(entry("T1", gtdTask, 3));
    top.GetItem(0).ParentID.clear();
    next.SyncUpdateMoveToAddChild(true, "", top);
    EXPECT_EQ(next.Cell(true, "T1", "ParentID").toString(), CloudRootID);
}

TEST_F(TaskView, DeletedRowsLeaveWithTheirKeysAndARestoredChildComesBack)
{
    Seed(QStringLiteral("P"), {{"GTDType", 2}});
    Seed(QStringLiteral("C1"), {{"ParentID", "P"}});
    Seed(QStringLiteral("C2"), {{"ParentID", "P"}, {"OrderIndex", 2}});
    Seed(QStringLiteral("OTHER"));
    TTestView& wbs = Wbs();
    wbs.Load(true);
    ASSERT_TRUE(wbs.LocateTask(true, "OTHER"));

    QStringList deleted;
    TFormMgrTaskEdit::DeleteTaskEdit(true, "P", deleted, nullptr);
    EXPECT_EQ(deleted, (QStringList{"P", "C1", "C2"}));
    EXPECT_EQ(wbs.HeldKeys(), QStringList{"OTHER"});
    for (const char* key : {"P", "C1", "C2"})
        EXPECT_EQ(wbs.MemData()->CountOfKey(TDataMgrTaskBase::GetHashKey(true, key)), 0) << key;
    EXPECT_EQ(wbs.FTaskID->AsString(), QStringLiteral("OTHER")) << "the reaction puts the cursor back";

    TFormMgrTaskEdit::RestoreTaskEdit(true, "C2");
    EXPECT_EQ(wbs.HeldKeys(), (QStringList{"C2", "OTHER", "P"}));
    ASSERT_TRUE(wbs.LocateTask(true, "C2"));
    EXPECT_EQ(wbs.FParentID->AsString(), QStringLiteral("P"));
    EXPECT_EQ(wbs.MemData()->CountOfKey(TDataMgrTaskBase::GetHashKey(true, "C2")), 1);
}

// A view that writes posted rows through hears a change announced by
// someone else: it shows the change and writes nothing.
TEST_F(TaskView, AReactionNeverWritesTheDatabase)
{
    Seed(QStringLiteral("T"));
    Seed(QStringLiteral("P"), {{"GTDType", 2}});
    Seed(QStringLiteral("C"), {{"ParentID", "P"}});
    TTestView& next = Next();
    next.Load(true);
    next.SetWriteThrough(true);
    Wbs().Load(true);
    CountWrites();
    TakeLog();

    SaveChanged("T", [](auto& e) { e.FSubject->SetAsString("from an editor"); });
    EXPECT_EQ(next.Cell(true, "T", "Subject").toString(), QStringLiteral("from an editor"));
    EXPECT_EQ(Writes(), 1);
    EXPECT_EQ(TakeLog().filter(QStringLiteral("wbs SyncUpdateTask")).size(), 1) << "announced once";

    Wbs().SetStatus(true, {QStringLiteral("P")}, tstCompleted);
    EXPECT_EQ(next.Cell(true, "C", "Status").toInt(), 5);
    // Each of the command's own two rows written twice: the status the
    // user set, then the dates it fills as the program's.
    EXPECT_EQ(Writes(), 5) << "the command's own two rows";
    EXPECT_EQ(TakeLog().filter(QStringLiteral("wbs SyncUpdateTaskBase")).size(), 1);

    TDragTaskList drag;
    TDragTask& t = drag.Add();
    t.TaskID = QStringLiteral("T");
    t.GTDType = gtdTask;
    t.ParentID = QStringLiteral("P");
    t.OrderIndex = 5;
    t.CloudAccount = true;
    Center->NotifySyncUpdateMoveToAddChild(nullptr, true, "P", drag);
    EXPECT_EQ(next.Cell(true, "T", "OrderIndex").toInt(), 5);
    EXPECT_EQ(Writes(), 5);
}

// A grid edit through the item model: written, announced to the others; a
// write that fails leaves the row, the database and the others as they were.
TEST_F(TaskView, AGridEditIsWrittenThroughOrNotAtAll)
{
    Seed(QStringLiteral("T"));
    Seed(QStringLiteral("U"));
    TTestView& next = Next();
    next.Load(true);
    next.SetWriteThrough(true);
    Wbs().Load(true);
    TMemDataModel model(next.MemData());
    model.sort(model.ColumnOfField("Subject"));
    const auto subjectOf = [&](const char* key) {
        return model.IndexOfBookmark(next.BookmarkOfTask(true, key), model.ColumnOfField("Subject"));
    };

    ASSERT_TRUE(model.setData(subjectOf("T"), QStringLiteral("renamed")));
    EXPECT_EQ(Stored("T", "Subject"), QStringLiteral("renamed"));
    EXPECT_EQ(Stored("T", "ClientModify"), QStringLiteral("1"));
    EXPECT_EQ(Wbs().Cell(true, "T", "Subject").toString(), QStringLiteral("renamed"));
    EXPECT_TRUE(Center->ClientDataChange());

    FailUpdateOf(QStringLiteral("U"));
    const QString before = Snapshot();
    const QString viewRow = next.Row(true, "U");
    TakeLog();
    EXPECT_FALSE(model.setData(subjectOf("U"), QStringLiteral("lost")));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(next.Row(true, "U"), viewRow);
    EXPECT_EQ(Wbs().Cell(true, "U", "Subject").toString(), QStringLiteral("U"));
    EXPECT_TRUE(TakeLog().isEmpty());
    EXPECT_EQ(model.data(subjectOf("U")).toString(), QStringLiteral("U"));
}

// Completing a row in a write-through grid cascades to its sub-tree, whose
// batch is announced to every view, this one included, while this one is
// still posting: it applies the batch once the post is over.
TEST_F(TaskView, ACascadeHeardWhilePostingIsAppliedAfterThePost)
{
    Seed(QStringLiteral("A"));
    Seed(QStringLiteral("B"), {{"ParentID", "A"}});
    Seed(QStringLiteral("C"), {{"ParentID", "B"}});
    TTestView& next = Next();
    next.Load(true);
    next.SetWriteThrough(true);
    Wbs().Load(true);

    ASSERT_TRUE(next.MemData()->PostValue(next.BookmarkOfTask(true, "A"), next.FCompleted->Index(), true));
    EXPECT_EQ(Stored("C", "Status"), QStringLiteral("5"));
    EXPECT_EQ(Wbs().Cell(true, "C", "Status").toInt(), 5);
    EXPECT_EQ(next.Cell(true, "A", "Status").toInt(), 5);
    EXPECT_EQ(next.Cell(true, "B", "Status").toInt(), 1) << "not yet: the view was posting";
    QCoreApplication::processEvents();
    EXPECT_EQ(next.Cell(true, "B", "Status").toInt(), 5);
    EXPECT_EQ(next.Cell(true, "C", "Completed").toBool(), true);

    // A change heard while the view's owner holds a row in edit neither
    // posts nor drops that edit; it is applied once the edit is over.
    ASSERT_TRUE(next.LocateTask(true, "A"));
    next.MemData()->Edit();
    next.FSubject->SetAsString(QStringLiteral("typing"));
    Db().SQLExce(QStringLiteral("UPDATE Task SET Subject = 'elsewhere' WHERE TaskID = 'B'"));
    TDataMgrTaskBase batch;
    TSQLiteTask task(&Db());
    task.LoadTask(QStringLiteral("B"));
    batch.AppendSQLiteTask(task, CloudRootID, true);
    next.SyncUpdateTaskBase(&batch);
    EXPECT_EQ(next.MemData()->State(), dsEdit);
    EXPECT_EQ(next.FSubject->AsString(), QStringLiteral("typing"));
    EXPECT_EQ(next.Cell(true, "B", "Subject").toString(), QStringLiteral("B"));
    next.MemData()->Cancel();
    next.Flush();
    EXPECT_EQ(next.Cell(true, "B", "Subject").toString(), QStringLiteral("elsewhere"));
    EXPECT_EQ(next.Cell(true, "A", "Subject").toString(), QStringLiteral("A"));
}

TEST_F(TaskView, BatchCommandsWriteOnceAndTellEveryViewIncludingTheirOwn)
{
    Seed(QStringLiteral("A"));
    Seed(QStringLiteral("B"), {{"ParentID", "A"}});
    Seed(QStringLiteral("F"), {{"GTDType", 1}});
    Seed(QStringLiteral("M"), {{"GTDType", 3}, {"ParentID", "F"}});
    TTestView& next = Next();
    TTestView& folder = View(dmFolderProject);
    next.Load(true);
    folder.Load(true);
    Wbs().Load(true);
    TakeLog();

    next.SetQuadrant(true, {}, qudImportPressing);
    next.SetStatus(true, {}, tstCompleted);
    EXPECT_TRUE(TakeLog().isEmpty()) << "an empty list does nothing";

    next.SetQuadrant(true, {QStringLiteral("B"), QStringLiteral("A")}, qudImportPressing);
    EXPECT_EQ(next.Cell(true, "A", "Quadrant").toInt(), 1);
    EXPECT_EQ(Stored("B", "Quadrant"), QStringLiteral("1"));
    const QStringList log = TakeLog();
    EXPECT_TRUE(log.contains(QStringLiteral("next SyncUpdateTaskBase B,A")));

    // The task becomes a project: the next-action view keeps its row (now
    // of a kind it does not add) and shows the new kind; the folder view
    // adds it.
    next.TaskToProject(true, "B");
    EXPECT_EQ(next.Cell(true, "B", "GTDType").toInt(), 2);
    EXPECT_EQ(next.Cell(true, "A", "GTDType").toInt(), 2) << "its task ancestor too";
    EXPECT_TRUE(folder.HoldsTask(true, "B"));

    // A meeting turned into a project by the folder view alone: its
    // write-through stores it and tells the others.
    folder.SetWriteThrough(true);
    folder.MeetingToProject(true, "M");
    EXPECT_EQ(Stored("M", "GTDType"), QStringLiteral("2"));
    EXPECT_EQ(folder.Cell(true, "M", "ImageIndex").toInt(), 4);
    EXPECT_EQ(Wbs().Cell(true, "M", "GTDType").toInt(), 2);
    EXPECT_EQ(next.Cell(true, "M", "GTDType").toInt(), 3) << "a saved row whose kind left the set stays";
    FailUpdateOf(QStringLiteral("M"));
    EXPECT_THROW(folder.ProjectToMeeting(true, "M"), std::exception);
    EXPECT_EQ(folder.Cell(true, "M", "GTDType").toInt(), 2);
    EXPECT_EQ(folder.MemData()->State(), dsBrowse);
}

TEST_F(TaskView, ProjectSubjectComesFromTheProjectCacheOnEveryPath)
{
    Seed(QStringLiteral("P"), {{"GTDType", 2}});
    Seed(QStringLiteral("T"), {{"ParentID", "P"}});
    Seed(QStringLiteral("L"), {}, false);
    TTestView& next = Next();
    next.SetProjectSubject(true);
    next.Load(true);
    next.AppendTaskStatement(false, QStringLiteral(" FROM Task"));
    EXPECT_EQ(next.Cell(true, "T", "ProjectSubject").toString(), QStringLiteral("cloud:P"));
    EXPECT_EQ(next.Cell(false, "L", "ProjectSubject").toString(), QStringLiteral("local:") + LocalRootID);

    TDragTaskList drag;
    TDragTask& t = drag.Add();
    t.TaskID = QStringLiteral("T");
    t.GTDType = gtdTask;
    t.ParentID = QStringLiteral("Q");
    t.CloudAccount = true;
    next.SyncUpdateMoveToAddChild(true, "Q", drag);
    EXPECT_EQ(next.Cell(true, "T", "ProjectSubject").toString(), QStringLiteral("cloud:Q"));
    EXPECT_EQ(Wbs().Cell(true, "T", "ProjectSubject"), QStringLiteral("<absent>"));
}

} // namespace
