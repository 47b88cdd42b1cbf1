// Display texts of coded values, calendar-setting captions and the word
// parsers of imported contact files.
#include "core/BaseFuncUnit.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/TextGroups.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace {

// Value is a plain int, not one of the enums, so one table can hold named members next to numbers
// outside their enum, such as 11 or -1.
struct TValueText {
    int Value;
    const char* Chinese; // "" = the empty text
};

// The function under test comes in as a callable taking an int, so the caller's lambda does the
// cast to the enum. Every table fails at the same source line here, so the streamed name and value
// are what tell which row was wrong. The checks are non-fatal, and the rest of a table still runs
// after a mismatch.
void ExpectTexts(const char* name, const std::function<QString(int)>& function,
                 std::initializer_list<TValueText> cases)
{
    for (const auto& c : cases) {
        EXPECT_EQ(function(c.Value), QString::fromUtf8(c.Chinese)) << name << "(" << c.Value << ")";
    }
}

// The texts live in a repository shared by the whole process. Loading the Chinese ones before each
// test keeps the expected strings independent of what an earlier test left there.
class DataDefineTextsTest : public ::testing::Test {
protected:
    void SetUp() override { SetChineseTexts(); }
};

} // namespace

TEST_F(DataDefineTextsTest, ValueTexts)
{
    using T = TLanguageCtrDataDefine;
    // gtdInboxCirculate is a named member without a text, so an empty result does not by itself
    // mean an unknown value; 11 and -1 give the same.
    ExpectTexts("GetGTDTypeStr", [](int v) { return T::GetGTDTypeStr(TGTDType(v)); },
                {{gtdNone, ""}, {gtdFolder, "文件夹"}, {gtdProject, "项目"}, {gtdMeeting, "会议"},
                 {gtdInbox, "工作篮"}, {gtdAwait, "待办事项"}, {gtdTask, "工作任务"}, {gtdDelegation, "委托任务"},
                 {gtdNotandum, "备忘"}, {gtdInboxCirculate, ""}, {gtdConnectList, "联系记录"}, {11, ""}, {-1, ""}});
    ExpectTexts("GetProjectTypeStr", [](int v) { return T::GetProjectTypeStr(TProjectType(v)); },
                {{pjtNone, ""}, {pjtSequence, "串行"}, {pjtParallel, "并行"}, {pjtSingle, "单个动作"}, {4, ""}});
    ExpectTexts("GetQuadrantStr", [](int v) { return T::GetQuadrantStr(TQuadrant(v)); },
                {{qudNone, ""}, {qudImportPressing, "重要且紧急"}, {qudImportNotPressing, "重要不紧急"},
                 {qudNotImportPressing, "紧急不重要"}, {qudNotImportNotPressing, "不紧急不重要"}, {5, ""}, {-1, ""}});
    // Unknown values fall back to the text of tstNone here, not to the empty text: 7, 9 and -1 all
    // read 无.
    ExpectTexts("GetStatusStr", [](int v) { return T::GetStatusStr(TProjectTaskStatus(v)); },
                {{tstNone, "无"}, {tstNoBegin, "未开始"}, {tstDoing, "进行中"}, {tstPaus, "暂停"},
                 {tstWaitForOther, "等待别人"}, {tstCompleted, "已完成"}, {tstCancel, "取消"}, {7, "无"}, {9, "无"},
                 {-1, "无"}});
    // Of the values tried, 1 and 5 have texts of their own. The others fall back to 无, including
    // 2, which lies between them.
    ExpectTexts("GetFolderStatusStr", [](int v) { return T::GetFolderStatusStr(v); },
                {{1, "进行中"}, {5, "已完成"}, {0, "无"}, {2, "无"}, {6, "无"}, {-1, "无"}});
    // A value above dnDays carries a number of days as its excess over dnDays: with dnDays at 5, 6
    // gives 1天 and 12 gives 7天. dnDays itself, an excess of zero, has no text. The pair 255 and
    // 256 gives 250天 and 251天, so the value must not be narrowed to a byte on the way.
    ExpectTexts("GetDelineStr", [](int v) { return T::GetDelineStr(v); },
                {{dnNone, ""}, {dnNoDeLine, "无截止日期"}, {dnCompleted, "已完成"}, {dnExpired, "已过期"},
                 {dnToday, "今天"}, {dnDays, ""}, {6, "1天"}, {12, "7天"}, {255, "250天"}, {256, "251天"}, {dnDays + 3000, "3000天"},
                 {dnDays + 2932896, "2932896天"}, {-1, ""}});
    ExpectTexts("GetRemindTypeStr", [](int v) { return T::GetRemindTypeStr(TRemindType(v)); },
                {{rdtNone, ""}, {rdtTime, "定时提醒"}, {rdtDay, "每天提醒"}, {rdtWeek, "每周提醒"},
                 {rdtMonth, "每月提醒"}, {rdtYear, "每年提醒"}, {6, ""}});
    ExpectTexts("GetDreamStatusStr", [](int v) { return T::GetDreamStatusStr(v); },
                {{1, "奋斗中"}, {5, "梦想达成"}, {0, "未开始"}, {2, "未开始"}, {6, "未开始"}});
    ExpectTexts("GetStarTypeStr", [](int v) { return T::GetStarTypeStr(TStarType(v)); },
                {{srNone, "无"}, {srStar1, "一星级"}, {srStar2, "二星级"}, {srStar3, "三星级"}, {srStar4, "四星级"},
                 {srStar5, "五星级"}, {6, ""}, {-1, ""}});
    ExpectTexts("GetRecycleDataTypeStr", [](int v) { return T::GetRecycleDataTypeStr(TRecycleDataType(v)); },
                {{cdtTask, "事务"}, {cdtDream, "梦想板"}, {cdtRemind, "提醒"}, {cdtContactCategory, "人脉类别"},
                 {cdtContact, "人脉"}, {cdtKnowledge, "知识管理"}, {cdtDiary, "日记"}, {cdtAttachment, "附件"},
                 {8, ""}, {-1, ""}});
}

TEST_F(DataDefineTextsTest, CalendarSettingCaptions)
{
    // The values 0 to 5 run in the same order as the items the unit combo filler adds, so a combo
    // index and its unit number agree.
    ExpectTexts("GetTimeGridUnitCaption", [](int v) { return GetTimeGridUnitCaption(v); },
                {{0, "小时"}, {1, "天"}, {2, "周"}, {3, "月"}, {4, "季度"}, {5, "年"}, {6, ""}, {-1, ""}});
    ExpectTexts("GetCalendarTimeScaleCaption", [](int v) { return GetCalendarTimeScaleCaption(TCalendarTimeScale(v)); },
                {{cts60, "60 分钟"}, {cts30, "30 分钟"}, {cts15, "15 分钟"}, {cts10, "10 分钟"}, {cts6, "6 分钟"},
                 {cts5, "5 分钟"}, {6, ""}, {-1, ""}});
    // Value 0 means the system setting, which shifts the weekdays by one: 1 is Sunday and 7 is
    // Saturday.
    ExpectTexts("GetWeekStartCaption", [](int v) { return GetWeekStartCaption(v); },
                {{0, "使用系统配置"}, {1, "星期天"}, {2, "星期一"}, {3, "星期二"}, {4, "星期三"}, {5, "星期四"},
                 {6, "星期五"}, {7, "星期六"}, {8, ""}, {-1, ""}});
}

TEST_F(DataDefineTextsTest, TextsFollowTheRepository)
{
    // With the Chinese texts cleared the same functions answer in English, so they must look the
    // text up at each call and not keep one from before.
    cxClearResourceStrings();
    EXPECT_EQ(TLanguageCtrDataDefine::GetGTDTypeStr(gtdFolder), QStringLiteral("Folder"));
    EXPECT_EQ(TLanguageCtrDataDefine::GetDelineStr(12), QStringLiteral("7 Days"));
    EXPECT_EQ(GetCalendarTimeScaleCaption(cts15), QStringLiteral("15 Minutes"));
    SetChineseTexts();
    EXPECT_EQ(TLanguageCtrDataDefine::GetGTDTypeStr(gtdFolder), QStringLiteral("文件夹"));
}

TEST_F(DataDefineTextsTest, ComboFillers)
{
    const QStringList scales{"60 分钟", "30 分钟", "15 分钟", "10 分钟", "6 分钟", "5 分钟"};
    const QStringList units{"小时", "天", "周", "月", "季度", "年"};

    // The item already in the list shows whether a filler clears it: it has to stay in front of
    // the added captions.
    QStringList items{"kept"};
    TBaseFunc::InitializeCalendarTimeScaleCaption(items); // appends, no clearing
    EXPECT_EQ(items, QStringList{"kept"} + scales);

    items = {"kept"};
    TBaseFunc::InitializeTimeGridMajorUnitCaption(items);
    EXPECT_EQ(items, QStringList{"kept"} + units);

    // Count is how many units, from hours upwards, may stand below a major unit. The major unit
    // itself is included, so 1 (days) leaves hours and days. A major unit past the end, 9, gives
    // all six, and -1 gives none.
    const struct {
        int MajorUnit;
        qsizetype Count;
    } minor[] = {{1, 2}, {0, 1}, {5, 6}, {9, 6}, {-1, 0}};
    for (const auto& c : minor) {
        // Unlike the two fillers above, this one replaces the items, so the old ones must be gone
        // even when nothing is added, as for -1.
        items = {"old", "items"};
        TBaseFunc::InitializeTimeGridMinorUnitCaption(items, c.MajorUnit);
        EXPECT_EQ(items, units.first(c.Count)) << "major unit " << c.MajorUnit;
    }
}

// The whole word has to match, with ASCII case ignored. Nothing is trimmed, so a blank before or
// after the word gives 0, as do longer words and full-width letters.
TEST(BaseFuncWords, GetSex)
{
    const struct {
        const char* Text;
        int Code;
    } cases[] = {
        {"男", 1}, {"man", 1}, {"Man", 1}, {"MAN", 1}, {"女", 2}, {"woman", 2}, {"WoMan", 2},
        {" 男", 0}, {"man ", 0}, {"", 0}, {"male", 0}, {"男性", 0}, {"ｍａｎ", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TBaseFunc::GetSex(QString::fromUtf8(c.Text)), c.Code) << c.Text;
}

// Unlike GetSex, blanks, tabs and line ends around the word are ignored, so "\t3\r\n" gives 3. A
// blank inside it, as in "三 星", or an extra letter, as in "Three-stars", still gives 0.
TEST(BaseFuncWords, GetStar)
{
    const struct {
        const char* Text;
        int Code;
    } cases[] = {
        {"One-star", 1}, {"one star", 1}, {"ONE", 1}, {"1", 1}, {"一", 1}, {"一星", 1}, {"一星级", 1},
        {"Two-Star", 2}, {"二星级", 2}, {"Three", 3}, {"three", 3}, {" 三星级 ", 3}, {"\t3\r\n", 3},
        {"Four Star", 4}, {"四", 4}, {"Five-star", 5}, {"5", 5}, {"五星", 5},
        {"six", 0}, {"6", 0}, {"", 0}, {"   ", 0}, {"三 星", 0}, {"Three-stars", 0}, {"零", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TBaseFunc::GetStar(QString::fromUtf8(c.Text)), c.Code) << c.Text;
}
