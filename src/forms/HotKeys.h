#pragma once
// Global hot keys: key combinations that reach the program whichever window
// has the keyboard.
//
// THotKeys is the seam: Register grabs a shortcut value (core/ShortCut.h: the
// virtual-key code plus the Shift, Ctrl and Alt bits) for the whole desktop
// and answers an identifier, 0 when the combination cannot be had (another
// program holds it, the key does not exist on the keyboard, or the platform
// has no global keys). Activated(id) arrives as a queued call on the main
// thread, never from inside the platform's event handling, so a handler may
// open windows.
//
// TX11HotKeys grabs keys on the X server's root window through the xcb
// connection Qt uses, for the combination with and without Caps Lock and
// Num Lock; the key presses come back through a native event filter. On
// platforms without X11 (Wayland without Xwayland, offscreen) every
// registration fails, as it does for a key another program holds.
//
// Main thread only.
#include <QList>
#include <QObject>
#include <QSet>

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

class TX11HotKeys : public THotKeys {
    Q_OBJECT
public:
    explicit TX11HotKeys(QObject* parent = nullptr);
    ~TX11HotKeys() override;

    // True when the X server is reachable through the Qt connection.
    bool Available() const;
    int Register(int AShortCut) override;
    void Unregister(int AId) override;

    // An X event as the native event filter gets it; true when it was the
    // press of a registered combination (the tests feed it made-up events).
    bool HandleEvent(void* AXcbEvent);

private:
    class TFilter;
    struct TGrab {
        int Id = 0;
        quint8 KeyCode = 0;
        quint16 Modifiers = 0;
    };
    void Ungrab(const TGrab& AGrab);

    TFilter* FFilter = nullptr;
    void* FConnection = nullptr;
    quint32 FRoot = 0;
    QList<TGrab> FGrabs;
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

// Registers the shortcut value as a global hot key; id gets the
// registration's identifier, 0 when it failed. Answers whether it was
// registered.
bool RegisterShortCutHotKey(int AShortCut, THotKeys& AHotKeys, int& AId);
