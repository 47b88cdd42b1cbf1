#pragma once
// TWaitCursor: the hour-glass cursor for a scope. Commands that may take a
// moment show it while they run; it is restored when the scope ends, also
// when the command fails with an exception. Scopes nest (Qt keeps a stack
// of override cursors). Main thread only.
#include <QGuiApplication>

class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
