// Random commands and changes around the next-action list and the notes
// grid, on both accounts: after every step the model holds what a fresh
// load with the same parameters holds, and the grid shows every held row.
#include "NextActionFixture.h"

#include "tasks/ui/Frame.NextActionContext.h"
#include "tasks/ui/Frame.NextActionQuadrant.h"

#include "MemDataRows.h"

#include <QAction>
#include <QRandomGenerator>

using namespace NextActionFixture;

namespace {

// Every held row as "account|key|kind|context|quadrant|status", sorted.
QString Rows(const TDataMgrTaskBase& model)
{
    // Subject is compared as well. A field missing from this list is not compared, so a new field
    // that the model must keep in step has to be added here.
    return TestSupport::HeldRows(*model.MemData(), {"CloudAccount", "TaskID", "GTDType", "Context", "Quadrant", "Status", "Subject"});
}

// Counts the shown rows from the text ShownKeysOf returns, where one space parts the keys: "c:A
// c:B" has one space and so two rows. This holds as long as no seeded key contains a space.
int ShownCount(const TFamTaskGrid& grid)
{
    const QString keys = NextActionFixture::ShownKeysOf(grid);
    // Empty text needs its own case, because no spaces plus one would report a row that is not
    // there.
    return keys.isEmpty() ? 0 : int(keys.count(' ')) + 1;
}

// Reaches the same rows by two ways: Apply drives the frame as a user would, Fresh calls the
// matching loader directly, and both read one TLoad. A new kind of node or view needs its branch
// in both, or the two sides load different things.
class NextActionProperty : public TNextActionTest {
protected:
    // Fills both accounts alike with a folder, a project in it and 18 records whose fields cycle
    // at different lengths. Record 7 of the cloud account is "c7", a delegation (7 % 6 = 1) in
    // folder "cF" with context " ", quadrant 3, status 2, subject "find" and a start three days
    // back (7 % 7 - 3).
    void SeedWorld()
    {
        // Null, empty and a single blank are distinct stored values with nothing to read in them,
        // so the loads by context meet all three.
        const QVariant contexts[] = {QVariant(), "", " ", "Work", "Home"};
        const QVariant quadrants[] = {QVariant(), 0, 1, 3};
        const int kinds[] = {gtdTask, gtdDelegation, gtdMeeting, gtdAwait, gtdNotandum, gtdConnectList};
        for (bool cloud : {true, false}) {
            // RandomLoad and EditElsewhere build their keys from the same letter. If the scheme
            // changes only here, GetTaskEdit finds no record and those steps change nothing
            // without a failure.
            const QString a = cloud ? "c" : "l";
            SeedKind(a + "F", gtdFolder, {}, {}, cloud);
            SeedKind(a + "P", gtdProject, a + "F", {}, cloud);
            for (int i = 0; i < 18; ++i) {
                const QString parent = i % 3 == 0 ? QString() : (i % 3 == 1 ? a + "F" : a + "P");
                SeedKind(a + QString::number(i), kinds[i % 6], parent,
                         {{"Context", contexts[i % 5]},
                          {"Quadrant", quadrants[i % 4]},
                          {"Status", 1 + i % 6},
                          {"Subject", i % 2 ? "find" : "x"},
                          {"StartDT", Seconds(DayAt(i % 7 - 3))}},
                         cloud);
            }
        }
        Folders().LoadFolderProject(true);
    }

    // The fresh load of the same parameters.
    enum TNodeKind { nkRoot, nkFolder, nkContext, nkQuadrant, nkFind };
    // Key counts only for nkFolder, Context only for nkContext and Quadrant only for nkQuadrant.
    // The defaults describe the active rows of the whole cloud account.
    struct TLoad {
        TNodeKind Kind = nkRoot;
        bool Cloud = true;
        QString Key;
        QString Context;
        int Quadrant = 0;
        TDataViewType View = dvtActive;
    };

    // The view and the range go in before the node, so that the node change, which loads the rows,
    // already finds them set.
    void Apply(TFamNextAction& frame, const TLoad& load)
    {
        frame.SetDataViewType(load.View);
        frame.SetTimeRoundBegin(DayAt(-1));
        // The range must equal b and e in Fresh, or the steps with dvtTimeRound compare two
        // different periods.
        frame.SetTimeRoundEnd(DayAt(1, 23, 59, 59));
        switch (load.Kind) {
        case nkRoot: frame.tvFolderChange(NodeOf(load.Cloud, {})); break;
        case nkFolder: frame.tvFolderChange(NodeOf(load.Cloud, load.Key)); break;
        case nkContext: {
            TContextNodeData node;
            node.ContextTreeType = cttContext;
            node.Context = load.Context;
            node.CloudAccount = load.Cloud;
            frame.ContextTreeViewChange(node);
            break;
        }
        case nkQuadrant: {
            TQuadrantNodeData node;
            node.NodeKind = TQuadrantNodeData::QuadrantNode;
            node.Quadrant = load.Quadrant;
            node.CloudAccount = load.Cloud;
            frame.QuadrantTreeViewChange(node);
            break;
        }
        // The search gets only its text; the account and the view of the load play no part, in
        // Fresh either. SeedWorld gives this word to the odd-numbered records of both accounts.
        case nkFind: frame.Find(QStringLiteral("find")); break;
        }
    }

    void Fresh(TDataMgrNextAction& m, const TLoad& l)
    {
        // A view with a status set loads by that set. Without one, dvtAll loads with no condition
        // and the remaining case loads by the range from b to e; every branch below tests in this
        // order.
        const std::optional<TProjectTaskStatusSet> set = DataViewStatusSet(l.View);
        const QDateTime b = DayAt(-1), e = DayAt(1, 23, 59, 59);
        const bool all = l.View == dvtAll;
        switch (l.Kind) {
        case nkRoot:
            set ? m.LoadTask(l.Cloud, *set) : all ? m.LoadTask(l.Cloud) : m.LoadTask(l.Cloud, b, e);
            break;
        case nkFolder:
            set ? m.LoadTask(l.Cloud, l.Key, *set) : all ? m.LoadTask(l.Cloud, l.Key) : m.LoadTask(l.Cloud, l.Key, b, e);
            break;
        case nkContext:
            set   ? m.LoadTaskByContext(l.Cloud, l.Context, *set)
            : all ? m.LoadTaskByContext(l.Cloud, l.Context)
                  : m.LoadTaskByContext(l.Cloud, l.Context, b, e);
            break;
        case nkQuadrant:
            set   ? m.LoadTaskByQuadrant(l.Cloud, l.Quadrant, *set)
            : all ? m.LoadTaskByQuadrant(l.Cloud, l.Quadrant)
                  : m.LoadTaskByQuadrant(l.Cloud, l.Quadrant, b, e);
            break;
        case nkFind: m.FindTask(QStringLiteral("find")); break;
        }
    }

    // Draws every field even when the chosen kind ignores it, so each call takes the same number
    // of random values.
    TLoad RandomLoad()
    {
        TLoad l;
        l.Kind = TNodeKind(Random.bounded(5));
        l.Cloud = Random.bounded(2) == 0;
        const QString a = l.Cloud ? "c" : "l";
        l.Key = Random.bounded(2) ? a + "F" : a + "P";
        // No record ever gets the context "Nobody", which makes an empty list one of the cases.
        const QString contexts[] = {"", " ", "Work", "Home", "Nobody"};
        l.Context = contexts[Random.bounded(5)];
        l.Quadrant = int(Random.bounded(5));
        const TDataViewType views[] = {dvtActive, dvtCompleted, dvtAll, dvtTimeRound};
        l.View = views[Random.bounded(4)];
        return l;
    }

    // Reads the keys from the model's slots rather than from the visible rows. Cloud keys stay
    // bare and local ones get a prefix, "c3" and "l:l3", which is the form SelectKeys takes.
    QStringList HeldKeys(const TFamTaskGrid& grid)
    {
        QStringList keys;
        const TMemData* data = grid.MemData();
        if (!data)
            return keys;
        for (int slot = data->FirstSlot(); slot != TMemData::NoSlot; slot = data->NextSlot(slot)) {
            const auto row = grid.RowOfSlot(slot);
            keys << (row->CloudAccount ? QString() : QStringLiteral("l:")) + row->TaskID;
        }
        return keys;
    }

    // A change made in an editor elsewhere: context, quadrant or status.
    void EditElsewhere(bool cloud, const QString& key)
    {
        TFormMgrTaskEdit edit;
        // Earlier steps may have deleted the record. The edit is then skipped, and the step still
        // compares both sides.
        if (!edit.GetTaskEdit(cloud, key))
            return;
        edit.EditCache();
        const QVariant contexts[] = {QVariant(), "", "  ", "Work", "Home"};
        switch (Random.bounded(3)) {
        case 0: edit.MemData()->FieldByName("Context")->SetValue(contexts[Random.bounded(5)]); break;
        case 1: edit.MemData()->FieldByName("Quadrant")->SetValue(int(Random.bounded(5))); break;
        default: edit.MemData()->FieldByName("Status")->SetValue(1 + int(Random.bounded(6))); break;
        }
        edit.PostCache();
        edit.SaveTaskEdit(nullptr);
    }

    // The fixed seed repeats the same steps in every run, so a step named in a failure can be
    // reached again. Adding or removing a draw anywhere shifts all the steps after it.
    QRandomGenerator Random{20261213};
};

TEST_F(NextActionProperty, TheListEqualsAFreshLoadAfterEveryStep)
{
    SeedWorld();
    auto frame = ShownList();
    TLoad load;
    // The frame starts from the same default load that Fresh will use, since the first steps may
    // not draw a new one.
    Apply(*frame, load);
    QString before;
    int changed = 0;
    for (int step = 0; step < 150; ++step) {
        const int kind = int(Random.bounded(6));
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind);
        // The keys are taken before the command runs. Both picks can hit the same key, and with an
        // empty list the commands run on an empty selection.
        const QStringList held = HeldKeys(*frame);
        QStringList picked;
        for (int i = 0; i < 2 && !held.isEmpty(); ++i)
            picked << held[int(Random.bounded(held.size()))];
        switch (kind) {
        case 0:
            // Only this step replaces load; after the others Fresh repeats the last one, so the
            // list has to follow their changes without being loaded anew by the test.
            load = RandomLoad();
            Apply(*frame, load);
            break;
        case 1: {
            SelectKeys(*frame, picked);
            const TProjectTaskStatus statuses[] = {tstNoBegin, tstDoing, tstCompleted, tstCancel};
            frame->SetStatus(statuses[Random.bounded(4)]);
            break;
        }
        case 2:
            SelectKeys(*frame, picked);
            frame->SetQuadrant(TQuadrant(Random.bounded(5)));
            break;
        case 3:
            SelectKeys(*frame, picked);
            frame->DeleteSelected();
            break;
        case 4: {
            const bool cloud = Random.bounded(2) == 0;
            EditElsewhere(cloud, (cloud ? "c" : "l") + QString::number(Random.bounded(18)));
            break;
        }
        default:
            // The load stays the same, so the held rows must too, while the count below shows
            // whether the new grouping lost one.
            frame->SetViewType(TViewType(Random.bounded(10)));
            break;
        }
        Flush();
        TDataMgrNextAction fresh;
        Fresh(fresh, load);
        const QString now = Rows(Next());
        ASSERT_EQ(now.toStdString(), Rows(fresh).toStdString());
        // Adds one for each step whose rows differ from the step before.
        changed += now != before;
        before = now;
        ASSERT_EQ(ShownCount(*frame), Next().MemData()->RecordCount());
    }
    // Without this bound the test would also pass if the commands did nothing, since two unchanged
    // lists are equal.
    EXPECT_GT(changed, 40) << "the steps change what the list shows";
}

TEST_F(NextActionProperty, TheNotesGridEqualsAFreshLoadAfterEveryStep)
{
    SeedWorld();
    auto frame = std::make_unique<TFamNotandum>();
    frame->InitFrameState();
    frame->show();
    TFolderProjectData node = NodeOf(true, {});
    frame->tvFolderChange(node);
    QString before;
    int changed = 0;
    for (int step = 0; step < 80; ++step) {
        const int kind = int(Random.bounded(4));
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind);
        // The account is drawn apart from the node in front, so an edit can also hit the account
        // the grid does not show.
        const bool cloud = Random.bounded(2) == 0;
        const QString a = cloud ? "c" : "l";
        if (kind == 0) {
            const QString keys[] = {QString(), a + "F", a + "P"};
            node = NodeOf(cloud, keys[Random.bounded(3)], fptFolder);
            frame->tvFolderChange(node);
        } else if (kind == 1) {
            const QStringList held = HeldKeys(*frame);
            if (!held.isEmpty())
                SelectKeys(*frame, {held[int(Random.bounded(held.size()))]});
            frame->DeleteSelected();
        } else if (kind == 2) {
            // A task becomes a note elsewhere, or a note a task.
            TFormMgrTaskEdit edit;
            if (edit.GetTaskEdit(cloud, a + QString::number(Random.bounded(18)))) {
                edit.EditCache();
                // Only records 4, 10 and 16 of each account start as notes. This step moves
                // records of any kind into the notes grid or out of it.
                edit.MemData()->FieldByName("GTDType")->SetValue(Random.bounded(2) ? gtdNotandum : gtdTask);
                edit.PostCache();
                edit.SaveTaskEdit(nullptr);
            }
        } else {
            frame->SetViewType(TViewType(Random.bounded(10)));
        }
        Flush();
        TDataMgrNotandum fresh;
        // The root node carries the account's root ID as its key, which is no parent to load by,
        // so the whole account is loaded instead.
        if (IsAccountRootID(node.TaskID))
            fresh.LoadTask(node.CloudAccount);
        else
            fresh.LoadTask(node.CloudAccount, node.TaskID);
        const QString now = Rows(Notes());
        ASSERT_EQ(now.toStdString(), Rows(fresh).toStdString());
        changed += now != before;
        before = now;
        ASSERT_EQ(ShownCount(*frame), Notes().MemData()->RecordCount());
    }
    EXPECT_GT(changed, 10);
}

} // namespace
