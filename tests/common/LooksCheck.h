#pragma once
// What a person looks at in a window, checked the way a reviewer reads a
// screenshot: every text the window shows (labels, buttons, boxes, tabs,
// titles, the headers and the rows in view of its lists and calendars).
//
// - No English month or weekday name ("Dec", "Monday") and no "true" or
//   "false": the interface is Chinese and dates follow one format whatever
//   the system's locale.
// - No header text cut: every shown section has room for its caption (and
//   its picture and sort arrow).
// - No cell text cut in a list whose columns all fit the list's width
//   (the header's and the content's need, the content bounded as the
//   program's fitting bounds it): in a window wide enough, nothing of the
//   sample is elided.
// CheckLooks shows the window when it is hidden, lets it lay itself out,
// reports each finding as a test failure naming the picture, and saves the
// picture when DAYMARK_SCREENS_DIR names a folder (tools/screens.sh).
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QWidget;

namespace TestSupport {

// The findings, one line each; empty when the window looks right.
QStringList LooksProblems(QWidget* window);

// Fails the running test once per finding; saves the picture as
// ScreensDir()/pictureName when a folder is set.
void CheckLooks(QWidget* window, const QString& pictureName);

// Whether a text names an English month or weekday, or reads true/false.
bool HasEnglishDateOrFlag(const QString& text);

// Whether a text holds an English sentence: two Latin words in a row.
bool HasLatinSentence(const QString& text);

// Whether a row that is no group (it has no rows under it) shows text in
// one of its cells and is in sight: listed and not hidden under a closed
// row. Lets the view handle its pending events first.
bool LeafShown(QAbstractItemView& view, const QString& text);

} // namespace TestSupport
