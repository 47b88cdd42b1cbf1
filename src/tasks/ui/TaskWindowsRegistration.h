#pragma once
// What the task windows add to the program, in one place: the reminder
// editor's pool factory, the workspaces of the navigation items
// "reminders" and "calendar", the reminder editor as the opener of
// reminders, and the reminder module's links to the opener of records.
// The program calls this once, before the main window is made; the record
// editors register their openers with RecordEditors() as they are built.
void RegisterTaskWindows();

// The pool factories of the task, meeting, project, inbox item, note and
// folder editors and their openers in RecordEditors() (part of
// RegisterTaskWindows).
void RegisterRecordEditors();

#include "core/DataMgr.DataDefine.h"
#include <QString>
// The hot keys' new record: a new buffer of the kind under the parent, in
// the editor of its kind.
void OpenNewItemEditor(TGTDType AKind, const QString& AParentID, bool ACloudAccount);

// The main window's task and general options commands and the option
// buttons of the folder tree and the task lists (part of
// RegisterTaskWindows).
void RegisterOptionsDialogs();
