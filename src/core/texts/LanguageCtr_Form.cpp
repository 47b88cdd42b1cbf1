/*
 * Holds the names, default texts and Chinese texts of the program's forms, dialogs and messages.
 * The records come first, then two tables private to this unit: one of the records' addresses and
 * one pairing each address with its Chinese text. Texts() hands out the first table, and
 * SetChineseTexts() passes the second to EnterChineseTexts. The records are const, so entering the
 * Chinese leaves the defaults as they are. A new text needs its record and a line in both tables,
 * and nothing here checks that the three agree. Placeholders must match between the languages in
 * number, kind and order.
 */
#include "core/texts/LanguageCtr_Form.h"

namespace LanguageCtr_Form {

// A const at namespace scope is visible only in its own source file unless an earlier declaration
// makes it extern, so a record other files read has to be declared extern in the header included
// above. The first string is the record's name, the second its default text. Renaming a record
// therefore touches the identifier, the name string, the header and both tables below.
const TResStringRec sdxFormRecordCount{"sdxFormRecordCount", "Record Count"};
const TResStringRec sdxFormDelete{"sdxFormDelete", "Delete"};
// These are this group's own OK and Cancel. According to its header,
// LanguageCtr_DataMgr::SetChineseTexts enters the Chinese of the dialog buttons "OK" and "Cancel",
// so rewording the two records here does not change those buttons.
const TResStringRec sdxFormOK{"sdxFormOK", "OK"};
const TResStringRec sdxFormCancel{"sdxFormCancel", "Cancel"};
// The unit words carry no number and no plural, so the caller puts the number beside them. In
// Chinese they are the same words that the examples in sdxFormInvalidDuration and
// sdxFormInvalidPreRemind tell the user to write: 小时, 分 and 天. If a unit is reworded, reword those
// examples with it, or the messages recommend a word the forms do not show.
const TResStringRec Hour{"Hour", "Hour"};
const TResStringRec Minute{"Minute", "Minute"};
const TResStringRec Day{"Day", "Day"};
const TResStringRec Month{"Month", "Month"};
// Worded as an answer to sdxFormCloseLike, as sdxFormMainExit is: one keeps the program running in
// the tray, the other ends it. The text says outright that the program is not exited, because the
// two outcomes differ for anything that must go on running, such as reminders.
const TResStringRec sdxFormMainHide{"sdxFormMainHide", "Minimize to tray, not exit the program"};
const TResStringRec sdxFormMainExit{"sdxFormMainExit", "Exit"};
const TResStringRec sdxFormInputPassword{"sdxFormInputPassword", "Enter the Password"};
const TResStringRec sdxFormPasswordError{"sdxFormPasswordError", "Password error"};
const TResStringRec sdxFormCloseHint{"sdxFormCloseHint", "Close Hint"};
// An open sentence without closing punctuation in both languages, so that a choice such as
// sdxFormMainHide or sdxFormMainExit can complete it. A full stop added here would cut the
// question off from its answers.
const TResStringRec sdxFormCloseLike{"sdxFormCloseLike", "You click the Close button, you are like"};
// The Chinese reads "do not remind me again". It is about asking the closing question again and
// has nothing to do with the reminders of tasks, whose texts are sdxFormCycleRemind,
// sdxFormTimeReminder and their neighbours.
const TResStringRec sdxFormCloseNotReminder{"sdxFormCloseNotReminder", "No reminder"};
const TResStringRec sdxFormCloseEditWindow{"sdxFormCloseEditWindow", "Please close the window being edited"};
const TResStringRec sdxFormSelectIcon{"sdxFormSelectIcon", "Select Icon"};
const TResStringRec sdxFormOriginalIcon{"sdxFormOriginalIcon", "Original Icon"};
const TResStringRec sdxFormClear{"sdxFormClear", "Clear"};
const TResStringRec sdxFormAdd{"sdxFormAdd", "Add"};
const TResStringRec sdxFormReplace{"sdxFormReplace", "Replace"};
// %s takes the hotkey, and the brackets belong to the text. With Ctrl+Alt+D the user reads "Hotkey
// [Ctrl+Alt+D] failed to register". The brackets keep a key name made of signs, such as a comma or
// a plus, apart from the sentence around it.
const TResStringRec sdxFormRegisterHotKeyFailure{"sdxFormRegisterHotKeyFailure", "Hotkey [%s] failed to register"};
// A fragment to be joined with a unit or a weekday: "Every" and "Day" in English, 每 and 天 in
// Chinese. It has no trailing space, so English needs one from the code that joins the parts,
// while Chinese reads correctly without one. sdxFormEveryMonth is the ready-made phrase for
// months.
const TResStringRec sdxFormEvery{"sdxFormEvery", "Every"};
// The seven weekdays are separate records, Monday first and Sunday last, the same order as
// Qt::DayOfWeek with Monday as 1 and Sunday as 7. Code that turns a day number into a text must
// keep to that numbering; in one that starts with Sunday as 0, every name would be off.
const TResStringRec sdxFormMon{"sdxFormMon", "Monday"};
const TResStringRec sdxFormTues{"sdxFormTues", "Tuesday"};
const TResStringRec sdxFormWed{"sdxFormWed", "Wednesday"};
const TResStringRec sdxFormThurs{"sdxFormThurs", "Thursday"};
const TResStringRec sdxFormFriday{"sdxFormFriday", "Friday"};
const TResStringRec sdxFormSat{"sdxFormSat", "Saturday"};
const TResStringRec sdxFormSun{"sdxFormSun", "Sunday"};
// This is a day, the last one of a period, and it stands complete. sdxFormLast is the ordinal that
// goes before a weekday, as in "Last" and "Friday". The Chinese texts keep the difference too
// (最后一天 and 最后一个), so one cannot replace the other.
const TResStringRec sdxFormLastDay{"sdxFormLastDay", "Last Day"};
// First to Fourth and sdxFormLast count the occurrences of something within a period. A month has
// at least four and at most five of any weekday, so "Last" is not the same as "Fourth": in a month
// with five Fridays, it means the fifth.
const TResStringRec sdxFormFirst{"sdxFormFirst", "First"};
const TResStringRec sdxFormSecond{"sdxFormSecond", "Second"};
const TResStringRec sdxFormThird{"sdxFormThird", "Third"};
const TResStringRec sdxFormFourth{"sdxFormFourth", "Fourth"};
const TResStringRec sdxFormLast{"sdxFormLast", "Last"};
// The counterpart of sdxFormGregorianCalendar, which is declared much further down. A date given
// in the lunar calendar falls on a different Gregorian day from year to year, so the choice
// between the two changes when something recurs and not just how it is displayed.
const TResStringRec sdxFormLunarCalendar{"sdxFormLunarCalendar", "Lunar Calendar"};
const TResStringRec sdxFormContactCategory{"sdxFormContactCategory", "Contact Category"};
const TResStringRec sdxFormConfirmPasswordError{"sdxFormConfirmPasswordError", "Confirm password is incorrect"};
// The ready-made spans run 6, 10, 15, 30 and 60 here, and sdxForm5Minutes is declared far below
// among the later texts. Walking Texts() therefore does not yield them in ascending order, and a
// list that offers them has to name the records in the order it wants. The number is part of the
// text, so a new span needs its own record.
const TResStringRec sdxForm6Minutes{"sdxForm6Minutes", "6 Minutes"};
const TResStringRec sdxForm10Minutes{"sdxForm10Minutes", "10 Minutes"};
const TResStringRec sdxForm15Minutes{"sdxForm15Minutes", "15 Minutes"};
const TResStringRec sdxForm30Minutes{"sdxForm30Minutes", "30 Minutes"};
const TResStringRec sdxForm60Minutes{"sdxForm60Minutes", "60 Minutes"};
const TResStringRec sdxFormRemindWithSoftStart{"sdxFormRemindWithSoftStart", "Remind at Soft startup"};
// First of three pieces that form one health message: hours, minutes, advice. With 2 hours and 15
// minutes the pieces give "You have continuous use of computer 2 hours", " 15 minute" and then the
// advice. The placeholder is %d, which takes an integer, unlike the %s found in most other
// messages.
const TResStringRec sdxFormHearthHour{"sdxFormHearthHour", "You have continuous use of computer %d hours"};
// The leading space joins this piece to the hours before it, and the Chinese text has the same
// space. Trimming it would run the two numbers' phrases together, as in "2 hours15 minute". %d
// takes the minutes left over beside the hours of sdxFormHearthHour.
const TResStringRec sdxFormHearthMinute{"sdxFormHearthMinute", " %d minute"};
// Begins with a comma because it continues the sentence started by sdxFormHearthHour and
// sdxFormHearthMinute; the Chinese text starts with its own full-width comma. Shown alone it would
// open with a stray comma. The five minutes and ten breaths are fixed words here and are not taken
// from sdxFormRestTime's setting.
const TResStringRec sdxFormHearthHint{"sdxFormHearthHint", ", Five minutes away from your computer, take a deep breath about 10 times the activities of the body."};
const TResStringRec sdxFormHearthCaption{"sdxFormHearthCaption", "Health Tips"};
const TResStringRec sdxDaymark{"sdxDaymark", "Daymark"};
const TResStringRec sdxFormProjectContact{"sdxFormProjectContact", "Project Stakeholders"};
const TResStringRec sdxFormContact{"sdxFormContact", "Contact"};
// One string holding 66 titles separated by \r\n, with no break after the last. The Chinese text
// has the same 66 in the same order, so splitting either at the breaks gives title 25 as the
// spouse's name in both. The meaning of a title lies in its position: dropping, adding or moving a
// line in one language shifts the titles after it. The last six are the custom fields 1 to 6,
// worded like sdxFormUser1 to sdxFormUser6.
const TResStringRec sdxFormMk66DefaultTitle{"sdxFormMk66DefaultTitle", "Place of residence had\r\nTitle qualifications\r\nPreferences topic\r\nTaboo topic\r\nHi read what book\r\nEnjoy the sport\r\nLeisure preferences\r\nPreference items\r\nAppearance characteristic of\r\nHealth status\r\nDrinking habits\r\nAlcohol by category\r\nSmoking habits\r\nTobacco by category\r\nFood preference\r\nEating habits\r\nRecent aspiration\r\nLifetime wish\r\nMatter of pride\r\nOften talked about\r\nSpecial background\r\nParent status\r\nParent job\r\nMarital status\r\nSpouse Name\r\nSpouse education\r\nSpouse preference\r\nMarriage anniversary\r\nTheir children the names of\r\nChildren age\r\nChildren's Education\r\nPreferences of their children\r\nAttitude of qualification\r\nHighest level of education\r\nThe major study\r\nGraduate institutions\r\nGraduation time\r\nGood at sports\r\nTake part in Societies\r\nHigh school name\r\nOther educational\r\nMilitary service\r\nThe highest rank\r\nSchool interesting\r\nCustomer status\r\nCustomer Type\r\nCustomer Source\r\nPotential customers\r\nCompany reputation\r\nBank account\r\nPrevious posts\r\nCompany posts\r\nCustomers of their company's attitude\r\nCustomers to your company's attitude\r\nBusiness relationship with the surrounding staff\r\nAround the staff of the customer know\r\nWhat customer value management\r\nIts core required / major required\r\nThe key question the eyes of customers\r\nYou are most worried about the problem\r\nCustom Field 1\r\nCustom Field 2\r\nCustom Field 3\r\nCustom Field 4\r\nCustom Field 5\r\nCustom Field 6"};
// The text tells the user that a change of language needs a restart. Texts already copied into
// open windows would not follow a switch by themselves, so the sentence has to stay as long as the
// language is settled at start.
const TResStringRec sdxFormLanguage{"sdxFormLanguage", "Language settings, restart the software into force"};
// The names of the languages read the same whichever language is shown: "English" stays English in
// the Chinese table, and 简体中文 is Chinese even as a default. That lets a user who ended up in a
// language he cannot read still find his own. Do not translate either of them.
const TResStringRec sdxFormLanguageEnglish{"sdxFormLanguageEnglish", "English"};
const TResStringRec sdxFormLanguageGB2312{"sdxFormLanguageGB2312", "简体中文"};
// Shown as "Priority". sdxFormDegree, further down, is a different thing: the education of a
// contact. The names are close enough to be mixed up, and both would compile in either place.
const TResStringRec sdxFormDegreeLevel{"sdxFormDegreeLevel", "Priority"};
// Environment, energy and label are three separate ways to mark a task, and each has a caption for
// its own list in sdxFormCustomEnvironment, sdxFormCustomEnergy and sdxFormCustomLabelTag. A
// change of one of these words should be made in its pair as well, so that the user recognises the
// list he is editing.
const TResStringRec sdxFormEnvironment{"sdxFormEnvironment", "Environment"};
const TResStringRec sdxFormEnergy{"sdxFormEnergy", "Energy"};
const TResStringRec sdxFormLabelTag{"sdxFormLabelTag", "Label"};
// The Chinese text speaks of the number of days to the deadline, so the caption belongs to a count
// of days and not to a date. The dates of a task have their own captions in sdxFormBeginDT,
// sdxFormIntendDT and sdxFormEndDT.
const TResStringRec sdxFormDeline{"sdxFormDeline", "Deline"};
const TResStringRec sdxFormCollectDT{"sdxFormCollectDT", "Collection time"};
// The Chinese reads "turn into", which fits a caption followed by the kind of item to change to.
// sdxFormTransform is the plain word for the action.
const TResStringRec sdxFormAutoType{"sdxFormAutoType", "Transform Type"};
// Chinese uses two nouns where English has one: 事务 here for an item in general, and 工作任务 in
// sdxFormNewTask for one kind among the things that can be created, next to inbox entries, awaited
// items, delegations and calendar entries. A text about items of any kind should follow this
// record, not sdxFormNewTask.
const TResStringRec sdxFormTask{"sdxFormTask", "Task"};
const TResStringRec sdxFormProject{"sdxFormProject", "Project"};
const TResStringRec sdxFormProjectGoal{"sdxFormProjectGoal", "Project Goal"};
const TResStringRec sdxFormProjectStatusSet{"sdxFormProjectStatusSet", "Project Status"};
// The project states are listed in the order a project passes through them: initiating, planning,
// executing, controlling, closing, closed. The Chinese texts name the first five as phases, and
// the sixth as "completed", since nothing follows it.
const TResStringRec sdxFormProjectInitiating{"sdxFormProjectInitiating", "Initiating"};
const TResStringRec sdxFormProjectPlanning{"sdxFormProjectPlanning", "Planning"};
const TResStringRec sdxFormProjectExecuting{"sdxFormProjectExecuting", "Executing"};
const TResStringRec sdxFormProjectControlling{"sdxFormProjectControlling", "Controlling"};
// Still in progress: this is the phase of winding up. sdxFormProjectClosed is the finished state,
// and the options that hide or strike out projects (sdxFormHideClosedProject,
// sdxFormCLosedProjectStrikeOut) are worded for that one in both languages. Mixing up the two
// records would announce a project as finished while work on it goes on.
const TResStringRec sdxFormProjectCloseing{"sdxFormProjectCloseing", "Closing"};
const TResStringRec sdxFormProjectClosed{"sdxFormProjectClosed", "Closed"};
const TResStringRec sdxFormNewInBox{"sdxFormNewInBox", "New InBox"};
const TResStringRec sdxFormNewAwait{"sdxFormNewAwait", "New Await"};
const TResStringRec sdxFormNewTask{"sdxFormNewTask", "New Task"};
const TResStringRec sdxFormNewDelegation{"sdxFormNewDelegation", "New Delegation"};
const TResStringRec sdxFormNewCalendar{"sdxFormNewCalendar", "New Calendar"};
// Three forms of reminder stand together: one that repeats, one at a set time, and one some time
// before the start. The third depends on another value, as sdxFormPreRemindNeedBeginDT tells the
// user when the start time is not there.
const TResStringRec sdxFormCycleRemind{"sdxFormCycleRemind", "Cycle Remind"};
const TResStringRec sdxFormTimeReminder{"sdxFormTimeReminder", "Time Reminder"};
const TResStringRec sdxFormReminderBefore{"sdxFormReminderBefore", "Reminder Before"};
const TResStringRec sdxFormOptions{"sdxFormOptions", "Options"};
const TResStringRec sdxFormHideClosedProject{"sdxFormHideClosedProject", "Hide closed projects"};
// The short caption of the option; sdxFormTrackingAttachPathAsProjectDesc further down is the
// explanation of the same option. What the second promises, a folder renamed or moved along with
// its project, must stay in step with this one.
const TResStringRec sdxFormTrackingAttachPathAsProject{"sdxFormTrackingAttachPathAsProject", "Attachment folder follows the project"};
const TResStringRec sdxFormCompletedTaskStrikeOut{"sdxFormCompletedTaskStrikeOut", "Strike out completed tasks"};
const TResStringRec sdxFormCompletedTaskNotRemind{"sdxFormCompletedTaskNotRemind", "Completed tasks are not reminded"};
const TResStringRec sdxFormTaskStatusColor{"sdxFormTaskStatusColor", "Task status color"};
// About tasks whose time has passed, as the Chinese text also says. sdxFormTaskStatusColor is the
// caption for colours by status, so the two can meet on a single task: one that has a status and
// is overdue besides.
const TResStringRec sdxFormTaskTimeOutColor{"sdxFormTaskTimeOutColor", "Overdue task color"};
const TResStringRec sdxFormCustomEnvironment{"sdxFormCustomEnvironment", "Custom Environment"};
const TResStringRec sdxFormCustomEnergy{"sdxFormCustomEnergy", "Custom Energy"};
const TResStringRec sdxFormCustomLabelTag{"sdxFormCustomLabelTag", "Custom Label"};
const TResStringRec sdxFormTemplate{"sdxFormTemplate", "Template"};
const TResStringRec sdxNewDefaultProperty{"sdxNewDefaultProperty", "Default properties of a new task"};
const TResStringRec sdxFormDayViewTimeScale{"sdxFormDayViewTimeScale", "Day view time scale"};
const TResStringRec sdxFormDayViewTimeRulerMinutes{"sdxFormDayViewTimeRulerMinutes", "Show minutes on the time ruler"};
const TResStringRec sdxFormDayViewWorkTimeOnly{"sdxFormDayViewWorkTimeOnly", "Show working time only"};
// A time grid is divided twice, into major units and, inside them, minor ones. The width that
// follows in sdxFormTimeGridMinorUnitWidth belongs to the minor unit; a major unit is then as wide
// as the minor ones it contains.
const TResStringRec sdxFormTimeGridMajorUnit{"sdxFormTimeGridMajorUnit", "Time grid major unit"};
// The identifier begins with sdxFrom, not sdxForm, and so does sdxFromCustomContactLabelTag. A
// search for the usual prefix misses both. The name string is spelled the same way as the
// identifier, so the two have to be changed together if at all.
const TResStringRec sdxFromTimeGridMinorUnit{"sdxFromTimeGridMinorUnit", "Time grid minor unit"};
const TResStringRec sdxFormTimeGridMinorUnitWidth{"sdxFormTimeGridMinorUnitWidth", "Time grid minor unit width"};
const TResStringRec sdxFormCalendarShowLunar{"sdxFormCalendarShowLunar", "Show lunar calendar"};
const TResStringRec sdxFormCalendarStartOfWeek{"sdxFormCalendarStartOfWeek", "Start of week"};
const TResStringRec sdxFormLoginSvrSuccess{"sdxFormLoginSvrSuccess", "Login server successfully"};
// From here to EndMusic the name strings contain spaces and equal the default text, while the
// identifiers are written without spaces; DiaryDate further down follows the same pattern. Whoever
// looks for one of these by its name string must search for "Tomato Clock", not "TomatoClock".
const TResStringRec TomatoClock{"Tomato Clock", "Tomato Clock"};
const TResStringRec TomatoClockDuration{"Tomato Clock Duration", "Tomato Clock Duration"};
// The choice of the configured default music, followed by the captions for the sounds at the
// beginning and at the end. The two captions name moments of the tomato clock and not buttons that
// start or stop the playing, as the Chinese texts (开始音乐 and 结束音乐) could also be misread.
const TResStringRec UseTheDefaultConfigurationMusic{"Use The Default Configuration Music", "Use The Default Configuration Music"};
const TResStringRec StartMusic{"Start Music", "Start Music"};
const TResStringRec EndMusic{"End Music", "End Music"};
const TResStringRec sdxFormCompletionRate{"sdxFormCompletionRate", "Completion Rate"};
const TResStringRec sdxFormStatus{"sdxFormStatus", "Status"};
const TResStringRec sdxFormSelMonth{"sdxFormSelMonth", "Please select a month"};
const TResStringRec sdxFormSelDay{"sdxFormSelDay", "Please select a day"};
// Asks for a day of the week (星期), as its English text says. The prompt for a whole week is
// sdxFormSelWeek, where the Chinese has 周. In English the two differ by just a few words, so check
// which value is missing before choosing one.
const TResStringRec sdxFormSelWeekNum{"sdxFormSelWeekNum", "Please select a day of the week"};
const TResStringRec sdxFormPleaseSelectProject{"sdxFormPleaseSelectProject", "Please Select Project"};
// Two parts divided by a bar: the description the user sees, then the patterns. Only the words
// before the bracket are translated; the patterns are the same in both languages. QFileDialog
// expects another form, "Music File (*.wma *.wav)" with spaces between patterns and ";;" between
// filters, so the text needs converting before it goes there. A new file type has to be added four
// times: in both parts of both languages.
const TResStringRec sdxFormMusicFile{"sdxFormMusicFile", "Music File(*.wma;*.wav)|*.wma;*.wav"};
const TResStringRec sdxFormInputGtdSvrUserName{"sdxFormInputGtdSvrUserName", "Please input the the cloud synchronization server user name"};
const TResStringRec sdxFormInputGtdSvrPassword{"sdxFormInputGtdSvrPassword", "Please input the the cloud synchronization server password"};
// %s takes the cause, placed after the colon in both languages. The cause comes from the caller
// and is not translated here, so a message in Chinese may end with an English reason if that is
// what the caller passes.
const TResStringRec sdxFormConnectSvrFailed{"sdxFormConnectSvrFailed", "Connect server failed: %s"};
const TResStringRec sdxFormContactFieldOptions{"sdxFormContactFieldOptions", "Contact Field Options"};
// "Name" stands for two things in Chinese: 名称 here, the name of a field, and 姓名 in sdxFormName,
// the name of a person. An English user sees no difference, so a wrong choice shows up only when
// the program runs in Chinese.
const TResStringRec sdxFormContactFieldName{"sdxFormContactFieldName", "Name"};
const TResStringRec sdxFormContactFieldCaption{"sdxFormContactFieldCaption", "Caption"};
const TResStringRec sdxFormPersonEmail{"sdxFormPersonEmail", "Person Email"};
const TResStringRec sdxFormCompanyEmail{"sdxFormCompanyEmail", "Company Email"};
const TResStringRec sdxFormOtherEmail{"sdxFormOtherEmail", "Other Email"};
const TResStringRec sdxFormBusinessPhone{"sdxFormBusinessPhone", "Business Phone"};
const TResStringRec sdxFormBusinessPhone2{"sdxFormBusinessPhone2", "Business Phone2"};
const TResStringRec sdxFormCompanyFax{"sdxFormCompanyFax", "Company Fax"};
const TResStringRec sdxFormCarPhone{"sdxFormCarPhone", "Car Phone"};
const TResStringRec sdxFormCompanyPhone{"sdxFormCompanyPhone", "Company Phone"};
const TResStringRec sdxFormHomePhone{"sdxFormHomePhone", "Home Phone"};
const TResStringRec sdxFormHomePhone2{"sdxFormHomePhone2", "Home Phone2"};
const TResStringRec sdxFormHomeFax{"sdxFormHomeFax", "Home Fax"};
const TResStringRec sdxFormMobilePhone{"sdxFormMobilePhone", "Mobile Phone"};
const TResStringRec sdxFormOtherPhone{"sdxFormOtherPhone", "Other Phone"};
const TResStringRec sdxFormOtherFax{"sdxFormOtherFax", "Other Fax"};
// Shown as "Standby Phone", and the Chinese likewise says a spare number. Go by the text when
// matching the record to a field: this is not the number to try first.
const TResStringRec sdxFormMainPhone{"sdxFormMainPhone", "Standby Phone"};
const TResStringRec sdxFormRadioPhone{"sdxFormRadioPhone", "Radio Phone"};
const TResStringRec sdxFormTelex{"sdxFormTelex", "Telex"};
const TResStringRec sdxFormPagerNumber{"sdxFormPagerNumber", "Pager Number"};
const TResStringRec sdxFormBirthdayRemind{"sdxFormBirthdayRemind", "Birthday Remind"};
// Custom fields 1 to 6, with the same wording as the last six titles of sdxFormMk66DefaultTitle in
// both languages. The word "User" in these identifiers means defined by the user; in
// sdxFormNewUser or sdxFormUserDirectory it means an account.
const TResStringRec sdxFormUser1{"sdxFormUser1", "Custom Field 1"};
const TResStringRec sdxFormUser2{"sdxFormUser2", "Custom Field 2"};
const TResStringRec sdxFormUser3{"sdxFormUser3", "Custom Field 3"};
const TResStringRec sdxFormUser4{"sdxFormUser4", "Custom Field 4"};
const TResStringRec sdxFormUser5{"sdxFormUser5", "Custom Field 5"};
const TResStringRec sdxFormUser6{"sdxFormUser6", "Custom Field 6"};
const TResStringRec sdxFormCloudRegisterSuccess{"sdxFormCloudRegisterSuccess", "The success of the registered users."};
const TResStringRec sdxFormAttach{"sdxFormAttach", "Attachment"};
// The following texts name the steps of a synchronization: start, download, preparing the upload,
// upload, saving, end. They carry no placeholder, so they can be shown as they are. A failure is
// reported with sdxFormCloudSyncError, whose %s takes the cause, and not with one of the steps.
const TResStringRec sdxFormStartSync{"sdxFormStartSync", "Start synchronization"};
const TResStringRec sdxFormGetSync{"sdxFormGetSync", "Downloading data from the server"};
const TResStringRec sdxFormGenerateUploadData{"sdxFormGenerateUploadData", "Generating upload data"};
const TResStringRec sdxFormUploadSync{"sdxFormUploadSync", "Uploading data to the server"};
const TResStringRec sdxFormSaveSync{"sdxFormSaveSync", "Saving synchronized data"};
const TResStringRec sdxFormEndSync{"sdxFormEndSync", "Synchronization finished"};
const TResStringRec sdxFormCloudSyncError{"sdxFormCloudSyncError", "Cloud synchronization error: %s"};
// The count goes in as %d, an integer. sdxFormSyncGroupCount reports a count too but through %s,
// which takes a text. The two are not interchangeable in a call that formats its arguments by
// kind, and the Chinese texts keep the same kinds.
const TResStringRec sdxFormSyncCount{"sdxFormSyncCount", "Synchronized %d records"};
const TResStringRec sdxFormContent{"sdxFormContent", "Content"};
const TResStringRec sdxFormName{"sdxFormName", "Name"};
const TResStringRec sdxFormDisplayName{"sdxFormDisplayName", "Display Name"};
const TResStringRec sdxFormClose{"sdxFormClose", "Close"};
const TResStringRec sdxFormCompanyName{"sdxFormCompanyName", "Company"};
const TResStringRec sdxFormDepartName{"sdxFormDepartName", "Department"};
const TResStringRec sdxFormHeadShip{"sdxFormHeadShip", "Position"};
// The education of a contact, as the Chinese 学历 makes clear. It stands among the personal fields;
// the priority of a task is sdxFormDegreeLevel.
const TResStringRec sdxFormDegree{"sdxFormDegree", "Degree"};
const TResStringRec sdxFormTechnicalPost{"sdxFormTechnicalPost", "Professional Title"};
const TResStringRec sdxFormSex{"sdxFormSex", "Sex"};
// The Chinese 民族 means the ethnic group, not citizenship. The country of an address has its own
// records, sdxFormHomeAddressCountry and sdxFormCompanyAddressCountry.
const TResStringRec sdxFormFolk{"sdxFormFolk", "Nation"};
const TResStringRec sdxFormStar{"sdxFormStar", "Star"};
const TResStringRec sdxFormInternetName{"sdxFormInternetName", "Internet Name"};
const TResStringRec sdxFormAssistantName{"sdxFormAssistantName", "Assistant Name"};
const TResStringRec sdxFormAssistantPhone{"sdxFormAssistantPhone", "Assistant Phone"};
const TResStringRec sdxFormHomeAddress{"sdxFormHomeAddress", "Home Address"};
const TResStringRec sdxFormCompanyAddress{"sdxFormCompanyAddress", "Company Address"};
// Home and company each have the same five address parts: country, province, city, county and post
// code. The owner is part of the text because these captions may stand side by side in one list,
// where a bare "City" would be ambiguous. The short forms without an owner, such as sdxFormCounty
// and sdxFormPostCode, suit a place where the heading already says whose address it is.
const TResStringRec sdxFormHomeAddressCountry{"sdxFormHomeAddressCountry", "Home Country"};
const TResStringRec sdxFormHomeAddressProvince{"sdxFormHomeAddressProvince", "Home Province"};
const TResStringRec sdxFormHomeAddressCity{"sdxFormHomeAddressCity", "Home City"};
const TResStringRec sdxFormHomeAddressCounty{"sdxFormHomeAddressCounty", "Home County"};
const TResStringRec sdxFormHomeAddressPostCode{"sdxFormHomeAddressPostCode", "Home Post Code"};
const TResStringRec sdxFormCompanyAddressCountry{"sdxFormCompanyAddressCountry", "Company Country"};
const TResStringRec sdxFormCompanyAddressProvince{"sdxFormCompanyAddressProvince", "Company Province"};
const TResStringRec sdxFormCompanyAddressCity{"sdxFormCompanyAddressCity", "Company City"};
const TResStringRec sdxFormCompanyAddressCounty{"sdxFormCompanyAddressCounty", "Company County"};
const TResStringRec sdxFormCompanyAddressPostCode{"sdxFormCompanyAddressPostCode", "Company Post Code"};
// The Chinese zodiac (生肖) goes by the year of birth, while sdxFormConstellation (星座) is the star
// sign and goes by the day within the year. They are independent of each other: two people born in
// the same year can have different star signs.
const TResStringRec sdxFormShengXiao{"sdxFormShengXiao", "Chinese Zodiac"};
const TResStringRec sdxFormBloodType{"sdxFormBloodType", "Blood Type"};
// The Chinese 专业 is the field of study. What a person is good at is sdxFormStrongSuit (特长). The
// English words overlap, so go by the Chinese when deciding which contact field a caption belongs
// to.
const TResStringRec sdxFormSpeciality{"sdxFormSpeciality", "Speciality"};
const TResStringRec sdxFormConstellation{"sdxFormConstellation", "Constellation"};
const TResStringRec sdxFormNativePlace{"sdxFormNativePlace", "Native Place"};
const TResStringRec sdxFormNickName{"sdxFormNickName", "Nick Name"};
const TResStringRec sdxFormGraduateSchool{"sdxFormGraduateSchool", "Graduate School"};
const TResStringRec sdxFormStrongSuit{"sdxFormStrongSuit", "Strong Suit"};
const TResStringRec sdxFormInterestLove{"sdxFormInterestLove", "Interests"};
const TResStringRec sdxFormRememberContent{"sdxFormRememberContent", "Remember Content"};
// Marks a birthday that is kept by the lunar calendar. Such a birthday moves through the Gregorian
// calendar from year to year, so the days left and the advance reminder have to be worked out anew
// for each year and cannot be read from a fixed month and day.
const TResStringRec sdxFormIsCnBirthday{"sdxFormIsCnBirthday", "Lunar Birthday"};
// "Important Day" in both languages. It is unrelated to the import texts further down, and the
// same goes for sdxFormImportLevel, which is shown as "Importance".
const TResStringRec sdxFormImportDay{"sdxFormImportDay", "Important Day"};
const TResStringRec sdxFormCertificateName{"sdxFormCertificateName", "Certificate Name"};
const TResStringRec sdxFormCertificateNumber{"sdxFormCertificateNumber", "Certificate Number"};
const TResStringRec sdxFormCompanyWeb{"sdxFormCompanyWeb", "Company Web"};
const TResStringRec sdxFormCompanyKind{"sdxFormCompanyKind", "Company Kind"};
const TResStringRec sdxFormCompanyIndustry{"sdxFormCompanyIndustry", "Company Industry"};
const TResStringRec sdxFormCompanyOperation{"sdxFormCompanyOperation", "Business Scope"};
const TResStringRec sdxFormCompanyBankName{"sdxFormCompanyBankName", "Bank Name"};
const TResStringRec sdxFormCompanyBankNumber{"sdxFormCompanyBankNumber", "Bank Account"};
const TResStringRec sdxFormCompanyScotNumber{"sdxFormCompanyScotNumber", "Tax Number"};
const TResStringRec sdxFormInputFullName{"sdxFormInputFullName", "Please input the full name"};
const TResStringRec sdxFormNext{"sdxFormNext", "Next"};
// Despite its name, the text belongs to the import of a contact file: it asks for the category
// under which the new contacts are placed. sdxFormSyncLinkmanFile beside it asks for the file
// itself.
const TResStringRec sdxFormSyncLinkmanFileParentShip{"sdxFormSyncLinkmanFileParentShip", "Choose the contact category of the imported contacts"};
const TResStringRec sdxFormSyncLinkmanFile{"sdxFormSyncLinkmanFile", "Choose the file to import"};
const TResStringRec sdxFormImportContact{"sdxFormImportContact", "Import Contacts"};
// Three separators are named, comma, tab and space. A comma-separated file can quote a field that
// contains the separator, and sdxFormImportQuoteNotClosed is the message for a quote that is never
// closed. A further separator needs a text of its own here.
const TResStringRec sdxFormCommaSeparated{"sdxFormCommaSeparated", "Comma separated"};
const TResStringRec sdxFormTABSeparated{"sdxFormTABSeparated", "TAB separated"};
const TResStringRec sdxFormSpaceSeparated{"sdxFormSpaceSeparated", "Space separated"};
const TResStringRec sdxFormPrev{"sdxFormPrev", "Previous"};
const TResStringRec sdxFormField{"sdxFormField", "Field"};
const TResStringRec sdxFormIndex{"sdxFormIndex", "Index"};
// The two sides of a mapping: a field of this program and the column of the file assigned to it.
// sdxFormAutomaticMapping and sdxFormCancelMapping name the actions on such pairs, and
// sdxFormImportMapFields asks for the pairing when it has not been made.
const TResStringRec sdxFormLocalField{"sdxFormLocalField", "Local Field"};
const TResStringRec sdxFormMappingField{"sdxFormMappingField", "Mapping Field"};
const TResStringRec sdxFormCancelMapping{"sdxFormCancelMapping", "Cancel Mapping"};
const TResStringRec sdxFormAutomaticMapping{"sdxFormAutomaticMapping", "Automatic Mapping"};
// Duplicates are recognised by name alone, as the text tells the user. Two different people with
// the same name then count as one contact, which is why it matters whether sdxFormExistsUpdate or
// sdxFormExistsNoImport is chosen: the first changes the contact already there, the second leaves
// it alone. sdxFormImportReport counts the two outcomes separately.
const TResStringRec sdxFormRepeatDetectName{"sdxFormRepeatDetectName", "Detect duplicates by name"};
const TResStringRec sdxFormExistsUpdate{"sdxFormExistsUpdate", "Update existing contacts"};
const TResStringRec sdxFormExistsNoImport{"sdxFormExistsNoImport", "Do not import existing contacts"};
const TResStringRec sdxFormStart{"sdxFormStart", "Start"};
// This text and the next name no file, so they fit where the user has just chosen a single one.
// Where the file has to be named, there are fuller messages such as sdxFormImportFileEmpty, which
// also says what was expected in it.
const TResStringRec sdxFormFileInUse{"sdxFormFileInUse", "The file is in use by another program"};
const TResStringRec sdxFormFileSize0{"sdxFormFileSize0", "The file is empty"};
// A caption and the periods offered under it, all looking ahead. The periods overlap: a contact
// due tomorrow also lies within the next three and the next seven days, and usually within this
// month. They are therefore filters to choose one of, not groups that divide the contacts among
// them.
const TResStringRec sdxFormTheNextContactTime{"sdxFormTheNextContactTime", "Next contact time"};
const TResStringRec sdxFormTheNextContactTimeToday{"sdxFormTheNextContactTimeToday", "Today"};
const TResStringRec sdxFormTheNextContactTimeTomorrow{"sdxFormTheNextContactTimeTomorrow", "Tomorrow"};
const TResStringRec sdxFormTheNextContactTimeNextThreeDays{"sdxFormTheNextContactTimeNextThreeDays", "Next three days"};
const TResStringRec sdxFormTheNextContactTimeNextSevenDays{"sdxFormTheNextContactTimeNextSevenDays", "Next seven days"};
const TResStringRec sdxFormTheNextContactTimeThisMonth{"sdxFormTheNextContactTimeThisMonth", "This month"};
// The identifier has a small n in "Thenext", unlike its neighbours, and the name string repeats
// it. Code that refers to the record has to use this spelling.
const TResStringRec sdxFormThenextContactTimeNextMonth{"sdxFormThenextContactTimeNextMonth", "Next month"};
// The counterpart that looks back. One period means recent contact, the last seven days, while the
// others name a distance in time, from a week to a year. sdxFormContactedOverPeriodTime further
// down opens a different set, worded as "not contacted for" a length of time.
const TResStringRec sdxFormTheLastContactTime{"sdxFormTheLastContactTime", "Last contact time"};
const TResStringRec sdxFormTheLastContactTimeLastSevenDays{"sdxFormTheLastContactTimeLastSevenDays", "Last seven days"};
const TResStringRec sdxFormTheLastContactTimeAWeekAgo{"sdxFormTheLastContactTimeAWeekAgo", "A week ago"};
const TResStringRec sdxFormTheLastContactTimeHalfMonthAgo{"sdxFormTheLastContactTimeHalfMonthAgo", "Half a month ago"};
const TResStringRec sdxFormTheLastContactTimeAMonthAgo{"sdxFormTheLastContactTimeAMonthAgo", "A month ago"};
const TResStringRec sdxFormTheLastContactTimeTwoMonthAgo{"sdxFormTheLastContactTimeTwoMonthAgo", "Two months ago"};
const TResStringRec sdxFormTheLastContactTimeThreeMonthAgo{"sdxFormTheLastContactTimeThreeMonthAgo", "Three months ago"};
const TResStringRec sdxFormTheLastContactTimeSixMonthAgo{"sdxFormTheLastContactTimeSixMonthAgo", "Six months ago"};
const TResStringRec sdxFormTheLastContactTimeOneYearAgo{"sdxFormTheLastContactTimeOneYearAgo", "One year ago"};
// For contacts without any contact record. Such a contact has no last date to compare, so it fits
// none of the periods above and needs an entry of its own; otherwise it could not be found by this
// filter at all.
const TResStringRec sdxFormTheLastContactTimeNoRecord{"sdxFormTheLastContactTimeNoRecord", "No contact record"};
// Creation and change time exist twice: here in the short form, and further down as
// sdxFormCreateDateTime and sdxFormLastUpdateDateTime. The Chinese of the creation time is the
// same in both, but the English differs, so swapping the records changes what an English user
// sees.
const TResStringRec sdxCreateDT{"sdxCreateDT", "Create Time"};
const TResStringRec sdxUpdateDT{"sdxUpdateDT", "Update Time"};
// Refuses a start later than the completion. By its wording, equal times are allowed: 9:00 to 9:00
// passes, 9:01 to 9:00 does not. sdxFormIntendDTBigBeginDT states the same rule for the expected
// end, so a task with all three times has two comparisons to pass, both against the start.
const TResStringRec sdxFormEndDTBigBeginDT{"sdxFormEndDTBigBeginDT", "The start time can not be greater than the completion time"};
const TResStringRec sdxFormIntendDTBigBeginDT{"sdxFormIntendDTBigBeginDT", "The start time can not be greater than the expected end time"};
const TResStringRec sdxFormFolderName{"sdxFormFolderName", "Folder Name"};
const TResStringRec sdxFormBirthday{"sdxFormBirthday", "Birthday"};
const TResStringRec sdxFormInputSubject{"sdxFormInputSubject", "Please input subject"};
const TResStringRec sdxFormNew{"sdxFormNew", "New"};
const TResStringRec sdxFormEdit{"sdxFormEdit", "Edit"};
const TResStringRec sdxFormEditPassword{"sdxFormEditPassword", "Edit Password"};
const TResStringRec sdxFormUserDirectory{"sdxFormUserDirectory", "Account Directory"};
const TResStringRec sdxFormAutoLogin{"sdxFormAutoLogin", "Auto Login"};
const TResStringRec sdxFormRememberPassword{"sdxFormRememberPassword", "Remember Password"};
const TResStringRec sdxFormInitPassword{"sdxFormInitPassword", "Initial Password"};
const TResStringRec sdxFormLogin{"sdxFormLogin", "Login"};
const TResStringRec sdxFormSetDefaultUser{"sdxFormSetDefaultUser", "Set As Default Account"};
const TResStringRec sdxFormBasicOptions{"sdxFormBasicOptions", "Basic Options"};
const TResStringRec sdxFormShowCloseDialog{"sdxFormShowCloseDialog", "Show the close dialog"};
const TResStringRec sdxFormShowWidget{"sdxFormShowWidget", "Show the widget"};
// A password asked for when the main window is shown, not just at login. It matters together with
// the tray: sdxFormMainHide leaves the program running, and without this option the window can be
// brought back by anyone at the computer.
const TResStringRec sdxShowOperatorEnterPassword{"sdxShowOperatorEnterPassword", "Enter the password when the main window is shown"};
const TResStringRec sdxShowTrayIcon{"sdxShowTrayIcon", "Show the tray icon"};
// The caption of the setting. sdxInputShowMainFormHotKey is the prompt when no key has been
// entered, and sdxFormRegisterHotKeyFailure the message when a key was entered but could not be
// registered, for instance because another program already holds it.
const TResStringRec sdxShowMainFormHotKey{"sdxShowMainFormHotKey", "Hot key to show the main window"};
const TResStringRec sdxInputShowMainFormHotKey{"sdxInputShowMainFormHotKey", "Please input the hot key to show the main window"};
const TResStringRec sdxFormUseSkin{"sdxFormUseSkin", "Windows use the skin"};
const TResStringRec sdxFormWindowSystem{"sdxFormWindowSystem", "System"};
const TResStringRec sdxFormStartWithWindow{"sdxFormStartWithWindow", "Start with the system"};
const TResStringRec sdxFormStartedSelectDefaultUser{"sdxFormStartedSelectDefaultUser", "Select the default account at start"};
const TResStringRec sdxFormTrackingAttachPathAsProjectDesc{"sdxFormTrackingAttachPathAsProjectDesc", "When a project is renamed or moved, its attachment folder is renamed or moved with it"};
const TResStringRec sdxFormCLosedProjectStrikeOut{"sdxFormCLosedProjectStrikeOut", "Strike out closed projects"};
const TResStringRec sdxFormAttachView{"sdxFormAttachView", "Attachment View"};
const TResStringRec sdxFormAttachViewList{"sdxFormAttachViewList", "List"};
const TResStringRec sdxFormAttachViewBigIcon{"sdxFormAttachViewBigIcon", "Large Icons"};
const TResStringRec sdxFormIcon{"sdxFormIcon", "Icon"};
// Has the same English and Chinese text as sdxFormProjectIcon a few lines down. They are still two
// records with two names and two table entries, so changing the wording of one leaves the other as
// it was. To keep the captions alike, change both.
const TResStringRec sdxProjectIcon{"sdxProjectIcon", "Project Icon"};
const TResStringRec sdxFormAllUserNodeIcon{"sdxFormAllUserNodeIcon", "All Accounts Icon"};
const TResStringRec sdxFormUserNodeIcon{"sdxFormUserNodeIcon", "Account Icon"};
const TResStringRec sdxFormProjectIcon{"sdxFormProjectIcon", "Project Icon"};
const TResStringRec sdxFormGoalIcon{"sdxFormGoalIcon", "Goal Icon"};
const TResStringRec sdxFormLinkmanTypeIcon{"sdxFormLinkmanTypeIcon", "Contact Category Icon"};
const TResStringRec sdxFormKnowledgeIcon{"sdxFormKnowledgeIcon", "Knowledge Icon"};
const TResStringRec sdxFormDiaryDateIcon{"sdxFormDiaryDateIcon", "Diary Date Icon"};
const TResStringRec sdxFormDiaryIcon{"sdxFormDiaryIcon", "Diary Icon"};
const TResStringRec sdxFormShortCut{"sdxFormShortCut", "Shortcut"};
const TResStringRec sdxFormEditWindow{"sdxFormEditWindow", "Editor Window"};
// The key names Ctrl+Enter, Enter and Esc stay untranslated in the Chinese table, since they are
// what is printed on the keyboard. Enter and Ctrl+Enter lead to the same result by their texts; in
// a field of several lines, plain Enter is also needed for a new line, which makes the choice
// useful.
const TResStringRec sdxFormCtrlEnter{"sdxFormCtrlEnter", "Ctrl+Enter to save and close"};
const TResStringRec sdxFormEnter{"sdxFormEnter", "Enter to save and close"};
const TResStringRec sdxFormEsc{"sdxFormEsc", "Esc to close"};
const TResStringRec sdxFormCustom{"sdxFormCustom", "Custom"};
const TResStringRec sdxFromCustomContactLabelTag{"sdxFromCustomContactLabelTag", "Custom Contact Label"};
const TResStringRec sdxFormNormalInfomationField{"sdxFormNormalInfomationField", "Common Information Fields"};
const TResStringRec sdxFormPhone1{"sdxFormPhone1", "Phone 1"};
const TResStringRec sdxFormEmail{"sdxFormEmail", "Email"};
const TResStringRec sdxFormPhone2{"sdxFormPhone2", "Phone 2"};
const TResStringRec sdxFormFax{"sdxFormFax", "Fax"};
const TResStringRec sdxFormAddress{"sdxFormAddress", "Address"};
const TResStringRec sdxFormDisplay{"sdxFormDisplay", "Display"};
const TResStringRec sdxFormGtdGrid{"sdxFormGtdGrid", "Task List"};
const TResStringRec sdxGtdPreview{"sdxGtdPreview", "Task Preview"};
const TResStringRec sdxFormGtdGridDegreeLevel{"sdxFormGtdGridDegreeLevel", "Show priority in the task list"};
const TResStringRec sdxFormContactGrid{"sdxFormContactGrid", "Contact List"};
const TResStringRec sdxFormContactPreview{"sdxFormContactPreview", "Contact Preview"};
// The setting turns around what ends a reminder: the user's click and not the passing of time. The
// Chinese text says the same. A reminder shown while nobody is at the computer then remains
// visible.
const TResStringRec sdxFormRemindClickHide{"sdxFormRemindClickHide", "A reminder closes only when clicked"};
const TResStringRec sdxFormFont{"sdxFormFont", "Font"};
const TResStringRec sdxFormOther{"sdxFormOther", "Other"};
// A caption with three values: unsorted, ascending and descending. Unsorted is a value of its own
// and not a missing setting, so a stored choice has to distinguish three cases, and a simple yes
// or no for the direction is not enough.
const TResStringRec sdxFormGtdWidgetSort{"sdxFormGtdWidgetSort", "Widget Sort"};
const TResStringRec sdxFormGtdWidgetSortNone{"sdxFormGtdWidgetSortNone", "No Sort"};
const TResStringRec sdxFormGtdWidgetSortASC{"sdxFormGtdWidgetSortASC", "Ascending"};
const TResStringRec sdxFormGtdWidgetSortDESC{"sdxFormGtdWidgetSortDESC", "Descending"};
const TResStringRec sdxFormCalendarShowHoliday{"sdxFormCalendarShowHoliday", "Show holidays"};
const TResStringRec sdxFormCalendarShowBirthday{"sdxFormCalendarShowBirthday", "Show birthdays"};
const TResStringRec sdxFormSystemConfiguration{"sdxFormSystemConfiguration", "Using the System Configuration"};
const TResStringRec sdxFormHealthRemind{"sdxFormHealthRemind", "Health Remind"};
const TResStringRec sdxFormEnabledHealRemind{"sdxFormEnabledHealRemind", "Enable the health remind"};
// The unit is part of the caption, here minutes, as in sdxFormRestTime, sdxFormAutoBakInterval and
// sdxFormGTDCloudSyncInterval. The number the user types is therefore in minutes: 90 means an hour
// and a half. If a setting is ever kept in another unit, convert it at the field or change both
// languages.
const TResStringRec sdxFormWorkTime{"sdxFormWorkTime", "Working time (minutes)"};
const TResStringRec sdxFormRestTime{"sdxFormRestTime", "Rest time (minutes)"};
// About reminders whose time passed while they could not be shown, for instance because the
// program was not running. With the option on they are not brought up afterwards;
// sdxFormCompletedTaskNotRemind is the other exception and depends on the task being done.
const TResStringRec sdxFormTimeOutRemindNotPopup{"sdxFormTimeOutRemindNotPopup", "Expired reminders do not pop up"};
const TResStringRec sdxFormProxy{"sdxFormProxy", "Proxy"};
// Three ways to connect: no proxy, the settings of the system's browser, or a server given by
// hand. Only the last one needs the values under sdxFormServer and sdxFormPort, since the first
// two leave nothing to enter.
const TResStringRec sdxFormNoProxy{"sdxFormNoProxy", "No Proxy"};
const TResStringRec sdxFormProxyIE{"sdxFormProxyIE", "Use the IE proxy settings"};
const TResStringRec sdxFormProxySvr{"sdxFormProxySvr", "Proxy Server"};
const TResStringRec sdxFormServer{"sdxFormServer", "Server"};
const TResStringRec sdxFormPort{"sdxFormPort", "Port"};
const TResStringRec sdxFormAutoBak{"sdxFormAutoBak", "Automatic Backup"};
const TResStringRec sdxFormAutoBakDirectory{"sdxFormAutoBakDirectory", "Backup Directory"};
const TResStringRec sdxFormAutoBakInterval{"sdxFormAutoBakInterval", "Backup Interval (minutes)"};
// A limit on the number of files kept, not on their age. Together with sdxFormAutoBakInterval it
// decides how far back the backups reach: 10 files at 60 minutes cover about 10 hours of running
// time. Shortening the interval without raising the number also shortens that span.
const TResStringRec sdxFormAutoBakFileCount{"sdxFormAutoBakFileCount", "Backup Files Kept"};
const TResStringRec sdxFormGoogleEmail{"sdxFormGoogleEmail", "Google Email"};
const TResStringRec sdxFormGooglePassword{"sdxFormGooglePassword", "Google Password"};
// "User Name" here, 用户名 in Chinese, while the records for the program's own accounts say "account"
// (帐户), as sdxFormInputUserName does. Keep the two words apart, or a user who has both will enter
// the wrong name.
const TResStringRec sdxFormUserName{"sdxFormUserName", "User Name"};
const TResStringRec sdxFormInputGTDSvrIP{"sdxFormInputGTDSvrIP", "Please input the cloud synchronization server address"};
const TResStringRec sdxFormInputGtdSvrPort{"sdxFormInputGtdSvrPort", "Please input the cloud synchronization server port"};
const TResStringRec sdxFormLoginSvrFailed{"sdxFormLoginSvrFailed", "Login server failed"};
const TResStringRec sdxFormInputEmail{"sdxFormInputEmail", "Please input the email"};
const TResStringRec sdxFormInputMobilePhone{"sdxFormInputMobilePhone", "Please input the mobile phone"};
const TResStringRec sdxFormEditPasswordSuccess{"sdxFormEditPasswordSuccess", "Password changed successfully"};
const TResStringRec sdxFormEditUserInfo{"sdxFormEditUserInfo", "Edit Account Information"};
const TResStringRec sdxFormEditUserInfoSuccess{"sdxFormEditUserInfoSuccess", "Account information changed successfully"};
const TResStringRec sdxFormCloudSyncUserLink{"sdxFormCloudSyncUserLink", "Cloud Synchronization Account"};
const TResStringRec sdxFormLoad{"sdxFormLoad", "Load"};
const TResStringRec sdxFormGTDCloudSyncInterval{"sdxFormGTDCloudSyncInterval", "Cloud synchronization interval (minutes)"};
const TResStringRec sdxFormNewUser{"sdxFormNewUser", "New Account"};
const TResStringRec sdxFormSelectUserPath{"sdxFormSelectUserPath", "Select the account directory"};
const TResStringRec sdxFormInputUserName{"sdxFormInputUserName", "Please input the account name"};
const TResStringRec sdxFormInputUserPath{"sdxFormInputUserPath", "Please input the account directory"};
const TResStringRec sdxFormSameUserName{"sdxFormSameUserName", "The account name already exists"};
const TResStringRec sdxFormUserFileExists{"sdxFormUserFileExists", "The account file already exists"};
// Neither language closes the sentence with a question mark, and there is no place for the
// account's name. A caller that wants either has to add it. sdxCantDeleteDefaultUser is the
// refusal that comes into play when the account is the default one, where asking makes no sense.
const TResStringRec sdxFormComfirmDeleteUser{"sdxFormComfirmDeleteUser", "Do you want to delete the account"};
const TResStringRec sdxCantDeleteDefaultUser{"sdxCantDeleteDefaultUser", "The default account can not be deleted"};
const TResStringRec sdxFormInputUserPassword{"sdxFormInputUserPassword", "Please input the account password"};
const TResStringRec sdxFormUserPasswordNotSameDefaultUserPassword{"sdxFormUserPasswordNotSameDefaultUserPassword", "The account password differs from the default account password"};
// For a wrong password that may be tried again. sdxFormErrorPassword3Count ends the attempts. The
// number 3 is written into that text in both languages and is not a placeholder, so a different
// limit in the code that counts needs new wording in both.
const TResStringRec sdxFormContinueInputPassword{"sdxFormContinueInputPassword", "Password error, please input again"};
const TResStringRec sdxFormErrorPassword3Count{"sdxFormErrorPassword3Count", "The password was wrong 3 times"};
const TResStringRec sdxFormServerDataStatus{"sdxFormServerDataStatus", "Server Data Status"};
const TResStringRec sdxFormClientDataStatus{"sdxFormClientDataStatus", "Client Data Status"};
const TResStringRec sdxFormProjectProperty{"sdxFormProjectProperty", "Project Property"};
const TResStringRec sdxFormProjectStatusDesc{"sdxFormProjectStatusDesc", "Project Status Description"};
// Three times that are easy to confuse: the start, the expected end, and in sdxFormEndDT the
// actual completion. The Chinese texts differ by the single word "expected" between the last two.
// A task can have an expected end and no completion time, which just means that it is still open.
const TResStringRec sdxFormBeginDT{"sdxFormBeginDT", "Start Time"};
const TResStringRec sdxFormIntendDT{"sdxFormIntendDT", "Expected End Time"};
const TResStringRec sdxFormEndDT{"sdxFormEndDT", "Completion Time"};
const TResStringRec sdxFormSummary{"sdxFormSummary", "Summary"};
const TResStringRec sdxFormStage{"sdxFormStage", "Stage"};
const TResStringRec sdxFormProjectAnalyse{"sdxFormProjectAnalyse", "Project Analysis"};
const TResStringRec sdxFormProjectStandard{"sdxFormProjectStandard", "Success Standard"};
const TResStringRec sdxFormProjectResources{"sdxFormProjectResources", "Resources"};
const TResStringRec sdxFormProjectAction{"sdxFormProjectAction", "Actions"};
const TResStringRec sdxFormAnalysis{"sdxFormAnalysis", "Analysis"};
const TResStringRec sdxFormTimeGrid{"sdxFormTimeGrid", "Time Grid"};
const TResStringRec sdxFormSave{"sdxFormSave", "Save"};
const TResStringRec sdxFormNewFolder{"sdxFormNewFolder", "New Folder"};
const TResStringRec sdxFormAttachmentFolder{"sdxFormAttachmentFolder", "Attachment Folder"};
const TResStringRec sdxFormAttachmentName{"sdxFormAttachmentName", "Attachment Name"};
const TResStringRec sdxFormAttachmentType{"sdxFormAttachmentType", "Attachment Type"};
const TResStringRec sdxFormFileType{"sdxFormFileType", "File Type"};
const TResStringRec sdxFormAttachmentView{"sdxFormAttachmentView", "View Attachment"};
const TResStringRec sdxFormAttachOpen{"sdxFormAttachOpen", "Open"};
const TResStringRec sdxFormAttachmentExport{"sdxFormAttachmentExport", "Export Attachment"};
// Setting and cancelling a link change how an attachment is tied to its file. The captions of the
// link types themselves are not here: LanguageCtr_DataMgr::GetAttachLinkStr returns them for the
// values 0, 1 and 2, and an empty text for any other value.
const TResStringRec sdxFormAttachmentSetLink{"sdxFormAttachmentSetLink", "Set Link"};
const TResStringRec sdxFormAttachmentCancelLink{"sdxFormAttachmentCancelLink", "Cancel Link"};
const TResStringRec sdxFormCopy{"sdxFormCopy", "Copy"};
const TResStringRec sdxFormPaste{"sdxFormPaste", "Paste"};
const TResStringRec sdxFormViewFileFolder{"sdxFormViewFileFolder", "Open Containing Folder"};
const TResStringRec sdxFormShellContextMenu{"sdxFormShellContextMenu", "System Menu"};
const TResStringRec sdxFormNewFile{"sdxFormNewFile", "New File"};
const TResStringRec sdxFormAttachLinkOptions{"sdxFormAttachLinkOptions", "Attachment Link Options"};
const TResStringRec sdxFormGroupTitle{"sdxFormGroupTitle", "Drag a column header here to group by that column"};
const TResStringRec sdxFormProjectName{"sdxFormProjectName", "Project Name"};
const TResStringRec sdxFormGTDType{"sdxFormGTDType", "Type"};
const TResStringRec sdxFormSubject{"sdxFormSubject", "Subject"};
const TResStringRec sdxFormCopletionPercent{"sdxFormCopletionPercent", "Completion Percent"};
const TResStringRec sdxFormLinkContact{"sdxFormLinkContact", "Linked Contacts"};
const TResStringRec sdxFormSubTask{"sdxFormSubTask", "Sub Task"};
const TResStringRec sdxFormBatch{"sdxFormBatch", "Batch"};
// Refuses a label for a project. sdxFormTaskNotUserTag does so for a task and
// sdxFormContactCategoryNotUserTag for a contact category. The texts name the kind of record that
// was refused, so the caller must choose by the record being labelled and not by the label.
const TResStringRec sdxFormTaskProjectNotUserTag{"sdxFormTaskProjectNotUserTag", "A project can not use this label"};
const TResStringRec sdxFormTaskNotUserTag{"sdxFormTaskNotUserTag", "A task can not use this label"};
// States a rule of the task tree: awaited items and calendar items have no children. It has to
// hold for each way of giving an item a parent, moving an existing one as well as creating a new
// one below it.
const TResStringRec sdxFormAwaitCalendarNotSupportChild{"sdxFormAwaitCalendarNotSupportChild", "Await items and calendar items can not have sub items"};
const TResStringRec sdxFormSaveAndClose{"sdxFormSaveAndClose", "Save And Close"};
const TResStringRec sdxFormSaveAndNew{"sdxFormSaveAndNew", "Save And New"};
const TResStringRec sdxFormMarkCompleted{"sdxFormMarkCompleted", "Mark Completed"};
// A reminder before the start is counted back from the start time. With a start at 9:00 and 15
// minutes it falls at 8:45; without a start there is nothing to count from, and so the time must
// be asked for and cannot be assumed.
const TResStringRec sdxFormPreRemindNeedBeginDT{"sdxFormPreRemindNeedBeginDT", "A reminder before the start needs a start time"};
const TResStringRec sdxFormNotIsInteger{"sdxFormNotIsInteger", "Please input an integer"};
const TResStringRec sdxFormAt{"sdxFormAt", "At"};
const TResStringRec sdxFormTimeRound{"sdxFormTimeRound", "Time Range"};
const TResStringRec sdxFormBeginDate{"sdxFormBeginDate", "Start Date"};
const TResStringRec sdxFormEndDate{"sdxFormEndDate", "End Date"};
// A whole week is asked for here. The prompt for a day of the week is sdxFormSelWeekNum, and
// sdxFormSelMonth and sdxFormSelDay cover the remaining parts of a repetition rule.
const TResStringRec sdxFormSelWeek{"sdxFormSelWeek", "Please select a week"};
const TResStringRec sdxFormSelAutoMode{"sdxFormSelAutoMode", "Please select a repetition mode"};
const TResStringRec sdxFormGregorianCalendar{"sdxFormGregorianCalendar", "Gregorian Calendar"};
const TResStringRec sdxFormCycle{"sdxFormCycle", "Cycle"};
const TResStringRec sdxFormTransform{"sdxFormTransform", "Transform"};
// A repetition needs a point from which it is counted. "Every 3 days" with the start on the 1st
// gives the 4th, 7th and 10th, while a start on the 2nd gives the 5th, 8th and 11th. That is why a
// missing value is asked for in sdxFormInputCycleBeginDT.
const TResStringRec sdxFormCycleBeginDT{"sdxFormCycleBeginDT", "Cycle Start Time"};
const TResStringRec sdxFormInputCycleBeginDT{"sdxFormInputCycleBeginDT", "Please input the cycle start time"};
const TResStringRec sdxFormSelectProject{"sdxFormSelectProject", "Select Project"};
const TResStringRec sdxFormClearProjectLink{"sdxFormClearProjectLink", "Clear Project Link"};
const TResStringRec sdxFormCompanyDepartment{"sdxFormCompanyDepartment", "Company Department"};
const TResStringRec sdxFormRemind{"sdxFormRemind", "Remind"};
const TResStringRec sdxFormPersonWeb{"sdxFormPersonWeb", "Personal Web"};
const TResStringRec sdxFormDetailedAddress{"sdxFormDetailedAddress", "Detailed Address"};
const TResStringRec sdxFormCounty{"sdxFormCounty", "County"};
const TResStringRec sdxFormPostCode{"sdxFormPostCode", "Post Code"};
const TResStringRec sdxFormPolitics{"sdxFormPolitics", "Political Status"};
const TResStringRec sdxFormBirthdayRemindDay{"sdxFormBirthdayRemindDay", "Days of birthday reminder in advance"};
// The number of days enters as %s, so the caller passes it as text. English puts it first and
// Chinese in the middle of the phrase; with one placeholder the position does not matter to the
// caller. The text has no separate form for one day or for the birthday itself.
const TResStringRec sdxFormBirthdayDaysLeft{"sdxFormBirthdayDaysLeft", "%s days left"};
const TResStringRec sdxFormNormal{"sdxFormNormal", "Normal"};
const TResStringRec sdxFormInternet{"sdxFormInternet", "Internet"};
const TResStringRec sdxFormPhone{"sdxFormPhone", "Phone"};
const TResStringRec sdxFormPersonInformation{"sdxFormPersonInformation", "Personal Information"};
const TResStringRec sdxFormCompanyInformation{"sdxFormCompanyInformation", "Company Information"};
const TResStringRec sdxFormLinkmanCircleName{"sdxFormLinkmanCircleName", "Contact Circle"};
const TResStringRec sdxFormNextConnectDT{"sdxFormNextConnectDT", "Next Contact Time"};
const TResStringRec sdxFormBaseInfo{"sdxFormBaseInfo", "Basic Information"};
const TResStringRec sdxFormDetailInfo{"sdxFormDetailInfo", "Detailed Information"};
const TResStringRec sdxFormContactCategoryNotUserTag{"sdxFormContactCategoryNotUserTag", "A contact category can not use this label"};
const TResStringRec sdxFormCategory{"sdxFormCategory", "Category"};
// A single title for a field the user adds, unlike sdxFormMk66DefaultTitle, which packs 66 titles
// into one string. It must not be split at line breaks, and it has no fixed position that anything
// else relies on.
const TResStringRec sdxFormMk66UserDefaultTitle{"sdxFormMk66UserDefaultTitle", "User-defined Title"};
// Six groups in the same sequence of themes as the titles in sdxFormMk66DefaultTitle: person,
// family, education, business, relationships, custom. The titles carry no mark of their group, so
// the division can only go by position. The sixth group matches the six custom fields at the end
// of that list.
const TResStringRec sdxFormMk66Group1{"sdxFormMk66Group1", "Personal Profile"};
const TResStringRec sdxFormMk66Group2{"sdxFormMk66Group2", "Family"};
const TResStringRec sdxFormMk66Group3{"sdxFormMk66Group3", "Education"};
const TResStringRec sdxFormMk66Group4{"sdxFormMk66Group4", "Business Background"};
const TResStringRec sdxFormMk66Group5{"sdxFormMk66Group5", "Relationships"};
const TResStringRec sdxFormMk66Group6{"sdxFormMk66Group6", "Custom"};
const TResStringRec sdxFormMkGroupOptions{"sdxFormMkGroupOptions", "Group Options"};
const TResStringRec sdxFormMkFieldOptions{"sdxFormMkFieldOptions", "Field Options"};
const TResStringRec sdxFormMkUserGroupOptions{"sdxFormMkUserGroupOptions", "Custom Group Options"};
const TResStringRec sdxFormMkUserFieldOptions{"sdxFormMkUserFieldOptions", "Custom Field Options"};
const TResStringRec sdxFormMk66{"sdxFormMk66", "Customer Profile 66"};
const TResStringRec sdxFormMk66User{"sdxFormMk66User", "Custom Customer Profile"};
const TResStringRec sdxFormContactCir{"sdxFormContactCir", "Contact Circle"};
const TResStringRec sdxFormTaskCalendar{"sdxFormTaskCalendar", "Task Calendar"};
const TResStringRec sdxFormSelectLinkmanType{"sdxFormSelectLinkmanType", "Select Contact Category"};
const TResStringRec sdxFormSelectContact{"sdxFormSelectContact", "Select Contact"};
const TResStringRec sdxFormSelectedContact{"sdxFormSelectedContact", "Selected Contacts"};
const TResStringRec sdxFormImportLevel{"sdxFormImportLevel", "Importance"};
const TResStringRec sdxFormConnectDateTime{"sdxFormConnectDateTime", "Contact Time"};
const TResStringRec sdxFormOriginalPassword{"sdxFormOriginalPassword", "Original Password"};
const TResStringRec sdxFormNewPassword{"sdxFormNewPassword", "New Password"};
const TResStringRec sdxFormConfirmPassword{"sdxFormConfirmPassword", "Confirm Password"};
const TResStringRec sdxFormOriginalPasswordError{"sdxFormOriginalPasswordError", "Original password error"};
const TResStringRec sdxFormShowAsProgramStart{"sdxFormShowAsProgramStart", "Show at program start"};
const TResStringRec sdxFormShowAsProgramStartSuccKnowledge{"sdxFormShowAsProgramStartSuccKnowledge", "Show maxims and success stories at program start"};
// Stands apart from sdxForm6Minutes and the other spans declared near the top. A list of spans
// that should begin with five minutes has to name this record first explicitly.
const TResStringRec sdxForm5Minutes{"sdxForm5Minutes", "5 Minutes"};
const TResStringRec sdxFormRecurrence{"sdxFormRecurrence", "Recurrence"};
const TResStringRec sdxFormAllDayCalendar{"sdxFormAllDayCalendar", "All Day"};
const TResStringRec sdxFormDescription{"sdxFormDescription", "Description"};
const TResStringRec sdxFormHoliday{"sdxFormHoliday", "Holiday"};
const TResStringRec sdxInputName{"sdxInputName", "Please input the name"};
// Father's Day and Mother's Day are fixed to a Sunday of a month in many countries, not to a date,
// so they have to be calculated for each year. The usual rule in China is the third Sunday of June
// and the second Sunday of May.
const TResStringRec sdxFatherDay{"sdxFatherDay", "Father's Day"};
const TResStringRec sdxMontherDay{"sdxMontherDay", "Mother's Day"};
// The eve of the lunar New Year (除夕), not 31 December, although the English text could be read
// that way. It is the last day of the lunar year. The last lunar month has 29 or 30 days, so the
// day cannot be stored as a fixed lunar date either.
const TResStringRec sdxChuXi{"sdxChuXi", "New Year's Eve"};
const TResStringRec sdxFormNoDubleRecord{"sdxFormNoDubleRecord", "No duplicate records were found"};
const TResStringRec DiaryDate{"Diary Date", "Diary Date"};
const TResStringRec sdxFormEveryMonth{"sdxFormEveryMonth", "Every Month"};
// A caption for a field, with the unit in brackets. sdxFormPreDayRemind2 is meant to follow a
// number: its Chinese text begins with the word for days, so that 3 in front of it reads as a
// phrase. Exchanging the two gives a broken sentence in Chinese.
const TResStringRec sdxFormPreDayRemind{"sdxFormPreDayRemind", "Remind in advance (days)"};
const TResStringRec sdxFormRemindType{"sdxFormRemindType", "Remind Type"};
// Three ways for a reminder to make itself known: a window, a sound, an email. The sound needs a
// file, for which sdxFormMP3FileName is the caption; its text says "Sound File" and does not limit
// the format, whatever the identifier suggests.
const TResStringRec sdxFormIsFrm{"sdxFormIsFrm", "Pop-up Window"};
const TResStringRec sdxFormIsMusic{"sdxFormIsMusic", "Play Sound"};
const TResStringRec sdxFormMP3FileName{"sdxFormMP3FileName", "Sound File"};
const TResStringRec sdxFormIsEmail{"sdxFormIsEmail", "Send Email"};
const TResStringRec sdxFormDateTime{"sdxFormDateTime", "Date Time"};
const TResStringRec sdxFormDate{"sdxFormDate", "Date"};
const TResStringRec sdxFormRemindCount{"sdxFormRemindCount", "Remind Count"};
const TResStringRec sdxFormRemindInterval{"sdxFormRemindInterval", "Remind Interval"};
const TResStringRec sdxFormInputContent{"sdxFormInputContent", "Please input the content"};
const TResStringRec sdxFormInputRemindDT{"sdxFormInputRemindDT", "Please input the remind time"};
// An option and not a request for input, although the identifier resembles sdxFormInputContent and
// sdxFormInputRemindDT just above. Those two are shown when a value is missing; this one describes
// a reminder tied to the start of the program instead of to a time.
const TResStringRec sdxFormInputRemindWithSoft{"sdxFormInputRemindWithSoft", "Remind when the software starts"};
const TResStringRec sdxFormPreDayRemind2{"sdxFormPreDayRemind2", "Days in advance"};
const TResStringRec sdxFormGtdFileExists{"sdxFormGtdFileExists", "The data file already exists"};
const TResStringRec sdxFormFileNoExist{"sdxFormFileNoExist", "The file does not exist"};
// The steps of taking over a 5.7 data file: check the file, extract the database, check its
// structure, upgrade it, report success. The version is part of the text in both languages, except
// for the upgrade step, which names none.
const TResStringRec sdxFormCheck57File{"sdxFormCheck57File", "Checking the 5.7 data file"};
const TResStringRec sdxFormExtractingDatabase{"sdxFormExtractingDatabase", "Extracting the database"};
const TResStringRec sdxFormCheck57DatabaseStruct{"sdxFormCheck57DatabaseStruct", "Checking the 5.7 database structure"};
const TResStringRec sdxFormUpdate60DatabaseStruct{"sdxFormUpdate60DatabaseStruct", "Upgrading the database structure"};
const TResStringRec sdxFormUpdate57Success{"sdxFormUpdate57Success", "5.7 data upgraded successfully"};
const TResStringRec sdxFormSyncAll{"sdxFormSyncAll", "Synchronize all"};
const TResStringRec sdxFormSyncSpeTime{"sdxFormSyncSpeTime", "Synchronize a time range"};
// Synchronizing two sides leaves two questions: what to do with an item missing here, and with one
// missing there. This text covers the local side; Outlook and Google each have their own for the
// far side. The directions are independent, so turning on just one of them makes a transfer in a
// single direction.
const TResStringRec sdxFormLocalNotExistCreate{"sdxFormLocalNotExistCreate", "Create items missing locally"};
const TResStringRec sdxFormOutLookNotExistCreate{"sdxFormOutLookNotExistCreate", "Create items missing in Outlook"};
const TResStringRec sdxOutLookConnectFailed{"sdxOutLookConnectFailed", "Connect to Outlook failed"};
const TResStringRec sdxOutLookSyncSuccess{"sdxOutLookSyncSuccess", "Outlook synchronized successfully"};
const TResStringRec sdxFormInputBeginDT{"sdxFormInputBeginDT", "Please input the start time"};
const TResStringRec sdxFormInputEndDT{"sdxFormInputEndDT", "Please input the end time"};
const TResStringRec sdxFormOutLookSyncContactSuccess{"sdxFormOutLookSyncContactSuccess", "Outlook contacts synchronized successfully"};
const TResStringRec sdxFormGoogleLoginFailed{"sdxFormGoogleLoginFailed", "Google login failed"};
const TResStringRec sdxFormGoogleLoginSuccess{"sdxFormGoogleLoginSuccess", "Google login successfully"};
const TResStringRec sdxFormGoogleSyncSuccess{"sdxFormGoogleSyncSuccess", "Google synchronized successfully"};
const TResStringRec sdxFormGoogleSyncFailed{"sdxFormGoogleSyncFailed", "Google synchronization failed"};
const TResStringRec sdxFormGoogleNotExistCreate{"sdxFormGoogleNotExistCreate", "Create items missing in Google"};
const TResStringRec sdxFormDuration{"sdxFormDuration", "Duration"};
const TResStringRec sdxFormPause{"sdxFormPause", "Pause"};
const TResStringRec sdxFormStop{"sdxFormStop", "Stop"};
const TResStringRec sdxFormReset{"sdxFormReset", "Reset"};
const TResStringRec sdxFormSaveAs{"sdxFormSaveAs", "Save As"};
const TResStringRec sdxFormContinue{"sdxFormContinue", "Continue"};
const TResStringRec sdxFormAddAccountLink{"sdxFormAddAccountLink", "Add Account Link"};
const TResStringRec sdxFormDelAccountLink{"sdxFormDelAccountLink", "Delete Account Link"};
// An account link joins a server account to a local one, so both sides must be chosen:
// sdxFormSelectSvrAccount and sdxFormSelectClnAccount ask for whichever is missing. This text is
// for the case that no pair exists at all, in which there is nothing to synchronize.
const TResStringRec sdxFormSetOneOrMoreAccountLink{"sdxFormSetOneOrMoreAccountLink", "Please set one or more account links"};
const TResStringRec sdxFormSelectSvrAccount{"sdxFormSelectSvrAccount", "Please select a server account"};
const TResStringRec sdxFormSelectClnAccount{"sdxFormSelectClnAccount", "Please select a local account"};
const TResStringRec sdxFormSvrAccount{"sdxFormSvrAccount", "Server Account"};
const TResStringRec sdxFormClnAccount{"sdxFormClnAccount", "Local Account"};
const TResStringRec sdxFormSyncError{"sdxFormSyncError", "Synchronization error"};
const TResStringRec sdxFormAddSvrAccount{"sdxFormAddSvrAccount", "Add Server Account"};
const TResStringRec sdxFormDelSvrAccount{"sdxFormDelSvrAccount", "Delete Server Account"};
const TResStringRec sdxFormAccountNameExist{"sdxFormAccountNameExist", "The account name already exists"};
const TResStringRec sdxFormLoadSuccess{"sdxFormLoadSuccess", "Loaded successfully"};
// The records named Linkman speak of the same contacts as those named Contact. Several are twins:
// this one has both texts of sdxFormContactCategory, and label, company, position, star and
// address repeat sdxFormLabelTag, sdxFormCompanyName, sdxFormHeadShip, sdxFormStar and
// sdxFormAddress. A change of wording has to be made in both sets to stay uniform.
const TResStringRec sdxFormLinkmanType{"sdxFormLinkmanType", "Contact Category"};
const TResStringRec sdxFormLinkmanLabel{"sdxFormLinkmanLabel", "Label"};
const TResStringRec sdxFormLinkmanCompany{"sdxFormLinkmanCompany", "Company"};
const TResStringRec sdxFormLinkmanPosition{"sdxFormLinkmanPosition", "Position"};
const TResStringRec sdxFormLinkmanStar{"sdxFormLinkmanStar", "Star"};
const TResStringRec sdxFormLinkmanAddress{"sdxFormLinkmanAddress", "Address"};
const TResStringRec sdxFormLinkmanConnectList{"sdxFormLinkmanConnectList", "Contact Records"};
// The caption is completed by the periods below it: "Not contacted for" and "Over a month". The
// periods are nested, since someone not contacted for over a year is also past six months, three
// months, a month and a week. Choosing a longer one therefore gives a smaller list.
const TResStringRec sdxFormContactedOverPeriodTime{"sdxFormContactedOverPeriodTime", "Not contacted for"};
const TResStringRec sdxFormContactedOverPeriodTimePastWeek{"sdxFormContactedOverPeriodTimePastWeek", "Over a week"};
const TResStringRec sdxFormContactedOverPeriodTimePastMonth{"sdxFormContactedOverPeriodTimePastMonth", "Over a month"};
const TResStringRec sdxFormContactedOverPeriodTimePastThreeMonth{"sdxFormContactedOverPeriodTimePastThreeMonth", "Over three months"};
const TResStringRec sdxFormContactedOverPeriodTimePastSixMonth{"sdxFormContactedOverPeriodTimePastSixMonth", "Over six months"};
const TResStringRec sdxFormContactedOverPeriodTimePastYear{"sdxFormContactedOverPeriodTimePastYear", "Over a year"};
const TResStringRec sdxFormPleaseSelectKnowledge{"sdxFormPleaseSelectKnowledge", "Please Select Knowledge"};
// Turns an operation away while another one runs. It asks the user to try again, so the refused
// operation must leave everything as it was and is not put in a queue; a user who follows the
// advice would otherwise have it done twice.
const TResStringRec sdxFormProgramBusy{"sdxFormProgramBusy", "Another operation is running, please try again when it has finished"};
const TResStringRec sdxFormCreateDateTime{"sdxFormCreateDateTime", "Create DateTime"};
const TResStringRec sdxFormLastUpdateDateTime{"sdxFormLastUpdateDateTime", "Last Update DateTime"};
const TResStringRec sdxFormEndDateBeforeStartDate{"sdxFormEndDateBeforeStartDate", "The end date can not be earlier than the start date"};
// %s comes first in the sentence and takes the file's name. The question stands between the user
// and the loss of the old file, so the file may be replaced only after a yes; closing the box has
// to count as no.
const TResStringRec sdxFormFileExistsReplace{"sdxFormFileExistsReplace", "%s already exists. Do you want to replace it?"};
// First the subject of the record, then the reason, in both languages. Given in the wrong order,
// the message would still look well formed, with the reason inside the quotes, so nothing but
// reading it reveals the mistake.
const TResStringRec sdxFormDocumentNotOpened{"sdxFormDocumentNotOpened", "The document of \"%s\" cannot be opened: %s"};
// %s stands on a line of its own and takes the reasons, one or more of the sdxFormSimplified texts
// that follow, joined by line breaks. A break after the last reason would add an empty line. The
// text makes two promises: the document stays read-only and unsaved unless the user agrees to edit
// it, and saving after that replaces the stored one. Saving without that consent would destroy
// what the editor could not show.
const TResStringRec sdxFormDocumentSimplified{"sdxFormDocumentSimplified", "This document goes beyond what the editor shows whole, and it was simplified:\n%s\nSo that the stored document is not changed, it is shown read-only and nothing of it is saved.\n\nEdit it anyway? Saving it then replaces the stored document with the simplified one."};
const TResStringRec sdxFormSimplifiedNesting{"sdxFormSimplifiedNesting", "Elements nested too deep were flattened"};
// The one reason in this set where words are missing from what is shown; the others speak of
// changed structure, formats, breaks or pictures. Saving the simplified document would lose that
// text for good, which is the main reason for asking first.
const TResStringRec sdxFormSimplifiedLength{"sdxFormSimplifiedLength", "The text past the limit of elements was left out"};
// Too many paragraphs are joined into fewer, with line breaks where they ended. The words stay,
// but a format belonging to a paragraph can no longer differ between the joined parts. The limit
// itself is not named, so changing it needs no change here.
const TResStringRec sdxFormSimplifiedBlocks{"sdxFormSimplifiedBlocks", "Paragraphs past the limit of paragraphs became lines"};
const TResStringRec sdxFormSimplifiedFormats{"sdxFormSimplifiedFormats", "Text past the limit of formats keeps the format before it"};
const TResStringRec sdxFormSimplifiedBreaks{"sdxFormSimplifiedBreaks", "Line breaks past the limit of line breaks became spaces"};
const TResStringRec sdxFormSimplifiedTables{"sdxFormSimplifiedTables", "Tables too large or too many became paragraphs"};
const TResStringRec sdxFormSimplifiedPictures{"sdxFormSimplifiedPictures", "Pictures past the limit of pictures show a placeholder"};
const TResStringRec sdxFormPleaseInputFullName{"sdxFormPleaseInputFullName", "Please Input Full Name"};
// One message for two causes: the file is no picture, or it is larger than 10 MB. The limit is
// written into both languages and not passed in, so it has to be changed here as well whenever the
// check changes. sdxFormImportFileTooLarge takes its limit as an argument instead.
const TResStringRec sdxFormPhotoNotPicture{"sdxFormPhotoNotPicture", "The file is not a picture of at most 10 MB"};
const TResStringRec sdxFormCustomerProfile{"sdxFormCustomerProfile", "Customer Profile"};
// %s repeats what the user typed. The message describes the accepted forms, with -, / or . between
// year, month and day and an optional time, and says the old date stays. Both are promises about
// the input code: a form it stops accepting must vanish from the text, and a refused entry must
// not overwrite the stored date. Entries that have the right form but name no real day are
// answered more exactly by sdxFormNoSuchMonth and sdxFormNoSuchDay.
const TResStringRec sdxFormInvalidDate{
    "sdxFormInvalidDate",
    "\"%s\" is not a date: write it as 2026-12-22 or 2026-12-22 9:30 (year, month and day with -, / or . between them); the date is left as it was"};
// The examples show the units written out, several units in one entry, and a bare number, which
// counts as minutes: 90 means an hour and a half. The Chinese examples use the short units 分, 小时
// and 天. The examples are part of the translation, since each language shows the units its users
// will type.
const TResStringRec sdxFormInvalidDuration{
    "sdxFormInvalidDuration",
    "\"%s\" is not a length of time: write it as 25 minutes, 2 hours, 1 day 21 hours or a number of minutes; the value is left as it was"};
// For an entry that was understood but is too long. The first %s is the entry as typed, the second
// the longest length allowed, already written with its units. Because the limit is passed in, it
// can change without touching either language.
const TResStringRec sdxFormDurationTooLong{
    "sdxFormDurationTooLong", "\"%s\" is longer than the longest length of time, %s; the value is left as it was"};
// Both bounds belong to the range, so 0 and 100 are accepted, while 101, -1 and 12.5 are not. The
// bounds are fixed words in both languages. The value is called a completion rate here, as in
// sdxFormCompletionRate; a column may show it under sdxFormCopletionPercent.
const TResStringRec sdxFormInvalidPercent{
    "sdxFormInvalidPercent",
    "\"%s\" is not a completion rate: write a whole number from 0 to 100; the value is left as it was"};
// Three ways to write a time: 8:25 with a colon, 0825 as four digits, and 8 for a full hour, which
// means 8:00. 24:00 lies outside the hours 0-23, so midnight is written 0:00. The same three forms
// appear in sdxFormEmptyTime and sdxFormDateNoTime; change them together.
const TResStringRec sdxFormInvalidTime{
    "sdxFormInvalidTime",
    "\"%s\" is not a time of day: write it as 8:25, 0825 or 8 (hours 0-23, minutes 0-59); the time is left as it was"};
// For a field left empty. There is no entry to repeat, so the text has no placeholder, whereas
// sdxFormInvalidTime would show a pair of empty quotes. An empty field is refused like a wrong one
// and the old time remains; it does not clear the time.
const TResStringRec sdxFormEmptyTime{
    "sdxFormEmptyTime", "Write a time of day, as 8:25, 0825 or 8 (hours 0-23, minutes 0-59); the time is left as it was"};
// The two %s take the beginning and the end, in this order. Equal times are refused too, since the
// end must be later: 9:00-9:00 fails as 18:00-9:00 does. An end of 0:00 means the midnight that
// closes the day, so 14:00-0:00 is valid, and a comparison has to treat it as 24:00 and not as the
// smallest time.
const TResStringRec sdxFormWorkTimeReversed{
    "sdxFormWorkTimeReversed",
    "The working hours %s-%s do not end after they begin: the end must be later than the beginning (0:00 for midnight); the working hours are left as they were"};
// The entry is a real date but too early to be kept. The first %s repeats it, the second is the
// earliest date, passed in by the caller. This check belongs after the ones for month and day,
// because a date that does not exist cannot be compared.
const TResStringRec sdxFormDateBeforeFirst{"sdxFormDateBeforeFirst",
                                           "\"%s\" lies before %s, the earliest date that can be kept; the date is left as it was"};
// The entry first, then the month found in it: "2026-13-05" and 13 give "has no month 13". Naming
// the number shows the user how his entry was read, which helps when day and month were typed in
// the other order.
const TResStringRec sdxFormNoSuchMonth{"sdxFormNoSuchMonth",
                                       "\"%s\" has no month %s: months go from 1 to 12; the date is left as it was"};
// Four values: the entry, the year, the month and the number of days in that month. "2026-02-30",
// 2026, 2 and 28 give "the month 2026-2 has 28 days". The year is needed because February depends
// on it, with 29 days in 2028. In Chinese the words for year and month follow the second and third
// value, so exchanging them would give nonsense there.
const TResStringRec sdxFormNoSuchDay{"sdxFormNoSuchDay",
                                     "\"%s\" is no day: the month %s-%s has %s days; the date is left as it was"};
// The date was read, but what follows it is no time. The first %s is the whole entry, the second
// the part after the date: "2026-12-22 9:75" and "9:75". The whole entry is refused, also the
// valid date in it, so that the user does not get a date with a time he never typed.
const TResStringRec sdxFormDateNoTime{
    "sdxFormDateNoTime",
    "In \"%s\", \"%s\" after the date is not a time of day: write it as 8:25, 0825 or 8 (hours 0-23, minutes 0-59); the date is left as it was"};
const TResStringRec sdxFormEmptyDate{"sdxFormEmptyDate",
                                     "Write a date, as 2026-12-22 (year, month and day); the date is left as it was"};
// The forms are those of sdxFormInvalidDuration, but the text speaks of the time to remind before.
// In both languages it needs its own record, as the user may have a duration and a reminder in the
// same window and must see which of them was refused.
const TResStringRec sdxFormInvalidPreRemind{
    "sdxFormInvalidPreRemind",
    "\"%s\" is not a time to remind before: write it as 15 minutes, 2 hours, 1 day or a number of minutes; the value is left as it was"};
const TResStringRec sdxFormPreRemindTooLong{
    "sdxFormPreRemindTooLong", "\"%s\" is longer than the longest time to remind before, %s; the value is left as it was"};
// The name of a group of records, then how many were synchronized: "Task" and 12 give "Task
// synchronization count 12". Chinese places a colon after the name, which is another reason to
// pass the bare name without punctuation. Both values are texts.
const TResStringRec sdxFormSyncGroupCount{"sdxFormSyncGroupCount", "%s synchronization count %s"};
const TResStringRec sdxFormSyncStopped{"sdxFormSyncStopped", "Synchronization stopped"};
// The values made on this computer win, and the server's versions are saved in the file named by
// the second %s; the first is the number of records. The message quotes the name of the place
// where the other values can be seen, "Synchronisation conflicts" or “同步冲突”, so that name has to
// be changed here whenever its caption changes. Compare sdxFormSyncKeptApart, where the opposite
// side wins.
const TResStringRec sdxFormSyncConflicts{"sdxFormSyncConflicts", "%s records were changed in the same fields here and on another device: the values made here were kept, and the other device's values are shown in Synchronisation conflicts (the server's versions were also saved in %s)"};
// Here the server's versions win and the local ones go to the file. The reason is the missing
// answer to an earlier upload: the server may have taken the records, and someone may have changed
// them since, so sending them again could overwrite newer work. Count first and file second, as in
// sdxFormSyncConflicts; showing the wrong one of the two would send the user to look for the wrong
// version.
const TResStringRec sdxFormSyncKeptApart{"sdxFormSyncKeptApart", "%s records sent earlier, without word of whether the server took them, hold other values on the server, perhaps changed later elsewhere: the server's versions were kept, and the versions made here were saved in %s"};
const TResStringRec sdxFormSyncRepairFetched{"sdxFormSyncRepairFetched", "Values left empty by the repair of a damaged database: %s records were brought back from the server"};
// The end of repeated attempts: records kept changing on other devices, and the user has to
// synchronize again later. sdxFormSyncMergeAgain describes a single such case in which the program
// carries on by itself after merging, so it asks nothing of the user.
const TResStringRec sdxFormSyncChangedMeanwhile{"sdxFormSyncChangedMeanwhile", "Other devices kept changing records of this upload while it was sent; synchronise again later"};
const TResStringRec sdxFormSyncMergeAgain{"sdxFormSyncMergeAgain", "Another device has just changed records of this upload: its changes are merged first"};
// Counts values, not records, unlike most of its neighbours: one record with three newer fields
// counts as three. The case is a server set back to an older copy, where a normal comparison could
// take the old data as the current state and lose what this computer already held.
const TResStringRec sdxFormSyncRestoredResent{"sdxFormSyncRestoredResent", "The server's data was put back to an older copy: %s values this computer held newer were sent up again"};
// The first %s is the count, the second the list of the records. Without a key a record cannot be
// matched with its counterpart on the server, so uploading it could create a new copy each time.
// It is therefore left out and stays here, and the user is told which ones are affected.
const TResStringRec sdxFormSyncKeyless{"sdxFormSyncKeyless", "%s records have no key and cannot be synchronised; they stay on this computer: %s"};
const TResStringRec sdxFormSyncRepairGone{"sdxFormSyncRepairGone", "The server does not hold these values that the repair of a damaged database could not read either (they were never synchronised), so they cannot be brought back. These records stay on this computer; what the repair filled in is not uploaded:"};
const TResStringRec sdxFormSyncServerFailed{"sdxFormSyncServerFailed", "The server could not prepare the synchronization"};
const TResStringRec sdxFormSyncServerStalled{"sdxFormSyncServerStalled", "The server has made no progress for %s minutes"};
// The space needed first, the free space second, both already written with their units. The check
// belongs before the download is stored. sdxFormSyncDiskFull is for the case that the disk fills
// up on the way nevertheless, when no useful figures can be given.
const TResStringRec sdxFormSyncNoDiskSpace{"sdxFormSyncNoDiskSpace", "Not enough disk space: the server's changes take %s, and the disk has %s free"};
const TResStringRec sdxFormSyncDiskFull{"sdxFormSyncDiskFull", "The disk is full: the synchronized data cannot be stored"};
// The actual size, then the limit, in both languages: with 3 GB and 2 GB the message says that
// changes of 3 GB are more than the 2 GB allowed. This limit does not depend on the disk, so
// freeing space does not help, which sets it apart from sdxFormSyncNoDiskSpace.
const TResStringRec sdxFormSyncTooLarge{"sdxFormSyncTooLarge", "The server's changes of %s are more than the %s one synchronization takes"};
const TResStringRec sdxFormSyncBadChangeFile{"sdxFormSyncBadChangeFile", "The server's change file is damaged"};
// An upload that was interrupted goes on from a position the server names. A position outside the
// file cannot be used: reading there would give no data, and the server would put together a file
// with a gap. The synchronization therefore has to stop with this error.
const TResStringRec sdxFormSyncBadResume{"sdxFormSyncBadResume", "The server asked to resume the upload at a place the file does not have"};
const TResStringRec sdxFormSyncFileError{"sdxFormSyncFileError", "The file %s cannot be read or written"};
const TResStringRec sdxFormSyncDatabaseError{"sdxFormSyncDatabaseError", "The local database cannot be read or written"};
const TResStringRec sdxFormImportFileMissing{"sdxFormImportFileMissing", "The file \"%s\" cannot be found"};
// For a path that exists but is no regular file. It must be told apart from
// sdxFormImportFileMissing, and it has to be checked before reading, since reading from a device
// may block or never come to an end.
const TResStringRec sdxFormImportNotAFile{"sdxFormImportNotAFile", "\"%s\" is not a file that can be imported (a folder or a device)"};
const TResStringRec sdxFormImportFileTooLarge{"sdxFormImportFileTooLarge", "The file \"%s\" is larger than %s MB and cannot be imported"};
// An import needs a first line that names the columns, because the mapping between columns and
// contact fields is built on it. A file without any content has no such line, and so it is an
// error and not an import of zero contacts.
const TResStringRec sdxFormImportFileEmpty{"sdxFormImportFileEmpty", "The file \"%s\" is empty: it holds no line naming the columns"};
// The file, then the line. An open quote lets a field run on over line breaks, so the rest of the
// file can end up in one field. The message is more useful with the line where the field began
// than with the end of the file, where the lack is noticed.
const TResStringRec sdxFormImportQuoteNotClosed{"sdxFormImportQuoteNotClosed", "The file \"%s\", line %s: a field that begins with a quote is not closed by another quote"};
// File, line and the permitted number of characters. Together with sdxFormImportTooManyFields,
// whose three values have the same order, it bounds what a single line may take up, so that a file
// of another kind chosen by mistake is refused early and does not fill the memory.
const TResStringRec sdxFormImportFieldTooLong{"sdxFormImportFieldTooLong", "The file \"%s\", line %s: a field is longer than %s characters"};
const TResStringRec sdxFormImportTooManyFields{"sdxFormImportTooManyFields", "The file \"%s\", line %s: a line holds more than %s fields"};
// Four values: the file, the number of bytes, the encoding tried and the first line affected. It
// is a warning, not a refusal: the bytes were read as replacement characters and the import can go
// on. A high count usually means that the wrong encoding was used, and the line lets the user look
// at an example.
const TResStringRec sdxFormImportUndecodable{"sdxFormImportUndecodable", "The file \"%s\" holds %s bytes that cannot be read as %s (the first on line %s); they were read as replacement characters"};
// The Chinese text asks for the correspondence of the fields, that is, for the mapping between the
// file's columns and the contact fields under sdxFormMappingField. It has nothing to do with the
// relationships between contacts.
const TResStringRec sdxFormImportMapFields{"sdxFormImportMapFields", "Please set the field corresponding to the relationship"};
// Seven values in a fixed order: lines read, contacts created, contacts updated, lines of existing
// contacts skipped, blank lines, lines without a name, values not converted. For example 10, 6, 1,
// 1, 1, 1 and 2: the five middle numbers add up to the 10 lines, while the last counts single
// values and stands outside the sum. All are texts, so exchanging two of them goes unnoticed by
// the compiler.
const TResStringRec sdxFormImportReport{"sdxFormImportReport", "%s lines read: %s contacts created, %s updated, %s lines of existing contacts not imported, %s blank lines, %s lines without a name, %s values that could not be converted."};
// The English ends with a space so that another sentence, such as sdxFormImportReport, can follow
// directly; the Chinese needs none after its full stop. Do not trim it. A stopped import may
// already have stored contacts, so the counts remain worth showing.
const TResStringRec sdxFormImportStopped{"sdxFormImportStopped", "The import was stopped. "};
// The count, then the list on the next line. It differs from sdxFormRecycleKeysLeftPurge only in
// what was not done: restoring here, deleting there. In both cases the records stay in the recycle
// bin, because without a readable key it is unknown which record the action would touch.
const TResStringRec sdxFormRecycleKeysLeftRestore{"sdxFormRecycleKeysLeftRestore", "The keys of these %s records cannot be read; they were not restored and stay in the recycle bin:\n%s"};
const TResStringRec sdxFormRecycleKeysLeftPurge{"sdxFormRecycleKeysLeftPurge", "The keys of these %s records cannot be read; they were not deleted and stay in the recycle bin:\n%s"};
// Closes a list that is not shown in full. The number is what remains, not the total: of 25
// records with 20 listed, it is 5. The total already stands in the first value of the sentence
// above the list.
const TResStringRec sdxFormRecycleKeysMore{"sdxFormRecycleKeysMore", "and %s more"};
// Takes the place of an empty subject in a list, so that the entry does not appear as a blank line
// and the lines still add up to the count. It is display text only and must not be stored as the
// subject of a record.
const TResStringRec sdxFormRecycleNoSubject{"sdxFormRecycleNoSubject", "(no subject)"};

namespace {

// The addresses of all 604 records in declaration order; the Chinese table has 604 entries as
// well. A record left out here still compiles and can be used by its own name, but it is absent
// from whatever walks Texts(). The unnamed namespace keeps the table private, so another unit can
// use the same name for its own without a clash when linking.
const TResStringRec* const AllTexts[] = {
    &sdxFormRecordCount,
    &sdxFormDelete,
    &sdxFormOK,
    &sdxFormCancel,
    &Hour,
    &Minute,
    &Day,
    &Month,
    &sdxFormMainHide,
    &sdxFormMainExit,
    &sdxFormInputPassword,
    &sdxFormPasswordError,
    &sdxFormCloseHint,
    &sdxFormCloseLike,
    &sdxFormCloseNotReminder,
    &sdxFormCloseEditWindow,
    &sdxFormSelectIcon,
    &sdxFormOriginalIcon,
    &sdxFormClear,
    &sdxFormAdd,
    &sdxFormReplace,
    &sdxFormRegisterHotKeyFailure,
    &sdxFormEvery,
    &sdxFormMon,
    &sdxFormTues,
    &sdxFormWed,
    &sdxFormThurs,
    &sdxFormFriday,
    &sdxFormSat,
    &sdxFormSun,
    &sdxFormLastDay,
    &sdxFormFirst,
    &sdxFormSecond,
    &sdxFormThird,
    &sdxFormFourth,
    &sdxFormLast,
    &sdxFormLunarCalendar,
    &sdxFormContactCategory,
    &sdxFormConfirmPasswordError,
    &sdxForm6Minutes,
    &sdxForm10Minutes,
    &sdxForm15Minutes,
    &sdxForm30Minutes,
    &sdxForm60Minutes,
    &sdxFormRemindWithSoftStart,
    &sdxFormHearthHour,
    &sdxFormHearthMinute,
    &sdxFormHearthHint,
    &sdxFormHearthCaption,
    &sdxDaymark,
    &sdxFormProjectContact,
    &sdxFormContact,
    &sdxFormMk66DefaultTitle,
    &sdxFormLanguage,
    &sdxFormLanguageEnglish,
    &sdxFormLanguageGB2312,
    &sdxFormDegreeLevel,
    &sdxFormEnvironment,
    &sdxFormEnergy,
    &sdxFormLabelTag,
    &sdxFormDeline,
    &sdxFormCollectDT,
    &sdxFormAutoType,
    &sdxFormTask,
    &sdxFormProject,
    &sdxFormProjectGoal,
    &sdxFormProjectStatusSet,
    &sdxFormProjectInitiating,
    &sdxFormProjectPlanning,
    &sdxFormProjectExecuting,
    &sdxFormProjectControlling,
    &sdxFormProjectCloseing,
    &sdxFormProjectClosed,
    &sdxFormNewInBox,
    &sdxFormNewAwait,
    &sdxFormNewTask,
    &sdxFormNewDelegation,
    &sdxFormNewCalendar,
    &sdxFormCycleRemind,
    &sdxFormTimeReminder,
    &sdxFormReminderBefore,
    &sdxFormOptions,
    &sdxFormHideClosedProject,
    &sdxFormTrackingAttachPathAsProject,
    &sdxFormCompletedTaskStrikeOut,
    &sdxFormCompletedTaskNotRemind,
    &sdxFormTaskStatusColor,
    &sdxFormTaskTimeOutColor,
    &sdxFormCustomEnvironment,
    &sdxFormCustomEnergy,
    &sdxFormCustomLabelTag,
    &sdxFormTemplate,
    &sdxNewDefaultProperty,
    &sdxFormDayViewTimeScale,
    &sdxFormDayViewTimeRulerMinutes,
    &sdxFormDayViewWorkTimeOnly,
    &sdxFormTimeGridMajorUnit,
    &sdxFromTimeGridMinorUnit,
    &sdxFormTimeGridMinorUnitWidth,
    &sdxFormCalendarShowLunar,
    &sdxFormCalendarStartOfWeek,
    &sdxFormLoginSvrSuccess,
    &TomatoClock,
    &TomatoClockDuration,
    &UseTheDefaultConfigurationMusic,
    &StartMusic,
    &EndMusic,
    &sdxFormCompletionRate,
    &sdxFormStatus,
    &sdxFormSelMonth,
    &sdxFormSelDay,
    &sdxFormSelWeekNum,
    &sdxFormPleaseSelectProject,
    &sdxFormMusicFile,
    &sdxFormInputGtdSvrUserName,
    &sdxFormInputGtdSvrPassword,
    &sdxFormConnectSvrFailed,
    &sdxFormContactFieldOptions,
    &sdxFormContactFieldName,
    &sdxFormContactFieldCaption,
    &sdxFormPersonEmail,
    &sdxFormCompanyEmail,
    &sdxFormOtherEmail,
    &sdxFormBusinessPhone,
    &sdxFormBusinessPhone2,
    &sdxFormCompanyFax,
    &sdxFormCarPhone,
    &sdxFormCompanyPhone,
    &sdxFormHomePhone,
    &sdxFormHomePhone2,
    &sdxFormHomeFax,
    &sdxFormMobilePhone,
    &sdxFormOtherPhone,
    &sdxFormOtherFax,
    &sdxFormMainPhone,
    &sdxFormRadioPhone,
    &sdxFormTelex,
    &sdxFormPagerNumber,
    &sdxFormBirthdayRemind,
    &sdxFormUser1,
    &sdxFormUser2,
    &sdxFormUser3,
    &sdxFormUser4,
    &sdxFormUser5,
    &sdxFormUser6,
    &sdxFormCloudRegisterSuccess,
    &sdxFormAttach,
    &sdxFormStartSync,
    &sdxFormGetSync,
    &sdxFormGenerateUploadData,
    &sdxFormUploadSync,
    &sdxFormSaveSync,
    &sdxFormEndSync,
    &sdxFormCloudSyncError,
    &sdxFormSyncCount,
    &sdxFormContent,
    &sdxFormName,
    &sdxFormDisplayName,
    &sdxFormClose,
    &sdxFormCompanyName,
    &sdxFormDepartName,
    &sdxFormHeadShip,
    &sdxFormDegree,
    &sdxFormTechnicalPost,
    &sdxFormSex,
    &sdxFormFolk,
    &sdxFormStar,
    &sdxFormInternetName,
    &sdxFormAssistantName,
    &sdxFormAssistantPhone,
    &sdxFormHomeAddress,
    &sdxFormCompanyAddress,
    &sdxFormHomeAddressCountry,
    &sdxFormHomeAddressProvince,
    &sdxFormHomeAddressCity,
    &sdxFormHomeAddressCounty,
    &sdxFormHomeAddressPostCode,
    &sdxFormCompanyAddressCountry,
    &sdxFormCompanyAddressProvince,
    &sdxFormCompanyAddressCity,
    &sdxFormCompanyAddressCounty,
    &sdxFormCompanyAddressPostCode,
    &sdxFormShengXiao,
    &sdxFormBloodType,
    &sdxFormSpeciality,
    &sdxFormConstellation,
    &sdxFormNativePlace,
    &sdxFormNickName,
    &sdxFormGraduateSchool,
    &sdxFormStrongSuit,
    &sdxFormInterestLove,
    &sdxFormRememberContent,
    &sdxFormIsCnBirthday,
    &sdxFormImportDay,
    &sdxFormCertificateName,
    &sdxFormCertificateNumber,
    &sdxFormCompanyWeb,
    &sdxFormCompanyKind,
    &sdxFormCompanyIndustry,
    &sdxFormCompanyOperation,
    &sdxFormCompanyBankName,
    &sdxFormCompanyBankNumber,
    &sdxFormCompanyScotNumber,
    &sdxFormInputFullName,
    &sdxFormNext,
    &sdxFormSyncLinkmanFileParentShip,
    &sdxFormSyncLinkmanFile,
    &sdxFormImportContact,
    &sdxFormCommaSeparated,
    &sdxFormTABSeparated,
    &sdxFormSpaceSeparated,
    &sdxFormPrev,
    &sdxFormField,
    &sdxFormIndex,
    &sdxFormLocalField,
    &sdxFormMappingField,
    &sdxFormCancelMapping,
    &sdxFormAutomaticMapping,
    &sdxFormRepeatDetectName,
    &sdxFormExistsUpdate,
    &sdxFormExistsNoImport,
    &sdxFormStart,
    &sdxFormFileInUse,
    &sdxFormFileSize0,
    &sdxFormTheNextContactTime,
    &sdxFormTheNextContactTimeToday,
    &sdxFormTheNextContactTimeTomorrow,
    &sdxFormTheNextContactTimeNextThreeDays,
    &sdxFormTheNextContactTimeNextSevenDays,
    &sdxFormTheNextContactTimeThisMonth,
    &sdxFormThenextContactTimeNextMonth,
    &sdxFormTheLastContactTime,
    &sdxFormTheLastContactTimeLastSevenDays,
    &sdxFormTheLastContactTimeAWeekAgo,
    &sdxFormTheLastContactTimeHalfMonthAgo,
    &sdxFormTheLastContactTimeAMonthAgo,
    &sdxFormTheLastContactTimeTwoMonthAgo,
    &sdxFormTheLastContactTimeThreeMonthAgo,
    &sdxFormTheLastContactTimeSixMonthAgo,
    &sdxFormTheLastContactTimeOneYearAgo,
    &sdxFormTheLastContactTimeNoRecord,
    &sdxCreateDT,
    &sdxUpdateDT,
    &sdxFormEndDTBigBeginDT,
    &sdxFormIntendDTBigBeginDT,
    &sdxFormFolderName,
    &sdxFormBirthday,
    &sdxFormInputSubject,
    &sdxFormNew,
    &sdxFormEdit,
    &sdxFormEditPassword,
    &sdxFormUserDirectory,
    &sdxFormAutoLogin,
    &sdxFormRememberPassword,
    &sdxFormInitPassword,
    &sdxFormLogin,
    &sdxFormSetDefaultUser,
    &sdxFormBasicOptions,
    &sdxFormShowCloseDialog,
    &sdxFormShowWidget,
    &sdxShowOperatorEnterPassword,
    &sdxShowTrayIcon,
    &sdxShowMainFormHotKey,
    &sdxInputShowMainFormHotKey,
    &sdxFormUseSkin,
    &sdxFormWindowSystem,
    &sdxFormStartWithWindow,
    &sdxFormStartedSelectDefaultUser,
    &sdxFormTrackingAttachPathAsProjectDesc,
    &sdxFormCLosedProjectStrikeOut,
    &sdxFormAttachView,
    &sdxFormAttachViewList,
    &sdxFormAttachViewBigIcon,
    &sdxFormIcon,
    &sdxProjectIcon,
    &sdxFormAllUserNodeIcon,
    &sdxFormUserNodeIcon,
    &sdxFormProjectIcon,
    &sdxFormGoalIcon,
    &sdxFormLinkmanTypeIcon,
    &sdxFormKnowledgeIcon,
    &sdxFormDiaryDateIcon,
    &sdxFormDiaryIcon,
    &sdxFormShortCut,
    &sdxFormEditWindow,
    &sdxFormCtrlEnter,
    &sdxFormEnter,
    &sdxFormEsc,
    &sdxFormCustom,
    &sdxFromCustomContactLabelTag,
    &sdxFormNormalInfomationField,
    &sdxFormPhone1,
    &sdxFormEmail,
    &sdxFormPhone2,
    &sdxFormFax,
    &sdxFormAddress,
    &sdxFormDisplay,
    &sdxFormGtdGrid,
    &sdxGtdPreview,
    &sdxFormGtdGridDegreeLevel,
    &sdxFormContactGrid,
    &sdxFormContactPreview,
    &sdxFormRemindClickHide,
    &sdxFormFont,
    &sdxFormOther,
    &sdxFormGtdWidgetSort,
    &sdxFormGtdWidgetSortNone,
    &sdxFormGtdWidgetSortASC,
    &sdxFormGtdWidgetSortDESC,
    &sdxFormCalendarShowHoliday,
    &sdxFormCalendarShowBirthday,
    &sdxFormSystemConfiguration,
    &sdxFormHealthRemind,
    &sdxFormEnabledHealRemind,
    &sdxFormWorkTime,
    &sdxFormRestTime,
    &sdxFormTimeOutRemindNotPopup,
    &sdxFormProxy,
    &sdxFormNoProxy,
    &sdxFormProxyIE,
    &sdxFormProxySvr,
    &sdxFormServer,
    &sdxFormPort,
    &sdxFormAutoBak,
    &sdxFormAutoBakDirectory,
    &sdxFormAutoBakInterval,
    &sdxFormAutoBakFileCount,
    &sdxFormGoogleEmail,
    &sdxFormGooglePassword,
    &sdxFormUserName,
    &sdxFormInputGTDSvrIP,
    &sdxFormInputGtdSvrPort,
    &sdxFormLoginSvrFailed,
    &sdxFormInputEmail,
    &sdxFormInputMobilePhone,
    &sdxFormEditPasswordSuccess,
    &sdxFormEditUserInfo,
    &sdxFormEditUserInfoSuccess,
    &sdxFormCloudSyncUserLink,
    &sdxFormLoad,
    &sdxFormGTDCloudSyncInterval,
    &sdxFormNewUser,
    &sdxFormSelectUserPath,
    &sdxFormInputUserName,
    &sdxFormInputUserPath,
    &sdxFormSameUserName,
    &sdxFormUserFileExists,
    &sdxFormComfirmDeleteUser,
    &sdxCantDeleteDefaultUser,
    &sdxFormInputUserPassword,
    &sdxFormUserPasswordNotSameDefaultUserPassword,
    &sdxFormContinueInputPassword,
    &sdxFormErrorPassword3Count,
    &sdxFormServerDataStatus,
    &sdxFormClientDataStatus,
    &sdxFormProjectProperty,
    &sdxFormProjectStatusDesc,
    &sdxFormBeginDT,
    &sdxFormIntendDT,
    &sdxFormEndDT,
    &sdxFormSummary,
    &sdxFormStage,
    &sdxFormProjectAnalyse,
    &sdxFormProjectStandard,
    &sdxFormProjectResources,
    &sdxFormProjectAction,
    &sdxFormAnalysis,
    &sdxFormTimeGrid,
    &sdxFormSave,
    &sdxFormNewFolder,
    &sdxFormAttachmentFolder,
    &sdxFormAttachmentName,
    &sdxFormAttachmentType,
    &sdxFormFileType,
    &sdxFormAttachmentView,
    &sdxFormAttachOpen,
    &sdxFormAttachmentExport,
    &sdxFormAttachmentSetLink,
    &sdxFormAttachmentCancelLink,
    &sdxFormCopy,
    &sdxFormPaste,
    &sdxFormViewFileFolder,
    &sdxFormShellContextMenu,
    &sdxFormNewFile,
    &sdxFormAttachLinkOptions,
    &sdxFormGroupTitle,
    &sdxFormProjectName,
    &sdxFormGTDType,
    &sdxFormSubject,
    &sdxFormCopletionPercent,
    &sdxFormLinkContact,
    &sdxFormSubTask,
    &sdxFormBatch,
    &sdxFormTaskProjectNotUserTag,
    &sdxFormTaskNotUserTag,
    &sdxFormAwaitCalendarNotSupportChild,
    &sdxFormSaveAndClose,
    &sdxFormSaveAndNew,
    &sdxFormMarkCompleted,
    &sdxFormPreRemindNeedBeginDT,
    &sdxFormNotIsInteger,
    &sdxFormAt,
    &sdxFormTimeRound,
    &sdxFormBeginDate,
    &sdxFormEndDate,
    &sdxFormSelWeek,
    &sdxFormSelAutoMode,
    &sdxFormGregorianCalendar,
    &sdxFormCycle,
    &sdxFormTransform,
    &sdxFormCycleBeginDT,
    &sdxFormInputCycleBeginDT,
    &sdxFormSelectProject,
    &sdxFormClearProjectLink,
    &sdxFormCompanyDepartment,
    &sdxFormRemind,
    &sdxFormPersonWeb,
    &sdxFormDetailedAddress,
    &sdxFormCounty,
    &sdxFormPostCode,
    &sdxFormPolitics,
    &sdxFormBirthdayRemindDay,
    &sdxFormBirthdayDaysLeft,
    &sdxFormNormal,
    &sdxFormInternet,
    &sdxFormPhone,
    &sdxFormPersonInformation,
    &sdxFormCompanyInformation,
    &sdxFormLinkmanCircleName,
    &sdxFormNextConnectDT,
    &sdxFormBaseInfo,
    &sdxFormDetailInfo,
    &sdxFormContactCategoryNotUserTag,
    &sdxFormCategory,
    &sdxFormMk66UserDefaultTitle,
    &sdxFormMk66Group1,
    &sdxFormMk66Group2,
    &sdxFormMk66Group3,
    &sdxFormMk66Group4,
    &sdxFormMk66Group5,
    &sdxFormMk66Group6,
    &sdxFormMkGroupOptions,
    &sdxFormMkFieldOptions,
    &sdxFormMkUserGroupOptions,
    &sdxFormMkUserFieldOptions,
    &sdxFormMk66,
    &sdxFormMk66User,
    &sdxFormContactCir,
    &sdxFormTaskCalendar,
    &sdxFormSelectLinkmanType,
    &sdxFormSelectContact,
    &sdxFormSelectedContact,
    &sdxFormImportLevel,
    &sdxFormConnectDateTime,
    &sdxFormOriginalPassword,
    &sdxFormNewPassword,
    &sdxFormConfirmPassword,
    &sdxFormOriginalPasswordError,
    &sdxFormShowAsProgramStart,
    &sdxFormShowAsProgramStartSuccKnowledge,
    &sdxForm5Minutes,
    &sdxFormRecurrence,
    &sdxFormAllDayCalendar,
    &sdxFormDescription,
    &sdxFormHoliday,
    &sdxInputName,
    &sdxFatherDay,
    &sdxMontherDay,
    &sdxChuXi,
    &sdxFormNoDubleRecord,
    &DiaryDate,
    &sdxFormEveryMonth,
    &sdxFormPreDayRemind,
    &sdxFormRemindType,
    &sdxFormIsFrm,
    &sdxFormIsMusic,
    &sdxFormMP3FileName,
    &sdxFormIsEmail,
    &sdxFormDateTime,
    &sdxFormDate,
    &sdxFormRemindCount,
    &sdxFormRemindInterval,
    &sdxFormInputContent,
    &sdxFormInputRemindDT,
    &sdxFormInputRemindWithSoft,
    &sdxFormPreDayRemind2,
    &sdxFormGtdFileExists,
    &sdxFormFileNoExist,
    &sdxFormCheck57File,
    &sdxFormExtractingDatabase,
    &sdxFormCheck57DatabaseStruct,
    &sdxFormUpdate60DatabaseStruct,
    &sdxFormUpdate57Success,
    &sdxFormSyncAll,
    &sdxFormSyncSpeTime,
    &sdxFormLocalNotExistCreate,
    &sdxFormOutLookNotExistCreate,
    &sdxOutLookConnectFailed,
    &sdxOutLookSyncSuccess,
    &sdxFormInputBeginDT,
    &sdxFormInputEndDT,
    &sdxFormOutLookSyncContactSuccess,
    &sdxFormGoogleLoginFailed,
    &sdxFormGoogleLoginSuccess,
    &sdxFormGoogleSyncSuccess,
    &sdxFormGoogleSyncFailed,
    &sdxFormGoogleNotExistCreate,
    &sdxFormDuration,
    &sdxFormPause,
    &sdxFormStop,
    &sdxFormReset,
    &sdxFormSaveAs,
    &sdxFormContinue,
    &sdxFormAddAccountLink,
    &sdxFormDelAccountLink,
    &sdxFormSetOneOrMoreAccountLink,
    &sdxFormSelectSvrAccount,
    &sdxFormSelectClnAccount,
    &sdxFormSvrAccount,
    &sdxFormClnAccount,
    &sdxFormSyncError,
    &sdxFormAddSvrAccount,
    &sdxFormDelSvrAccount,
    &sdxFormAccountNameExist,
    &sdxFormLoadSuccess,
    &sdxFormLinkmanType,
    &sdxFormLinkmanLabel,
    &sdxFormLinkmanCompany,
    &sdxFormLinkmanPosition,
    &sdxFormLinkmanStar,
    &sdxFormLinkmanAddress,
    &sdxFormLinkmanConnectList,
    &sdxFormContactedOverPeriodTime,
    &sdxFormContactedOverPeriodTimePastWeek,
    &sdxFormContactedOverPeriodTimePastMonth,
    &sdxFormContactedOverPeriodTimePastThreeMonth,
    &sdxFormContactedOverPeriodTimePastSixMonth,
    &sdxFormContactedOverPeriodTimePastYear,
    &sdxFormPleaseSelectKnowledge,
    &sdxFormProgramBusy,
    &sdxFormCreateDateTime,
    &sdxFormLastUpdateDateTime,
    &sdxFormEndDateBeforeStartDate,
    &sdxFormFileExistsReplace,
    &sdxFormDocumentNotOpened,
    &sdxFormDocumentSimplified,
    &sdxFormSimplifiedNesting,
    &sdxFormSimplifiedLength,
    &sdxFormSimplifiedBlocks,
    &sdxFormSimplifiedFormats,
    &sdxFormSimplifiedBreaks,
    &sdxFormSimplifiedTables,
    &sdxFormSimplifiedPictures,
    &sdxFormPleaseInputFullName,
    &sdxFormPhotoNotPicture,
    &sdxFormCustomerProfile,
    &sdxFormInvalidDate,
    &sdxFormInvalidDuration,
    &sdxFormDurationTooLong,
    &sdxFormInvalidPercent,
    &sdxFormInvalidTime,
    &sdxFormEmptyTime,
    &sdxFormWorkTimeReversed,
    &sdxFormDateBeforeFirst,
    &sdxFormNoSuchMonth,
    &sdxFormNoSuchDay,
    &sdxFormDateNoTime,
    &sdxFormEmptyDate,
    &sdxFormInvalidPreRemind,
    &sdxFormPreRemindTooLong,
    &sdxFormSyncGroupCount,
    &sdxFormSyncStopped,
    &sdxFormSyncConflicts,
    &sdxFormSyncKeptApart,
    &sdxFormSyncRepairFetched,
    &sdxFormSyncChangedMeanwhile,
    &sdxFormSyncMergeAgain,
    &sdxFormSyncRestoredResent,
    &sdxFormSyncKeyless,
    &sdxFormSyncRepairGone,
    &sdxFormSyncServerFailed,
    &sdxFormSyncServerStalled,
    &sdxFormSyncNoDiskSpace,
    &sdxFormSyncDiskFull,
    &sdxFormSyncTooLarge,
    &sdxFormSyncBadChangeFile,
    &sdxFormSyncBadResume,
    &sdxFormSyncFileError,
    &sdxFormSyncDatabaseError,
    &sdxFormImportFileMissing,
    &sdxFormImportNotAFile,
    &sdxFormImportFileTooLarge,
    &sdxFormImportFileEmpty,
    &sdxFormImportQuoteNotClosed,
    &sdxFormImportFieldTooLong,
    &sdxFormImportTooManyFields,
    &sdxFormImportUndecodable,
    &sdxFormImportMapFields,
    &sdxFormImportReport,
    &sdxFormImportStopped,
    &sdxFormRecycleKeysLeftRestore,
    &sdxFormRecycleKeysLeftPurge,
    &sdxFormRecycleKeysMore,
    &sdxFormRecycleNoSubject,
};

// Pairs a record's address with its Chinese text, so an entry is tied to its record by the pointer
// and not by its position; the declaration order just makes the two tables easy to compare.
// Placeholders have to come in the same order as in the English, since the arguments are given
// once for both: sdxFormNoSuchDay, for example, has entry, year, month, days in either language.
// The literals hold Chinese characters, so the file must be saved and compiled as UTF-8.
const TChineseText ChineseTexts[] = {
    {&sdxFormRecordCount, "记录数"},
    {&sdxFormDelete, "删除"},
    {&sdxFormOK, "确定"},
    {&sdxFormCancel, "取消"},
    {&Hour, "小时"},
    {&Minute, "分"},
    {&Day, "天"},
    {&Month, "月"},
    {&sdxFormMainHide, "最小化到托盘区，不退出程序"},
    {&sdxFormMainExit, "退出程序"},
    {&sdxFormInputPassword, "输入密码"},
    {&sdxFormPasswordError, "密码错误"},
    {&sdxFormCloseHint, "关闭提示"},
    {&sdxFormCloseLike, "您点击了关闭按钮，您是想"},
    {&sdxFormCloseNotReminder, "不再提醒"},
    {&sdxFormCloseEditWindow, "请先关闭正在编辑的窗口"},
    {&sdxFormSelectIcon, "选择图标"},
    {&sdxFormOriginalIcon, "原图标"},
    {&sdxFormClear, "清除"},
    {&sdxFormAdd, "添加"},
    {&sdxFormReplace, "替换"},
    {&sdxFormRegisterHotKeyFailure, "热键[%s]注册失败"},
    {&sdxFormEvery, "每"},
    {&sdxFormMon, "星期一"},
    {&sdxFormTues, "星期二"},
    {&sdxFormWed, "星期三"},
    {&sdxFormThurs, "星期四"},
    {&sdxFormFriday, "星期五"},
    {&sdxFormSat, "星期六"},
    {&sdxFormSun, "星期天"},
    {&sdxFormLastDay, "最后一天"},
    {&sdxFormFirst, "第一个"},
    {&sdxFormSecond, "第二个"},
    {&sdxFormThird, "第三个"},
    {&sdxFormFourth, "第四个"},
    {&sdxFormLast, "最后一个"},
    {&sdxFormLunarCalendar, "农历"},
    {&sdxFormContactCategory, "人脉类别"},
    {&sdxFormConfirmPasswordError, "确认密码错误"},
    {&sdxForm6Minutes, "6 分钟"},
    {&sdxForm10Minutes, "10 分钟"},
    {&sdxForm15Minutes, "15 分钟"},
    {&sdxForm30Minutes, "30 分钟"},
    {&sdxForm60Minutes, "60 分钟"},
    {&sdxFormRemindWithSoftStart, "打开软件提醒"},
    {&sdxFormHearthHour, "你已经连续使用电脑 %d 小时"},
    {&sdxFormHearthMinute, " %d 分钟"},
    {&sdxFormHearthHint, "，离开电脑五分钟，深呼吸10次活动一下身体。"},
    {&sdxFormHearthCaption, "健康提示"},
    {&sdxDaymark, "Daymark时间管理"},
    {&sdxFormProjectContact, "项目干系人"},
    {&sdxFormContact, "联系人"},
    {&sdxFormMk66DefaultTitle, "曾居住地\r\n职称资格\r\n喜好话题\r\n忌讳话题\r\n喜读什么书\r\n喜欢的运动\r\n休闲喜好\r\n喜好物品\r\n外貌特征\r\n健康状况\r\n饮酒习惯\r\n所嗜酒类\r\n吸烟习惯\r\n所嗜烟类\r\n偏爱菜类\r\n饮食习惯\r\n近期心愿\r\n长期心愿\r\n得意的事\r\n常提起的事\r\n特殊背景\r\n父母状况\r\n父母工作\r\n婚姻状况\r\n配偶姓名\r\n配偶学历\r\n配偶喜好\r\n婚纪念日\r\n子女姓名\r\n子女年龄\r\n子女教育\r\n子女喜好\r\n对学历态度\r\n最高学历\r\n所学专业\r\n毕业院校\r\n毕业时间\r\n擅长运动\r\n参加社团\r\n中学名称\r\n其它教育\r\n兵役军种\r\n最高军衔\r\n上学时趣事\r\n客户状态\r\n客户类型\r\n客户来源\r\n客户潜力\r\n公司信誉\r\n银行帐号\r\n前一个职务\r\n公司内地位\r\n客户对自己公司的态度\r\n客户对你公司的态度\r\n与周围人员业务关系\r\n周围人员对客户的了解\r\n客户管理层以何为重\r\n其核心需要/主要需要\r\n客户眼中的关键问题\r\n你最担心的问题\r\n自定义字段1\r\n自定义字段2\r\n自定义字段3\r\n自定义字段4\r\n自定义字段5\r\n自定义字段6"},
    {&sdxFormLanguage, "语言设置，重启软件生效"},
    {&sdxFormLanguageEnglish, "English"},
    {&sdxFormLanguageGB2312, "简体中文"},
    {&sdxFormDegreeLevel, "轻重缓急"},
    {&sdxFormEnvironment, "环境"},
    {&sdxFormEnergy, "精力"},
    {&sdxFormLabelTag, "标签"},
    {&sdxFormDeline, "截止天数"},
    {&sdxFormCollectDT, "收集时间"},
    {&sdxFormAutoType, "转为"},
    {&sdxFormTask, "事务"},
    {&sdxFormProject, "项目"},
    {&sdxFormProjectGoal, "项目目标"},
    {&sdxFormProjectStatusSet, "项目状态"},
    {&sdxFormProjectInitiating, "启动阶段"},
    {&sdxFormProjectPlanning, "规划阶段"},
    {&sdxFormProjectExecuting, "执行阶段"},
    {&sdxFormProjectControlling, "控制阶段"},
    {&sdxFormProjectCloseing, "收尾阶段"},
    {&sdxFormProjectClosed, "已完成"},
    {&sdxFormNewInBox, "新建工作篮"},
    {&sdxFormNewAwait, "新建待办事项"},
    {&sdxFormNewTask, "新建工作任务"},
    {&sdxFormNewDelegation, "新建委托任务"},
    {&sdxFormNewCalendar, "新建日程"},
    {&sdxFormCycleRemind, "循环提醒"},
    {&sdxFormTimeReminder, "定时提醒"},
    {&sdxFormReminderBefore, "提前提醒"},
    {&sdxFormOptions, "设置"},
    {&sdxFormHideClosedProject, "隐藏已完成的项目"},
    {&sdxFormTrackingAttachPathAsProject, "附件文件夹跟随项目"},
    {&sdxFormCompletedTaskStrikeOut, "已完成的事务显示删除线"},
    {&sdxFormCompletedTaskNotRemind, "已完成的事务不再提醒"},
    {&sdxFormTaskStatusColor, "事务状态颜色"},
    {&sdxFormTaskTimeOutColor, "过期事务颜色"},
    {&sdxFormCustomEnvironment, "自定义环境"},
    {&sdxFormCustomEnergy, "自定义精力"},
    {&sdxFormCustomLabelTag, "自定义标签"},
    {&sdxFormTemplate, "模板"},
    {&sdxNewDefaultProperty, "新建事务默认属性"},
    {&sdxFormDayViewTimeScale, "日视图时间刻度"},
    {&sdxFormDayViewTimeRulerMinutes, "时间标尺显示分钟"},
    {&sdxFormDayViewWorkTimeOnly, "只显示工作时间"},
    {&sdxFormTimeGridMajorUnit, "时间线主刻度"},
    {&sdxFromTimeGridMinorUnit, "时间线次刻度"},
    {&sdxFormTimeGridMinorUnitWidth, "时间线次刻度宽度"},
    {&sdxFormCalendarShowLunar, "显示农历"},
    {&sdxFormCalendarStartOfWeek, "每周开始于"},
    {&sdxFormLoginSvrSuccess, "登录服务器成功"},
    {&TomatoClock, "番茄钟"},
    {&TomatoClockDuration, "番茄钟时长"},
    {&UseTheDefaultConfigurationMusic, "使用默认配置音乐"},
    {&StartMusic, "开始音乐"},
    {&EndMusic, "结束音乐"},
    {&sdxFormCompletionRate, "完成率"},
    {&sdxFormStatus, "状态"},
    {&sdxFormSelMonth, "请选择月份"},
    {&sdxFormSelDay, "请选择日期"},
    {&sdxFormSelWeekNum, "请选择星期"},
    {&sdxFormPleaseSelectProject, "请选择项目"},
    {&sdxFormMusicFile, "音乐文件(*.wma;*.wav)|*.wma;*.wav"},
    {&sdxFormInputGtdSvrUserName, "请输入云同步服务器用户名"},
    {&sdxFormInputGtdSvrPassword, "请输入云同步服务器密码"},
    {&sdxFormConnectSvrFailed, "连接服务器失败：%s"},
    {&sdxFormContactFieldOptions, "人脉字段设置"},
    {&sdxFormContactFieldName, "名称"},
    {&sdxFormContactFieldCaption, "标题"},
    {&sdxFormPersonEmail, "个人邮件"},
    {&sdxFormCompanyEmail, "公司邮件"},
    {&sdxFormOtherEmail, "其它邮件"},
    {&sdxFormBusinessPhone, "商务电话"},
    {&sdxFormBusinessPhone2, "商务电话2"},
    {&sdxFormCompanyFax, "公司传真"},
    {&sdxFormCarPhone, "车载电话"},
    {&sdxFormCompanyPhone, "公司电话"},
    {&sdxFormHomePhone, "家庭电话"},
    {&sdxFormHomePhone2, "家庭电话2"},
    {&sdxFormHomeFax, "家庭传真"},
    {&sdxFormMobilePhone, "手机"},
    {&sdxFormOtherPhone, "其它电话"},
    {&sdxFormOtherFax, "其它传真"},
    {&sdxFormMainPhone, "备用电话"},
    {&sdxFormRadioPhone, "无线电话"},
    {&sdxFormTelex, "电报"},
    {&sdxFormPagerNumber, "寻呼机"},
    {&sdxFormBirthdayRemind, "生日提醒"},
    {&sdxFormUser1, "自定义字段1"},
    {&sdxFormUser2, "自定义字段2"},
    {&sdxFormUser3, "自定义字段3"},
    {&sdxFormUser4, "自定义字段4"},
    {&sdxFormUser5, "自定义字段5"},
    {&sdxFormUser6, "自定义字段6"},
    {&sdxFormCloudRegisterSuccess, "云同步帐户注册成功"},
    {&sdxFormAttach, "附件"},
    {&sdxFormStartSync, "开始同步"},
    {&sdxFormGetSync, "正在从服务器下载数据"},
    {&sdxFormGenerateUploadData, "正在生成上传数据"},
    {&sdxFormUploadSync, "正在上传数据到服务器"},
    {&sdxFormSaveSync, "正在保存同步数据"},
    {&sdxFormEndSync, "同步完成"},
    {&sdxFormCloudSyncError, "云同步出错：%s"},
    {&sdxFormSyncCount, "共同步%d条记录"},
    {&sdxFormContent, "内容"},
    {&sdxFormName, "姓名"},
    {&sdxFormDisplayName, "显示名称"},
    {&sdxFormClose, "关闭"},
    {&sdxFormCompanyName, "公司"},
    {&sdxFormDepartName, "部门"},
    {&sdxFormHeadShip, "职务"},
    {&sdxFormDegree, "学历"},
    {&sdxFormTechnicalPost, "职称"},
    {&sdxFormSex, "性别"},
    {&sdxFormFolk, "民族"},
    {&sdxFormStar, "星级"},
    {&sdxFormInternetName, "网名"},
    {&sdxFormAssistantName, "助理姓名"},
    {&sdxFormAssistantPhone, "助理电话"},
    {&sdxFormHomeAddress, "家庭地址"},
    {&sdxFormCompanyAddress, "公司地址"},
    {&sdxFormHomeAddressCountry, "家庭地址国家"},
    {&sdxFormHomeAddressProvince, "家庭地址省份"},
    {&sdxFormHomeAddressCity, "家庭地址城市"},
    {&sdxFormHomeAddressCounty, "家庭地址县区"},
    {&sdxFormHomeAddressPostCode, "家庭地址邮编"},
    {&sdxFormCompanyAddressCountry, "公司地址国家"},
    {&sdxFormCompanyAddressProvince, "公司地址省份"},
    {&sdxFormCompanyAddressCity, "公司地址城市"},
    {&sdxFormCompanyAddressCounty, "公司地址县区"},
    {&sdxFormCompanyAddressPostCode, "公司地址邮编"},
    {&sdxFormShengXiao, "生肖"},
    {&sdxFormBloodType, "血型"},
    {&sdxFormSpeciality, "专业"},
    {&sdxFormConstellation, "星座"},
    {&sdxFormNativePlace, "籍贯"},
    {&sdxFormNickName, "昵称"},
    {&sdxFormGraduateSchool, "毕业院校"},
    {&sdxFormStrongSuit, "特长"},
    {&sdxFormInterestLove, "兴趣爱好"},
    {&sdxFormRememberContent, "备忘内容"},
    {&sdxFormIsCnBirthday, "农历生日"},
    {&sdxFormImportDay, "重要日子"},
    {&sdxFormCertificateName, "证件名称"},
    {&sdxFormCertificateNumber, "证件号码"},
    {&sdxFormCompanyWeb, "公司网站"},
    {&sdxFormCompanyKind, "公司性质"},
    {&sdxFormCompanyIndustry, "所属行业"},
    {&sdxFormCompanyOperation, "经营范围"},
    {&sdxFormCompanyBankName, "开户银行"},
    {&sdxFormCompanyBankNumber, "银行帐号"},
    {&sdxFormCompanyScotNumber, "税号"},
    {&sdxFormInputFullName, "请输入姓名"},
    {&sdxFormNext, "下一步"},
    {&sdxFormSyncLinkmanFileParentShip, "选择导入人脉的类别"},
    {&sdxFormSyncLinkmanFile, "选择导入文件"},
    {&sdxFormImportContact, "导入人脉"},
    {&sdxFormCommaSeparated, "逗号分隔"},
    {&sdxFormTABSeparated, "TAB分隔"},
    {&sdxFormSpaceSeparated, "空格分隔"},
    {&sdxFormPrev, "上一步"},
    {&sdxFormField, "字段"},
    {&sdxFormIndex, "序号"},
    {&sdxFormLocalField, "本地字段"},
    {&sdxFormMappingField, "映射字段"},
    {&sdxFormCancelMapping, "取消映射"},
    {&sdxFormAutomaticMapping, "自动映射"},
    {&sdxFormRepeatDetectName, "按姓名检测重复"},
    {&sdxFormExistsUpdate, "已存在的人脉更新"},
    {&sdxFormExistsNoImport, "已存在的人脉不导入"},
    {&sdxFormStart, "开始"},
    {&sdxFormFileInUse, "文件正被其它程序使用"},
    {&sdxFormFileSize0, "文件内容为空"},
    {&sdxFormTheNextContactTime, "下次联系时间"},
    {&sdxFormTheNextContactTimeToday, "今天"},
    {&sdxFormTheNextContactTimeTomorrow, "明天"},
    {&sdxFormTheNextContactTimeNextThreeDays, "未来三天"},
    {&sdxFormTheNextContactTimeNextSevenDays, "未来七天"},
    {&sdxFormTheNextContactTimeThisMonth, "本月"},
    {&sdxFormThenextContactTimeNextMonth, "下月"},
    {&sdxFormTheLastContactTime, "最后联系时间"},
    {&sdxFormTheLastContactTimeLastSevenDays, "最近七天"},
    {&sdxFormTheLastContactTimeAWeekAgo, "一周前"},
    {&sdxFormTheLastContactTimeHalfMonthAgo, "半个月前"},
    {&sdxFormTheLastContactTimeAMonthAgo, "一个月前"},
    {&sdxFormTheLastContactTimeTwoMonthAgo, "两个月前"},
    {&sdxFormTheLastContactTimeThreeMonthAgo, "三个月前"},
    {&sdxFormTheLastContactTimeSixMonthAgo, "六个月前"},
    {&sdxFormTheLastContactTimeOneYearAgo, "一年前"},
    {&sdxFormTheLastContactTimeNoRecord, "没有联系记录"},
    {&sdxCreateDT, "创建时间"},
    {&sdxUpdateDT, "修改时间"},
    {&sdxFormEndDTBigBeginDT, "开始时间不能大于完成时间"},
    {&sdxFormIntendDTBigBeginDT, "开始时间不能大于预计完成时间"},
    {&sdxFormFolderName, "文件夹名称"},
    {&sdxFormBirthday, "生日"},
    {&sdxFormInputSubject, "请输入主题"},
    {&sdxFormNew, "新建"},
    {&sdxFormEdit, "编辑"},
    {&sdxFormEditPassword, "修改密码"},
    {&sdxFormUserDirectory, "帐户目录"},
    {&sdxFormAutoLogin, "自动登录"},
    {&sdxFormRememberPassword, "记住密码"},
    {&sdxFormInitPassword, "初始密码"},
    {&sdxFormLogin, "登录"},
    {&sdxFormSetDefaultUser, "设为默认帐户"},
    {&sdxFormBasicOptions, "基本设置"},
    {&sdxFormShowCloseDialog, "显示关闭对话框"},
    {&sdxFormShowWidget, "显示桌面小工具"},
    {&sdxShowOperatorEnterPassword, "显示主界面时输入密码"},
    {&sdxShowTrayIcon, "显示托盘图标"},
    {&sdxShowMainFormHotKey, "显示主界面热键"},
    {&sdxInputShowMainFormHotKey, "请输入显示主界面的热键"},
    {&sdxFormUseSkin, "窗口使用皮肤"},
    {&sdxFormWindowSystem, "系统"},
    {&sdxFormStartWithWindow, "开机自动启动"},
    {&sdxFormStartedSelectDefaultUser, "启动时选择默认帐户"},
    {&sdxFormTrackingAttachPathAsProjectDesc, "项目改名或移动时，其附件文件夹随之改名或移动"},
    {&sdxFormCLosedProjectStrikeOut, "已完成的项目显示删除线"},
    {&sdxFormAttachView, "附件视图"},
    {&sdxFormAttachViewList, "列表"},
    {&sdxFormAttachViewBigIcon, "大图标"},
    {&sdxFormIcon, "图标"},
    {&sdxProjectIcon, "项目图标"},
    {&sdxFormAllUserNodeIcon, "所有帐户图标"},
    {&sdxFormUserNodeIcon, "帐户图标"},
    {&sdxFormProjectIcon, "项目图标"},
    {&sdxFormGoalIcon, "目标图标"},
    {&sdxFormLinkmanTypeIcon, "人脉类别图标"},
    {&sdxFormKnowledgeIcon, "知识图标"},
    {&sdxFormDiaryDateIcon, "日记日期图标"},
    {&sdxFormDiaryIcon, "日记图标"},
    {&sdxFormShortCut, "快捷键"},
    {&sdxFormEditWindow, "编辑窗口"},
    {&sdxFormCtrlEnter, "Ctrl+Enter保存并关闭"},
    {&sdxFormEnter, "Enter保存并关闭"},
    {&sdxFormEsc, "Esc关闭"},
    {&sdxFormCustom, "自定义"},
    {&sdxFromCustomContactLabelTag, "自定义人脉标签"},
    {&sdxFormNormalInfomationField, "常用信息字段"},
    {&sdxFormPhone1, "电话1"},
    {&sdxFormEmail, "电子邮件"},
    {&sdxFormPhone2, "电话2"},
    {&sdxFormFax, "传真"},
    {&sdxFormAddress, "地址"},
    {&sdxFormDisplay, "显示"},
    {&sdxFormGtdGrid, "事务列表"},
    {&sdxGtdPreview, "事务预览"},
    {&sdxFormGtdGridDegreeLevel, "事务列表显示轻重缓急"},
    {&sdxFormContactGrid, "人脉列表"},
    {&sdxFormContactPreview, "人脉预览"},
    {&sdxFormRemindClickHide, "提醒窗口点击后才关闭"},
    {&sdxFormFont, "字体"},
    {&sdxFormOther, "其它"},
    {&sdxFormGtdWidgetSort, "小工具排序"},
    {&sdxFormGtdWidgetSortNone, "不排序"},
    {&sdxFormGtdWidgetSortASC, "升序"},
    {&sdxFormGtdWidgetSortDESC, "降序"},
    {&sdxFormCalendarShowHoliday, "显示节假日"},
    {&sdxFormCalendarShowBirthday, "显示生日"},
    {&sdxFormSystemConfiguration, "使用系统配置"},
    {&sdxFormHealthRemind, "健康提醒"},
    {&sdxFormEnabledHealRemind, "启用健康提醒"},
    {&sdxFormWorkTime, "工作时间(分钟)"},
    {&sdxFormRestTime, "休息时间(分钟)"},
    {&sdxFormTimeOutRemindNotPopup, "过期的提醒不再弹出"},
    {&sdxFormProxy, "代理"},
    {&sdxFormNoProxy, "不使用代理"},
    {&sdxFormProxyIE, "使用IE代理设置"},
    {&sdxFormProxySvr, "代理服务器"},
    {&sdxFormServer, "服务器"},
    {&sdxFormPort, "端口"},
    {&sdxFormAutoBak, "自动备份"},
    {&sdxFormAutoBakDirectory, "备份目录"},
    {&sdxFormAutoBakInterval, "备份间隔(分钟)"},
    {&sdxFormAutoBakFileCount, "保留备份文件数"},
    {&sdxFormGoogleEmail, "Google邮箱"},
    {&sdxFormGooglePassword, "Google密码"},
    {&sdxFormUserName, "用户名"},
    {&sdxFormInputGTDSvrIP, "请输入云同步服务器地址"},
    {&sdxFormInputGtdSvrPort, "请输入云同步服务器端口"},
    {&sdxFormLoginSvrFailed, "登录服务器失败"},
    {&sdxFormInputEmail, "请输入电子邮件"},
    {&sdxFormInputMobilePhone, "请输入手机号码"},
    {&sdxFormEditPasswordSuccess, "修改密码成功"},
    {&sdxFormEditUserInfo, "修改帐户信息"},
    {&sdxFormEditUserInfoSuccess, "修改帐户信息成功"},
    {&sdxFormCloudSyncUserLink, "云同步帐户"},
    {&sdxFormLoad, "加载"},
    {&sdxFormGTDCloudSyncInterval, "云同步间隔(分钟)"},
    {&sdxFormNewUser, "新建帐户"},
    {&sdxFormSelectUserPath, "选择帐户目录"},
    {&sdxFormInputUserName, "请输入帐户名称"},
    {&sdxFormInputUserPath, "请输入帐户目录"},
    {&sdxFormSameUserName, "帐户名称已经存在"},
    {&sdxFormUserFileExists, "帐户文件已经存在"},
    {&sdxFormComfirmDeleteUser, "是否删除该帐户"},
    {&sdxCantDeleteDefaultUser, "默认帐户不能删除"},
    {&sdxFormInputUserPassword, "请输入帐户密码"},
    {&sdxFormUserPasswordNotSameDefaultUserPassword, "帐户密码与默认帐户密码不一致"},
    {&sdxFormContinueInputPassword, "密码错误，请重新输入"},
    {&sdxFormErrorPassword3Count, "密码错误已达3次"},
    {&sdxFormServerDataStatus, "服务器数据状态"},
    {&sdxFormClientDataStatus, "客户端数据状态"},
    {&sdxFormProjectProperty, "项目属性"},
    {&sdxFormProjectStatusDesc, "项目状态说明"},
    {&sdxFormBeginDT, "开始时间"},
    {&sdxFormIntendDT, "预计完成时间"},
    {&sdxFormEndDT, "完成时间"},
    {&sdxFormSummary, "总结"},
    {&sdxFormStage, "阶段"},
    {&sdxFormProjectAnalyse, "项目分析"},
    {&sdxFormProjectStandard, "成功标准"},
    {&sdxFormProjectResources, "所需资源"},
    {&sdxFormProjectAction, "行动步骤"},
    {&sdxFormAnalysis, "分析"},
    {&sdxFormTimeGrid, "时间线"},
    {&sdxFormSave, "保存"},
    {&sdxFormNewFolder, "新建文件夹"},
    {&sdxFormAttachmentFolder, "附件文件夹"},
    {&sdxFormAttachmentName, "附件名称"},
    {&sdxFormAttachmentType, "附件类型"},
    {&sdxFormFileType, "文件类型"},
    {&sdxFormAttachmentView, "查看附件"},
    {&sdxFormAttachOpen, "打开"},
    {&sdxFormAttachmentExport, "导出附件"},
    {&sdxFormAttachmentSetLink, "设置链接"},
    {&sdxFormAttachmentCancelLink, "取消链接"},
    {&sdxFormCopy, "复制"},
    {&sdxFormPaste, "粘贴"},
    {&sdxFormViewFileFolder, "打开所在文件夹"},
    {&sdxFormShellContextMenu, "系统菜单"},
    {&sdxFormNewFile, "新建文件"},
    {&sdxFormAttachLinkOptions, "附件链接设置"},
    {&sdxFormGroupTitle, "拖动列标题到此处按该列分组"},
    {&sdxFormProjectName, "项目名称"},
    {&sdxFormGTDType, "类型"},
    {&sdxFormSubject, "主题"},
    {&sdxFormCopletionPercent, "完成百分比"},
    {&sdxFormLinkContact, "关联人脉"},
    {&sdxFormSubTask, "子事务"},
    {&sdxFormBatch, "批量"},
    {&sdxFormTaskProjectNotUserTag, "项目不能使用此标签"},
    {&sdxFormTaskNotUserTag, "事务不能使用此标签"},
    {&sdxFormAwaitCalendarNotSupportChild, "待办事项和日程不能有子项"},
    {&sdxFormSaveAndClose, "保存并关闭"},
    {&sdxFormSaveAndNew, "保存并新建"},
    {&sdxFormMarkCompleted, "标记为已完成"},
    {&sdxFormPreRemindNeedBeginDT, "提前提醒需要设置开始时间"},
    {&sdxFormNotIsInteger, "请输入整数"},
    {&sdxFormAt, "于"},
    {&sdxFormTimeRound, "时间范围"},
    {&sdxFormBeginDate, "开始日期"},
    {&sdxFormEndDate, "结束日期"},
    {&sdxFormSelWeek, "请选择周"},
    {&sdxFormSelAutoMode, "请选择重复方式"},
    {&sdxFormGregorianCalendar, "公历"},
    {&sdxFormCycle, "循环"},
    {&sdxFormTransform, "转换"},
    {&sdxFormCycleBeginDT, "循环开始时间"},
    {&sdxFormInputCycleBeginDT, "请输入循环开始时间"},
    {&sdxFormSelectProject, "选择项目"},
    {&sdxFormClearProjectLink, "清除项目关联"},
    {&sdxFormCompanyDepartment, "公司部门"},
    {&sdxFormRemind, "提醒"},
    {&sdxFormPersonWeb, "个人网站"},
    {&sdxFormDetailedAddress, "详细地址"},
    {&sdxFormCounty, "县区"},
    {&sdxFormPostCode, "邮编"},
    {&sdxFormPolitics, "政治面貌"},
    {&sdxFormBirthdayRemindDay, "生日提前提醒天数"},
    {&sdxFormBirthdayDaysLeft, "还有%s天"},
    {&sdxFormNormal, "常规"},
    {&sdxFormInternet, "网络"},
    {&sdxFormPhone, "电话"},
    {&sdxFormPersonInformation, "个人信息"},
    {&sdxFormCompanyInformation, "公司信息"},
    {&sdxFormLinkmanCircleName, "人脉圈"},
    {&sdxFormNextConnectDT, "下次联系时间"},
    {&sdxFormBaseInfo, "基本信息"},
    {&sdxFormDetailInfo, "详细信息"},
    {&sdxFormContactCategoryNotUserTag, "人脉类别不能使用此标签"},
    {&sdxFormCategory, "类别"},
    {&sdxFormMk66UserDefaultTitle, "自定义标题"},
    {&sdxFormMk66Group1, "个人资料"},
    {&sdxFormMk66Group2, "家庭"},
    {&sdxFormMk66Group3, "教育背景"},
    {&sdxFormMk66Group4, "业务背景"},
    {&sdxFormMk66Group5, "人际关系"},
    {&sdxFormMk66Group6, "自定义"},
    {&sdxFormMkGroupOptions, "分组设置"},
    {&sdxFormMkFieldOptions, "字段设置"},
    {&sdxFormMkUserGroupOptions, "自定义分组设置"},
    {&sdxFormMkUserFieldOptions, "自定义字段设置"},
    {&sdxFormMk66, "客户66问"},
    {&sdxFormMk66User, "自定义客户资料"},
    {&sdxFormContactCir, "人脉圈"},
    {&sdxFormTaskCalendar, "事务日程"},
    {&sdxFormSelectLinkmanType, "选择人脉类别"},
    {&sdxFormSelectContact, "选择人脉"},
    {&sdxFormSelectedContact, "已选人脉"},
    {&sdxFormImportLevel, "重要程度"},
    {&sdxFormConnectDateTime, "联系时间"},
    {&sdxFormOriginalPassword, "原密码"},
    {&sdxFormNewPassword, "新密码"},
    {&sdxFormConfirmPassword, "确认密码"},
    {&sdxFormOriginalPasswordError, "原密码错误"},
    {&sdxFormShowAsProgramStart, "程序启动时显示"},
    {&sdxFormShowAsProgramStartSuccKnowledge, "程序启动时显示名人名言和成功资讯"},
    {&sdxForm5Minutes, "5 分钟"},
    {&sdxFormRecurrence, "循环"},
    {&sdxFormAllDayCalendar, "全天"},
    {&sdxFormDescription, "描述"},
    {&sdxFormHoliday, "节假日"},
    {&sdxInputName, "请输入名称"},
    {&sdxFatherDay, "父亲节"},
    {&sdxMontherDay, "母亲节"},
    {&sdxChuXi, "除夕"},
    {&sdxFormNoDubleRecord, "没有发现重复记录"},
    {&DiaryDate, "日记日期"},
    {&sdxFormEveryMonth, "每月"},
    {&sdxFormPreDayRemind, "提前提醒(天)"},
    {&sdxFormRemindType, "提醒方式"},
    {&sdxFormIsFrm, "弹出窗口"},
    {&sdxFormIsMusic, "播放声音"},
    {&sdxFormMP3FileName, "声音文件"},
    {&sdxFormIsEmail, "发送邮件"},
    {&sdxFormDateTime, "日期时间"},
    {&sdxFormDate, "日期"},
    {&sdxFormRemindCount, "提醒次数"},
    {&sdxFormRemindInterval, "提醒间隔"},
    {&sdxFormInputContent, "请输入内容"},
    {&sdxFormInputRemindDT, "请输入提醒时间"},
    {&sdxFormInputRemindWithSoft, "软件启动时提醒"},
    {&sdxFormPreDayRemind2, "天提前提醒"},
    {&sdxFormGtdFileExists, "数据文件已经存在"},
    {&sdxFormFileNoExist, "文件不存在"},
    {&sdxFormCheck57File, "正在检查5.7版数据文件"},
    {&sdxFormExtractingDatabase, "正在解压数据库"},
    {&sdxFormCheck57DatabaseStruct, "正在检查5.7版数据库结构"},
    {&sdxFormUpdate60DatabaseStruct, "正在升级数据库结构"},
    {&sdxFormUpdate57Success, "5.7版数据升级成功"},
    {&sdxFormSyncAll, "同步全部"},
    {&sdxFormSyncSpeTime, "同步指定时间范围"},
    {&sdxFormLocalNotExistCreate, "本地不存在时新建"},
    {&sdxFormOutLookNotExistCreate, "Outlook中不存在时新建"},
    {&sdxOutLookConnectFailed, "连接Outlook失败"},
    {&sdxOutLookSyncSuccess, "Outlook同步成功"},
    {&sdxFormInputBeginDT, "请输入开始时间"},
    {&sdxFormInputEndDT, "请输入结束时间"},
    {&sdxFormOutLookSyncContactSuccess, "Outlook联系人同步成功"},
    {&sdxFormGoogleLoginFailed, "Google登录失败"},
    {&sdxFormGoogleLoginSuccess, "Google登录成功"},
    {&sdxFormGoogleSyncSuccess, "Google同步成功"},
    {&sdxFormGoogleSyncFailed, "Google同步失败"},
    {&sdxFormGoogleNotExistCreate, "Google中不存在时新建"},
    {&sdxFormDuration, "时长"},
    {&sdxFormPause, "暂停"},
    {&sdxFormStop, "停止"},
    {&sdxFormReset, "重置"},
    {&sdxFormSaveAs, "另存为"},
    {&sdxFormContinue, "继续"},
    {&sdxFormAddAccountLink, "添加帐户关联"},
    {&sdxFormDelAccountLink, "删除帐户关联"},
    {&sdxFormSetOneOrMoreAccountLink, "请设置一个或多个帐户关联"},
    {&sdxFormSelectSvrAccount, "请选择服务器帐户"},
    {&sdxFormSelectClnAccount, "请选择本地帐户"},
    {&sdxFormSvrAccount, "服务器帐户"},
    {&sdxFormClnAccount, "本地帐户"},
    {&sdxFormSyncError, "同步出错"},
    {&sdxFormAddSvrAccount, "添加服务器帐户"},
    {&sdxFormDelSvrAccount, "删除服务器帐户"},
    {&sdxFormAccountNameExist, "帐户名称已经存在"},
    {&sdxFormLoadSuccess, "加载成功"},
    {&sdxFormLinkmanType, "人脉类别"},
    {&sdxFormLinkmanLabel, "标签"},
    {&sdxFormLinkmanCompany, "公司"},
    {&sdxFormLinkmanPosition, "职务"},
    {&sdxFormLinkmanStar, "星级"},
    {&sdxFormLinkmanAddress, "地址"},
    {&sdxFormLinkmanConnectList, "联系记录"},
    {&sdxFormContactedOverPeriodTime, "超过一段时间未联系"},
    {&sdxFormContactedOverPeriodTimePastWeek, "超过一周"},
    {&sdxFormContactedOverPeriodTimePastMonth, "超过一个月"},
    {&sdxFormContactedOverPeriodTimePastThreeMonth, "超过三个月"},
    {&sdxFormContactedOverPeriodTimePastSixMonth, "超过六个月"},
    {&sdxFormContactedOverPeriodTimePastYear, "超过一年"},
    {&sdxFormPleaseSelectKnowledge, "请选择知识"},
    {&sdxFormProgramBusy, "另一项操作正在进行，请在它结束后再试"},
    {&sdxFormCreateDateTime, "创建时间"},
    {&sdxFormLastUpdateDateTime, "最后修改时间"},
    {&sdxFormEndDateBeforeStartDate, "结束日期不能早于开始日期"},
    {&sdxFormFileExistsReplace, "%s 已经存在，是否替换？"},
    {&sdxFormDocumentNotOpened, "无法打开“%s”的文档：%s"},
    {&sdxFormDocumentSimplified, "此文档超出了编辑器能完整显示的范围，打开时已简化：\n%s\n为免改动原文，文档以只读方式显示，不会保存。\n\n仍要编辑吗？编辑后保存，原文将被简化后的内容替换。"},
    {&sdxFormSimplifiedNesting, "嵌套过深的元素已展平"},
    {&sdxFormSimplifiedLength, "超出元素数量上限的文字已略去"},
    {&sdxFormSimplifiedBlocks, "超出段落数量上限的段落已并为换行"},
    {&sdxFormSimplifiedFormats, "超出格式数量上限的文字沿用了前面的格式"},
    {&sdxFormSimplifiedBreaks, "超出换行数量上限的换行已改为空格"},
    {&sdxFormSimplifiedTables, "过大或过多的表格已改为普通段落"},
    {&sdxFormSimplifiedPictures, "超出图片数量上限的图片显示为占位图"},
    {&sdxFormPleaseInputFullName, "请输入姓名"},
    {&sdxFormPhotoNotPicture, "所选文件不是不超过10MB的图片"},
    {&sdxFormCustomerProfile, "客户档案"},
    {&sdxFormInvalidDate, "“%s”不是日期：请写成如“2026-12-22”或“2026-12-22 9:30”（年月日之间用“-”“/”或“.”隔开），日期保持不变"},
    {&sdxFormInvalidDuration, "“%s”不是时长：请写成如“25分”“2小时”“1天21小时”或分钟数，原来的值保持不变"},
    {&sdxFormDurationTooLong, "“%s”超过了最长的时长%s，原来的值保持不变"},
    {&sdxFormInvalidPercent, "“%s”不是完成率：请写0到100之间的整数，原来的值保持不变"},
    {&sdxFormInvalidTime, "“%s”不是时间：请写成如“8:25”“0825”或“8”（时0-23，分0-59），原来的时间保持不变"},
    {&sdxFormEmptyTime, "请填写时间：写成如“8:25”“0825”或“8”（时0-23，分0-59），原来的时间保持不变"},
    {&sdxFormWorkTimeReversed, "工作时间%s–%s的结束不晚于开始：结束要晚于开始（到午夜写0:00），原来的工作时间保持不变"},
    {&sdxFormDateBeforeFirst, "“%s”早于可以保存的最早日期%s，日期保持不变"},
    {&sdxFormNoSuchMonth, "“%s”中没有%s月：月份是1到12，日期保持不变"},
    {&sdxFormNoSuchDay, "“%s”不是存在的日子：%s年%s月只有%s天，日期保持不变"},
    {&sdxFormDateNoTime, "“%s”中日期后的“%s”不是时间：请写成如“8:25”“0825”或“8”（时0-23，分0-59），日期保持不变"},
    {&sdxFormEmptyDate, "请填写日期：写成如“2026-12-22”（年月日之间用“-”“/”或“.”隔开），日期保持不变"},
    {&sdxFormInvalidPreRemind, "“%s”不是提前提醒的时间：请写成如“15分”“2小时”“1天”或分钟数，原来的值保持不变"},
    {&sdxFormPreRemindTooLong, "“%s”超过了提前提醒最长的时间%s，原来的值保持不变"},
    {&sdxFormSyncGroupCount, "%s：同步%s条记录"},
    {&sdxFormSyncStopped, "同步已停止"},
    {&sdxFormSyncConflicts, "%s条记录的同一内容在本机和另一台设备上都有修改：保留了本机的修改，另一台设备的内容可在“同步冲突”中查看（服务器上的版本另存在%s）"},
    {&sdxFormSyncKeptApart, "%s条本机先前发送过、未得知服务器是否收到的记录在服务器上有不同的内容，可能已在别处修改：保留了服务器上的版本，本机的版本另存在%s"},
    {&sdxFormSyncRepairFetched, "修复数据库时没有读出的内容：从服务器取回了%s条记录"},
    {&sdxFormSyncChangedMeanwhile, "其他设备在上传期间一直在修改要上传的记录，请稍后再同步"},
    {&sdxFormSyncMergeAgain, "其他设备刚刚修改了要上传的记录：先合并它的修改"},
    {&sdxFormSyncRestoredResent, "服务器上的数据曾还原为较早的副本：本机较新的%s项内容已重新上传"},
    {&sdxFormSyncKeyless, "%s条记录缺少主键，无法同步，仍保留在本机：%s"},
    {&sdxFormSyncRepairGone, "修复数据库时没有读出的以下内容，服务器上也没有（从未同步过），已无法找回。这些记录留在本机，修复时补上的值不会上传："},
    {&sdxFormSyncServerFailed, "服务器处理同步数据失败"},
    {&sdxFormSyncServerStalled, "服务器已经%s分钟没有进展"},
    {&sdxFormSyncNoDiskSpace, "磁盘空间不足：服务器的变更数据有%s，磁盘上只有%s可用空间"},
    {&sdxFormSyncDiskFull, "磁盘已满，无法保存同步数据"},
    {&sdxFormSyncTooLarge, "服务器的变更数据有%s，超过了一次同步的上限%s"},
    {&sdxFormSyncBadChangeFile, "服务器的变更文件已损坏"},
    {&sdxFormSyncBadResume, "服务器要求的续传位置不在上传文件之内"},
    {&sdxFormSyncFileError, "无法读写文件%s"},
    {&sdxFormSyncDatabaseError, "读写本地数据库出错"},
    {&sdxFormImportFileMissing, "找不到文件“%s”"},
    {&sdxFormImportNotAFile, "“%s”不是可以导入的文件（是文件夹或设备）"},
    {&sdxFormImportFileTooLarge, "文件“%s”大于%s MB，不能导入"},
    {&sdxFormImportFileEmpty, "文件“%s”内容为空，没有标明各列的第一行"},
    {&sdxFormImportQuoteNotClosed, "文件“%s”第%s行：以引号开始的字段没有结束的引号"},
    {&sdxFormImportFieldTooLong, "文件“%s”第%s行：字段超过了%s个字符"},
    {&sdxFormImportTooManyFields, "文件“%s”第%s行：一行的字段超过了%s个"},
    {&sdxFormImportUndecodable, "文件“%s”中有%s个字节无法按%s解码（第一个在第%s行），已读作替换字符"},
    {&sdxFormImportMapFields, "请设置字段的对应关系"},
    {&sdxFormImportReport, "读取 %s 行：新建 %s 个人脉，更新 %s 个，已存在未导入 %s 行，空行 %s 行，没有姓名 %s 行，%s 个值无法转换。"},
    {&sdxFormImportStopped, "导入已停止。"},
    {&sdxFormRecycleKeysLeftRestore, "以下%s条记录的标识无法识别，没有还原，仍在回收站中：\n%s"},
    {&sdxFormRecycleKeysLeftPurge, "以下%s条记录的标识无法识别，没有删除，仍在回收站中：\n%s"},
    {&sdxFormRecycleKeysMore, "……另有%s条"},
    {&sdxFormRecycleNoSubject, "（无主题）"},
};

} // namespace

// Gives a read-only view of the table without copying it. Neither the pointers nor the records can
// be changed through it. The table has static storage, so the view remains valid for the whole run
// and may be kept by the caller.
std::span<const TResStringRec* const> Texts()
{
    // The array converts to the span by itself, and its length comes from the type. Adding a
    // record to the table therefore needs no count to be updated here.
    return AllTexts;
}

// Enters the Chinese texts of this group only; each group, such as LanguageCtr_DataMgr, has a
// function of this name in its own namespace and has to be called separately. A text read before
// this call cannot yet come out in Chinese from here, so the call belongs before the first window
// takes its captions.
void SetChineseTexts()
{
    // Passes the whole table at once, so a new entry needs no change here. The records are reached
    // through pointers to const, which means that the Chinese texts are entered beside the
    // defaults and do not overwrite them.
    EnterChineseTexts(ChineseTexts);
}

} // namespace LanguageCtr_Form
