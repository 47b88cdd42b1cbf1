#pragma once
// TestTyping: a seam of the tests only, in the tests' build of the program
// alone (daymark-typing-test: src/main.cpp with DAYMARK_TYPING_TEST, which
// calls Register); the daymark users run has none of it. The tests of the
// program's end on a termination signal start that program as a process
// and kill it at random moments of typing; only the process itself can
// type into its windows, so it does, when told to by the environment
// variable DAYMARK_TEST_TYPING. Unset nothing is made, nothing runs and
// nothing is read but the variable.
//
// DAYMARK_TEST_TYPING="MS[,COUNT]": once the main window is shown, a new
// diary entry is made (日记 → 新建日记) and the editor of a new task is
// opened (as the hot key does); then every MS milliseconds the next
// character of TypedText goes, as a key press, alternately into the
// entry's document and into the task's subject, COUNT characters into
// each (no end without COUNT). After each character standard error gets
// the line "typing: diary=N task=M" (the characters typed so far into
// each). Nothing is typed once a termination signal has come. A value
// that is not of this form is ignored.
//
// Main thread only.
#include <QObject>
#include <QString>

#include <memory>

class TFmDaymarkMain;

namespace TestTyping {

// The first ACount characters typed into each target.
QString TypedText(int ACount);

// The seam for the main window when DAYMARK_TEST_TYPING asks for it; null
// otherwise.
std::unique_ptr<QObject> Make(TFmDaymarkMain& AMainForm);

// Adds Make to the main window's modules (after RegisterSubsystems).
void Register();

} // namespace TestTyping
