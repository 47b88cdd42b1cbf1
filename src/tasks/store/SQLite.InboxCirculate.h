#pragma once
// TSQLiteInboxCirculate: the live recurring templates of one account joined
// with their rules, and the generation of the items that have fallen due.
//
// GenerateInboxCirculate (once at start-up and at every new day, cloud
// account first) walks the templates in query order. For each rule it
// plans the due dates (tasks/store/TaskCirculateRule.h) and, when there
// are any or the rule moves, writes:
// - per due date whose item this database lacks, one item (Task row): the
//   template's subject, context, flag, estimate, tag, remark, reminder,
//   money, energy and contacts, the rule's kind (an inbox item unless
//   CirculateGTDType is a kind 1..10), status and percentage from the task
//   options, under the template's parent after its last child, from the
//   date at the template's start time to the date at its end time;
// - its summary (when the template's is not blank) and the template's live
//   TaskContact rows;
// - the rule's new LastCirculateDate (an earlier version's weekly marks
//   cleared with it).
// A rule's writes never straddle two transactions: whole rules are
// committed together, a few thousand items at a time. A pass cut short
// anywhere leaves every rule either done or untouched (its items, copies
// and new position all there, or none of them), and the next pass
// finishes the rest. The item rows and the rule are stamped (UpdateDT now,
// ClientModify 1) and the data centre's local-change flag is raised at
// every commit.
//
// One item per occurrence on the account: an item's key follows from its
// template and its date alone (CirculateOccurrenceKey), and so do the keys
// of its summary, contact links, attachments and images (from the
// template's row each copies and the date). Every installation that makes
// an occurrence makes the same rows, which the synchronisation, matching
// rows by key, joins; an occurrence whose item is here already (made by an
// earlier pass, or by another installation and brought down), whatever
// its state, is not made again; nor are its copies, so a copy the user
// removed stays removed. Such an item's values follow from the template,
// the rule and the date, not from the moment of the pass: CreateDT is
// 00:00 of the date (the copies' too); the place under the parent (after
// its last child here) and UpdateDT are this installation's.
//
// Attachments and summary images live in the account's attachment
// database, which cannot share the task database's transaction. They are
// copied first (ITaskCirculateAttachments), onto keys that the next pass
// plans alike: a pass cut short between the two databases copies nothing
// twice and loses nothing, since the next pass finds their copies made and
// writes the items they belong to. (Random keys would leave the first
// copies orphaned.) The keys have the GUID form of every other key: the
// rows made from one template row share the first 24 characters and are
// told apart by the date in the last 12.
//
// Announcements: after each commit the new items of each rule are handed to
// InboxCirculateHooks().AnnounceItems (the task views' unit announces them
// through the change fan-out) and the template list, when the data centre
// has one, learns the new LastCirculateDate. An error of an announcement
// does not stop the pass: the other rules are generated and the first
// error is raised afterwards.
//
// Template rows in the recycle bin or removed (TaskContact, Attachment,
// HTMLAttachment) are not copied. Items always go into this database (the
// template's own account). Database errors propagate; what was committed
// stays.
//
// Main thread only.
#include "core/SQLite.Base.h"
#include "tasks/store/TaskCirculateRule.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The key of a row the pass makes for the occurrence of day: the first 24
// characters drawn from space and seed (the template, and for a copy the
// template's row it copies), the last 12 the day's number. Every
// installation makes the same key for the same occurrence.
QString CirculateOccurrenceKey(const QUuid& space, const QString& seed, const QDate& day);

// Stored seconds of 00:00 of day: the creation time of what the pass makes
// for the day's occurrence, the same on every installation.
qint64 CirculateOccurrenceCreated(const QDate& day);

// An item about to be made: its key and its date.
struct TCirculateOccurrence {
    QString TaskID;
    QDate Day;
};

// Copies a template's attachments, and when withSummaryImages its summary
// images, to each new item. Runs before the items are written and must
// be idempotent: a call repeated with the same items (or with more items,
// when a pass cut short is repeated on a later day) adds nothing twice.
class ITaskCirculateAttachments {
public:
    virtual ~ITaskCirculateAttachments() = default;
    virtual void CopyAttachments(const QString& templateID, const std::vector<TCirculateOccurrence>& items,
                                 bool withSummaryImages) = 0;
};

struct TInboxCirculateHooks {
    // The items one rule made, in the order made, after they were committed;
    // unset: nobody is told.
    std::function<void(bool cloudAccount, const QStringList& taskIDs)> AnnounceItems;
    // The copier of attachments and summary images for one account; unset:
    // the plain row copy (TSQLiteCirculateAttachment) on the account's
    // attachment database.
    std::function<std::unique_ptr<ITaskCirculateAttachments>(bool cloudAccount)> Attachments;
};

// The registry the task views' and documents' units fill at start.
TInboxCirculateHooks& InboxCirculateHooks();

class TSQLiteInboxCirculate : public TSQLiteBase {
public:
    // attachmentDatabase: where the default copier copies; null means the
    // data centre's attachment database of the account.
    explicit TSQLiteInboxCirculate(TDMSQLite* dmSQLite, TDMSQLite* attachmentDatabase = nullptr);
    ~TSQLiteInboxCirculate() override;

    // The template columns ("T1.TaskID, ...") and the rule columns from
    // CirculateType to CirculateGTDType ("T2....").
    static QString FieldList();

    // The live templates (DeleteFlag 0, kind 9) that have a rule row.
    void LoadInboxCirculate();

    // Generates every item due up to today (the program's clock); returns
    // the number of items written. Called again while a pass on the same
    // database runs (from an announcement), it does nothing and returns 0.
    int GenerateInboxCirculate();

    // The rule of the query's current row.
    TTaskCirculateRule CurrentRule() const;

    TSQLiteFieldPtr FTaskID, FSubject, FGTDType, FProjectType, FContext, FFlagging, FStatus, FCompletedPercent,
        FEstimatedTime, FStartDT, FScheduleDT, FEndDT, FQuadrant, FTag, FRemark, FRemindCheck, FRemindDT, FInMoney,
        FOutMoney, FEnergy, FParentID, FOrderIndex, FContactID, FContactName, FDeleteFlag, FCreateDT, FUpdateDT,
        FClientModify;
    TSQLiteFieldPtr FCirculateType, FDay_DayInterval, FWeek_WeekInterval;
    std::array<TSQLiteFieldPtr, 7> FWeekDays;
    std::array<TSQLiteFieldPtr, 7> FWeekCreated;
    TSQLiteFieldPtr FMonth_MonthInterval, FMonth_MonthCirType, FMonth_Day, FMonth_DayLunar, FMonth_WeekNum,
        FMonth_WeekDay, FYear_MonthCirType, FYear_Month, FYear_Day, FYear_MonthDayLunar, FYear_WeekNum,
        FYear_WeekDay, FCirculateStartDate, FCirculateEndDate, FLastCirculateDate, FCirculateGTDType;

protected:
    void BindFields() override;

private:
    class TGenerator;
    TDMSQLite* FAttachmentDatabase;
};

// Generates the due items of one account on the data centre's databases
// (the new-day timer's and the loading window's step).
int GenerateInboxCirculate(bool cloudAccount);
