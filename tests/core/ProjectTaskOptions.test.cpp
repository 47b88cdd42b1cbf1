/*
 * Exercises TProjectTaskOptions against a temporary home directory and a fake for the database
 * tables, with no real database. Load takes ordinary settings from an ini file below the home, and
 * the task template and choice lists from the tables. Save writes the file first and the tables
 * second, so the two failure tests can check that neither a failed file write nor a failed table
 * write leaves the file changed. The two calendar switches for holidays and birthdays bypass Save
 * and reach the file from their setters. Whole-file comparisons pin key order and number formats
 * as well as values.
 */
#include "core/ProjectTaskOptions.h"

#include "SettingsFixture.h"

#include <QTemporaryDir>

#include <stdexcept>
#include <gtest/gtest.h>

using namespace SettingsFixture;

namespace {

// gtest prints a std::string as readable text when a comparison fails, so file contents and option
// texts go through here first.
std::string S(const QString& text)
{
    return text.toStdString();
}

// The configuration database's side, recording what was asked of it.
class TFakeTables : public TTaskOptionsTables {
public:
    TTaskTemplate LoadTaskTemplate() override
    {
        Calls << "LoadTaskTemplate";
        return Template;
    }
    // Replaces Template, so a later LoadTaskTemplate on the same fake returns what was saved.
    void SaveTaskTemplate(const TTaskTemplate& value) override
    {
        Calls << "SaveTaskTemplate";
        Template = value;
    }
    // Hands out the raw stored text with its line breaks, while SaveTaskConfig receives a list
    // already split. A type without an entry in Lists yields an empty string.
    QString LoadTaskConfig(TTaskConfigType type) override
    {
        Calls << QStringLiteral("LoadTaskConfig %1").arg(type);
        return Lists.value(type);
    }
    void SaveTaskConfig(TTaskConfigType type, const QStringList& values) override
    {
        // Logged before the possible throw, so a failing call still shows in Calls but leaves
        // nothing in Saved.
        Calls << QStringLiteral("SaveTaskConfig %1").arg(type);
        if (type == FailType)
            throw std::runtime_error("injected failure");
        Saved[type] = values;
    }

    TTaskTemplate Template;
    QHash<int, QString> Lists;
    QHash<int, QStringList> Saved;
    QStringList Calls;
    // The list types logged in these tests are 1, 2 and 3, so 0 makes no save fail.
    int FailType = 0;
};

// gtest builds a new fixture for each test, so no file, table content or call log carries over.
// Options objects are locals of the test bodies and are destroyed before Tables, to which they
// hold a pointer.
class ProjectTaskOptionsTest : public ::testing::Test {
protected:
    // The options are given only Dir.path(), so this relative path must match the one they build
    // themselves.
    QString File() const { return Dir.filePath(QStringLiteral("Config/ProjectTaskOptions")); }

    QTemporaryDir Dir;
    TFakeTables Tables;
};

TEST_F(ProjectTaskOptionsTest, AFreshHomeGetsTheDefaultsAndTheTemplateOfTheDatabase)
{
    Tables.Template = TTaskTemplate{"T1", tstDoing, 40, "@home", "high", "work", qudImportPressing};
    // The trailing line break must not produce an empty third context, whereas the blank line
    // inside the energy text below is kept as an entry: "high", "", "low". Tags get no entry at
    // all and must load as an empty list.
    Tables.Lists[tctContext] = "@home\r\n@office\r\n";
    Tables.Lists[tctEnergy] = "high\r\n\r\nlow";
    TProjectTaskOptions options(Dir.path(), &Tables);
    options.Load();
    // Calls holds the full sequence, so an extra, missing or reordered table access fails here.
    // The lists are read in the order 1, 3, 2, and the save below keeps that order.
    EXPECT_EQ(Tables.Calls, (QStringList{"LoadTaskTemplate", "LoadTaskConfig 1", "LoadTaskConfig 3", "LoadTaskConfig 2"}));
    EXPECT_EQ(options.TemplateStatus(), tstDoing);
    EXPECT_EQ(options.TemplateComplationRate(), 40);
    EXPECT_EQ(S(options.TemplateEnvironment()), "@home");
    EXPECT_EQ(S(options.TemplateEnergy()), "high");
    EXPECT_EQ(S(options.TemplateLabelTag()), "work");
    EXPECT_EQ(options.TemplateQuadrant(), qudImportPressing);
    EXPECT_EQ(options.OptionsContexts(), (QStringList{"@home", "@office"}));
    EXPECT_EQ(options.OptionsEnergys(), (QStringList{"high", "", "low"}));
    EXPECT_TRUE(options.OptionsTags().isEmpty());
    EXPECT_EQ(options.DayViewWorkTimeBeginTime(), QTime(9, 0));
    EXPECT_EQ(options.DayViewWorkTimeEndTime(), QTime(17, 0));

    // Drops the calls of Load so that the next comparison sees those of Save alone.
    Tables.Calls.clear();
    options.Save();
    EXPECT_EQ(Tables.Calls, (QStringList{"SaveTaskTemplate", "SaveTaskConfig 1", "SaveTaskConfig 3", "SaveTaskConfig 2"}));
    EXPECT_EQ(Tables.Saved.value(tctEnergy), (QStringList{"high", "", "low"}));
    // Switches are written as 1 or 0, colours as decimal numbers and times as hh:mm:ss. The
    // template's values are copied into the file too, so tstDoing appears as 2.
    // CalendarShowHoliday and CalendarShowBirthday are absent because Save does not write them.
    EXPECT_EQ(S(ReadText(File())),
              "[ProjectTaskOptions]\n"
              "HideCompleteProject=1\n"
              "TrackingAttachPathAsProject=0\n"
              "NoBeginColor=8421376\n"
              "DoingColor=8388736\n"
              "PausColor=8388608\n"
              "WaitColor=32768\n"
              "CompleteColor=0\n"
              "CancelColor=10789024\n"
              "StrikeOutCompleteTask=1\n"
              "CompletedTaskNotRemind=1\n"
              "OutTimeIntendDTColor=255\n"
              "TemplateStatus=2\n"
              "TemplateComplationRate=40\n"
              "TemplateEnvironment=@home\n"
              "TemplateEnergy=high\n"
              "TemplateLabelTag=work\n"
              "TemplateQuadrant=1\n"
              "DayViewTimeScale=1\n"
              "DayViewTimeRulerMinutes=0\n"
              "DayViewWorkTimeOnly=0\n"
              "DayViewWorkTimeBeginTime=09:00:00\n"
              "DayViewWorkTimeEndTime=17:00:00\n"
              "WorkWeekMon=1\n"
              "WorkWeekTues=1\n"
              "WorkWeekWed=1\n"
              "WorkWeekThurs=1\n"
              "WorkWeekFriday=1\n"
              "WorkWeekSat=0\n"
              "WorkWeekSun=0\n"
              "StartOfWeek=0\n"
              "TimeGridMajorUnit=1\n"
              "TimeGridMinorUnit=1\n"
              "TimeGridMinorUnitWidth=50\n"
              "CalendarShowLunar=1\n"
              "TomatoDuration=25\n"
              "TomatoStartFile=\n"
              "TomatoEndFile=\n"
              "TomatoDefaultMusic=1\n");
}

TEST_F(ProjectTaskOptionsTest, ReadsEveryKeyButTakesTheTemplateFromTheDatabase)
{
    // Apart from the template keys, values differ from the defaults seen in the previous test, so
    // a key that Load skipped would show up as its default. The template keys hold stale values
    // that must lose against the tables.
    const QString text = QStringLiteral(
        "[ProjectTaskOptions]\n"
        "HideCompleteProject=0\nTrackingAttachPathAsProject=1\nNoBeginColor=1\nDoingColor=2\nPausColor=3\n"
        "WaitColor=4\nCompleteColor=5\nCancelColor=6\nStrikeOutCompleteTask=0\nCompletedTaskNotRemind=0\n"
        "OutTimeIntendDTColor=7\n"
        "TemplateStatus=6\nTemplateComplationRate=99\nTemplateEnvironment=stale\nTemplateEnergy=stale\n"
        "TemplateLabelTag=stale\nTemplateQuadrant=4\n"
        "DayViewTimeScale=5\nDayViewTimeRulerMinutes=1\nDayViewWorkTimeOnly=1\n"
        "DayViewWorkTimeBeginTime=08:30:00\nDayViewWorkTimeEndTime=18:15:00\n"
        "WorkWeekMon=0\nWorkWeekTues=0\nWorkWeekWed=0\nWorkWeekThurs=0\nWorkWeekFriday=0\nWorkWeekSat=1\nWorkWeekSun=1\n"
        "StartOfWeek=2\nTimeGridMajorUnit=3\nTimeGridMinorUnit=2\nTimeGridMinorUnitWidth=80\nCalendarShowLunar=0\n"
        "CalendarShowHoliday=0\nCalendarShowBirthday=0\n"
        "TomatoDuration=50\nTomatoStartFile=/s/start.wav\nTomatoEndFile=/s/end.wav\nTomatoDefaultMusic=0\n");
    WriteText(File(), text);
    TProjectTaskOptions options(Dir.path(), &Tables);
    options.Load();
    EXPECT_FALSE(options.HideCompleteProject());
    EXPECT_TRUE(options.TrackingAttachPathAsProject());
    EXPECT_EQ(options.NoBeginColor(), 1);
    EXPECT_EQ(options.DoingColor(), 2);
    EXPECT_EQ(options.PausColor(), 3);
    EXPECT_EQ(options.WaitForColor(), 4);
    EXPECT_EQ(options.CompleteColor(), 5);
    EXPECT_EQ(options.CancelColor(), 6);
    EXPECT_FALSE(options.StrikeOutCompleteTask());
    EXPECT_FALSE(options.CompletedTaskNotRemind());
    EXPECT_EQ(options.OutTimeIntendDTColor(), 7);
    // The fake's template was never filled in, so its initial values must win over the file's 6,
    // 99, "stale" and 4.
    EXPECT_EQ(options.TemplateStatus(), tstNoBegin); // the database's row
    EXPECT_EQ(options.TemplateComplationRate(), 0);
    EXPECT_EQ(S(options.TemplateEnvironment()), "");
    EXPECT_EQ(options.TemplateQuadrant(), qudNone);
    EXPECT_EQ(options.DayViewTimeScale(), cts5);
    EXPECT_TRUE(options.DayViewTimeRulerMinutes());
    EXPECT_TRUE(options.DayViewWorkTimeOnly());
    EXPECT_EQ(options.DayViewWorkTimeBeginTime(), QTime(8, 30));
    EXPECT_EQ(options.DayViewWorkTimeEndTime(), QTime(18, 15));
    EXPECT_FALSE(options.WorkWeekMon());
    EXPECT_FALSE(options.WorkWeekTues());
    EXPECT_FALSE(options.WorkWeekWed());
    EXPECT_FALSE(options.WorkWeekThurs());
    EXPECT_FALSE(options.WorkWeekFriday());
    EXPECT_TRUE(options.WorkWeekSat());
    EXPECT_TRUE(options.WorkWeekSun());
    EXPECT_EQ(options.StartOfWeek(), 2);
    EXPECT_EQ(options.TimeGridMajorUnit(), 3);
    EXPECT_EQ(options.TimeGridMinorUnit(), 2);
    EXPECT_EQ(options.TimeGridMinorUnitWidth(), 80);
    EXPECT_FALSE(options.CalendarShowLunar());
    EXPECT_FALSE(options.CalendarShowHoliday());
    EXPECT_FALSE(options.CalendarShowBirthday());
    EXPECT_EQ(options.TomatoDuration(), 50);
    EXPECT_EQ(S(options.TomatoStartFile()), "/s/start.wav");
    EXPECT_EQ(S(options.TomatoEndFile()), "/s/end.wav");
    EXPECT_FALSE(options.TomatoDefaultMusic());

    // The template's values replace the stale ones in their places.
    options.Save();
    // Only the six template lines may change; the holiday and birthday lines have to survive in
    // their place between the others. If the block searched for below no longer matches the text
    // above, nothing is replaced and the comparison fails.
    QString expected = text;
    expected.replace("TemplateStatus=6\nTemplateComplationRate=99\nTemplateEnvironment=stale\nTemplateEnergy=stale\n"
                     "TemplateLabelTag=stale\nTemplateQuadrant=4\n",
                     "TemplateStatus=1\nTemplateComplationRate=0\nTemplateEnvironment=\nTemplateEnergy=\n"
                     "TemplateLabelTag=\nTemplateQuadrant=0\n");
    EXPECT_EQ(S(ReadText(File())), S(expected));
}

TEST_F(ProjectTaskOptionsTest, UnreadableTimesGiveTheirDefaults)
{
    // The first value is no time at all; the second looks like one, but QTime hours end at 23.
    // Both must fall back to 9:00 and 17:00 rather than to an invalid time or midnight.
    WriteText(File(), "[ProjectTaskOptions]\nDayViewWorkTimeBeginTime=9 o'clock\nDayViewWorkTimeEndTime=24:00:00\n");
    // A null tables pointer is allowed: Load then works from the file alone.
    TProjectTaskOptions options(Dir.path(), nullptr);
    options.Load();
    EXPECT_EQ(options.DayViewWorkTimeBeginTime(), QTime(9, 0));
    EXPECT_EQ(options.DayViewWorkTimeEndTime(), QTime(17, 0));
}

TEST_F(ProjectTaskOptionsTest, TheCalendarSwitchesAreWrittenAtOnceAndSaveLeavesThem)
{
    TProjectTaskOptions options(Dir.path(), nullptr);
    options.Load();
    options.SetCalendarShowHoliday(false);
    options.SetCalendarShowBirthday(false);
    // Unlike the two setters above, this one changes only the object, so the file read next must
    // not contain the duration yet.
    options.SetTomatoDuration(30);
    EXPECT_EQ(S(ReadText(File())), "[ProjectTaskOptions]\nCalendarShowHoliday=0\nCalendarShowBirthday=0\n");
    // Turns the key from 0 to 1 in the file while the birthday key stays 0, so the check after
    // Save can tell both apart.
    options.SetCalendarShowHoliday(true);
    options.Save();
    const QString saved = ReadText(File());
    // Keys already present keep their position, and those Save adds follow them, starting with
    // HideCompleteProject.
    EXPECT_TRUE(saved.startsWith("[ProjectTaskOptions]\nCalendarShowHoliday=1\nCalendarShowBirthday=0\nHideCompleteProject=1\n"))
        << S(saved);
    EXPECT_TRUE(saved.contains("\nTomatoDuration=30\n"));
}

TEST_F(ProjectTaskOptionsTest, AFailedFileWriteLeavesTheDatabaseAlone)
{
    TProjectTaskOptions options(Dir.path(), &Tables);
    options.Load();
    // Puts a complete file in place first, so there is something to compare with after the
    // failure.
    options.Save();
    const QString before = ReadText(File());
    Tables.Calls.clear();
    options.SetTomatoStartFile(QString(4000, QLatin1Char('x')));
    {
        // The inner block ends the limit's lifetime before the checks that follow.
        TFileSizeLimit limit(100);
        EXPECT_THROW(options.Save(), EIniFileError);
    }
    // No table call was logged, which shows that the file is written before the database is
    // touched.
    EXPECT_TRUE(Tables.Calls.isEmpty());
    EXPECT_EQ(S(ReadText(File())), S(before));
}

TEST_F(ProjectTaskOptionsTest, ADatabaseErrorPutsTheOldFileBack)
{
    TProjectTaskOptions options(Dir.path(), &Tables);
    options.Load();
    options.Save();
    const QString before = ReadText(File());
    options.SetTomatoDuration(45);
    // By the time this list is refused, the new file with 45 has already been written, so Save has
    // to restore the earlier contents.
    Tables.FailType = tctTag;
    // The fake's own exception has to reach the caller; restoring the file must not swallow it.
    EXPECT_THROW(options.Save(), std::runtime_error);
    EXPECT_EQ(S(ReadText(File())), S(before));
    // A later write of a single key does not bring the failed values back.
    options.SetCalendarShowHoliday(false);
    // Uses the same object whose Save failed, so values left pending from that attempt would
    // surface here.
    EXPECT_FALSE(ReadText(File()).contains("TomatoDuration=45"));
}

} // namespace
