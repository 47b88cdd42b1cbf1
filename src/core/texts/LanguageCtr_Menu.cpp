/*
 * Defines the menu texts of the program: one constant record per caption, each pairing an
 * identifying string with its English wording. Two private tables then refer to those records by
 * address. One lists the records themselves and is exposed through Texts(); the other pairs each
 * record with a Chinese wording and is passed on by SetChineseTexts(). Both tables hold 141
 * entries in the same order as the definitions, and nothing checks this at compile time, so a new
 * caption has to be added in three places: its definition, the list and the Chinese table.
 */
#include "core/texts/LanguageCtr_Menu.h"

namespace LanguageCtr_Menu {

// In this first run of twelve records, up to RevertAll, both strings are the same English wording.
// The first string therefore follows the caption rather than the C++ name, unlike the records
// further down. At namespace scope a const object is local to its source file unless an earlier
// declaration makes it extern, which is why the include has to come before these definitions.
const TResStringRec Folder{"Folder", "Folder"};
const TResStringRec Project{"Project", "Project"};
const TResStringRec Meeting{"Meeting", "Meeting"};
const TResStringRec Encrypt{"Encrypt", "Encrypt"};
const TResStringRec Decrypt{"Decrypt", "Decrypt"};
const TResStringRec Recommend{"Recommend", "Recommend"};
const TResStringRec None{"None", "None"};
const TResStringRec Maxim{"Maxim", "Maxim"};
// Here the C++ name and the first string differ, because the string contains a space:
// SuccessfulInformation carries "Successful Information". The same holds for DeleteAll and
// RevertAll, so code that looks for these three by their C++ name as a string would not match.
const TResStringRec SuccessfulInformation{"Successful Information", "Successful Information"};
const TResStringRec DeleteAll{"Delete All", "Delete All"};
const TResStringRec Revert{"Revert", "Revert"};
const TResStringRec RevertAll{"Revert All", "Revert All"};
// From here to the end of the definitions the first string repeats the C++ name exactly, and only
// the second string is meant for display. Renaming one of these constants means changing its first
// string too if the two are to stay equal. Rewording a caption touches the second string alone.
const TResStringRec sdxMenuSkinOffice2003Style{"sdxMenuSkinOffice2003Style", "OFFICE 2003 Style"};
const TResStringRec sdxMenuSkinOffice2007Blue{"sdxMenuSkinOffice2007Blue", "Office 2007 Blue"};
const TResStringRec sdxMenuSkinOffice2007Black{"sdxMenuSkinOffice2007Black", "Office 2007 Black"};
const TResStringRec sdxMenuSkinOffice2007Green{"sdxMenuSkinOffice2007Green", "Office 2007 Green"};
const TResStringRec sdxMenuSkinOffice2010Blue{"sdxMenuSkinOffice2010Blue", "Office 2010 Blue"};
const TResStringRec sdxMenuSkinOffice2010Black{"sdxMenuSkinOffice2010Black", "Office 2010 Black"};
const TResStringRec sdxMenuSkinOffice2010Silver{"sdxMenuSkinOffice2010Silver", "Office 2010 Silver"};
const TResStringRec sdxMenuSkinOffice2013White{"sdxMenuSkinOffice2013White", "Office 2013 White"};
// The skin captions from here to DarkSide are proper names in English, while the Chinese table
// gives them free renderings instead of transliterations. McSkin, for example, becomes a phrase
// meaning "Apple style". Matching a skin by its displayed text would thus depend on the language,
// whereas the record stays the same.
const TResStringRec sdxMenuSkinSpringtime{"sdxMenuSkinSpringtime", "Springtime"};
const TResStringRec sdxMenuSkinSummer2008{"sdxMenuSkinSummer2008", "Summer2008"};
const TResStringRec sdxMenuSkinValentine{"sdxMenuSkinValentine", "Valentine"};
const TResStringRec sdxMenuSkinLiquidSky{"sdxMenuSkinLiquidSky", "LiquidSky"};
const TResStringRec sdxMenuSkinMcSkin{"sdxMenuSkinMcSkin", "McSkin"};
const TResStringRec sdxMenuSkinSilver{"sdxMenuSkinSilver", "Silver"};
const TResStringRec sdxMenuSkinGlassOceans{"sdxMenuSkinGlassOceans", "GlassOceans"};
const TResStringRec sdxMenuSkiniMaginary{"sdxMenuSkiniMaginary", "iMaginary"};
const TResStringRec sdxMenuSkinLilian{"sdxMenuSkinLilian", "Lilian"};
const TResStringRec sdxMenuSkinCaramel{"sdxMenuSkinCaramel", "Caramel"};
const TResStringRec sdxMenuSkinCoffee{"sdxMenuSkinCoffee", "Coffee"};
const TResStringRec sdxMenuSkinDarkSide{"sdxMenuSkinDarkSide", "DarkSide"};
// These captions name the kinds of items the program manages, and their Chinese wording is chosen
// by meaning: InBox becomes "work basket" and Dream becomes "dream board". Other captions reuse
// the same terms, such as the Chinese word for Contact in the import, export and category entries,
// so a changed term should be followed through the whole Chinese table.
const TResStringRec sdxInBox{"sdxInBox", "InBox"};
const TResStringRec sdxContact{"sdxContact", "Contact"};
const TResStringRec sdxKnowledge{"sdxKnowledge", "Knowledge"};
const TResStringRec sdxAwait{"sdxAwait", "Await"};
// The English text "Task" occurs twice, here and in sdxTaskDelegation, but the Chinese texts
// differ: this one reads "work task" and the other just "task". The two records have to stay
// separate, since merging them by English wording would lose that difference.
const TResStringRec sdxTask{"sdxTask", "Task"};
const TResStringRec sdxDelegation{"sdxDelegation", "Delegation"};
const TResStringRec sdxRemind{"sdxRemind", "Remind"};
const TResStringRec sdxDreamImage{"sdxDreamImage", "Dream"};
const TResStringRec sdxEvent{"sdxEvent", "Event"};
const TResStringRec sdxMenuFullCollapse{"sdxMenuFullCollapse", "Full Collapse"};
const TResStringRec sdxMenuFullExpand{"sdxMenuFullExpand", "Full Expand"};
const TResStringRec sdxAutoInBox{"sdxAutoInBox", "Auto InBox"};
const TResStringRec sdxCalendar{"sdxCalendar", "Calendar"};
const TResStringRec sdxNotandum{"sdxNotandum", "Notandum"};
const TResStringRec sdxDiary{"sdxDiary", "Diary"};
const TResStringRec sdxConnectList{"sdxConnectList", "Connect Record"};
// Day, Work Week and Time Grid stand together here, while the Week and Month captions are defined
// much further down. The position in this list is thus no guide to the order of the views. In
// Chinese, Time Grid is worded as "timeline".
const TResStringRec sdxMenuDayView{"sdxMenuDayView", "Day"};
const TResStringRec sdxMenuWorkWeekView{"sdxMenuWorkWeekView", "Work Week"};
const TResStringRec sdxMenuTimeGridView{"sdxMenuTimeGridView", "Time Grid"};
const TResStringRec sdxMenuMain{"sdxMenuMain", "Main Menu"};
const TResStringRec sdxToolBar{"sdxToolBar", "ToolBar"};
const TResStringRec sdxMenuFile{"sdxMenuFile", "File"};
const TResStringRec sdxMenuEditPassword{"sdxMenuEditPassword", "Edit Password"};
// Close in wording to SuccessfulInformation above, yet a separate record with its own first string
// and a slightly different English text, "Success Information". In Chinese the two captions are
// identical, so the displayed text cannot tell them apart there.
const TResStringRec sdxMenuSuccessInformation{"sdxMenuSuccessInformation", "Success Information"};
const TResStringRec sdxMenuExpiredTask{"sdxMenuExpiredTask", "Expired Task"};
const TResStringRec sdxMenuExit{"sdxMenuExit", "Exit"};
const TResStringRec sdxMenuData{"sdxMenuData", "Data"};
const TResStringRec sdxMenuBackDatabase{"sdxMenuBackDatabase", "Backup Data"};
const TResStringRec sdxMenuRestoreDatabase{"sdxMenuRestoreDatabase", "Restore Data"};
const TResStringRec sdxMenuSync{"sdxMenuSync", "Synchronize"};
const TResStringRec sdxMenuGTDCloud{"sdxMenuGTDCloud", "Cloud"};
const TResStringRec sdxMenuCloudSyncAccount{"sdxMenuCloudSyncAccount", "Synchronization Account"};
const TResStringRec sdxMenuSkin{"sdxMenuSkin", "Skin"};
// The style captions for 2007 and 2010 are written "OFFICE 2007 Style" and "OFFICE 2010 Style" in
// English, but their Chinese rows hold only "Office 2007" and "Office 2010". The 2003 caption,
// defined earlier among the skins, keeps the word for style in both languages.
const TResStringRec sdxMenuSkinOffice2007Style{"sdxMenuSkinOffice2007Style", "OFFICE 2007 Style"};
const TResStringRec sdxMenuSkinOffice2010Style{"sdxMenuSkinOffice2010Style", "OFFICE 2010 Style"};
const TResStringRec sdxMenuSkinOtherStyle{"sdxMenuSkinOtherStyle", "Other"};
const TResStringRec sdxMenuHelp{"sdxMenuHelp", "Help"};
const TResStringRec sdxMenuAbout{"sdxMenuAbout", "About"};
const TResStringRec sdxMenuOptions{"sdxMenuOptions", "Options"};
const TResStringRec sdxMenuAutoUpdate{"sdxMenuAutoUpdate", "Check For Update"};
const TResStringRec sdxMenuShowMainWindow{"sdxMenuShowMainWindow", "Show Main Window"};
const TResStringRec sdxNextActions{"sdxNextActions", "Next Actions"};
const TResStringRec sdxProjectManager{"sdxProjectManager", "Project Manager"};
const TResStringRec sdxTaskDelegation{"sdxTaskDelegation", "Task"};
const TResStringRec sdxRecycleBin{"sdxRecycleBin", "Recycle Bin"};
const TResStringRec sdxDeleteSync{"sdxDeleteSync", "Synchronization Delete"};
// General captions for adding an entry before, after or beneath another one, without saying what
// is added. The variants for contact categories and knowledge entries further down name the object
// in full, as in "Insert Knowledge Before". They are whole phrases and not pieced together from
// these, because word order differs between English and Chinese.
const TResStringRec sdxMenuInsertBefore{"sdxMenuInsertBefore", "Insert Before"};
const TResStringRec sdxMenuInsertAfter{"sdxMenuInsertAfter", "Insert After"};
const TResStringRec sdxMenuAppendSub{"sdxMenuAppendSub", "Append Sub"};
// Shares the English text "Project" and the same Chinese text with the record Project at the top.
// The first strings differ, "sdxMenuProject" against "Project", so they remain two distinct
// entries, and changing the wording of one leaves the other as it was.
const TResStringRec sdxMenuProject{"sdxMenuProject", "Project"};
const TResStringRec sdxMenuGoal{"sdxMenuGoal", "Goal"};
const TResStringRec sdxMenuMoveUp{"sdxMenuMoveUp", "Move Up"};
const TResStringRec sdxMenuMoveDown{"sdxMenuMoveDown", "Move Down"};
const TResStringRec sdxMenuSortByName{"sdxMenuSortByName", "Sort By Name"};
const TResStringRec sdxMenuSetIcon{"sdxMenuSetIcon", "Set Icon"};
const TResStringRec sdxMenuRename{"sdxMenuRename", "Rename"};
const TResStringRec sdxMenuDelete{"sdxMenuDelete", "Delete"};
const TResStringRec sdxMenuRefresh{"sdxMenuRefresh", "Refresh"};
const TResStringRec sdxMenuHideClosedProject{"sdxMenuHideClosedProject", "Hide Closed Project"};
const TResStringRec sdxMenuReview{"sdxMenuReview", "Review"};
const TResStringRec sdxMenuWeekView{"sdxMenuWeekView", "Week"};
const TResStringRec sdxMenuMonthView{"sdxMenuMonthView", "Month"};
// The constants say Update while the captions say "Upgrade". The 5.7 is a version number, as the
// Chinese rows show by adding the word for version after it. It is part of the literal text in
// both languages and in the constant names, so it does not follow the version of the running
// program.
const TResStringRec sdxMenuUpdate57Data{"sdxMenuUpdate57Data", "Upgrade 5.7 Data"};
const TResStringRec sdxMenuUpdate57Attach{"sdxMenuUpdate57Attach", "Upgrade 5.7 Attachment"};
const TResStringRec sdxMenu57BackupFile{"sdxMenu57BackupFile", "5.7 Backup File"};
const TResStringRec sdxMenuOutLook{"sdxMenuOutLook", "Outlook"};
// In and Out are seen from this program: In captions read "Import ... From", Out captions read
// "Export ... To". The Outlook entries cover events and contacts, the Google entries below cover
// calendar and contacts, and the Chinese rows keep the same distinction between the words for
// event and calendar.
const TResStringRec sdxMenuOutLookSyncEventIn{"sdxMenuOutLookSyncEventIn", "Import Events From Outlook"};
const TResStringRec sdxMenuOutLookSyncEventOut{"sdxMenuOutLookSyncEventOut", "Export Events To Outlook"};
const TResStringRec sdxMenuOutLookSyncContactIn{"sdxMenuOutLookSyncContactIn", "Import Contacts From Outlook"};
const TResStringRec sdxMenuOutLookSyncContactOut{"sdxMenuOutLookSyncContactOut", "Export Contacts To Outlook"};
const TResStringRec sdxMenuGoogle{"sdxMenuGoogle", "Google"};
const TResStringRec sdxMenuGoogleSyncCalendarIn{"sdxMenuGoogleSyncCalendarIn", "Import Calendar From Google"};
const TResStringRec sdxMenuGoogleSyncCalendarOut{"sdxMenuGoogleSyncCalendarOut", "Export Calendar To Google"};
const TResStringRec sdxMenuGoogleSyncContactIn{"sdxMenuGoogleSyncContactIn", "Import Contacts From Google"};
const TResStringRec sdxMenuGoogleSyncContactOut{"sdxMenuGoogleSyncContactOut", "Export Contacts To Google"};
const TResStringRec sdxMenuOperationDemo{"sdxMenuOperationDemo", "Operation Demo"};
const TResStringRec sdxMenuCityNameOptions{"sdxMenuCityNameOptions", "City Name Options"};
const TResStringRec sdxMenuCalc{"sdxMenuCalc", "Calculator"};
const TResStringRec sdxMenuTimer{"sdxMenuTimer", "Timer"};
const TResStringRec sdxMenuCountdownTimer{"sdxMenuCountdownTimer", "Countdown Timer"};
const TResStringRec sdxMenuTomatoClock{"sdxMenuTomatoClock", "Tomato Clock"};
const TResStringRec sdxMenuShowSidebar{"sdxMenuShowSidebar", "Show Sidebar"};
const TResStringRec sdxMenuCloseSidebar{"sdxMenuCloseSidebar", "Close Sidebar"};
const TResStringRec sdxButtonAddFile{"sdxButtonAddFile", "Add File"};
const TResStringRec sdxButtonAddDirectory{"sdxButtonAddDirectory", "Add Directory"};
const TResStringRec sdxMenuNew{"sdxMenuNew", "New"};
const TResStringRec sdxMenuView{"sdxMenuView", "View"};
const TResStringRec sdxMenuImport{"sdxMenuImport", "Import"};
const TResStringRec sdxMenuExport{"sdxMenuExport", "Export"};
const TResStringRec sdxMenuPreview{"sdxMenuPreview", "Preview"};
const TResStringRec sdxMenuPrint{"sdxMenuPrint", "Print"};
const TResStringRec sdxMenuEdit{"sdxMenuEdit", "Edit"};
const TResStringRec sdxMenuNewSub{"sdxMenuNewSub", "New Sub"};
const TResStringRec sdxMenuUpdate{"sdxMenuUpdate", "Update"};
const TResStringRec sdxMenuUpload{"sdxMenuUpload", "Upload"};
const TResStringRec sdxMenuInsertBeforeLinkmanType{"sdxMenuInsertBeforeLinkmanType", "Insert Contact Category Before"};
const TResStringRec sdxMenuInsertAfterLinkmanType{"sdxMenuInsertAfterLinkmanType", "Insert Contact Category After"};
const TResStringRec sdxMenuAppendSubLinkmanType{"sdxMenuAppendSubLinkmanType", "Append Sub Contact Category"};
const TResStringRec sdxMenuLinkmanType{"sdxMenuLinkmanType", "Contact Category"};
const TResStringRec sdxMenuInsertBeforeKnowledge{"sdxMenuInsertBeforeKnowledge", "Insert Knowledge Before"};
const TResStringRec sdxMenuInsertAfterKnowledge{"sdxMenuInsertAfterKnowledge", "Insert Knowledge After"};
const TResStringRec sdxMenuAppendSubKnowledge{"sdxMenuAppendSubKnowledge", "Append Sub Knowledge"};
const TResStringRec sdxMenuNewCalendar{"sdxMenuNewCalendar", "New Calendar"};
const TResStringRec sdxMenuNewAllDayCalendar{"sdxMenuNewAllDayCalendar", "New All Day Calendar"};
const TResStringRec sdxMenuNewRecurringCalendar{"sdxMenuNewRecurringCalendar", "New Recurring Calendar"};
const TResStringRec sdxMenuNewHolidays{"sdxMenuNewHolidays", "New Holiday"};
const TResStringRec sdxMenuHolidayMgr{"sdxMenuHolidayMgr", "Holiday Manager"};
const TResStringRec sdxMenuDuplicateDetection{"sdxMenuDuplicateDetection", "Duplicate Detection"};
const TResStringRec sdxMenuInsertDateTime{"sdxMenuInsertDateTime", "Insert Date Time"};

namespace {

// Holds addresses, not copies, so an entry is the very record that other code names directly. The
// records have static storage duration, which keeps these pointers valid for the whole run. A
// record left out here still compiles and can be used by name, but code that walks Texts() will
// not see it.
const TResStringRec* const AllTexts[] = {
    &Folder,
    &Project,
    &Meeting,
    &Encrypt,
    &Decrypt,
    &Recommend,
    &None,
    &Maxim,
    &SuccessfulInformation,
    &DeleteAll,
    &Revert,
    &RevertAll,
    &sdxMenuSkinOffice2003Style,
    &sdxMenuSkinOffice2007Blue,
    &sdxMenuSkinOffice2007Black,
    &sdxMenuSkinOffice2007Green,
    &sdxMenuSkinOffice2010Blue,
    &sdxMenuSkinOffice2010Black,
    &sdxMenuSkinOffice2010Silver,
    &sdxMenuSkinOffice2013White,
    &sdxMenuSkinSpringtime,
    &sdxMenuSkinSummer2008,
    &sdxMenuSkinValentine,
    &sdxMenuSkinLiquidSky,
    &sdxMenuSkinMcSkin,
    &sdxMenuSkinSilver,
    &sdxMenuSkinGlassOceans,
    &sdxMenuSkiniMaginary,
    &sdxMenuSkinLilian,
    &sdxMenuSkinCaramel,
    &sdxMenuSkinCoffee,
    &sdxMenuSkinDarkSide,
    &sdxInBox,
    &sdxContact,
    &sdxKnowledge,
    &sdxAwait,
    &sdxTask,
    &sdxDelegation,
    &sdxRemind,
    &sdxDreamImage,
    &sdxEvent,
    &sdxMenuFullCollapse,
    &sdxMenuFullExpand,
    &sdxAutoInBox,
    &sdxCalendar,
    &sdxNotandum,
    &sdxDiary,
    &sdxConnectList,
    &sdxMenuDayView,
    &sdxMenuWorkWeekView,
    &sdxMenuTimeGridView,
    &sdxMenuMain,
    &sdxToolBar,
    &sdxMenuFile,
    &sdxMenuEditPassword,
    &sdxMenuSuccessInformation,
    &sdxMenuExpiredTask,
    &sdxMenuExit,
    &sdxMenuData,
    &sdxMenuBackDatabase,
    &sdxMenuRestoreDatabase,
    &sdxMenuSync,
    &sdxMenuGTDCloud,
    &sdxMenuCloudSyncAccount,
    &sdxMenuSkin,
    &sdxMenuSkinOffice2007Style,
    &sdxMenuSkinOffice2010Style,
    &sdxMenuSkinOtherStyle,
    &sdxMenuHelp,
    &sdxMenuAbout,
    &sdxMenuOptions,
    &sdxMenuAutoUpdate,
    &sdxMenuShowMainWindow,
    &sdxNextActions,
    &sdxProjectManager,
    &sdxTaskDelegation,
    &sdxRecycleBin,
    &sdxDeleteSync,
    &sdxMenuInsertBefore,
    &sdxMenuInsertAfter,
    &sdxMenuAppendSub,
    &sdxMenuProject,
    &sdxMenuGoal,
    &sdxMenuMoveUp,
    &sdxMenuMoveDown,
    &sdxMenuSortByName,
    &sdxMenuSetIcon,
    &sdxMenuRename,
    &sdxMenuDelete,
    &sdxMenuRefresh,
    &sdxMenuHideClosedProject,
    &sdxMenuReview,
    &sdxMenuWeekView,
    &sdxMenuMonthView,
    &sdxMenuUpdate57Data,
    &sdxMenuUpdate57Attach,
    &sdxMenu57BackupFile,
    &sdxMenuOutLook,
    &sdxMenuOutLookSyncEventIn,
    &sdxMenuOutLookSyncEventOut,
    &sdxMenuOutLookSyncContactIn,
    &sdxMenuOutLookSyncContactOut,
    &sdxMenuGoogle,
    &sdxMenuGoogleSyncCalendarIn,
    &sdxMenuGoogleSyncCalendarOut,
    &sdxMenuGoogleSyncContactIn,
    &sdxMenuGoogleSyncContactOut,
    &sdxMenuOperationDemo,
    &sdxMenuCityNameOptions,
    &sdxMenuCalc,
    &sdxMenuTimer,
    &sdxMenuCountdownTimer,
    &sdxMenuTomatoClock,
    &sdxMenuShowSidebar,
    &sdxMenuCloseSidebar,
    &sdxButtonAddFile,
    &sdxButtonAddDirectory,
    &sdxMenuNew,
    &sdxMenuView,
    &sdxMenuImport,
    &sdxMenuExport,
    &sdxMenuPreview,
    &sdxMenuPrint,
    &sdxMenuEdit,
    &sdxMenuNewSub,
    &sdxMenuUpdate,
    &sdxMenuUpload,
    &sdxMenuInsertBeforeLinkmanType,
    &sdxMenuInsertAfterLinkmanType,
    &sdxMenuAppendSubLinkmanType,
    &sdxMenuLinkmanType,
    &sdxMenuInsertBeforeKnowledge,
    &sdxMenuInsertAfterKnowledge,
    &sdxMenuAppendSubKnowledge,
    &sdxMenuNewCalendar,
    &sdxMenuNewAllDayCalendar,
    &sdxMenuNewRecurringCalendar,
    &sdxMenuNewHolidays,
    &sdxMenuHolidayMgr,
    &sdxMenuDuplicateDetection,
    &sdxMenuInsertDateTime,
};

// Each row ties a record's address to its Chinese wording, so the pairing depends on the pointer
// and not on the row's position; a misspelt name fails to compile, but a row with the wrong record
// does not. The wordings are narrow string literals in non-ASCII characters, so the file's
// encoding and the compiler's character set settings have to agree or the text comes out garbled.
const TChineseText ChineseTexts[] = {
    {&Folder, "文件夹"},
    {&Project, "项目"},
    {&Meeting, "会议"},
    {&Encrypt, "加密"},
    {&Decrypt, "解密"},
    {&Recommend, "推荐"},
    {&None, "无"},
    {&Maxim, "名人名言"},
    {&SuccessfulInformation, "成功资讯"},
    {&DeleteAll, "全部删除"},
    {&Revert, "还原"},
    {&RevertAll, "全部还原"},
    {&sdxMenuSkinOffice2003Style, "Office 2003风格"},
    {&sdxMenuSkinOffice2007Blue, "Office 2007 蓝色"},
    {&sdxMenuSkinOffice2007Black, "Office 2007 黑色"},
    {&sdxMenuSkinOffice2007Green, "Office 2007 绿色"},
    {&sdxMenuSkinOffice2010Blue, "Office 2010 蓝色"},
    {&sdxMenuSkinOffice2010Black, "Office 2010 黑色"},
    {&sdxMenuSkinOffice2010Silver, "Office 2010 银色"},
    {&sdxMenuSkinOffice2013White, "Office 2013 白色"},
    {&sdxMenuSkinSpringtime, "春天时光"},
    {&sdxMenuSkinSummer2008, "夏天烂漫"},
    {&sdxMenuSkinValentine, "玫瑰情怀"},
    {&sdxMenuSkinLiquidSky, "美好天空"},
    {&sdxMenuSkinMcSkin, "苹果风格"},
    {&sdxMenuSkinSilver, "纯银铸造"},
    {&sdxMenuSkinGlassOceans, "透明海洋"},
    {&sdxMenuSkiniMaginary, "少年幻想"},
    {&sdxMenuSkinLilian, "刚显本色"},
    {&sdxMenuSkinCaramel, "梅尔本色"},
    {&sdxMenuSkinCoffee, "浓香咖啡"},
    {&sdxMenuSkinDarkSide, "黑色炫酷"},
    {&sdxInBox, "工作篮"},
    {&sdxContact, "人脉"},
    {&sdxKnowledge, "知识管理"},
    {&sdxAwait, "待办事项"},
    {&sdxTask, "工作任务"},
    {&sdxDelegation, "委托任务"},
    {&sdxRemind, "提醒"},
    {&sdxDreamImage, "梦想板"},
    {&sdxEvent, "事务"},
    {&sdxMenuFullCollapse, "全部折叠"},
    {&sdxMenuFullExpand, "全部展开"},
    {&sdxAutoInBox, "自动工作篮"},
    {&sdxCalendar, "日程"},
    {&sdxNotandum, "备忘"},
    {&sdxDiary, "日记"},
    {&sdxConnectList, "联系记录"},
    {&sdxMenuDayView, "天"},
    {&sdxMenuWorkWeekView, "工作周"},
    {&sdxMenuTimeGridView, "时间线"},
    {&sdxMenuMain, "主菜单"},
    {&sdxToolBar, "工具栏"},
    {&sdxMenuFile, "文件"},
    {&sdxMenuEditPassword, "修改密码"},
    {&sdxMenuSuccessInformation, "成功资讯"},
    {&sdxMenuExpiredTask, "过期事务"},
    {&sdxMenuExit, "退出"},
    {&sdxMenuData, "数据"},
    {&sdxMenuBackDatabase, "备份数据"},
    {&sdxMenuRestoreDatabase, "还原数据"},
    {&sdxMenuSync, "同步"},
    {&sdxMenuGTDCloud, "云同步"},
    {&sdxMenuCloudSyncAccount, "同步帐户"},
    {&sdxMenuSkin, "皮肤"},
    {&sdxMenuSkinOffice2007Style, "Office 2007"},
    {&sdxMenuSkinOffice2010Style, "Office 2010"},
    {&sdxMenuSkinOtherStyle, "其它"},
    {&sdxMenuHelp, "帮助"},
    {&sdxMenuAbout, "关于"},
    {&sdxMenuOptions, "设置"},
    {&sdxMenuAutoUpdate, "自动升级"},
    {&sdxMenuShowMainWindow, "显示主界面"},
    {&sdxNextActions, "下一步行动清单"},
    {&sdxProjectManager, "项目管理"},
    {&sdxTaskDelegation, "任务"},
    {&sdxRecycleBin, "回收站"},
    {&sdxDeleteSync, "同步删除"},
    {&sdxMenuInsertBefore, "在前面新增"},
    {&sdxMenuInsertAfter, "在后面新增"},
    {&sdxMenuAppendSub, "添加子"},
    {&sdxMenuProject, "项目"},
    {&sdxMenuGoal, "目标"},
    {&sdxMenuMoveUp, "往上移"},
    {&sdxMenuMoveDown, "往下移"},
    {&sdxMenuSortByName, "按名字排序"},
    {&sdxMenuSetIcon, "设置图标"},
    {&sdxMenuRename, "重命名"},
    {&sdxMenuDelete, "删除"},
    {&sdxMenuRefresh, "刷新"},
    {&sdxMenuHideClosedProject, "隐藏已完成项目"},
    {&sdxMenuReview, "回顾"},
    {&sdxMenuWeekView, "周"},
    {&sdxMenuMonthView, "月"},
    {&sdxMenuUpdate57Data, "升级5.7版数据"},
    {&sdxMenuUpdate57Attach, "升级5.7版附件"},
    {&sdxMenu57BackupFile, "5.7版备份文件"},
    {&sdxMenuOutLook, "Outlook同步"},
    {&sdxMenuOutLookSyncEventIn, "从Outlook导入事务"},
    {&sdxMenuOutLookSyncEventOut, "导出事务到Outlook"},
    {&sdxMenuOutLookSyncContactIn, "从Outlook导入人脉"},
    {&sdxMenuOutLookSyncContactOut, "导出人脉到Outlook"},
    {&sdxMenuGoogle, "Google同步"},
    {&sdxMenuGoogleSyncCalendarIn, "从Google导入日程"},
    {&sdxMenuGoogleSyncCalendarOut, "导出日程到Google"},
    {&sdxMenuGoogleSyncContactIn, "从Google导入人脉"},
    {&sdxMenuGoogleSyncContactOut, "导出人脉到Google"},
    {&sdxMenuOperationDemo, "操作演示"},
    {&sdxMenuCityNameOptions, "城市名称设置"},
    {&sdxMenuCalc, "计算器"},
    {&sdxMenuTimer, "计时器"},
    {&sdxMenuCountdownTimer, "倒计时器"},
    {&sdxMenuTomatoClock, "番茄钟"},
    {&sdxMenuShowSidebar, "显示侧边栏"},
    {&sdxMenuCloseSidebar, "关闭侧边栏"},
    {&sdxButtonAddFile, "添加文件"},
    {&sdxButtonAddDirectory, "添加文件夹"},
    {&sdxMenuNew, "新建"},
    {&sdxMenuView, "视图"},
    {&sdxMenuImport, "导入"},
    {&sdxMenuExport, "导出"},
    {&sdxMenuPreview, "预览"},
    {&sdxMenuPrint, "打印"},
    {&sdxMenuEdit, "编辑"},
    {&sdxMenuNewSub, "新建子项"},
    {&sdxMenuUpdate, "更新"},
    {&sdxMenuUpload, "上传"},
    {&sdxMenuInsertBeforeLinkmanType, "在前面新增人脉类别"},
    {&sdxMenuInsertAfterLinkmanType, "在后面新增人脉类别"},
    {&sdxMenuAppendSubLinkmanType, "添加子人脉类别"},
    {&sdxMenuLinkmanType, "人脉类别"},
    {&sdxMenuInsertBeforeKnowledge, "在前面新增知识"},
    {&sdxMenuInsertAfterKnowledge, "在后面新增知识"},
    {&sdxMenuAppendSubKnowledge, "添加子知识"},
    {&sdxMenuNewCalendar, "新建日程"},
    {&sdxMenuNewAllDayCalendar, "新建全天日程"},
    {&sdxMenuNewRecurringCalendar, "新建循环日程"},
    {&sdxMenuNewHolidays, "新建节假日"},
    {&sdxMenuHolidayMgr, "节假日管理"},
    {&sdxMenuDuplicateDetection, "重复检测"},
    {&sdxMenuInsertDateTime, "插入日期时间"},
};

} // namespace

// Callers get a read-only view of the private table: neither the pointers nor the records can be
// changed through it.
std::span<const TResStringRec* const> Texts()
{
    // The array converts to a span that takes its length from the array type, here 141, so adding
    // an entry needs no change to a count. Nothing is copied, and the view may be kept because the
    // table has static storage duration.
    return AllTexts;
}

// Hands over the Chinese wordings of this group only. The English texts in the records are
// constant and are not altered here.
void SetChineseTexts()
{
    // The whole table goes over in one call with no separate count, so a new row is included
    // without touching this function. A record without a row is simply not part of what is passed.
    EnterChineseTexts(ChineseTexts);
}

} // namespace LanguageCtr_Menu
