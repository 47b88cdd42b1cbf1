/*
 * Maps enum and integer codes to text records, one switch for each kind of value, and loads the
 * wording of the chosen record. The enum methods pick a record's address in the switch and load it
 * once at the end through TextOf, where a null pointer stands for a code without words. The int
 * methods load their text inside the matching case. The methods share no state, so they may be
 * called in whatever order.
 */
#include "core/texts/LanguageCtr_DataDefine.h"

#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Menu.h"
#include "core/texts/LanguageCtr_Public.h"

namespace {

// The text of the record, or the empty text when there is none.
QString TextOf(const TResStringRec* text)
{
    // Null is the normal result for a code without words, so it has to be tested before the record
    // is dereferenced.
    return text ? LoadResString(*text) : QString();
}

} // namespace

QString TLanguageCtrDataDefine::GetGTDTypeStr(TGTDType AValue)
{
    // Stays null unless a case sets it, so a kind without words and a number outside the enum take
    // the same path to the empty text. As the switch has no default, a compiler that checks enum
    // switches can point out an enumerator added without a case.
    const TResStringRec* text = nullptr;
    switch (AValue) {
    case gtdFolder: text = &LanguageCtr_Menu::Folder; break;
    case gtdProject: text = &LanguageCtr_Menu::Project; break;
    case gtdMeeting: text = &LanguageCtr_Menu::Meeting; break;
    case gtdInbox: text = &LanguageCtr_Menu::sdxInBox; break;
    case gtdAwait: text = &LanguageCtr_Menu::sdxAwait; break;
    case gtdTask: text = &LanguageCtr_Menu::sdxTask; break;
    case gtdDelegation: text = &LanguageCtr_Menu::sdxDelegation; break;
    case gtdNotandum: text = &LanguageCtr_Menu::sdxNotandum; break;
    case gtdConnectList: text = &LanguageCtr_Menu::sdxConnectList; break;
    case gtdNone:
    case gtdInboxCirculate: break;
    }
    return TextOf(text);
}

QString TLanguageCtrDataDefine::GetProjectTypeStr(TProjectType AValue)
{
    const TResStringRec* text = nullptr;
    switch (AValue) {
    case pjtSequence: text = &LanguageCtr_Public::sdxProjectTypeSequence; break;
    case pjtParallel: text = &LanguageCtr_Public::sdxProjectTypeParallel; break;
    case pjtSingle: text = &LanguageCtr_Public::sdxProjectTypeSingle; break;
    case pjtNone: break;
    }
    return TextOf(text);
}

QString TLanguageCtrDataDefine::GetQuadrantStr(TQuadrant AValue)
{
    const TResStringRec* text = nullptr;
    switch (AValue) {
    case qudImportPressing: text = &LanguageCtr_Public::sdxDegreeLevelImportPressing; break;
    case qudImportNotPressing: text = &LanguageCtr_Public::sdxDegreeLevelImportNotPressing; break;
    case qudNotImportPressing: text = &LanguageCtr_Public::sdxDegreeLevelNotImportPressing; break;
    case qudNotImportNotPressing: text = &LanguageCtr_Public::sdxDegreeLevelNotImportNotPressing; break;
    case qudNone: break;
    }
    return TextOf(text);
}

QString TLanguageCtrDataDefine::GetStatusStr(TProjectTaskStatus AValue)
{
    // Starts at the "None" record instead of null: tstNone and unknown numbers keep it and show a
    // word, where GetGTDTypeStr would show nothing.
    const TResStringRec* text = &LanguageCtr_Public::sdxNone;
    switch (AValue) {
    case tstNoBegin: text = &LanguageCtr_Public::sdxStatusNoBegin; break;
    case tstDoing: text = &LanguageCtr_Public::sdxStatusDoing; break;
    case tstPaus: text = &LanguageCtr_Public::sdxStatusPaus; break;
    case tstWaitForOther: text = &LanguageCtr_Public::sdxStatusWaitFor; break;
    case tstCompleted: text = &LanguageCtr_Public::sdxStatusComplete; break;
    case tstCancel: text = &LanguageCtr_Public::sdxStatusGiveUp; break;
    case tstNone: break;
    }
    return TextOf(text);
}

QString TLanguageCtrDataDefine::GetFolderStatusStr(int AValue)
{
    // The codes with a text of their own are 1 and 5; 0, 2, 3 and 4 take the default.
    // GetDreamStatusStr tests the same two numbers but loads other records.
    switch (AValue) {
    case 1: return LoadResString(LanguageCtr_Public::sdxStatusDoing);
    case 5: return LoadResString(LanguageCtr_Public::sdxStatusComplete);
    default: return LoadResString(LanguageCtr_Public::sdxNone);
    }
}

QString TLanguageCtrDataDefine::GetDelineStr(int AValue)
{
    // The named states are matched first, so each returns its own words before the value is
    // compared with dnDays.
    switch (AValue) {
    case dnNoDeLine: return LoadResString(LanguageCtr_Public::sdxDeadLineNo);
    case dnCompleted: return LoadResString(LanguageCtr_Public::sdxDeadLineComplete);
    case dnExpired: return LoadResString(LanguageCtr_Public::sdxDeadLineExpire);
    case dnToday: return LoadResString(LanguageCtr_Public::sdxDeadLineToday);
    default: break;
    }
    // dnDays + N for N days left, however far ahead the due date lies.
    if (AValue > dnDays) {
        // Takes the offset off again: dnDays + 3 puts "3" where the loaded text holds %d. Where
        // the number stands in the sentence is thus left to the translation.
        return LoadResString(LanguageCtr_Public::sdxDeadLineDay)
            .replace(QLatin1String("%d"), QString::number(AValue - dnDays));
    }
    // Zero days left has no counted form: dnDays + 0 fails the comparison above and ends here,
    // while a deadline of today has the state dnToday.
    return {};
}

QString TLanguageCtrDataDefine::GetRemindTypeStr(TRemindType AValue)
{
    const TResStringRec* text = nullptr;
    switch (AValue) {
    case rdtTime: text = &LanguageCtr_Public::sdxTimeRemind; break;
    case rdtDay: text = &LanguageCtr_Public::sdxDayRemind; break;
    case rdtWeek: text = &LanguageCtr_Public::sdxWeekRemind; break;
    case rdtMonth: text = &LanguageCtr_Public::sdxMonthRemind; break;
    case rdtYear: text = &LanguageCtr_Public::sdxYearRemind; break;
    case rdtNone: break;
    }
    return TextOf(text);
}

QString TLanguageCtrDataDefine::GetDreamStatusStr(int AValue)
{
    switch (AValue) {
    case 1: return LoadResString(LanguageCtr_Public::sdxDreamStatusActive);
    case 5: return LoadResString(LanguageCtr_Public::sdxDreamStatusCompleted);
    default: return LoadResString(LanguageCtr_Public::sdxDreamStatusNone);
    }
}

QString TLanguageCtrDataDefine::GetStarTypeStr(TStarType AValue)
{
    // Unlike pjtNone or qudNone, srNone has a record, so no star reads as a word; null remains for
    // numbers outside the enum.
    const TResStringRec* text = nullptr;
    switch (AValue) {
    case srNone: text = &LanguageCtr_Public::sdxNone; break;
    case srStar1: text = &LanguageCtr_Public::sdxFormStar1; break;
    case srStar2: text = &LanguageCtr_Public::sdxFormStar2; break;
    case srStar3: text = &LanguageCtr_Public::sdxFormStar3; break;
    case srStar4: text = &LanguageCtr_Public::sdxFormStar4; break;
    case srStar5: text = &LanguageCtr_Public::sdxFormStar5; break;
    }
    return TextOf(text);
}

QString TLanguageCtrDataDefine::GetRecycleDataTypeStr(TRecycleDataType AValue)
{
    const TResStringRec* text = nullptr;
    switch (AValue) {
    // Loads sdxEvent, whereas GetGTDTypeStr loads sdxTask for gtdTask, so a change to one wording
    // does not reach the other.
    case cdtTask: text = &LanguageCtr_Menu::sdxEvent; break;
    case cdtDream: text = &LanguageCtr_Menu::sdxDreamImage; break;
    case cdtRemind: text = &LanguageCtr_Menu::sdxRemind; break;
    case cdtContactCategory: text = &LanguageCtr_Form::sdxFormContactCategory; break;
    case cdtContact: text = &LanguageCtr_Menu::sdxContact; break;
    case cdtKnowledge: text = &LanguageCtr_Menu::sdxKnowledge; break;
    case cdtDiary: text = &LanguageCtr_Menu::sdxDiary; break;
    case cdtAttachment: text = &LanguageCtr_Form::sdxFormAttach; break;
    }
    return TextOf(text);
}
