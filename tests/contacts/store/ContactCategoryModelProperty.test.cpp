// A seeded run of random category operations on both accounts, made
// through the shared model, through the pickers' private models, through
// buffers without an owner and through the recycle bin, mixed with raw
// rewrites of ParentID such as a synchronisation makes (cycles among
// them, the shared model loaded again afterwards). After every step the
// shared model holds what a fresh load holds, every tree parent chain ends
// at an account root, and no operation of the models closed a cycle.
#include "ContactCategoryModelFixture.h"

#include "contacts/store/DragContactCategoryList.h"
#include "contacts/store/SQLite.ContactCategory.h"

#include <QSet>

#include <map>
#include <random>

using namespace CategoryModelTest;

namespace {

int Steps()
{
    // An unset, non-numeric, zero or negative value falls back to 1000 steps. A longer run also
    // raises the move and cycle counts demanded at the end, since those are fractions of it.
    const int n = qEnvironmentVariableIntValue("DAYMARK_PROPERTY_STEPS");
    return n > 0 ? n : 1000;
}

class CategoryModelProperty : public CategoryModelFixture {
public:
    // key -> (parent, DeleteFlag) of every stored row of an account.
    std::map<QString, std::pair<QString, int>> Read(bool cloud)
    {
        std::map<QString, std::pair<QString, int>> rows;
        // No filter on DeleteFlag: rows in the recycle bin and rows removed for good are read too,
        // so CycleRows also sees cycles that run through them.
        Task(cloud).SQLStream(QStringLiteral("SELECT ContactCategoryID, ParentID, DeleteFlag FROM ContactCategory"),
                              {}, [&rows](Platform::TSqlStatement& st) {
                                  rows[st.ColumnText(0)] = {st.ColumnText(1), int(st.ColumnInt64(2))};
                              });
        return rows;
    }

    // The stored rows of both accounts that lie on a ParentID cycle.
    QSet<QString> CycleRows()
    {
        QSet<QString> onCycle;
        for (const bool cloud : {true, false}) {
            const auto rows = Read(cloud);
            for (const auto& [key, row] : rows) {
                QSet<QString> seen;
                QString at = key;
                // The walk stops on leaving the stored rows or on meeting a row twice. Only a walk
                // that comes back to its own start lies on the cycle: with A and B under each
                // other and C under A, the walks from A and B return to themselves, while the one
                // from C stops at A and C is not counted. A row that is its own parent counts.
                while (rows.count(at) && !seen.contains(at)) {
                    seen.insert(at);
                    at = rows.at(at).first;
                }
                if (at == key)
                    onCycle.insert(KeyOfAccount(cloud, key));
            }
        }
        return onCycle;
    }
    static QString KeyOfAccount(bool cloud, const QString& key) { return TDataMgrContactCategory::KeyOf(cloud, key); }

    // The keys a model holds of an account.
    static QStringList Held(const TDataMgrContactCategory& model, bool cloud)
    {
        QStringList keys;
        const TMemData& data = *model.MemData();
        if (!data.Active())
            return keys;
        for (int row = 0; row < data.RecordCount(); ++row)
            if (data.ValueAt(row, model.FCloudAccount->Index()).toBool() == cloud)
                keys << data.ValueAt(row, model.FContactCategoryID->Index()).toString();
        return keys;
    }
    // Every column of the rows removed for good (DeleteFlag 2) of both
    // accounts, by account and key.
    std::map<QString, QString> Removed()
    {
        std::map<QString, QString> rows;
        for (const bool cloud : {true, false})
            Task(cloud).SQLStream(QStringLiteral("SELECT * FROM ContactCategory WHERE DeleteFlag = 2"), {},
                                  [&rows, cloud](Platform::TSqlStatement& st) {
                                      QStringList cells;
                                      // The column type goes in front of each text, so a NULL and
                                      // an empty text, or the number 1 and the text 1, count as
                                      // different. The map key is taken from column 0, which
                                      // relies on ContactCategoryID being the first column of the
                                      // table.
                                      for (int i = 0; i < st.ColumnCount(); ++i)
                                          cells << QString::number(st.ColumnType(i)) + QLatin1Char(':') +
                                                       QString::fromUtf8(st.ColumnTextBytes(i));
                                      rows[KeyOfAccount(cloud, st.ColumnText(0))] = cells.join(QLatin1Char('|'));
                                  });
        return rows;
    }
    // This overload hides the fixture's Stored(bool) inside this class. The keys come out in map
    // order, so a given random draw picks the same key for the same rows.
    QStringList Stored(bool cloud, int deleteFlag)
    {
        QStringList keys;
        for (const auto& [key, row] : Read(cloud))
            if (row.second == deleteFlag)
                keys << key;
        return keys;
    }
};

TEST_F(CategoryModelProperty, RandomOperationsOnBothAccounts)
{
    // The fixed seed makes a failing step repeatable with the same build. Another standard library
    // may map the numbers differently, and the order in which two picks in one argument list are
    // drawn is up to the compiler.
    std::mt19937 random(20261213);
    const auto pick = [&random](const QStringList& keys) {
        // An empty list gives the key "none", which no seeded row has, so the operations are also
        // called for a category that does not exist.
        return keys.isEmpty() ? QStringLiteral("none")
                              : keys.at(int(std::uniform_int_distribution<int>(0, int(keys.size()) - 1)(random)));
    };
    const auto chance = [&random](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    // Texts that would show a value pasted into a statement, cut short or wrongly encoded:
    // non-Latin characters, quotes with SQL behind them, a null string and 5000 characters.
    const QStringList subjects{QStringLiteral("客户"), QStringLiteral("O'Brien'); DROP TABLE ContactCategory; --"),
                               QString(), QString(5000, QLatin1Char('x')), QStringLiteral("Lieferanten")};

    // Each account starts with a chain four deep: Sc0 at the top, Sc1 under Sc0, Sc2 under Sc1 and
    // Sc3 under Sc2, and the same with Sl. Moving Sc0 under Sc3 would therefore close a cycle from
    // the first step on.
    for (const bool cloud : {true, false})
        for (int i = 0; i < 4; ++i)
            Seed(cloud, QStringLiteral("S%1%2").arg(cloud ? 'c' : 'l').arg(i), i ? QVariant(QStringLiteral("S%1%2")
                                                                                              .arg(cloud ? 'c' : 'l')
                                                                                              .arg(i - 1))
                                                                              : QVariant(),
                 1);
    // Removed for good among the siblings: at the top level and under S?0.
    for (const bool cloud : {true, false})
        for (int i = 0; i < 4; ++i)
            Seed(cloud, QStringLiteral("R%1%2").arg(cloud ? 'c' : 'l').arg(i),
                 i % 2 ? QVariant(QStringLiteral("S%10").arg(cloud ? 'c' : 'l')) : QVariant(), i + 1, 2);
    // The run checks statements, not the disk.
    for (const bool cloud : {true, false})
        Task(cloud).SQLiteConnection().ExecScript(QStringLiteral("PRAGMA synchronous = OFF;"));
    // The recorded calls are not read in this test; the frame only gives the shared model a
    // receiver to pass changes to.
    TRecordingFrame frame;
    // Loaded before the pickers are cloned, since they are made from this model. Index 0 is the
    // local picker and index 1 the cloud one, which the choice by account below relies on.
    Shared().Load();
    Shared().SetActiveContactCategory(&frame);
    TDataMgrContactCategory pickers[2];
    pickers[0].Clone(Shared(), false);
    pickers[1].Clone(Shared(), true);

    int refusedMoves = 0;
    int madeMoves = 0;
    int cycles = 0;
    const int steps = Steps();
    for (int step = 0; step < steps; ++step) {
        const bool cloud = chance(50);
        TDataMgrContactCategory& model = chance(50) ? Shared() : pickers[cloud ? 1 : 0];
        const QStringList held = Held(model, cloud);
        // Kind 11 falls to the default case, and kinds 4 and 5 share one body, so a move is twice
        // as likely as any other kind, 2 in 12.
        const int kind = std::uniform_int_distribution<int>(0, 11)(random);
        SCOPED_TRACE(testing::Message() << "step " << step << ", kind " << kind << (cloud ? ", cloud" : ", local")
                                        << (&model == &Shared() ? ", shared" : ", picker"));
        // Both snapshots must be taken before the operation, as the checks after it compare
        // against them.
        const QSet<QString> cyclesBefore = CycleRows();
        const std::map<QString, QString> removedBefore = Removed();
        bool byModel = true;
        // Draws a target for a move, six times in seven from a special case: no parent, either
        // account's root, a live key of the other account, a key in the recycle bin or an unknown
        // key. The rest are held rows, which may be the moved row itself or one below it.
        const auto target = [&] {
            switch (std::uniform_int_distribution<int>(0, 6)(random)) {
            case 0: return QString();
            case 1: return AccountRootID(cloud);
            case 2: return AccountRootID(!cloud);
            case 3: return pick(Stored(!cloud, 0));
            case 4: return pick(Stored(cloud, 1));
            case 5: return QStringLiteral("unknown");
            default: return pick(held);
            }
        };
        switch (kind) {
        case 0: {
            const QString parent = chance(50) ? pick(held) : QString();
            model.NewContactCategory(cloud, parent, model.GetMaxOrderIndex(cloud, parent));
            break;
        }
        case 1:
            model.SaveSubject(cloud, pick(held), pick(subjects));
            break;
        case 2:
            // The extra draw brings deletions here down to about one step in 30, so that the trees
            // can grow between them.
            if (chance(40))
                model.DeleteContactCategory(cloud, pick(held));
            break;
        case 3:
            // The second key is unknown one time in ten, and both picks may fall on the same row.
            model.ExchageOrderIndex(cloud, pick(held), chance(90) ? pick(held) : QStringLiteral("unknown"));
            break;
        case 4:
        case 5: {
            // Drawn once and kept, because the order index must be worked out for the same parent
            // the row is moved to; a second call would draw another target.
            const QString parent = target();
            if (model.SetParentIDOrderIndex(cloud, pick(held), model.GetMaxOrderIndex(cloud, parent), parent))
                ++madeMoves;
            else
                ++refusedMoves;
            break;
        }
        case 6: {
            const QString parent = chance(50) ? pick(held) : QString();
            TDragContactCategoryList list;
            const int at = std::uniform_int_distribution<int>(1, 4)(random);
            // The siblings are shifted before the new row is put at the same place; the other way
            // round the new row would be among those shifted.
            model.IncOrderIndex(cloud, parent, list, 1, at);
            model.NewContactCategory(cloud, parent, at);
            break;
        }
        case 7: {
            TFormMgrContactCategoryEdit edit;
            if (chance(50)) {
                // Without an owner the buffer is saved on its own, and the shared model still has
                // to match a fresh load afterwards.
                edit.NewContactCategoryEdit(cloud, chance(50) ? pick(held) : QString(), 1);
            } else if (edit.GetContactCategoryEdit(cloud, pick(Stored(cloud, chance(70) ? 0 : 1)))) {
                // The field is set between EditCache and PostCache, and the save comes last. About
                // three in ten of these edits aim at a row in the recycle bin.
                edit.EditCache();
                edit.FSubject->SetAsString(pick(subjects));
                edit.PostCache();
            } else {
                // Leaves the switch, not the loop: with no row read there is nothing to save, but
                // the checks after the step still run.
                break;
            }
            edit.SaveContactCategoryEdit(nullptr);
            break;
        }
        case 8:
            TFormMgrContactCategoryEdit::RestoreContactCategoryEdit(cloud, pick(Stored(cloud, 1)));
            break;
        case 9:
            if (chance(30))
                TFormMgrContactCategoryEdit::PhysicsDeleteContactCategoryEdit(cloud, pick(Stored(cloud, 1)));
            break;
        case 10: {
            // A synchronisation rewrote a parent (a cycle now and then) and
            // the categories are read again.
            const QStringList all = Stored(cloud, 0) + Stored(cloud, 1);
            // Key and new parent come from the same list, so a row can become its own parent. Rows
            // removed for good are left out, and one time in five the parent becomes NULL.
            const QString key = pick(all);
            Task(cloud).SQLExce(QStringLiteral("UPDATE ContactCategory SET ParentID = :p WHERE ContactCategoryID = :k"),
                                {{QStringLiteral("p"), chance(80) ? pick(all) : QVariant()},
                                 {QStringLiteral("k"), key}});
            // Plain SQL tells no model about the change, so without this load the comparison with
            // a fresh load would fail.
            Shared().Load();
            // This step may close a cycle by itself, so the check that blames the models is
            // skipped for it.
            byModel = false;
            break;
        }
        default: {
            QStringList deleted;
            if (chance(30))
                TFormMgrContactCategoryEdit::DeleteContactCategoryEdit(cloud, pick(held), nullptr, deleted);
            else
                pickers[cloud ? 1 : 0].Clone(Shared(), cloud);
            break;
        }
        }

        // An ASSERT ends the test at the first bad step, and the trace set above names the step,
        // kind, account and model.
        ASSERT_EQ(Rows(Shared()), FreshRows());
        // Rows removed for good are in no tree: no new row, swap, move or
        // shift of the siblings writes them.
        const bool ordering = kind == 0 || (kind >= 3 && kind <= 7);
        // Compared only after steps that create, swap, move, shift or edit; for the others the
        // loop runs over an empty map. Rows newly removed for good are not looked at, only those
        // already removed before.
        const std::map<QString, QString> removedAfter = Removed();
        for (const auto& [key, row] : ordering ? removedBefore : std::map<QString, QString>())
            ASSERT_EQ(removedAfter.count(key) ? removedAfter.at(key) : QStringLiteral("<gone>"), row)
                << key.toStdString();
        QString stuck;
        ASSERT_TRUE(TreeEnds(Shared(), &stuck)) << stuck.toStdString();
        ASSERT_TRUE(TreeEnds(pickers[0], &stuck)) << stuck.toStdString();
        ASSERT_TRUE(TreeEnds(pickers[1], &stuck)) << stuck.toStdString();
        const QSet<QString> cyclesAfter = CycleRows();
        // The cycle rows left must be a subset of those before: an operation may break a cycle but
        // may not put another row on one.
        if (byModel)
            ASSERT_TRUE(cyclesBefore.contains(cyclesAfter)) << "a model operation closed a cycle";
        // Counts the steps that end with a cycle standing, not the cycles made, so one that lasts
        // ten steps adds ten.
        if (!cyclesAfter.isEmpty())
            ++cycles;
    }
    // The run reached the cases it is about.
    EXPECT_GT(refusedMoves, steps / 50);
    // With 1000 steps at least 21 moves must succeed and 21 be refused, and at least 51 steps must
    // end with a cycle present. Otherwise the run could pass without having tested them.
    EXPECT_GT(madeMoves, steps / 50);
    EXPECT_GT(cycles, steps / 20);
    // The seed stores 16 rows in all, so more than 20 held rows show that the run itself added
    // categories.
    EXPECT_GT(Shared().MemData()->RecordCount(), 20);
}

} // namespace
