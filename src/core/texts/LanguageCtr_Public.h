/*
 * Declares the group's texts as external constants, with two functions that serve the group as a
 * whole. A text is known by the address of its record, so a reader passes the declared record
 * itself to LoadResString and not a copy of it. Texts hands the records to the repository, which
 * files them under their identifiers, while SetChineseTexts fills the separate table that
 * LoadResString consults. Until a Chinese text has been entered for a record, reading it gives the
 * English default.
 */
#pragma once
// Message-box titles, confirmations, display texts of enumerated values,
// review ranges, default list contents and find messages.
#include "core/texts/ResString.h"

#include <span>

namespace LanguageCtr_Public {

// The extern is needed because a namespace-level const has internal linkage by default. Without it
// each including source file would have to hold a record of its own, with its own address, and a
// Chinese text entered under one address would not be found under another.
extern const TResStringRec sdxInformationBoxTitle;
extern const TResStringRec sdxConfirmBoxTitle;
extern const TResStringRec sdxErrorBoxTitle;
extern const TResStringRec sdxComfirmSave;
extern const TResStringRec sdxComfirmDelete;
extern const TResStringRec sdxComfirmPurgeRecycle;
extern const TResStringRec sdxComfirmDeleteBelow;
extern const TResStringRec sdxComfirmCompleteBelow;
extern const TResStringRec sdxPictureRefused;
extern const TResStringRec sdxProjectTypeSequence;
extern const TResStringRec sdxProjectTypeParallel;
extern const TResStringRec sdxProjectTypeSingle;
extern const TResStringRec sdxNone;
// Four whole texts cover the combinations of Import or NotImport with Pressing or NotPressing, so
// one record stands for one combination and no fragments need joining.
extern const TResStringRec sdxDegreeLevelImportPressing;
extern const TResStringRec sdxDegreeLevelImportNotPressing;
extern const TResStringRec sdxDegreeLevelNotImportPressing;
extern const TResStringRec sdxDegreeLevelNotImportNotPressing;
extern const TResStringRec sdxStatusNoBegin;
extern const TResStringRec sdxStatusDoing;
extern const TResStringRec sdxStatusPaus;
extern const TResStringRec sdxStatusWaitFor;
extern const TResStringRec sdxStatusComplete;
extern const TResStringRec sdxStatusGiveUp;
extern const TResStringRec sdxTimeRemind;
extern const TResStringRec sdxDayRemind;
extern const TResStringRec sdxWeekRemind;
extern const TResStringRec sdxMonthRemind;
extern const TResStringRec sdxYearRemind;
extern const TResStringRec sdxDeadLineNo;
extern const TResStringRec sdxDeadLineComplete;
extern const TResStringRec sdxDeadLineExpire;
extern const TResStringRec sdxDeadLineToday;
extern const TResStringRec sdxDeadLineDay;
extern const TResStringRec sdxDreamStatusNone;
extern const TResStringRec sdxDreamStatusActive;
extern const TResStringRec sdxDreamStatusCompleted;
extern const TResStringRec sdxMinute;
extern const TResStringRec sdxHour;
extern const TResStringRec sdxDay;
extern const TResStringRec sdxWeek;
extern const TResStringRec sdxMonth;
extern const TResStringRec sdxQuarter;
// These are records apart from sdxDay, sdxWeek and sdxMonth above. Since the key is the address, a
// Chinese text entered for sdxDay does not reach sdxACDay, and a change of wording has to be made
// for each of them.
extern const TResStringRec sdxACDay;
extern const TResStringRec sdxACWeek;
extern const TResStringRec sdxACMonth;
extern const TResStringRec sdxACYear;
extern const TResStringRec sdxFormDefaultMan;
extern const TResStringRec sdxFormDefaultWoman;
extern const TResStringRec sdxFormStar1;
extern const TResStringRec sdxFormStar2;
extern const TResStringRec sdxFormStar3;
extern const TResStringRec sdxFormStar4;
extern const TResStringRec sdxFormExcelFile;
extern const TResStringRec sdxFormHTMLFile;
extern const TResStringRec sdxFormTxtFile;
extern const TResStringRec sdxFormBackupDataFile;
extern const TResStringRec sdxFormNotFind;
extern const TResStringRec sdxFormNotFindReFind;
extern const TResStringRec sdxFormInputFind;

// Entered and given their Chinese texts, but read by nothing yet.
extern const TResStringRec sdxSelectDirectory;
extern const TResStringRec sdxFormStar5;
extern const TResStringRec sdxFormNotDelete;
extern const TResStringRec sdxFormGtdEditingClose;
extern const TResStringRec sdxFormFind;
extern const TResStringRec sdxFormOutLookSyncProject;
extern const TResStringRec sdxFormGoogleSyncProject;

// Review ranges.
extern const TResStringRec sdxReviewActivities;
// A record holds just an identifier and a wording; the dates that a range covers are not part of
// it.
extern const TResStringRec sdxReviewCompleted;
extern const TResStringRec sdxReviewToday;
extern const TResStringRec sdxReviewYesterday;
extern const TResStringRec sdxReviewTomorrow;
extern const TResStringRec sdxReviewAfter7Days;
extern const TResStringRec sdxReviewWeek;
extern const TResStringRec sdxReviewLastWeek;
extern const TResStringRec sdxReviewMonth;
extern const TResStringRec sdxReviewLastMonth;
extern const TResStringRec sdxReviewFirstQuarter;
extern const TResStringRec sdxReviewSecondQuarter;
extern const TResStringRec sdxReviewThirdQuarter;
extern const TResStringRec sdxReviewFourthQuarter;
extern const TResStringRec sdxReviewYear;
extern const TResStringRec sdxReviewSpeTime;
extern const TResStringRec sdxReviewAll;
extern const TResStringRec sdxReviewCalendarTimeRound;

// Relative periods.
extern const TResStringRec sdxYear;
extern const TResStringRec sdxToday;
extern const TResStringRec sdxThisWeek;
extern const TResStringRec sdxThisMonth;
extern const TResStringRec sdxThisYear;
extern const TResStringRec sdxAYearAgo;

// Lists, one entry per line ("\r\n" between lines); see LoadResStringList.
extern const TResStringRec sdxFormDefaultDepartment;
// The split is made at the pair CR LF alone: "A\r\nB" gives two entries, "A\r\nB\r\n" gives three
// with an empty last one, and a lone "\n" stays inside its entry. An empty text gives an empty
// list.
extern const TResStringRec sdxFormDefaultHeadShip;
extern const TResStringRec sdxFormDefaultDegree;
extern const TResStringRec sdxFormDefaultTechnicalPost;
extern const TResStringRec sdxFormDefaultCertificateName;
extern const TResStringRec sdxFormDefaultShengXiao;
extern const TResStringRec sdxFormDefaultConstellation;
extern const TResStringRec sdxDefaultEnvironments;
extern const TResStringRec sdxDefaultEnergys;
extern const TResStringRec sdxDefaultLabelTags;
extern const TResStringRec sdxFormDefaultPolitics;
extern const TResStringRec sdxFormDefaultContactLabel;

// Not entered: the blood-type list, read directly (ResStringDefaultList).
extern const TResStringRec sdxFormDefaultBloodType;

// Every text of the group that is entered in the repository, in declaration order.
std::span<const TResStringRec* const> Texts();
// Enters the Chinese text of every text of the group, in declaration order.
void SetChineseTexts();

} // namespace LanguageCtr_Public
