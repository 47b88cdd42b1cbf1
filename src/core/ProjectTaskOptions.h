#pragma once
// TProjectTaskOptions: the project, task and calendar options of the task
// options dialog. Display options live in "Config/ProjectTaskOptions" (no
// extension; section "ProjectTaskOptions"); the new-task template and the
// context, tag and energy lists live in the configuration database, behind
// TTaskOptionsTables, and travel with the cloud account.
//
// - The data centre makes and loads one instance per connection and frees
//   it when it disconnects (so every backup and restore makes a new one);
//   nobody may keep it or its lists across those. Reached through
//   ProjectTaskOptions() while installed.
// - Load and Save work without tables too (then only the file is read or
//   written and the template and lists keep what they hold).
// - Save writes the template's values into the file as well, but Load
//   always takes the template from the database.
// - Colours are the stored integers: red in the lowest byte, then green,
//   then blue. Times are written "hh:mm:ss"; an unreadable time gives its
//   default.
// - CalendarShowHoliday and CalendarShowBirthday write their key at once
//   (a failed write is logged; the value stays); every other property only
//   changes the object.
//
// Main thread only.
#include "core/DataMgr.DataDefine.h"
#include "core/IniFile.h"

#include <QString>
#include <QStringList>
#include <QTime>

// Which pick list a TaskConfig row belongs to.
enum TTaskConfigType : int {
    tctContext = 1,
    tctTag = 2,
    tctEnergy = 3,
};

// The defaults of a new task: the single row of the TaskTemplate table.
struct TTaskTemplate {
    QString TaskTemplateID;
    TProjectTaskStatus Status = tstNoBegin;
    int CompletedPercent = 0;
    QString Context;
    QString Energy;
    QString Tag;
    TQuadrant Quadrant = qudNone;
};

// The configuration-database side of the task options: the TaskTemplate row
// and the TaskConfig lists. The data centre supplies it over its table
// classes. Errors are raised as exceptions and reach the caller of Load or
// Save.
class TTaskOptionsTables {
public:
    virtual ~TTaskOptionsTables() = default;
    // The template row, created with the defaults when the table is empty.
    virtual TTaskTemplate LoadTaskTemplate() = 0;
    virtual void SaveTaskTemplate(const TTaskTemplate& value) = 0;
    // The live entries of a list in order, as lines each ended by CR LF.
    virtual QString LoadTaskConfig(TTaskConfigType type) = 0;
    virtual void SaveTaskConfig(TTaskConfigType type, const QStringList& values) = 0;
    // The template, then the contexts, energies and tags. The database's
    // tables write all four as one change (all or nothing); this default
    // writes them one after the other.
    virtual void SaveTemplateAndLists(const TTaskTemplate& value, const QStringList& contexts,
                                      const QStringList& energies, const QStringList& tags);
};

class TProjectTaskOptions {
public:
    // The file is program folder + "Config/ProjectTaskOptions"; it is read
    // by Load, not here. tables may be null; it is not owned and must
    // outlive the object.
    TProjectTaskOptions(const QString& programFolder, TTaskOptionsTables* tables);
    TProjectTaskOptions(const TProjectTaskOptions&) = delete;
    TProjectTaskOptions& operator=(const TProjectTaskOptions&) = delete;

    const QString& FileName() const { return FIniFile.FileName(); }

    // Reads the file's keys and, through the tables, the template and the
    // lists (contexts, energies, tags). Database errors propagate.
    void Load();
    // Writes the file (all keys but CalendarShowHoliday and
    // CalendarShowBirthday, plus the template's values), then the template
    // and the lists (contexts, energies, tags) through the tables in one
    // SaveTemplateAndLists. Raises EIniFileError when the file cannot be
    // written (then nothing else is written); a database error propagates
    // after the file got its old bytes back, so a failed Save leaves the
    // file, the tables and the object's values as they were.
    void Save();

    bool HideCompleteProject() const { return FHideCompleteProject; }
    void SetHideCompleteProject(bool value) { FHideCompleteProject = value; }
    bool TrackingAttachPathAsProject() const { return FTrackingAttachPathAsProject; }
    void SetTrackingAttachPathAsProject(bool value) { FTrackingAttachPathAsProject = value; }
    int NoBeginColor() const { return FNoBeginColor; }
    void SetNoBeginColor(int value) { FNoBeginColor = value; }
    int DoingColor() const { return FDoingColor; }
    void SetDoingColor(int value) { FDoingColor = value; }
    int PausColor() const { return FPausColor; }
    void SetPausColor(int value) { FPausColor = value; }
    // Stored under the key "WaitColor".
    int WaitForColor() const { return FWaitForColor; }
    void SetWaitForColor(int value) { FWaitForColor = value; }
    int CompleteColor() const { return FCompleteColor; }
    void SetCompleteColor(int value) { FCompleteColor = value; }
    int CancelColor() const { return FCancelColor; }
    void SetCancelColor(int value) { FCancelColor = value; }
    bool StrikeOutCompleteTask() const { return FStrikeOutCompleteTask; }
    void SetStrikeOutCompleteTask(bool value) { FStrikeOutCompleteTask = value; }
    bool CompletedTaskNotRemind() const { return FCompletedTaskNotRemind; }
    void SetCompletedTaskNotRemind(bool value) { FCompletedTaskNotRemind = value; }
    int OutTimeIntendDTColor() const { return FOutTimeIntendDTColor; }
    void SetOutTimeIntendDTColor(int value) { FOutTimeIntendDTColor = value; }

    TCalendarTimeScale DayViewTimeScale() const { return FDayViewTimeScale; }
    void SetDayViewTimeScale(TCalendarTimeScale value) { FDayViewTimeScale = value; }
    bool DayViewTimeRulerMinutes() const { return FDayViewTimeRulerMinutes; }
    void SetDayViewTimeRulerMinutes(bool value) { FDayViewTimeRulerMinutes = value; }
    bool DayViewWorkTimeOnly() const { return FDayViewWorkTimeOnly; }
    void SetDayViewWorkTimeOnly(bool value) { FDayViewWorkTimeOnly = value; }
    const QTime& DayViewWorkTimeBeginTime() const { return FDayViewWorkTimeBeginTime; }
    void SetDayViewWorkTimeBeginTime(const QTime& value) { FDayViewWorkTimeBeginTime = value; }
    const QTime& DayViewWorkTimeEndTime() const { return FDayViewWorkTimeEndTime; }
    void SetDayViewWorkTimeEndTime(const QTime& value) { FDayViewWorkTimeEndTime = value; }
    bool WorkWeekMon() const { return FWorkWeekMon; }
    void SetWorkWeekMon(bool value) { FWorkWeekMon = value; }
    bool WorkWeekTues() const { return FWorkWeekTues; }
    void SetWorkWeekTues(bool value) { FWorkWeekTues = value; }
    bool WorkWeekWed() const { return FWorkWeekWed; }
    void SetWorkWeekWed(bool value) { FWorkWeekWed = value; }
    bool WorkWeekThurs() const { return FWorkWeekThurs; }
    void SetWorkWeekThurs(bool value) { FWorkWeekThurs = value; }
    bool WorkWeekFriday() const { return FWorkWeekFriday; }
    void SetWorkWeekFriday(bool value) { FWorkWeekFriday = value; }
    bool WorkWeekSat() const { return FWorkWeekSat; }
    void SetWorkWeekSat(bool value) { FWorkWeekSat = value; }
    bool WorkWeekSun() const { return FWorkWeekSun; }
    void SetWorkWeekSun(bool value) { FWorkWeekSun = value; }
    // 0 the system's setting, 1 Sunday ... 7 Saturday.
    int StartOfWeek() const { return FStartOfWeek; }
    void SetStartOfWeek(int value) { FStartOfWeek = value; }
    // 0 hour, 1 day, 2 week, 3 month, 4 quarter, 5 year.
    int TimeGridMajorUnit() const { return FTimeGridMajorUnit; }
    void SetTimeGridMajorUnit(int value) { FTimeGridMajorUnit = value; }
    int TimeGridMinorUnit() const { return FTimeGridMinorUnit; }
    void SetTimeGridMinorUnit(int value) { FTimeGridMinorUnit = value; }
    int TimeGridMinorUnitWidth() const { return FTimeGridMinorUnitWidth; }
    void SetTimeGridMinorUnitWidth(int value) { FTimeGridMinorUnitWidth = value; }
    bool CalendarShowLunar() const { return FCalendarShowLunar; }
    void SetCalendarShowLunar(bool value) { FCalendarShowLunar = value; }
    // Written at once.
    bool CalendarShowHoliday() const { return FCalendarShowHoliday; }
    void SetCalendarShowHoliday(bool value);
    bool CalendarShowBirthday() const { return FCalendarShowBirthday; }
    void SetCalendarShowBirthday(bool value);
    // Minutes.
    int TomatoDuration() const { return FTomatoDuration; }
    void SetTomatoDuration(int value) { FTomatoDuration = value; }
    const QString& TomatoStartFile() const { return FTomatoStartFile; }
    void SetTomatoStartFile(const QString& value) { FTomatoStartFile = value; }
    const QString& TomatoEndFile() const { return FTomatoEndFile; }
    void SetTomatoEndFile(const QString& value) { FTomatoEndFile = value; }
    bool TomatoDefaultMusic() const { return FTomatoDefaultMusic; }
    void SetTomatoDefaultMusic(bool value) { FTomatoDefaultMusic = value; }

    // The new-task template.
    TProjectTaskStatus TemplateStatus() const { return FTemplate.Status; }
    void SetTemplateStatus(TProjectTaskStatus value) { FTemplate.Status = value; }
    int TemplateComplationRate() const { return FTemplate.CompletedPercent; }
    void SetTemplateComplationRate(int value) { FTemplate.CompletedPercent = value; }
    const QString& TemplateEnvironment() const { return FTemplate.Context; }
    void SetTemplateEnvironment(const QString& value) { FTemplate.Context = value; }
    const QString& TemplateEnergy() const { return FTemplate.Energy; }
    void SetTemplateEnergy(const QString& value) { FTemplate.Energy = value; }
    const QString& TemplateLabelTag() const { return FTemplate.Tag; }
    void SetTemplateLabelTag(const QString& value) { FTemplate.Tag = value; }
    TQuadrant TemplateQuadrant() const { return FTemplate.Quadrant; }
    void SetTemplateQuadrant(TQuadrant value) { FTemplate.Quadrant = value; }

    // The pick lists, owned by the object; the options dialog edits them in
    // place and Save stores them.
    QStringList& OptionsContexts() { return FOptionsContexts; }
    QStringList& OptionsTags() { return FOptionsTags; }
    QStringList& OptionsEnergys() { return FOptionsEnergys; }

private:
    void WriteAtOnce();

    TIniFile FIniFile;
    TTaskOptionsTables* FTables;

    bool FHideCompleteProject = true;
    bool FTrackingAttachPathAsProject = false;
    int FNoBeginColor = 8421376;
    int FDoingColor = 8388736;
    int FPausColor = 8388608;
    int FWaitForColor = 32768;
    int FCompleteColor = 0;
    int FCancelColor = 10789024;
    bool FStrikeOutCompleteTask = true;
    bool FCompletedTaskNotRemind = true;
    int FOutTimeIntendDTColor = 255;
    TCalendarTimeScale FDayViewTimeScale = cts30;
    bool FDayViewTimeRulerMinutes = false;
    bool FDayViewWorkTimeOnly = false;
    QTime FDayViewWorkTimeBeginTime{9, 0};
    QTime FDayViewWorkTimeEndTime{17, 0};
    bool FWorkWeekMon = true;
    bool FWorkWeekTues = true;
    bool FWorkWeekWed = true;
    bool FWorkWeekThurs = true;
    bool FWorkWeekFriday = true;
    bool FWorkWeekSat = false;
    bool FWorkWeekSun = false;
    int FStartOfWeek = 0;
    int FTimeGridMajorUnit = 1;
    int FTimeGridMinorUnit = 1;
    int FTimeGridMinorUnitWidth = 50;
    bool FCalendarShowLunar = true;
    bool FCalendarShowHoliday = true;
    bool FCalendarShowBirthday = true;
    int FTomatoDuration = 25;
    QString FTomatoStartFile;
    QString FTomatoEndFile;
    bool FTomatoDefaultMusic = true;

    TTaskTemplate FTemplate;
    QStringList FOptionsContexts;
    QStringList FOptionsTags;
    QStringList FOptionsEnergys;
};

// The connection's task options; the data centre installs them when it
// connects. Calling it while none is installed ends the program.
TProjectTaskOptions& ProjectTaskOptions();
bool HasProjectTaskOptions();
// Installs the instance (nullptr removes it); the caller keeps ownership.
void SetProjectTaskOptions(TProjectTaskOptions* options);
