/*
 * Turns a task row into a font style and text colour. StateOf reads a dataset slot into a
 * TTaskRowState, and Style combines that state with the view's rules, the option colours and the
 * current time. The one-argument Style fetches the colours, clock and default account itself, then
 * calls the overload that takes them all. RowStyleFunc wraps this chain for list views. Inside
 * Style the order matters, since later steps overwrite the colour set by earlier ones.
 */
#include "tasks/store/TaskRowStyle.h"

#include "core/DataMgr.Center.h"
#include "core/ProjectTaskOptions.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"

namespace {

// Strictly before now, both compared as wall-clock digits (rows hold them
// marked UTC, the clock answers local time).
bool Passed(const QDateTime& date, const QDateTime& now)
{
    // Only the row's date is converted here, so the caller must pass a now that has already gone
    // through WallClock, as Overdue does.
    return date.isValid() && WallClock(date) < now;
}

} // namespace

TTaskRowColors TTaskRowColors::FromOptions(const TProjectTaskOptions& options)
{
    TTaskRowColors c;
    c.NoBegin = options.NoBeginColor();
    c.Doing = options.DoingColor();
    c.Paus = options.PausColor();
    c.WaitFor = options.WaitForColor();
    c.Complete = options.CompleteColor();
    c.Cancel = options.CancelColor();
    c.OutTime = options.OutTimeIntendDTColor();
    c.StrikeOutCompleteTask = options.StrikeOutCompleteTask();
    return c;
}

TTaskRowColors TTaskRowColors::Installed()
{
    if (HasProjectTaskOptions())
        return FromOptions(ProjectTaskOptions());
    // Built on the first call without installed options and then kept, while installed options are
    // read afresh each time.
    static const TTaskRowColors defaults = FromOptions(TProjectTaskOptions(QString(), nullptr));
    return defaults;
}

TTaskRowStyleRules TTaskRowStyleRules::FolderTree()
{
    TTaskRowStyleRules r;
    r.UncolouredKinds = GTDTypeBit(gtdFolder);
    r.BoldDefaultRoot = true;
    return r;
}

TTaskRowStyleRules TTaskRowStyleRules::InboxList()
{
    TTaskRowStyleRules r;
    r.BoldKinds = GTDTypeBit(gtdProject);
    return r;
}

TTaskRowStyleRules TTaskRowStyleRules::WorkBreakdown()
{
    TTaskRowStyleRules r;
    r.BoldKinds = GTDTypesFolderProject;
    r.GreyKinds = GTDTypesFolderProject;
    r.StrikeOut = TStrikeOutRule::ByOption;
    return r;
}

TTaskRowStyleRules TTaskRowStyleRules::NextActionList()
{
    TTaskRowStyleRules r;
    r.BoldKinds = GTDTypeBit(gtdProject) | GTDTypeBit(gtdMeeting);
    r.GreyKinds = r.BoldKinds;
    return r;
}

TTaskRowStyleRules TTaskRowStyleRules::Calendar()
{
    TTaskRowStyleRules r;
    r.BoldKinds = GTDTypeBit(gtdProject);
    r.GreyKinds = r.BoldKinds;
    return r;
}

TTaskRowStyle::TTaskRowStyle(TTaskRowStyleRules rules) : FRules(std::move(rules)) {}

QColor TTaskRowStyle::ColorOf(int stored)
{
    // Unsigned, so that shifting a negative stored value brings in no sign bits. For example 33023
    // (0x80FF) gives red 255, green 128, blue 0; the top byte is ignored.
    const quint32 v = quint32(stored);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

bool TTaskRowStyle::Overdue(const TTaskRowState& row, const QDateTime& now)
{
    if (!row.Status)
        return false;
    const QDateTime wallNow = WallClock(now);
    const int status = *row.Status;
    const bool closed = status == tstCompleted || status == tstCancel;
    // The start date counts only for a row not begun: a paused row whose start was yesterday and
    // whose end is tomorrow is not overdue.
    return (status == tstNoBegin && Passed(row.StartDT, wallNow)) || (!closed && Passed(row.EndDT, wallNow)) ||
           (!closed && Passed(row.ScheduleDT, wallNow));
}

TRowStyle TTaskRowStyle::Style(const TTaskRowState& row, const TTaskRowColors& colors, const QDateTime& now,
                               bool cloudAccountDefault) const
{
    TRowStyle style;
    // Account roots leave before any kind or status rule, so they get neither a colour nor a
    // strike-out.
    if (row.AccountRoot) {
        style.Bold = FRules.BoldDefaultRoot && row.CloudAccount == cloudAccountDefault;
        return style;
    }
    const int kind = row.GTDType.value_or(-1);
    style.Bold = InGTDTypeSet(FRules.BoldKinds, kind);
    // Set before the status check, so a row without a status keeps the grey.
    if (InGTDTypeSet(FRules.GreyKinds, kind))
        style.Color = FRules.GreyColor;
    if (!row.Status)
        return style;
    const int status = *row.Status;
    // Decided before the early return for uncoloured kinds, which would otherwise lose their
    // strike-out.
    if (status == tstCompleted) {
        switch (FRules.StrikeOut) {
        case TStrikeOutRule::Always:
            style.StrikeOut = true;
            break;
        case TStrikeOutRule::Never:
            break;
        case TStrikeOutRule::ByOption:
            style.StrikeOut = colors.StrikeOutCompleteTask;
            break;
        }
    }
    if (InGTDTypeSet(FRules.UncolouredKinds, kind)) {
        // The invalid colour also drops a grey set above, and returning here skips the overdue
        // check.
        style.Color = QColor();
        return style;
    }
    switch (status) {
    case tstNoBegin:
        style.Color = ColorOf(colors.NoBegin);
        break;
    case tstDoing:
        style.Color = ColorOf(colors.Doing);
        break;
    case tstPaus:
        style.Color = ColorOf(colors.Paus);
        break;
    case tstWaitForOther:
        style.Color = ColorOf(colors.WaitFor);
        break;
    case tstCompleted:
        style.Color = ColorOf(colors.Complete);
        break;
    case tstCancel:
        style.Color = ColorOf(colors.Cancel);
        break;
    default:
        // A status outside 1 to 6, such as 0, drops the grey too, but still counts as open: with
        // an end date of yesterday it takes the overdue colour below.
        style.Color = QColor();
        break;
    }
    if (Overdue(row, now))
        style.Color = ColorOf(colors.OutTime);
    return style;
}

TRowStyle TTaskRowStyle::Style(const TTaskRowState& row) const
{
    const TDataMgrCenter* center = DataMgrCenter();
    // Without a data centre the cloud account counts as the default one.
    return Style(row, TTaskRowColors::Installed(), Platform::Clock().Now(),
                 center ? center->CloudAccountDefault() : true);
}

TTaskRowStyle::TFields TTaskRowStyle::TFields::Of(const TMemData& data)
{
    const auto index = [&data](const char* name) {
        const TMemField* field = data.FindField(QLatin1String(name));
        // A missing column becomes -1, which StateOf reads as no value.
        return field ? field->Index() : -1;
    };
    TFields fields;
    fields.GTDType = index("GTDType");
    fields.Status = index("Status");
    fields.StartDT = index("StartDT");
    fields.ScheduleDT = index("ScheduleDT");
    fields.EndDT = index("EndDT");
    fields.CloudAccount = index("CloudAccount");
    fields.TaskID = index("TaskID");
    return fields;
}

TTaskRowState TTaskRowStyle::StateOf(const TMemData& data, int slot)
{
    return StateOf(data, slot, TFields::Of(data));
}

TTaskRowState TTaskRowStyle::StateOf(const TMemData& data, int slot, const TFields& fields)
{
    TTaskRowState row;
    if (slot == TMemData::NoSlot)
        return row;
    const auto value = [&](int field) { return field >= 0 ? data.SlotValue(slot, field) : QVariant(); };
    // Keeps no value apart from 0: a status of 0 would go on through the colour and overdue steps,
    // while nullopt stops before them.
    const auto integer = [](const QVariant& v) { return v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt; };
    row.GTDType = integer(value(fields.GTDType));
    row.Status = integer(value(fields.Status));
    row.StartDT = value(fields.StartDT).toDateTime();
    row.ScheduleDT = value(fields.ScheduleDT).toDateTime();
    row.EndDT = value(fields.EndDT).toDateTime();
    row.CloudAccount = value(fields.CloudAccount).toBool();
    // A missing kind counts as gtdNone, so a root is still recognised by its TaskID in a dataset
    // without a GTDType column.
    row.AccountRoot = row.GTDType.value_or(gtdNone) == gtdNone && IsAccountRootID(value(fields.TaskID).toString());
    return row;
}

TRowStyleFunc TTaskRowStyle::RowStyleFunc() const
{
    // The rules are captured by copy, so the function may outlive this object. Columns are looked
    // up on each call, which keeps it right if the dataset's fields change.
    return [rules = FRules](const TMemData& data, int slot, TRowStyle& style) {
        style = TTaskRowStyle(rules).Style(StateOf(data, slot));
    };
}
