// Random commands through the inbox list and the work-breakdown list, on
// both accounts: after every step the list's model holds what a fresh load
// with the same parameters holds, and the view shows every row of it.
// Among them, texts typed into the 时长, 提前提醒 and 完成率 cells, read or
// refused, the cell opened by F2 or a click and left by Enter or Tab; and
// cells opened and left as they were, which leave both task tables byte
// for byte as they were. Rows removed for good lie among the siblings:
// no step writes them (a delete of a row above one gives it back to the
// recycle bin). A delete whose rows have sub-items asks first, saying
// how many go.
#include "TaskListsFixture.h"

#include "FormsTestSupport.h"
#include "MemDataRows.h"

#include "forms/MessageBoxes.h"
#include "tasks/ui/TaskListGuard.h"

#include <QHeaderView>

#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>

using namespace TaskListsFixture;

namespace {

// Every held row as "account|key|kind|parent|order|subject|status|
// duration|lead|rate", sorted.
QString Rows(const TDataMgrTaskBase& model)
{
    return TestSupport::HeldRows(*model.MemData(), {"CloudAccount", "TaskID", "GTDType", "ParentID", "OrderIndex",
                                                    "Subject", "Status", "EstimatedTime", "PreRemindMinute",
                                                    "CompletedPercent"});
}

class TaskListsProperty : public TTaskListsTest {
protected:
    // Folders, projects, tasks and inbox items in both accounts.
    void SeedWorld()
    {
        for (bool cloud : {true, false}) {
            const QString a = cloud ? "c" : "l";
            SeedKind(a + "F", gtdFolder, {}, {{"OrderIndex", 1}}, cloud);
            SeedKind(a + "P", gtdProject, a + "F", {{"OrderIndex", 1}}, cloud);
            SeedKind(a + "T", gtdTask, a + "P", {{"OrderIndex", 1}}, cloud);
            SeedKind(a + "G", gtdFolder, {}, {{"OrderIndex", 2}}, cloud);
            const QString parents[] = {QString(), a + "F", a + "P", a + "G"};
            for (int i = 0; i < 8; ++i)
                SeedKind(a + "I" + QString::number(i), gtdInbox, parents[i % 4], {{"OrderIndex", 3 + i}}, cloud);
            SeedKind(a + "J", gtdInbox, a + "I0", {{"OrderIndex", 1}}, cloud);
            // Removed for good, between live siblings.
            SeedKind(a + "X0", gtdInbox, {}, {{"OrderIndex", 5}, {"DeleteFlag", 2}}, cloud);
            SeedKind(a + "X1", gtdTask, a + "P", {{"OrderIndex", 2}, {"DeleteFlag", 2}}, cloud);
            SeedKind(a + "X2", gtdInbox, a + "F", {{"OrderIndex", 4}, {"DeleteFlag", 2}}, cloud);
        }
        Folders().LoadFolderProject(true);
        Removed = RemovedRows();
    }

    // The rows removed for good that SeedWorld made, by key, while they
    // are removed.
    std::map<QString, QString> RemovedRows()
    {
        std::map<QString, QString> rows;
        for (bool cloud : {true, false}) {
            TSQLiteQuery q;
            Db(cloud).SQLOpen(q, QStringLiteral("SELECT * FROM Task WHERE DeleteFlag = 2 AND TaskID LIKE '_X_'"));
            for (q.First(); !q.Eof(); q.Next()) {
                QStringList cells;
                for (int i = 0; i < q.FieldCount(); ++i)
                    cells << (q.Field(i)->IsNull() ? QStringLiteral("<null>") : q.Field(i)->AsString());
                rows[q.FieldByName(QStringLiteral("TaskID"))->AsString()] = cells.join(QLatin1Char('|'));
            }
        }
        return rows;
    }
    // No step wrote a removed row that is still removed.
    void CheckRemovedRows()
    {
        for (const auto& [key, row] : RemovedRows())
            EXPECT_EQ(row, Removed.at(key)) << key.toStdString();
    }

    // A cell of a row opened by F2 and left by Enter as it was: nothing is
    // written.
    void LeaveACellAsItWas(TFamTaskTreeList& frame)
    {
        const QList<TTaskRowRef> rows = RandomRows(frame, 1);
        if (rows.isEmpty())
            return;
        QHeaderView* header = frame.lstGrid->header();
        const int column = header->logicalIndex(int(Random.bounded(header->count())));
        if (header->isSectionHidden(column))
            return;
        const QModelIndex cell = frame.IndexOfTask(rows[0].CloudAccount, rows[0].TaskID).siblingAtColumn(column);
        if (!cell.isValid())
            return;
        const QString before = Snapshot(true) + Snapshot(false);
        frame.lstGrid->scrollTo(cell);
        frame.lstGrid->setCurrentIndex(cell);
        QTest::keyClick(frame.lstGrid, Qt::Key_F2);
        QWidget* editor = frame.CellEditor();
        if (!editor)
            return; // a check box, or a cell the row refuses
        QWidget* focus = editor->focusWidget() ? editor->focusWidget() : editor;
        QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&frame] { return frame.CellEditor() == nullptr; }, TestSupport::PatienceMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(Snapshot(true) + Snapshot(false), before)
            << frame.lstGrid->model()->headerData(column, Qt::Horizontal).toString().toStdString();
    }

    QList<TTaskRowRef> RandomRows(TFamTaskTreeList& frame, int most)
    {
        QList<TTaskRowRef> all;
        const TMemData* data = frame.MemData();
        for (int slot = data->FirstSlot(); slot != TMemData::NoSlot; slot = data->NextSlot(slot))
            all << frame.RowOf(slot);
        QList<TTaskRowRef> picked;
        const int count = all.isEmpty() ? 0 : 1 + int(Random.bounded(most));
        for (int i = 0; i < count && !all.isEmpty(); ++i)
            picked << all.takeAt(int(Random.bounded(all.size())));
        return picked;
    }

    TFolderProjectData RandomNode()
    {
        const bool cloud = Random.bounded(2) == 0;
        const QString a = cloud ? "c" : "l";
        switch (Random.bounded(4)) {
        case 0: return NodeOf(cloud, {});
        case 1: return NodeOf(cloud, a + "F");
        case 2: return NodeOf(cloud, a + "P", fptProject);
        default: return NodeOf(cloud, a + "G");
        }
    }

    // The row laid out in sight: the rows above it opened, scrolled to.
    static QModelIndex InSight(TFamTaskTreeList& frame, const TTaskRowRef& row)
    {
        const QModelIndex index = frame.IndexOfTask(row.CloudAccount, row.TaskID);
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            frame.lstGrid->expand(p.siblingAtColumn(0));
        QCoreApplication::processEvents();
        frame.lstGrid->scrollTo(index);
        QCoreApplication::processEvents();
        return index;
    }

    // The selected rows dragged with the mouse from one of them onto the
    // target's upper quarter (before it) or middle: pressed, moved in small
    // steps until the view starts its drag, which the platform carries to
    // the target and which takes the button's release (the offscreen
    // platform ends it at once and leaves its events to the test). Then a
    // click on a row not selected selects that row alone.
    void DragWithMouse(TFamTaskTreeList& frame, const TTaskRowRef& from, const TTaskRowRef& onto, bool before,
                       bool allowed)
    {
        TListView* view = frame.lstGrid;
        const QPoint start = view->visualRect(InSight(frame, from)).center();
        const QList<QDrag*> earlier = view->findChildren<QDrag*>();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
        QDrag* started = nullptr;
        for (int step = 1; !started && step <= 8; ++step) {
            QTest::mouseMove(view->viewport(), start + QPoint(step * 2 + step / 2, 0));
            for (QDrag* drag : view->findChildren<QDrag*>())
                if (!earlier.contains(drag))
                    started = drag;
        }
        if (!started)
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, start);
        ASSERT_NE(started, nullptr) << "no drag started";
        QTestPrivate::qtestMouseButtons = Qt::NoButton;
        QMimeData carried;
        for (const QString& format : started->mimeData()->formats())
            carried.setData(format, started->mimeData()->data(format));
        const QRect row = view->RowRect(InSight(frame, onto));
        const QPoint at(row.center().x(), before ? row.top() + 1 : row.center().y());
        QDragEnterEvent enter(at, Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        EXPECT_EQ(move.isAccepted(), allowed);
        QDropEvent drop(QPointF(at), Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        EXPECT_EQ(drop.isAccepted(), allowed);
        QCoreApplication::processEvents();

        const QList<TTaskRowRef> selected = frame.SelectedRows();
        const TMemData* data = frame.MemData();
        for (int slot = data->FirstSlot(); slot != TMemData::NoSlot; slot = data->NextSlot(slot)) {
            const TTaskRowRef other = frame.RowOf(slot);
            if (selected.contains(other))
                continue;
            const QModelIndex index = InSight(frame, other);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            EXPECT_EQ(frame.SelectedRows(), QList<TTaskRowRef>{other}) << "the click after the drag";
            break;
        }
    }

    // A text typed into the 时长, 提前提醒 or 完成率 cell of the row, opened by
    // F2 or a click on the row selected alone, left by Enter or Tab: read,
    // or refused with the editor left open (then Esc). Enter in a cell a
    // click opened makes the next row, whose subject is typed.
    void TypeIntoCell(TFamTaskTreeList& frame, const TTaskRowRef& row)
    {
        const char* fields[] = {"EstimatedTime", "PreRemindMinute", "CompletedPercent", "CompletedPercent"};
        const char* minutes[] = {"2h", "abc", "99999999999", "45", "90", ""};
        const char* rates[] = {"150", "-5", "abc", "80", "50%", ""};
        const QString field = QLatin1String(fields[Random.bounded(int(std::size(fields)))]);
        const bool rate = field == QLatin1String("CompletedPercent");
        const QString text = QString::fromUtf8(rate ? rates[Random.bounded(int(std::size(rates)))]
                                                    : minutes[Random.bounded(int(std::size(minutes)))]);
        const bool byClick = Random.bounded(2) == 0;
        const Qt::Key key = Random.bounded(2) == 0 ? Qt::Key_Return : Qt::Key_Tab;
        ASSERT_TRUE(frame.FocusTask(row.CloudAccount, row.TaskID));
        const QModelIndex cell = frame.IndexOfTask(row.CloudAccount, row.TaskID, field);
        if (!cell.isValid())
            return;
        frame.lstGrid->scrollTo(cell);
        QCoreApplication::processEvents();
        if (byClick) {
            frame.lstGrid->setCurrentIndex(cell);
            QTest::mouseClick(frame.lstGrid->viewport(), Qt::LeftButton, {}, frame.lstGrid->visualRect(cell).center());
            QTest::qWaitFor([&frame] { return frame.CellEditor() != nullptr; }, 3 * QApplication::doubleClickInterval());
        } else {
            frame.lstGrid->setCurrentIndex(cell);
            QTest::keyClick(frame.lstGrid, Qt::Key_F2);
        }
        const QPointer<QWidget> editor = frame.CellEditor();
        if (!editor)
            return; // a cell the row refuses (a folder's)
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, key);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (editor && frame.lstGrid->Editing() && frame.lstGrid->indexWidget(frame.lstGrid->currentIndex()) == editor) {
            // Refused: the text kept, selected; Esc leaves the cell.
            if (auto* line = qobject_cast<QLineEdit*>(editor))
                EXPECT_EQ(line->selectedText(), text);
            QTest::keyClick(editor, Qt::Key_Escape);
        } else if (auto* next = qobject_cast<QLineEdit*>(frame.CellEditor()); next && byClick && key == Qt::Key_Return) {
            // The next row's subject.
            next->setText(QStringLiteral("s%1").arg(Random.bounded(1000)));
            QTest::keyClick(next, Qt::Key_Return);
        } else if (frame.CellEditor()) {
            // The next cell of the row (Tab): left as it is.
            QTest::keyClick(frame.CellEditor(), Qt::Key_Escape);
        }
        // The view stores an edit ended by Enter from the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&frame] { return frame.CellEditor() == nullptr; }, TestSupport::PatienceMs));
        QCoreApplication::processEvents();
    }

    // A text typed into a cell of a row after one step in four.
    void TypeNowAndThen(TFamTaskTreeList& frame)
    {
        if (Random.bounded(4) != 0)
            return;
        if (const QList<TTaskRowRef> rows = RandomRows(frame, 1); !rows.isEmpty())
            TypeIntoCell(frame, rows[0]);
    }

    // One step common to both lists; true when it did something.
    void CommonStep(TFamTaskTreeList& frame, int kind)
    {
        switch (kind) {
        case 0: { // keyboard row
            const QList<TTaskRowRef> rows = RandomRows(frame, 1);
            const QString before = Snapshot(true) + Snapshot(false);
            const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier};
            if (!rows.isEmpty() && Random.bounded(3) == 0) {
                // A click on the selected row opens its subject; Enter there
                // makes the row as Enter on the list does.
                ASSERT_TRUE(frame.FocusTask(rows[0].CloudAccount, rows[0].TaskID));
                const QModelIndex cell = frame.lstGrid->currentIndex();
                QCoreApplication::processEvents();
                QTest::mouseClick(frame.lstGrid->viewport(), Qt::LeftButton, {},
                                  frame.lstGrid->visualRect(cell).center());
                ASSERT_TRUE(QTest::qWaitFor([&frame] { return frame.CellEditor() != nullptr; },
                                            TestSupport::PatienceMs));
                QTest::keyClick(frame.CellEditor(), Qt::Key_Return, mods[Random.bounded(3)]);
            } else {
                if (rows.isEmpty() || Random.bounded(4) == 0)
                    frame.lstGrid->setCurrentIndex({});
                else
                    SelectRows(frame, rows);
                frame.EnterKey(frame.FocusedRow() ? mods[Random.bounded(3)] : Qt::NoModifier);
            }
            // The user types the new row's subject, or leaves it empty
            // (Esc, or Enter on nothing): it goes, and both task tables are
            // as they were before it was made.
            if (auto* editor = qobject_cast<QLineEdit*>(frame.CellEditor())) {
                if (Random.bounded(3) == 0) {
                    QTest::keyClick(editor, Random.bounded(2) == 0 ? Qt::Key_Escape : Qt::Key_Return);
                    EXPECT_TRUE(QTest::qWaitFor([&frame] { return frame.CellEditor() == nullptr; },
                                                TestSupport::PatienceMs));
                    QCoreApplication::processEvents();
                    EXPECT_EQ(Snapshot(true) + Snapshot(false), before) << "a row left empty";
                    ++LeftEmpty;
                } else {
                    editor->setText(QStringLiteral("s%1").arg(Random.bounded(1000)));
                    QTest::keyClick(editor, Qt::Key_Return);
                }
            }
            break;
        }
        case 1: { // drop
            const QList<TTaskRowRef> rows = RandomRows(frame, 2);
            const QList<TTaskRowRef> target = RandomRows(frame, 1);
            if (rows.isEmpty() || target.isEmpty())
                break;
            SelectRows(frame, rows);
            const QModelIndex index = frame.IndexOfTask(target[0].CloudAccount, target[0].TaskID);
            const auto mode = Random.bounded(2) ? TFamTaskTreeList::TDropMode::AddChild
                                                : TFamTaskTreeList::TDropMode::InsertBefore;
            if (Random.bounded(2) == 0) {
                DragWithMouse(frame, rows[int(Random.bounded(rows.size()))], target[0],
                              mode == TFamTaskTreeList::TDropMode::InsertBefore, frame.CanDrop(index, mode));
            } else if (frame.CanDrop(index, mode)) {
                EXPECT_TRUE(frame.DropRows(index, mode));
            }
            break;
        }
        case 2: { // delete
            const QList<TTaskRowRef> rows = RandomRows(frame, 2);
            SelectRows(frame, rows);
            const QList<TTaskRowRef> selected = frame.SelectedRows();
            const qsizetype going = TTaskListGuard::LiveRowsDeleted(selected);
            const qsizetype asked = Boxes().Asked.size();
            const bool yes = Random.bounded(3) != 0;
            if (going > selected.size())
                Boxes().PushAnswer(yes ? idYes : idNo);
            frame.DeleteSelected();
            if (going > selected.size()) {
                EXPECT_EQ(Boxes().Texts().mid(asked), QStringList{DeleteQuestion(selected.size(), going)});
            } else {
                EXPECT_EQ(Boxes().Asked.size(), asked) << "the selected rows alone go without a question";
            }
            break;
        }
        case 3: { // a subject typed into a cell
            const QList<TTaskRowRef> rows = RandomRows(frame, 1);
            if (rows.isEmpty())
                break;
            const QModelIndex cell = frame.IndexOfTask(rows[0].CloudAccount, rows[0].TaskID);
            frame.lstGrid->model()->setData(cell, QStringLiteral("s%1").arg(Random.bounded(1000)));
            break;
        }
        case 4: { // a change made elsewhere: a row moved under another in its editor
            const QList<TTaskRowRef> rows = RandomRows(frame, 2);
            if (rows.size() < 2 || rows[0].CloudAccount != rows[1].CloudAccount)
                break;
            TFormMgrTaskEdit edit;
            if (!edit.GetTaskEdit(rows[0].CloudAccount, rows[0].TaskID))
                break;
            edit.EditCache();
            edit.MemData()->FieldByName("ParentID")->SetValue(rows[1].TaskID);
            edit.PostCache();
            try {
                edit.SaveTaskEdit(nullptr);
            } catch (const std::exception&) {
                // a cycle is refused
            }
            break;
        }
        default:
            break;
        }
    }

    QRandomGenerator Random{20251213};
    // The rows made and left empty.
    int LeftEmpty = 0;
    std::map<QString, QString> Removed;
};

TEST_F(TaskListsProperty, TheInboxListEqualsAFreshLoadAfterEveryStep)
{
    const FormsTest::TShortDoubleClick shortDoubleClick;
    SeedWorld();
    auto frame = Shown<TFamInbox>();
    TFolderProjectData node = NodeOf(true, {});
    frame->tvFolderChange(node);
    QString before;
    int changed = 0;
    for (int step = 0; step < 120; ++step) {
        const int kind = int(Random.bounded(9));
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind);
        if (kind == 8) {
            LeaveACellAsItWas(*frame);
        } else if (kind == 5) {
            node = RandomNode();
            frame->tvFolderChange(node);
        } else if (kind == 6) {
            SelectRows(*frame, RandomRows(*frame, 2));
            switch (Random.bounded(4)) {
            case 0: frame->brbInboxToTaskClick(); break;
            case 1: frame->brbInboxToProjectClick(); break;
            case 2: frame->brbInboxToNotandumClick(); break;
            default: frame->brbInboxToMeetingClick(); break;
            }
        } else if (kind == 7) {
            // An item stored behind the list's back, in the loaded node.
            SeedKind(QStringLiteral("n%1").arg(step), gtdInbox, IsAccountRootID(node.TaskID) ? QString() : node.TaskID,
                     {{"OrderIndex", 50 + step}}, node.CloudAccount);
            frame->Refresh();
        } else {
            CommonStep(*frame, kind);
        }
        TypeNowAndThen(*frame);
        Flush();
        CheckRemovedRows();
        TDataMgrInbox fresh;
        if (IsAccountRootID(node.TaskID))
            fresh.LoadInbox(node.CloudAccount);
        else
            fresh.LoadRecurseInbox(node.CloudAccount, node.TaskID);
        const QString now = Rows(Inbox());
        ASSERT_EQ(now.toStdString(), Rows(fresh).toStdString());
        changed += now != before;
        before = now;
        ASSERT_EQ(frame->RowCount(), Inbox().MemData()->RecordCount());
    }
    EXPECT_GT(changed, 40) << "the steps change what the list shows";
    EXPECT_GT(LeftEmpty, 2) << "rows made and left empty";
}

TEST_F(TaskListsProperty, TheWorkBreakdownEqualsAFreshLoadAfterEveryStep)
{
    const FormsTest::TShortDoubleClick shortDoubleClick;
    SeedWorld();
    auto frame = Shown<TFamProjectWBS>();
    TFolderProjectData node = NodeOf(true, {});
    std::optional<QString> found;
    frame->tvFolderChange(node);
    QString before;
    int changed = 0;
    for (int step = 0; step < 120; ++step) {
        const int kind = int(Random.bounded(10));
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind);
        if (kind == 9) {
            LeaveACellAsItWas(*frame);
        } else if (kind == 5) {
            node = RandomNode();
            frame->FDataViewType = Random.bounded(2) ? dvtActive : dvtAll;
            found.reset();
            frame->tvFolderChange(node);
        } else if (kind == 6) {
            SelectRows(*frame, RandomRows(*frame, 3));
            const TProjectTaskStatus statuses[] = {tstNoBegin, tstDoing, tstCompleted, tstCancel};
            frame->SetStatus(statuses[Random.bounded(4)]);
        } else if (kind == 7) {
            SelectRows(*frame, RandomRows(*frame, 1));
            switch (Random.bounded(4)) {
            case 0: frame->brbTaskToProjectClick(); break;
            case 1: frame->brbTaskToMeetingClick(); break;
            case 2: frame->brbToTaskClick(); break;
            default: frame->brbToDelegationClick(); break;
            }
        } else if (kind == 8 || (kind == 0 && found)) {
            // A row made by keyboard in a search result is kept in sight
            // for its subject until the next load, whether it fits the
            // search or not: searches are not typed into here.
            found = QStringLiteral("s");
            frame->Find(*found);
        } else {
            CommonStep(*frame, kind);
        }
        TypeNowAndThen(*frame);
        Flush();
        CheckRemovedRows();
        TDataMgrProjectWBS fresh;
        const QString key = IsAccountRootID(node.TaskID) ? QString() : node.TaskID;
        if (found)
            fresh.FindTask(*found);
        else if (frame->FDataViewType == dvtAll)
            key.isEmpty() ? fresh.LoadTask(node.CloudAccount) : fresh.LoadTask(node.CloudAccount, key);
        else
            key.isEmpty() ? fresh.LoadTask(node.CloudAccount, StatusSetActive)
                          : fresh.LoadTask(node.CloudAccount, key, StatusSetActive);
        const QString now = Rows(Wbs());
        ASSERT_EQ(now.toStdString(), Rows(fresh).toStdString());
        changed += now != before;
        before = now;
        ASSERT_EQ(frame->RowCount(), Wbs().MemData()->RecordCount());
    }
    EXPECT_GT(changed, 40) << "the steps change what the list shows";
    EXPECT_GT(LeftEmpty, 2) << "rows made and left empty";
}

} // namespace
