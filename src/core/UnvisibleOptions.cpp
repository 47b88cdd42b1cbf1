/*
 * Reads interface state from an ini file into members, writes it back, and keeps the pointer to
 * the one installed instance. Load limits the left-bar width, finds a default window position and
 * has ReadNavigationIndexes repair the order of the navigation items. Most setters change a member
 * alone, and Save later copies those members into FIniFile and updates the file. The left-bar
 * width and the preview switches can go out at once through WriteAtOnce, which logs a failed write
 * where Save lets the error reach its caller. An instance must be installed with
 * SetUnvisibleOptions before UnvisibleOptions is called.
 */
#include "core/UnvisibleOptions.h"

#include "core/FileTools.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace {

const QString UnvisibleSection = QStringLiteral("UnvisibleOptions");

constexpr int MinLeftBarWidth = 100;

// Borrowed, not owned: whoever installs an object must take it out with
// SetUnvisibleOptions(nullptr) before destroying it, or UnvisibleOptions would return a dangling
// reference.
TUnvisibleOptions* gUnvisibleOptions = nullptr;

// (screen − window) div 2, without overflow for any stored size.
int Centred(int screen, int window)
{
    // The window size comes straight from the file, so the difference of the two ints may not fit
    // an int; its half does. A screen of 1080 and a window of 768 give 156. A window larger than
    // the screen gives a negative position: 800 and 1024 give -112.
    return static_cast<int>((static_cast<qint64>(screen) - window) / 2);
}

} // namespace

QSize PrimaryScreenSize()
{
    // The primary screen belongs to the GUI application. With no application, or a plain
    // QCoreApplication, the result is an invalid size, which Load takes as having no screen.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

TUnvisibleOptions::TUnvisibleOptions(const QString& programFolder)
    : FIniFile(WithTrailingSeparator(programFolder) + QStringLiteral("Config/UnvisibleOptions.ini"))
{
}

QString TUnvisibleOptions::NavigationIndexKey(TNavigationItem item)
{
    // Indexed by TNavigationItem, so the names must stand in the order of the enum; otherwise
    // items would read each other's stored places. nviInbox gives "MainFormInboxIndex".
    static const char* const names[nviCount] = {
        "CloudSync", "Inbox", "Project", "NextAction", "Calendar", "Contact",
        "Knowledge", "Diary", "Remind", "Notandum", "Recycle",
    };
    return QStringLiteral("MainForm") + QLatin1String(names[item]) + QStringLiteral("Index");
}

void TUnvisibleOptions::Load(const QSize& screenSize)
{
    FIniFile.Reload();
    const TIniFile& ini = FIniFile;
    const bool hasScreen = screenSize.isValid() && !screenSize.isEmpty();

    FNextActionViewType = static_cast<TViewType>(ini.ReadInteger(UnvisibleSection, QStringLiteral("NextActionViewType"), vtContext));
    FProjectCalendarView = static_cast<TCalendarView>(ini.ReadInteger(UnvisibleSection, QStringLiteral("ProjectCalendarView"), cdvTimeGrid));
    FCalendarView = static_cast<TCalendarView>(ini.ReadInteger(UnvisibleSection, QStringLiteral("CalendarView"), cdvWorkWeek));
    FDreamCloudAccount = ini.ReadBool(UnvisibleSection, QStringLiteral("DreamCloudAccount"), true);
    FDreamID = ini.ReadString(UnvisibleSection, QStringLiteral("DreamID"), QString());
    FContactView = static_cast<TContactViewType>(ini.ReadInteger(UnvisibleSection, QStringLiteral("ContactView"), cntStar));
    FContactTaskPaneHeight = std::max(-1, ini.ReadInteger(UnvisibleSection, QStringLiteral("ContactTaskPaneHeight"), -1));

    FLeftBarWidth = ini.ReadInteger(UnvisibleSection, QStringLiteral("LeftBarWidth"), 250);
    if (FLeftBarWidth < MinLeftBarWidth)
        FLeftBarWidth = MinLeftBarWidth;
    // Comes after the lower limit so that the screen has the last word: on a screen 180 wide, a
    // stored 50 is first raised to 100 and then cut to 90.
    if (hasScreen && FLeftBarWidth > screenSize.width() / 2)
        FLeftBarWidth = screenSize.width() / 2;

    FMainFormState = ini.ReadInteger(UnvisibleSection, QStringLiteral("MainFormState"), 2);
    FMainFormWidth = ini.ReadInteger(UnvisibleSection, QStringLiteral("MainFormWidth"), 1024);
    FMainFormHeight = ini.ReadInteger(UnvisibleSection, QStringLiteral("MainFormHeight"), 768);
    // Height and width must be read before the position, because its default is computed from
    // them. A position found in the file is taken as it stands.
    FMainFormTop = ini.ReadInteger(UnvisibleSection, QStringLiteral("MainFormTop"), hasScreen ? Centred(screenSize.height(), FMainFormHeight) : 0);
    FMainFormLeft = ini.ReadInteger(UnvisibleSection, QStringLiteral("MainFormLeft"), hasScreen ? Centred(screenSize.width(), FMainFormWidth) : 0);

    ReadNavigationIndexes();

    FProjectWBSPreviewContent = ini.ReadBool(UnvisibleSection, QStringLiteral("ProjectWBSPreviewContent"), false);
    FNextActionPreviewContent = ini.ReadBool(UnvisibleSection, QStringLiteral("NextActionPreviewContent"), false);
}

void TUnvisibleOptions::ReadNavigationIndexes()
{
    // Files from before the cloud-synchronisation item numbered the other
    // ten items from 0. They are known by the missing key, whatever order
    // the user had; an early form of the repair also knew them by the
    // synchronisation item and the inbox sharing place 0.
    bool anyKey = false;
    // A missing synchronisation key tells an old file only if some other navigation key exists. A
    // new file has none of them and must keep the defaults 0 to 10 unshifted.
    for (int i = 0; i < nviCount; ++i)
        anyKey = anyKey || FIniFile.ValueExists(UnvisibleSection, NavigationIndexKey(static_cast<TNavigationItem>(i)));
    const bool withoutCloudSync = anyKey && !FIniFile.ValueExists(UnvisibleSection, NavigationIndexKey(nviCloudSync));

    int* const index = FNavigationIndex;
    for (int i = 0; i < nviCount; ++i) {
        // An old file may lack further keys. Their default is one lower because the loop below
        // adds one: a missing Calendar key (item 4) reads as 3 and ends as 4.
        const int defaultValue = withoutCloudSync && i > nviCloudSync ? i - 1 : i;
        index[i] = FIniFile.ReadInteger(UnvisibleSection, NavigationIndexKey(static_cast<TNavigationItem>(i)), defaultValue);
    }
    // Old places 0 to 9 become 1 to 10, which leaves 0 to the synchronisation item. The second
    // test applies the same shift when that key is present: 0, 0, 1 to 9 becomes 0, 1, 2 to 10.
    if (withoutCloudSync || (index[nviCloudSync] == 0 && index[nviInbox] == 0)) {
        for (int i = nviInbox; i < nviCount; ++i) {
            // Adding one to the largest int would overflow. Left alone, it still fails the range
            // test below.
            if (index[i] != std::numeric_limits<int>::max())
                ++index[i];
        }
    }

    // Each item needs a place of its own on the bar: an item outside the
    // bar would vanish and leave another shown twice.
    bool taken[nviCount] = {};
    bool valid = true;
    for (int i = 0; i < nviCount && valid; ++i) {
        // The range test must come first, as it keeps taken[] from being indexed out of bounds.
        // Eleven different values within 0 to 10 fill every place, so gaps need no test of their
        // own. A single bad value resets all items.
        valid = index[i] >= 0 && index[i] < nviCount && !taken[index[i]];
        if (valid)
            taken[index[i]] = true;
    }
    if (!valid) {
        for (int i = 0; i < nviCount; ++i)
            index[i] = i;
    }
}

// The task pane height and the preview switches are left out because their setters have already
// put them into FIniFile. Writing the height here would also store the -1 that means the user has
// set none.
void TUnvisibleOptions::Save()
{
    TIniFile& ini = FIniFile;
    ini.WriteInteger(UnvisibleSection, QStringLiteral("NextActionViewType"), FNextActionViewType);
    ini.WriteInteger(UnvisibleSection, QStringLiteral("ProjectCalendarView"), FProjectCalendarView);
    ini.WriteInteger(UnvisibleSection, QStringLiteral("CalendarView"), FCalendarView);
    ini.WriteBool(UnvisibleSection, QStringLiteral("DreamCloudAccount"), FDreamCloudAccount);
    ini.WriteString(UnvisibleSection, QStringLiteral("DreamID"), FDreamID);
    ini.WriteInteger(UnvisibleSection, QStringLiteral("ContactView"), FContactView);
    ini.WriteInteger(UnvisibleSection, QStringLiteral("LeftBarWidth"), FLeftBarWidth);
    ini.WriteInteger(UnvisibleSection, QStringLiteral("MainFormState"), FMainFormState);
    ini.WriteInteger(UnvisibleSection, QStringLiteral("MainFormWidth"), FMainFormWidth);
    ini.WriteInteger(UnvisibleSection, QStringLiteral("MainFormHeight"), FMainFormHeight);
    ini.WriteInteger(UnvisibleSection, QStringLiteral("MainFormTop"), FMainFormTop);
    ini.WriteInteger(UnvisibleSection, QStringLiteral("MainFormLeft"), FMainFormLeft);
    for (int i = 0; i < nviCount; ++i)
        ini.WriteInteger(UnvisibleSection, NavigationIndexKey(static_cast<TNavigationItem>(i)), FNavigationIndex[i]);
    ini.UpdateFile();
}

void TUnvisibleOptions::WriteAtOnce()
{
    // The setters return nothing and have already changed their member, so a failed write ends
    // here as a log line instead of an exception in the caller.
    try {
        FIniFile.UpdateFile();
    } catch (const EIniFileError& e) {
        qWarning().noquote() << e.what();
    }
}

void TUnvisibleOptions::SaveLeftBarWidth(int value)
{
    // Stored as given; the limits of 100 and half the screen width are applied by the next Load.
    FLeftBarWidth = value;
    FIniFile.WriteInteger(UnvisibleSection, QStringLiteral("LeftBarWidth"), value);
    WriteAtOnce();
}

void TUnvisibleOptions::SetContactTaskPaneHeight(int value)
{
    // Negative heights become 0 (closed), since -1 is kept for "not set yet". There is no
    // UpdateFile call here: the key waits in FIniFile for the next Save or WriteAtOnce.
    FContactTaskPaneHeight = std::max(0, value);
    FIniFile.WriteInteger(UnvisibleSection, QStringLiteral("ContactTaskPaneHeight"), FContactTaskPaneHeight);
}

void TUnvisibleOptions::SetProjectWBSPreviewContent(bool value)
{
    FProjectWBSPreviewContent = value;
    FIniFile.WriteBool(UnvisibleSection, QStringLiteral("ProjectWBSPreviewContent"), value);
    WriteAtOnce();
}

void TUnvisibleOptions::SetNextActionPreviewContent(bool value)
{
    FNextActionPreviewContent = value;
    FIniFile.WriteBool(UnvisibleSection, QStringLiteral("NextActionPreviewContent"), value);
    WriteAtOnce();
}

TUnvisibleOptions& UnvisibleOptions()
{
    // qFatal does not return, so code that may run while nothing is installed has to ask
    // HasUnvisibleOptions first.
    if (!gUnvisibleOptions)
        qFatal("The hidden options are used before the start-up made them");
    return *gUnvisibleOptions;
}

bool HasUnvisibleOptions()
{
    return gUnvisibleOptions != nullptr;
}

void SetUnvisibleOptions(TUnvisibleOptions* options)
{
    gUnvisibleOptions = options;
}
