// The recycle-bin workspace in a real widget tree: loading, the purge
// question of each trigger, restore without a question, a batch that takes
// no input and keeps to its account, a failure in mid-batch, and a picture
// of the list for review.
#include "RecycleFixture.h"

#include "core/GeneralOptions.h"
#include "core/UnvisibleOptions.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/TextGroups.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "forms/Form.SingleProgress.h"
#include "forms/Form.Workspace.h"
#include "forms/Frame.AccountTreeView.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"
#include "core/ListPresenter.h"
#include "platform/GroupingModel.h"
#include "recycle/ui/Form.Recycle.h"
#include "recycle/ui/Frame.RecycleView.h"
#include "recycle/ui/RecycleWindowsRegistration.h"

#include "LooksCheck.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace RecycleTest;

namespace {

// Builds the recycle window from the registry over seeded databases, fires its commands and checks
// two things: the list in the view and the flag of the rows in their database, where 1 means in
// the bin, 0 restored and 2 purged. The fixture puts the global options and the icons in place
// before Open() creates and loads the window, so a test seeds its rows first. Message boxes are
// scripted: an answer must be queued before the trigger that asks, and what was asked is recorded
// for the checks afterwards.
void Flush()
{
    QCoreApplication::processEvents();
    // processEvents() leaves objects waiting after deleteLater() alone when no event loop is
    // running, so their deletion has to be sent by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts the progress windows shown.
class TProgressWatch : public QObject {
public:
    // Installed on the application object, the filter sees the events of all widgets of the
    // thread, including progress windows that the tested code creates and destroys itself.
    TProgressWatch() { qApp->installEventFilter(this); }
    ~TProgressWatch() override { qApp->removeEventFilter(this); }
    int Shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Counts Show events, not windows: one window shown, hidden and shown again would add two.
        if (event->type() == QEvent::Show && qobject_cast<TFmSingleProgress*>(watched))
            ++Shown;
        // False passes the event on to its receiver; true would swallow it and the window would
        // not work as usual.
        return false;
    }
};

// Owns the options, icons and window that the tested code otherwise reaches through global
// pointers, and gives the tests short ways to the parts of the window.
class RecycleWorkspace : public RecycleFixture {
protected:
    void SetUp() override
    {
        RecycleFixture::SetUp();
        SetChineseTexts();
        // The setters below receive bare pointers while the fixture keeps ownership, so the
        // globals must be cleared before these objects die.
        General = std::make_unique<TGeneralOptions>(Home.path());
        SetGeneralOptions(General.get());
        Unvisible = std::make_unique<TUnvisibleOptions>(Home.path());
        SetUnvisibleOptions(Unvisible.get());
        Icons = std::make_unique<TDMIcon>(Options);
    }
    void TearDown() override
    {
        // The window goes first, because it may still use the icons and options. Flush() then
        // carries out postponed deletions while the global options are still set, and only after
        // that are the globals cleared.
        Workspace.reset();
        Icons.reset();
        Flush();
        SetUnvisibleOptions(nullptr);
        SetGeneralOptions(nullptr);
        RecycleFixture::TearDown();
    }
    // Rows must be seeded beforehand, since the first load happens here. A failed ASSERT returns
    // from this helper only, not from the test that called it, and would leave Workspace empty.
    void Open()
    {
        RegisterRecycleWindows();
        ASSERT_TRUE(WorkspaceRegistry().Has(nviRecycle));
        Workspace.reset(WorkspaceRegistry().Factory(nviRecycle)(nullptr));
        Workspace->resize(900, 520);
        Workspace->show();
        Workspace->LoadInitData();
        Workspace->LeftShow();
        Flush();
    }
    // The cast is unchecked and relies on the factory for nviRecycle making a TFmRecycle. Like the
    // accessors below, it may be used only after Open().
    TFmRecycle& Window() { return static_cast<TFmRecycle&>(*Workspace); }
    TFamRecycleView& View() { return *Window().FFamRecycleView; }
    QTreeWidget& AccountTree() { return *Window().FFamAccountTree->tvAccount; }
    // Reads the view's data manager rather than the painted grid, so group rows do not appear. The
    // part of a line before the first '|' is the row's key.
    QStringList Shown() { return Listed(*View().DataMgrRecycle()); }
    // Selects the data rows of these keys in the grid.
    void SelectKeys(const QStringList& keys)
    {
        // The old selection is dropped first, so that repeated calls in one test do not add up.
        TListView& grid = *View().gtvTable;
        grid.clearSelection();
        const TDataMgrRecycle& list = *View().DataMgrRecycle();
        for (int row = 0; row < list.MemData()->RecordCount(); ++row) {
            const int slot = list.MemData()->SlotAt(row);
            if (!keys.contains(list.RowAt(slot).GtdID))
                continue;
            // A record's position is not its row in the grid, because grouping and the presenter
            // lie between. The way goes from position to slot, from slot to the grouping model's
            // index, and from there to the presenter's index, which is the one the grid's
            // selection understands.
            const QModelIndex index = View().Presenter()->mapFromSource(View().GroupingModel()->IndexOfSlot(slot));
            grid.selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // A key that is not in the list leaves the count short and is caught here, instead of the
        // command later running on fewer rows than the test believes.
        ASSERT_EQ(View().SelectedSlots().size(), keys.size());
    }

    std::unique_ptr<TGeneralOptions> General;
    std::unique_ptr<TUnvisibleOptions> Unvisible;
    // Icons is built on this object, so it stands before Icons and is destroyed after it.
    TMemoryDialogOptions Options;
    std::unique_ptr<TDMIcon> Icons;
    std::unique_ptr<TFmWorkspace> Workspace;
    TScopedMessageBoxes FBoxes;
    TScriptedMessageBoxes& Boxes() { return FBoxes.Boxes; }
};

// The two accounts are seeded with different key numbers, so a list taken from the wrong account
// cannot pass for the right one.
TEST_F(RecycleWorkspace, OpensOnTheDefaultAccountGroupedByKind)
{
    SeedEveryKind(true);
    SeedEveryKind(false, 2);
    Open();
    EXPECT_EQ(AccountTree().currentItem(), Window().FFamAccountTree->CloudAccountNode());
    EXPECT_EQ(Shown(), Fresh(true));
    EXPECT_EQ(View().GroupedColumns(), QStringList{QStringLiteral("colRecycleDataType")});
    // Group rows read the kinds' texts.
    QAbstractItemModel* model = View().gtvTable->model();
    // The model's rows without a parent are the group headings; the data rows lie beneath them and
    // are not counted. One heading per kind gives eight.
    QStringList groups;
    for (int row = 0; row < model->rowCount(); ++row)
        groups << model->index(row, 0).data().toString();
    ASSERT_EQ(groups.size(), 8);
    EXPECT_TRUE(groups[0].contains(QStringLiteral("事务"))) << groups[0].toStdString();
    EXPECT_TRUE(groups[7].contains(QStringLiteral("附件"))) << groups[7].toStdString();
    // A click on the other root lists that account; refresh keeps it.
    AccountTree().setCurrentItem(Window().FFamAccountTree->LocalAccountNode());
    // The account was changed by setting the current item, without a mouse, so the loading must
    // hang on the change of the item and not on the click.
    EXPECT_EQ(Shown(), Fresh(false));
    Seed(cdtDream, false, Key(1, 9), 1, QStringLiteral("later"));
    Window().brbRefresh->trigger();
    EXPECT_EQ(Shown(), Fresh(false));
    // Eight seeded rows and the one added since make 9. The count shows that the new row really
    // came in, which comparing two lists alone would not.
    EXPECT_EQ(Shown().size(), 9);
    Window().LoadCurrentData();
    // Loading again replaces the rows; if it appended them, the list would now hold 18.
    EXPECT_EQ(Shown().size(), 9);
}

// Mouse clicks on the two account roots in turn: the list follows each.
TEST_F(RecycleWorkspace, TheListFollowsEachClickedAccount)
{
    SeedEveryKind(true);
    SeedEveryKind(false, 2);
    Open();
    QTreeWidget& tree = AccountTree();
    // The click lands on the middle of the item's rectangle, which needs a tree that is shown and
    // laid out, as Open() leaves it. Flush() lets posted work finish before the list is compared.
    const auto click = [&tree](QTreeWidgetItem* node) {
        ASSERT_NE(node, nullptr);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(node).center());
        Flush();
    };
    // The window opens on the cloud root, so the local one is clicked first; a first click on the
    // cloud root would change nothing and prove nothing.
    click(Window().FFamAccountTree->LocalAccountNode());
    EXPECT_EQ(Shown(), Fresh(false));
    EXPECT_FALSE(Window().FFamAccountTree->GetSelectedCloudAccount());
    click(Window().FFamAccountTree->CloudAccountNode());
    EXPECT_EQ(Shown(), Fresh(true));
    EXPECT_TRUE(Window().FFamAccountTree->GetSelectedCloudAccount());
}

// Each purge trigger asks once, naming the count; No changes nothing, Yes
// purges.
TEST_F(RecycleWorkspace, PurgeAsksFirstForEachTrigger)
{
    SeedEveryKind(true);
    Open();
    const QStringList before = Shown();
    // The three ways to purge differ in scope: the first takes the whole list whatever is
    // selected, the other two take the selected rows.
    const std::vector<std::pair<const char*, std::function<void()>>> triggers{
        {"clear the bin", [&] { Window().brbClearRecycle->trigger(); }},
        {"row menu", [&] { View().brbClearSelectRecycle->trigger(); }},
        {"Delete key",
         [&] {
             View().gtvTable->setFocus();
             QTest::keyClick(View().gtvTable, Qt::Key_Delete);
         }},
    };
    for (const auto& [name, trigger] : triggers) {
        SCOPED_TRACE(name);
        SelectKeys({Key(cdtDream, 1), Key(cdtDiary, 1)});
        Boxes().Asked.clear();
        // The answer is queued before the trigger, because the question is asked and answered
        // inside the call, which returns when all is over.
        Boxes().PushAnswer(idNo);
        trigger();
        ASSERT_EQ(Boxes().Asked.size(), 1);
        // With No as the default button, a hasty Enter does not purge.
        EXPECT_EQ(Boxes().Asked[0].DefaultButton, idNo);
        // Two rows are selected in each round, yet clearing the bin must name all 8.
        const int count = QString(name) == QStringLiteral("clear the bin") ? 8 : 2;
        EXPECT_EQ(Boxes().Asked[0].Text,
                  LoadResString(LanguageCtr_Public::sdxComfirmPurgeRecycle).replace("%d", QString::number(count)));
        EXPECT_EQ(Shown(), before);
        // The list alone could look unchanged while the database was already written, so the flags
        // are read as well.
        for (int k = cdtTask; k <= cdtAttachment; ++k)
            EXPECT_EQ(Flag(TRecycleDataType(k), true, Key(k, 1)), QStringLiteral("1"));
    }
    SelectKeys({Key(cdtDream, 1), Key(cdtDiary, 1)});
    Boxes().PushAnswer(idYes);
    QTest::keyClick(View().gtvTable, Qt::Key_Delete);
    // A purged row is still there to be read, with the flag 2; purging marks it and does not
    // delete the record.
    EXPECT_EQ(Flag(cdtDream, true, Key(cdtDream, 1)), QStringLiteral("2"));
    EXPECT_EQ(Flag(cdtDiary, true, Key(cdtDiary, 1)), QStringLiteral("2"));
    EXPECT_EQ(Flag(cdtTask, true, Key(cdtTask, 1)), QStringLiteral("1"));
    EXPECT_EQ(Shown(), Fresh(true));
    // Of the 8 rows the two purged ones are gone, which leaves 6.
    EXPECT_EQ(Shown().size(), 6);
}

// Both accounts hold rows with the same keys, so a restore that strayed into the local account
// would show in its flags. No answer is queued, as no question may come.
TEST_F(RecycleWorkspace, RestoreAsksNothingAndEmptiesTheList)
{
    SeedEveryKind(true);
    SeedEveryKind(false);
    Open();
    TProgressWatch watch;
    SelectKeys({Key(cdtContact, 1)});
    View().brbRestoreSelectRecycle->trigger();
    EXPECT_EQ(Flag(cdtContact, true, Key(cdtContact, 1)), QStringLiteral("0"));
    EXPECT_EQ(Shown().size(), 7);
    Window().brbRetoreAll->trigger();
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    // One progress window for the single row and one for the remaining seven.
    EXPECT_EQ(watch.Shown, 2);
    EXPECT_TRUE(Shown().isEmpty());
    for (int k = cdtTask; k <= cdtAttachment; ++k) {
        EXPECT_EQ(Flag(TRecycleDataType(k), true, Key(k, 1)), QStringLiteral("0"));
        EXPECT_EQ(Flag(TRecycleDataType(k), false, Key(k, 1)), QStringLiteral("1"));
    }
    // A busy cursor set for the batch must have been taken back, or it would stay over the whole
    // application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// With nothing seeded, the commands for the whole bin, those for the selection and the Delete key
// must all return before they ask or show anything. The watch starts after Open(), so it counts
// the commands' windows alone.
TEST_F(RecycleWorkspace, AnEmptyAccountOpensNoWindowForAnyCommand)
{
    Open();
    TProgressWatch watch;
    EXPECT_TRUE(Shown().isEmpty());
    Window().brbClearRecycle->trigger();
    Window().brbRetoreAll->trigger();
    View().brbClearSelectRecycle->trigger();
    View().brbRestoreSelectRecycle->trigger();
    QTest::keyClick(View().gtvTable, Qt::Key_Delete);
    EXPECT_EQ(watch.Shown, 0);
    EXPECT_TRUE(Boxes().Asked.isEmpty());
}

// Clicks on the other root and on "刷新" while the batch runs (between
// its chunks, several of them) do nothing; every row goes to the first
// account, whose rows share their keys with the other account's.
TEST_F(RecycleWorkspace, ABatchTakesNoInputAndKeepsToItsAccount)
{
    for (int n = 1; n <= 6; ++n) {
        SeedEveryKind(true, n);
        SeedEveryKind(false, n);
    }
    // These dreams fill two chunks, and the 6 times 8 other rows of the account need at least one
    // more, hence the least of 3 ticks expected below. Their numbers start at 100 to keep clear of
    // the keys 1 to 6.
    constexpr int Dreams = 2 * TDataMgrRecycle::ChunkRows;
    for (bool cloud : {true, false})
        for (int n = 100; n < 100 + Dreams; ++n)
            Seed(cdtDream, cloud, Key(cdtDream, n), 1, QStringLiteral("dream %1").arg(n));
    Open();
    int busyTicks = 0;
    bool triedOtherRoot = false;
    QTimer poke;
    // An interval of zero fires whenever events are processed, which during the batch happens
    // where it lets events through.
    poke.setInterval(0);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        // Outside the batch the same clicks would take effect and switch the account, so idle
        // ticks are passed over.
        if (!View().Busy())
            return;
        ++busyTicks;
        // A click on the local root and on "刷新", as the user would.
        QTreeWidget& tree = AccountTree();
        // Three ways in are tried on each busy tick: a mouse click on the other root, the refresh
        // action and a direct call to load. The last goes past any disabled widget, so the window
        // itself must refuse it.
        const QRect rect = tree.visualItemRect(Window().FFamAccountTree->LocalAccountNode());
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        Window().brbRefresh->trigger();
        Window().LoadCurrentData();
        triedOtherRoot = true;
    });
    poke.start();
    Boxes().PushAnswer(idYes);
    // Returns only when the batch has ended, so the timer can be stopped right after it.
    Window().brbClearRecycle->trigger();
    poke.stop();
    EXPECT_TRUE(triedOtherRoot);
    // Once at least for each chunk.
    EXPECT_GE(busyTicks, 3);
    EXPECT_EQ(AccountTree().currentItem(), Window().FFamAccountTree->CloudAccountNode());
    for (int n = 1; n <= 6; ++n) {
        for (int k = cdtTask; k <= cdtAttachment; ++k) {
            EXPECT_EQ(Flag(TRecycleDataType(k), true, Key(k, n)), QStringLiteral("2"));
            // The local row with the very same key keeps its 1; a batch that looked up its account
            // anew after a click would have written here.
            EXPECT_EQ(Flag(TRecycleDataType(k), false, Key(k, n)), QStringLiteral("1"));
        }
    }
    for (int n = 100; n < 100 + Dreams; ++n) {
        EXPECT_EQ(Flag(cdtDream, true, Key(cdtDream, n)), QStringLiteral("2"));
        EXPECT_EQ(Flag(cdtDream, false, Key(cdtDream, n)), QStringLiteral("1"));
    }
    EXPECT_TRUE(Shown().isEmpty());
    // What was locked for the batch must be open again afterwards.
    EXPECT_TRUE(AccountTree().isEnabled());
    EXPECT_TRUE(Window().brbRefresh->isEnabled());
}

// An error at the k-th row: the rows before stay done, the error box is
// shown, the progress window is gone, the cursor restored, the list as it
// was.
TEST_F(RecycleWorkspace, AFailureInMidBatchKeepsTheRowsBeforeAndEndsCleanly)
{
    // Each row gets its own CreateDT, so no two rows tie on that stamp.
    for (int n = 1; n <= 5; ++n)
        Seed(cdtDream, true, Key(cdtDream, n), 1, QStringLiteral("dream %1").arg(n),
             {{QStringLiteral("CreateDT"), OldStamp + n}});
    Open();
    const QStringList before = Shown();
    ASSERT_EQ(before.size(), 5);
    // The keys are taken from the list as shown, because the batch is expected to go through the
    // rows in that order and the third of them is to fail.
    QStringList order;
    for (const QString& line : before)
        order << line.section(QLatin1Char('|'), 0, 0);
    // A temporary trigger in SQLite belongs to the connection that made it, so the batch must
    // write over this same one to meet it. RAISE(ABORT) undoes the failing statement alone and
    // leaves the updates before it standing.
    Db(cdtDream, true).SQLExce(QStringLiteral("CREATE TEMP TRIGGER FailThird BEFORE UPDATE ON Dream WHEN OLD.DreamID = '") +
                               order[2] + QStringLiteral("' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    TProgressWatch watch;
    Window().brbRetoreAll->trigger();
    // Dropped at once, so that the second run below can get past the third row.
    Db(cdtDream, true).SQLExce(QStringLiteral("DROP TRIGGER FailThird"));
    EXPECT_EQ(Flag(cdtDream, true, order[0]), QStringLiteral("0"));
    EXPECT_EQ(Flag(cdtDream, true, order[1]), QStringLiteral("0"));
    EXPECT_EQ(Flag(cdtDream, true, order[2]), QStringLiteral("1"));
    // The fourth row still holds 1: the batch stops at the error and does not skip over it.
    EXPECT_EQ(Flag(cdtDream, true, order[3]), QStringLiteral("1"));
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(Boxes().Asked[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(Boxes().Asked[0].Text.contains(QStringLiteral("disk full"))) << Boxes().Asked[0].Text.toStdString();
    EXPECT_EQ(watch.Shown, 1);
    Flush();
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TFmSingleProgress*>(widget) && widget->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The list still shows five rows although two of them already hold 0 in the database, so the
    // next run has to cope with rows that are restored already.
    EXPECT_EQ(Shown(), before);
    EXPECT_TRUE(AccountTree().isEnabled());
    // The next run finishes the rest.
    Window().brbRetoreAll->trigger();
    EXPECT_TRUE(Shown().isEmpty());
}

// Rows whose keys cannot be read stay in the bin; once the list is loaded
// again one error box names them by kind and subject (a long subject cut,
// none said so), the first ten of them, and counts the rest. The other rows
// are done as ever.
TEST_F(RecycleWorkspace, RowsLeftForTheirKeysAreNamedTheFirstTenAndACount)
{
    // One good row and twelve with unreadable keys: BAD-0 with a subject of 70 characters, BAD-1
    // with none, and BAD-2 to BAD-11 with short ones.
    Seed(cdtTask, true, Key(cdtTask, 1), 1, QStringLiteral("good"));
    Seed(cdtTask, true, QStringLiteral("BAD-0"), 1, QString(70, QChar(u'长')));
    Seed(cdtTask, true, QStringLiteral("BAD-1"), 1, QString());
    for (int n = 2; n < 12; ++n)
        Seed(cdtTask, true, QStringLiteral("BAD-%1").arg(n), 1, QStringLiteral("坏%1").arg(n),
             {{QStringLiteral("OrderIndex"), n}});
    Open();
    ASSERT_EQ(Shown().size(), 13);
    Window().brbRetoreAll->trigger();
    EXPECT_EQ(Flag(cdtTask, true, Key(cdtTask, 1)), QStringLiteral("0"));
    // Only the good row has left: 13 less 1.
    EXPECT_EQ(Shown().size(), 12);
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(Boxes().Asked[0].Icon, TMsgIcon::Error);
    const QStringList lines = Boxes().Asked[0].Text.split(QLatin1Char('\n'));
    // A heading, ten names and the line for the rest make 12 lines. Twelve rows less the ten named
    // leave the 2 that the last line counts.
    ASSERT_EQ(lines.size(), 12) << Boxes().Asked[0].Text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("以下12条记录的标识无法识别，没有还原，仍在回收站中："));
    // In the list's order, which the database gives.
    QStringList named = lines.mid(1, 10);
    named.sort();
    // The 70 characters are cut to 60 and an ellipsis. All twelve possible names are listed, since
    // which ten the box shows depends on the order of the rows.
    QStringList expected{QStringLiteral("事务“%1…”").arg(QString(60, QChar(u'长'))), QStringLiteral("事务（无主题）")};
    for (int n = 2; n < 12; ++n)
        expected << QStringLiteral("事务“坏%1”").arg(n);
    for (const QString& line : named)
        EXPECT_TRUE(expected.contains(line)) << line.toStdString();
    EXPECT_EQ(lines[11], QStringLiteral("……另有2条"));
    if (!TestSupport::ScreensDir().isEmpty()) {
        // The scripted boxes only record a question, so a real box is built from the record to
        // have something to picture.
        std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(Boxes().Asked[0]);
        TestSupport::CheckLooks(box.get(), QStringLiteral("recycle-keys-left.png"));
        box->close();
    }
    // Purged, the same rows are named for the purge.
    Boxes().PushAnswer(idYes);
    Window().brbClearRecycle->trigger();
    // The record was not cleared: entry 0 is the error of the restore, 1 the purge question and 2
    // the error of the purge.
    ASSERT_EQ(Boxes().Asked.size(), 3);
    EXPECT_TRUE(Boxes().Asked[2].Text.startsWith(QStringLiteral("以下12条记录的标识无法识别，没有删除，仍在回收站中：\n")))
        << Boxes().Asked[2].Text.toStdString();
    EXPECT_EQ(Shown().size(), 12);
}

TEST_F(RecycleWorkspace, Screenshot)
{
    // Indexed by the kind's number, so the texts must stand in the order of the kinds, one for
    // each.
    const char* subjects[] = {"整理季度报告",       "梦想：环游世界", "每周例会提醒",       "供应商",
                              "张伟",               "番茄工作法笔记", "日记2026-12-01", "合同扫描件.pdf"};
    for (int k = cdtTask; k <= cdtAttachment; ++k) {
        // Stamps are spread by kind: for k = 2 the row was created 5 days ago and changed 2 hours
        // ago.
        const QVariantMap stamps{{QStringLiteral("CreateDT"), NowSeconds() - (k + 3) * 86400},
                                 {QStringLiteral("UpdateDT"), NowSeconds() - k * 3600}};
        Seed(TRecycleDataType(k), true, Key(k, 1), 1, QString::fromUtf8(subjects[k]), stamps);
        Seed(TRecycleDataType(k), true, Key(k, 2), 1, QString::fromUtf8(subjects[k]) + QStringLiteral(" (2)"), stamps);
    }
    Open();
    TestSupport::CheckLooks(Workspace.get(), QStringLiteral("recycle-bin.png"));
}

} // namespace
