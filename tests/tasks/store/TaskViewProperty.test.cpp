// Every view of the task store against a fresh load: random sequences of
// what users do (new, edit, kind changes in the editor and by command,
// recycle, restore, remove, drags, inserts, conversions, status, quadrant,
// moves between folders, order swaps) on both accounts, with every view loaded for a
// random account, node, status set, window or text; after each step each
// loaded view must hold exactly the rows, with exactly the cells, that a
// fresh load with the same parameters holds.
//
// One fixed seed runs always; DAYMARK_PROPERTY_SEEDS ("7,8,9" or a count
// "+20") adds more, DAYMARK_PROPERTY_STEPS sets the steps per seed.
#include "TaskViewFixture.h"

#include "tasks/store/DataMgr.Calendar.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.Inbox.h"
#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/store/DataMgr.Notandum.h"
#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/store/DataMgr.ProjectWBS.h"
#include "tasks/store/FormMgr.TaskDrag.h"

#include <QCoreApplication>

#include <random>

using namespace TaskViewFixture;

namespace {

// The rows of a dataset as sorted lines: account, key and every cell a
// user sees. The change stamps (UpdateDT, ClientModify) are no column of
// any list, and a move announces only the parent and order it gave.
QStringList RowsOf(const TMemData& data, const QString& prefix = QString())
{
    QStringList lines;
    // A dataset that is not open counts as one without rows, so it compares equal to a fresh load
    // that finds nothing.
    if (!data.Active())
        return lines;
    const auto& fields = data.Fields();
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
        QStringList cells;
        const QVariant account = data.SlotValue(slot, data.FindField(QStringLiteral("CloudAccount"))->Index());
        const QVariant key = data.SlotValue(slot, data.FindField(QStringLiteral("TaskID"))->Index());
        // Prefix, account and key open the line, so sorting groups the lines by them and a report
        // names the row before its cells.
        cells << prefix + (account.toBool() ? QStringLiteral("cloud ") : QStringLiteral("local ")) + key.toString();
        for (const TMemField* f : fields) {
            if (f->FieldName() == QLatin1String("UpdateDT") || f->FieldName() == QLatin1String("ClientModify"))
                continue;
            const QVariant v = data.SlotValue(slot, f->Index());
            QString text = v.isNull() || !v.isValid() ? QStringLiteral("<null>") : v.toString();
            // Dates are written with milliseconds, so two moments within the same second stay
            // different.
            if (v.userType() == QMetaType::QDateTime)
                text = v.toDateTime().toString(Qt::ISODateWithMs);
            cells << f->FieldName() + QLatin1Char('=') + text;
        }
        lines << cells.join(QLatin1Char(' '));
    }
    // Slot order depends on how the rows came in, which differs between a view kept up to date and
    // one just loaded. Sorting removes that, while a row held twice still gives two lines.
    lines.sort();
    return lines;
}

// Joins the four quadrant lists of a day view into one sorted list.
QStringList DayRows(const TDataMgrDay& day)
{
    QStringList lines;
    // The quadrant is part of the line, so a row in the wrong list is a difference even when its
    // cells agree: "q1 cloud C03 ..." does not match "q4 cloud C03 ...".
    for (int q = 1; q <= 4; ++q)
        lines << RowsOf(*day.DataMgrQuadrant(q).MemData(), QStringLiteral("q%1 ").arg(q));
    lines.sort();
    return lines;
}

// What differs between two sorted row lists, shortly.
std::string Difference(const QStringList& live, const QStringList& fresh)
{
    // A row with one changed cell is reported twice, once from either side. The comparison uses
    // sets, so lists that differ only in how often a line occurs give an empty text.
    QStringList out;
    const QSet<QString> a(live.begin(), live.end());
    const QSet<QString> b(fresh.begin(), fresh.end());
    for (const QString& line : live) {
        if (!b.contains(line))
            out << QStringLiteral("  view only:  ") + line;
    }
    for (const QString& line : fresh) {
        if (!a.contains(line))
            out << QStringLiteral("  fresh only: ") + line;
    }
    // Keeps the first eight lines. The view's own rows come first, so eight or more of them push
    // out the rows found only by the fresh load.
    return out.mid(0, 8).join(QLatin1Char('\n')).toStdString();
}

// What the random steps need to know of a stored row to pick it, or to build a drag entry from it.
struct TRow {
    QString TaskID;
    int GTDType = 0;
    int DeleteFlag = 0;
    QString ParentID;
};

// Replaces the recording receivers by the program's own managers and plays a random run against
// them. Run seeds both accounts, builds the list of views and loads them, then alternates Step,
// which changes something, with Compare, which checks the views. The random choices come from the
// single generator Random, so a seed fixes the course of the run.
class ViewProperty : public TViewTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmFolderProject] = &TDataMgrFolderProject::Factory;
        hooks.Factories[dmInbox] = &TDataMgrInbox::Factory;
        hooks.Factories[dmProjectWBS] = &TDataMgrProjectWBS::Factory;
        hooks.Factories[dmProjectCache] = &TDataMgrProjectCache::Factory;
        hooks.Factories[dmToday] = &TDataMgrToday::Factory;
        hooks.Factories[dmTomorrow] = &TDataMgrTomorrow::Factory;
        hooks.Factories[dmTimeRoundQuadrant] = &TDataMgrTimeRoundQuadrant::Factory;
        hooks.Factories[dmNextAction] = &TDataMgrNextAction::Factory;
        hooks.Factories[dmCalendar] = &TDataMgrCalendar::Factory;
        hooks.Factories[dmNotandum] = &TDataMgrNotandum::Factory;
        // No comparison is made for this slot, so it gets no factory instead of the recording
        // view.
        hooks.Factories[dmPreRemindMinute] = nullptr;
    }

    // The type must be that of the manager in the slot or a base of it; the day slots are read
    // through TDataMgrDay as well.
    template <class T>
    T& Model(TDataMgrSlot slot)
    {
        return *Center->DataMgr<T>(slot);
    }

    // Gives 0 to n - 1, so n must be at least 1. The standard leaves the distribution's exact
    // results to the library, so a seed repeats a run only with the same toolchain.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }
    // Chance(30) holds for the draws 0 to 29, which is 30 in 100.
    bool Chance(int percent) { return Pick(100) < percent; }
    bool AnyAccount() { return Chance(50); }

    // A little over a third of the dates are missing. The others lie from three days before the
    // fixed day to three days after it, on a quarter hour, so they fall on both sides of the
    // windows that SomeListLoad chooses.
    QVariant SomeDate()
    {
        if (Chance(35))
            return QVariant();
        return Seconds(DayAt(Pick(7) - 3, Pick(24), Pick(4) * 15));
    }

    // Reads the database and not a view, so the choice of the next operation does not lean on the
    // data under test. The fixed order makes the same draw pick the same row.
    std::vector<TRow> Rows(bool cloudAccount)
    {
        std::vector<TRow> rows;
        Db(cloudAccount).SQLStream(QStringLiteral("SELECT TaskID, GTDType, DeleteFlag, ParentID FROM Task "
                                                  "ORDER BY TaskID"),
                                   {}, [&rows](Platform::TSqlStatement& st) {
                                       rows.push_back({st.ColumnText(0), int(st.ColumnInt64(1)),
                                                       int(st.ColumnInt64(2)), st.ColumnText(3)});
                                   });
        return rows;
    }

    // A key of a row that passes the filter; empty when none does.
    QString SomeKey(bool cloudAccount, const std::function<bool(const TRow&)>& filter)
    {
        // Reads the rows anew at each call, so rows that an earlier step added, recycled or
        // removed are taken into account.
        std::vector<TRow> rows = Rows(cloudAccount);
        std::vector<QString> keys;
        for (const TRow& r : rows) {
            if (filter(r))
                keys.push_back(r.TaskID);
        }
        // Draws a number only when there is something to choose from, since Pick needs at least
        // one candidate.
        return keys.empty() ? QString() : keys[size_t(Pick(int(keys.size())))];
    }
    QString SomeLive(bool cloudAccount)
    {
        return SomeKey(cloudAccount, [](const TRow& r) { return r.DeleteFlag == 0; });
    }
    QString SomeNode(bool cloudAccount)
    {
        // Takes kinds by their numeric range, so it depends on the order of the enumerators from
        // gtdFolder to gtdMeeting.
        return SomeKey(cloudAccount, [](const TRow& r) {
            return r.DeleteFlag == 0 && r.GTDType >= gtdFolder && r.GTDType <= gtdMeeting;
        });
    }
    // A parent for a new or moved row: a root, or any live row.
    QString SomeParent(bool cloudAccount)
    {
        // A quarter of the calls give the root at once. Of the rest, 70 in 100 look for a node and
        // 30 for any live row, that is 52.5 and 22.5 in 100 overall, and fall back to the root
        // when there is none. The result can be the moved row itself or a row below it, which is
        // why the drag and move steps expect refusals.
        if (Chance(25))
            return AccountRootID(cloudAccount);
        const QString key = Chance(70) ? SomeNode(cloudAccount) : SomeLive(cloudAccount);
        return key.isEmpty() ? AccountRootID(cloudAccount) : key;
    }
    int SomeKind()
    {
        // gtdTask stands twice among the ten entries, so it comes up in a fifth of the draws and
        // each other kind in a tenth.
        static const int kinds[] = {gtdFolder, gtdProject, gtdMeeting, gtdInbox, gtdAwait,
                                    gtdTask,   gtdTask,    gtdDelegation, gtdNotandum, gtdConnectList};
        return kinds[Pick(int(std::size(kinds)))];
    }

    // A tree as the program leaves it: a row in the recycle bin has its
    // whole sub-tree there too.
    void SeedAccount(bool cloudAccount, int rows)
    {
        // Holds the keys seeded so far. Parents are drawn from it, so a parent is always older
        // than its child and the tree cannot contain a loop.
        QStringList keys;
        QSet<QString> recycled;
        for (int i = 0; i < rows; ++i) {
            // The number is padded to two digits, giving C00, C01 and so on for the cloud account
            // and L00, L01 for the local one, so that key order equals seeding order for up to 100
            // rows.
            const QString key = (cloudAccount ? QStringLiteral("C%1") : QStringLiteral("L%1")).arg(i, 2, 10, QLatin1Char('0'));
            QVariantMap values{{QStringLiteral("GTDType"), SomeKind()},
                               {QStringLiteral("Status"), Pick(7)},
                               {QStringLiteral("Quadrant"), Pick(5)},
                               {QStringLiteral("OrderIndex"), i + 1},
                               {QStringLiteral("StartDT"), SomeDate()},
                               {QStringLiteral("ScheduleDT"), SomeDate()},
                               {QStringLiteral("EndDT"), SomeDate()},
                               {QStringLiteral("Context"), Chance(50) ? QStringLiteral("home") : QStringLiteral("work")},
                               {QStringLiteral("Subject"), key + (Chance(50) ? QStringLiteral(" apple") : QString())},
                               {QStringLiteral("DeleteFlag"), Chance(10) ? 1 : 0}};
            // The first row never gets a parent, and about a quarter of the later ones do not
            // either. ParentID is then left out of the INSERT altogether.
            if (!keys.isEmpty() && Chance(75)) {
                const QString parent = keys[Pick(int(keys.size()))];
                values.insert(QStringLiteral("ParentID"), parent);
                // Overrides the row's own draw. Because parents come first, a recycled row passes
                // its state down level by level to its whole sub-tree.
                if (recycled.contains(parent))
                    values.insert(QStringLiteral("DeleteFlag"), 1);
            }
            // Read back from the map after the parent's state was applied, so rows recycled
            // because of their parent are remembered too and pass it on to their own children.
            if (values.value(QStringLiteral("DeleteFlag")).toInt() == 1)
                recycled.insert(key);
            Seed(key, values, cloudAccount);
            keys << key;
        }
    }

    // ---- the views and their loads

    struct TView {
        // One view under test. Load must have run before Fresh, because Fresh repeats the
        // parameters that the last Load drew, on a manager made for that one call; Live reads the
        // manager in the centre without loading it.
        std::string Name;
        std::function<void()> Load;     // (re)loads the live view with new random parameters
        std::function<QStringList()> Live;
        std::function<QStringList()> Fresh;
        std::string LoadText;
    };

    // The parameters of one load of a task list.
    struct TListLoad {
        // Chooses the load call in the Run functions below. A form uses just the fields its call
        // takes, and the rest of the draw has no effect.
        int Form = 0;
        bool Cloud = true;
        QString Node;
        TProjectTaskStatusSet Status = StatusSetActive;
        QDateTime Begin, End;
        QString Text;
        QString Context;
        int Quadrant = 1;
        std::string Describe() const
        {
            // Context and quadrant are not in the text, so for the next-action forms 7 to 12 the
            // report shows the form but not those two values. The last three texts are filled in
            // by one call, so a percent sign in one of them is not taken for a placeholder.
            return QStringLiteral("form %1 %2 node=%3 status=%4 window=%5..%6 text=%7")
                .arg(Form)
                .arg(QLatin1String(Cloud ? "cloud" : "local"))
                .arg(Node)
                .arg(quint32(Status))
                .arg(Begin.toString(Qt::ISODate), End.toString(Qt::ISODate), Text)
                .toStdString();
        }
    };

    // Takes the number of forms a view knows and draws one from 0 to forms - 1. The other fields
    // are drawn whether or not the form uses them.
    TListLoad SomeListLoad(int forms)
    {
        TListLoad l;
        l.Form = Pick(forms);
        l.Cloud = AnyAccount();
        l.Node = SomeNode(l.Cloud);
        // An account can run out of live nodes after enough recycling. Form 0 loads by account
        // alone in all the runners, so it does not need one.
        if (l.Node.isEmpty())
            l.Form = 0;
        l.Status = Chance(50) ? StatusSetActive : StatusSetClosed;
        // The window starts two days before to two days after the fixed day, at midnight or noon,
        // and ends at the last second of the same day or up to two days later, so it is never
        // reversed. With b = 1 it can run from 2025-01-02 12:00 to 2025-01-04 23:59:59.
        const int b = Pick(5) - 2;
        l.Begin = DayAt(b, Pick(2) * 12);
        l.End = DayAt(b + Pick(3), 23, 59, 59);
        // About half of the seeded subjects contain this word, and new and edited subjects gain or
        // lose it, so a find both takes in and drops rows during a run.
        l.Text = QStringLiteral("apple");
        l.Context = Chance(50) ? QStringLiteral("home") : QStringLiteral("work");
        l.Quadrant = Pick(4) + 1;
        return l;
    }

    // The six forms of the work breakdown, next-action and calendar loads
    // (form 6: find, where the model has it).
    template <class T>
    static void RunListLoad(T& m, const TListLoad& l)
    {
        switch (l.Form) {
        case 0: m.LoadTask(l.Cloud); break;
        case 1: m.LoadTask(l.Cloud, l.Node); break;
        case 2: m.LoadTask(l.Cloud, l.Status); break;
        case 3: m.LoadTask(l.Cloud, l.Node, l.Status); break;
        case 4: m.LoadTask(l.Cloud, l.Begin, l.End); break;
        case 5: m.LoadTask(l.Cloud, l.Node, l.Begin, l.End); break;
        default:
            // The test is made at compile time, so one template serves models with and without
            // FindTask; those without load the whole account. The find is given the text and no
            // account.
            if constexpr (requires { m.FindTask(l.Text); })
                m.FindTask(l.Text);
            else
                m.LoadTask(l.Cloud);
        }
    }

    // Forms 7 to 12 exist only in this model. The rest, 0 to 6, go on to RunListLoad.
    static void RunNextActionLoad(TDataMgrNextAction& m, const TListLoad& l)
    {
        switch (l.Form) {
        case 7: m.LoadTaskByContext(l.Cloud, l.Context); break;
        case 8: m.LoadTaskByContext(l.Cloud, l.Context, l.Status); break;
        case 9: m.LoadTaskByContext(l.Cloud, l.Context, l.Begin, l.End); break;
        case 10: m.LoadTaskByQuadrant(l.Cloud, l.Quadrant); break;
        case 11: m.LoadTaskByQuadrant(l.Cloud, l.Quadrant, l.Status); break;
        case 12: m.LoadTaskByQuadrant(l.Cloud, l.Quadrant, l.Begin, l.End); break;
        default: RunListLoad(m, l);
        }
    }

    // Has its own switch because forms 6 and 7 mean something else here than in RunListLoad: they
    // load the tasks together with the active ones, for an account or for a node.
    static void RunRangeLoad(TDataMgrTimeRoundQuadrant& m, const TListLoad& l)
    {
        switch (l.Form) {
        case 0: m.LoadTask(l.Cloud); break;
        case 1: m.LoadTask(l.Cloud, l.Node); break;
        case 2: m.LoadTask(l.Cloud, l.Status); break;
        case 3: m.LoadTask(l.Cloud, l.Node, l.Status); break;
        case 4: m.LoadTask(l.Cloud, l.Begin, l.End); break;
        case 5: m.LoadTask(l.Cloud, l.Node, l.Begin, l.End); break;
        case 6: m.LoadTaskAndActiveTask(l.Cloud); break;
        default: m.LoadTaskAndActiveTask(l.Cloud, l.Node); break;
        }
    }

    void MakeViews()
    {
        // The parameters live in a shared object held by the load, fresh and describe functions.
        // Load overwrites it, so the other two see the latest draw without being built again.
        auto wbs = std::make_shared<TListLoad>();
        Views.push_back({"work breakdown",
                         [this, wbs] {
                             *wbs = SomeListLoad(7);
                             // The live and the fresh manager go through the same runner with the
                             // same parameters, so a difference can only come from what happened
                             // to the live one since its load.
                             RunListLoad(Model<TDataMgrProjectWBS>(dmProjectWBS), *wbs);
                         },
                         [this] { return RowsOf(*Model<TDataMgrProjectWBS>(dmProjectWBS).MemData()); },
                         [wbs] {
                             TDataMgrProjectWBS fresh;
                             RunListLoad(fresh, *wbs);
                             return RowsOf(*fresh.MemData());
                         },
                         {}});
        auto next = std::make_shared<TListLoad>();
        Views.push_back({"next actions",
                         [this, next] {
                             *next = SomeListLoad(13);
                             RunNextActionLoad(Model<TDataMgrNextAction>(dmNextAction), *next);
                         },
                         [this] { return RowsOf(*Model<TDataMgrNextAction>(dmNextAction).MemData()); },
                         [next] {
                             TDataMgrNextAction fresh;
                             RunNextActionLoad(fresh, *next);
                             return RowsOf(*fresh.MemData());
                         },
                         {}});
        auto calendar = std::make_shared<TListLoad>();
        Views.push_back({"calendar",
                         [this, calendar] {
                             *calendar = SomeListLoad(6);
                             RunListLoad(Model<TDataMgrCalendar>(dmCalendar), *calendar);
                         },
                         [this] { return RowsOf(*Model<TDataMgrCalendar>(dmCalendar).MemData()); },
                         [calendar] {
                             TDataMgrCalendar fresh;
                             RunListLoad(fresh, *calendar);
                             return RowsOf(*fresh.MemData());
                         },
                         {}});
        auto notes = std::make_shared<TListLoad>();
        // An odd form loads by node and an even one by account. With two forms drawn this is 1 or
        // 0, and the fallback to form 0 without a node gives the account load.
        const auto loadNotes = [](TDataMgrNotandum& m, const TListLoad& l) {
            if (l.Form % 2)
                m.LoadTask(l.Cloud, l.Node);
            else
                m.LoadTask(l.Cloud);
        };
        Views.push_back({"notes",
                         [this, notes, loadNotes] {
                             *notes = SomeListLoad(2);
                             loadNotes(Model<TDataMgrNotandum>(dmNotandum), *notes);
                         },
                         [this] { return RowsOf(*Model<TDataMgrNotandum>(dmNotandum).MemData()); },
                         [notes, loadNotes] {
                             TDataMgrNotandum fresh;
                             loadNotes(fresh, *notes);
                             return RowsOf(*fresh.MemData());
                         },
                         {}});
        auto inbox = std::make_shared<TListLoad>();
        const auto loadInbox = [](TDataMgrInbox& m, const TListLoad& l) {
            // Here the node form is the recursive load, which is a different method and not an
            // overload of LoadInbox.
            if (l.Form % 2)
                m.LoadRecurseInbox(l.Cloud, l.Node);
            else
                m.LoadInbox(l.Cloud);
        };
        Views.push_back({"inbox",
                         [this, inbox, loadInbox] {
                             *inbox = SomeListLoad(2);
                             loadInbox(Model<TDataMgrInbox>(dmInbox), *inbox);
                         },
                         [this] { return RowsOf(*Model<TDataMgrInbox>(dmInbox).MemData()); },
                         [inbox, loadInbox] {
                             TDataMgrInbox fresh;
                             loadInbox(fresh, *inbox);
                             return RowsOf(*fresh.MemData());
                         },
                         {}});
        // This load takes a single flag and no account or node, so a plain bool holds its
        // parameters.
        auto folders = std::make_shared<bool>(false);
        Views.push_back({"folders",
                         [this, folders] {
                             *folders = Chance(50);
                             Model<TDataMgrFolderProject>(dmFolderProject).LoadFolderProject(*folders);
                         },
                         [this] { return RowsOf(*Model<TDataMgrFolderProject>(dmFolderProject).MemData()); },
                         [folders] {
                             TDataMgrFolderProject fresh;
                             fresh.LoadFolderProject(*folders);
                             return RowsOf(*fresh.MemData());
                         },
                         {}});
        auto today = std::make_shared<TListLoad>();
        // Takes the common base class, so today and tomorrow share the function while keeping
        // separate parameters.
        const auto loadDay = [](TDataMgrDay& m, const TListLoad& l) {
            if (l.Form % 2)
                m.LoadTaskAndActiveTask(l.Cloud, l.Node);
            else
                m.LoadTaskAndActiveTask(l.Cloud);
        };
        Views.push_back({"today",
                         [this, today, loadDay] {
                             *today = SomeListLoad(2);
                             loadDay(Model<TDataMgrDay>(dmToday), *today);
                         },
                         [this] { return DayRows(Model<TDataMgrDay>(dmToday)); },
                         [today, loadDay] {
                             TDataMgrToday fresh;
                             loadDay(fresh, *today);
                             return DayRows(fresh);
                         },
                         {}});
        auto tomorrow = std::make_shared<TListLoad>();
        Views.push_back({"tomorrow",
                         [this, tomorrow, loadDay] {
                             *tomorrow = SomeListLoad(2);
                             loadDay(Model<TDataMgrDay>(dmTomorrow), *tomorrow);
                         },
                         [this] { return DayRows(Model<TDataMgrDay>(dmTomorrow)); },
                         [tomorrow, loadDay] {
                             TDataMgrTomorrow fresh;
                             loadDay(fresh, *tomorrow);
                             return DayRows(fresh);
                         },
                         {}});
        auto range = std::make_shared<TListLoad>();
        Views.push_back({"time range",
                         [this, range] {
                             *range = SomeListLoad(8);
                             RunRangeLoad(Model<TDataMgrTimeRoundQuadrant>(dmTimeRoundQuadrant), *range);
                         },
                         [this] { return DayRows(Model<TDataMgrTimeRoundQuadrant>(dmTimeRoundQuadrant)); },
                         [this, range] {
                             // A day load reads the day of the range the
                             // view has (the window chosen last).
                             const auto& live = Model<TDataMgrTimeRoundQuadrant>(dmTimeRoundQuadrant);
                             TDataMgrTimeRoundQuadrant fresh;
                             // The range is set before the load, because the forms without a
                             // window of their own depend on it. Forms 4 and 5 pass their window
                             // in the call.
                             fresh.SetBeginDate(live.BeginDate());
                             fresh.SetEndDate(live.EndDate());
                             RunRangeLoad(fresh, *range);
                             return DayRows(fresh);
                         },
                         {}});
        // The project cache, kept by the fan-out, against one loaded afresh:
        // every stored row's parent, kind and kept subject, and the project
        // its row shows.
        Views.push_back({"project cache", [this] { Model<TDataMgrProjectCache>(dmProjectCache).Load(); },
                         [this] { return CacheRows(Model<TDataMgrProjectCache>(dmProjectCache)); },
                         [this] {
                             TDataMgrProjectCache fresh;
                             // A manager outside the centre is given both databases explicitly,
                             // the cloud one first.
                             fresh.Load(Db(true), Db(false));
                             return CacheRows(fresh);
                         },
                         {}});
        // Matched to Views by position: Step and Compare use the same index for both. The two
        // lists have ten entries now, and a view added in one place needs its text at the same
        // place here.
        Descriptions = {[wbs] { return wbs->Describe(); },   [next] { return next->Describe(); },
                        [calendar] { return calendar->Describe(); }, [notes] { return notes->Describe(); },
                        [inbox] { return inbox->Describe(); },   [folders] { return std::string(*folders ? "completed too" : "open only"); },
                        [today] { return today->Describe(); },   [tomorrow] { return tomorrow->Describe(); },
                        [range] { return range->Describe(); },
                        [] { return std::string("both accounts"); }};
    }

    // Walks the stored rows and asks the cache about each, so an entry kept for a row that is no
    // longer stored would not show. The lines need no sorting, because the accounts and the keys
    // come in a fixed order.
    QStringList CacheRows(const TDataMgrProjectCache& cache)
    {
        QStringList rows;
        for (const bool cloud : {true, false}) {
            Db(cloud).SQLStream(QStringLiteral("SELECT TaskID, ParentID FROM Task ORDER BY TaskID"), {},
                                [&](Platform::TSqlStatement& st) {
                                    const QString key = st.ColumnText(0);
                                    TTaskCacheEntry entry;
                                    // A missing entry is not skipped: the line then says held=0
                                    // with the entry's initial values, which differs from the
                                    // fresh cache if that one holds the row.
                                    const bool held = cache.GetTask(cloud, key, entry);
                                    rows << QStringLiteral("%1 %2 held=%3 parent=%4 kind=%5 subject=%6 project=%7")
                                                .arg(QLatin1String(cloud ? "cloud" : "local"), key)
                                                .arg(held)
                                                .arg(entry.ParentID)
                                                .arg(int(entry.GTDType))
                                                .arg(entry.Subject,
                                                     cache.GetProjectSubject(cloud, st.ColumnText(1)));
                                });
        }
        return rows;
    }

    // ---- the operations

    // Saves a change made in an editor of the row.
    void Edit(bool cloudAccount, const QString& key, const std::function<void(TFormMgrTaskEdit&)>& change)
    {
        TFormMgrTaskEdit edit;
        // Does nothing when the row cannot be read. The step still reports the edit, and the
        // comparison must then hold without a change.
        if (!edit.GetTaskEdit(cloudAccount, key))
            return;
        edit.EditCache();
        change(edit);
        edit.PostCache();
        // No owner is named, so the change does not appear as coming from one of the views.
        edit.SaveTaskEdit(nullptr);
    }

    static void SetDate(TMemField* field, const QVariant& seconds)
    {
        // A missing date clears the field, so that it is not stored as the moment of second 0. The
        // field must be in an open edit, between EditCache and PostCache.
        if (seconds.isNull())
            field->Clear();
        else
            field->SetAsDateTime(SecondsToDateTime(seconds.toLongLong()));
    }

    TDragTaskList DragList(bool cloudAccount, const QStringList& keys)
    {
        TDragTaskList list;
        // The list follows key order, not the order of the keys passed in: C07 and C02 come out as
        // C02, C07. Keys that are not stored are left out. Kind and parent are taken from the
        // database at this moment, as the move needs the state before it.
        for (const TRow& r : Rows(cloudAccount)) {
            if (!keys.contains(r.TaskID))
                continue;
            TDragTask& t = list.Add();
            t.TaskID = r.TaskID;
            t.GTDType = TGTDType(r.GTDType);
            t.ParentID = r.ParentID;
            t.CloudAccount = cloudAccount;
        }
        return list;
    }

    // One random operation; its description for the report.
    QString Step()
    {
        // The account and one live key are drawn before the operation is chosen. The key is empty
        // when the account has no live row, so the cases that use it test for that first. Only the
        // drag, insert, convert and move cases accept an exception as a refusal; one thrown
        // elsewhere leaves Step and fails the test.
        const bool cloud = AnyAccount();
        const QString account = cloud ? QStringLiteral("cloud") : QStringLiteral("local");
        const QString key = SomeLive(cloud);
        // Draws 0 to 16. Editing and dragging have two numbers each and so come up twice as often;
        // 16 has no case of its own and reaches the default, which loads a view again.
        switch (Pick(17)) {
        case 0: {
            TFormMgrTaskEdit edit;
            const QString parent = SomeParent(cloud);
            const int kind = SomeKind();
            // The order index handed over comes from the largest one under the chosen parent, so
            // it has to be asked for with the same account and parent.
            edit.NewTaskEdit(cloud, TGTDType(kind), pjtParallel, parent,
                             TFormMgrTaskEdit::GetMaxOrderIndex(cloud, parent));
            edit.EditCache();
            edit.FSubject->SetAsString(Chance(50) ? QStringLiteral("new apple") : QStringLiteral("new"));
            edit.FStatus->SetAsInteger(Pick(7));
            edit.FQuadrant->SetAsInteger(Pick(5));
            SetDate(edit.FStartDT, SomeDate());
            SetDate(edit.FScheduleDT, SomeDate());
            SetDate(edit.FEndDT, SomeDate());
            edit.PostCache();
            edit.SaveTaskEdit(nullptr);
            return QStringLiteral("new %1 kind %2 under %3").arg(account).arg(kind).arg(parent);
        }
        case 1:
        case 2: {
            if (key.isEmpty())
                return QStringLiteral("nothing to edit");
            // Drawn outside the lambda because the report names it as well.
            const int what = Pick(5);
            Edit(cloud, key, [&](TFormMgrTaskEdit& e) {
                switch (what) {
                case 0: e.FSubject->SetAsString(Chance(50) ? QStringLiteral("edited apple") : QStringLiteral("edited")); break;
                case 1: e.FStatus->SetAsInteger(Pick(7)); break;
                case 2: SetDate(e.FStartDT, SomeDate()); break;
                case 3: SetDate(e.FEndDT, SomeDate()); SetDate(e.FScheduleDT, SomeDate()); break;
                default: e.FContext->SetAsString(Chance(50) ? QStringLiteral("home") : QStringLiteral("work"));
                }
            });
            return QStringLiteral("edit %1 %2 (%3)").arg(account, key).arg(what);
        }
        case 3: {
            if (key.isEmpty())
                return QStringLiteral("nothing to change");
            const int kind = SomeKind();
            // Changes the kind as an ordinary field of the editor, while the next case does it by
            // command; both must leave the views the same as a fresh load.
            Edit(cloud, key, [&](TFormMgrTaskEdit& e) { e.FGTDType->SetAsInteger(kind); });
            return QStringLiteral("kind in editor %1 %2 -> %3").arg(account, key).arg(kind);
        }
        case 4: {
            if (key.isEmpty())
                return QStringLiteral("nothing to change");
            // The commands are given through the next-action view although the key may be any live
            // row of the account, including one this view does not hold or whose kind does not
            // suit the command.
            auto& m = Model<TDataMgrNextAction>(dmNextAction);
            const int which = Pick(4);
            switch (which) {
            case 0: m.TaskToProject(cloud, key); break;
            case 1: m.TaskToMeeting(cloud, key); break;
            case 2: m.ProjectMeetingToTask(cloud, key); break;
            default: m.ProjectMeetingToDelegation(cloud, key);
            }
            return QStringLiteral("kind by command %1 %2 (%3)").arg(account, key).arg(which);
        }
        case 5: {
            if (key.isEmpty())
                return QStringLiteral("nothing to recycle");
            QStringList deleted;
            TFormMgrTaskEdit::DeleteTaskEdit(cloud, key, deleted, nullptr);
            return QStringLiteral("recycle %1 %2").arg(account, key);
        }
        case 6: {
            // Restoring and removing draw from the rows with DeleteFlag 1. Seeding puts some there
            // from the start, so these cases can do something before the first recycle step.
            const QString bin = SomeKey(cloud, [](const TRow& r) { return r.DeleteFlag == 1; });
            if (bin.isEmpty())
                return QStringLiteral("nothing to restore");
            TFormMgrTaskEdit::RestoreTaskEdit(cloud, bin);
            return QStringLiteral("restore %1 %2").arg(account, bin);
        }
        case 7: {
            const QString bin = SomeKey(cloud, [](const TRow& r) { return r.DeleteFlag == 1; });
            if (bin.isEmpty())
                return QStringLiteral("nothing to remove");
            TFormMgrTaskEdit::PhysicsDeleteTaskEdit(cloud, bin);
            return QStringLiteral("remove %1 %2").arg(account, bin);
        }
        case 8:
        case 9: {
            if (key.isEmpty())
                return QStringLiteral("nothing to drag");
            QStringList keys{key};
            const QString second = SomeLive(cloud);
            // Dragging two rows together is the rarer case. The second may lie below the first, or
            // be the same row, in which case just one is dragged.
            if (Chance(30) && second != key)
                keys << second;
            TDragTaskList list = DragList(cloud, keys);
            const QString parent = SomeParent(cloud);
            auto& wbs = Model<TDataMgrProjectWBS>(dmProjectWBS);
            // The chosen parent may be a dragged row or lie below one. A refusal is a valid
            // outcome: it is reported as such, and the views must still equal a fresh load
            // afterwards.
            try {
                wbs.MoveToAddChild(cloud, parent, list);
            } catch (const std::exception& e) {
                return QStringLiteral("drag %1 %2 under %3 refused: %4").arg(account, keys.join(','), parent, QString::fromUtf8(e.what()));
            }
            return QStringLiteral("drag %1 %2 under %3").arg(account, keys.join(','), parent);
        }
        case 10: {
            const QString dest = SomeLive(cloud);
            if (key.isEmpty() || dest.isEmpty())
                return QStringLiteral("nothing to insert");
            // Parent and order of the destination are read from the database just before the call,
            // so the insert gets the position the row has now and not one a view may remember.
            TFormMgrTaskEdit destEdit;
            destEdit.GetTaskEdit(cloud, dest);
            const QString destParent = destEdit.FParentID->AsString();
            const int destOrder = destEdit.FOrderIndex->AsInteger();
            auto& wbs = Model<TDataMgrProjectWBS>(dmProjectWBS);
            try {
                // Half of the inserts move an existing row and half make a new one. The
                // destination is drawn on its own and may be the moved row itself.
                if (Chance(50)) {
                    TDragTaskList list = DragList(cloud, {key});
                    wbs.MoveToInsertBefore(cloud, dest, destParent, destOrder, list);
                    return QStringLiteral("insert %1 %2 before %3").arg(account, key, dest);
                }
                const int kind = SomeKind();
                wbs.NewToInsertBefore(cloud, dest, destParent, destOrder, TGTDType(kind));
                return QStringLiteral("new kind %1 before %2 %3").arg(kind).arg(account, dest);
            } catch (const std::exception& e) {
                return QStringLiteral("insert %1 before %2 refused: %3").arg(account, dest, QString::fromUtf8(e.what()));
            }
        }
        case 11: {
            // Only live inbox items are converted, so this case needs its own draw and does not
            // use the common key.
            const QString item =
                SomeKey(cloud, [](const TRow& r) { return r.DeleteFlag == 0 && r.GTDType == gtdInbox; });
            if (item.isEmpty())
                return QStringLiteral("nothing to convert");
            // In 40 of 100 cases no parent is given at all, which is a different input from the
            // account root that SomeParent can answer.
            const QString parent = Chance(40) ? QString() : SomeParent(cloud);
            auto& inbox = Model<TDataMgrInbox>(dmInbox);
            const int which = Pick(5);
            try {
                switch (which) {
                case 0: inbox.InboxToTask(cloud, parent, {item}); break;
                case 1: inbox.InboxToDelegation(cloud, parent, {item}); break;
                case 2: inbox.InboxToProject(cloud, parent, {item}); break;
                case 3: inbox.InboxToMeeting(cloud, parent, {item}); break;
                default: inbox.InboxToNotandum(cloud, parent, {item});
                }
            } catch (const std::exception& e) {
                return QStringLiteral("convert %1 %2 refused: %3").arg(account, item, QString::fromUtf8(e.what()));
            }
            return QStringLiteral("convert %1 %2 (%3) under '%4'").arg(account, item).arg(which).arg(parent);
        }
        case 12: {
            if (key.isEmpty())
                return QStringLiteral("nothing to set");
            // Seven values, 0 to 6, the same range as in the seeded rows. The new status may equal
            // the old one, so a change without effect is tried as well.
            const int status = Pick(7);
            Model<TDataMgrProjectWBS>(dmProjectWBS).SetStatus(cloud, {key}, TProjectTaskStatus(status));
            return QStringLiteral("status %1 %2 -> %3").arg(account, key).arg(status);
        }
        case 13: {
            if (key.isEmpty())
                return QStringLiteral("nothing to set");
            const int quadrant = Pick(5);
            // Given through the first quadrant's list of today's view, whether or not that list
            // holds the row, so the other views have to learn of it from the announcement. Five
            // values are drawn, one more than there are quadrant lists.
            Model<TDataMgrDay>(dmToday).DataMgrQuadrant1()->SetQuadrant(cloud, {key}, TQuadrant(quadrant));
            return QStringLiteral("quadrant %1 %2 -> %3").arg(account, key).arg(quadrant);
        }
        case 14: {
            if (key.isEmpty())
                return QStringLiteral("nothing to move");
            const QString parent = SomeParent(cloud);
            try {
                // Moves the row by changing its parent in the editor, a different path from the
                // drag; the parent may again lie inside the row's own sub-tree.
                Edit(cloud, key, [&](TFormMgrTaskEdit& e) { e.FParentID->SetAsString(parent); });
            } catch (const std::exception& e) {
                return QStringLiteral("move %1 %2 to %3 refused: %4").arg(account, key, parent, QString::fromUtf8(e.what()));
            }
            return QStringLiteral("move %1 %2 to %3").arg(account, key, parent);
        }
        case 15: {
            const QString other = SomeLive(cloud);
            // Swapping a row with itself is left out, since two buffers of the same row would then
            // be written.
            if (key.isEmpty() || other.isEmpty() || other == key)
                return QStringLiteral("nothing to swap");
            TFormMgrTaskEdit first;
            TFormMgrTaskEdit second;
            // Both buffers are read before the exchange, so each carries the order index its row
            // had until now.
            first.GetTaskEdit(cloud, key);
            second.GetTaskEdit(cloud, other);
            TFormMgrTaskEdit::ExchageOrderIndex(first, second, nullptr);
            return QStringLiteral("swap order %1 %2 %3").arg(account, key, other);
        }
        default: {
            const size_t v = size_t(Pick(int(Views.size())));
            // Loads first and describes afterwards, so the text names the new parameters and not
            // those of the load before.
            Views[v].Load();
            return QStringLiteral("load %1 as %2")
                .arg(QString::fromStdString(Views[v].Name), QString::fromStdString(Descriptions[v]()));
        }
        }
    }

    // False (with the failure reported) when a view differs from its
    // fresh load.
    bool Compare(const QStringList& history)
    {
        // Stops at the first view that differs. Later views are then not checked, so a fault that
        // touches several is reported for the earliest in the list.
        for (size_t v = 0; v < Views.size(); ++v) {
            const QStringList live = Views[v].Live();
            const QStringList fresh = Views[v].Fresh();
            if (live != fresh) {
                // Shows the seed, the load parameters and the last six history lines; with twelve
                // lines these are the ones at index 6 to 11. The last line is the step that
                // brought out the difference, because a comparison follows each step.
                ADD_FAILURE() << "seed " << FSeed << ": the " << Views[v].Name << " view (" << Descriptions[v]()
                              << ") differs from a fresh load after:\n  "
                              << history.mid(std::max(0, int(history.size()) - 6)).join(QStringLiteral("\n  ")).toStdString()
                              << "\n"
                              << Difference(live, fresh);
                return false;
            }
        }
        return true;
    }

    // The order is fixed: the generator is seeded before the first draw, and the rows are stored
    // before anything loads them.
    void Run(unsigned seed, int steps)
    {
        FSeed = seed;
        Random.seed(seed);
        SeedAccount(true, 24);
        SeedAccount(false, 24);
        // The cache answers which project a row belongs to, so it is filled before the first view
        // is loaded. It is also the last entry in Views and is loaded once more there.
        Model<TDataMgrProjectCache>(dmProjectCache).Load();
        MakeViews();
        for (TView& view : Views)
            view.Load();
        QStringList history;
        for (size_t v = 0; v < Views.size(); ++v)
            history << QStringLiteral("load %1 as %2")
                           .arg(QString::fromStdString(Views[v].Name), QString::fromStdString(Descriptions[v]()));
        // Compares once before any step, so a difference caused by loading alone is not blamed on
        // an operation.
        if (!Compare(history))
            return;
        for (int step = 0; step < steps; ++step) {
            history << QString::number(step) + QStringLiteral(": ") + Step();
            // Lets queued events run, so that work a manager put off to the event loop is done
            // before the views are read.
            QCoreApplication::processEvents();
            if (!Compare(history))
                return;
        }
    }

    std::mt19937 Random;
    // Kept for the failure report alone; the generator has its own state.
    unsigned FSeed = 0;
    std::vector<TView> Views;
    std::vector<std::function<std::string()>> Descriptions;
};

// The faults a property run shows, each as a row: a view loaded for one
// thing must not take in a row saved for another, and a kind changed in an
// editor moves the row between views as the same change by command does.
TEST_F(ViewProperty, AChangedRowJoinsExactlyTheViewsWhoseLoadWouldShowIt)
{
    // The tree: folder F holds the projects P1 and P2, and P1 holds the task T1, the inbox item I1
    // and the project PX. L1 stands alone in the local account.
    Seed("F", {{"GTDType", gtdFolder}});
    Seed("P1", {{"GTDType", gtdProject}, {"ParentID", "F"}});
    Seed("P2", {{"GTDType", gtdProject}, {"ParentID", "F"}, {"OrderIndex", 2}});
    Seed("T1", {{"ParentID", "P1"}, {"StartDT", Seconds(DayAt(0, 9))}});
    Seed("I1", {{"GTDType", gtdInbox}, {"ParentID", "P1"}});
    Seed("PX", {{"GTDType", gtdProject}, {"ParentID", "P1"}, {"OrderIndex", 3}});
    Seed("L1", {{"StartDT", Seconds(DayAt(0, 9))}}, false);
    Model<TDataMgrProjectCache>(dmProjectCache).Load();
    auto& wbs = Model<TDataMgrProjectWBS>(dmProjectWBS);
    auto& calendar = Model<TDataMgrCalendar>(dmCalendar);
    auto& notes = Model<TDataMgrNotandum>(dmNotandum);
    auto& next = Model<TDataMgrNextAction>(dmNextAction);
    auto& inbox = Model<TDataMgrInbox>(dmInbox);
    // Three views are narrowed to project P1, the next actions to active tasks of the cloud
    // account, and the inbox to that account. The cases then save rows inside and outside these
    // limits.
    wbs.LoadTask(true, QStringLiteral("P1"));
    calendar.LoadTask(true, QStringLiteral("P1"));
    notes.LoadTask(true, QStringLiteral("P1"));
    next.LoadTask(true, StatusSetActive);
    inbox.LoadInbox(true);
    Model<TDataMgrDay>(dmToday).LoadTaskAndActiveTask(true);

    // Saves a new row that starts today at 10:00 and has not begun unless the case says otherwise,
    // and answers the key the new row got. With the start equal in all of them, the cases differ
    // just in account, kind, parent and status.
    const auto saveNew = [](bool cloud, TGTDType kind, const char* parent, int status = tstNoBegin) {
        TFormMgrTaskEdit e;
        e.NewTaskEdit(cloud, kind, pjtParallel, QLatin1String(parent), 9);
        e.EditCache();
        e.FStatus->SetAsInteger(status);
        e.FStartDT->SetAsDateTime(DayAt(0, 10));
        e.PostCache();
        e.SaveTaskEdit(nullptr);
        return e.FTaskID->AsString();
    };
    const auto kindInEditor = [this](const char* key, TGTDType kind) {
        Edit(true, QLatin1String(key), [kind](TFormMgrTaskEdit& e) { e.FGTDType->SetAsInteger(kind); });
        return QString(QLatin1String(key));
    };
    // One expectation: after Act, the row whose key it answers must be held by View or not.
    struct TCase {
        const char* Name;
        std::function<QString()> Act; // answers the key looked at
        TDataMgrTaskBase* View;
        bool Held;
    };
    // The table is run from top to bottom and its rows build on one another. Entries that begin
    // with dots mostly just name a key and look at the change an earlier entry made, and PX is
    // turned into a task before it becomes an inbox item, so entries must not be reordered or run
    // alone.
    const TCase cases[] = {
        {"a task saved under another project stays out of a project's work breakdown",
         [&] { return saveNew(true, gtdTask, "P2"); }, &wbs, false},
        {"... and out of its calendar", [&] { return saveNew(true, gtdTask, "P2"); }, &calendar, false},
        {"a note saved under another project stays out of a project's notes",
         [&] { return saveNew(true, gtdNotandum, "P2"); }, &notes, false},
        {"a note saved inside the project joins them", [&] { return saveNew(true, gtdNotandum, "P1"); }, &notes,
         true},
        {"a new local task stays out of a cloud list", [&] { return saveNew(false, gtdTask, ""); }, &next, false},
        {"a new completed task stays out of an active list",
         [&] { return saveNew(true, gtdTask, "", tstCompleted); }, &next, false},
        {"a task completed in its editor leaves an active list",
         [&] {
             Edit(true, QStringLiteral("T1"), [](TFormMgrTaskEdit& e) { e.FStatus->SetAsInteger(tstCompleted); });
             return QStringLiteral("T1");
         },
         &next, false},
        {"an inbox item made a task in its editor leaves the inbox", [&] { return kindInEditor("I1", gtdTask); },
         &inbox, false},
        {"... and joins the next actions", [&] { return QStringLiteral("I1"); }, &next, true},
        {"... and the project's work breakdown", [&] { return QStringLiteral("I1"); }, &wbs, true},
        {"a project made a task in its editor joins the next actions", [&] { return kindInEditor("PX", gtdTask); },
         &next, true},
        {"... and today's view", [&] { return QStringLiteral("PX"); },
         Model<TDataMgrDay>(dmToday).DataMgrQuadrant4(), false},
        {"a task made an inbox item in its editor joins the inbox", [&] { return kindInEditor("PX", gtdInbox); },
         &inbox, true},
        {"... and leaves the next actions", [&] { return QStringLiteral("PX"); }, &next, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString key = c.Act();
        // Asks for the key in both accounts, because a case does not say which one it used; a
        // local row that slipped into the cloud list is then found too. No events are processed in
        // between, so the views must have taken the change by the time the save returns.
        EXPECT_EQ(c.View->HoldsTask(true, key) || c.View->HoldsTask(false, key), c.Held);
    }
}

// A row stored with an empty or blank key is a stored row: a grid edit of
// it updates it under that key, never adds a second row.
TEST_F(ViewProperty, AGridEditOfARowWithABlankKeyUpdatesIt)
{
    for (const char* key : {"", " "}) {
        SCOPED_TRACE(std::string("key '") + key + "'");
        // The key differs from round to round but OTHER does not, so the table is cleared before
        // it is seeded again. Only the cloud account is involved.
        Db().SQLExce(QStringLiteral("DELETE FROM Task"));
        Seed(QLatin1String(key), {{"Subject", "before"}});
        Seed(QStringLiteral("OTHER"), {{"OrderIndex", 2}});
        auto& wbs = Model<TDataMgrProjectWBS>(dmProjectWBS);
        wbs.LoadTask(true);
        // Makes sure that both rows were loaded, so the later count of two really means that none
        // was added.
        ASSERT_EQ(wbs.MemData()->RecordCount(), 2);
        // Puts the view on the row to edit; the Edit, the new subject and the Post below all act
        // on the current row.
        ASSERT_TRUE(wbs.LocateTask(true, QLatin1String(key)));
        wbs.MemData()->Edit();
        wbs.FSubject->SetAsString(QStringLiteral("after"));
        wbs.MemData()->Post();
        EXPECT_EQ(wbs.MemData()->RecordCount(), 2) << "no second row in the view";
        TSQLiteQuery q;
        // Counts whatever is stored beside OTHER, so a second row would be found under any key it
        // might have been given.
        Db().SQLOpen(q, QStringLiteral("SELECT COUNT(*), MAX(Subject) FROM Task WHERE TaskID <> 'OTHER'"));
        EXPECT_EQ(q.Field(0)->AsInteger(), 1) << "no second row in the database";
        EXPECT_EQ(q.Field(1)->AsString(), QStringLiteral("after"));
        // Looks the row up by its exact key, which shows that the edit did not change the key on
        // the way.
        EXPECT_EQ(Stored(QLatin1String(key), "Subject"), QStringLiteral("after"));
    }
}

// A view loaded at 23:59:59 shows the deadline state a load on the new day
// shows once the new-day timer moved the day views.
TEST_F(ViewProperty, TheDeadlineStateFollowsTheNewDay)
{
    // Set before the loads, because they work out the deadline state from the clock.
    Clock.Set(DayAt(0, 23, 59, 59));
    // DUE ended at 18:00, almost six hours before the clock's time, and still counts as due today;
    // it expires when the day changes and not at its hour. TOMORROW is planned for 09:00 on the
    // next day.
    Seed("DUE", {{"EndDT", Seconds(DayAt(0, 18))}});
    Seed("TOMORROW", {{"ScheduleDT", Seconds(DayAt(1, 9))}, {"OrderIndex", 2}});
    Model<TDataMgrProjectCache>(dmProjectCache).Load();
    auto& next = Model<TDataMgrNextAction>(dmNextAction);
    auto& wbs = Model<TDataMgrProjectWBS>(dmProjectWBS);
    next.LoadTask(true);
    wbs.LoadTask(true);
    Model<TDataMgrDay>(dmToday).LoadTaskAndActiveTask(true);
    // Reads the state from the view's own cell without loading anything, so it shows what the view
    // would display. The row must be held.
    const auto deline = [](TDataMgrTaskBase& m, const char* key) {
        return m.MemData()->SlotValue(m.SlotOfTask(true, QLatin1String(key)), m.FDeline->Index()).toInt();
    };
    EXPECT_EQ(deline(next, "DUE"), 4) << "today";
    EXPECT_EQ(deline(next, "TOMORROW"), 6);
    // Only two seconds pass, but they cross midnight: DUE goes from 4 to 3, and TOMORROW from 6 to
    // 4.
    Clock.Set(DayAt(1, 0, 0, 1));
    // Called directly, so the test does not depend on a timer firing. The pending events are then
    // run before the cells are read again.
    TDataMgrDay::MoveToToday(*Center);
    QCoreApplication::processEvents();
    // The casts give both pointers the common base type, which the braced list needs to have a
    // single element type.
    for (TDataMgrTaskBase* m : {static_cast<TDataMgrTaskBase*>(&next), static_cast<TDataMgrTaskBase*>(&wbs)}) {
        EXPECT_EQ(deline(*m, "DUE"), 3) << "expired";
        EXPECT_EQ(deline(*m, "TOMORROW"), 4) << "today";
    }
    // Beyond the two cells checked above, the whole list must equal one loaded under the new date.
    TDataMgrNextAction fresh;
    fresh.LoadTask(true);
    EXPECT_EQ(RowsOf(*next.MemData()), RowsOf(*fresh.MemData()));
}

// The fixed seed comes first and the variable adds to it: "7,8,9" gives four runs in all, "+20"
// gives twenty-one, and an unset variable leaves one. A part that is not a number is read as 0 and
// runs as seed 0.
std::vector<unsigned> PropertySeeds()
{
    std::vector<unsigned> seeds{20250101u};
    const QString more = qEnvironmentVariable("DAYMARK_PROPERTY_SEEDS");
    if (more.startsWith(QLatin1Char('+'))) {
        const int count = more.mid(1).toInt();
        // These seeds differ from run to run. A failure prints its seed, which can then be given
        // in the list form to repeat that run.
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
    // An unset variable or one that is not a number reads as 0, and that, like a negative number,
    // gives the default of 150.
    const int steps = qEnvironmentVariableIntValue("DAYMARK_PROPERTY_STEPS");
    return steps > 0 ? steps : 150;
}

// A class of its own, so that the seeds multiply just the random run; the tests on ViewProperty
// itself take no parameter and run once.
class ViewPropertySeed : public ViewProperty, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ViewPropertySeed, EveryLoadedViewEqualsAFreshLoadAfterEveryStep)
{
    // A seed is a test of its own with a new fixture, so it starts from new databases and a
    // failure in one does not stop the others.
    Run(GetParam(), PropertySteps());
}

// The seeds become part of the test list when the program registers its tests, so the variable has
// to be set before it starts.
INSTANTIATE_TEST_SUITE_P(Seeds, ViewPropertySeed, ::testing::ValuesIn(PropertySeeds()));

} // namespace
