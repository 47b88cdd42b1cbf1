// The main window's rules without a window: navigation order, start
// workspace, date text, refresh after a synchronisation, backup names.
#include "core/MainFormLogic.h"
#include "core/texts/TextGroups.h"

#include "SettingsFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace MainFormLogic;

namespace {

const QSize Screen(1920, 1080);

// Casts plain numbers to items, so an expected order reads as a list whose index is the position
// and whose value is the item: 0 is nviCloudSync, 1 nviInbox, 10 nviRecycle.
QList<TNavigationItem> Items(std::initializer_list<int> values)
{
    QList<TNavigationItem> items;
    for (int v : values)
        items.append(static_cast<TNavigationItem>(v));
    return items;
}

TEST(MainFormLogic, NavigationOrderFromTheStoredPositions)
{
    QTemporaryDir dir;
    TUnvisibleOptions options(dir.path());
    EXPECT_EQ(RestoreNavOrder(options), DefaultNavOrder());

    // Cloud synchronisation moved to the end of the bar.
    options.SetNavigationIndex(nviCloudSync, 10);
    // Each other link moves up one place, nviInbox from 1 to 0 and the last from 10 to 9. With
    // nviCloudSync at 10, every position from 0 to 10 is then taken exactly once.
    for (int i = nviInbox; i < nviCount; ++i)
        options.SetNavigationIndex(static_cast<TNavigationItem>(i), i - 1);
    EXPECT_EQ(RestoreNavOrder(options), Items({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));

    // A position out of range leaves that link as it was.
    TUnvisibleOptions swapped(dir.path());
    swapped.SetNavigationIndex(nviInbox, 2);
    swapped.SetNavigationIndex(nviProject, 1);
    // Eleven items take the positions 0 to 10, so 11 is the first value past the end. nviRecycle
    // stays at its default place, 10, and the swap of the two links above still counts.
    swapped.SetNavigationIndex(nviRecycle, 11);
    EXPECT_EQ(RestoreNavOrder(swapped), Items({0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The lower bound: a negative position is passed over in the same way, and the order stays as
    // it was.
    swapped.SetNavigationIndex(nviDiary, -1);
    EXPECT_EQ(RestoreNavOrder(swapped), Items({0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10}));

    // Positions that contradict each other would lose an item: default order.
    TUnvisibleOptions clash(dir.path());
    // nviCloudSync still holds position 0, so two items claim it and the place nviKnowledge left
    // is claimed by none.
    clash.SetNavigationIndex(nviKnowledge, 0);
    EXPECT_EQ(RestoreNavOrder(clash), DefaultNavOrder());
}

TEST(MainFormLogic, NavigationOrderSurvivesASaveAndALoad)
{
    QTemporaryDir dir;
    // The default order with two exchanges, 0 with 4 and 7 with 10.
    const QList<TNavigationItem> order = Items({4, 1, 2, 3, 0, 5, 6, 10, 8, 9, 7});
    {
        // This object's scope ends before the next one is made, so the two share nothing but the
        // folder.
        TUnvisibleOptions options(dir.path());
        options.Load(Screen);
        SaveNavOrder(order, options);
        // An item's stored position is its index in the list: item 0 stands at index 4, item 10 at
        // index 7.
        EXPECT_EQ(options.NavigationIndex(nviCloudSync), 4);
        EXPECT_EQ(options.NavigationIndex(nviRecycle), 7);
        options.Save();
    }
    TUnvisibleOptions reloaded(dir.path());
    reloaded.Load(Screen);
    EXPECT_EQ(RestoreNavOrder(reloaded), order);
}

TEST(MainFormLogic, StartWorkspaceFollowsMDIFormType)
{
    // Types 0 to 8 each have a workspace. 9 is the first past them, and like -1 and 1000 it falls
    // back to nviInbox.
    const struct {
        int Type;
        TNavigationItem Item;
    } cases[] = {
        {0, nviInbox},    {1, nviProject}, {2, nviNextAction}, {3, nviCalendar}, {4, nviContact},
        {5, nviKnowledge}, {6, nviDiary},  {7, nviRemind},     {8, nviNotandum}, {9, nviInbox},
        {-1, nviInbox},   {1000, nviInbox},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartItem(c.Type), c.Item) << c.Type;
}

TEST(MainFormLogic, DateTextOfTheStatusBar)
{
    // Date, weekday, lunar date and solar term are parted by two blanks. This day has no solar
    // term, so the text ends with the blanks before it.
    EXPECT_EQ(TodayDateText(QDate(2024, 9, 17)), QStringLiteral("2024-09-17  星期二  八月十五  "));
    EXPECT_EQ(TodayDateText(QDate(2024, 2, 4)), QStringLiteral("2024-02-04  星期日  十二月廿五  立春"));
    // For this date the lunar part is empty as well, and both separators stay: four blanks after
    // the weekday.
    EXPECT_EQ(TodayDateText(QDate(2101, 1, 1)), QStringLiteral("2101-01-01  星期六    "));
}

TEST(MainFormLogic, ASynchronisationRefreshesTheVisibleWorkspaceOfItsKind)
{
    TSyncCounts none;
    TSyncCounts tasks;
    tasks.Task = 3;
    TSyncCounts contacts;
    contacts.Contact = 1;
    TSyncCounts categories;
    categories.ContactCategory = 1;
    TSyncCounts knowledge;
    knowledge.Knowledge = 2;
    TSyncCounts diary;
    diary.Diary = 1;
    TSyncCounts reminders;
    reminders.Remind = 1;
    using R = TSyncRefresh;
    // The inbox, project, next action, calendar and notandum workspaces all follow the task count,
    // and contacts follow either of their two counts. nviRecycle repaints whatever was counted,
    // even nothing; nviCount is no workspace and gets None.
    const struct {
        TNavigationItem Visible;
        TSyncCounts Counts;
        R Refresh;
    } cases[] = {
        {nviInbox, tasks, R::Refresh},      {nviInbox, contacts, R::None},       {nviProject, tasks, R::Refresh},
        {nviNextAction, tasks, R::Refresh}, {nviCalendar, tasks, R::Refresh},    {nviNotandum, tasks, R::Refresh},
        {nviNotandum, none, R::None},       {nviContact, contacts, R::Refresh},  {nviContact, categories, R::Refresh},
        {nviContact, tasks, R::None},       {nviKnowledge, knowledge, R::Refresh}, {nviKnowledge, tasks, R::None},
        {nviDiary, diary, R::Refresh},      {nviDiary, knowledge, R::None},      {nviRemind, reminders, R::Refresh},
        {nviRemind, tasks, R::None},        {nviRecycle, none, R::Repaint},      {nviRecycle, tasks, R::Repaint},
        {nviCount, tasks, R::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncRefresh(c.Visible, c.Counts), c.Refresh) << c.Visible;
}

TEST(MainFormLogic, BackupFileNamesAndFilters)
{
    // The expected name and filters below are Chinese, so the texts must be set first.
    SetChineseTexts();
    EXPECT_EQ(ProposedBackupFileName(QStringLiteral("本地帐户"), QDate(2024, 5, 1)),
              QStringLiteral("本地帐户2024-05-01备份数据文件.bak"));
    // Only the end of the name counts, in any case of letters, and the name's own spelling is
    // kept. Another extension is not replaced: a.zip becomes a.zip.bak.
    const struct {
        const char* Name;
        const char* Result;
    } names[] = {
        {"/home/u/a", "/home/u/a.bak"},
        {"/home/u/a.bak", "/home/u/a.bak"},
        {"/home/u/a.BAK", "/home/u/a.BAK"},
        {"/home/u/a.Bak", "/home/u/a.Bak"},
        {"/home/u/a.zip", "/home/u/a.zip.bak"},
        {"/home/u/a.bak.old", "/home/u/a.bak.old.bak"},
    };
    for (const auto& n : names)
        EXPECT_EQ(WithBakExtension(QString::fromUtf8(n.Name)), QString::fromUtf8(n.Result)) << n.Name;

    EXPECT_EQ(BackupFileFilter(), QStringLiteral("备份数据文件(*.bak)|*.bak"));
    EXPECT_EQ(FileFilterToQt(BackupFileFilter()), QStringLiteral("备份数据文件(*.bak)"));
    // Text and pattern alternate between the bars, and the three pairs come out joined by ";;".
    // The commas in the first text's parentheses become blanks, which is how Qt separates
    // patterns.
    EXPECT_EQ(FileFilterToQt(QStringLiteral("数据文件(*.mdb,*.zip)|*.mdb;*.zip|账户数据(*.mdb)|*.mdb|备份数据(*.zip)|*.zip")),
              QStringLiteral("数据文件(*.mdb *.zip);;账户数据(*.mdb);;备份数据(*.zip)"));
    EXPECT_EQ(FileFilterToQt(QStringLiteral("Excel|*.xlsx")), QStringLiteral("Excel (*.xlsx)"));
    // The parentheses in the text name another pattern than the one after the bar, so the real one
    // is appended.
    EXPECT_EQ(FileFilterToQt(QStringLiteral("All (*.txt)|*.*")), QStringLiteral("All (*.txt) (*.*)"));
    EXPECT_EQ(FileFilterToQt(QString()), QString());
}

} // namespace
