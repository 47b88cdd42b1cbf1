// ✓ in a list and what its untick gives back, against random sequences of
// what users do to a row between: ticks and unticks, a status, rate, start
// or completion time typed into a cell, an editor's save, the status
// command, a reload, the clock moving on. After each step the list equals a
// fresh load of the store; an untick gives back exactly the values its tick
// changed that nobody changed since (each field as it was before the
// tick), and leaves every other one as it was; an untick of a completion no
// tick made follows the ordinary rules (进行中, rate kept between 1 and 99,
// a start filled).
//
// What the tick changed and what the user changed since are read from the
// store around each step, outside the program.
//
// One fixed seed runs always; DAYMARK_PROPERTY_SEEDS ("7,8,9" or a count
// "+20") adds more, DAYMARK_PROPERTY_STEPS sets the steps per seed.
#include "TaskViewFixture.h"

#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/store/DataMgr.ProjectCache.h"

#include <QCoreApplication>

#include <map>
#include <random>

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
        return DayAt(Pick(9) - 4, Pick(24), Pick(4) * 15, Chance(30) ? Pick(60) : 0);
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

    // One step on a random row; its description.
    QString Step()
    {
        const QString key = Keys[size_t(Pick(int(Keys.size())))];
        const std::map<QString, QString> before = Values(key);
        const bool completed = Stored(key, QStringLiteral("Status")) == QLatin1String("5");
        QString what;
        bool byUser = true;  // a change of the user's, not a tick's
        const int kind = Pick(12);
        switch (kind) {
        case 0:
        case 1:
        case 2: {
            what = completed ? QStringLiteral("untick") : QStringLiteral("tick");
            byUser = false;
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
        const std::map<QString, QString> after = Values(key);
        what = key + QLatin1Char(' ') + what;

        // What the record of the row's tick holds, as the store shows it.
        if (kind <= 2 && !completed) {
            TTick tick;
            for (const auto& [column, value] : before) {
                if (after.at(column) != value)
                    tick[column] = value;
            }
            Ticks[key] = tick;
            return what;
        }
        if (kind <= 2) {
            std::map<QString, QString> expected = before;
            if (const auto tick = Ticks.find(key); tick != Ticks.end()) {
                for (const auto& [column, value] : tick->second)
                    expected[column] = value;
            } else {
                // No tick's completion: the ordinary untick.
                expected[QStringLiteral("Status")] = QString::number(tstDoing);
                const int rate = before.at(QStringLiteral("CompletedPercent")).toInt();
                expected[QStringLiteral("CompletedPercent")] = QString::number(rate == 100 ? 99 : rate == 0 ? 1 : rate);
                if (before.at(QStringLiteral("StartDT")) == QLatin1String("<null>") ||
                    before.at(QStringLiteral("StartDT")).toLongLong() <= 0)
                    expected[QStringLiteral("StartDT")] = QString::number(Seconds(Clock.Now()));
            }
            Ticks.erase(key);
            EXPECT_EQ(Text(after).toStdString(), Text(expected).toStdString()) << "the untick " << what.toStdString() << " after "
                                                   << History.join(QLatin1Char('\n')).toStdString();
            return what;
        }
        if (byUser) {
            const auto tick = Ticks.find(key);
            if (tick != Ticks.end()) {
                if (after.at(QStringLiteral("Status")) != before.at(QStringLiteral("Status"))) {
                    Ticks.erase(tick);  // no longer the tick's completion
                } else {
                    for (const auto& [column, value] : before) {
                        if (after.at(column) != value)
                            tick->second.erase(column);
                    }
                }
            }
        }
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
    // before the tick, by column.
    using TTick = std::map<QString, QString>;
    std::map<QString, TTick> Ticks;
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

} // namespace
