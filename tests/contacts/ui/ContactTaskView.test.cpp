// The task pane of a contact on a real widget tree: what it lists, the
// commands on its rows, the row colours and the layout file.
#include "ContactWorkspaceFixture.h"

#include "contacts/ui/Frame.ContactTaskView.h"
#include "core/ProjectTaskOptions.h"

#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace ContactWorkspaceTest;

namespace {

// Drives the task pane of one contact through its own widgets and compares what it shows with what
// the database holds. Each test seeds contacts, tasks and links first and then calls Open(), which
// builds, shows and loads a fresh pane. After that the tests act through the pane's actions, keys
// or timer, read the list with Tasks() and RowOf(), and read stored values with TaskValue(). The
// fixture owns the pane, so a test can drop it early to see what it writes on destruction.
class ContactTaskPane : public TContactWorkspaceTest {
protected:
    void TearDown() override
    {
        // The pane goes before the base fixture is taken down, because its destruction can still
        // write the layout file and needs the fixture's home folder.
        Pane.reset();
        TContactWorkspaceTest::TearDown();
    }
    // The load comes last, on a pane that is already initialised and shown. Options that shape the
    // pane, such as the view type for grouping, have to be set before this call.
    TFamContactTask& Open(bool cloud = true, const QString& contact = QStringLiteral("A"))
    {
        Pane = std::make_unique<TFamContactTask>();
        Pane->InitFrameState();
        Pane->resize(900, 300);
        Pane->show();
        Pane->LoadContactTask(cloud, contact);
        return *Pane;
    }
    QStringList Tasks() const
    {
        // Reads the pane's data set and not the view, so grouping and collapsed rows don't affect
        // the result. The keys are sorted, which lets tests compare lists without depending on row
        // order.
        QStringList keys;
        const TMemData* data = Pane->MemData();
        std::vector<int> rowSlots;
        data->CollectSlots(rowSlots);
        for (int slot : rowSlots)
            keys << data->SlotText(slot, data->FieldByName(QStringLiteral("TaskID"))->Index());
        keys.sort();
        return keys;
    }
    // The view index of a task's row, in the subject column.
    QModelIndex RowOf(const QString& taskID) const
    {
        QAbstractItemModel* model = Pane->gtvTable->model();
        // Walks the view model from the invalid root index. Group rows are pushed and searched
        // later, so a task is found at whatever depth the grouping puts it. An invalid index comes
        // back when no row has the key.
        QList<QModelIndex> stack{QModelIndex()};
        while (!stack.isEmpty()) {
            const QModelIndex parent = stack.takeLast();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                if (Pane->gtvTable->IsGroupRow(index)) {
                    stack << index;
                    continue;
                }
                const int slot = Pane->Presenter()->SlotOfIndex(index);
                const TMemData* data = Pane->MemData();
                if (data->SlotText(slot, data->FieldByName(QStringLiteral("TaskID"))->Index()) == taskID)
                    return index;
            }
        }
        return {};
    }
    QString TaskValue(const QString& taskID, const char* column, bool cloud = true)
    {
        return Stored(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM Task WHERE TaskID = :k"),
                      {{QStringLiteral("k"), taskID}}, cloud);
    }
    std::unique_ptr<TFamContactTask> Pane;
};

TEST_F(ContactTaskPane, ListsTheContactsRecordsAndLinkedTasksOnce)
{
    SeedContact(QStringLiteral("A"));
    // T1 belongs to A in two ways, by its own ConnectContactID and by link K1, and must still be
    // listed once. T2 has the link alone. T3's link carries a final 1, T4 is flagged deleted and
    // L1 sits in the local account, so those three must stay out.
    SeedTask(QStringLiteral("T1"), {{QStringLiteral("GTDType"), 10}, {QStringLiteral("ConnectContactID"), QStringLiteral("A")}});
    SeedLink(QStringLiteral("K1"), QStringLiteral("T1"), QStringLiteral("A"));
    SeedTask(QStringLiteral("T2"));
    SeedLink(QStringLiteral("K2"), QStringLiteral("T2"), QStringLiteral("A"));
    SeedTask(QStringLiteral("T3"));
    SeedLink(QStringLiteral("K3"), QStringLiteral("T3"), QStringLiteral("A"), 1);
    SeedTask(QStringLiteral("T4"), {{QStringLiteral("DeleteFlag"), 1}, {QStringLiteral("ConnectContactID"), QStringLiteral("A")}});
    SeedTask(QStringLiteral("L1"), {{QStringLiteral("ConnectContactID"), QStringLiteral("A")}}, false);
    Open();
    EXPECT_EQ(Tasks(), (QStringList{QStringLiteral("T1"), QStringLiteral("T2")}));
    // A second load over the same rows must replace the list; appending would show T1 and T2
    // twice.
    Pane->brbRefresh->trigger();
    EXPECT_EQ(Tasks(), (QStringList{QStringLiteral("T1"), QStringLiteral("T2")}));
    EXPECT_EQ(Pane->ContactID(), QStringLiteral("A"));
    // No contact: nothing.
    Pane->LoadContactTask(true, QString());
    EXPECT_TRUE(Tasks().isEmpty());
    // A task saved elsewhere shows without a reload.
    Pane->LoadContactTask(true, QStringLiteral("A"));
    TFormMgrTaskEdit edit;
    edit.NewConnectListEdit(true, QString(), 1, QStringLiteral("A"));
    edit.EditCache();
    edit.FSubject->SetAsString(QStringLiteral("电话回访"));
    edit.PostCache();
    edit.SaveTaskEdit(nullptr);
    // The new task's key isn't known here, so the size is checked: T1 and T2 plus the saved one
    // make three.
    EXPECT_EQ(Tasks().size(), 3);
}

TEST_F(ContactTaskPane, StatusAndQuadrantOfTheSelectionInOneCall)
{
    SeedContact(QStringLiteral("A"));
    for (const char* key : {"T1", "T2", "T3"}) {
        SeedTask(QLatin1String(key));
        SeedLink(QStringLiteral("K") + QLatin1String(key), QLatin1String(key), QStringLiteral("A"));
    }
    Open();
    // All three rows are selected before either menu is used, so one trigger has to reach each of
    // them.
    Pane->gtvTable->SelectAllRows();
    for (QAction* action : Pane->bsiStatus->actions())
        if (action->text() == QStringLiteral("已完成"))
            action->trigger();
    for (const char* key : {"T1", "T2", "T3"})
        EXPECT_EQ(TaskValue(QLatin1String(key), "Status"), QStringLiteral("5")) << key;
    // The quadrant is found by the number stored in the action and not by its caption, so the test
    // doesn't depend on the menu's wording.
    for (QAction* action : Pane->bsiQuadrant->actions())
        if (action->data().toInt() == 2)
            action->trigger();
    for (const char* key : {"T1", "T2", "T3"})
        EXPECT_EQ(TaskValue(QLatin1String(key), "Quadrant"), QStringLiteral("2")) << key;
}

TEST_F(ContactTaskPane, DeleteIsRefusedWhileARowOfItsSubTreeIsOpen)
{
    SeedContact(QStringLiteral("A"));
    SeedTask(QStringLiteral("P"), {{QStringLiteral("GTDType"), 2}});
    // C hangs under P through ParentID and has no link to the contact. It can be reached only
    // through P's sub-tree.
    SeedTask(QStringLiteral("C"), {{QStringLiteral("ParentID"), QStringLiteral("P")}});
    SeedLink(QStringLiteral("K1"), QStringLiteral("P"), QStringLiteral("A"));
    Open();
    const QModelIndex row = RowOf(QStringLiteral("P"));
    ASSERT_TRUE(row.isValid());
    Pane->gtvTable->setCurrentIndex(row);
    {
        // The open editor holds the child and not the selected row. A check of the selection alone
        // would miss it and delete P. The inner block closes the editor before the second attempt.
        TOpenEditor editor(QStringLiteral("C"));
        editor.show();
        QTest::keyClick(Pane->gtvTable, Qt::Key_Delete);
        EXPECT_EQ(TaskValue(QStringLiteral("P"), "DeleteFlag"), QStringLiteral("0"));
        EXPECT_EQ(TaskValue(QStringLiteral("C"), "DeleteFlag"), QStringLiteral("0"));
    }
    // Its sub-item goes with it: the question says so.
    const qsizetype asked = Boxes.Boxes.Asked.size();
    // The answer is queued before the key press because the question is asked and answered while
    // the key is being handled.
    Boxes.Boxes.PushAnswer(idYes);
    QTest::keyClick(Pane->gtvTable, Qt::Key_Delete);
    EXPECT_EQ(Boxes.Boxes.Texts().mid(asked), QStringList{DeleteQuestion(1, 2)});
    EXPECT_EQ(TaskValue(QStringLiteral("P"), "DeleteFlag"), QStringLiteral("1"));
    EXPECT_EQ(TaskValue(QStringLiteral("C"), "DeleteFlag"), QStringLiteral("1"));
    EXPECT_TRUE(Tasks().isEmpty());
}

TEST_F(ContactTaskPane, NewContactRecordIsATopLevelRecordOfThePanesContact)
{
    SeedContact(QStringLiteral("L"), {}, false);
    // An existing local task with order index 7 makes the expected index of the new record 8, one
    // past the highest.
    SeedTask(QStringLiteral("X"), {{QStringLiteral("OrderIndex"), 7}}, false);
    Open(false, QStringLiteral("L"));
    Pane->brbNewConnectList->trigger();
    ASSERT_EQ(OpenedTasks.size(), 1u);
    const TFormMgrTaskEdit& edit = *OpenedTasks[0];
    EXPECT_EQ(edit.FGTDType->AsInteger(), 10);
    EXPECT_TRUE(edit.FParentID->AsString().isEmpty());
    EXPECT_EQ(edit.FConnectContactID->AsString(), QStringLiteral("L"));
    EXPECT_FALSE(edit.FCloudAccount->AsBoolean());
    EXPECT_EQ(edit.FOrderIndex->AsInteger(), 8);
    EXPECT_EQ(TaskValue(edit.FTaskID->AsString(), "TaskID", false), QStringLiteral("<none>")) << "stored only by the editor";
}

TEST_F(ContactTaskPane, RowColoursFollowStatusAndDates)
{
    SeedContact(QStringLiteral("A"));
    // Both times lie an hour away from now, so the seconds a test run takes can't turn a future
    // date into a past one.
    const qint64 past = NowSeconds() - 3600;
    const qint64 future = NowSeconds() + 3600;
    struct TCase {
        const char* Key;
        int Kind;
        int Status;
        QVariant Start, Schedule, End;
        const char* Colour; // which option colour
        bool StrikeOut;
        bool Bold;
    };
    // The late rows differ in which date is past: the start for status 1 (NBLATE), the schedule
    // for status 2 (DOINGLATE), the end for status 4 (WAITLATE). DONE and CANCEL also have past
    // dates but keep their own colours, so status 5 and 6 win over lateness. PROJ is of kind 2 and
    // is the one expected in bold.
    const std::vector<TCase> cases{
        {"NB", 6, 1, future, QVariant(), QVariant(), "NoBegin", false, false},
        {"NBLATE", 6, 1, past, QVariant(), QVariant(), "OutTime", false, false},
        {"DOING", 6, 2, past, future, QVariant(), "Doing", false, false},
        {"DOINGLATE", 6, 2, QVariant(), past, QVariant(), "OutTime", false, false},
        {"WAITLATE", 6, 4, QVariant(), QVariant(), past, "OutTime", false, false},
        {"DONE", 6, 5, past, past, past, "Complete", true, false},
        {"CANCEL", 6, 6, QVariant(), past, QVariant(), "Cancel", false, false},
        {"PROJ", 2, 3, QVariant(), QVariant(), QVariant(), "Paus", false, true},
    };
    for (const TCase& c : cases) {
        SeedTask(QLatin1String(c.Key), {{QStringLiteral("GTDType"), c.Kind}, {QStringLiteral("Status"), c.Status},
                                        {QStringLiteral("StartDT"), c.Start}, {QStringLiteral("ScheduleDT"), c.Schedule},
                                        {QStringLiteral("EndDT"), c.End}});
        SeedLink(QStringLiteral("K") + QLatin1String(c.Key), QLatin1String(c.Key), QStringLiteral("A"));
    }
    Open();
    // Expected colours come from the installed options, so the test checks which option is chosen
    // and not a fixed colour value.
    const TTaskRowColors colors = TTaskRowColors::Installed();
    const std::map<QString, int> byName{{"NoBegin", colors.NoBegin}, {"Doing", colors.Doing},   {"Paus", colors.Paus},
                                        {"Complete", colors.Complete}, {"Cancel", colors.Cancel}, {"OutTime", colors.OutTime}};
    for (const TCase& c : cases) {
        const QModelIndex row = RowOf(QLatin1String(c.Key));
        ASSERT_TRUE(row.isValid()) << c.Key;
        const QColor colour = row.data(Qt::ForegroundRole).value<QBrush>().color();
        EXPECT_EQ(colour, TTaskRowStyle::ColorOf(byName.at(QLatin1String(c.Colour)))) << c.Key;
        const QFont font = row.data(Qt::FontRole).value<QFont>();
        EXPECT_EQ(font.strikeOut(), c.StrikeOut) << c.Key;
        EXPECT_EQ(font.bold(), c.Bold) << c.Key;
    }
}

TEST_F(ContactTaskPane, TheLayoutIsStoredByTheTimerAndWhenThePaneGoes)
{
    SeedContact(QStringLiteral("A"));
    SeedTask(QStringLiteral("T1"));
    SeedLink(QStringLiteral("K1"), QStringLiteral("T1"), QStringLiteral("A"));
    const QString file = Home.filePath(QStringLiteral("Config/ContactTaskColumn.ini"));
    QFile::remove(file);
    // Set before Open(), since the pane takes its grouping from this option as it starts.
    Unvisible->SetNextActionViewType(vtStatus);
    Open();
    EXPECT_EQ(Pane->GroupedColumns(), QStringList{QStringLiteral("colStatus")});
    EXPECT_FALSE(Pane->Columns()->Visible(Pane->ColumnIndex(QStringLiteral("colStatus"))));
    EXPECT_EQ(Pane->tmrColumnChange->interval(), 30000);
    // The grouping has already hidden a column, yet this tick must not write a file: a change made
    // by the view is not a change of layout by the user.
    Pane->tmrColumnChangeTimer();
    EXPECT_FALSE(QFile::exists(file));
    QHeaderView* header = Pane->gtvTable->header();
    const int tag = Pane->ColumnIndex(QStringLiteral("colTag"));
    // moveSection() works on visual positions, so the column is translated to its section and then
    // to where that section stands now.
    header->moveSection(header->visualIndex(Pane->Columns()->SectionOf(tag)), 0);
    Pane->tmrColumnChangeTimer();
    EXPECT_TRUE(QFile::exists(file));
    // With the file gone, its later existence can come only from the pane's destruction.
    QFile::remove(file);
    // A change made after the last tick is stored as the pane goes.
    const int remark = Pane->ColumnIndex(QStringLiteral("colRemark"));
    header->moveSection(header->visualIndex(Pane->Columns()->SectionOf(remark)), 0);
    Pane.reset();
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace
