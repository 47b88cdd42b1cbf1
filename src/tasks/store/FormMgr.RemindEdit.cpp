/*
 * Holds one reminder as a single row of an in-memory table and moves it between editors, the task
 * database and the managers that show reminders. The filling paths drop pending edits, empty the
 * table and append, which keeps it at one row. RemindColumnInfo supplies a column's name and kind,
 * and these decide both its field and its conversion to and from storage. To save, the row is
 * stamped, posted, turned into stored form and written, and only then announced through the data
 * centre. FEditFormState goes along with the write to the table class.
 */
#include "tasks/store/FormMgr.RemindEdit.h"

#include "core/CloudAccountField.h"
#include "core/DataMgr.Center.h"
#include "platform/Clock.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Turns a missing centre into an exception, so callers use the reference without a test of their
// own.
TDataMgrCenter& RemindCenter()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("A reminder edit buffer needs the data centre to reach its database");
    return *center;
}

} // namespace

TFormMgrRemindEdit::TFormMgrRemindEdit()
{
    CreateMemData(true);
}

// The order of creation matters: Field() uses the column number as an index into the table's
// fields. CloudAccount is not a Remind column, so it comes last, where it shifts no index, and it
// is looked up by name.
void TFormMgrRemindEdit::CreateFields()
{
    for (int i = 0; i < RemindColumnCount; ++i)
        CreateRemindField(*this, i);
    CreateField(CloudAccountField, ftBoolean);
}

// Works on the manager passed in, so another manager can build its columns with the same names and
// types. GetRemindEdit copies by field name and depends on that match.
TMemField* TFormMgrRemindEdit::CreateRemindField(TDataMgrBase& dataMgr, int column)
{
    const TRemindColumnInfo& info = RemindColumnInfo(column);
    const QString name = QLatin1String(info.Name);
    switch (info.Kind) {
    case TRemindColumnKind::Key: return dataMgr.CreateSizedField(name, ftWideString, 36);
    case TRemindColumnKind::Text: return dataMgr.CreateField(name, ftWideMemo);
    case TRemindColumnKind::Integer: return dataMgr.CreateField(name, ftInteger);
    case TRemindColumnKind::Flag: return dataMgr.CreateField(name, ftBoolean);
    case TRemindColumnKind::Seconds: return dataMgr.CreateField(name, ftDateTime);
    }
    // Reached only when Kind holds a value that none of the cases names.
    return nullptr;
}

void TFormMgrRemindEdit::StoredToField(TMemField* field, TRemindColumnKind kind, const QVariant& stored)
{
    switch (kind) {
    case TRemindColumnKind::Key:
    case TRemindColumnKind::Text:
        field->SetAsString(StoredAsString(stored));
        break;
    case TRemindColumnKind::Integer: {
        // Read as 64 bits and clamped before it is narrowed: a stored 3000000000 becomes
        // 2147483647 instead of wrapping to a negative number.
        const qint64 n = StoredAsLargeInt(stored);
        field->SetAsLargeInt(std::clamp<qint64>(n, std::numeric_limits<qint32>::min(),
                                                std::numeric_limits<qint32>::max()));
        break;
    }
    case TRemindColumnKind::Flag:
        // Every non-zero number counts as true, so a stored 2 goes back as 1 through
        // FieldToStored.
        field->SetAsBoolean(StoredAsLargeInt(stored) != 0);
        break;
    case TRemindColumnKind::Seconds:
        SecondsToDateField(field, stored);
        break;
    }
}

// Reverses StoredToField by kind, but not exactly: an integer or flag that was NULL in the
// database was read as 0 or false and is written back as 0.
QVariant TFormMgrRemindEdit::FieldToStored(const TMemField* field, TRemindColumnKind kind)
{
    switch (kind) {
    case TRemindColumnKind::Key:
    case TRemindColumnKind::Text: return field->AsString();
    case TRemindColumnKind::Integer: return QVariant(qlonglong(field->AsLargeInt()));
    case TRemindColumnKind::Flag: return QVariant(qlonglong(field->AsBoolean() ? 1 : 0));
    case TRemindColumnKind::Seconds: return TSQLiteBase::SetSecondsField(field->Value());
    }
    return {};
}

TMemField* TFormMgrRemindEdit::Field(TRemindColumn column) const
{
    return FMemData->Fields().at(static_cast<size_t>(column));
}

bool TFormMgrRemindEdit::CloudAccount() const
{
    return FMemData->FieldByName(CloudAccountField)->AsBoolean();
}

QString TFormMgrRemindEdit::RemindID() const
{
    return Field(rcRemindID)->AsString();
}

TSQLiteRemindRow TFormMgrRemindEdit::StoredRow() const
{
    TSQLiteRemindRow row;
    for (int i = 0; i < RemindColumnCount; ++i)
        row.Values[static_cast<size_t>(i)] =
            FieldToStored(Field(static_cast<TRemindColumn>(i)), RemindColumnInfo(i).Kind);
    return row;
}

void TFormMgrRemindEdit::NewRemindEdit(bool cloudAccount, TRemindType remindType)
{
    // One clock reading serves the hour, minute, start date and both stamps, so they cannot fall
    // on different sides of a minute or of midnight.
    const QDateTime now = WallClock(Platform::Clock().Now());
    // A pending edit is dropped, not posted, before the old row goes.
    FMemData->Cancel();
    FMemData->EmptyTable();
    FMemData->Append();
    const auto set = [this](TRemindColumn column, const QVariant& value) { Field(column)->SetValue(value); };
    set(rcRemindID, GetGUIDKey());
    for (TRemindColumn text : {rcSubject, rcRemark, rcMusicFile, rcForeignID})
        set(text, QString(QLatin1String("")));
    set(rcRemindType, int(remindType));
    set(rcRemindWithStart, true);
    set(rcRemindHour, now.time().hour());
    set(rcRemindMinute, now.time().minute());
    set(rcRemindCount, 1);
    set(rcRemindInterval, 0);
    set(rcIsForm, true);
    set(rcIsMusic, false);
    Field(rcTime_RemindDT)->Clear();
    set(rcTime_RemindDTLunar, false);
    set(rcDay_DayInterval, 1);
    set(rcWeek_WeekInterval, 1);
    // Relies on the enumerators from rcWeek_Monday to rcWeek_Sunday being consecutive: a column
    // placed between them would be set to false here too.
    for (int day = rcWeek_Monday; day <= rcWeek_Sunday; ++day)
        set(static_cast<TRemindColumn>(day), false);
    set(rcMonth_MonthInterval, 1);
    set(rcMonth_MonthCirType, 0);
    set(rcMonth_Day, 1);
    set(rcMonth_DayLunar, false);
    set(rcMonth_WeekNum, 0);
    set(rcMonth_WeekDay, 0);
    set(rcYear_MonthCirType, 0);
    set(rcYear_Month, 1);
    set(rcYear_Day, 1);
    set(rcYear_MonthDayLunar, false);
    set(rcYear_WeekNum, 0);
    set(rcYear_WeekDay, 0);
    set(rcRemindStartDate, now);
    // Empty, not now: a new reminder has a start date but no end.
    Field(rcRemindEndDate)->Clear();
    set(rcDeleteFlag, 0);
    set(rcCreateDT, now);
    set(rcUpdateDT, now);
    set(rcClientModify, true);
    set(rcForeignType, 0);
    FMemData->FieldByName(CloudAccountField)->SetAsBoolean(cloudAccount);
    FMemData->Post();
    FEditFormState = efsNew;
}

// Leaves FEditFormState alone; the caller sets it once the row is in.
void TFormMgrRemindEdit::FillFromStored(const TSQLiteRemindRow& row, bool cloudAccount)
{
    FMemData->Cancel();
    FMemData->EmptyTable();
    FMemData->Append();
    for (int i = 0; i < RemindColumnCount; ++i)
        StoredToField(Field(static_cast<TRemindColumn>(i)), RemindColumnInfo(i).Kind,
                      row.Values[static_cast<size_t>(i)]);
    FMemData->FieldByName(CloudAccountField)->SetAsBoolean(cloudAccount);
    FMemData->Post();
}

bool TFormMgrRemindEdit::LoadRemindEdit(bool cloudAccount, const QString& remindID)
{
    TSQLiteRemind remind(RemindCenter().GetDMSQLite(cloudAccount));
    if (!remind.LoadRemind(remindID))
        return false;
    remind.Query().First();
    FillFromStored(remind.CurrentRow(), cloudAccount);
    FEditFormState = efsEdit;
    return true;
}

// The source has to be another manager: this buffer is emptied before the copy starts, so it could
// not be read as its own source.
void TFormMgrRemindEdit::GetRemindEdit(const TDataMgrBase* value, TEditFormState editFormState)
{
    const TMemData* source = value->MemData();
    // Tested before the buffer is cleared, so a refused call loses no edits.
    if (source->CurrentRow() < 0)
        throw std::logic_error("GetRemindEdit needs a current reminder row");
    FMemData->Cancel();
    FMemData->EmptyTable();
    FMemData->Append();
    for (TMemField* target : FMemData->Fields()) {
        const TMemField* from = source->FindField(target->FieldName());
        // A field that the source lacks keeps what Append gave it.
        if (!from)
            continue;
        if (target->DataType() == ftDateTime)
            CopyDateField(target, from);
        else
            target->SetValue(from->Value());
    }
    FMemData->Post();
    FEditFormState = editFormState;
}

// Acts only in browse state, so a second call leaves an edit under way, and its changed fields, as
// they are.
void TFormMgrRemindEdit::EditCache()
{
    if (FMemData->State() == dsBrowse)
        FMemData->Edit();
}

// Does nothing when no edit is open, for instance after a save has already posted the row.
void TFormMgrRemindEdit::PostCache()
{
    if (FMemData->State() == dsEdit || FMemData->State() == dsInsert)
        FMemData->Post();
}

void TFormMgrRemindEdit::WriteRemindEdit()
{
    // Fetched first, so that a missing centre raises before the row is stamped.
    TDataMgrCenter& center = RemindCenter();
    EditCache();
    Field(rcUpdateDT)->SetAsDateTime(WallClock(Platform::Clock().Now()));
    Field(rcClientModify)->SetAsBoolean(true);
    // Posted before StoredRow reads the fields, so the written row holds both the stamps and what
    // the editor had left unposted.
    FMemData->Post();
    TSQLiteRemindRow row = StoredRow();
    TSQLiteRemind(center.GetDMSQLite(CloudAccount())).SaveRemindEdit(row, FEditFormState);
}

void TFormMgrRemindEdit::SaveRemindEdit(const TDataMgrBase* ownerDataMgr)
{
    WriteRemindEdit();
    RemindCenter().NotifySyncUpdateRemind(ownerDataMgr, this);
}

void TFormMgrRemindEdit::DeleteRemindEdit(const TDataMgrBase* ownerDataMgr)
{
    TDataMgrCenter& center = RemindCenter();
    // Account and key are copied up front; the delete, and the announcement after the buffer has
    // changed, use the same pair.
    const bool cloudAccount = CloudAccount();
    const QString remindID = RemindID();
    TSQLiteRemind(center.GetDMSQLite(cloudAccount)).DeleteRemind(remindID);
    // The buffer follows the row, so that saving it later cannot bring the
    // reminder back by accident.
    EditCache();
    Field(rcDeleteFlag)->SetAsInteger(1);
    FMemData->Post();
    center.NotifySyncDeleteRemind(ownerDataMgr, cloudAccount, remindID);
}

// Replaces whatever the buffer held with the stored row. Loading sets efsEdit, so the save that
// follows is an edit of an existing row and differs from it only in DeleteFlag and the stamps.
void TFormMgrRemindEdit::Recycle(bool cloudAccount, const QString& remindID, int deleteFlag, TAnnouncement* later)
{
    if (!LoadRemindEdit(cloudAccount, remindID))
        throw std::runtime_error("No reminder has the key " + remindID.toStdString());
    EditCache();
    Field(rcDeleteFlag)->SetAsInteger(deleteFlag);
    PostCache();
    WriteRemindEdit();
    // The lambda keeps a pointer to this buffer, not a copy of the row. If the announcement is put
    // off, the buffer must still exist when it runs, and it is announced with the content it has
    // by then.
    Announce(later, [this] { RemindCenter().NotifySyncUpdateRemind(nullptr, this); });
}

void TFormMgrRemindEdit::RestoreRemindEdit(bool cloudAccount, const QString& remindID, TAnnouncement* later)
{
    Recycle(cloudAccount, remindID, 0, later);
}

void TFormMgrRemindEdit::PhysicsDeleteRemindEdit(bool cloudAccount, const QString& remindID, TAnnouncement* later)
{
    Recycle(cloudAccount, remindID, 2, later);
}
