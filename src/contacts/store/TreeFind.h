#pragma once
// TTreeFind: the find box of the choosers and pickers, without widgets.
// The tree hands over its captions in tree order (every node, collapsed
// branches included) and the selected position; a node matches when the
// text occurs in its caption (letter case counts) or when the text matches
// the pinyin initials of a caption holding Chinese characters
// (TPublicFunc::MatchPY). The search starts
// after the selection (at the first node without one).
//
// The messages go through the two callbacks: Info shows "Please enter the
// search text" for a blank text and "No match was found" when nothing
// matches anywhere; when nothing matches after the selection but a search
// from the start could, Ask poses "No match was found, whether from the
// beginning to find" and Yes restarts from the first node. Without a
// selection a search that finds nothing says "No match was found"; from the
// first node, no further match says nothing.
#include <QString>
#include <QStringList>

#include <functional>

class TTreeFind {
public:
    using TInfo = std::function<void(const QString& message)>;
    using TAsk = std::function<bool(const QString& question)>;

    // The position of the node found; -1 when none (the selection stays).
    // selected: -1 without a selection.
    static int Find(const QStringList& captions, int selected, const QString& text, const TInfo& info,
                    const TAsk& ask);
    // Whether one caption matches the text.
    static bool Matches(const QString& caption, const QString& text);
};
