#pragma once
// The new-task defaults and the pick lists of the task editors, read from
// the task options (ProjectTaskOptions(): the TaskTemplate row and the
// TaskConfig lists of the configuration database, loaded when the data
// centre connects and replaced on every reconnection, so nothing here is
// kept between calls).
//
// - The template's values are checked on the way out: a status outside
//   0..6 gives 1, a percentage outside 0..100 gives 0, a quadrant outside
//   0..4 gives 0 (the options dialog's setters take any value).
// - While no task options are installed (no connection yet, or between a
//   backup's disconnect and reconnect) the defaults are the built-in ones
//   of an empty TaskTemplate table and the lists are empty.
//
// Main thread only.
#include "core/ProjectTaskOptions.h"

#include <QStringList>

// The defaults of a new task.
TTaskTemplate NewTaskTemplate();
// The entries of a pick list in order (tctContext, tctTag, tctEnergy).
QStringList TaskOptionList(TTaskConfigType configType);
