#pragma once
// TTaskRowStyle: how a task row is drawn in the folder tree, the task
// lists, the quadrant grids and the calendar: its font (bold, struck out)
// and text colour, from its kind, status and dates.
//
// The rule they share
// - A row with a status takes the status colour of the task options:
//   1 NoBeginColor, 2 DoingColor, 3 PausColor, 4 WaitForColor,
//   5 CompleteColor, 6 CancelColor; any other value the view's own text
//   colour. A completed row (5) is struck out as the view's rule says:
//   always, never, or as the option StrikeOutCompleteTask says.
// - Then the overdue colour OutTimeIntendDTColor replaces it, when a start
//   date has passed on a row not begun (status 1), or an end or scheduled
//   date has passed on a row neither completed nor cancelled. "Passed" is
//   strictly before now; an unset date never passes.
// - A row without a status (a grid cell with no value) keeps the kind's
//   look and nothing more.
//
// What differs between the views are the rules (TTaskRowStyleRules): which
// kinds are bold, which are grey until a status colour replaces the grey,
// which kinds keep the text colour whatever their status (the folder
// tree's folders), the strike-out, and whether the default account's root
// is bold. The presets name each view's rules.
//
// Colours are the stored integers, red in the lowest byte. Style(row) reads
// the colours from the installed task options at each call (a change of
// the options shows at the next paint), "now" from the clock seam and the
// default account from the data centre; the overload with every input is
// pure. No widget is involved: the result is a TRowStyle that a view
// applies. Main thread only (the options and the data centre are).
#include "core/ListPresenter.h"
#include "tasks/store/DataMgr.TaskDefine.h"

#include <QColor>
#include <QDateTime>

#include <optional>

class TProjectTaskOptions;

// What a row's look depends on.
struct TTaskRowState {
    std::optional<int> GTDType;   // nullopt: no kind
    std::optional<int> Status;    // nullopt: no status
    QDateTime StartDT;            // invalid: not set
    QDateTime ScheduleDT;
    QDateTime EndDT;
    bool AccountRoot = false;     // the node of an account root
    bool CloudAccount = false;
};

// The task options' colours, as stored.
struct TTaskRowColors {
    int NoBegin = 0;
    int Doing = 0;
    int Paus = 0;
    int WaitFor = 0;
    int Complete = 0;
    int Cancel = 0;
    int OutTime = 0;
    bool StrikeOutCompleteTask = true;

    static TTaskRowColors FromOptions(const TProjectTaskOptions& options);
    // The installed task options' colours; the options' defaults while
    // none are installed.
    static TTaskRowColors Installed();
};

enum class TStrikeOutRule { Always, Never, ByOption };

struct TTaskRowStyleRules {
    TGTDTypeSet BoldKinds = 0;
    // Grey text (GreyColor) until a status colour replaces it.
    TGTDTypeSet GreyKinds = 0;
    // The text colour whatever the status, and never overdue; still
    // struck out when completed.
    TGTDTypeSet UncolouredKinds = 0;
    TStrikeOutRule StrikeOut = TStrikeOutRule::Always;
    // The root of the default account bold, the other regular.
    bool BoldDefaultRoot = false;
    QColor GreyColor{128, 128, 128};

    // Roots with the default one bold; folders in the text colour; projects
    // and meetings by status, completed ones always struck out.
    static TTaskRowStyleRules FolderTree();
    // Projects bold; completed rows always struck out.
    static TTaskRowStyleRules InboxList();
    // Folders, projects and meetings bold and grey (the list greys them
    // below the top level only, by passing a row without the grey); the
    // strike-out as the option says.
    static TTaskRowStyleRules WorkBreakdown();
    // Projects and meetings bold and grey; completed rows always struck out.
    static TTaskRowStyleRules NextActionList();
    // Projects bold and grey; completed rows always struck out.
    static TTaskRowStyleRules Calendar();
};

class TTaskRowStyle {
public:
    explicit TTaskRowStyle(TTaskRowStyleRules rules = {});

    const TTaskRowStyleRules& Rules() const { return FRules; }

    TRowStyle Style(const TTaskRowState& row, const TTaskRowColors& colors, const QDateTime& now,
                    bool cloudAccountDefault) const;
    TRowStyle Style(const TTaskRowState& row) const;

    // The state of a row of a task dataset (the columns GTDType, Status,
    // StartDT, ScheduleDT, EndDT, CloudAccount and TaskID, each optional).
    static TTaskRowState StateOf(const TMemData& data, int slot);
    // The same columns found once: a reader of every row (the calendar's
    // events) looks each name up once, not once per row. Found in the
    // dataset they read, and only while its fields stay as they are.
    struct TFields {
        int GTDType = -1;
        int Status = -1;
        int StartDT = -1;
        int ScheduleDT = -1;
        int EndDT = -1;
        int CloudAccount = -1;
        int TaskID = -1;
        static TFields Of(const TMemData& data);
    };
    static TTaskRowState StateOf(const TMemData& data, int slot, const TFields& fields);
    // For the list frames (TListPresenter::SetRowStyle).
    TRowStyleFunc RowStyleFunc() const;

    // A stored colour: red in the lowest byte, then green, then blue.
    static QColor ColorOf(int stored);
    // Whether one of the three overdue rules holds.
    static bool Overdue(const TTaskRowState& row, const QDateTime& now);

private:
    TTaskRowStyleRules FRules;
};
