// The diary tree over the diary cache: accounts, years, months and
// entries keyed by account and key, the order of a build and its tie rule,
// new entries at the end of their month, rename, delete and refresh; a
// random run over both accounts against fresh builds.
#include "KnowledgeFixture.h"

#include "core/texts/TextGroups.h"
#include "knowledge/store/DiaryTreeModel.h"

#include <QRandomGenerator>

using namespace KnowledgeTest;

namespace {

class DiaryTreeModelTest : public KnowledgeFixture {
protected:
    void SetUp() override
    {
        KnowledgeFixture::SetUp();
        SetChineseTexts();
    }
    // Writes straight to the database, past the cache and the model, so a test has to load or
    // refresh before it sees the row. A null subject is replaced by the key, while an empty but
    // non-null one is stored as empty.
    void SeedDiary(const QString& key, const QDateTime& date, bool cloud = true, const QString& subject = QString(),
                   int deleteFlag = 0)
    {
        Knowledge(cloud).SQLExce(
            "INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, CreateDT, UpdateDT, "
            "ClientModify) VALUES (:k, :d, :s, '', 0, :f, :c, :c, 0)",
            {{"k", key}, {"d", DateTimeToSeconds(date)}, {"s", subject.isNull() ? key : subject}, {"f", deleteFlag},
             {"c", OldStamp}});
    }
    static QDateTime At(int year, int month, int day, int hour = 9)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, 0));
    }
    // account|year|month|key|subject of every entry of a model, sorted.
    static QStringList Entries(const TDiaryTreeModel& model)
    {
        QStringList rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex root = model.index(r, 0);
            for (int y = 0; y < model.rowCount(root); ++y) {
                const QModelIndex year = model.index(y, 0, root);
                for (int m = 0; m < model.rowCount(year); ++m) {
                    const QModelIndex month = model.index(m, 0, year);
                    for (int e = 0; e < model.rowCount(month); ++e) {
                        const QModelIndex entry = model.index(e, 0, month);
                        rows << QStringList{root.data().toString(), year.data().toString(), month.data().toString(),
                                            entry.data(TDiaryTreeModel::DiaryIDRole).toString(),
                                            entry.data().toString()}
                                    .join(QLatin1Char('|'));
                    }
                }
            }
        }
        // Sorting drops the order among siblings. A model that keeps new entries at the end of
        // their month can thus be compared with a fresh build that puts them in date order.
        rows.sort();
        return rows;
    }
};

// The seeds are out of date order on purpose, so the expected tree shows the sorting: C3 is stored
// before C2 but comes after it in June. GONE carries delete flag 1 and must not appear at all.
TEST_F(DiaryTreeModelTest, BuildsAccountsYearsMonthsAndEntriesInDateOrder)
{
    SeedDiary("C3", At(2017, 6, 20));
    SeedDiary("C1", At(2016, 12, 31));
    SeedDiary("C2", At(2017, 6, 3));
    SeedDiary("L1", At(2017, 6, 10), false);
    // Equal dates: the first met stays first.
    SeedDiary("C5", At(2017, 10, 1));
    SeedDiary("C4", At(2017, 10, 1));
    SeedDiary("GONE", At(2017, 6, 1), true, QString(), 1);
    SharedDiary().LoadDiary();
    TDiaryTreeModel model(&SharedDiary());
    ASSERT_TRUE(model.GenerateTreeView());
    QStringList expected{"云同步帐户", "  2016", "    12", "      C1", "  2017", "    6", "      C2", "      C3",
                         "    10"};
    // The order of C5 and C4 is the cache's order.
    QStringList ties;
    // The order of the tied keys is read from the cache instead of being written down, because the
    // model promises only to keep the order in which it meets them.
    for (int row = 0; row < SharedDiary().MemData()->RecordCount(); ++row) {
        const QString key = SharedDiary().MemData()->SlotText(SharedDiary().MemData()->SlotAt(row),
                                                              SharedDiary().FDiaryID->Index());
        if (key == "C4" || key == "C5")
            ties << "      " + key;
    }
    expected << ties << QStringList{"本地帐户", "  2017", "    6", "      L1"};
    EXPECT_EQ(model.Dump(), expected);
    // The image index tells the kinds of node apart: 0 for the cloud root, 1 for the local root, 2
    // for a month and 3 for an entry.
    EXPECT_EQ(model.data(model.RootIndex(true), TDiaryTreeModel::ImageIndexRole).toInt(), 0);
    EXPECT_EQ(model.data(model.RootIndex(false), TDiaryTreeModel::ImageIndexRole).toInt(), 1);
    EXPECT_EQ(model.data(model.DateIndex(true, 2017, 6), TDiaryTreeModel::ImageIndexRole).toInt(), 2);
    EXPECT_EQ(model.data(model.IndexOf(true, "C2"), TDiaryTreeModel::ImageIndexRole).toInt(), 3);
    EXPECT_FALSE(model.flags(model.DateIndex(true, 2017, 6)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.IndexOf(true, "C2")) & Qt::ItemIsEditable);
    // Unchanged cache: no build.
    EXPECT_FALSE(model.GenerateTreeView());
    SharedDiary().LoadDiary();
    // A reload counts as a change even when the rows are the same, so the model builds again.
    EXPECT_TRUE(model.GenerateTreeView());
}

TEST_F(DiaryTreeModelTest, ANewEntryStaysAtTheEndOfItsMonthUntilTheNextBuild)
{
    SeedDiary("LATE", At(2024, 12, 30));
    SeedDiary("NEXTYEAR", At(2025, 3, 1));
    SharedDiary().LoadDiary();
    TDiaryTreeModel model(&SharedDiary());
    model.GenerateTreeView();
    const QModelIndex made = model.NewDiary(true, At(2024, 12, 5, 0), "日记2024/12/5");
    ASSERT_TRUE(made.isValid());
    // The entry joins the month node that is already there; a second December would make the
    // parents differ.
    EXPECT_EQ(made.parent(), model.DateIndex(true, 2024, 12));
    // The 5th is earlier than the 30th, yet the row is 1: a new entry is appended and not sorted
    // in.
    EXPECT_EQ(made.row(), 1);
    // A new year goes at the end of its root.
    const QModelIndex old = model.NewDiary(true, At(2020, 1, 1, 0), "old");
    // The root already has 2024 and 2025 as rows 0 and 1, so the new year 2020 gets row 2 despite
    // its earlier date.
    EXPECT_EQ(old.parent().parent().row(), 2);
    const QString key = made.data(TDiaryTreeModel::DiaryIDRole).toString();
    // The new entry is already stored in the database, before any reload.
    EXPECT_EQ(Value("Diary", key, "Subject"), "日记2024/12/5");
    // The next build sorts them in.
    SharedDiary().LoadDiary();
    model.GenerateTreeView();
    // After the build the 5th comes before the 30th, and 2020 before 2024, so both move to row 0.
    EXPECT_EQ(model.IndexOf(true, key).row(), 0);
    EXPECT_EQ(model.DateIndex(true, 2020).row(), 0);
}

// The key alone does not identify an entry; the account has to go with it through the lookup, the
// rename and the delete. Both rows share key and date, so a mix-up would show in the other
// account's subject or flag.
TEST_F(DiaryTreeModelTest, EqualKeysInBothAccountsAreRenamedAndDeletedApart)
{
    SeedDiary("SAME", At(2024, 5, 1), true, "cloud");
    SeedDiary("SAME", At(2024, 5, 1), false, "local");
    SharedDiary().LoadDiary();
    TDiaryTreeModel model(&SharedDiary());
    model.GenerateTreeView();
    const QModelIndex cloud = model.IndexOf(true, "SAME"), local = model.IndexOf(false, "SAME");
    ASSERT_TRUE(cloud.isValid() && local.isValid());
    EXPECT_NE(cloud, local);
    // A subject of blanks is accepted and stored untrimmed. The indexes taken before the edit are
    // read again after it, so a rename must not rebuild the tree.
    EXPECT_TRUE(model.setData(local, "  "));
    EXPECT_EQ(local.data().toString(), "  ");
    EXPECT_EQ(cloud.data().toString(), "cloud");
    EXPECT_EQ(Value("Diary", "SAME", "Subject", false), "  ");
    EXPECT_EQ(Value("Diary", "SAME", "Subject", true), "cloud");
    EXPECT_TRUE(model.Delete(model.IndexOf(true, "SAME")));
    // Deleting sets the flag to 1 and leaves the row in the table; the entry goes from the tree.
    EXPECT_EQ(Value("Diary", "SAME", "DeleteFlag", true), "1");
    EXPECT_EQ(Value("Diary", "SAME", "DeleteFlag", false), "0");
    EXPECT_FALSE(model.IndexOf(true, "SAME").isValid());
    EXPECT_EQ(model.IndexOf(false, "SAME").data().toString(), "  ");
    // Not on a month or a root.
    EXPECT_FALSE(model.Delete(model.DateIndex(false, 2024, 5)));
    EXPECT_FALSE(model.Rename(model.RootIndex(true), "x"));
}

TEST_F(DiaryTreeModelTest, RefreshKeepsTheEntryAndFollowsOtherChanges)
{
    SeedDiary("A", At(2024, 5, 1));
    SeedDiary("B", At(2024, 5, 2));
    SharedDiary().LoadDiary();
    TDiaryTreeModel model(&SharedDiary());
    model.GenerateTreeView();
    // C is stored after the build, so Refresh has to go back to the database to find it.
    SeedDiary("C", At(2024, 4, 1));
    // The result is the place of the same entry in the refreshed tree. C lies in April, so the
    // tree gains a month before B's own.
    const QModelIndex kept = model.Refresh(model.IndexOf(true, "B"));
    EXPECT_EQ(kept, model.IndexOf(true, "B"));
    EXPECT_TRUE(model.IndexOf(true, "C").isValid());
    Knowledge().SQLExce("UPDATE Diary SET DeleteFlag = 1 WHERE DiaryID = 'B'");
    // An entry that was deleted meanwhile has no place to return to, and the result is an invalid
    // index. A month index gives the same, as it names no entry.
    EXPECT_FALSE(model.Refresh(model.IndexOf(true, "B")).isValid());
    EXPECT_FALSE(model.Refresh(model.DateIndex(true, 2024, 5)).isValid());
}

// Random new, rename, delete and refresh on both accounts: the entries of
// the model equal those of a fresh cache and a fresh build.
TEST_F(DiaryTreeModelTest, RandomStepsOnBothAccountsMatchFreshBuilds)
{
    // The fixed seed repeats the same steps in each run, so a step number in a failure can be
    // reproduced.
    QRandomGenerator random(108);
    SharedDiary().LoadDiary();
    TDiaryTreeModel model(&SharedDiary());
    model.GenerateTreeView();
    QStringList keys[2];
    for (int step = 0; step < 80; ++step) {
        const bool cloud = random.bounded(2) == 1;
        QStringList& own = keys[cloud ? 1 : 0];
        // An account without entries can only get a new one; otherwise the four actions are
        // equally likely.
        const int action = own.isEmpty() ? 0 : random.bounded(4);
        if (action == 0) {
            // Days run from 1 to 28, so each drawn date exists in any month, February included.
            const QDateTime date = At(2020 + random.bounded(3), 1 + random.bounded(12), 1 + random.bounded(28), 0);
            const QModelIndex made = model.NewDiary(cloud, date, QString("entry %1").arg(step));
            ASSERT_TRUE(made.isValid());
            own << made.data(TDiaryTreeModel::DiaryIDRole).toString();
        } else if (action == 1) {
            ASSERT_TRUE(model.Rename(model.IndexOf(cloud, own[random.bounded(own.size())]), QString("renamed %1").arg(step)));
        } else if (action == 2) {
            // takeAt also drops the key from the list, so no later step renames or deletes an
            // entry that is gone.
            ASSERT_TRUE(model.Delete(model.IndexOf(cloud, own.takeAt(random.bounded(own.size())))));
        } else {
            model.Refresh(QModelIndex());
        }
        // A manager of its own reads the database anew. The comparison therefore covers what the
        // steps stored as well as what the model shows.
        TDataMgrDiary fresh;
        fresh.LoadDiary();
        TDiaryTreeModel freshModel(&fresh);
        freshModel.GenerateTreeView();
        // Stops at the first step that differs, since the steps after it would build on a wrong
        // state.
        ASSERT_EQ(Entries(model), Entries(freshModel)) << "step " << step;
    }
}

} // namespace
