#include "tasks/store/SQLite.InboxCirculate.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "core/ProjectTaskOptions.h"
#include "core/TextTools.h"
#include "platform/Clock.h"
#include "tasks/store/DataMgr.InboxCirculate.h"
#include "tasks/store/DataMgr.TaskDefine.h"
#include "tasks/store/SQLite.CirculateAttachment.h"
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/SQLite.TaskCirculate.h"

#include <sqlcipher/sqlite3.h>

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace {

const char* const TemplateColumns[] = {
    "TaskID", "Subject", "GTDType", "ProjectType", "Context", "Flagging", "Status", "CompletedPercent",
    "EstimatedTime", "StartDT", "ScheduleDT", "EndDT", "Quadrant", "Tag", "Remark", "RemindCheck", "RemindDT",
    "InMoney", "OutMoney", "Energy", "ParentID", "OrderIndex", "ContactID", "ContactName", "DeleteFlag", "CreateDT",
    "UpdateDT", "ClientModify"};
constexpr int TemplateColumnTotal = static_cast<int>(std::size(TemplateColumns));

const char* const RuleColumns[] = {
    "CirculateType", "Day_DayInterval", "Week_WeekInterval", "Week_Monday", "Week_Tuesday", "Week_Wednesday",
    "Week_Thursday", "Week_Friday", "Week_Saturday", "Week_Sunday", "Week_CreateMonday", "Week_CreateTuesday",
    "Week_CreateWednesday", "Week_CreateThursday", "Week_CreateFriday", "Week_CreateSaturday", "Week_CreateSunday",
    "Month_MonthInterval", "Month_MonthCirType", "Month_Day", "Month_DayLunar", "Month_WeekNum", "Month_WeekDay",
    "Year_MonthCirType", "Year_Month", "Year_Day", "Year_MonthDayLunar", "Year_WeekNum", "Year_WeekDay",
    "CirculateStartDate", "CirculateEndDate", "LastCirculateDate", "CirculateGTDType"};
constexpr int RuleColumnTotal = static_cast<int>(std::size(RuleColumns));

// Seed the keys of what the generator makes (any fixed value would do; it
// must never change, or a pass after an update, or another installation's
// pass, would make an occurrence under another key).
const QUuid ItemKeyNamespace(QStringLiteral("{5b0e8c2a-7d3f-4e61-9a4b-c1f2d3e4a5b6}"));
const QUuid SummaryKeyNamespace(QStringLiteral("{0f6a3d51-2c84-4b9e-8e17-6a5d9c3b2f40}"));
const QUuid ContactKeyNamespace(QStringLiteral("{c37e1b95-40fd-4a26-b8d2-91e4f7a6c058}"));

QString Text(const TSQLiteFieldPtr& f)
{
    return f ? f->AsString() : QString();
}

qint64 Integer(const TSQLiteFieldPtr& f)
{
    return f ? f->AsLargeInt() : 0;
}

QVariant Value(const TSQLiteFieldPtr& f)
{
    return f ? f->Value() : QVariant();
}

// What an item copies of its template.
struct TTemplate {
    QString TaskID, Subject, Context, Tag, Remark, Energy, ContactID, ContactName, ParentID;
    bool Flagging = false, RemindCheck = false;
    qint64 EstimatedTime = 0;
    qint64 Quadrant = 0;
    QVariant RemindDT, InMoney, OutMoney;
    QDateTime StartDT, EndDT;
    int Kind = gtdInbox;
};

} // namespace

QString CirculateOccurrenceKey(const QUuid& space, const QString& seed, const QDate& day)
{
    return QUuid::createUuidV5(space, seed.toUtf8()).toString(QUuid::WithoutBraces).toUpper().left(24) +
           QStringLiteral("%1").arg(day.toJulianDay(), 12, 16, QLatin1Char('0')).toUpper();
}

qint64 CirculateOccurrenceCreated(const QDate& day)
{
    return DateTimeToSeconds(QDateTime(day, QTime(0, 0), Qt::UTC));
}

TInboxCirculateHooks& InboxCirculateHooks()
{
    static TInboxCirculateHooks hooks;
    return hooks;
}

// One pass over the templates of the owner's query.
class TSQLiteInboxCirculate::TGenerator {
public:
    explicit TGenerator(TSQLiteInboxCirculate& owner)
        : FOwner(owner), FDb(*owner.FDMSQLite), FCloud(owner.FDMSQLite->CloudAccount())
    {
        // A new item starts with the status and percentage of the new-task
        // defaults, not the template's.
        if (HasProjectTaskOptions()) {
            const QVariant status = int(ProjectTaskOptions().TemplateStatus());
            const QVariant percent = ProjectTaskOptions().TemplateComplationRate();
            if (TDataValidCheck::CheckStatusValid(status))
                FItemStatus = status.toInt();
            if (TDataValidCheck::CheckCompletedPercentValid(percent))
                FItemPercent = percent.toInt();
        }
    }

    int Run()
    {
        const QDate today = WallClock(Platform::Clock().Now()).date();
        FOwner.LoadInboxCirculate();
        TSQLiteQuery& q = *FOwner.FQuery;
        for (q.First(); !q.Eof(); q.Next())
            FTemplateIDs << FOwner.FTaskID->AsString();
        for (q.First(); !q.Eof(); q.Next()) {
            const TTaskCirculatePlan plan = FOwner.CurrentRule().Plan(today);
            if (plan.Changed())
                GenerateRule(ReadTemplate(), plan);
        }
        CommitBatch();
        if (FAnnounceError)
            std::rethrow_exception(FAnnounceError);
        return FItems;
    }

private:
    // A template's live contact link: its own key (the seed of its copies'
    // keys), the contact and the role.
    struct TTemplateContact {
        QString TaskContactID, ContactID;
        QVariant RoleSubject;
    };
    using TContacts = std::vector<TTemplateContact>;

    TTemplate ReadTemplate() const
    {
        const TSQLiteInboxCirculate& o = FOwner;
        TTemplate t;
        t.TaskID = Text(o.FTaskID);
        t.Subject = Text(o.FSubject);
        t.Context = Text(o.FContext);
        t.Tag = Text(o.FTag);
        t.Remark = Text(o.FRemark);
        t.Energy = Text(o.FEnergy);
        t.ContactID = Text(o.FContactID);
        t.ContactName = Text(o.FContactName);
        t.ParentID = Text(o.FParentID);
        t.Flagging = Integer(o.FFlagging) != 0;
        t.RemindCheck = Integer(o.FRemindCheck) != 0;
        t.EstimatedTime = Integer(o.FEstimatedTime);
        t.Quadrant = TDataValidCheck::CheckQuadrantValid(Value(o.FQuadrant)) ? Integer(o.FQuadrant) : 0;
        const QVariant remind = Value(o.FRemindDT);
        t.RemindDT = !StoredIsNull(remind) && remind.toLongLong() > 0 ? remind : QVariant();
        t.InMoney = StoredIsNull(Value(o.FInMoney)) ? QVariant() : QVariant(o.FInMoney->AsFloat());
        t.OutMoney = StoredIsNull(Value(o.FOutMoney)) ? QVariant() : QVariant(o.FOutMoney->AsFloat());
        // Only the times of day count; a template may keep them on the
        // empty date 1899-12-30, before 1970.
        t.StartDT = StoredSecondsToDateTime(Value(o.FStartDT));
        t.EndDT = StoredSecondsToDateTime(Value(o.FEndDT));
        const QVariant kind = Value(o.FCirculateGTDType);
        t.Kind = TDataValidCheck::CheckGTDTypeValid(kind) ? kind.toInt() : gtdInbox;
        return t;
    }

    // The occurrences of the plan whose item this database lacks (made by
    // an earlier pass, or by another installation and brought by the
    // synchronisation): only these are made, with their copies.
    std::vector<TCirculateOccurrence> Missing(const TTemplate& t, const TTaskCirculatePlan& plan)
    {
        std::vector<TCirculateOccurrence> missing;
        for (const QDate& day : plan.ItemDates) {
            const QString key = CirculateOccurrenceKey(ItemKeyNamespace, t.TaskID, day);
            // The rules written earlier in this pass are seen too: they are
            // in the open transaction of this connection.
            if (!KeyExists(key))
                missing.push_back({key, day});
        }
        return missing;
    }

    bool KeyExists(const QString& key)
    {
        if (!FProbe)
            FProbe.emplace(FOwner.Prepare(QStringLiteral("SELECT 1 FROM Task WHERE TaskID = ?1")));
        FProbe->BindText(1, key);
        const bool found = FProbe->Step();
        FProbe->Reset();
        return found;
    }

    // The next order index under the template's parent, taken once an item
    // is written there. Only this pass writes while it runs, so the largest
    // index is read once per parent.
    int& OrderIndex(const QString& parentID)
    {
        const QString key = IsBlankStr(parentID) || IsAccountRootID(parentID) ? QString() : parentID;
        auto it = FNextOrderIndex.find(key);
        if (it == FNextOrderIndex.end())
            it = FNextOrderIndex.insert(key, TSQLiteTask(&FDb).GetMaxOrderIndex(parentID));
        return it.value();
    }
    int PeekOrderIndex(const QString& parentID) { return OrderIndex(parentID); }
    void TakeOrderIndex(const QString& parentID) { ++OrderIndex(parentID); }

    // The summaries and live contact links of every template, read once a
    // pass (TaskContact has no index on TaskID, and both tables grow with
    // every item). A template's summary is its first row's text. Templates
    // without a rule are never generated from, so the rules name them.
    void LoadTemplateRows()
    {
        if (FTemplateRowsLoaded)
            return;
        const QString templates = QStringLiteral("(SELECT T1.TaskID FROM TaskCirculate T2 CROSS JOIN Task T1 "
                                                 "ON T1.TaskID = T2.TaskID WHERE T1.GTDType = :GTDType)");
        const QVariantMap params{{QStringLiteral("GTDType"), int(gtdInboxCirculate)}};
        FOwner.Stream(QStringLiteral("SELECT TaskID, SummaryText FROM TaskSummary WHERE TaskID IN ") + templates +
                          QStringLiteral(" ORDER BY rowid"),
                      params, [this](Platform::TSqlStatement& st) {
                          const QString taskID = st.ColumnText(0);
                          if (!FSummaries.contains(taskID))
                              FSummaries.insert(taskID, st.ColumnText(1));
                      });
        FOwner.Stream(QStringLiteral("SELECT TaskID, TaskContactID, ContactID, RoleSubject FROM TaskContact WHERE "
                                     "IFNULL(DeleteFlag, 0) = 0 AND TaskID IN ") +
                          templates + QStringLiteral(" ORDER BY rowid"),
                      params, [this](Platform::TSqlStatement& st) {
                          FContacts[st.ColumnText(0)].push_back(
                              {st.ColumnText(1), st.ColumnText(2), st.ColumnValue(3)});
                      });
        FTemplateRowsLoaded = true;
    }

    ITaskCirculateAttachments& Attachments()
    {
        if (!FAttachments) {
            if (InboxCirculateHooks().Attachments) {
                FAttachments = InboxCirculateHooks().Attachments(FCloud);
            } else {
                TDMSQLite* attachment = FOwner.FAttachmentDatabase;
                if (!attachment && DataMgrCenter())
                    attachment = DataMgrCenter()->GetDMSQLiteAttachment(FCloud);
                if (!attachment || attachment == &FDb)
                    throw Platform::TSqlError(SQLITE_MISUSE,
                                              QStringLiteral("Recurring items need the account's attachment database"));
                FAttachments = std::make_unique<TSQLiteCirculateAttachment>(attachment, FTemplateIDs);
            }
            if (!FAttachments)
                throw std::logic_error("The attachment copier hook made no copier");
        }
        return *FAttachments;
    }

    void GenerateRule(const TTemplate& t, const TTaskCirculatePlan& plan)
    {
        const std::vector<TCirculateOccurrence> missing = Missing(t, plan);
        const QString* summary = nullptr;
        const TContacts* contacts = nullptr;
        if (!missing.empty()) {
            LoadTemplateRows();
            const auto s = FSummaries.constFind(t.TaskID);
            if (s != FSummaries.constEnd() && !s->trimmed().isEmpty())
                summary = &s.value();
            const auto c = FContacts.constFind(t.TaskID);
            if (c != FContacts.constEnd())
                contacts = &c.value();
            // Before the items: see the header on the order of the two
            // databases.
            Attachments().CopyAttachments(t.TaskID, missing, summary != nullptr);
        }

        const qint64 now = TSQLiteBase::GetNowSeconds();
        if (!FBatch)
            FBatch.emplace(FDb);
        QStringList made;
        for (const TCirculateOccurrence& item : missing) {
            const qint64 created = CirculateOccurrenceCreated(item.Day);
            // Another connection (a synchronisation) may have written the
            // item since it was looked for.
            if (!WriteItem(t, item.TaskID, TaskCirculateInstanceTime(item.Day, t.StartDT),
                           TaskCirculateInstanceTime(item.Day, t.EndDT), created, now))
                continue;
            made << item.TaskID;
            if (summary)
                WriteSummary(CirculateOccurrenceKey(SummaryKeyNamespace, t.TaskID, item.Day), item.TaskID, *summary,
                             created, now);
            if (contacts) {
                for (const TTemplateContact& link : *contacts)
                    WriteContact(CirculateOccurrenceKey(ContactKeyNamespace,
                                                        t.TaskID + QLatin1Char('|') + link.TaskContactID, item.Day),
                                 item.TaskID, link.ContactID, link.RoleSubject, created, now);
            }
        }
        WriteRule(t.TaskID, plan, now);
        FBatchRules.push_back({t.TaskID, made, plan});
        FBatchItems += made.size();
        if (FBatchItems >= BatchItems)
            CommitBatch();
    }

    // Whole rules are committed together, a few thousand items at a time:
    // a commit encrypts and writes every page it touched, and the rules'
    // keys lie all over the key indexes, so a commit per rule would cost
    // more than the writes themselves.
    static constexpr int BatchItems = 4000;

    void CommitBatch()
    {
        if (!FBatch)
            return;
        FBatch->Commit();
        FBatch.reset();
        FItems += FBatchItems;
        FBatchItems = 0;
        MarkClientDataChange();
        std::vector<TCommitted> committed;
        committed.swap(FBatchRules);
        for (const TCommitted& rule : committed)
            Announce(rule.TemplateID, rule.Keys, rule.Plan);
    }

    // False when the key is taken: the item was made already.
    bool WriteItem(const TTemplate& t, const QString& key, const QDateTime& start, const QDateTime& end,
                   qint64 created, qint64 now)
    {
        if (!FInsertItem) {
            QStringList params;
            for (int i = 1; i <= TSQLiteTaskCursor::ColumnCount; ++i)
                params << QStringLiteral("?%1").arg(i);
            FInsertItem.emplace(FOwner.Prepare(QStringLiteral("INSERT OR IGNORE INTO Task (") + TSQLiteTask::FieldList() +
                                               QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) +
                                               QLatin1Char(')')));
        }
        const bool topLevel = IsBlankStr(t.ParentID) || IsAccountRootID(t.ParentID);
        Platform::TSqlStatement& st = *FInsertItem;
        using C = TSQLiteTaskCursor;
        const auto at = [](C::TColumn c) { return int(c) + 1; };
        st.BindText(at(C::colTaskID), key);
        st.BindText(at(C::colSubject), t.Subject);
        st.BindInt64(at(C::colGTDType), t.Kind);
        st.BindInt64(at(C::colProjectType), pjtParallel);
        st.BindText(at(C::colContext), t.Context);
        st.BindInt64(at(C::colFlagging), t.Flagging ? 1 : 0);
        st.BindInt64(at(C::colStatus), FItemStatus);
        st.BindInt64(at(C::colCompletedPercent), FItemPercent);
        st.BindInt64(at(C::colEstimatedTime), t.EstimatedTime);
        st.BindInt64(at(C::colStartDT), DateTimeToSeconds(start));
        st.BindNull(at(C::colScheduleDT));
        st.BindInt64(at(C::colEndDT), DateTimeToSeconds(end));
        st.BindInt64(at(C::colQuadrant), t.Quadrant);
        st.BindText(at(C::colTag), t.Tag);
        st.BindText(at(C::colRemark), t.Remark);
        st.BindInt64(at(C::colRemindCheck), t.RemindCheck ? 1 : 0);
        st.Bind(at(C::colRemindDT), t.RemindDT);
        st.BindInt64(at(C::colPreRemindMinute), 0);
        st.Bind(at(C::colInMoney), t.InMoney);
        st.Bind(at(C::colOutMoney), t.OutMoney);
        st.BindText(at(C::colEnergy), t.Energy);
        if (topLevel)
            st.BindNull(at(C::colParentID));
        else
            st.BindText(at(C::colParentID), t.ParentID);
        st.BindInt64(at(C::colOrderIndex), PeekOrderIndex(t.ParentID));
        st.BindText(at(C::colContactID), t.ContactID);
        st.BindText(at(C::colContactName), t.ContactName);
        st.BindInt64(at(C::colDeleteFlag), 0);
        st.BindInt64(at(C::colCreateDT), created);
        st.BindInt64(at(C::colUpdateDT), now);
        st.BindInt64(at(C::colClientModify), 1);
        st.BindText(at(C::colRemindID), QString());
        st.BindText(at(C::colConnectContactID), QString());
        const bool inserted = st.Execute() > 0;
        st.Reset();
        if (inserted)
            TakeOrderIndex(t.ParentID);
        return inserted;
    }

    void WriteSummary(const QString& key, const QString& taskID, const QString& text, qint64 created, qint64 now)
    {
        if (!FInsertSummary)
            FInsertSummary.emplace(FOwner.Prepare(
                QStringLiteral("INSERT OR IGNORE INTO TaskSummary (TaskSummaryID, TaskID, SummaryText, DeleteFlag, "
                               "CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, ?3, 0, ?4, ?5, 1)")));
        Platform::TSqlStatement& st = *FInsertSummary;
        st.BindText(1, key);
        st.BindText(2, taskID);
        st.BindText(3, text);
        st.BindInt64(4, created);
        st.BindInt64(5, now);
        st.Execute();
        st.Reset();
    }

    void WriteContact(const QString& key, const QString& taskID, const QString& contactID, const QVariant& role,
                      qint64 created, qint64 now)
    {
        if (!FInsertContact)
            FInsertContact.emplace(FOwner.Prepare(QStringLiteral(
                "INSERT OR IGNORE INTO TaskContact (TaskContactID, TaskID, ContactID, RoleSubject, DeleteFlag, "
                "CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, 1)")));
        Platform::TSqlStatement& st = *FInsertContact;
        st.BindText(1, key);
        st.BindText(2, taskID);
        st.BindText(3, contactID);
        st.Bind(4, role);
        st.BindInt64(5, created);
        st.BindInt64(6, now);
        st.Execute();
        st.Reset();
    }

    void WriteRule(const QString& taskID, const TTaskCirculatePlan& plan, qint64 now)
    {
        QString sets;
        QVariantMap params{{QStringLiteral("TaskID"), taskID}, {QStringLiteral("UpdateDT"), now}};
        if (plan.LastCirculateDateChanged) {
            sets += QStringLiteral("LastCirculateDate = :LastCirculateDate, ");
            params.insert(QStringLiteral("LastCirculateDate"), DateTimeToSeconds(plan.LastCirculateDate));
        }
        if (plan.WeekCreatedChanged) {
            const auto& columns = TaskCirculateWeekCreateColumns();
            for (int i = 0; i < 7; ++i) {
                sets += columns[i] + QStringLiteral(" = :") + columns[i] + QStringLiteral(", ");
                params.insert(columns[i], plan.WeekCreated[size_t(i)]);
            }
        }
        FOwner.Exec(QStringLiteral("UPDATE TaskCirculate SET ") + sets +
                        QStringLiteral("UpdateDT = :UpdateDT, ClientModify = 1 WHERE TaskID = :TaskID"),
                    params);
    }

    // The views and the template list are told separately: one that fails
    // keeps neither the other nor the next rules from being told.
    void Announce(const QString& templateID, const QStringList& keys, const TTaskCirculatePlan& plan)
    {
        Tell(templateID, [&] {
            if (!keys.isEmpty() && InboxCirculateHooks().AnnounceItems)
                InboxCirculateHooks().AnnounceItems(FCloud, keys);
        });
        Tell(templateID, [&] {
            if (plan.LastCirculateDateChanged && DataMgrCenter()) {
                if (auto* list = DataMgrCenter()->DataMgr<TDataMgrInboxCirculate>(dmInboxCirculate))
                    list->UpdateLastCirculateDate(FCloud, templateID, plan.LastCirculateDate);
            }
        });
    }

    template <class TCall>
    void Tell(const QString& templateID, TCall&& call)
    {
        try {
            call();
        } catch (...) {
            if (!FAnnounceError)
                FAnnounceError = std::current_exception();
            else
                TDataMgrCenter::WriteLog(QStringLiteral("Recurring items of %1 were not announced").arg(templateID));
        }
    }

    TSQLiteInboxCirculate& FOwner;
    TDMSQLite& FDb;
    const bool FCloud;
    int FItemStatus = TDataValidCheck::DefaultStatusValue();
    int FItemPercent = TDataValidCheck::DefaultCompletedPercentValue();
    int FItems = 0;
    QStringList FTemplateIDs;
    bool FTemplateRowsLoaded = false;
    QHash<QString, QString> FSummaries;
    QHash<QString, TContacts> FContacts;
    QHash<QString, int> FNextOrderIndex;
    std::optional<Platform::TSqlStatement> FProbe, FInsertItem, FInsertSummary, FInsertContact;
    // The open batch: its transaction and what its rules wrote.
    struct TCommitted {
        QString TemplateID;
        QStringList Keys;
        TTaskCirculatePlan Plan;
    };
    std::optional<TDMSQLiteTransaction> FBatch;
    std::vector<TCommitted> FBatchRules;
    int FBatchItems = 0;
    std::unique_ptr<ITaskCirculateAttachments> FAttachments;
    std::exception_ptr FAnnounceError;
};

TSQLiteInboxCirculate::TSQLiteInboxCirculate(TDMSQLite* dmSQLite, TDMSQLite* attachmentDatabase)
    : TSQLiteBase(dmSQLite), FAttachmentDatabase(attachmentDatabase)
{
}

TSQLiteInboxCirculate::~TSQLiteInboxCirculate() = default;

QString TSQLiteInboxCirculate::FieldList()
{
    static const QString list = [] {
        QStringList names;
        for (const char* name : TemplateColumns)
            names << QStringLiteral("T1.") + QLatin1String(name);
        for (const char* name : RuleColumns)
            names << QStringLiteral("T2.") + QLatin1String(name);
        return names.join(QStringLiteral(", "));
    }();
    return list;
}

void TSQLiteInboxCirculate::BindFields()
{
    TSQLiteFieldPtr* templateHandles[] = {
        &FTaskID, &FSubject, &FGTDType, &FProjectType, &FContext, &FFlagging, &FStatus, &FCompletedPercent,
        &FEstimatedTime, &FStartDT, &FScheduleDT, &FEndDT, &FQuadrant, &FTag, &FRemark, &FRemindCheck, &FRemindDT,
        &FInMoney, &FOutMoney, &FEnergy, &FParentID, &FOrderIndex, &FContactID, &FContactName, &FDeleteFlag,
        &FCreateDT, &FUpdateDT, &FClientModify};
    static_assert(std::size(templateHandles) == TemplateColumnTotal);
    TSQLiteFieldPtr* ruleHandles[] = {
        &FCirculateType, &FDay_DayInterval, &FWeek_WeekInterval, &FWeekDays[0], &FWeekDays[1], &FWeekDays[2],
        &FWeekDays[3], &FWeekDays[4], &FWeekDays[5], &FWeekDays[6], &FWeekCreated[0], &FWeekCreated[1],
        &FWeekCreated[2], &FWeekCreated[3], &FWeekCreated[4], &FWeekCreated[5], &FWeekCreated[6],
        &FMonth_MonthInterval, &FMonth_MonthCirType, &FMonth_Day, &FMonth_DayLunar, &FMonth_WeekNum,
        &FMonth_WeekDay, &FYear_MonthCirType, &FYear_Month, &FYear_Day, &FYear_MonthDayLunar, &FYear_WeekNum,
        &FYear_WeekDay, &FCirculateStartDate, &FCirculateEndDate, &FLastCirculateDate, &FCirculateGTDType};
    static_assert(std::size(ruleHandles) == RuleColumnTotal);
    // Column names come back without their table prefix; the two tables
    // share none of the selected names.
    for (int i = 0; i < TemplateColumnTotal; ++i)
        *templateHandles[i] = FQuery->FindField(QLatin1String(TemplateColumns[i]));
    for (int i = 0; i < RuleColumnTotal; ++i)
        *ruleHandles[i] = FQuery->FindField(QLatin1String(RuleColumns[i]));
}

void TSQLiteInboxCirculate::LoadInboxCirculate()
{
    // Driven from the rules, a handful of rows, each finding its template
    // by key: the tasks are never walked. The templates come in the order
    // of the task rows, as a walk of the tasks gave them.
    Open(QStringLiteral("SELECT ") + FieldList() +
             QStringLiteral(" FROM TaskCirculate T2 CROSS JOIN Task T1 ON T1.TaskID = T2.TaskID "
                            "WHERE T1.DeleteFlag = 0 AND T1.GTDType = :GTDType ORDER BY T1.rowid"),
         {{QStringLiteral("GTDType"), int(gtdInboxCirculate)}});
}

TTaskCirculateRule TSQLiteInboxCirculate::CurrentRule() const
{
    const auto i = [](const TSQLiteFieldPtr& f) { return static_cast<int>(Integer(f)); };
    const auto b = [](const TSQLiteFieldPtr& f) { return Integer(f) != 0; };
    TTaskCirculateRule r;
    r.CirculateType = i(FCirculateType);
    r.Day_DayInterval = i(FDay_DayInterval);
    r.Week_WeekInterval = i(FWeek_WeekInterval);
    for (int d = 0; d < 7; ++d) {
        r.WeekDays[d] = b(FWeekDays[d]);
        r.WeekCreated[d] = Integer(FWeekCreated[d]);
    }
    r.Month_MonthInterval = i(FMonth_MonthInterval);
    r.Month_MonthCirType = i(FMonth_MonthCirType);
    r.Month_Day = i(FMonth_Day);
    r.Month_DayLunar = b(FMonth_DayLunar);
    r.Month_WeekNum = i(FMonth_WeekNum);
    r.Month_WeekDay = i(FMonth_WeekDay);
    r.Year_MonthCirType = i(FYear_MonthCirType);
    r.Year_Month = i(FYear_Month);
    r.Year_Day = i(FYear_Day);
    r.Year_MonthDayLunar = b(FYear_MonthDayLunar);
    r.Year_WeekNum = i(FYear_WeekNum);
    r.Year_WeekDay = i(FYear_WeekDay);
    // A rule date not above 0 (a row from elsewhere) is no date: no start,
    // no end, a rule that stands on today.
    r.CirculateStartDate = StoredSecondsToDateTimeAfterEpoch(Value(FCirculateStartDate));
    r.CirculateEndDate = StoredSecondsToDateTimeAfterEpoch(Value(FCirculateEndDate));
    r.LastCirculateDate = StoredSecondsToDateTimeAfterEpoch(Value(FLastCirculateDate));
    return r;
}

int TSQLiteInboxCirculate::GenerateInboxCirculate()
{
    // A pass started from inside another one on the same database (by a
    // view told of new items after a commit) would plan the rules the outer
    // pass has yet to reach; the outer pass would then plan them again from
    // the positions it read at its start, and make their items twice.
    static std::vector<const TDMSQLite*> running;
    if (std::find(running.begin(), running.end(), FDMSQLite) != running.end())
        return 0;
    running.push_back(FDMSQLite);
    struct TDone {
        const TDMSQLite* Db;
        ~TDone() { running.erase(std::find(running.begin(), running.end(), Db)); }
    } done{FDMSQLite};
    return TGenerator(*this).Run();
}

int GenerateInboxCirculate(bool cloudAccount)
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("Recurring items are generated through the data centre");
    return TSQLiteInboxCirculate(center->GetDMSQLite(cloudAccount), center->GetDMSQLiteAttachment(cloudAccount))
        .GenerateInboxCirculate();
}
