#pragma once
// Global hot keys: key combinations that reach the program whichever
// application has the keyboard.
//
// THotKeys is the seam the main window registers with: Register takes a
// shortcut value (core/ShortCut.h: the virtual-key code plus the Shift, Ctrl
// and Alt bits) and answers an identifier, 0 when the combination cannot be
// had (another program holds it, the key does not exist on the keyboard, or
// the platform has no global keys). Activated(id) arrives as a queued call
// on the main thread, never from inside the platform's event handling, so a
// handler may open windows.
//
// TDesktopHotKeys is the program's: it keeps the registrations and holds
// the desktop's grab of each (TKeyGrabs) only while the program is not the
// active application. A grab takes its key from every window, the
// program's own included, so while one of the program's windows has the
// focus the grabs are let go and the keys go their way through the
// program: a widget that uses the combination keeps it (it claims the key
// at Qt's ShortcutOverride, as the rich-text editor claims Ctrl+I for
// italic; or a shortcut of its own takes it, as Ctrl+D moves a tree node
// down; or its key handler accepts it, as a hot-key box does), and a
// combination that reaches the top of a window unused is the program's own
// shortcut: the hot key is activated as from another program. Not while a
// modal window or a pop-up menu is open, nor for a held key's repeats.
// Register grabs at once, so that a combination another program holds is
// refused (and reported) when it is set, and lets go again while the
// program is active; each time the program stops being the active
// application the grabs are taken again, and one another program took in
// the meantime stays unheld until it is free at a later switch.
//
// TX11KeyGrabs grabs keys on the X server's root window through the xcb
// connection Qt uses, for the combination with and without Caps Lock and
// Num Lock; the key presses come back through a native event filter. On
// platforms without X11 (Wayland without Xwayland, offscreen) every grab
// fails, as it does for a key another program holds.
//
// Main thread only.
#include <QList>
#include <QObject>
#include <QSet>

#include <memory>

class QKeyEvent;

class THotKeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // An identifier above 0, or 0 when the combination was refused.
    virtual int Register(int AShortCut) = 0;
    // Releases a registration; unknown identifiers are ignored.
    virtual void Unregister(int AId) = 0;

signals:
    void Activated(int AId);
};

// The desktop's grabs of key combinations, under TDesktopHotKeys.
class TKeyGrabs : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False when the combination cannot be had (see above); the program's
    // own grab of it counts as had by another.
    virtual bool Grab(int AShortCut) = 0;
    // Releases the program's grab; a combination not held is ignored.
    virtual void Ungrab(int AShortCut) = 0;

signals:
    // A held combination was pressed; queued, on the main thread.
    void Pressed(int AShortCut);
};

class TX11KeyGrabs : public TKeyGrabs {
    Q_OBJECT
public:
    explicit TX11KeyGrabs(QObject* parent = nullptr);
    ~TX11KeyGrabs() override;

    // True when the X server is reachable through the Qt connection.
    bool Available() const;
    bool Grab(int AShortCut) override;
    void Ungrab(int AShortCut) override;

    // An X event as the native event filter gets it; true when it was the
    // press of a held combination (the tests feed it made-up events).
    bool HandleEvent(void* AXcbEvent);

private:
    class TFilter;
    struct TGrab {
        int ShortCut = 0;
        quint8 KeyCode = 0;
        quint16 Modifiers = 0;
    };
    void Release(const TGrab& AGrab);

    TFilter* FFilter = nullptr;
    void* FConnection = nullptr;
    quint32 FRoot = 0;
    QList<TGrab> FGrabs;
};

class TDesktopHotKeys : public THotKeys {
    Q_OBJECT
public:
    // AGrabs null: the X server's grabs, owned by this object; otherwise not
    // owned and outliving it.
    explicit TDesktopHotKeys(TKeyGrabs* AGrabs = nullptr, QObject* parent = nullptr);
    ~TDesktopHotKeys() override;

    int Register(int AShortCut) override;
    void Unregister(int AId) override;
    // Whether the desktop's grab of a registration is held now.
    bool Held(int AId) const;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    struct TEntry {
        int Id = 0;
        int ShortCut = 0;
        bool Held = false;
    };
    void ApplicationStateChanged(Qt::ApplicationState AState);
    void OnPressed(int AShortCut);
    // The identifier of the registration the key press is; 0 for none.
    int IdOfKey(const QKeyEvent& AKey) const;

    std::unique_ptr<TKeyGrabs> FOwnGrabs;
    TKeyGrabs* FGrabs;
    // From the application's signal: the grabs are held while this is false.
    bool FActive = false;
    QList<TEntry> FEntries;
    int FNextId = 1;
};

// Hot keys for the tests: Refused holds the shortcuts that fail; Press
// activates a registration as a key press would.
class TScriptedHotKeys : public THotKeys {
    Q_OBJECT
public:
    using THotKeys::THotKeys;

    int Register(int AShortCut) override;
    void Unregister(int AId) override;
    // The identifier of a registered shortcut; 0 when it is not registered.
    int IdOf(int AShortCut) const;
    void Press(int AShortCut);

    QSet<int> Refused;
    QList<int> Registered; // shortcuts, in the order of registration
    int UnregisterCount = 0;

private:
    struct TEntry {
        int Id;
        int ShortCut;
    };
    QList<TEntry> FEntries;
    int FNextId = 1;
};

// Key grabs for the tests, kept as the X server keeps them: Refused holds
// the combinations another program has. Press answers whether a grab took
// the key (Pressed follows, queued); when none did the key belongs to the
// focused window, to which the test hands it.
class TScriptedKeyGrabs : public TKeyGrabs {
    Q_OBJECT
public:
    using TKeyGrabs::TKeyGrabs;

    bool Grab(int AShortCut) override;
    void Ungrab(int AShortCut) override;
    bool Held(int AShortCut) const { return FHeld.contains(AShortCut); }
    bool Press(int AShortCut);

    QSet<int> Refused;

private:
    QSet<int> FHeld;
};

// Registers the shortcut value as a global hot key; id gets the
// registration's identifier, 0 when it failed. Answers whether it was
// registered.
bool RegisterShortCutHotKey(int AShortCut, THotKeys& AHotKeys, int& AId);
