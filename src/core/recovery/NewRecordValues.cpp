/*
 * Answers from fixed rules what stands in for a value that did not read. Four columns are settled
 * by name alone, whatever the table; the rest are looked up in a constant list by table and
 * column. The recycle bin question is answered apart from that: NewRecordValue gives DeleteFlag 0
 * even for a recycled table, so a caller must ask DeletedWhenUnknown itself.
 */
#include "core/recovery/NewRecordValues.h"

#include "core/DataMgr.DataDefine.h"

#include <limits>

std::optional<QVariant> NewRecordValue(const QString& table, const QString& column, qint64 now)
{
    // Every synchronised table: live, made now, and nothing to upload.
    if (column == QLatin1String("DeleteFlag") || column == QLatin1String("ClientModify"))
        return QVariant(qint64(0));
    if (column == QLatin1String("CreateDT") || column == QLatin1String("UpdateDT"))
        return QVariant(now);
    // Marks a text entry, so that one integer field serves both kinds; an entry that meant this
    // very number would come out as text.
    constexpr qint64 Text = std::numeric_limits<qint64>::min();
    static const struct {
        const char* Table;
        const char* Column;
        qint64 Value; // Text: the empty text
    } values[] = {
        {"Task", "Subject", Text},
        {"Task", "GTDType", gtdInbox},
        {"Task", "ProjectType", pjtParallel},
        {"Task", "Context", Text},
        {"Task", "Flagging", 0},
        {"Task", "Status", tstNoBegin},
        {"Task", "CompletedPercent", 0},
        {"Task", "EstimatedTime", -1},
        {"Task", "Quadrant", qudNone},
        {"Task", "Tag", Text},
        {"Task", "Remark", Text},
        {"Task", "RemindCheck", 0},
        {"Task", "PreRemindMinute", 0},
        {"Task", "Energy", Text},
        {"Task", "ContactID", Text},
        {"Task", "ContactName", Text},
        {"Task", "RemindID", Text},
        {"Task", "ConnectContactID", Text},
        // A reminder at a time that is not set: listed, never due.
        {"Remind", "Subject", Text},
        {"Remind", "Remark", Text},
        {"Remind", "RemindType", rdtTime},
        {"Remind", "RemindWithStart", 1},
        {"Remind", "RemindCount", 1},
        {"Remind", "RemindInterval", 0},
        {"Remind", "IsForm", 1},
        {"Remind", "IsMusic", 0},
        {"Remind", "MusicFile", Text},
        {"Remind", "ForeignID", Text},
        {"Remind", "ForeignType", 0},
        {"Dream", "Subject", Text},
        {"Dream", "Status", 0},
        {"Knowledge", "Subject", Text},
        {"Knowledge", "DocType", 0},
        {"Knowledge", "Encrypte", 0},
        {"Diary", "Subject", Text},
        {"Diary", "Encrypt", 0},
        {"ContactMain", "BirthdayLunar", 0},
        {"ContactMain", "BirthdayRemind", 0},
    };
    // Names match exactly, case included. Task.EstimatedTime gives the integer -1, Task.Subject a
    // string that is empty but not null, unlike QString().
    for (const auto& v : values)
        if (table == QLatin1String(v.Table) && column == QLatin1String(v.Column))
            return v.Value == Text ? QVariant(QString(QLatin1String(""))) : QVariant(v.Value);
    // Nothing is not zero: Diary.Encrypt gives 0, but Diary.Encrypte, a spelling listed for
    // Knowledge, ends here.
    return std::nullopt;
}

// Independent of the list above: ContactCategory and Attachment have no entry there, yet count
// here.
bool DeletedWhenUnknown(const QString& table)
{
    // The recycle bin's kinds (recycle/DataMgr.Recycle.h).
    for (const char* recycled : {"Task", "Dream", "Remind", "ContactCategory", "ContactMain", "Knowledge", "Diary", "Attachment"})
        if (table == QLatin1String(recycled))
            return true;
    return false;
}
