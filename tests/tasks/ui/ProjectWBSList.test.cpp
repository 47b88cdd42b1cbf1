// The work-breakdown list in a plain window (the project workspace places
// it later): loads by data view, stored expanded rows, folder rows, keys,
// conversions, bulk status over a search of both accounts, Find.
#include "TaskListsFixture.h"

#include "RecordingPaint.h"

#include "core/texts/LanguageCtr_DataDefine.h"

#include <QHeaderView>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

using namespace TaskListsFixture;

namespace {

// Most checks compare ListText, which writes the rows by key with their children in brackets and a
// "+" after an expanded row. "F+(P(T(U)))" is F open, with P, T and U loaded below it but P and T
// closed.
class ProjectWBSList : public TTaskListsTest {
protected:
    // F (folder) > P (project) > T (task) > U (task); G (folder) beside F.
    void SeedTree()
    {
        SeedKind("F", gtdFolder, {}, {{"OrderIndex", 1}});
        SeedKind("P", gtdProject, "F");
        SeedKind("T", gtdTask, "P");
        SeedKind("U", gtdTask, "T");
        SeedKind("G", gtdFolder, {}, {{"OrderIndex", 2}});
    }
};

TEST_F(ProjectWBSList, TheDataViewPicksTheRows)
{
    SeedTree();
    // Completed and lying under a project that is not, so it separates the three data views:
    // absent from the first, alone in the completed one, and beside T when everything is shown.
    SeedKind("X", gtdTask, "P", {{"Status", tstCompleted}, {"OrderIndex", 2}});
    auto frame = Shown<TFamProjectWBS>();
    frame->InitFrameState();
    frame->tvFolderChange(NodeOf(true, "F"));
    EXPECT_EQ(ListText(*frame), "F+(P(T(U)))") << "the only top row opens one level";
    // Setting the field does not reload the rows; the tvFolderChange after it does.
    frame->FDataViewType = dvtCompleted;
    frame->tvFolderChange(NodeOf(true, "F"));
    // X stands at the top by itself, because its ancestors are not completed and so are not in
    // this view.
    EXPECT_EQ(ListText(*frame), "X");
    frame->FDataViewType = dvtAll;
    frame->tvFolderChange(NodeOf(true, {}));
    // The node with an empty key is the root of the cloud account. It gives two top rows, and then
    // neither is opened automatically.
    EXPECT_EQ(ListText(*frame), "F(P(T(U) X)) G");
}

TEST_F(ProjectWBSList, ExpandedRowsOfEachFolderNodeSurviveAReloadAndARestart)
{
    SeedTree();
    {
        auto frame = Shown<TFamProjectWBS>();
        frame->tvFolderChange(NodeOf(true, "F"));
        // Qt keeps the children and the expanded state of a row on its first column, so the index
        // is moved there before it is expanded.
        frame->lstGrid->expand(frame->IndexOfTask(true, "P").siblingAtColumn(0));
        frame->lstGrid->expand(frame->IndexOfTask(true, "T").siblingAtColumn(0));
        EXPECT_EQ(ListText(*frame), "F+(P+(T+(U)))");
        // Another node shows its own states.
        frame->tvFolderChange(NodeOf(true, {}));
        // F is closed here although it was open a moment ago: expanded rows are remembered per
        // selected tree node, not per row.
        EXPECT_EQ(ListText(*frame), "F(P(T(U))) G");
        frame->lstGrid->expand(frame->IndexOfTask(true, "G").siblingAtColumn(0));
        frame->tvFolderChange(NodeOf(true, "F"));
        EXPECT_EQ(ListText(*frame), "F+(P+(T+(U)))");
        // Closing a row has to be remembered like opening one, and it must not touch P, which
        // stays open above it.
        frame->lstGrid->collapse(frame->IndexOfTask(true, "T").siblingAtColumn(0));
        frame->tvFolderChange(NodeOf(true, "F"));
        EXPECT_EQ(ListText(*frame), "F+(P+(T(U)))");
    }
    // The first frame is gone by now. Pending work is run, the centre is stopped and started, and
    // the states are loaded again, so the last check rests on what was stored and not on memory.
    Flush();
    StopCenter();
    StartCenter();
    WbsStates().Load();
    auto frame = Shown<TFamProjectWBS>();
    frame->tvFolderChange(NodeOf(true, "F"));
    EXPECT_EQ(ListText(*frame), "F+(P+(T(U)))");
}

TEST_F(ProjectWBSList, StoredStatesOpenTheRowsTheyNameAndNoOthers)
{
    // Keys with "-" in them, as stored keys have; states of another node,
    // of the other account and of a row that is gone change nothing.
    const QString folder = QStringLiteral("{F-1}"), p = QStringLiteral("{P-1}"), q = QStringLiteral("{P-1}-Q");
    SeedKind(folder, gtdFolder, {}, {{"OrderIndex", 1}});
    SeedKind(p, gtdProject, folder, {{"OrderIndex", 1}});
    SeedKind(q, gtdProject, folder, {{"OrderIndex", 2}});
    SeedKind("T1", gtdTask, p);
    SeedKind("T2", gtdTask, q);
    SeedKind("U", gtdTask, "T2");
    SeedKind("G", gtdFolder, {}, {{"OrderIndex", 2}});
    SeedKind("H", gtdProject, "G");
    // Only this state and the next one fit the node, the account and rows that exist. The key of q
    // begins with the whole key of p, so a lookup by prefix or by splitting at "-" would open the
    // wrong project.
    WbsStates().SetExpanded(true, folder, q, true);
    WbsStates().SetExpanded(true, folder, "T2", true);
    // Names p, but under node G; the next line names p under the right node in the local account.
    // Neither may open p below.
    WbsStates().SetExpanded(true, "G", p, true);
    WbsStates().SetExpanded(false, folder, p, true);
    WbsStates().SetExpanded(true, folder, "GONE", true);
    // An empty node key is the root, so this one shows its effect only when the root node is
    // selected.
    WbsStates().SetExpanded(true, {}, "G", true);
    auto frame = Shown<TFamProjectWBS>();
    frame->tvFolderChange(NodeOf(true, folder));
    // {P-1} stays closed despite two states that carry its key, while {P-1}-Q and T2 are open. The
    // folder is the single top row and opens by itself.
    EXPECT_EQ(ListText(*frame), "{F-1}+({P-1}(T1) {P-1}-Q+(T2+(U)))");
    frame->tvFolderChange(NodeOf(true, {}));
    EXPECT_EQ(ListText(*frame), "{F-1}({P-1}(T1) {P-1}-Q(T2(U))) G+(H)");
    // A row that comes back under a node is opened again.
    frame->tvFolderChange(NodeOf(true, folder));
    EXPECT_EQ(ListText(*frame), "{F-1}+({P-1}(T1) {P-1}-Q+(T2+(U)))");
}

TEST_F(ProjectWBSList, AFolderRowEditsOnlyItsSubjectAndStatus)
{
    SeedTree();
    auto frame = Shown<TFamProjectWBS>();
    frame->tvFolderChange(NodeOf(true, {}));
    FocusList(*frame);
    // Taken before the attempts, so the comparison after the loop shows that trying to edit a
    // locked cell wrote nothing.
    const QString before = Snapshot();
    for (const char* field : {"StartDT", "ScheduleDT", "EndDT", "Remark", "Quadrant", "Context"}) {
        const QModelIndex cell = frame->IndexOfTask(true, "F", QLatin1String(field));
        frame->lstGrid->setCurrentIndex(cell);
        frame->lstGrid->edit(cell);
        EXPECT_FALSE(frame->lstGrid->Editing()) << field;
    }
    EXPECT_EQ(Snapshot(), before);
    // A task row edits its dates.
    frame->lstGrid->expandAll();
    // The rows were expanded first because T lies two levels below a closed folder. The same
    // column that was refused for the folder is used here, so the difference comes from the kind
    // of row.
    const QModelIndex taskCell = frame->IndexOfTask(true, "T", "Remark");
    frame->lstGrid->setCurrentIndex(taskCell);
    frame->lstGrid->edit(taskCell);
    EXPECT_TRUE(frame->lstGrid->Editing());
    // The key goes to the widget with the focus, which is the cell's editor and not the grid.
    // Escape leaves the stored remark alone, and the focus is then given back to the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    FocusList(*frame);
    // The folder's subject: typed and stored.
    const QModelIndex subject = frame->IndexOfTask(true, "F");
    frame->lstGrid->setCurrentIndex(subject);
    frame->lstGrid->edit(subject);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // The old subject is selected so that the typed text replaces it instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Work"));
    QTest::keyClick(editor, Qt::Key_Return);
    Flush(); // the view commits an edit ended by Enter from the event loop
    EXPECT_EQ(Stored("F", "Subject"), "Work");
}

// A folder row's 状态 cell shows the folder's status as stored, named as
// its choice list names it: 进行中 for a new folder (stored with no status)
// and one in progress, 已完成 for a completed one - never "无" beside a list
// that offers 进行中. The list opens as wide as its longest choice, however
// narrow the column, and a choice stored shows in the cell.
TEST_F(ProjectWBSList, AFolderRowsStatusCellShowsWhatItsChoiceListHolds)
{
    // Three folders for the three cases: no status stored, the status a folder in progress has,
    // and completed. F and G must read the same in the cell.
    SeedKind("F", gtdFolder, {}, {{"OrderIndex", 1}, {"Status", 0}});
    SeedKind("G", gtdFolder, {}, {{"OrderIndex", 2}, {"Status", tstNoBegin}});
    SeedKind("H", gtdFolder, {}, {{"OrderIndex", 3}, {"Status", tstCompleted}});
    auto frame = Shown<TFamProjectWBS>();
    frame->FDataViewType = dvtAll;
    frame->tvFolderChange(NodeOf(true, {}));
    FocusList(*frame);
    TListView* view = frame->lstGrid;
    const int column = frame->IndexOfTask(true, "F", "Status").column();
    view->header()->resizeSection(column, 40);
    // The cell has to be scrolled into view, since the check below reads what is actually painted.
    view->scrollTo(frame->IndexOfTask(true, "F", "Status"));
    QCoreApplication::processEvents();
    const QString doing = TLanguageCtrDataDefine::GetFolderStatusStr(tstNoBegin);
    const QString done = TLanguageCtrDataDefine::GetFolderStatusStr(tstCompleted);
    // The texts drawn in the status cell of each row.
    const auto shown = [&](const char* AKey) {
        // The viewport is painted onto a device that records the drawn texts, so the check is on
        // what a person would see and not on what the model returns.
        TestSupport::TRecordingDevice device(view->viewport()->size());
        view->viewport()->render(&device);
        const QRect cell = view->visualRect(frame->IndexOfTask(true, AKey, "Status"));
        QString text;
        // A text counts for the cell if the centre of its rectangle lies inside it, which keeps
        // out the neighbouring columns. Several pieces are joined into one.
        for (const TestSupport::TDrawnText& t : device.Texts())
            if (cell.contains(t.Rect.center().toPoint()))
                text += t.Text;
        return text;
    };
    // The narrow column elides: what is drawn starts as the name does.
    const auto shows = [&](const char* AKey, const QString& AName) {
        // In 40 pixels the name may be cut short, so comparing the first character has to do,
        // along with the cell not being empty and not showing the name for status 0.
        const QString text = shown(AKey);
        return !text.isEmpty() && AName.startsWith(text.left(1)) && text != TLanguageCtrDataDefine::GetFolderStatusStr(0);
    };
    // Wide enough for the full names, so these three rows can be compared exactly. Events are
    // processed after each resize to let the new layout take effect.
    view->header()->resizeSection(column, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown("F"), doing);
    EXPECT_EQ(shown("G"), doing);
    EXPECT_EQ(shown("H"), done);
    view->header()->resizeSection(column, 40);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows("F", doing)) << shown("F").toStdString();

    // The list over the narrow cell: every choice whole.
    const QModelIndex cell = frame->IndexOfTask(true, "F", "Status");
    // Opens the editor while the column is narrow again, which is the state in which a choice list
    // fitted to its cell would cut its texts.
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto* combo = qobject_cast<QComboBox*>(frame->CellEditor());
    ASSERT_NE(combo, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(combo->currentText(), doing);
    EXPECT_GT(combo->width(), view->visualRect(cell).width());
    EXPECT_GE(combo->width(), combo->sizeHint().width());
    const QFontMetrics metrics(combo->font());
    // Each choice must fit the opened control with more than 20 pixels to spare, not just the one
    // that is selected.
    for (int i = 0; i < combo->count(); ++i)
        EXPECT_LT(metrics.horizontalAdvance(combo->itemText(i)), combo->width() - 20) << combo->itemText(i).toStdString();
    // Chosen by its text and ended with Enter. The Flush after it is needed because the edit is
    // committed from the event loop.
    combo->setCurrentIndex(combo->findText(done));
    QTest::keyClick(combo, Qt::Key_Return);
    Flush();
    EXPECT_EQ(Stored("F", "Status"), "5");
    view->header()->resizeSection(column, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown("F"), done);
}

TEST_F(ProjectWBSList, KeysMakeRowsOfTheFocusedKindOrTasksBelowIt)
{
    SeedTree();
    auto frame = Shown<TFamProjectWBS>();
    frame->tvFolderChange(NodeOf(true, "F"));
    FocusList(*frame);
    // P is a project, so Enter makes another project beside it: kind 2, in folder F, second in
    // order.
    Select(*frame, {"P"});
    QTest::keyClick(frame->lstGrid, Qt::Key_Return);
    // The list names the keys known so far, so the one left over is the new row. The later call
    // has to include the sibling as well.
    const QString sibling = NewKey({"F", "P", "T", "U", "G"});
    EXPECT_EQ(StoredFull(sibling), "2|F|2|");
    EXPECT_TRUE(frame->lstGrid->Editing());
    // The new row opens in an editor that holds the focus. It is closed here so that the next key
    // reaches the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    FocusList(*frame);
    Select(*frame, {"P"});
    // With Ctrl the row goes below P and is a task whatever P is: kind 6, parent P, second in
    // order after T.
    QTest::keyClick(frame->lstGrid, Qt::Key_Return, Qt::ControlModifier);
    const QString child = NewKey({"F", "P", "T", "U", "G", sibling});
    EXPECT_EQ(StoredFull(child), "6|P|2|");
}

TEST_F(ProjectWBSList, EnterInAnEmptyListOfAFolderMakesATaskInIt)
{
    // The folder itself is active, so the completed view of it is empty.
    SeedKind("Y", gtdFolder);
    auto frame = Shown<TFamProjectWBS>();
    frame->FDataViewType = dvtCompleted;
    frame->tvFolderChange(NodeOf(true, "Y"));
    EXPECT_EQ(ListText(*frame), "");
    FocusList(*frame);
    QTest::keyClick(frame->lstGrid, Qt::Key_Return);
    const QString fresh = NewKey({"Y"});
    // With no focused row to take a kind from, the result is a task: kind 6, placed in the
    // selected folder Y as its first row.
    EXPECT_EQ(StoredFull(fresh), "6|Y|1|");
}

// Walks one tree through the conversions in turn, so later steps start from the kinds the earlier
// ones left: 2 is a project, 3 a meeting, 7 a delegation.
TEST_F(ProjectWBSList, ConversionsOfTheFocusedRow)
{
    SeedTree();
    SeedKind("M", gtdMeeting, "F", {{"OrderIndex", 2}});
    auto frame = Shown<TFamProjectWBS>();
    frame->FDataViewType = dvtAll;
    frame->tvFolderChange(NodeOf(true, {}));
    frame->lstGrid->expandAll();
    Select(*frame, {"M"});
    frame->brbTaskToProjectClick();
    EXPECT_EQ(Stored("M", "GTDType"), "2");

    Select(*frame, {"U"});
    // U lies under T, which lies under P. Turning U into a meeting takes the task T along but
    // stops at the project P.
    frame->brbTaskToMeetingClick();
    EXPECT_EQ(Stored("U", "GTDType"), "3");
    EXPECT_EQ(Stored("T", "GTDType"), "3") << "the task above is retyped";
    EXPECT_EQ(Stored("P", "GTDType"), "2");

    // An editor open on the retyped ancestor stops the conversion.
    auto editor = std::make_unique<TRecordWindow>(QStringLiteral("T"));
    editor->show();
    // Converting P also reaches T and U below it, as the end of the case shows, so the window open
    // on T has to hold back the whole conversion and not just T's part.
    Select(*frame, {"P"});
    const QString before = Snapshot();
    frame->brbToDelegationClick();
    EXPECT_EQ(Snapshot(), before);
    // Closing the window and running pending events releases T, and the same command on the same
    // row then goes through.
    editor.reset();
    Flush();
    Select(*frame, {"P"});
    frame->brbToDelegationClick();
    for (const char* key : {"P", "T", "U"})
        EXPECT_EQ(Stored(key, "GTDType"), "7") << key;
}

TEST_F(ProjectWBSList, BulkCompletionOverASearchOfBothAccountsCompletesEachInItsOwnAccount)
{
    // Only the two projects carry the searched text. Their children do not, so if they end up
    // completed it is through their parents and not through the selection.
    SeedKind("CP", gtdProject, {}, {{"Subject", "plan XX"}});
    SeedKind("CT", gtdTask, "CP", {{"Subject", "child"}});
    SeedKind("LP", gtdProject, {}, {{"Subject", "local XX"}}, false);
    SeedKind("LT", gtdTask, "LP", {{"Subject", "child"}}, false);
    Folders().LoadFolderProject(true);
    auto tree = ShownTree();
    auto frame = Shown<TFamProjectWBS>();
    frame->Find("XX");
    EXPECT_EQ(ListText(*frame), "CP LP");
    // A search mixes both accounts in one list, so rows are picked by account and key together.
    SelectRows(*frame, {{true, "CP"}, {false, "LP"}});
    frame->SetStatus(tstCompleted);
    // Each parent and child is read back from its own account; the last argument false reads the
    // local one.
    EXPECT_EQ(Stored("CP", "Status"), "5");
    EXPECT_EQ(Stored("CT", "Status"), "5");
    EXPECT_EQ(Stored("LP", "Status", false), "5");
    EXPECT_EQ(Stored("LT", "Status", false), "5");

    // Picked again, so that this step does not depend on the selection surviving the status
    // change.
    SelectRows(*frame, {{true, "CP"}, {false, "LP"}});
    frame->SetQuadrant(qudImportPressing);
    EXPECT_EQ(Stored("CP", "Quadrant"), "1");
    EXPECT_EQ(Stored("LP", "Quadrant", false), "1");
}

TEST_F(ProjectWBSList, ACascadedRowOpenInAnEditorStopsTheBulkStatus)
{
    SeedKind("P", gtdProject);
    SeedKind("T", gtdTask, "P");
    auto frame = Shown<TFamProjectWBS>();
    frame->tvFolderChange(NodeOf(true, {}));
    auto editor = std::make_unique<TRecordWindow>(QStringLiteral("T"));
    editor->show();
    Select(*frame, {"P"});
    const QString before = Snapshot();
    // Cancelling would reach the child T as well, which is open in an editor. Nothing at all is
    // written then, not even the status of P.
    frame->SetStatus(tstCancel);
    EXPECT_EQ(Snapshot(), before);
    // This status stays on the selected row, so the window on T is no obstacle.
    frame->SetStatus(tstDoing);
    EXPECT_EQ(Stored("P", "Status"), "2") << "no cascade: the child's editor does not matter";
}

TEST_F(ProjectWBSList, FindMatchesPercentAndUnderscoreAsTyped)
{
    // A holds the searched text literally. B and C would match as well if "%" and "_" acted as SQL
    // wildcards, D has it in the remark of a local row, and E is for the backslash, which can
    // serve as an escape character in such a pattern.
    SeedKind("A", gtdTask, {}, {{"Subject", "50%_off"}});
    SeedKind("B", gtdTask, {}, {{"Subject", "50% xoff"}});
    SeedKind("C", gtdTask, {}, {{"Subject", "500_off"}});
    SeedKind("D", gtdTask, {}, {{"Remark", "tip: 50%_"}}, false);
    SeedKind("E", gtdTask, {}, {{"Subject", "a\\b"}});
    auto frame = Shown<TFamProjectWBS>();
    frame->Find("50%_");
    EXPECT_EQ(ListText(*frame), "A D");
    // In the C++ literal this is three characters: a, one backslash, b.
    frame->Find("a\\b");
    EXPECT_EQ(ListText(*frame), "E");
}

TEST_F(ProjectWBSList, ACrossAccountDropAfterASearchIsRefused)
{
    SeedKind("CA", gtdTask, {}, {{"Subject", "XX a"}});
    SeedKind("LA", gtdTask, {}, {{"Subject", "XX b"}}, false);
    auto frame = Shown<TFamProjectWBS>();
    frame->Find("XX");
    SelectRows(*frame, {{true, "CA"}});
    const QModelIndex target = frame->IndexOfTask(false, "LA");
    // Both a drop onto the row and a drop between rows are tried, since one changes the parent and
    // the other the order.
    for (auto mode : {TFamTaskTreeList::TDropMode::AddChild, TFamTaskTreeList::TDropMode::InsertBefore}) {
        EXPECT_FALSE(frame->CanDrop(target, mode));
        // Both accounts are compared, because a move between them would change the two of them.
        const QString before = Snapshot(true) + Snapshot(false);
        // The drop is carried out although CanDrop has already said no: DropRows has to refuse by
        // itself and not rely on being asked first.
        EXPECT_FALSE(frame->DropRows(target, mode));
        EXPECT_EQ(Snapshot(true) + Snapshot(false), before);
    }
}

TEST_F(ProjectWBSList, ThePreviewToggleIsStoredAtOnce)
{
    SeedKind("T", gtdTask, {}, {{"Remark", "remark"}});
    auto frame = Shown<TFamProjectWBS>();
    frame->InitFrameState();
    EXPECT_FALSE(frame->lstGrid->PreviewShown());
    frame->btnPreviewContentClick();
    EXPECT_TRUE(frame->lstGrid->PreviewShown());
    frame->tvFolderChange(NodeOf(true, {}));
    // The preview text reaches the view through a role of its own on the row's index and is the
    // stored remark of the task.
    EXPECT_EQ(frame->IndexOfTask(true, "T").data(TListPresenter::PreviewRole).toString(), "remark");
    frame->btnPreviewContentClick();
    EXPECT_FALSE(frame->lstGrid->PreviewShown());
}

TEST_F(ProjectWBSList, TheMenuEnablesTheConversionsByKind)
{
    SeedTree();
    SeedKind("M", gtdMeeting, "F", {{"OrderIndex", 2}});
    auto frame = Shown<TFamProjectWBS>();
    frame->FDataViewType = dvtAll;
    frame->tvFolderChange(NodeOf(true, {}));
    frame->lstGrid->expandAll();
    // One digit per command, 1 for enabled, in the order delete, to project, to meeting, to task,
    // to delegation. The commands are refreshed after the selection, otherwise the digits would
    // belong to the row before.
    const auto state = [&](const char* key) {
        Select(*frame, {QLatin1String(key)});
        frame->UpdateCommands();
        QString s;
        for (QAction* a : {frame->brbDelete, frame->brbTaskToProject, frame->brbTaskToMeeting, frame->brbToTask,
                           frame->brbToDelegation})
            s += a->isEnabled() ? '1' : '0';
        return s;
    };
    // A folder can be deleted but not converted. The other kinds lose just the conversion to what
    // they already are: "10111" for the project P has its 0 at the second place, to project.
    EXPECT_EQ(state("F"), "10000");
    EXPECT_EQ(state("P"), "10111");
    EXPECT_EQ(state("M"), "11011");
    EXPECT_EQ(state("T"), "11101");
    // An invalid index clears the focused row, and without one even delete is off.
    frame->lstGrid->setCurrentIndex({});
    frame->UpdateCommands();
    EXPECT_FALSE(frame->brbDelete->isEnabled());
}

} // namespace
