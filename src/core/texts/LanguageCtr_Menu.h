/*
 * Lets the program refer to a menu or navigation text by a linked symbol instead of by its words.
 * Each extern line only promises a record; a source file has to define it once, or a use of it
 * fails at link time. A caller hands one record to LoadResString to get the words to show, while
 * Texts() gives the records as a sequence for code that handles the group as a whole.
 * SetChineseTexts() supplies the second language. Other text groups use the same two function
 * names, so put the namespace in front of a call.
 */
#pragma once
// Text group "LanguageCtr_Menu".
// Names of menus and commands, of the navigation items (the kinds of item
// the program manages) and of the skins.
// Read every text through LoadResString; identifiers made of plain words
// ("Delete All" is DeleteAll) are declared without their blanks.
#include "core/texts/ResString.h"

#include <span>

namespace LanguageCtr_Menu {

// The names down to RevertAll have no sdx prefix and are common words, so write them qualified, as
// in LanguageCtr_Menu::None. A using directive for the namespace would make Folder, Project and
// None visible in the caller's scope, where they can clash with its own types or values.
extern const TResStringRec Folder;
extern const TResStringRec Project;
extern const TResStringRec Meeting;
extern const TResStringRec Encrypt;
extern const TResStringRec Decrypt;
extern const TResStringRec Recommend;
extern const TResStringRec None;
extern const TResStringRec Maxim;
extern const TResStringRec SuccessfulInformation;
extern const TResStringRec DeleteAll;
extern const TResStringRec Revert;
extern const TResStringRec RevertAll;
// The skin texts stand in two runs, this one and the one from sdxMenuSkin to sdxMenuSkinOtherStyle
// further down. Look through both before adding a skin text.
extern const TResStringRec sdxMenuSkinOffice2003Style;
extern const TResStringRec sdxMenuSkinOffice2007Blue;
extern const TResStringRec sdxMenuSkinOffice2007Black;
extern const TResStringRec sdxMenuSkinOffice2007Green;
extern const TResStringRec sdxMenuSkinOffice2010Blue;
extern const TResStringRec sdxMenuSkinOffice2010Black;
extern const TResStringRec sdxMenuSkinOffice2010Silver;
extern const TResStringRec sdxMenuSkinOffice2013White;
extern const TResStringRec sdxMenuSkinSpringtime;
extern const TResStringRec sdxMenuSkinSummer2008;
extern const TResStringRec sdxMenuSkinValentine;
extern const TResStringRec sdxMenuSkinLiquidSky;
extern const TResStringRec sdxMenuSkinMcSkin;
// A record of its own beside sdxMenuSkinOffice2010Silver, not a short form of it. Both have the
// same type, so taking one for the other still compiles.
extern const TResStringRec sdxMenuSkinSilver;
extern const TResStringRec sdxMenuSkinGlassOceans;
extern const TResStringRec sdxMenuSkiniMaginary;
extern const TResStringRec sdxMenuSkinLilian;
extern const TResStringRec sdxMenuSkinCaramel;
extern const TResStringRec sdxMenuSkinCoffee;
extern const TResStringRec sdxMenuSkinDarkSide;
// The item names carry no Menu in their identifiers, and sdxMenuFullCollapse and sdxMenuFullExpand
// interrupt their run before sdxAutoInBox continues it. Position does not tell the kind of a text,
// so choose a record by its full name.
extern const TResStringRec sdxInBox;
extern const TResStringRec sdxContact;
extern const TResStringRec sdxKnowledge;
extern const TResStringRec sdxAwait;
extern const TResStringRec sdxTask;
extern const TResStringRec sdxDelegation;
extern const TResStringRec sdxRemind;
extern const TResStringRec sdxDreamImage;
extern const TResStringRec sdxEvent;
extern const TResStringRec sdxMenuFullCollapse;
extern const TResStringRec sdxMenuFullExpand;
extern const TResStringRec sdxAutoInBox;
extern const TResStringRec sdxCalendar;
extern const TResStringRec sdxNotandum;
extern const TResStringRec sdxDiary;
extern const TResStringRec sdxConnectList;
// The views are split as well: sdxMenuWeekView and sdxMenuMonthView are declared much later, after
// sdxMenuReview.
extern const TResStringRec sdxMenuDayView;
extern const TResStringRec sdxMenuWorkWeekView;
extern const TResStringRec sdxMenuTimeGridView;
extern const TResStringRec sdxMenuMain;
extern const TResStringRec sdxToolBar;
extern const TResStringRec sdxMenuFile;
extern const TResStringRec sdxMenuEditPassword;
extern const TResStringRec sdxMenuSuccessInformation;
extern const TResStringRec sdxMenuExpiredTask;
extern const TResStringRec sdxMenuExit;
extern const TResStringRec sdxMenuData;
extern const TResStringRec sdxMenuBackDatabase;
extern const TResStringRec sdxMenuRestoreDatabase;
extern const TResStringRec sdxMenuSync;
extern const TResStringRec sdxMenuGTDCloud;
extern const TResStringRec sdxMenuCloudSyncAccount;
extern const TResStringRec sdxMenuSkin;
extern const TResStringRec sdxMenuSkinOffice2007Style;
extern const TResStringRec sdxMenuSkinOffice2010Style;
extern const TResStringRec sdxMenuSkinOtherStyle;
extern const TResStringRec sdxMenuHelp;
extern const TResStringRec sdxMenuAbout;
extern const TResStringRec sdxMenuOptions;
extern const TResStringRec sdxMenuAutoUpdate;
extern const TResStringRec sdxMenuShowMainWindow;
extern const TResStringRec sdxNextActions;
extern const TResStringRec sdxProjectManager;
extern const TResStringRec sdxTaskDelegation;
extern const TResStringRec sdxRecycleBin;
extern const TResStringRec sdxDeleteSync;
// Insert before, insert after and append sub are declared three times: here, for LinkmanType and
// for Knowledge. They are separate records, so new wording for one set leaves the other two
// unchanged.
extern const TResStringRec sdxMenuInsertBefore;
extern const TResStringRec sdxMenuInsertAfter;
extern const TResStringRec sdxMenuAppendSub;
extern const TResStringRec sdxMenuProject;
extern const TResStringRec sdxMenuGoal;
extern const TResStringRec sdxMenuMoveUp;
extern const TResStringRec sdxMenuMoveDown;
extern const TResStringRec sdxMenuSortByName;
extern const TResStringRec sdxMenuSetIcon;
extern const TResStringRec sdxMenuRename;
extern const TResStringRec sdxMenuDelete;
extern const TResStringRec sdxMenuRefresh;
extern const TResStringRec sdxMenuHideClosedProject;
extern const TResStringRec sdxMenuReview;
extern const TResStringRec sdxMenuWeekView;
extern const TResStringRec sdxMenuMonthView;
extern const TResStringRec sdxMenuUpdate57Data;
extern const TResStringRec sdxMenuUpdate57Attach;
extern const TResStringRec sdxMenu57BackupFile;
extern const TResStringRec sdxMenuOutLook;
// Four records pair Event or Contact with In or Out. The Google set below has the same shape but
// says Calendar where this one says Event. Swapping In and Out compiles without complaint, since
// the type is the same.
extern const TResStringRec sdxMenuOutLookSyncEventIn;
extern const TResStringRec sdxMenuOutLookSyncEventOut;
extern const TResStringRec sdxMenuOutLookSyncContactIn;
extern const TResStringRec sdxMenuOutLookSyncContactOut;
extern const TResStringRec sdxMenuGoogle;
extern const TResStringRec sdxMenuGoogleSyncCalendarIn;
extern const TResStringRec sdxMenuGoogleSyncCalendarOut;
extern const TResStringRec sdxMenuGoogleSyncContactIn;
extern const TResStringRec sdxMenuGoogleSyncContactOut;
extern const TResStringRec sdxMenuOperationDemo;
extern const TResStringRec sdxMenuCityNameOptions;
extern const TResStringRec sdxMenuCalc;
extern const TResStringRec sdxMenuTimer;
extern const TResStringRec sdxMenuCountdownTimer;
extern const TResStringRec sdxMenuTomatoClock;
extern const TResStringRec sdxMenuShowSidebar;
extern const TResStringRec sdxMenuCloseSidebar;
extern const TResStringRec sdxButtonAddFile;
extern const TResStringRec sdxButtonAddDirectory;
extern const TResStringRec sdxMenuNew;
extern const TResStringRec sdxMenuView;
extern const TResStringRec sdxMenuImport;
extern const TResStringRec sdxMenuExport;
extern const TResStringRec sdxMenuPreview;
extern const TResStringRec sdxMenuPrint;
extern const TResStringRec sdxMenuEdit;
extern const TResStringRec sdxMenuNewSub;
extern const TResStringRec sdxMenuUpdate;
extern const TResStringRec sdxMenuUpload;
extern const TResStringRec sdxMenuInsertBeforeLinkmanType;
extern const TResStringRec sdxMenuInsertAfterLinkmanType;
extern const TResStringRec sdxMenuAppendSubLinkmanType;
extern const TResStringRec sdxMenuLinkmanType;
extern const TResStringRec sdxMenuInsertBeforeKnowledge;
extern const TResStringRec sdxMenuInsertAfterKnowledge;
extern const TResStringRec sdxMenuAppendSubKnowledge;
extern const TResStringRec sdxMenuNewCalendar;
extern const TResStringRec sdxMenuNewAllDayCalendar;
extern const TResStringRec sdxMenuNewRecurringCalendar;
extern const TResStringRec sdxMenuNewHolidays;
extern const TResStringRec sdxMenuHolidayMgr;
extern const TResStringRec sdxMenuDuplicateDetection;
// A record added to this list also needs its definition and, to be handled with the group, the
// same position in what Texts() and SetChineseTexts() cover, because both promise declaration
// order.
extern const TResStringRec sdxMenuInsertDateTime;

// Every text of the group that is entered in the repository, in declaration order.
std::span<const TResStringRec* const> Texts();
// Enters the Chinese text of every text of the group, in declaration order.
void SetChineseTexts();

} // namespace LanguageCtr_Menu
