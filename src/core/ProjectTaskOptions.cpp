#include "core/ProjectTaskOptions.h"

#include "core/FileTools.h"

#include <QDebug>

namespace {

const QString Section = QStringLiteral("ProjectTaskOptions");

TProjectTaskOptions* gProjectTaskOptions = nullptr;

// The lines of a text as a string list takes them: CR LF, LF and CR each
// end a line, and a break at the very end adds no empty line.
QStringList TextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype length = text.size();
    while (start < length) {
        qsizetype end = start;
        while (end < length && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        lines << text.mid(start, end - start);
        start = end + 1;
        if (end + 1 < length && text[end] == QLatin1Char('\r') && text[end + 1] == QLatin1Char('\n'))
            ++start;
    }
    return lines;
}

} // namespace

TProjectTaskOptions::TProjectTaskOptions(const QString& programFolder, TTaskOptionsTables* tables)
    : FIniFile(WithTrailingSeparator(programFolder) + QStringLiteral("Config/ProjectTaskOptions")), FTables(tables)
{
}

void TProjectTaskOptions::Load()
{
    FIniFile.Reload();
    const TIniFile& ini = FIniFile;
    FHideCompleteProject = ini.ReadBool(Section, QStringLiteral("HideCompleteProject"), true);
    FTrackingAttachPathAsProject = ini.ReadBool(Section, QStringLiteral("TrackingAttachPathAsProject"), false);
    FNoBeginColor = ini.ReadInteger(Section, QStringLiteral("NoBeginColor"), 8421376);
    FDoingColor = ini.ReadInteger(Section, QStringLiteral("DoingColor"), 8388736);
    FPausColor = ini.ReadInteger(Section, QStringLiteral("PausColor"), 8388608);
    FWaitForColor = ini.ReadInteger(Section, QStringLiteral("WaitColor"), 32768);
    FCompleteColor = ini.ReadInteger(Section, QStringLiteral("CompleteColor"), 0);
    FCancelColor = ini.ReadInteger(Section, QStringLiteral("CancelColor"), 10789024);
    FStrikeOutCompleteTask = ini.ReadBool(Section, QStringLiteral("StrikeOutCompleteTask"), true);
    FCompletedTaskNotRemind = ini.ReadBool(Section, QStringLiteral("CompletedTaskNotRemind"), true);
    FOutTimeIntendDTColor = ini.ReadInteger(Section, QStringLiteral("OutTimeIntendDTColor"), 255);

    if (FTables)
        FTemplate = FTables->LoadTaskTemplate();

    FDayViewTimeScale = static_cast<TCalendarTimeScale>(ini.ReadInteger(Section, QStringLiteral("DayViewTimeScale"), cts30));
    FDayViewTimeRulerMinutes = ini.ReadBool(Section, QStringLiteral("DayViewTimeRulerMinutes"), false);
    FDayViewWorkTimeOnly = ini.ReadBool(Section, QStringLiteral("DayViewWorkTimeOnly"), false);
    FDayViewWorkTimeBeginTime = ini.ReadTime(Section, QStringLiteral("DayViewWorkTimeBeginTime"), QTime(9, 0));
    FDayViewWorkTimeEndTime = ini.ReadTime(Section, QStringLiteral("DayViewWorkTimeEndTime"), QTime(17, 0));
    FWorkWeekMon = ini.ReadBool(Section, QStringLiteral("WorkWeekMon"), true);
    FWorkWeekTues = ini.ReadBool(Section, QStringLiteral("WorkWeekTues"), true);
    FWorkWeekWed = ini.ReadBool(Section, QStringLiteral("WorkWeekWed"), true);
    FWorkWeekThurs = ini.ReadBool(Section, QStringLiteral("WorkWeekThurs"), true);
    FWorkWeekFriday = ini.ReadBool(Section, QStringLiteral("WorkWeekFriday"), true);
    FWorkWeekSat = ini.ReadBool(Section, QStringLiteral("WorkWeekSat"), false);
    FWorkWeekSun = ini.ReadBool(Section, QStringLiteral("WorkWeekSun"), false);
    FStartOfWeek = ini.ReadInteger(Section, QStringLiteral("StartOfWeek"), 0);
    FTimeGridMajorUnit = ini.ReadInteger(Section, QStringLiteral("TimeGridMajorUnit"), 1);
    FTimeGridMinorUnit = ini.ReadInteger(Section, QStringLiteral("TimeGridMinorUnit"), 1);
    FTimeGridMinorUnitWidth = ini.ReadInteger(Section, QStringLiteral("TimeGridMinorUnitWidth"), 50);
    FCalendarShowLunar = ini.ReadBool(Section, QStringLiteral("CalendarShowLunar"), true);
    FCalendarShowHoliday = ini.ReadBool(Section, QStringLiteral("CalendarShowHoliday"), true);
    FCalendarShowBirthday = ini.ReadBool(Section, QStringLiteral("CalendarShowBirthday"), true);
    FTomatoDuration = ini.ReadInteger(Section, QStringLiteral("TomatoDuration"), 25);
    FTomatoStartFile = ini.ReadString(Section, QStringLiteral("TomatoStartFile"), QString());
    FTomatoEndFile = ini.ReadString(Section, QStringLiteral("TomatoEndFile"), QString());
    FTomatoDefaultMusic = ini.ReadBool(Section, QStringLiteral("TomatoDefaultMusic"), true);

    if (FTables) {
        FOptionsContexts = TextLines(FTables->LoadTaskConfig(tctContext));
        FOptionsEnergys = TextLines(FTables->LoadTaskConfig(tctEnergy));
        FOptionsTags = TextLines(FTables->LoadTaskConfig(tctTag));
    }
}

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
    const QByteArray before = ini.ToBytes();
    ini.WriteBool(Section, QStringLiteral("HideCompleteProject"), FHideCompleteProject);
    ini.WriteBool(Section, QStringLiteral("TrackingAttachPathAsProject"), FTrackingAttachPathAsProject);
    ini.WriteInteger(Section, QStringLiteral("NoBeginColor"), FNoBeginColor);
    ini.WriteInteger(Section, QStringLiteral("DoingColor"), FDoingColor);
    ini.WriteInteger(Section, QStringLiteral("PausColor"), FPausColor);
    ini.WriteInteger(Section, QStringLiteral("WaitColor"), FWaitForColor);
    ini.WriteInteger(Section, QStringLiteral("CompleteColor"), FCompleteColor);
    ini.WriteInteger(Section, QStringLiteral("CancelColor"), FCancelColor);
    ini.WriteBool(Section, QStringLiteral("StrikeOutCompleteTask"), FStrikeOutCompleteTask);
    ini.WriteBool(Section, QStringLiteral("CompletedTaskNotRemind"), FCompletedTaskNotRemind);
    ini.WriteInteger(Section, QStringLiteral("OutTimeIntendDTColor"), FOutTimeIntendDTColor);
    ini.WriteInteger(Section, QStringLiteral("TemplateStatus"), FTemplate.Status);
    ini.WriteInteger(Section, QStringLiteral("TemplateComplationRate"), FTemplate.CompletedPercent);
    ini.WriteString(Section, QStringLiteral("TemplateEnvironment"), FTemplate.Context);
    ini.WriteString(Section, QStringLiteral("TemplateEnergy"), FTemplate.Energy);
    ini.WriteString(Section, QStringLiteral("TemplateLabelTag"), FTemplate.Tag);
    ini.WriteInteger(Section, QStringLiteral("TemplateQuadrant"), FTemplate.Quadrant);
    ini.WriteInteger(Section, QStringLiteral("DayViewTimeScale"), FDayViewTimeScale);
    ini.WriteBool(Section, QStringLiteral("DayViewTimeRulerMinutes"), FDayViewTimeRulerMinutes);
    ini.WriteBool(Section, QStringLiteral("DayViewWorkTimeOnly"), FDayViewWorkTimeOnly);
    ini.WriteTime(Section, QStringLiteral("DayViewWorkTimeBeginTime"), FDayViewWorkTimeBeginTime);
    ini.WriteTime(Section, QStringLiteral("DayViewWorkTimeEndTime"), FDayViewWorkTimeEndTime);
    ini.WriteBool(Section, QStringLiteral("WorkWeekMon"), FWorkWeekMon);
    ini.WriteBool(Section, QStringLiteral("WorkWeekTues"), FWorkWeekTues);
    ini.WriteBool(Section, QStringLiteral("WorkWeekWed"), FWorkWeekWed);
    ini.WriteBool(Section, QStringLiteral("WorkWeekThurs"), FWorkWeekThurs);
    ini.WriteBool(Section, QStringLiteral("WorkWeekFriday"), FWorkWeekFriday);
    ini.WriteBool(Section, QStringLiteral("WorkWeekSat"), FWorkWeekSat);
    ini.WriteBool(Section, QStringLiteral("WorkWeekSun"), FWorkWeekSun);
    ini.WriteInteger(Section, QStringLiteral("StartOfWeek"), FStartOfWeek);
    ini.WriteInteger(Section, QStringLiteral("TimeGridMajorUnit"), FTimeGridMajorUnit);
    ini.WriteInteger(Section, QStringLiteral("TimeGridMinorUnit"), FTimeGridMinorUnit);
    ini.WriteInteger(Section, QStringLiteral("TimeGridMinorUnitWidth"), FTimeGridMinorUnitWidth);
    ini.WriteBool(Section, QStringLiteral("CalendarShowLunar"), FCalendarShowLunar);
    ini.WriteInteger(Section, QStringLiteral("TomatoDuration"), FTomatoDuration);
    ini.WriteString(Section, QStringLiteral("TomatoStartFile"), FTomatoStartFile);
    ini.WriteString(Section, QStringLiteral("TomatoEndFile"), FTomatoEndFile);
    ini.WriteBool(Section, QStringLiteral("TomatoDefaultMusic"), FTomatoDefaultMusic);
    try {
        ini.UpdateFile();
    } catch (...) {
        ini.LoadFromBytes(before);
        throw;
    }

    if (!FTables)
        return;
    try {
        FTables->SaveTemplateAndLists(FTemplate, FOptionsContexts, FOptionsEnergys, FOptionsTags);
    } catch (...) {
        ini.LoadFromBytes(before);
        WriteAtOnce();
        throw;
    }
}

void TProjectTaskOptions::WriteAtOnce()
{
    try {
        FIniFile.UpdateFile();
    } catch (const EIniFileError& e) {
        qWarning().noquote() << e.what();
    }
}

void TProjectTaskOptions::SetCalendarShowHoliday(bool value)
{
    FCalendarShowHoliday = value;
    FIniFile.WriteBool(Section, QStringLiteral("CalendarShowHoliday"), value);
    WriteAtOnce();
}

void TProjectTaskOptions::SetCalendarShowBirthday(bool value)
{
    FCalendarShowBirthday = value;
    FIniFile.WriteBool(Section, QStringLiteral("CalendarShowBirthday"), value);
    WriteAtOnce();
}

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

void SetProjectTaskOptions(TProjectTaskOptions* options)
{
    gProjectTaskOptions = options;
}
