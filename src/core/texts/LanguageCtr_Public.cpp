/*
 * Defines the texts shared across the program: box titles, questions, states, time ranges and the
 * default entries of choice lists. A record holds its identifier and its English words, while the
 * Chinese words stand in a table of their own that points back at the records. Texts() exposes the
 * address list and SetChineseTexts() passes on the translation table, so both work from the same
 * definitions. The two languages must agree in their placeholders, since a caller formats
 * whichever text it gets with the same arguments. Lists are single strings with a line break
 * between the entries.
 */
#include "core/texts/LanguageCtr_Public.h"

namespace LanguageCtr_Public {

// The first string repeats the identifier letter for letter, including spellings such as Comfirm
// and Paus. Change both together, along with the rows in the two tables below.
const TResStringRec sdxInformationBoxTitle{"sdxInformationBoxTitle", "Information"};
const TResStringRec sdxConfirmBoxTitle{"sdxConfirmBoxTitle", "Confirm"};
const TResStringRec sdxErrorBoxTitle{"sdxErrorBoxTitle", "Error"};
const TResStringRec sdxComfirmSave{"sdxComfirmSave", "Do you want save changes"};
const TResStringRec sdxComfirmDelete{"sdxComfirmDelete", "Whether to delete the selected"};
// Needs one argument for %s, the thing that was refused. The Chinese text starts with the
// placeholder too, so the argument fits either language.
const TResStringRec sdxPictureRefused{"sdxPictureRefused", "%s is not a picture that can be shown, or it is too large"};
// The count goes in through %d and must be an integer, unlike the counts of the next two texts,
// which use %s. The Chinese text also has %d; changing the kind in one language only would break
// the call in the other.
const TResStringRec sdxComfirmPurgeRecycle{"sdxComfirmPurgeRecycle", "%d records will be deleted for good and cannot be restored. Continue?"};
// Takes three counts as text, in the order selected, below, total. With 2 selected records and 5
// under them the arguments are 2, 5 and 7, and the last is the sum of the first two. The Chinese
// sentence keeps this order, which matters because the placeholders carry no numbers of their own.
const TResStringRec sdxComfirmDeleteBelow{"sdxComfirmDeleteBelow", "Delete the %s selected records? The %s records under them go with them, %s in all."};
// The same three arguments as in sdxComfirmDeleteBelow, but the middle count covers only the open
// records below. With 2 selected and 5 below, of which 1 is already completed, the arguments are
// 2, 4 and 6.
const TResStringRec sdxComfirmCompleteBelow{"sdxComfirmCompleteBelow", "Complete the %s selected records? The %s open records under them are completed with them, %s in all."};
const TResStringRec sdxProjectTypeSequence{"sdxProjectTypeSequence", "Sequence"};
const TResStringRec sdxProjectTypeParallel{"sdxProjectTypeParallel", "Parallel"};
const TResStringRec sdxProjectTypeSingle{"sdxProjectTypeSingle", "Single"};
const TResStringRec sdxNone{"sdxNone", "None"};
// The four texts cover the combinations of important and urgent, with Import and Pressing in the
// identifier, each negated by a Not in front of it. So sdxDegreeLevelNotImportPressing is the
// urgent but unimportant case, although its text names the urgency first.
const TResStringRec sdxDegreeLevelImportPressing{"sdxDegreeLevelImportPressing", "Important and urgent"};
const TResStringRec sdxDegreeLevelImportNotPressing{"sdxDegreeLevelImportNotPressing", "Important but not urgent"};
const TResStringRec sdxDegreeLevelNotImportPressing{"sdxDegreeLevelNotImportPressing", "Urgent but not important"};
const TResStringRec sdxDegreeLevelNotImportNotPressing{"sdxDegreeLevelNotImportNotPressing", "Neither important nor urgent"};
const TResStringRec sdxStatusNoBegin{"sdxStatusNoBegin", "Not started"};
const TResStringRec sdxStatusDoing{"sdxStatusDoing", "In progress"};
const TResStringRec sdxStatusPaus{"sdxStatusPaus", "Pause"};
const TResStringRec sdxStatusWaitFor{"sdxStatusWaitFor", "Wait others"};
// The word "Completed" also belongs to sdxDeadLineComplete and sdxReviewCompleted. Code that has
// only the shown word cannot tell the three apart, so keep the record or the state itself and not
// its text.
const TResStringRec sdxStatusComplete{"sdxStatusComplete", "Completed"};
const TResStringRec sdxStatusGiveUp{"sdxStatusGiveUp", "Abolish"};
const TResStringRec sdxTimeRemind{"sdxTimeRemind", "Time Remind"};
const TResStringRec sdxDayRemind{"sdxDayRemind", "Day Remind"};
const TResStringRec sdxWeekRemind{"sdxWeekRemind", "Week Remind"};
const TResStringRec sdxMonthRemind{"sdxMonthRemind", "Month Remind"};
const TResStringRec sdxYearRemind{"sdxYearRemind", "Year Remind"};
// The deadline texts are whole phrases for the special cases, and only sdxDeadLineDay takes a
// number.
const TResStringRec sdxDeadLineNo{"sdxDeadLineNo", "No End DateTime"};
const TResStringRec sdxDeadLineComplete{"sdxDeadLineComplete", "Completed"};
const TResStringRec sdxDeadLineExpire{"sdxDeadLineExpire", "Expired"};
const TResStringRec sdxDeadLineToday{"sdxDeadLineToday", "Today"};
// The integer replaces %d and the unit is part of the text: 3 gives "3 Days" in English and "3天"
// in Chinese. Do not append sdxDay to it.
const TResStringRec sdxDeadLineDay{"sdxDeadLineDay", "%d Days"};
// These states are separate from the sdxStatus texts even where the words meet: in Chinese this
// one and sdxStatusNoBegin read the same, while their English words differ. A translated word is
// therefore no key to a record.
const TResStringRec sdxDreamStatusNone{"sdxDreamStatusNone", "No Beginning"};
const TResStringRec sdxDreamStatusActive{"sdxDreamStatusActive", "Doing"};
const TResStringRec sdxDreamStatusCompleted{"sdxDreamStatusCompleted", "Come True"};
// Bare unit names without a placeholder, so a caller adds the number itself. sdxYear completes the
// series but is defined much further down, after the review ranges.
const TResStringRec sdxMinute{"sdxMinute", "Minute"};
const TResStringRec sdxHour{"sdxHour", "Hour"};
const TResStringRec sdxDay{"sdxDay", "Day"};
const TResStringRec sdxWeek{"sdxWeek", "Week"};
const TResStringRec sdxMonth{"sdxMonth", "Month"};
const TResStringRec sdxQuarter{"sdxQuarter", "Quarter"};
// Repetition phrases, not units: "Every Day" against the plain "Day" of sdxDay. The Chinese texts
// keep the same difference.
const TResStringRec sdxACDay{"sdxACDay", "Every Day"};
const TResStringRec sdxACWeek{"sdxACWeek", "Every Week"};
const TResStringRec sdxACMonth{"sdxACMonth", "Every Month"};
const TResStringRec sdxACYear{"sdxACYear", "Every Year"};
const TResStringRec sdxFormDefaultMan{"sdxFormDefaultMan", "Man"};
const TResStringRec sdxFormDefaultWoman{"sdxFormDefaultWoman", "Woman"};
// Only the first four star texts are neighbours; sdxFormStar5 follows eight unrelated records
// later, here and in both tables. Counting on from sdxFormStar1 in AllTexts, an offset of 3 gives
// sdxFormStar4, but an offset of 4 gives sdxFormExcelFile, and sdxFormStar5 is at offset 12.
// Choose the record by name, not by arithmetic on its position.
const TResStringRec sdxFormStar1{"sdxFormStar1", "One-star"};
const TResStringRec sdxFormStar2{"sdxFormStar2", "Two-star"};
const TResStringRec sdxFormStar3{"sdxFormStar3", "Three-star"};
const TResStringRec sdxFormStar4{"sdxFormStar4", "Four-star"};
// The file kinds are descriptions only. They hold no extension or wildcard, so a caller that needs
// a file filter has to supply that part.
const TResStringRec sdxFormExcelFile{"sdxFormExcelFile", "Excel File"};
const TResStringRec sdxFormHTMLFile{"sdxFormHTMLFile", "HTML File"};
const TResStringRec sdxFormTxtFile{"sdxFormTxtFile", "Text File"};
const TResStringRec sdxFormBackupDataFile{"sdxFormBackupDataFile", "Backup Data File"};
const TResStringRec sdxFormNotFind{"sdxFormNotFind", "No match was found"};
// Unlike sdxFormNotFind, which only reports, this text asks whether to search again from the
// beginning, so it needs a prompt that can return an answer.
const TResStringRec sdxFormNotFindReFind{"sdxFormNotFindReFind", "No match was found, whether from the beginning to find"};
const TResStringRec sdxFormInputFind{"sdxFormInputFind", "Please enter the search text"};
const TResStringRec sdxSelectDirectory{"sdxSelectDirectory", "Select Path"};
const TResStringRec sdxFormStar5{"sdxFormStar5", "Five-star"};
const TResStringRec sdxFormNotDelete{"sdxFormNotDelete", "Can not delete"};
const TResStringRec sdxFormGtdEditingClose{"sdxFormGtdEditingClose", "The record is being edited, please close its editor window first"};
const TResStringRec sdxFormFind{"sdxFormFind", "Find"};
const TResStringRec sdxFormOutLookSyncProject{"sdxFormOutLookSyncProject", "OutLook Sync Project"};
const TResStringRec sdxFormGoogleSyncProject{"sdxFormGoogleSyncProject", "Google Sync Project"};
const TResStringRec sdxReviewActivities{"sdxReviewActivities", "Activities"};
const TResStringRec sdxReviewCompleted{"sdxReviewCompleted", "Completed"};
// The review ranges have records of their own even where sdxToday, sdxThisWeek, sdxThisMonth and
// sdxThisYear show the same words. Rewording one of a pair does not change the other.
const TResStringRec sdxReviewToday{"sdxReviewToday", "Today"};
const TResStringRec sdxReviewYesterday{"sdxReviewYesterday", "Yesterday"};
const TResStringRec sdxReviewTomorrow{"sdxReviewTomorrow", "Tomorrow"};
const TResStringRec sdxReviewAfter7Days{"sdxReviewAfter7Days", "Next 7 Days"};
const TResStringRec sdxReviewWeek{"sdxReviewWeek", "This Week"};
const TResStringRec sdxReviewLastWeek{"sdxReviewLastWeek", "Last Week"};
const TResStringRec sdxReviewMonth{"sdxReviewMonth", "This Month"};
const TResStringRec sdxReviewLastMonth{"sdxReviewLastMonth", "Last Month"};
// The quarters are four fixed names, whereas sdxQuarter is only the unit. None of them holds a
// year.
const TResStringRec sdxReviewFirstQuarter{"sdxReviewFirstQuarter", "First Quarter"};
const TResStringRec sdxReviewSecondQuarter{"sdxReviewSecondQuarter", "Second Quarter"};
const TResStringRec sdxReviewThirdQuarter{"sdxReviewThirdQuarter", "Third Quarter"};
const TResStringRec sdxReviewFourthQuarter{"sdxReviewFourthQuarter", "Fourth Quarter"};
const TResStringRec sdxReviewYear{"sdxReviewYear", "This Year"};
const TResStringRec sdxReviewSpeTime{"sdxReviewSpeTime", "Custom Time Range"};
const TResStringRec sdxReviewAll{"sdxReviewAll", "All"};
const TResStringRec sdxReviewCalendarTimeRound{"sdxReviewCalendarTimeRound", "Calendar Time Range"};
const TResStringRec sdxYear{"sdxYear", "Year"};
const TResStringRec sdxToday{"sdxToday", "Today"};
const TResStringRec sdxThisWeek{"sdxThisWeek", "This Week"};
const TResStringRec sdxThisMonth{"sdxThisMonth", "This Month"};
const TResStringRec sdxThisYear{"sdxThisYear", "This Year"};
const TResStringRec sdxAYearAgo{"sdxAYearAgo", "A Year Ago"};
// A default list in one string: \r\n stands between the entries and not after the last, so these 6
// departments have 5 breaks. A trailing break could show up as an empty entry when the string is
// split. The Chinese list has the same 6 entries in the same order.
const TResStringRec sdxFormDefaultDepartment{"sdxFormDefaultDepartment", "Purchasing Department\r\nSales Department\r\nDevelopment Department\r\nService Department\r\nManagement Department\r\nManufacturing Department"};
const TResStringRec sdxFormDefaultHeadShip{"sdxFormDefaultHeadShip", "Chairman\r\nGeneral Manager\r\nDepartment Manager\r\nSupervisor\r\nEngineer\r\nStaff"};
const TResStringRec sdxFormDefaultDegree{"sdxFormDefaultDegree", "Doctor\r\nMaster\r\nBachelor\r\nJunior College\r\nSecondary School\r\nHigh School\r\nOther"};
const TResStringRec sdxFormDefaultTechnicalPost{"sdxFormDefaultTechnicalPost", "Senior Engineer\r\nEngineer\r\nAssistant Engineer\r\nTechnician\r\nProfessor\r\nAssociate Professor\r\nLecturer\r\nSenior Accountant\r\nAccountant"};
const TResStringRec sdxFormDefaultCertificateName{"sdxFormDefaultCertificateName", "ID Card\r\nPassport"};
// Twelve animals in the order of the cycle, Rat first, and the Chinese list runs in parallel. Keep
// the order in both if an entry is edited, so that a position means the same animal in either
// language.
const TResStringRec sdxFormDefaultShengXiao{"sdxFormDefaultShengXiao", "Rat\r\nOx\r\nTiger\r\nRabbit\r\nDragon\r\nSnake\r\nHorse\r\nGoat\r\nMonkey\r\nRooster\r\nDog\r\nPig"};
// Twelve signs from Aries to Pisces, again line for line the same in Chinese.
const TResStringRec sdxFormDefaultConstellation{"sdxFormDefaultConstellation", "Aries\r\nTaurus\r\nGemini\r\nCancer\r\nLeo\r\nVirgo\r\nLibra\r\nScorpio\r\nSagittarius\r\nCapricorn\r\nAquarius\r\nPisces"};
const TResStringRec sdxDefaultEnvironments{"sdxDefaultEnvironments", "Office\r\nHome\r\nComputer\r\nPhone\r\nOut"};
const TResStringRec sdxDefaultEnergys{"sdxDefaultEnergys", "Relax\r\nFocus\r\nNormal\r\nConcentrate"};
// Ten tags, matched line by line in Chinese. The words themselves differ by language, so a tag
// stored as text under one language will not equal its counterpart under the other.
const TResStringRec sdxDefaultLabelTags{"sdxDefaultLabelTags", "Work\r\nPersonal\r\nFamily\r\nStudy\r\nHealth\r\nFinance\r\nFriends\r\nTravel\r\nShopping\r\nHobby"};
const TResStringRec sdxFormDefaultPolitics{"sdxFormDefaultPolitics", ""};
const TResStringRec sdxFormDefaultContactLabel{"sdxFormDefaultContactLabel", "VIP\r\nStrategy\r\nPhone"};
// This record stands in neither table below: Texts() does not list it and SetChineseTexts() enters
// nothing for it. It can still be read by name.
const TResStringRec sdxFormDefaultBloodType{"sdxFormDefaultBloodType", "A\r\nB\r\nO\r\nAB"};

namespace {

// Lists 102 of the 103 records above, all but sdxFormDefaultBloodType. The entries are addresses,
// so the table repeats no words and an edited English text needs no change here. A record left out
// still compiles and can be used by name, but code that walks Texts() will not meet it.
const TResStringRec* const AllTexts[] = {
    &sdxInformationBoxTitle,
    &sdxConfirmBoxTitle,
    &sdxErrorBoxTitle,
    &sdxComfirmSave,
    &sdxComfirmDelete,
    &sdxComfirmPurgeRecycle,
    &sdxComfirmDeleteBelow,
    &sdxComfirmCompleteBelow,
    &sdxPictureRefused,
    &sdxProjectTypeSequence,
    &sdxProjectTypeParallel,
    &sdxProjectTypeSingle,
    &sdxNone,
    &sdxDegreeLevelImportPressing,
    &sdxDegreeLevelImportNotPressing,
    &sdxDegreeLevelNotImportPressing,
    &sdxDegreeLevelNotImportNotPressing,
    &sdxStatusNoBegin,
    &sdxStatusDoing,
    &sdxStatusPaus,
    &sdxStatusWaitFor,
    &sdxStatusComplete,
    &sdxStatusGiveUp,
    &sdxTimeRemind,
    &sdxDayRemind,
    &sdxWeekRemind,
    &sdxMonthRemind,
    &sdxYearRemind,
    &sdxDeadLineNo,
    &sdxDeadLineComplete,
    &sdxDeadLineExpire,
    &sdxDeadLineToday,
    &sdxDeadLineDay,
    &sdxDreamStatusNone,
    &sdxDreamStatusActive,
    &sdxDreamStatusCompleted,
    &sdxMinute,
    &sdxHour,
    &sdxDay,
    &sdxWeek,
    &sdxMonth,
    &sdxQuarter,
    &sdxACDay,
    &sdxACWeek,
    &sdxACMonth,
    &sdxACYear,
    &sdxFormDefaultMan,
    &sdxFormDefaultWoman,
    &sdxFormStar1,
    &sdxFormStar2,
    &sdxFormStar3,
    &sdxFormStar4,
    &sdxFormExcelFile,
    &sdxFormHTMLFile,
    &sdxFormTxtFile,
    &sdxFormBackupDataFile,
    &sdxFormNotFind,
    &sdxFormNotFindReFind,
    &sdxFormInputFind,
    &sdxSelectDirectory,
    &sdxFormStar5,
    &sdxFormNotDelete,
    &sdxFormGtdEditingClose,
    &sdxFormFind,
    &sdxFormOutLookSyncProject,
    &sdxFormGoogleSyncProject,
    &sdxReviewActivities,
    &sdxReviewCompleted,
    &sdxReviewToday,
    &sdxReviewYesterday,
    &sdxReviewTomorrow,
    &sdxReviewAfter7Days,
    &sdxReviewWeek,
    &sdxReviewLastWeek,
    &sdxReviewMonth,
    &sdxReviewLastMonth,
    &sdxReviewFirstQuarter,
    &sdxReviewSecondQuarter,
    &sdxReviewThirdQuarter,
    &sdxReviewFourthQuarter,
    &sdxReviewYear,
    &sdxReviewSpeTime,
    &sdxReviewAll,
    &sdxReviewCalendarTimeRound,
    &sdxYear,
    &sdxToday,
    &sdxThisWeek,
    &sdxThisMonth,
    &sdxThisYear,
    &sdxAYearAgo,
    &sdxFormDefaultDepartment,
    &sdxFormDefaultHeadShip,
    &sdxFormDefaultDegree,
    &sdxFormDefaultTechnicalPost,
    &sdxFormDefaultCertificateName,
    &sdxFormDefaultShengXiao,
    &sdxFormDefaultConstellation,
    &sdxDefaultEnvironments,
    &sdxDefaultEnergys,
    &sdxDefaultLabelTags,
    &sdxFormDefaultPolitics,
    &sdxFormDefaultContactLabel,
};

// Pairs the same 102 records with their Chinese words. Each row names its record, so moving a row
// cannot attach a translation to the wrong text. When a row is edited, keep the number, kind and
// order of the placeholders and the \r\n breaks of lists, because callers treat both languages
// alike.
const TChineseText ChineseTexts[] = {
    {&sdxInformationBoxTitle, "提示"},
    {&sdxConfirmBoxTitle, "确认"},
    {&sdxErrorBoxTitle, "错误"},
    {&sdxComfirmSave, "是否保存修改"},
    {&sdxComfirmDelete, "是否删除选中信息"},
    {&sdxPictureRefused, "%s 不是可以显示的图片，或者图片过大"},
    {&sdxComfirmPurgeRecycle, "%d 条记录将被永久删除，且无法还原，是否继续？"},
    {&sdxComfirmDeleteBelow, "是否删除选中的 %s 条信息？其下的 %s 条信息将一同删除，共 %s 条。"},
    {&sdxComfirmCompleteBelow, "是否完成选中的 %s 条信息？其下未完成的 %s 条信息将一同完成，共 %s 条。"},
    {&sdxProjectTypeSequence, "串行"},
    {&sdxProjectTypeParallel, "并行"},
    {&sdxProjectTypeSingle, "单个动作"},
    {&sdxNone, "无"},
    {&sdxDegreeLevelImportPressing, "重要且紧急"},
    {&sdxDegreeLevelImportNotPressing, "重要不紧急"},
    {&sdxDegreeLevelNotImportPressing, "紧急不重要"},
    {&sdxDegreeLevelNotImportNotPressing, "不紧急不重要"},
    {&sdxStatusNoBegin, "未开始"},
    {&sdxStatusDoing, "进行中"},
    {&sdxStatusPaus, "暂停"},
    {&sdxStatusWaitFor, "等待别人"},
    {&sdxStatusComplete, "已完成"},
    {&sdxStatusGiveUp, "取消"},
    {&sdxTimeRemind, "定时提醒"},
    {&sdxDayRemind, "每天提醒"},
    {&sdxWeekRemind, "每周提醒"},
    {&sdxMonthRemind, "每月提醒"},
    {&sdxYearRemind, "每年提醒"},
    {&sdxDeadLineNo, "无截止日期"},
    {&sdxDeadLineComplete, "已完成"},
    {&sdxDeadLineExpire, "已过期"},
    {&sdxDeadLineToday, "今天"},
    {&sdxDeadLineDay, "%d天"},
    {&sdxDreamStatusNone, "未开始"},
    {&sdxDreamStatusActive, "奋斗中"},
    {&sdxDreamStatusCompleted, "梦想达成"},
    {&sdxMinute, "分钟"},
    {&sdxHour, "小时"},
    {&sdxDay, "天"},
    {&sdxWeek, "周"},
    {&sdxMonth, "月"},
    {&sdxQuarter, "季度"},
    {&sdxACDay, "每天"},
    {&sdxACWeek, "每周"},
    {&sdxACMonth, "每月"},
    {&sdxACYear, "每年"},
    {&sdxFormDefaultMan, "男"},
    {&sdxFormDefaultWoman, "女"},
    {&sdxFormStar1, "一星级"},
    {&sdxFormStar2, "二星级"},
    {&sdxFormStar3, "三星级"},
    {&sdxFormStar4, "四星级"},
    {&sdxFormExcelFile, "Excel文件"},
    {&sdxFormHTMLFile, "网页文件"},
    {&sdxFormTxtFile, "文本文件"},
    {&sdxFormBackupDataFile, "备份数据文件"},
    {&sdxFormNotFind, "未找到匹配项"},
    {&sdxFormNotFindReFind, "未找到匹配项，是否从头查找"},
    {&sdxFormInputFind, "请输入查找的文本"},
    {&sdxSelectDirectory, "选择路径"},
    {&sdxFormStar5, "五星级"},
    {&sdxFormNotDelete, "不能删除"},
    {&sdxFormGtdEditingClose, "记录正在编辑，请先关闭编辑窗口"},
    {&sdxFormFind, "查找"},
    {&sdxFormOutLookSyncProject, "OutLook同步项目"},
    {&sdxFormGoogleSyncProject, "Google同步项目"},
    {&sdxReviewActivities, "活动的"},
    {&sdxReviewCompleted, "已完成"},
    {&sdxReviewToday, "今天"},
    {&sdxReviewYesterday, "昨天"},
    {&sdxReviewTomorrow, "明天"},
    {&sdxReviewAfter7Days, "随后七天"},
    {&sdxReviewWeek, "本周"},
    {&sdxReviewLastWeek, "上周"},
    {&sdxReviewMonth, "本月"},
    {&sdxReviewLastMonth, "上月"},
    {&sdxReviewFirstQuarter, "第一季度"},
    {&sdxReviewSecondQuarter, "第二季度"},
    {&sdxReviewThirdQuarter, "第三季度"},
    {&sdxReviewFourthQuarter, "第四季度"},
    {&sdxReviewYear, "本年"},
    {&sdxReviewSpeTime, "自定义时间范围"},
    {&sdxReviewAll, "所有"},
    {&sdxReviewCalendarTimeRound, "日程时间范围"},
    {&sdxYear, "年"},
    {&sdxToday, "今天"},
    {&sdxThisWeek, "本周"},
    {&sdxThisMonth, "本月"},
    {&sdxThisYear, "本年"},
    {&sdxAYearAgo, "一年前"},
    {&sdxFormDefaultDepartment, "采购部\r\n销售部\r\n开发部\r\n服务部\r\n管理部\r\n制造部"},
    {&sdxFormDefaultHeadShip, "董事长\r\n总经理\r\n部门经理\r\n主管\r\n工程师\r\n普通职员"},
    {&sdxFormDefaultDegree, "博士\r\n硕士\r\n学士\r\n大专\r\n中专\r\n高中\r\n其它"},
    {&sdxFormDefaultTechnicalPost, "正高级工程师\r\n高级工程师\r\n工程师\r\n助理工程师\r\n技术员\r\n研究员\r\n副研究员\r\n助理研究员\r\n教授\r\n副教授\r\n讲师\r\n助教\r\n主任医师\r\n副主任医师\r\n主治医师\r\n医师\r\n高级会计师\r\n会计师\r\n会计员"},
    {&sdxFormDefaultCertificateName, "身份证\r\n护照"},
    {&sdxFormDefaultShengXiao, "鼠\r\n牛\r\n虎\r\n兔\r\n龙\r\n蛇\r\n马\r\n羊\r\n猴\r\n鸡\r\n狗\r\n猪"},
    {&sdxFormDefaultConstellation, "白羊座\r\n金牛座\r\n双子座\r\n巨蟹座\r\n狮子座\r\n处女座\r\n天枰座\r\n天蝎座\r\n射手座\r\n摩羯座\r\n水瓶座\r\n双鱼座"},
    {&sdxDefaultEnvironments, "办公室\r\n家里\r\n电脑\r\n电话\r\n外出"},
    {&sdxDefaultEnergys, "放松\r\n集中\r\n一般\r\n专注"},
    {&sdxDefaultLabelTags, "工作\r\n个人\r\n家庭\r\n学习\r\n健康\r\n财务\r\n朋友\r\n旅行\r\n购物\r\n业余爱好"},
    {&sdxFormDefaultPolitics, "无\r\n中共党员\r\n中共预备党员\r\n共青团员\r\n民革党员\r\n民盟盟员\r\n民建会员\r\n民进会员\r\n农工党党员\r\n致公党党员\r\n九三学社社员"},
    {&sdxFormDefaultContactLabel, "VIP\r\n策略\r\n电话"},
};

} // namespace

std::span<const TResStringRec* const> Texts()
{
    // The array converts to a span that takes its length from the array bound, so a new row needs
    // no count to be updated. The array has static storage, which keeps the returned view valid
    // for callers that hold on to it; they can read the pointers but not replace them.
    return AllTexts;
}

void SetChineseTexts()
{
    // Passes the whole table in one call. Only records with a row are covered, so a text added
    // above without a translation gets none from here.
    EnterChineseTexts(ChineseTexts);
}

} // namespace LanguageCtr_Public
