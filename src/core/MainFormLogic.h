#pragma once
// The main window's rules that need no window: the order of the navigation
// items and how it is kept in the hidden options, the workspace opened at
// start, the status bar's date text, which workspace a synchronisation
// refreshes, and the backup dialogs' names and filters.
#include "core/GeneralOptions.h"
#include "core/UnvisibleOptions.h"

#include <QDate>
#include <QList>
#include <QString>

namespace MainFormLogic {

// The eleven items in their default order.
QList<TNavigationItem> DefaultNavOrder();

// The order the bar shows: each item, in item order, replaces the link at
// its stored position when that position lies within the bar; positions
// out of range leave the link as it was. A result that does not hold every
// item once (the positions contradict each other) is the default order.
QList<TNavigationItem> RestoreNavOrder(const TUnvisibleOptions& AOptions);
// Stores the position of every item of the bar's order.
void SaveNavOrder(const QList<TNavigationItem>& AOrder, TUnvisibleOptions& AOptions);

// The item whose workspace opens at start: the table of MDIFormType values,
// the inbox for every value not in it.
TNavigationItem StartItem(int AMDIFormType);

// Items whose workspace has a folder tree (inbox, projects, next actions,
// calendar), and those asked to close their search window before they are
// left (projects, next actions, contacts, knowledge).
bool HasFolderTree(TNavigationItem AItem);
bool HasFindForm(TNavigationItem AItem);

// "YYYY-MM-DD", the weekday's long name, the lunar date and the solar term
// of the day (empty on other days), joined by two blanks.
QString TodayDateText(const QDate& AToday);

// The records a synchronisation transferred, by kind.
struct TSyncCounts {
    int Task = 0;
    int ContactCategory = 0;
    int Contact = 0;
    int Knowledge = 0;
    int Diary = 0;
    int Remind = 0;
};

enum class TSyncRefresh { None, Refresh, Repaint };
// What a synchronisation the user started does to the visible workspace.
TSyncRefresh SyncRefresh(TNavigationItem AVisible, const TSyncCounts& ACounts);

// The backup file the save dialog proposes: account name, the date as
// "YYYY-MM-DD", "Backup Data File" and ".bak".
QString ProposedBackupFileName(const QString& AAccountName, const QDate& ADate);
// ".bak" appended unless the name ends in it (any letter case).
QString WithBakExtension(const QString& AFileName);
// The filter of the backup dialogs, in the "text|patterns" form.
QString BackupFileFilter();

// Converts a "text|patterns|text|patterns" filter into Qt's form
// ("text (patterns);;..."). Patterns separated by ";" (or "," inside a
// text's own parenthesis) become blank-separated.
QString FileFilterToQt(const QString& AFilter);

} // namespace MainFormLogic
