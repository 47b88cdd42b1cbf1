#pragma once
// Display texts of the coded values that lists, trees and combo boxes show.
// Every call reads its text anew from the text repository, so the words
// follow the language the repository holds.
#include "core/DataMgr.DataDefine.h"

#include <QString>

class TLanguageCtrDataDefine {
public:
    // Empty for gtdNone, gtdInboxCirculate and values outside the kinds.
    static QString GetGTDTypeStr(TGTDType AValue);
    // Empty for pjtNone and values outside the types.
    static QString GetProjectTypeStr(TProjectType AValue);
    // Empty for qudNone and values outside the quadrants.
    static QString GetQuadrantStr(TQuadrant AValue);
    // "None" for tstNone and values outside the statuses.
    static QString GetStatusStr(TProjectTaskStatus AValue);
    // Folder status: 1 in progress, 5 completed, any other value "None".
    static QString GetFolderStatusStr(int AValue);
    // Deadline state; dnDays + N (N of 1 or more) reads as N days left.
    // Empty for dnNone, dnDays itself and negative values.
    static QString GetDelineStr(int AValue);
    // Empty for rdtNone and values outside the kinds.
    static QString GetRemindTypeStr(TRemindType AValue);
    // Dream status: 1 active, 5 come true, any other value not begun.
    static QString GetDreamStatusStr(int AValue);
    // "None" for srNone; empty for values outside the ratings.
    static QString GetStarTypeStr(TStarType AValue);
    // Empty for values outside the kinds.
    static QString GetRecycleDataTypeStr(TRecycleDataType AValue);
};
