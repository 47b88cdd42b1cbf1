#pragma once
// What the task windows add to the program, in one place: the reminder
// editor's pool factory, the reminder workspace of the navigation item
// "reminders", the reminder editor as the opener of reminders, and the
// reminder module's links to the opener of records. The program calls this
// once, before the main window is made; the record editors register their
// openers with RecordEditors() as they are built.
void RegisterTaskWindows();
