// The window-side utilities: hot-key registration, window drag, the folder
// picker, and showing a file in the file manager over D-Bus (on a private
// bus the test starts).
#include "core/ShortCut.h"
#include "forms/DesktopFileManager.h"
#include "forms/FileDialogs.h"
#include "forms/HotKeys.h"
#include "forms/WindowDrag.h"
#include "FormsTestSupport.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace FormsTest;

// The file manager's side of the call, as a desktop offers it.
class TFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList Shown;
public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Shown += uris;
        Q_UNUSED(startupId);
    }
};

// Catches what would be handed to the desktop's default application.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    TUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> Opened;
public slots:
    void Open(const QUrl& url) { Opened << url; }
};

namespace {

class WindowTools : public TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        SetFileDialogs(&Dialogs);
    }
    void TearDown() override
    {
        SetFileDialogs(nullptr);
        TFormsTest::TearDown();
    }
    TScriptedFileDialogs Dialogs;
    QTemporaryDir Dir;
};

// ---------------------------------------------------------------- hot keys and drag

TEST_F(WindowTools, RegisterShortCutHotKeyAnswersTheIdentifier)
{
    TScriptedHotKeys keys;
    keys.Refused.insert(16452);
    int id = -1;
    EXPECT_TRUE(RegisterShortCutHotKey(117, keys, id));
    EXPECT_GT(id, 0);
    EXPECT_FALSE(RegisterShortCutHotKey(16452, keys, id));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(RegisterShortCutHotKey(117, keys, id)); // held already
}

// The application's state as the platform reports it when the user
// switches to another program and back.
void SwitchApplication(Qt::ApplicationState AState)
{
    emit qGuiApp->applicationStateChanged(AState);
}

TEST_F(WindowTools, DesktopHotKeysHoldTheirGrabsOnlyWhileAnotherProgramIsActive)
{
    const int ctrlI = TextToShortCut(QStringLiteral("Ctrl+I"));
    const int ctrlD = TextToShortCut(QStringLiteral("Ctrl+D"));
    const int ctrlM = TextToShortCut(QStringLiteral("Ctrl+M"));
    TScriptedKeyGrabs grabs;
    grabs.Refused.insert(ctrlM); // another program holds it
    TDesktopHotKeys keys(&grabs);
    SwitchApplication(Qt::ApplicationInactive);
    QList<int> activated;
    QObject::connect(&keys, &THotKeys::Activated, [&](int id) { activated << id; });

    const int i = keys.Register(ctrlI);
    ASSERT_GT(i, 0);
    EXPECT_TRUE(grabs.Held(ctrlI));
    EXPECT_EQ(keys.Register(ctrlM), 0);
    EXPECT_EQ(keys.Register(ctrlI), 0); // held already

    // The user comes to the program: its windows get the keys.
    SwitchApplication(Qt::ApplicationActive);
    EXPECT_FALSE(grabs.Held(ctrlI));
    EXPECT_FALSE(keys.Held(i));
    EXPECT_FALSE(grabs.Press(ctrlI));
    // Set while active: checked against the other programs, then let go.
    const int d = keys.Register(ctrlD);
    ASSERT_GT(d, 0);
    EXPECT_FALSE(grabs.Held(ctrlD));
    EXPECT_EQ(keys.Register(ctrlM), 0);

    // Another program is active (or the program hidden): the keys are ours.
    for (Qt::ApplicationState away : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended}) {
        SCOPED_TRACE(int(away));
        SwitchApplication(away);
        EXPECT_TRUE(keys.Held(i) && keys.Held(d));
        activated.clear();
        ASSERT_TRUE(grabs.Press(ctrlD));
        EXPECT_TRUE(activated.isEmpty()); // queued
        QCoreApplication::processEvents();
        EXPECT_EQ(activated, QList<int>{d});
        SwitchApplication(Qt::ApplicationActive);
        EXPECT_FALSE(grabs.Held(ctrlI) || grabs.Held(ctrlD));
    }

    // Taken by another program while ours was active: not held, and held
    // again at a later switch once it is free.
    grabs.Refused.insert(ctrlD);
    SwitchApplication(Qt::ApplicationInactive);
    EXPECT_TRUE(keys.Held(i));
    EXPECT_FALSE(keys.Held(d));
    SwitchApplication(Qt::ApplicationActive);
    grabs.Refused.remove(ctrlD);
    SwitchApplication(Qt::ApplicationInactive);
    EXPECT_TRUE(keys.Held(d));

    keys.Unregister(i);
    EXPECT_FALSE(grabs.Held(ctrlI));
    SwitchApplication(Qt::ApplicationActive);
    SwitchApplication(Qt::ApplicationInactive);
    EXPECT_FALSE(grabs.Held(ctrlI));
    SwitchApplication(QGuiApplication::applicationState());
}

TEST_F(WindowTools, DragWindowReleasesTheMouseAndAsksTheWindowManager)
{
    EXPECT_FALSE(DragWindow(nullptr));
    QWidget window;
    window.resize(100, 80);
    auto* child = new QWidget(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    child->grabMouse();
    const bool moved = DragWindow(child);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_FALSE(moved); // no window manager to ask
    }
}

// ---------------------------------------------------------------- folder picker

TEST_F(WindowTools, BrowseForFolderAcceptsOnlyWhatItsRulesAllow)
{
    const QString a = Dir.filePath(QStringLiteral("a"));
    const QString b = Dir.filePath(QStringLiteral("b"));
    QDir(Dir.path()).mkpath(QStringLiteral("a"));
    QDir(Dir.path()).mkpath(QStringLiteral("b"));
    QFile marker(b + QStringLiteral("/Task.db"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    // Cancel leaves the folder.
    QString folder = a;
    EXPECT_FALSE(BrowseForFolder(nullptr, folder, QStringLiteral("选择文件夹")));
    EXPECT_EQ(folder, a);
    ASSERT_EQ(Dialogs.Asked.size(), 1);
    EXPECT_EQ(Dialogs.Asked[0].Kind, TFileDialogRequest::SelectFolder);
    EXPECT_EQ(Dialogs.Asked[0].Directory, a);
    EXPECT_EQ(Dialogs.Asked[0].Caption, QStringLiteral("选择文件夹"));

    // Without rules any pick is taken, with a trailing separator.
    Dialogs.PushAnswer({b});
    EXPECT_TRUE(BrowseForFolder(nullptr, folder, QString()));
    EXPECT_EQ(folder, b + QLatin1Char('/'));

    struct Case {
        const char* Name;
        QStringList Picks; // in order; the last is accepted
        QString Root;
        int Flags;
        TFolderValidator Validate;
        QString Required;
    } const cases[] = {
        {"must exist", {Dir.filePath(QStringLiteral("none")), a}, {}, bifDefault | bifValidate, {}, {}},
        {"must hold the file", {a, b}, {}, bifDefault, {}, QStringLiteral("Task.db")},
        {"callback", {b, a}, {}, bifDefault, [&](const QString& p) { return p == a; }, {}},
        {"inside the root", {QDir::tempPath(), Dir.filePath(QStringLiteral("a"))}, a, bifDefault, {}, {}},
    };
    for (const Case& c : cases) {
        Dialogs.Asked.clear();
        for (const QString& pick : c.Picks)
            Dialogs.PushAnswer({pick});
        QString chosen;
        EXPECT_TRUE(BrowseForFolder(nullptr, chosen, QStringLiteral("t"), c.Root, c.Flags, c.Validate, c.Required))
            << c.Name;
        EXPECT_EQ(chosen, c.Picks.last() + QLatin1Char('/')) << c.Name;
        ASSERT_EQ(Dialogs.Asked.size(), c.Picks.size()) << c.Name;
        // Asked again from the folder refused; the first time from the root.
        EXPECT_EQ(Dialogs.Asked[0].Directory, c.Root) << c.Name;
        EXPECT_EQ(Dialogs.Asked[1].Directory, c.Picks[0]) << c.Name;
    }
}

// ---------------------------------------------------------------- show in the file manager

// A private session bus for the lifetime of the object.
class TPrivateBus {
public:
    explicit TPrivateBus(const QString& AFolder)
    {
        const QString config = AFolder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // No service folders: nothing is started on demand.
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>\n")
                       .arg(AFolder)
                       .toUtf8());
        file.close();
        FDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                       QStringLiteral("--config-file=") + config});
        if (!FDaemon.waitForStarted(TestSupport::PatienceMs) || !FDaemon.waitForReadyRead(TestSupport::PatienceMs))
            return;
        Address = QString::fromUtf8(FDaemon.readLine()).trimmed();
    }
    ~TPrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("daymark-test-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("daymark-test-client"));
        FDaemon.kill();
        FDaemon.waitForFinished(TestSupport::PatienceMs);
    }
    QString Address;

private:
    QProcess FDaemon;
};

template <class TDone>
void Pump(TDone done)
{
    for (int turn = 0; turn < 20000 && !done(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(WindowTools, ShowInExplorerAsksTheFileManagerAndOpensTheFolderOnlyWithoutOne)
{
    TPrivateBus bus(Dir.path());
    if (bus.Address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    TUrlCatcher catcher;
    const QString file = Dir.filePath(QStringLiteral("报告 1.txt"));

    // No file manager on the bus: the folder opens.
    QDBusConnection client = QDBusConnection::connectToBus(bus.Address, QStringLiteral("daymark-test-client"));
    ASSERT_TRUE(client.isConnected());
    EXPECT_TRUE(Desktop::ShowInExplorer(file, client));
    Pump([&] { return !catcher.Opened.isEmpty(); });
    ASSERT_EQ(catcher.Opened.size(), 1);
    EXPECT_EQ(catcher.Opened[0], QUrl::fromLocalFile(Dir.path()));

    // A file manager answers: it shows the file, nothing else opens.
    QDBusConnection service = QDBusConnection::connectToBus(bus.Address, QStringLiteral("daymark-test-service"));
    TFileManager manager;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    catcher.Opened.clear();
    EXPECT_TRUE(Desktop::ShowInExplorer(file, client));
    Pump([&] { return !manager.Shown.isEmpty(); });
    EXPECT_EQ(manager.Shown, QStringList{QUrl::fromLocalFile(file).toString()});
    // Gone again: the next call falls back. Replies on one connection keep
    // their order, so a fallback of the answered call would come first.
    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    const QString other = Dir.filePath(QStringLiteral("sub/x.txt"));
    EXPECT_TRUE(Desktop::ShowInExplorer(other, client));
    Pump([&] { return !catcher.Opened.isEmpty(); });
    EXPECT_EQ(catcher.Opened, QList<QUrl>{QUrl::fromLocalFile(Dir.filePath(QStringLiteral("sub")))});
    EXPECT_EQ(manager.Shown.size(), 1);
}

TEST_F(WindowTools, ShowInExplorerWithoutABusOpensTheFolder)
{
    TUrlCatcher catcher;
    const QDBusConnection none(QStringLiteral("daymark-no-bus"));
    ASSERT_FALSE(none.isConnected());
    EXPECT_FALSE(Desktop::ShowInExplorer(QString(), none));
    EXPECT_TRUE(catcher.Opened.isEmpty());
    EXPECT_TRUE(Desktop::ShowInExplorer(Dir.filePath(QStringLiteral("x.txt")), none));
    EXPECT_EQ(catcher.Opened, QList<QUrl>{QUrl::fromLocalFile(Dir.path())});
}

// ---------------------------------------------------------------- X11 grabs (on an X server only)

quint8 KeyCodeOf(xcb_connection_t* c, xcb_keysym_t sym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr),
        &std::free);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    for (int i = 0; i < count * reply->keysyms_per_keycode; ++i)
        if (syms[i] == sym)
            return static_cast<quint8>(setup->min_keycode + i / reply->keysyms_per_keycode);
    return 0;
}

TEST_F(WindowTools, X11KeyGrabsReportAndRespectOtherClients)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    TX11KeyGrabs keys;
    ASSERT_TRUE(keys.Available());
    const int f6 = TextToShortCut(QStringLiteral("F6"));
    ASSERT_TRUE(keys.Grab(f6));
    EXPECT_FALSE(keys.Grab(f6)); // the program holds it already

    // Another client holds Ctrl+Alt+F12 (with and without Num Lock).
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const quint8 f12 = KeyCodeOf(other, 0xffc9);
    ASSERT_NE(f12, 0);
    for (quint16 lock : {quint16(0), quint16(XCB_MOD_MASK_2)})
        xcb_grab_key(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | lock, f12, XCB_GRAB_MODE_ASYNC,
                     XCB_GRAB_MODE_ASYNC);
    xcb_flush(other);
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr)); // the grabs are in place
    EXPECT_FALSE(keys.Grab(TextToShortCut(QStringLiteral("Ctrl+Alt+F12"))));
    xcb_disconnect(other);

    // A press of the key (Num Lock on) reaches the program as a queued call.
    QList<int> activated;
    QObject::connect(&keys, &TKeyGrabs::Pressed, [&](int shortCut) { activated << shortCut; });
    xcb_key_press_event_t press{};
    press.response_type = XCB_KEY_PRESS;
    press.detail = KeyCodeOf(static_cast<xcb_connection_t*>(
                                 qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection()),
                             0xffc3);
    press.state = XCB_MOD_MASK_2;
    EXPECT_TRUE(keys.HandleEvent(&press));
    EXPECT_TRUE(activated.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(activated, QList<int>{f6});
    press.state = XCB_MOD_MASK_CONTROL; // Ctrl+F6 is another combination
    EXPECT_FALSE(keys.HandleEvent(&press));
    keys.Ungrab(f6);
    press.state = 0;
    EXPECT_FALSE(keys.HandleEvent(&press));
    EXPECT_TRUE(keys.Grab(f6)); // free again
}

} // namespace

#include "WindowTools.test.moc"
