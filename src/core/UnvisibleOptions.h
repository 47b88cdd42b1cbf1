#pragma once
// TUnvisibleOptions: interface state the user never edits in a dialog (view
// modes, the dream shown, the shared left-bar width, the main window's
// placement, the order of the navigation items), kept in
// "Config/UnvisibleOptions.ini" (section "UnvisibleOptions").
//
// - One instance per run, made and loaded by the start-up before the data
//   centre exists and saved when the run ends (see SettingsScope.h);
//   reached through UnvisibleOptions().
// - Load repairs what it reads: the left-bar width is kept between 100 and
//   half the screen width (the screen wins on a screen narrower than 200);
//   the window position defaults to the centre of the screen; the eleven
//   navigation positions must be 0 to 10, each once. A file from before the
//   cloud-synchronisation item (no "MainFormCloudSyncIndex", or it and the
//   inbox both at 0) has every other item moved one place down, keeping
//   its order; positions that are then still not 0 to 10 each once are all
//   reset to the default order.
// - The screen size is a parameter of Load, so the rules are tested without
//   a screen; PrimaryScreenSize() gives the real one.
// - Properties only change the object, except SaveLeftBarWidth and the two
//   preview switches, which write their key at once (a failed write is
//   logged; the value stays in memory). Save writes every key but the
//   preview switches.
//
// Main thread only.
#include "core/IniFile.h"

#include <QSize>
#include <QString>

// Grouping of the next-action list.
enum TViewType : int {
    vtNone = 0,
    vtProject = 1,
    vtType = 2,
    vtQuadrant = 3,
    vtStatus = 4,
    vtContext = 5,
    vtTag = 6,
    vtBeginDT = 7,
    vtEndDT = 8,
    vtDeline = 9,
};

// View of a calendar.
enum TCalendarView : int {
    cdvNone = 0,
    cdvDay = 1,
    cdvWorkWeek = 2,
    cdvWeek = 3,
    cdvMonth = 4,
    cdvTimeGrid = 5,
};

// Grouping of the contact list.
enum TContactViewType : int {
    cntNone = 0,
    cntStar = 1,
    cntCompany = 2,
    cntDepartment = 3,
    cntJobTitle = 4,
    cntTag = 5,
};

// The items of the navigation bar, in their default order.
enum TNavigationItem : int {
    nviCloudSync,
    nviInbox,
    nviProject,
    nviNextAction,
    nviCalendar,
    nviContact,
    nviKnowledge,
    nviDiary,
    nviRemind,
    nviNotandum,
    nviRecycle,
    nviCount,
};

// The size of the primary screen; an empty size when there is none.
QSize PrimaryScreenSize();

class TUnvisibleOptions {
public:
    // The file is program folder + "Config/UnvisibleOptions.ini"; it is read
    // by Load, not here. Every property starts at its default (the window
    // position at 0, 0).
    explicit TUnvisibleOptions(const QString& programFolder);
    TUnvisibleOptions(const TUnvisibleOptions&) = delete;
    TUnvisibleOptions& operator=(const TUnvisibleOptions&) = delete;

    const QString& FileName() const { return FIniFile.FileName(); }

    // Reads every key and repairs it (see above) for a screen of that size.
    // An empty size (no screen) skips the limit of half the screen width
    // and centres on nothing (position 0, 0).
    void Load(const QSize& screenSize);
    // Writes every key but the preview switches; raises EIniFileError when
    // the file cannot be written (the old file then stays as it was).
    void Save();

    TViewType NextActionViewType() const { return FNextActionViewType; }
    void SetNextActionViewType(TViewType value) { FNextActionViewType = value; }
    TCalendarView ProjectCalendarView() const { return FProjectCalendarView; }
    void SetProjectCalendarView(TCalendarView value) { FProjectCalendarView = value; }
    TCalendarView CalendarView() const { return FCalendarView; }
    void SetCalendarView(TCalendarView value) { FCalendarView = value; }
    bool DreamCloudAccount() const { return FDreamCloudAccount; }
    void SetDreamCloudAccount(bool value) { FDreamCloudAccount = value; }
    const QString& DreamID() const { return FDreamID; }
    void SetDreamID(const QString& value) { FDreamID = value; }
    TContactViewType ContactView() const { return FContactView; }
    void SetContactView(TContactViewType value) { FContactView = value; }

    // Pixels, shared by the left bars of all workspaces.
    int LeftBarWidth() const { return FLeftBarWidth; }
    void SetLeftBarWidth(int value) { FLeftBarWidth = value; }
    // Sets the width and writes it at once.
    void SaveLeftBarWidth(int value);

    // 0 normal, 1 minimised, 2 maximised.
    int MainFormState() const { return FMainFormState; }
    void SetMainFormState(int value) { FMainFormState = value; }
    int MainFormWidth() const { return FMainFormWidth; }
    void SetMainFormWidth(int value) { FMainFormWidth = value; }
    int MainFormHeight() const { return FMainFormHeight; }
    void SetMainFormHeight(int value) { FMainFormHeight = value; }
    int MainFormTop() const { return FMainFormTop; }
    void SetMainFormTop(int value) { FMainFormTop = value; }
    int MainFormLeft() const { return FMainFormLeft; }
    void SetMainFormLeft(int value) { FMainFormLeft = value; }

    // The position of a navigation item ("MainFormInboxIndex" and so on).
    int NavigationIndex(TNavigationItem item) const { return FNavigationIndex[item]; }
    void SetNavigationIndex(TNavigationItem item, int value) { FNavigationIndex[item] = value; }
    static QString NavigationIndexKey(TNavigationItem item);

    // The height the user left the contact workspace's task pane at (0:
    // closed); -1 until the user set one. Kept in the file only once set.
    int ContactTaskPaneHeight() const { return FContactTaskPaneHeight; }
    void SetContactTaskPaneHeight(int value);

    // Written at once.
    bool ProjectWBSPreviewContent() const { return FProjectWBSPreviewContent; }
    void SetProjectWBSPreviewContent(bool value);
    bool NextActionPreviewContent() const { return FNextActionPreviewContent; }
    void SetNextActionPreviewContent(bool value);

private:
    void ReadNavigationIndexes();
    void WriteAtOnce();

    TIniFile FIniFile;

    TViewType FNextActionViewType = vtContext;
    TCalendarView FProjectCalendarView = cdvTimeGrid;
    TCalendarView FCalendarView = cdvWorkWeek;
    bool FDreamCloudAccount = true;
    QString FDreamID;
    TContactViewType FContactView = cntStar;
    int FLeftBarWidth = 250;
    int FContactTaskPaneHeight = -1;
    int FMainFormState = 2;
    int FMainFormWidth = 1024;
    int FMainFormHeight = 768;
    int FMainFormTop = 0;
    int FMainFormLeft = 0;
    int FNavigationIndex[nviCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    bool FProjectWBSPreviewContent = false;
    bool FNextActionPreviewContent = false;
};

// The run's hidden options; the start-up installs them (SettingsScope.h).
// Calling it while none is installed ends the program.
TUnvisibleOptions& UnvisibleOptions();
bool HasUnvisibleOptions();
// Installs the instance (nullptr removes it); the caller keeps ownership.
void SetUnvisibleOptions(TUnvisibleOptions* options);
