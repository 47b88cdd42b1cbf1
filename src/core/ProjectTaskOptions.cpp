/*
 * Keeps the task and calendar options in memory and stores them in two places: single values in an
 * ini file under the program folder, the task template and the three option lists in the database
 * tables. Load fills the fields from both, and Save writes the file first and the tables second,
 * undoing the file when the tables fail. Two calendar switches bypass Save and go to the file as
 * soon as they are set. The rest of the program reaches one shared object through a pointer that
 * must be set before the first use.
 */
#include "core/ProjectTaskOptions.h"

#include "core/FileTools.h"

#include <QDebug>

namespace {

// Load, Save and the setters share this section name; changing it would cut the program off from
// the values in existing files.
const QString ProjectTaskSection = QStringLiteral("ProjectTaskOptions");

// Borrowed, not owned: nothing here deletes the object, so whoever registers it must keep it alive
// while it is registered.
TProjectTaskOptions* gProjectTaskOptions = nullptr;

// The lines of a text as a string list takes them: CR LF, LF and CR each
// end a line, and a break at the very end adds no empty line.
QStringList TextLines(const QString& text)
{
    // For example "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives "a", an empty line and "b". An
    // empty text gives an empty list.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype length = text.size();
    while (start < length) {
        qsizetype end = start;
        while (end < length && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        lines << text.mid(start, end - start);
        // When the last line has no break, end equals length and start becomes length + 1, which
        // still ends the loop.
        start = end + 1;
        // Skips the LF of a CR LF pair, which would otherwise count as an empty line. The length
        // test comes first so that a CR at the very end does not read past the text.
        if (end + 1 < length && text[end] == QLatin1Char('\r') && text[end + 1] == QLatin1Char('\n'))
            ++start;
    }
    return lines;
}

} // namespace

// The tables pointer may be null; Load and Save then work with the file alone. When it is given,
// the tables must outlive this object, because both methods call through it.
TProjectTaskOptions::TProjectTaskOptions(const QString& programFolder, TTaskOptionsTables* tables)
    : FIniFile(WithTrailingSeparator(programFolder) + QStringLiteral("Config/ProjectTaskOptions")), FTables(tables)
{
}

// The last argument of each read is the value used when the file has no such key. Key names and
// types must match those in Save and the setters, or a stored value would not come back on the
// next load.
void TProjectTaskOptions::Load()
{
    FIniFile.Reload();
    const TIniFile& ini = FIniFile;
    FHideCompleteProject = ini.ReadBool(ProjectTaskSection, QStringLiteral("HideCompleteProject"), true);
    FTrackingAttachPathAsProject = ini.ReadBool(ProjectTaskSection, QStringLiteral("TrackingAttachPathAsProject"), false);
    FNoBeginColor = ini.ReadInteger(ProjectTaskSection, QStringLiteral("NoBeginColor"), 8421376);
    FDoingColor = ini.ReadInteger(ProjectTaskSection, QStringLiteral("DoingColor"), 8388736);
    FPausColor = ini.ReadInteger(ProjectTaskSection, QStringLiteral("PausColor"), 8388608);
    // The key is WaitColor although the field is FWaitForColor; Save uses the same spelling.
    FWaitForColor = ini.ReadInteger(ProjectTaskSection, QStringLiteral("WaitColor"), 32768);
    FCompleteColor = ini.ReadInteger(ProjectTaskSection, QStringLiteral("CompleteColor"), 0);
    FCancelColor = ini.ReadInteger(ProjectTaskSection, QStringLiteral("CancelColor"), 10789024);
    FStrikeOutCompleteTask = ini.ReadBool(ProjectTaskSection, QStringLiteral("StrikeOutCompleteTask"), true);
    FCompletedTaskNotRemind = ini.ReadBool(ProjectTaskSection, QStringLiteral("CompletedTaskNotRemind"), true);
    FOutTimeIntendDTColor = ini.ReadInteger(ProjectTaskSection, QStringLiteral("OutTimeIntendDTColor"), 255);

    // The template comes from the tables, not from the Template keys that Save also writes to the
    // file. Without tables, FTemplate keeps the value it had.
    if (FTables)
        FTemplate = FTables->LoadTaskTemplate();

    // Save stores the enumerator's number, so renumbering TCalendarTimeScale would change what
    // existing files mean.
    FDayViewTimeScale = static_cast<TCalendarTimeScale>(ini.ReadInteger(ProjectTaskSection, QStringLiteral("DayViewTimeScale"), cts30));
    FDayViewTimeRulerMinutes = ini.ReadBool(ProjectTaskSection, QStringLiteral("DayViewTimeRulerMinutes"), false);
    FDayViewWorkTimeOnly = ini.ReadBool(ProjectTaskSection, QStringLiteral("DayViewWorkTimeOnly"), false);
    FDayViewWorkTimeBeginTime = ini.ReadTime(ProjectTaskSection, QStringLiteral("DayViewWorkTimeBeginTime"), QTime(9, 0));
    FDayViewWorkTimeEndTime = ini.ReadTime(ProjectTaskSection, QStringLiteral("DayViewWorkTimeEndTime"), QTime(17, 0));
    FWorkWeekMon = ini.ReadBool(ProjectTaskSection, QStringLiteral("WorkWeekMon"), true);
    FWorkWeekTues = ini.ReadBool(ProjectTaskSection, QStringLiteral("WorkWeekTues"), true);
    FWorkWeekWed = ini.ReadBool(ProjectTaskSection, QStringLiteral("WorkWeekWed"), true);
    FWorkWeekThurs = ini.ReadBool(ProjectTaskSection, QStringLiteral("WorkWeekThurs"), true);
    FWorkWeekFriday = ini.ReadBool(ProjectTaskSection, QStringLiteral("WorkWeekFriday"), true);
    FWorkWeekSat = ini.ReadBool(ProjectTaskSection, QStringLiteral("WorkWeekSat"), false);
    FWorkWeekSun = ini.ReadBool(ProjectTaskSection, QStringLiteral("WorkWeekSun"), false);
    FStartOfWeek = ini.ReadInteger(ProjectTaskSection, QStringLiteral("StartOfWeek"), 0);
    FTimeGridMajorUnit = ini.ReadInteger(ProjectTaskSection, QStringLiteral("TimeGridMajorUnit"), 1);
    FTimeGridMinorUnit = ini.ReadInteger(ProjectTaskSection, QStringLiteral("TimeGridMinorUnit"), 1);
    FTimeGridMinorUnitWidth = ini.ReadInteger(ProjectTaskSection, QStringLiteral("TimeGridMinorUnitWidth"), 50);
    FCalendarShowLunar = ini.ReadBool(ProjectTaskSection, QStringLiteral("CalendarShowLunar"), true);
    FCalendarShowHoliday = ini.ReadBool(ProjectTaskSection, QStringLiteral("CalendarShowHoliday"), true);
    FCalendarShowBirthday = ini.ReadBool(ProjectTaskSection, QStringLiteral("CalendarShowBirthday"), true);
    FTomatoDuration = ini.ReadInteger(ProjectTaskSection, QStringLiteral("TomatoDuration"), 25);
    FTomatoStartFile = ini.ReadString(ProjectTaskSection, QStringLiteral("TomatoStartFile"), QString());
    FTomatoEndFile = ini.ReadString(ProjectTaskSection, QStringLiteral("TomatoEndFile"), QString());
    FTomatoDefaultMusic = ini.ReadBool(ProjectTaskSection, QStringLiteral("TomatoDefaultMusic"), true);

    // Each list arrives as one text with an entry per line and is split here; Save hands the lists
    // back unjoined. Without tables the three lists stay as they were.
    if (FTables) {
        FOptionsContexts = TextLines(FTables->LoadTaskConfig(tctContext));
        FOptionsEnergys = TextLines(FTables->LoadTaskConfig(tctEnergy));
        FOptionsTags = TextLines(FTables->LoadTaskConfig(tctTag));
    }
}

// Stores the template, then the three lists. An exception from one call skips the calls after it
// and passes to the caller; Save answers it by putting the old file back.
void TTaskOptionsTables::SaveTemplateAndLists(const TTaskTemplate& value, const QStringList& contexts,
                                              const QStringList& energies, const QStringList& tags)
{
    SaveTaskTemplate(value);
    SaveTaskConfig(tctContext, contexts);
    SaveTaskConfig(tctEnergy, energies);
    SaveTaskConfig(tctTag, tags);
}

void TProjectTaskOptions::Save()
{
    // The file first, in one atomic write: a file error leaves the database
    // alone, and a database error puts the old file back.
    TIniFile& ini = FIniFile;
    // Must be taken before the first write below: both error paths restore the ini object from
    // these bytes, and a later copy would already hold new values.
    const QByteArray before = ini.ToBytes();
    ini.WriteBool(ProjectTaskSection, QStringLiteral("HideCompleteProject"), FHideCompleteProject);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("TrackingAttachPathAsProject"), FTrackingAttachPathAsProject);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("NoBeginColor"), FNoBeginColor);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("DoingColor"), FDoingColor);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("PausColor"), FPausColor);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("WaitColor"), FWaitForColor);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("CompleteColor"), FCompleteColor);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("CancelColor"), FCancelColor);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("StrikeOutCompleteTask"), FStrikeOutCompleteTask);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("CompletedTaskNotRemind"), FCompletedTaskNotRemind);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("OutTimeIntendDTColor"), FOutTimeIntendDTColor);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("TemplateStatus"), FTemplate.Status);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("TemplateComplationRate"), FTemplate.CompletedPercent);
    ini.WriteString(ProjectTaskSection, QStringLiteral("TemplateEnvironment"), FTemplate.Context);
    ini.WriteString(ProjectTaskSection, QStringLiteral("TemplateEnergy"), FTemplate.Energy);
    ini.WriteString(ProjectTaskSection, QStringLiteral("TemplateLabelTag"), FTemplate.Tag);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("TemplateQuadrant"), FTemplate.Quadrant);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("DayViewTimeScale"), FDayViewTimeScale);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("DayViewTimeRulerMinutes"), FDayViewTimeRulerMinutes);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("DayViewWorkTimeOnly"), FDayViewWorkTimeOnly);
    ini.WriteTime(ProjectTaskSection, QStringLiteral("DayViewWorkTimeBeginTime"), FDayViewWorkTimeBeginTime);
    ini.WriteTime(ProjectTaskSection, QStringLiteral("DayViewWorkTimeEndTime"), FDayViewWorkTimeEndTime);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("WorkWeekMon"), FWorkWeekMon);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("WorkWeekTues"), FWorkWeekTues);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("WorkWeekWed"), FWorkWeekWed);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("WorkWeekThurs"), FWorkWeekThurs);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("WorkWeekFriday"), FWorkWeekFriday);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("WorkWeekSat"), FWorkWeekSat);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("WorkWeekSun"), FWorkWeekSun);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("StartOfWeek"), FStartOfWeek);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("TimeGridMajorUnit"), FTimeGridMajorUnit);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("TimeGridMinorUnit"), FTimeGridMinorUnit);
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("TimeGridMinorUnitWidth"), FTimeGridMinorUnitWidth);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("CalendarShowLunar"), FCalendarShowLunar);
    // CalendarShowHoliday and CalendarShowBirthday are left out of this list: their setters write
    // them when they change.
    ini.WriteInteger(ProjectTaskSection, QStringLiteral("TomatoDuration"), FTomatoDuration);
    ini.WriteString(ProjectTaskSection, QStringLiteral("TomatoStartFile"), FTomatoStartFile);
    ini.WriteString(ProjectTaskSection, QStringLiteral("TomatoEndFile"), FTomatoEndFile);
    ini.WriteBool(ProjectTaskSection, QStringLiteral("TomatoDefaultMusic"), FTomatoDefaultMusic);
    try {
        ini.UpdateFile();
    } catch (...) {
        // The file could not be written, so the ini object drops the new values too; otherwise the
        // next WriteAtOnce from a setter would write them after all. Only the ini object goes
        // back. If FHideCompleteProject was changed from true to false, the key returns to true
        // while the field stays false until the next Load.
        ini.LoadFromBytes(before);
        throw;
    }

    // Without tables the save is complete once the file is written.
    if (!FTables)
        return;
    try {
        FTables->SaveTemplateAndLists(FTemplate, FOptionsContexts, FOptionsEnergys, FOptionsTags);
    } catch (...) {
        ini.LoadFromBytes(before);
        // The new file is already on disk here, so restoring the ini object is not enough and the
        // old content is written again. WriteAtOnce logs an ini file error instead of throwing it,
        // so the caller still gets the database error from the rethrow below.
        WriteAtOnce();
        throw;
    }
}

// Writes the ini object to its file and turns an EIniFileError into a warning; other exceptions
// still reach the caller. After a failed write the ini object keeps its values, so a later
// successful write can still store them.
void TProjectTaskOptions::WriteAtOnce()
{
    try {
        FIniFile.UpdateFile();
    } catch (const EIniFileError& e) {
        qWarning().noquote() << e.what();
    }
}

// Takes effect in the field even when the file cannot be written, as WriteAtOnce only logs that
// error. The whole ini object is written, not just this key.
void TProjectTaskOptions::SetCalendarShowHoliday(bool value)
{
    FCalendarShowHoliday = value;
    FIniFile.WriteBool(ProjectTaskSection, QStringLiteral("CalendarShowHoliday"), value);
    WriteAtOnce();
}

// Works like SetCalendarShowHoliday: field, ini object, then file, without touching the tables.
void TProjectTaskOptions::SetCalendarShowBirthday(bool value)
{
    FCalendarShowBirthday = value;
    FIniFile.WriteBool(ProjectTaskSection, QStringLiteral("CalendarShowBirthday"), value);
    WriteAtOnce();
}

// Ends the program through qFatal when no object is registered, so the returned reference is never
// made from a null pointer. Code that may run without one asks HasProjectTaskOptions first.
TProjectTaskOptions& ProjectTaskOptions()
{
    if (!gProjectTaskOptions)
        qFatal("The task options are used while the databases are not connected");
    return *gProjectTaskOptions;
}

bool HasProjectTaskOptions()
{
    return gProjectTaskOptions != nullptr;
}

// Replaces the registered object without deleting the previous one. Passing null unregisters it,
// after which ProjectTaskOptions is fatal again; do this before the object is destroyed.
void SetProjectTaskOptions(TProjectTaskOptions* options)
{
    gProjectTaskOptions = options;
}
