// ✓ in a list and what its untick gives back, against random sequences of
// what happens to the rows between: ticks and unticks (of parents whose
// completion carries down to their sub-items too), a status, rate, start or
// completion time typed into a cell, an editor's save, the status command,
// a download that writes a field through the synchronisation's own
// connection (now and then another value and the one before again: written
// over all the same), a restart of the program, a reload, the clock moving
// on.
// After each step the list equals a fresh load of the store; an untick
// gives back exactly the values its tick changed that nobody changed since
// (each field as it was before the tick), on the row and on the rows below
// it that the tick completed, and leaves every other one as it was; an
// untick of a completion no tick made follows the ordinary rules (进行中,
// rate kept between 1 and 99, a start filled with the current minute, as
// the tick fills it).
//
// What the tick changed and what anybody changed since are read from the
// store around each step, outside the program.
//
// One fixed seed runs always; DAYMARK_PROPERTY_SEEDS ("7,8,9" or a count
// "+20") adds more, DAYMARK_PROPERTY_STEPS sets the steps per seed.
#include "TaskViewFixture.h"

#include "core/FieldChanges.h"
#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/store/DataMgr.ProjectCache.h"

#include <QCoreApplication>

#include <functional>

#include "platform/SqlCipher.h"

#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <utility>

using namespace TaskViewFixture;

namespace {

const char* const TickColumns[] = {"Status", "CompletedPercent", "StartDT", "EndDT"};

// The rows of a dataset as sorted lines, every cell a user sees (the
// change stamps are no column of any list).
QStringList RowsOf(const TMemData& data)
{
    QStringList lines;
    if (!data.Active())
        return lines;
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
        QStringList cells;
        for (const TMemField* f : data.Fields()) {
            if (f->FieldName() == QLatin1String("UpdateDT") || f->FieldName() == QLatin1String("ClientModify"))
                continue;
            const QVariant v = data.SlotValue(slot, f->Index());
            QString text = v.isNull() || !v.isValid() ? QStringLiteral("<null>") : v.toString();
            if (v.userType() == QMetaType::QDateTime)
                text = v.toDateTime().toString(Qt::ISODateWithMs);
            cells << f->FieldName() + QLatin1Char('=') + text;
        }
        lines << cells.join(QLatin1Char(' '));
    }
    lines.sort();
    return lines;
}

// What differs between two sorted row lists, cell by cell.
std::string Difference(const QStringList& live, const QStringList& fresh)
{
    QStringList out;
    for (qsizetype i = 0; i < std::max(live.size(), fresh.size()); ++i) {
        const QStringList a = i < live.size() ? live[i].split(QLatin1Char(' ')) : QStringList();
        const QStringList b = i < fresh.size() ? fresh[i].split(QLatin1Char(' ')) : QStringList();
        QStringList cells;
        for (qsizetype c = 0; c < std::max(a.size(), b.size()); ++c) {
            const QString x = c < a.size() ? a[c] : QString();
            const QString y = c < b.size() ? b[c] : QString();
            if (x != y)
                cells << QStringLiteral("list %1, fresh %2").arg(x, y);
        }
        if (!cells.isEmpty())
            out << (a.isEmpty() ? b.value(0) : a.value(0)) + QStringLiteral(": ") + cells.join(QStringLiteral("; "));
    }
    return out.join(QLatin1Char('\n')).toStdString();
}

class TickRecord : public TViewTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmNextAction] = &TDataMgrNextAction::Factory;
        hooks.Factories[dmProjectCache] = &TDataMgrProjectCache::Factory;
        hooks.Factories[dmPreRemindMinute] = nullptr;
    }

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }
    bool Chance(int percent) { return Pick(100) < percent; }
    QDateTime SomeDate()
    {
        // One draw after another: as arguments of one call they would be
        // drawn in whatever order the compiler evaluates them.
        const int second = Chance(30) ? Pick(60) : 0;
        const int minute = Pick(4) * 15;
        const int hour = Pick(24);
        const int day = Pick(9) - 4;
        return DayAt(day, hour, minute, second);
    }
    QVariant SomeDateOrNone() { return Chance(25) ? QVariant() : QVariant(SomeDate()); }

    TDataMgrNextAction& Next() { return *Center->DataMgr<TDataMgrNextAction>(dmNextAction); }

    // The tick's fields of a stored row, by column.
    std::map<QString, QString> Values(const QString& key)
    {
        std::map<QString, QString> values;
        for (const char* column : TickColumns)
            values[QLatin1String(column)] = Stored(key, QLatin1String(column));
        return values;
    }
    static QString Text(const std::map<QString, QString>& values)
    {
        QStringList parts;
        for (const char* column : TickColumns)
            parts << QLatin1String(column) + QLatin1Char('=') + values.at(QLatin1String(column));
        return parts.join(QLatin1Char(' '));
    }

    TBookmark Row(const QString& key) { return Next().BookmarkOfTask(true, key); }
    void Post(const QString& key, const char* column, const QVariant& value)
    {
        TMemData& data = *Next().MemData();
        data.PostValue(Row(key), data.FieldByName(QLatin1String(column))->Index(), value);
    }

    // The tick's fields of every stored row, by key.
    std::map<QString, std::map<QString, QString>> AllValues()
    {
        std::map<QString, std::map<QString, QString>> all;
        for (const QString& key : Keys)
            all[key] = Values(key);
        return all;
    }

    // A write of another installation's user that a download brings: one
    // of the tick's fields of the row written through a connection of its
    // own and unrecorded, as the synchronisation's merge writes (not this
    // installation's change), and the list read again, as after a
    // synchronisation.
    QString Download(const QString& key)
    {
        const char* column = TickColumns[Pick(4)];
        QVariant value;
        if (QLatin1String(column) == QLatin1String("Status"))
            value = 1 + Pick(6);
        else if (QLatin1String(column) == QLatin1String("CompletedPercent"))
            value = Pick(101);
        else
            value = Chance(20) ? QVariant() : QVariant(Seconds(SomeDate()));
        // Now and then another installation's user changed it there and
        // back: the same value as before, but written over since.
        const bool andBack = Chance(25);
        const auto write = [&](const QVariant& v) {
            Platform::TSqlDatabase merge;
            merge.Open(Db().DataBaseFileName(), TDMSQLite::DatabaseKey());
            FieldChanges::TWriteOrigin quiet(merge, FieldChanges::TOrigin::Quiet);
            {
                Platform::TSqlStatement st(merge, QStringLiteral("UPDATE Task SET %1 = :v, UpdateDT = :u, "
                                                                 "ClientModify = 0 WHERE TaskID = :k")
                                                      .arg(QLatin1String(column)));
                st.BindAll(QVariantMap{
                    {QStringLiteral("v"), v}, {QStringLiteral("u"), Seconds(Clock.Now())}, {QStringLiteral("k"), key}});
                st.Execute();
            }
            quiet.Commit();
        };
        QVariant held;
        {
            Platform::TSqlStatement st(Db().SQLiteConnection(),
                                       QStringLiteral("SELECT %1 FROM Task WHERE TaskID = ?").arg(QLatin1String(column)));
            st.BindText(1, key);
            if (st.Step())
                held = st.ColumnValue(0);
        }
        write(value);
        const bool back = andBack && !(value == held && value.isNull() == held.isNull());
        if (back) {
            write(held);
            WrittenOver = {key, QLatin1String(column)};
        }
        Next().LoadTask(true);
        if (back)
            return QStringLiteral("download %1 %2 and back").arg(QLatin1String(column), value.toString());
        return QStringLiteral("download %1 %2").arg(QLatin1String(column), value.toString());
    }

    // The program ended and started again on its folder.
    void Restart()
    {
        StopCenter();
        StartCenter();
        Center->DataMgr<TDataMgrProjectCache>(dmProjectCache)->Load();
        Next().LoadTask(true);
    }

    // Another's change of the rows, as the store shows it: a status changed
    // ends the row's record (the rows its tick carried down keep theirs as
    // their own), any other field changed leaves it.
    void ChangedByOthers(const std::map<QString, std::map<QString, QString>>& before,
                         const std::map<QString, std::map<QString, QString>>& after)
    {
        for (const auto& [key, values] : before) {
            const auto tick = Ticks.find(key);
            if (values.at(QStringLiteral("Status")) != after.at(key).at(QStringLiteral("Status"))) {
                if (tick != Ticks.end())
                    Ticks.erase(tick);
                for (auto& [row, owner] : Owners) {
                    if (owner == key)
                        owner = row;
                }
                continue;
            }
            if (tick == Ticks.end())
                continue;
            for (const auto& [column, value] : values) {
                if (after.at(key).at(column) != value)
                    tick->second.erase(column);
            }
            if (tick->second.empty())
                Ticks.erase(tick);
        }
        for (auto it = Owners.begin(); it != Owners.end();)
            it = Ticks.count(it->first) ? std::next(it) : Owners.erase(it);
    }

    // A field written over and back since: the writer's, as any other
    // change (a status ends the row's record).
    void WrittenOverAndBack(const QString& key, const QString& column)
    {
        const auto tick = Ticks.find(key);
        if (column == QLatin1String("Status")) {
            if (tick != Ticks.end())
                Ticks.erase(tick);
            for (auto& [row, owner] : Owners) {
                if (owner == key)
                    owner = row;
            }
        } else if (tick != Ticks.end()) {
            tick->second.erase(column);
            if (tick->second.empty())
                Ticks.erase(tick);
        }
        for (auto it = Owners.begin(); it != Owners.end();)
            it = Ticks.count(it->first) ? std::next(it) : Owners.erase(it);
    }

    // One step on a random row; its description.
    QString Step()
    {
        const QString key = Keys[size_t(Pick(int(Keys.size())))];
        const std::map<QString, std::map<QString, QString>> before = AllValues();
        const bool completed = before.at(key).at(QStringLiteral("Status")) == QLatin1String("5");
        QString what;
        const int kind = Pick(14);
        switch (kind) {
        case 0:
        case 1:
        case 2: {
            what = completed ? QStringLiteral("untick") : QStringLiteral("tick");
            // The question of a tick that carries down is the window's.
            Post(key, "Completed", !completed);
            break;
        }
        case 3: {
            const int status = 1 + Pick(6);
            what = QStringLiteral("status cell %1").arg(status);
            Post(key, "Status", status);
            break;
        }
        case 4: {
            const int rate = Chance(30) ? 100 * Pick(2) : Pick(101);
            what = QStringLiteral("rate cell %1").arg(rate);
            Post(key, "CompletedPercent", rate);
            break;
        }
        case 5:
        case 6: {
            const char* column = kind == 5 ? "StartDT" : "EndDT";
            const QVariant date = SomeDateOrNone();
            what = QStringLiteral("%1 cell %2").arg(QLatin1String(column), date.toDateTime().toString(Qt::ISODate));
            Post(key, column, date);
            break;
        }
        case 7:
        case 8: {
            // The editor opened on the row, a few fields changed, saved.
            TFormMgrTaskEdit edit;
            if (!Next().LocateTask(true, key))
                return QStringLiteral("editor: row gone");
            edit.GetTaskEdit(&Next(), efsEdit);
            edit.EditCache();
            what = QStringLiteral("editor");
            if (Chance(40)) {
                const int status = 1 + Pick(6);
                edit.FStatus->SetAsInteger(status);
                what += QStringLiteral(" status %1").arg(status);
            }
            if (Chance(40)) {
                const int rate = Pick(101);
                edit.FCompletedPercent->SetAsInteger(rate);
                what += QStringLiteral(" rate %1").arg(rate);
            }
            if (Chance(40)) {
                const QVariant date = SomeDateOrNone();
                edit.FStartDT->SetValue(date);
                what += QStringLiteral(" start ") + date.toDateTime().toString(Qt::ISODate);
            }
            if (Chance(40)) {
                const QVariant date = SomeDateOrNone();
                edit.FEndDT->SetValue(date);
                what += QStringLiteral(" end ") + date.toDateTime().toString(Qt::ISODate);
            }
            if (Chance(30)) {
                edit.FSubject->SetAsString(key + QStringLiteral(" edited"));
                what += QStringLiteral(" subject");
            }
            edit.PostCache();
            edit.SaveTaskEdit(nullptr);
            break;
        }
        case 9: {
            const int status = 1 + Pick(6);
            what = QStringLiteral("status command %1").arg(status);
            Next().SetStatus(true, {key}, TProjectTaskStatus(status));
            break;
        }
        case 10:
            what = QStringLiteral("reload");
            Next().LoadTask(true);
            break;
        case 11:
            what = Download(key);
            break;
        case 12:
            what = QStringLiteral("restart");
            Restart();
            break;
        default:
            what = QStringLiteral("an hour on");
            const QDate today = Clock.Now().date();
            Clock.Set(Clock.Now().addSecs(3600 + Pick(60)));
            // The program's new day.
            if (Clock.Now().date() != today)
                TDataMgrTaskBase::RecomputeForNewDay();
            return what;
        }
        QCoreApplication::processEvents();
        const std::map<QString, std::map<QString, QString>> after = AllValues();
        what = key + QLatin1Char(' ') + what;

        // What the record of a tick holds, as the store shows it: on the row
        // and on the rows its completion carried down.
        if (kind <= 2 && !completed) {
            for (const auto& [row, values] : before) {
                TTick tick;
                for (const auto& [column, value] : values) {
                    if (after.at(row).at(column) != value)
                        tick[column] = value;
                }
                if (tick.empty())
                    continue;
                Ticks[row] = tick;
                Owners[row] = key;
            }
            return what;
        }
        if (kind <= 2) {
            std::map<QString, std::map<QString, QString>> expected = before;
            std::map<QString, QString>& row = expected[key];
            const auto tick = Ticks.find(key);
            if (tick != Ticks.end() && tick->second.count(QStringLiteral("Status"))) {
                // The tick taken back, on the row and on the rows it carried
                // its completion down to.
                for (const auto& [held, values] : Ticks) {
                    if (held != key && Owners[held] != key)
                        continue;
                    for (const auto& [column, value] : values)
                        expected[held][column] = value;
                }
                for (auto it = Ticks.begin(); it != Ticks.end();)
                    it = it->first == key || Owners[it->first] == key ? Ticks.erase(it) : std::next(it);
            } else {
                // No tick's completion: the ordinary untick, the start filled
                // with the current minute.
                row[QStringLiteral("Status")] = QString::number(tstDoing);
                const int rate = before.at(key).at(QStringLiteral("CompletedPercent")).toInt();
                row[QStringLiteral("CompletedPercent")] = QString::number(rate == 100 ? 99 : rate == 0 ? 1 : rate);
                if (row.at(QStringLiteral("StartDT")) == QLatin1String("<null>") ||
                    row.at(QStringLiteral("StartDT")).toLongLong() <= 0)
                    row[QStringLiteral("StartDT")] = QString::number(Seconds(Clock.Now()) / 60 * 60);
                ChangedByOthers(before, after);
            }
            for (const QString& k : Keys) {
                EXPECT_EQ(Text(after.at(k)).toStdString(), Text(expected.at(k)).toStdString())
                    << k.toStdString() << " after the untick " << what.toStdString() << " after "
                    << History.join(QLatin1Char('\n')).toStdString();
            }
            for (auto it = Owners.begin(); it != Owners.end();)
                it = Ticks.count(it->first) ? std::next(it) : Owners.erase(it);
            return what;
        }
        ChangedByOthers(before, after);
        if (const auto over = std::exchange(WrittenOver, std::nullopt))
            WrittenOverAndBack(over->first, over->second);
        return what;
    }

    bool Compare()
    {
        TDataMgrNextAction fresh;
        fresh.LoadTask(true);
        const QStringList live = RowsOf(*Next().MemData());
        const QStringList loaded = RowsOf(*fresh.MemData());
        EXPECT_TRUE(live == loaded) << Difference(live, loaded) << "\nafter "
                                    << History.join(QLatin1Char('\n')).toStdString();
        return live == loaded;
    }

    void Run(unsigned seed, int steps)
    {
        Random.seed(seed);
        for (int i = 0; i < 6; ++i) {
            const QString key = QStringLiteral("N%1").arg(i);
            const int status = Chance(60) ? int(tstNoBegin) : 1 + Pick(6);
            const int rate = status == tstNoBegin ? 0 : status == tstCompleted ? 100 : Pick(101);
            QVariantMap values{{QStringLiteral("Status"), status},
                               {QStringLiteral("CompletedPercent"), rate},
                               {QStringLiteral("OrderIndex"), i + 1}};
            // N1 and N2 are N0's sub-items, N4 is N3's, N5 is N4's.
            if (i == 1 || i == 2)
                values.insert(QStringLiteral("ParentID"), QStringLiteral("N0"));
            else if (i >= 4)
                values.insert(QStringLiteral("ParentID"), QStringLiteral("N%1").arg(i - 1));
            if (Chance(40))
                values.insert(QStringLiteral("StartDT"), Seconds(SomeDate()));
            if (Chance(30))
                values.insert(QStringLiteral("EndDT"), Seconds(SomeDate()));
            Seed(key, values);
            Keys.push_back(key);
        }
        Center->DataMgr<TDataMgrProjectCache>(dmProjectCache)->Load();
        Next().LoadTask(true);
        History << QStringLiteral("seed %1").arg(seed);
        if (!Compare())
            return;
        for (int step = 0; step < steps; ++step) {
            History << QString::number(step) + QStringLiteral(": ") + Step();
            if (::testing::Test::HasFailure() || !Compare())
                return;
        }
    }

    // What each row's tick changed and nobody changed since: the values
    // before the tick, by column; and the row whose tick it was (the row
    // clicked, or the row above whose completion carried it down).
    using TTick = std::map<QString, QString>;
    std::map<QString, TTick> Ticks;
    std::map<QString, QString> Owners;
    // The field a download wrote over and back in this step.
    std::optional<std::pair<QString, QString>> WrittenOver;
    std::vector<QString> Keys;
    QStringList History;
    std::mt19937 Random;
};

std::vector<unsigned> PropertySeeds()
{
    std::vector<unsigned> seeds{20261214u};
    const QString more = qEnvironmentVariable("DAYMARK_PROPERTY_SEEDS");
    if (more.startsWith(QLatin1Char('+'))) {
        const int count = more.mid(1).toInt();
        std::random_device device;
        for (int i = 0; i < count; ++i)
            seeds.push_back(device());
    } else {
        for (const QString& part : more.split(QLatin1Char(','), Qt::SkipEmptyParts))
            seeds.push_back(part.trimmed().toUInt());
    }
    return seeds;
}

int PropertySteps()
{
    const int steps = qEnvironmentVariableIntValue("DAYMARK_PROPERTY_STEPS");
    return steps > 0 ? steps : 300;
}

TEST_P(TickRecord, AnUntickGivesBackWhatItsTickFilledAndTheUserLeft)
{
    Run(GetParam(), PropertySteps());
}

INSTANTIATE_TEST_SUITE_P(Seeds, TickRecord, ::testing::ValuesIn(PropertySeeds()));

// The record of a tick lives only as long as what it describes: an entry
// goes with its row (unticked, moved to the recycle bin, removed for good)
// and with its field written by anybody else; a status written by anybody
// else ends the row's record, and the rows its tick carried down keep
// theirs as their own ticks. So it never holds more than the tick's four
// fields of a row.
class TickRecordTable : public TViewTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmNextAction] = &TDataMgrNextAction::Factory;
        hooks.Factories[dmProjectCache] = &TDataMgrProjectCache::Factory;
        hooks.Factories[dmPreRemindMinute] = nullptr;
    }

public:
    TDataMgrNextAction& Next() { return *Center->DataMgr<TDataMgrNextAction>(dmNextAction); }
    void Tick(const QString& key, bool ticked)
    {
        TMemData& data = *Next().MemData();
        ASSERT_TRUE(data.PostValue(Next().BookmarkOfTask(true, key), data.FieldByName(QStringLiteral("Completed"))->Index(),
                                   ticked));
    }
    // "row:entries:tick" for each row the record holds.
    QString Record()
    {
        return TestSupport::QueryFieldText(Db(), QStringLiteral("SELECT TaskID || ':' || COUNT(*) || ':' || MIN(TickOf) "
                                                                "FROM TaskTickRecord GROUP BY TaskID ORDER BY TaskID"));
    }
    // A write of another installation that a download brings, through a
    // connection of its own and unrecorded, as the merge writes.
    void WrittenElsewhere(const QString& sql)
    {
        Platform::TSqlDatabase merge;
        merge.Open(Db().DataBaseFileName(), TDMSQLite::DatabaseKey());
        FieldChanges::TWriteOrigin quiet(merge, FieldChanges::TOrigin::Quiet);
        merge.ExecScript(sql);
        quiet.Commit();
    }
};

TEST_F(TickRecordTable, AnEntryGoesWithItsRowAndWithItsFieldWrittenSince)
{
    struct TCase {
        const char* Name;
        std::function<void(TickRecordTable&)> Then;
        const char* Left; // what the record holds then
    };
    const std::vector<TCase> cases = {
        {"nothing", [](TickRecordTable&) {}, "P:4:P\nPa:4:P\nPb:4:P"},
        {"unticked", [](TickRecordTable& t) { t.Tick(QStringLiteral("P"), false); }, ""},
        {"moved to the recycle bin",
         [](TickRecordTable&) {
             QStringList deleted;
             TFormMgrTaskEdit::DeleteTaskEdit(true, QStringLiteral("P"), deleted, nullptr);
         },
         ""},
        {"removed for good", [](TickRecordTable&) { TFormMgrTaskEdit::DiscardTaskEdit(true, QStringLiteral("P")); }, ""},
        {"deleted by a script", [](TickRecordTable& t) { t.WrittenElsewhere(QStringLiteral("DELETE FROM Task")); }, ""},
        {"a sub-item's rate and dates written elsewhere",
         [](TickRecordTable& t) {
             t.WrittenElsewhere(QStringLiteral("UPDATE Task SET CompletedPercent = 90, StartDT = 1, EndDT = NULL, "
                                               "ClientModify = 0 WHERE TaskID = 'Pa'"));
         },
         "P:4:P\nPa:1:P\nPb:4:P"},
        {"the same values written elsewhere",
         [](TickRecordTable& t) {
             t.WrittenElsewhere(QStringLiteral("UPDATE Task SET Status = Status, StartDT = StartDT, ClientModify = 0"));
         },
         "P:4:P\nPa:4:P\nPb:4:P"},
        {"a sub-item's status written elsewhere",
         [](TickRecordTable& t) {
             t.WrittenElsewhere(QStringLiteral("UPDATE Task SET Status = 2, ClientModify = 0 WHERE TaskID = 'Pa'"));
         },
         "P:4:P\nPb:4:P"},
        {"the parent's status written elsewhere",
         [](TickRecordTable& t) {
             t.WrittenElsewhere(QStringLiteral("UPDATE Task SET Status = 2, ClientModify = 0 WHERE TaskID = 'P'"));
         },
         "Pa:4:Pa\nPb:4:Pb"},
        {"the parent's status command", [](TickRecordTable& t) { t.Next().SetStatus(true, {QStringLiteral("P")}, tstDoing); },
         "Pa:4:Pa\nPb:4:Pb"},
        {"written anew under its key",
         [](TickRecordTable& t) {
             t.WrittenElsewhere(QStringLiteral("INSERT OR REPLACE INTO Task SELECT * FROM Task WHERE TaskID = 'Pb'"));
         },
         "P:4:P\nPa:4:P"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Db().SQLExce(QStringLiteral("DELETE FROM Task"));
        Seed(QStringLiteral("P"), {{QStringLiteral("OrderIndex"), 1}});
        Seed(QStringLiteral("Pa"), {{QStringLiteral("ParentID"), QStringLiteral("P")}});
        Seed(QStringLiteral("Pb"), {{QStringLiteral("ParentID"), QStringLiteral("P")}, {QStringLiteral("OrderIndex"), 2}});
        Next().LoadTask(true);
        Tick(QStringLiteral("P"), true);
        ASSERT_EQ(Record(), QStringLiteral("P:4:P\nPa:4:P\nPb:4:P"));
        c.Then(*this);
        EXPECT_EQ(Record(), QString::fromUtf8(c.Left));
    }
}

// A database from before the record gets its table and triggers when the
// program opens it, and ticks are recorded and given back there.
TEST_F(TickRecordTable, ADatabaseFromBeforeGetsTheRecordAtItsOpening)
{
    const auto schema = [this] {
        return TestSupport::QueryFieldText(Db(), QStringLiteral("SELECT type || ' ' || name FROM sqlite_master WHERE "
                                                                "name LIKE '%TaskTickRecord%' ORDER BY type, name"));
    };
    const QString made = schema();
    EXPECT_TRUE(made.contains(QStringLiteral("table TaskTickRecord"))) << made.toStdString();
    EXPECT_EQ(made.count(QStringLiteral("trigger TaskTickRecord_")), 8) << made.toStdString();
    // This installation's own: no record of its changes is kept to be sent.
    EXPECT_FALSE(made.contains(QLatin1String(FieldChanges::RecordTable))) << made.toStdString();
    // The file as an older version left it.
    QString drop;
    for (const QString& line : made.split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.value(0) == QLatin1String("trigger"))
            drop += QStringLiteral("DROP TRIGGER %1;").arg(parts.value(1));
    }
    Db().SQLiteConnection().ExecScript(drop + QStringLiteral("DROP TABLE TaskTickRecord;"));
    ASSERT_EQ(schema(), QString());
    Seed(QStringLiteral("T"), {{QStringLiteral("Status"), 2}, {QStringLiteral("CompletedPercent"), 40}});

    StopCenter();
    StartCenter();
    EXPECT_EQ(schema(), made);
    Center->DataMgr<TDataMgrProjectCache>(dmProjectCache)->Load();
    Next().LoadTask(true);
    Tick(QStringLiteral("T"), true);
    StopCenter();
    StartCenter();
    Center->DataMgr<TDataMgrProjectCache>(dmProjectCache)->Load();
    Next().LoadTask(true);
    Tick(QStringLiteral("T"), false);
    EXPECT_EQ(Stored(QStringLiteral("T"), QStringLiteral("Status")), QStringLiteral("2"));
    EXPECT_EQ(Stored(QStringLiteral("T"), QStringLiteral("CompletedPercent")), QStringLiteral("40"));
    EXPECT_EQ(Stored(QStringLiteral("T"), QStringLiteral("StartDT")), QStringLiteral("<null>"));
    EXPECT_EQ(Stored(QStringLiteral("T"), QStringLiteral("EndDT")), QStringLiteral("<null>"));
}

} // namespace
