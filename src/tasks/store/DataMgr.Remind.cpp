/*
 * Keeps an in-memory table of reminders in step with the database, the grid and announced changes.
 * A load streams stored rows into the table and files a bookmark for each under an
 * account-prefixed key; announcements later find their row through that key and update, append or
 * delete it. Posts coming from elsewhere run the other way, through a temporary edit buffer into
 * the database. FOpened and the FQuiet counter tell the two directions apart, so the class's own
 * fills are not saved again. Rule columns have to be filled before the description text, which is
 * computed from the current row.
 */
#include "tasks/store/DataMgr.Remind.h"

#include "core/CloudAccountField.h"
#include "core/TextTools.h"
#include "tasks/store/SQLite.Task.h"

#include <stdexcept>

namespace {

// These fields are created beside the RemindColumnCount columns, so loops over the column numbers
// pass them by and the fill methods have to set or clear them separately.
const QString DescriptionField = QStringLiteral("Description");
const QString NextRemindDTField = QStringLiteral("NextRemindDT");
const QString RemindHaveCountField = QStringLiteral("RemindHaveCount");

// The list's field order: the first columns as the workspace shows them,
// then the rest of the table in its order.
const int ListColumnOrder[] = {
    rcRemindID, rcSubject, rcRemark, rcRemindType, rcRemindWithStart, rcRemindHour, rcRemindMinute,
    rcRemindCount, rcRemindInterval, rcTime_RemindDT, rcTime_RemindDTLunar, rcIsForm, rcIsMusic, rcMusicFile,
};

// Reads by field name, not by position, because the list creates its fields in another order than
// the column numbers. The two helpers below do the same.
int IntOf(const TMemData& data, TRemindColumn column)
{
    return data.FieldByName(QLatin1String(RemindColumnInfo(column).Name))->AsInteger();
}

bool BoolOf(const TMemData& data, TRemindColumn column)
{
    return data.FieldByName(QLatin1String(RemindColumnInfo(column).Name))->AsBoolean();
}

QDateTime ColumnDate(const TMemData& data, TRemindColumn column)
{
    return data.FieldByName(QLatin1String(RemindColumnInfo(column).Name))->AsDateTime();
}

// A null pointer also fails the cast, so it raises just like a manager of another type.
const TFormMgrRemindEdit& AsRemindEdit(TDataMgrBase* remindEdit)
{
    const auto* edit = dynamic_cast<const TFormMgrRemindEdit*>(remindEdit);
    if (!edit)
        throw std::invalid_argument("A reminder announcement needs a reminder edit buffer");
    return *edit;
}

} // namespace

TDataMgrRemind::TDataMgrRemind()
{
    CreateMemData(false);
    // The hook also fires for posts made by this class, which is why loads and announcements hold
    // a TQuietUpdate while they post.
    FWriteThroughHook = FMemData->AddHook(TMemDataEvent::AfterPost, [this](TMemData&) { WriteThrough(); });
}

TDataMgrRemind::~TDataMgrRemind() = default;

TDataMgrFactory TDataMgrRemind::Factory()
{
    return [](TDataMgrCenter&) { return std::make_unique<TDataMgrRemind>(); };
}

void TDataMgrRemind::CreateFields()
{
    // The two loops together must create every column exactly once: ListColumnOrder has to name
    // all columns numbered below rcDay_DayInterval and none from there on. The fill methods look
    // up all RemindColumnCount names, so a column left out here would be missing there.
    for (int column : ListColumnOrder)
        TFormMgrRemindEdit::CreateRemindField(*this, column);
    for (int column = rcDay_DayInterval; column < RemindColumnCount; ++column)
        TFormMgrRemindEdit::CreateRemindField(*this, column);
    CreateField(CloudAccountField, ftBoolean);
    CreateField(DescriptionField, ftWideMemo);
    CreateField(NextRemindDTField, ftDateTime);
    CreateField(RemindHaveCountField, ftInteger);
}

// The prefix keeps equal IDs of the two accounts apart: "ABC" becomes "1-ABC" for cloud and
// "0-ABC" for local.
QString TDataMgrRemind::LookupKey(bool cloudAccount, const QString& remindID)
{
    return (cloudAccount ? QStringLiteral("1-") : QStringLiteral("0-")) + remindID;
}

TRemindRule TDataMgrRemind::RuleOfCurrentRow(const TMemData& data)
{
    TRemindRule rule;
    rule.RemindType = IntOf(data, rcRemindType);
    rule.RemindWithStart = BoolOf(data, rcRemindWithStart);
    rule.RemindHour = IntOf(data, rcRemindHour);
    rule.RemindMinute = IntOf(data, rcRemindMinute);
    rule.RemindCount = IntOf(data, rcRemindCount);
    rule.RemindInterval = IntOf(data, rcRemindInterval);
    rule.Time_RemindDT = ColumnDate(data, rcTime_RemindDT);
    rule.Day_DayInterval = IntOf(data, rcDay_DayInterval);
    rule.Week_WeekInterval = IntOf(data, rcWeek_WeekInterval);
    // Relies on the seven weekday columns being numbered consecutively from rcWeek_Monday: day 0
    // reads that column, day 6 the sixth one after it.
    for (int day = 0; day < 7; ++day)
        rule.WeekDays[static_cast<size_t>(day)] = BoolOf(data, static_cast<TRemindColumn>(rcWeek_Monday + day));
    rule.Month_MonthInterval = IntOf(data, rcMonth_MonthInterval);
    rule.Month_MonthCirType = IntOf(data, rcMonth_MonthCirType);
    rule.Month_Day = IntOf(data, rcMonth_Day);
    rule.Month_DayLunar = BoolOf(data, rcMonth_DayLunar);
    rule.Month_WeekNum = IntOf(data, rcMonth_WeekNum);
    rule.Month_WeekDay = IntOf(data, rcMonth_WeekDay);
    rule.Year_MonthCirType = IntOf(data, rcYear_MonthCirType);
    rule.Year_Month = IntOf(data, rcYear_Month);
    rule.Year_Day = IntOf(data, rcYear_Day);
    rule.Year_MonthDayLunar = BoolOf(data, rcYear_MonthDayLunar);
    rule.Year_WeekNum = IntOf(data, rcYear_WeekNum);
    rule.Year_WeekDay = IntOf(data, rcYear_WeekDay);
    rule.RemindStartDate = ColumnDate(data, rcRemindStartDate);
    rule.RemindEndDate = ColumnDate(data, rcRemindEndDate);
    return rule;
}

// Works on whatever row is current, including one still being filled, so the fill methods call it
// only after the rule columns are in place.
QString TDataMgrRemind::GetRemindDescription() const
{
    return TRemindRuleFunc::Description(RuleOfCurrentRow(*FMemData));
}

// ---------------------------------------------------------------- quiet updates

TDataMgrRemind::TQuietUpdate::TQuietUpdate(TDataMgrRemind& owner) : FOwner(owner)
{
    // A counter instead of a flag lets scopes nest; write-through resumes when the last one ends.
    ++FOwner.FQuiet;
    FOwner.FMemData->DisableControls();
}

TDataMgrRemind::TQuietUpdate::~TQuietUpdate()
{
    // Controls come back while FQuiet is still raised, so a post triggered by the views' refresh
    // is not written through. Being a destructor, this also runs when a fill throws.
    FOwner.FMemData->EnableControls();
    --FOwner.FQuiet;
}

// Runs after the post, so the buffer copies the row's final values. Passing this list as the owner
// keeps the resulting announcement from coming back to it.
void TDataMgrRemind::WriteThrough()
{
    // Skips posts made inside a quiet update, posts made while no load has completed, and
    // subclasses that refuse write-through.
    if (FQuiet > 0 || !FOpened || !WritesThrough())
        return;
    TFormMgrRemindEdit edit;
    edit.GetRemindEdit(this, efsEdit);
    edit.SaveRemindEdit(this);
}

// ---------------------------------------------------------------- loading

bool TDataMgrRemind::ReadTask(bool cloudAccount, const QString& taskID, QString& subject, QString& remark,
                              int& deleteFlag, int* status)
{
    // On a false return the output arguments are untouched, so callers can keep their own texts as
    // the fallback.
    TDataMgrCenter* center = DataMgrCenter();
    if (!center || IsBlankStr(taskID))
        return false;
    TSQLiteTask task(center->GetDMSQLite(cloudAccount));
    if (!task.LoadTask(taskID))
        return false;
    task.Query().First();
    subject = task.FSubject->AsString();
    remark = task.FRemark->AsString();
    deleteFlag = task.FDeleteFlag->AsInteger();
    if (status)
        *status = task.FStatus->AsInteger();
    return true;
}

void TDataMgrRemind::ClearRows()
{
    // The bookmarks go together with the rows they point to, and an edit still pending is dropped,
    // not saved.
    FHashBookmark.Clear();
    FMemData->Cancel();
    FMemData->EmptyTable();
}

void TDataMgrRemind::FillFromStored(const TSQLiteRemindRow& row, bool cloudAccount)
{
    // Expects the table to be in an append or edit. All stored columns go in first, since the
    // steps below read ForeignType, ForeignID and the rule back from the same row.
    for (int i = 0; i < RemindColumnCount; ++i)
        TFormMgrRemindEdit::StoredToField(FMemData->FieldByName(QLatin1String(RemindColumnInfo(i).Name)),
                                          RemindColumnInfo(i).Kind, row.Values[static_cast<size_t>(i)]);
    if (FMemData->FieldByName(QStringLiteral("ForeignType"))->AsInteger() == 1) {
        QString subject;
        QString remark;
        int deleteFlag = 0;
        // The delete flag is read but not examined, so a task that is flagged as deleted but still
        // stored supplies its texts as well.
        if (ReadTask(cloudAccount, FMemData->FieldByName(QStringLiteral("ForeignID"))->AsString(), subject, remark,
                     deleteFlag)) {
            FMemData->FieldByName(QStringLiteral("Subject"))->SetAsString(subject);
            FMemData->FieldByName(QStringLiteral("Remark"))->SetAsString(remark);
        }
    }
    FMemData->FieldByName(CloudAccountField)->SetAsBoolean(cloudAccount);
    FMemData->FieldByName(DescriptionField)->SetAsString(GetRemindDescription());
    FMemData->FieldByName(NextRemindDTField)->Clear();
    FMemData->FieldByName(RemindHaveCountField)->Clear();
}

void TDataMgrRemind::AppendStoredRows(bool cloudAccount)
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("The reminder list needs the data centre to reach its database");
    TSQLiteRemind remind(center->GetDMSQLite(cloudAccount));
    remind.Load([&](const TSQLiteRemindRow& row) {
        FMemData->Append();
        FillFromStored(row, cloudAccount);
        FMemData->Post();
        // The bookmark is taken after Post, when the new row is in the table.
        FHashBookmark.Add(LookupKey(cloudAccount, row[rcRemindID].toString()), FMemData->GetBookmark());
    });
}

void TDataMgrRemind::LoadRemind(bool cloudAccount)
{
    TQuietUpdate quiet(*this);
    // Closed until the rows are complete: if reading throws, the list stays closed and ignores
    // announcements until a later load succeeds.
    FOpened = false;
    ClearRows();
    FCloudAccount = cloudAccount;
    AppendStoredRows(cloudAccount);
    FOpened = true;
    FMemData->First();
}

// Moves the table's cursor when it succeeds; the callers then edit, copy or delete the current
// row.
bool TDataMgrRemind::LocateRemind(bool cloudAccount, const QString& remindID)
{
    const QString key = LookupKey(cloudAccount, remindID);
    // Each pass either returns or drops one stale entry, so a key with several entries is tried
    // until one leads to a row or none is left.
    for (;;) {
        const TBookmark bookmark = FHashBookmark.ValueOf(key);
        if (bookmark.IsEmpty())
            return false;
        if (FMemData->GotoBookmark(bookmark))
            return true;
        // The row went some other way (deleted in the grid): forget it, or
        // a later append under the same key would stay hidden behind it.
        FHashBookmark.Remove(key);
    }
}

bool TDataMgrRemind::GetRemindEdit(bool cloudAccount, const QString& remindID,
                                   std::unique_ptr<TFormMgrRemindEdit>& remindEdit)
{
    if (!LocateRemind(cloudAccount, remindID))
        return false;
    // The caller's pointer is replaced only once the buffer is filled; when the reminder is not
    // listed it keeps its old content.
    auto edit = std::make_unique<TFormMgrRemindEdit>();
    edit->GetRemindEdit(this, efsEdit);
    remindEdit = std::move(edit);
    return true;
}

// ---------------------------------------------------------------- announcements

void TDataMgrRemind::FillFromEdit(const TFormMgrRemindEdit& remindEdit, bool newRow)
{
    // An existing row keeps its key; only a freshly appended one, whose key is still empty, takes
    // it from the buffer.
    TMemField* key = FMemData->FieldByName(QStringLiteral("RemindID"));
    if (key->AsString().isEmpty())
        key->SetAsString(remindEdit.RemindID());
    const int foreignType = remindEdit.Field(rcForeignType)->AsInteger();
    QString subject = remindEdit.Field(rcSubject)->AsString();
    QString remark = remindEdit.Field(rcRemark)->AsString();
    bool setTexts = true;
    // Type 1 takes the task's texts, or the buffer's if the task cannot be read. Types 2 and 3
    // leave a listed row's texts alone but use the buffer's for a new row. Other types use the
    // buffer's texts.
    if (foreignType == 1) {
        int deleteFlag = 0;
        QString taskSubject;
        QString taskRemark;
        if (ReadTask(remindEdit.CloudAccount(), remindEdit.Field(rcForeignID)->AsString(), taskSubject, taskRemark,
                     deleteFlag)) {
            subject = taskSubject;
            remark = taskRemark;
        }
    } else if ((foreignType == 2 || foreignType == 3) && !newRow) {
        // Rows of the older version keep the texts they were listed with.
        setTexts = false;
    }
    if (setTexts) {
        FMemData->FieldByName(QStringLiteral("Subject"))->SetAsString(subject);
        FMemData->FieldByName(QStringLiteral("Remark"))->SetAsString(remark);
    }
    for (int i = 0; i < RemindColumnCount; ++i) {
        if (i == rcRemindID || i == rcSubject || i == rcRemark)
            continue;
        const TMemField* from = remindEdit.Field(static_cast<TRemindColumn>(i));
        TMemField* to = FMemData->FieldByName(from->FieldName());
        if (RemindColumnInfo(i).Kind == TRemindColumnKind::Seconds)
            CopyDateField(to, from);
        else
            to->SetValue(from->Value());
    }
    FMemData->FieldByName(CloudAccountField)->SetAsBoolean(remindEdit.CloudAccount());
    // Comes last because the text is built from the rule columns copied just above.
    FMemData->FieldByName(DescriptionField)->SetAsString(GetRemindDescription());
}

TDataMgrRemind::TSyncResult TDataMgrRemind::ApplyUpdate(const TFormMgrRemindEdit& remindEdit)
{
    if (!FOpened)
        return TSyncResult::None;
    const bool cloudAccount = remindEdit.CloudAccount();
    const QString remindID = remindEdit.RemindID();
    // A reminder saved into the recycle bin (a task editor deletes its
    // reminder that way) leaves the list as a deleted one does.
    if (remindEdit.Field(rcDeleteFlag)->AsInteger() != 0)
        return ApplyDelete(cloudAccount, remindID) ? TSyncResult::Removed : TSyncResult::None;
    if (!HoldsAccount(cloudAccount))
        return TSyncResult::None;
    // Without this, the posts below would reach WriteThrough and save the announced reminder a
    // second time.
    TQuietUpdate quiet(*this);
    if (LocateRemind(cloudAccount, remindID)) {
        FMemData->Edit();
        FillFromEdit(remindEdit, false);
        FMemData->Post();
        return TSyncResult::Updated;
    }
    // New, or live again (restored from the recycle bin, or saved by a
    // window that read it from the database): it belongs in the list.
    FMemData->Append();
    // A new row starts with both working columns empty; the update branch above leaves their
    // values as they are.
    FMemData->FieldByName(NextRemindDTField)->Clear();
    FMemData->FieldByName(RemindHaveCountField)->Clear();
    FillFromEdit(remindEdit, true);
    FMemData->Post();
    FHashBookmark.Add(LookupKey(cloudAccount, remindID), FMemData->GetBookmark());
    return TSyncResult::Appended;
}

bool TDataMgrRemind::ApplyDelete(bool cloudAccount, const QString& remindID)
{
    if (!FOpened)
        return false;
    TQuietUpdate quiet(*this);
    if (!LocateRemind(cloudAccount, remindID))
        return false;
    // The row goes first and its look-up entry after it, so a later save of the same reminder
    // finds no entry and appends it anew.
    FMemData->Delete();
    FHashBookmark.Remove(LookupKey(cloudAccount, remindID));
    return true;
}

void TDataMgrRemind::SyncUpdateRemind(TDataMgrBase* remindEdit)
{
    // The buffer's type is checked even while the list is closed, so a wrong argument raises
    // regardless of state.
    ApplyUpdate(AsRemindEdit(remindEdit));
}

void TDataMgrRemind::SyncDeleteRemind(bool cloudAccount, const QString& remindID)
{
    ApplyDelete(cloudAccount, remindID);
}
