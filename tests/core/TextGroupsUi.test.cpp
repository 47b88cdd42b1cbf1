// The window texts (LanguageCtr_Form) and the menu and navigation texts
// (LanguageCtr_Menu): their English defaults, Chinese texts and counts.
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Menu.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/TextGroups.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Checks two groups of interface texts against wording written out in the tests. The fixture
// empties the table of entered texts first, so a load gives the built-in English default. A test
// then calls a group's own SetChineseTexts and loads the same records again to see the Chinese.
// Because that table is shared by the whole process, the order is fixed: clear, read English,
// switch, read Chinese, and put the started state back at the end. A fixed table of quoted samples
// checks exact wording, while a walk over each group's Texts() checks that its entries are
// complete and unique.
struct TQuoted {
    const TResStringRec& Text;
    const char* Identifier;
    const char* English;
    const char* Chinese;
};

// Clearing before each test matters because the previous TearDown has just entered the Chinese
// texts; without it the English checks would read Chinese. TearDown names the global
// SetChineseTexts, which is not the function of the same name inside a group's namespace.
class TextGroupsUiTest : public ::testing::Test {
protected:
    void SetUp() override { cxClearResourceStrings(); }
    // Later tests of the binary expect the program's state after start.
    void TearDown() override { ::SetChineseTexts(); }
};

} // namespace

TEST_F(TextGroupsUiTest, QuotedTextsAreVerbatim)
{
    using namespace LanguageCtr_Form;
    using namespace LanguageCtr_Menu;
    // Hour, Minute, Day, Month and Project carry their namespace because both namespaces are
    // opened above and a bare name could be ambiguous or mean another record. The rows refer to
    // the real records, so the loads below work on the program's own objects and not on copies.
    const TQuoted quoted[] = {
        {sdxFormRecordCount, "sdxFormRecordCount", "Record Count", "记录数"},
        {sdxFormOK, "sdxFormOK", "OK", "确定"},
        {LanguageCtr_Form::Hour, "Hour", "Hour", "小时"},
        {LanguageCtr_Form::Minute, "Minute", "Minute", "分"},
        {LanguageCtr_Form::Day, "Day", "Day", "天"},
        {LanguageCtr_Form::Month, "Month", "Month", "月"},
        {sdxFormMainHide, "sdxFormMainHide", "Minimize to tray, not exit the program", "最小化到托盘区，不退出程序"},
        {sdxFormRegisterHotKeyFailure, "sdxFormRegisterHotKeyFailure", "Hotkey [%s] failed to register", "热键[%s]注册失败"},
        {sdxFormSun, "sdxFormSun", "Sunday", "星期天"},
        {sdxFormLast, "sdxFormLast", "Last", "最后一个"},
        {sdxFormContactCategory, "sdxFormContactCategory", "Contact Category", "人脉类别"},
        {sdxForm6Minutes, "sdxForm6Minutes", "6 Minutes", "6 分钟"},
        {sdxFormHearthHour, "sdxFormHearthHour", "You have continuous use of computer %d hours", "你已经连续使用电脑 %d 小时"},
        {sdxFormHearthMinute, "sdxFormHearthMinute", " %d minute", " %d 分钟"},
        {sdxFormHearthHint, "sdxFormHearthHint",
         ", Five minutes away from your computer, take a deep breath about 10 times the activities of the body.",
         "，离开电脑五分钟，深呼吸10次活动一下身体。"},
        {sdxDaymark, "sdxDaymark", "Daymark", "Daymark时间管理"},
        {sdxFormContact, "sdxFormContact", "Contact", "联系人"},
        {sdxFormProjectContact, "sdxFormProjectContact", "Project Stakeholders", "项目干系人"},
        {sdxFormLanguageGB2312, "sdxFormLanguageGB2312", "简体中文", "简体中文"},
        {sdxFormDeline, "sdxFormDeline", "Deline", "截止天数"},
        {sdxFormMainPhone, "sdxFormMainPhone", "Standby Phone", "备用电话"},
        {sdxFormUser6, "sdxFormUser6", "Custom Field 6", "自定义字段6"},
        {sdxFormInputSubject, "sdxFormInputSubject", "Please input subject", "请输入主题"},
        {sdxFormMusicFile, "sdxFormMusicFile", "Music File(*.wma;*.wav)|*.wma;*.wav", "音乐文件(*.wma;*.wav)|*.wma;*.wav"},
        {TomatoClock, "Tomato Clock", "Tomato Clock", "番茄钟"},
        {DiaryDate, "Diary Date", "Diary Date", "日记日期"},
        {sdxMenuSkinOffice2003Style, "sdxMenuSkinOffice2003Style", "OFFICE 2003 Style", "Office 2003风格"},
        {sdxMenuSkinOffice2007Style, "sdxMenuSkinOffice2007Style", "OFFICE 2007 Style", "Office 2007"},
        {sdxMenuSkinOffice2010Style, "sdxMenuSkinOffice2010Style", "OFFICE 2010 Style", "Office 2010"},
        {sdxMenuSkinDarkSide, "sdxMenuSkinDarkSide", "DarkSide", "黑色炫酷"},
        {LanguageCtr_Menu::Project, "Project", "Project", "项目"},
        {sdxMenuProject, "sdxMenuProject", "Project", "项目"},
        {sdxTask, "sdxTask", "Task", "工作任务"},
        {sdxTaskDelegation, "sdxTaskDelegation", "Task", "任务"},
        {sdxConnectList, "sdxConnectList", "Connect Record", "联系记录"},
        {sdxMenuFullCollapse, "sdxMenuFullCollapse", "Full Collapse", "全部折叠"},
        {sdxMenuTimeGridView, "sdxMenuTimeGridView", "Time Grid", "时间线"},
        {sdxMenuAutoUpdate, "sdxMenuAutoUpdate", "Check For Update", "自动升级"},
        {SuccessfulInformation, "Successful Information", "Successful Information", "成功资讯"},
        {DeleteAll, "Delete All", "Delete All", "全部删除"},
        {sdxMenuMonthView, "sdxMenuMonthView", "Month", "月"},
    };
    for (const auto& q : quoted) {
        // Compares characters, not pointers. The identifier need not match the C++ name:
        // TomatoClock carries "Tomato Clock", with a space.
        EXPECT_STREQ(q.Text.Identifier, q.Identifier);
        EXPECT_EQ(LoadResString(q.Text), QString::fromUtf8(q.English)) << q.Identifier;
    }
    // Both calls need their qualifier for the same reason as the names in the table. They come
    // after the English loop, since from here on a load gives the entered Chinese text in place of
    // the default.
    LanguageCtr_Form::SetChineseTexts();
    LanguageCtr_Menu::SetChineseTexts();
    // The same rows are loaded a second time, which shows that a text is looked up at the moment
    // of the call: sdxFormSun gave "Sunday" above and gives "星期天" here.
    for (const auto& q : quoted)
        EXPECT_EQ(LoadResString(q.Text), QString::fromUtf8(q.Chinese)) << q.Identifier;
    // Same identifier word in another group, another text.
    LanguageCtr_Public::SetChineseTexts();
    // LanguageCtr_Form::Minute reads "分" in the table above, so a mix-up between the two groups'
    // minute texts would show here.
    EXPECT_EQ(LoadResString(LanguageCtr_Public::sdxMinute), QStringLiteral("分钟"));
}

TEST_F(TextGroupsUiTest, EveryTextIsEnteredWithAChineseText)
{
    // Each row pairs a group's list with that group's own setter. Form is checked before Menu's
    // setter has run, so a Form text that depended on Menu's setter would fail.
    const struct {
        const char* Name;
        std::span<const TResStringRec* const> Texts;
        void (*SetChinese)();
        qsizetype Count;
    } groups[] = {
        {"LanguageCtr_Form", LanguageCtr_Form::Texts(), LanguageCtr_Form::SetChineseTexts, 604},
        {"LanguageCtr_Menu", LanguageCtr_Menu::Texts(), LanguageCtr_Menu::SetChineseTexts, 141},
    };
    for (const auto& group : groups) {
        EXPECT_EQ(qsizetype(group.Texts.size()), group.Count) << group.Name;
        group.SetChinese();
        // A new set for each group: an identifier must be unique within its group but may appear
        // in both. QByteArray compares content, so two separate literals with the same letters
        // count as a repeat.
        QSet<QByteArray> identifiers;
        for (const TResStringRec* text : group.Texts) {
            EXPECT_FALSE(identifiers.contains(text->Identifier)) << group.Name << " repeats " << text->Identifier;
            identifiers.insert(text->Identifier);
            // The next check alone would not notice a forgotten Chinese text, because
            // LoadResString falls back to the English default, which is not empty either.
            EXPECT_TRUE(cxHasResourceString(*text)) << text->Identifier;
            EXPECT_FALSE(LoadResString(*text).isEmpty()) << text->Identifier;
            EXPECT_FALSE(ResStringDefault(*text).isEmpty()) << text->Identifier;
        }
    }
}

TEST_F(TextGroupsUiTest, CustomerProfileCaptionsAreAListOf66Lines)
{
    const auto& titles = LanguageCtr_Form::sdxFormMk66DefaultTitle;
    const QStringList english = LoadResStringList(titles);
    // Stops the test on a wrong size, because at(57) below is only valid in a list of at least 58
    // lines. Indexes start at 0, so 57 is the 58th caption.
    ASSERT_EQ(english.size(), 66);
    EXPECT_EQ(english.first(), QStringLiteral("Place of residence had"));
    EXPECT_EQ(english.at(57), QStringLiteral("Its core required / major required"));
    EXPECT_EQ(english.last(), QStringLiteral("Custom Field 6"));
    LanguageCtr_Form::SetChineseTexts();
    // The list has to be loaded again: the one in english was split from the text in force at that
    // time and does not follow the switch.
    const QStringList chinese = LoadResStringList(titles);
    ASSERT_EQ(chinese.size(), 66);
    EXPECT_EQ(chinese.first(), QStringLiteral("曾居住地"));
    EXPECT_EQ(chinese.at(52), QStringLiteral("客户对自己公司的态度"));
    EXPECT_EQ(chinese.last(), QStringLiteral("自定义字段6"));
}
