#pragma once
// RunGuarded: runs a command of a window (a button, a menu item, a double
// click) and reports its failure as the program reports a failed command:
// the message goes to the log and into an error box over the window (a
// database error in the user's words, UserErrorText), and the window stays
// as it is. A damaged database met inside a TDamageWatch goes to the watch,
// unshown. Without it an exception would leave the
// event loop and end the program. Answers true when the command ran
// through. Main thread only.
#include <functional>

class QWidget;

bool RunGuarded(QWidget* AOwner, const std::function<void()>& ACommand);
