#pragma once
// Counts the resizes of a text view's viewport that come while its
// document holds a text: each one lays the whole text out again at the new
// width. Tests of windows that load a long document into a view use it to
// prove the text is laid out once, at the view's real width.
#include <QEvent>
#include <QObject>
#include <QTextDocument>
#include <QTextEdit>

class TTextRelayoutWatch : public QObject {
public:
    explicit TTextRelayoutWatch(QTextEdit* view) : FView(view) { view->viewport()->installEventFilter(this); }
    int Relayouts = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && FView->document()->characterCount() > 1000)
            ++Relayouts;
        return false;
    }

private:
    QTextEdit* FView;
};
