/*
 * Makes key combinations work in two ways: grabbed from the X server while another program is
 * active, and picked from the keys its own windows leave unused while this one is. The
 * application's state decides which applies: grabs are given back on activation and taken again on
 * leaving. Both ways end in the Activated signal with the id that Register gave out. To be
 * grabbed, a short cut number becomes a Qt key, then an X key symbol, then a key code of the
 * current keyboard map. The scripted classes answer the same calls without a desktop.
 */
#include "forms/HotKeys.h"

#include "core/ShortCut.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyCombination>
#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The modifier bits of the X protocol.
constexpr quint16 XShift = XCB_MOD_MASK_SHIFT;
constexpr quint16 XLock = XCB_MOD_MASK_LOCK;
constexpr quint16 XControl = XCB_MOD_MASK_CONTROL;
// The protocol fixes no bits for Alt, Num Lock and the Windows key; these are the usual places,
// Mod1, Mod2 and Mod4.
constexpr quint16 XAlt = XCB_MOD_MASK_1;
constexpr quint16 XNumLock = XCB_MOD_MASK_2;
constexpr quint16 XSuper = XCB_MOD_MASK_4;
// The modifiers that make a different combination; Caps Lock and Num Lock
// do not.
constexpr quint16 XRelevant = XShift | XControl | XAlt | XSuper;

// The X key symbol of a Qt key; 0 when there is none.
quint32 KeySym(Qt::Key AKey, bool AKeypad)
{
    const int key = AKey;
    // Keypad keys have symbols of their own: keypad 5 is 0xffb0 + 5 = 0xffb5, the other 5 is 0x35.
    // A keypad key not listed here falls through to the general rules.
    if (AKeypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 0xffb0 + (key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Asterisk:
            return 0xffaa;
        case Qt::Key_Plus:
            return 0xffab;
        case Qt::Key_Minus:
            return 0xffad;
        case Qt::Key_Period:
            return 0xffae;
        case Qt::Key_Slash:
            return 0xffaf;
        default:
            break;
        }
    }
    // Qt numbers letters by their capitals, while the small letter is wanted here. This test must
    // come before the next one, whose range holds the letters too.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'a' + (key - Qt::Key_A);
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return static_cast<quint32>(key);
    // Both numberings run without gaps, so F5 is 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Tab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Insert:
        return 0xff63;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Pause:
        return 0xff13;
    case Qt::Key_Print:
        return 0xff61;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_CapsLock:
        return 0xffe5;
    case Qt::Key_NumLock:
        return 0xff7f;
    case Qt::Key_ScrollLock:
        return 0xff14;
    default:
        return 0;
    }
}

// The key code that carries the symbol on the current keyboard map; 0 when
// none does.
quint8 KeyCodeOf(xcb_connection_t* AConnection, quint32 ASym)
{
    const xcb_setup_t* setup = xcb_get_setup(AConnection);
    const int first = setup->min_keycode;
    // Key codes start at 8 in the protocol, so the count fits a byte (8 to 255 are 248) and 0 is
    // free to mean none.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const xcb_get_keyboard_mapping_cookie_t cookie =
        xcb_get_keyboard_mapping(AConnection, setup->min_keycode, static_cast<quint8>(count));
    // The reply comes from malloc, hence free. The symbols read below lie inside it and are valid
    // only while it lives.
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(AConnection, cookie, nullptr), &std::free);
    if (!reply)
        return 0;
    const int perCode = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    // A letter's upper-case symbol stands in the second column of its key.
    const quint32 upper = (ASym >= 'a' && ASym <= 'z') ? ASym - ('a' - 'A') : ASym;
    // The symbols form one flat array, perCode to a key: with 7 columns and a first code of 8,
    // entry 210 is column 0 of code 38. The lowest matching code wins.
    for (int code = 0; code < count; ++code) {
        for (int column = 0; column < perCode; ++column) {
            const int at = code * perCode + column;
            if (at < length && (syms[at] == ASym || syms[at] == upper))
                return static_cast<quint8>(first + code);
        }
    }
    return 0;
}

quint16 XModifiers(Qt::KeyboardModifiers AModifiers)
{
    quint16 modifiers = 0;
    if (AModifiers & Qt::ShiftModifier)
        modifiers |= XShift;
    if (AModifiers & Qt::ControlModifier)
        modifiers |= XControl;
    if (AModifiers & Qt::AltModifier)
        modifiers |= XAlt;
    return modifiers;
}

// The server matches a grab's modifiers exactly, so each state of the two locks needs its own
// grab. Control, value 4, is grabbed as 4, 6, 20 and 22; with the first alone the hot key would
// fail whenever a lock is on.
const quint16 LockVariants[] = {0, XLock, XNumLock, XLock | XNumLock};

} // namespace

// Passes Qt's native events on to the grabs object, which it only refers to; the owner must remove
// and delete it before going away.
class TX11KeyGrabs::TFilter : public QAbstractNativeEventFilter {
public:
    explicit TFilter(TX11KeyGrabs& AOwner) : FOwner(AOwner) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        return eventType == "xcb_generic_event_t" && FOwner.HandleEvent(message);
    }

private:
    TX11KeyGrabs& FOwner;
};

TX11KeyGrabs::TX11KeyGrabs(QObject* parent) : TKeyGrabs(parent)
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    auto* connection = x11 ? x11->connection() : nullptr;
    // Without a usable X11 connection, as on Wayland, construction stops here and no filter is
    // installed.
    if (!connection || xcb_connection_has_error(connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (!screens.rem)
        return;
    FConnection = connection;
    FRoot = screens.data->root;
    FFilter = new TFilter(*this);
    QCoreApplication::instance()->installNativeEventFilter(FFilter);
}

TX11KeyGrabs::~TX11KeyGrabs()
{
    for (const TGrab& grab : std::exchange(FGrabs, {}))
        Release(grab);
    if (FFilter) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(FFilter);
        delete FFilter;
    }
    if (FConnection)
        xcb_flush(static_cast<xcb_connection_t*>(FConnection));
}

bool TX11KeyGrabs::Available() const
{
    return FConnection != nullptr;
}

bool TX11KeyGrabs::Grab(int AShortCut)
{
    if (!FConnection)
        return false;
    auto* connection = static_cast<xcb_connection_t*>(FConnection);
    const QKeyCombination combination = ShortCutToKeyCombination(AShortCut);
    const quint32 sym = KeySym(combination.key(), combination.keyboardModifiers() & Qt::KeypadModifier);
    const quint8 keyCode = sym ? KeyCodeOf(connection, sym) : 0;
    if (!keyCode)
        return false;
    const quint16 modifiers = XModifiers(combination.keyboardModifiers());
    for (const TGrab& grab : FGrabs) {
        // The server would not refuse this, since a client may repeat its own grab. Key codes are
        // compared because different short cuts can end at the same key.
        if (grab.KeyCode == keyCode && grab.Modifiers == modifiers)
            return false; // the program holds it already
    }
    // All requests go out before the first answer is awaited, which saves a wait for each.
    xcb_void_cookie_t cookies[std::size(LockVariants)];
    for (std::size_t i = 0; i < std::size(LockVariants); ++i)
        cookies[i] = xcb_grab_key_checked(connection, 1, FRoot, modifiers | LockVariants[i], keyCode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool refused = false;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    const TGrab grab{AShortCut, keyCode, modifiers};
    // One refused variant spoils the whole: the others are given back, so that a hot key never
    // works in some lock states only.
    if (refused) {
        Release(grab);
        return false;
    }
    FGrabs.append(grab);
    return true;
}

void TX11KeyGrabs::Ungrab(int AShortCut)
{
    for (qsizetype i = 0; i < FGrabs.size(); ++i) {
        if (FGrabs[i].ShortCut == AShortCut) {
            Release(FGrabs.takeAt(i));
            return;
        }
    }
}

void TX11KeyGrabs::Release(const TGrab& AGrab)
{
    if (!FConnection)
        return;
    auto* connection = static_cast<xcb_connection_t*>(FConnection);
    // Only our own grabs are released: another client's grab of the same
    // combination stays.
    for (quint16 variant : LockVariants)
        xcb_ungrab_key(connection, AGrab.KeyCode, FRoot, AGrab.Modifiers | variant);
    // No answer is awaited here, so without the flush the requests could stay in the buffer and
    // the key remain taken from other programs.
    xcb_flush(connection);
}

bool TX11KeyGrabs::HandleEvent(void* AXcbEvent)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(AXcbEvent);
    // The top bit only marks an event sent by another client, so it is masked off before
    // comparing.
    if (!event || (event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Control with Num Lock arrives as 4 | 16 = 20 and is compared as 4. The Windows key stays in;
    // no grab carries it, so a press with it matches none.
    const quint16 modifiers = press->state & XRelevant;
    for (const TGrab& grab : FGrabs) {
        if (grab.KeyCode == press->detail && grab.Modifiers == modifiers) {
            const int shortCut = grab.ShortCut;
            // Queued, so that slots run after the filter has returned and may change the grabs
            // without disturbing this loop. The number is copied because the entry may be gone by
            // then.
            QMetaObject::invokeMethod(this, [this, shortCut] { emit Pressed(shortCut); }, Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- desktop

TDesktopHotKeys::TDesktopHotKeys(TKeyGrabs* AGrabs, QObject* parent) : THotKeys(parent)
{
    if (AGrabs) {
        // Grabs passed in are not owned and must outlive this object, whose destructor still calls
        // them.
        FGrabs = AGrabs;
    } else {
        FOwnGrabs = std::make_unique<TX11KeyGrabs>();
        FGrabs = FOwnGrabs.get();
    }
    connect(FGrabs, &TKeyGrabs::Pressed, this, &TDesktopHotKeys::OnPressed);
    if (qGuiApp) {
        FActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &TDesktopHotKeys::ApplicationStateChanged);
    }
    // The keys pressed in the program's own windows.
    if (qApp)
        qApp->installEventFilter(this);
}

TDesktopHotKeys::~TDesktopHotKeys()
{
    for (const TEntry& entry : std::as_const(FEntries)) {
        if (entry.Held)
            FGrabs->Ungrab(entry.ShortCut);
    }
}

int TDesktopHotKeys::Register(int AShortCut)
{
    for (const TEntry& entry : std::as_const(FEntries)) {
        if (entry.ShortCut == AShortCut)
            return 0; // the program holds it already
    }
    // Tried even while the program is active, to learn at once whether the combination is free. It
    // is then given back below, as a grabbed press would never reach the focused widget.
    if (!FGrabs->Grab(AShortCut))
        return 0;
    TEntry entry{FNextId++, AShortCut, true};
    if (FActive) {
        FGrabs->Ungrab(AShortCut);
        entry.Held = false;
    }
    FEntries.append(entry);
    return entry.Id;
}

void TDesktopHotKeys::Unregister(int AId)
{
    for (qsizetype i = 0; i < FEntries.size(); ++i) {
        if (FEntries[i].Id == AId) {
            const TEntry entry = FEntries.takeAt(i);
            if (entry.Held)
                FGrabs->Ungrab(entry.ShortCut);
            return;
        }
    }
}

// False for an unknown id too, and normal for a registered one while the program is active.
bool TDesktopHotKeys::Held(int AId) const
{
    for (const TEntry& entry : FEntries) {
        if (entry.Id == AId)
            return entry.Held;
    }
    return false;
}

void TDesktopHotKeys::ApplicationStateChanged(Qt::ApplicationState AState)
{
    FActive = AState == Qt::ApplicationActive;
    for (TEntry& entry : FEntries) {
        if (FActive && entry.Held) {
            FGrabs->Ungrab(entry.ShortCut);
            entry.Held = false;
        } else if (!FActive && !entry.Held) {
            // Another program may have taken the combination meanwhile. The entry then stays
            // registered but not held, and the next change to a state other than active tries
            // again.
            entry.Held = FGrabs->Grab(entry.ShortCut);
        }
    }
}

int TDesktopHotKeys::IdOfKey(const QKeyEvent& AKey) const
{
    const Qt::KeyboardModifiers modifiers = AKey.modifiers();
    if (modifiers & Qt::MetaModifier)
        return 0; // no hot key holds the Windows key
    const int shortCut = KeyCombinationToShortCut(QKeyCombination(
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier),
        Qt::Key(AKey.key())));
    if (shortCut == 0 || (shortCut & 0xFF) == 0)
        return 0;
    for (const TEntry& entry : FEntries) {
        if (entry.ShortCut == shortCut)
            return entry.Id;
    }
    return 0;
}

bool TDesktopHotKeys::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // A key press travels from the focused widget up to its window and
    // stops at the first widget that takes it: one that reaches the window
    // was used by none of them (a widget that claimed it at the
    // ShortcutOverride, and a shortcut that took it, stop it earlier).
    if (AEvent->type() != QEvent::KeyPress || FEntries.isEmpty() || !FActive || !AWatched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(AWatched);
    if (!window->isWindow() || window->windowType() == Qt::Popup)
        return false;
    auto* key = static_cast<QKeyEvent*>(AEvent);
    const int id = IdOfKey(*key);
    // While a modal window or a popup is open, the key goes on as usual and triggers nothing.
    if (id == 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    key->accept();
    // Repeats of a held key are swallowed but not reported, so one press activates once. Queued,
    // so that slots run after the key event is done, even if they close the window.
    if (!key->isAutoRepeat())
        QMetaObject::invokeMethod(this, [this, id] { emit Activated(id); }, Qt::QueuedConnection);
    return true;
}

// The press was queued, so its hot key may have been unregistered since; it is then not found and
// the press is dropped.
void TDesktopHotKeys::OnPressed(int AShortCut)
{
    // A press the grab took just before the program became active still
    // counts: the user pressed it elsewhere.
    for (const TEntry& entry : std::as_const(FEntries)) {
        if (entry.ShortCut == AShortCut) {
            emit Activated(entry.Id);
            return;
        }
    }
}

// ---------------------------------------------------------------- scripted

int TScriptedHotKeys::Register(int AShortCut)
{
    // Noted before it is judged, so refused attempts are in the list too.
    Registered.append(AShortCut);
    if (Refused.contains(AShortCut) || IdOf(AShortCut))
        return 0;
    FEntries.append({FNextId, AShortCut});
    return FNextId++;
}

void TScriptedHotKeys::Unregister(int AId)
{
    ++UnregisterCount;
    for (qsizetype i = 0; i < FEntries.size(); ++i) {
        if (FEntries[i].Id == AId) {
            FEntries.removeAt(i);
            return;
        }
    }
}

int TScriptedHotKeys::IdOf(int AShortCut) const
{
    for (const TEntry& entry : FEntries) {
        if (entry.ShortCut == AShortCut)
            return entry.Id;
    }
    return 0;
}

// Emits within the call, unlike the queued signal of TDesktopHotKeys.
void TScriptedHotKeys::Press(int AShortCut)
{
    if (const int id = IdOf(AShortCut))
        emit Activated(id);
}

bool TScriptedKeyGrabs::Grab(int AShortCut)
{
    if (Refused.contains(AShortCut) || FHeld.contains(AShortCut))
        return false;
    FHeld.insert(AShortCut);
    return true;
}

void TScriptedKeyGrabs::Ungrab(int AShortCut)
{
    FHeld.remove(AShortCut);
}

// Answers whether a grab took the press. As in TX11KeyGrabs the signal is queued and arrives only
// once the event loop runs.
bool TScriptedKeyGrabs::Press(int AShortCut)
{
    if (!FHeld.contains(AShortCut))
        return false;
    QMetaObject::invokeMethod(this, [this, AShortCut] { emit Pressed(AShortCut); }, Qt::QueuedConnection);
    return true;
}

// AId is overwritten even on failure, then with 0, so an id kept there must be unregistered before
// the call.
bool RegisterShortCutHotKey(int AShortCut, THotKeys& AHotKeys, int& AId)
{
    AId = AHotKeys.Register(AShortCut);
    return AId != 0;
}
