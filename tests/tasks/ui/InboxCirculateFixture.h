/*
 * Seeds recurring templates straight into the Task and TaskCirculate tables of either account, and
 * reads them back as text so that a test can compare what was stored. SetUp adds two class-wide
 * hooks on top of the base fixture, the editor factory and the recurrence seam, and TearDown
 * empties them before the base is torn down. The inserts bypass the data managers, so a test seeds
 * first and loads the list afterwards. In the database helpers the cloud flag picks the account,
 * and one key may exist in both.
 */
#pragma once
// The recurring-template windows over a connected data centre: the
// reminder windows' fixture (both task databases, a fixed clock at
// 2025-03-10 08:00, Chinese texts, scripted boxes, the pools) with the
// template list and the folder/project model in the data centre, every
// record editor registered, and the recurrence dialog replaced by a seam
// whose answer the test sets. Templates are seeded with plain INSERTs.
#include "RecordEditorsFixture.h"

#include "core/SQLite.Base.h"
#include "forms/MessageBoxes.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.InboxCirculate.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/store/FormMgr.TaskCirculateEdit.h"
#include "tasks/store/SQLite.TaskCirculate.h"
#include "tasks/ui/Form.InboxCirculateEdit.h"
#include "tasks/ui/TaskWindowsRegistration.h"


namespace InboxCirculateFixture {

using namespace RemindWindowsFixture;

// Stored seconds of a time of day on the empty date 1899-12-30.
inline qint64 TimeSeconds(int hour, int minute)
{
    // Built as UTC so that the machine's time zone cannot shift the hour: TimeSeconds(9, 5) is
    // later shown by the grid as 9:05.
    return DateTimeToSeconds(QDateTime(QDate(1899, 12, 30), QTime(hour, minute), Qt::UTC));
}

class TInboxCirculateWindows : public TRecordEditorWindows {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmInboxCirculate] = [](TDataMgrCenter&) -> std::unique_ptr<TDataMgrBase> {
            return std::make_unique<TDataMgrInboxCirculate>();
        };
        hooks.Factories[dmFolderProject] = &TDataMgrFolderProject::Factory;
        hooks.Factories[dmFolderProjectTree] = &TDataMgrFolderProjectTree::Factory;
    }
    void SetUp() override
    {
        TRecordEditorWindows::SetUp();
        // The list gets its edit buffers from this factory: each call loads a new buffer from the
        // given list and state, then hands its ownership to the caller.
        TDataMgrInboxCirculate::SetTaskEditFactory(
            [](const TDataMgrInboxCirculate& list, TEditFormState state) -> std::unique_ptr<TDataMgrBase> {
                auto edit = std::make_unique<TFormMgrTaskEdit>();
                edit->GetTaskEdit(&list, state);
                return edit;
            });
        // The lambda captures this fixture, so it must not stay installed once the test object is
        // gone; TearDown takes it out. A set CirculateChange edits the rule in place before true
        // is returned.
        TFmTaskEdit::SetCirculateDialog([this](TFormMgrTaskCirculateEdit* rule, QWidget*) {
            ++CirculateShown;
            if (CirculateChange)
                CirculateChange(*rule);
            return bool(CirculateChange);
        });
    }
    void TearDown() override
    {
        // Both setters are static and outlive the test, so they are emptied here, while the
        // fixture that the dialog lambda points to is still whole.
        TFmTaskEdit::SetCirculateDialog({});
        TDataMgrInboxCirculate::SetTaskEditFactory({});
        TRecordEditorWindows::TearDown();
    }

    TDataMgrInboxCirculate& Templates() { return *Center->DataMgr<TDataMgrInboxCirculate>(dmInboxCirculate); }

    // A template (kind 9) with a daily rule; columns override the defaults.
    void SeedTemplate(bool cloud, const QString& key, QVariantMap task = {}, QVariantMap rule = {})
    {
        // The defaults come first and the caller's columns are inserted over them, because
        // QVariantMap::insert replaces the value of an existing key. Passing {{"EstimatedTime",
        // 2700}} therefore changes that one column and keeps the rest.
        QVariantMap t{{"TaskID", key},       {"Subject", "Subject " + key}, {"GTDType", 9},
                      {"ProjectType", 2},    {"Status", 1},                 {"CompletedPercent", 0},
                      {"Quadrant", 2},       {"EstimatedTime", 0},          {"ParentID", QVariant()},
                      {"OrderIndex", 1},     {"DeleteFlag", 0},             {"CreateDT", 1000},
                      {"UpdateDT", 1000},    {"ClientModify", 0}};
        for (auto it = task.begin(); it != task.end(); ++it)
            t.insert(it.key(), it.value());
        // The rule shares its TaskID with the task row, which is what ties the two together. The
        // default last date, 9 March 2025, is one day before the fixture's clock, so the daily
        // interval of 1 counted from it lands on the clock's own day.
        QVariantMap r{{"TaskID", key},          {"CirculateType", 2},      {"Day_DayInterval", 1},
                      {"Week_WeekInterval", 1}, {"Month_MonthInterval", 1}, {"Month_MonthCirType", 0},
                      {"Month_Day", 1},         {"Month_DayLunar", 0},     {"Month_WeekNum", 1},
                      {"Month_WeekDay", 1},     {"Year_MonthCirType", 0},  {"Year_Month", 1},
                      {"Year_Day", 1},          {"Year_MonthDayLunar", 0}, {"Year_WeekNum", 1},
                      {"Year_WeekDay", 1},      {"CirculateGTDType", 4},   {"DeleteFlag", 0},
                      {"LastCirculateDate", DateTimeToSeconds(QDateTime(QDate(2025, 3, 9), QTime(0, 0), Qt::UTC))},
                      {"CreateDT", 1000},       {"UpdateDT", 1000},        {"ClientModify", 0}};
        // The weekday columns are zeroed before the overrides are applied; the other way round, a
        // weekday chosen by a test would be wiped.
        for (const QString& day : TaskCirculateWeekDayColumns())
            r.insert(day, 0);
        for (auto it = rule.begin(); it != rule.end(); ++it)
            r.insert(it.key(), it.value());
        Insert(cloud, QStringLiteral("Task"), t);
        Insert(cloud, QStringLiteral("TaskCirculate"), r);
    }
    void Insert(bool cloud, const QString& table, const QVariantMap& values)
    {
        // A QVariantMap iterates in key order, so names and placeholders line up. Status and
        // TaskID for the Task table give INSERT INTO Task (Status, TaskID) VALUES (:Status,
        // :TaskID), with the values bound by name. The map must not be empty, since SQLite rejects
        // an empty column list.
        QStringList names, params;
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            params << QLatin1Char(':') + it.key();
        }
        Db(cloud).SQLExce(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(table, names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
                          values);
    }
    QString Task(bool cloud, const QString& key, const char* column)
    {
        return Value(cloud, QStringLiteral("Task"), QStringLiteral("TaskID"), key, QLatin1String(column));
    }
    QString Rule(bool cloud, const QString& key, const char* column)
    {
        return Value(cloud, QStringLiteral("TaskCirculate"), QStringLiteral("TaskID"), key, QLatin1String(column));
    }
    // The condition goes into the SQL as written. Deleted templates keep their row with DeleteFlag
    // set, so the default condition counts them too.
    int Count(bool cloud, const QString& table, const QString& where = QStringLiteral("1 = 1"))
    {
        TSQLiteQuery q;
        Db(cloud).SQLOpen(q, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where));
        return q.Field(0)->AsInteger();
    }
    void FailOn(const QString& table, const QString& op, bool cloud)
    {
        // The operation serves both as the trigger's event and as part of its name, so it must be
        // a single word: Task and UPDATE give fail_Task_UPDATE, BEFORE UPDATE ON Task. A TEMP
        // trigger exists only on the connection that created it, and a second call with the same
        // pair fails on the duplicate name until Heal has run.
        Db(cloud).SQLExce(QStringLiteral("CREATE TEMP TRIGGER fail_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, "
                                         "'injected'); END")
                              .arg(table, op));
    }
    void Heal(const QString& table, const QString& op, bool cloud)
    {
        // Takes the same table, operation and account as FailOn, as the name is rebuilt from them;
        // dropping a trigger that does not exist is an SQL error.
        Db(cloud).SQLExce(QStringLiteral("DROP TRIGGER fail_%1_%2").arg(table, op));
    }

    // The visible template editors.
    static QList<TFmTaskEdit*> OpenTemplateEditors()
    {
        // EditForms also holds other kinds of record editor, hence the cast; the visibility test
        // leaves out an editor that is hidden but still listed.
        QList<TFmTaskEdit*> open;
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms()) {
            if (auto* t = qobject_cast<TFmInboxCirculateEdit*>(editor); t && t->isVisible())
                open << t;
        }
        return open;
    }

    // The answer of the recurrence dialog: unset is Cancel.
    std::function<void(TFormMgrTaskCirculateEdit&)> CirculateChange;
    // Raised before the answer is applied, so a cancelled dialog counts as well.
    int CirculateShown = 0;
};

} // namespace InboxCirculateFixture
