/*
 * Moves the general settings between an INI file and the fields of one options object. The
 * constructor fixes the file name and fills in the defaults, Load replaces the fields with what
 * the file holds, and Save writes the dialog-edited group back in one go. The remembered tree
 * selections take another path: their setters change the field and the INI entry together, then
 * write the file through WriteAtOnce. A file-local pointer, installed by SetGeneralOptions, gives
 * the rest of the program its access through GeneralOptions(). Key names and defaults are spelled
 * out separately in the constructor, Load and Save, so a change to one has to be matched in the
 * others.
 */
#include "core/GeneralOptions.h"

#include "core/FileTools.h"
#include "core/ShortCut.h"
#include "core/TextScrambler.h"

#include <QDebug>

namespace {

// Load, Save and the setters share this section name; with another name, values already stored
// would no longer be found and would read as their defaults.
const QString Section = QStringLiteral("GeneralOptions");

// The key of the scrambler that hides the remembered login password.
constexpr int PasswordKey = 907718;

// Not owned: nothing here deletes the object. Null until SetGeneralOptions installs one.
TGeneralOptions* gGeneralOptions = nullptr;

// Key-name part of each remembered selection.
const char* TreeName(TSelectionTree tree)
{
    // These names become part of the stored keys, so renaming one loses the selection remembered
    // under the old key. A new tree needs its case here as well as its enumerator before sltCount.
    switch (tree) {
    case sltInbox: return "Inbox";
    case sltFolderProject: return "FolderProject";
    case sltProjectWBS: return "ProjectWBS";
    case sltNextAction: return "NextAction";
    case sltCalendar: return "Calendar";
    case sltNotandum: return "Notandum";
    case sltContactCategory: return "ContactCategory";
    case sltKnowledge: return "Knowledge";
    case sltCount: break;
    }
    // Reached for sltCount or a number outside the enumeration; the key built from it then carries
    // no tree name.
    return "";
}

} // namespace

// Both initialisers normalise the parameter themselves: FIniOptions is declared before
// FProgramFolder and so is built first, when FProgramFolder can't be used yet.
TGeneralOptions::TGeneralOptions(const QString& programFolder)
    : FIniOptions(WithTrailingSeparator(programFolder) + QStringLiteral("Config/GeneralOptions.ini")),
      FProgramFolder(WithTrailingSeparator(programFolder))
{
    // Set before the first write, so that a file holding the login password is never written
    // without it.
    FIniOptions.SetPrivate(true);
    // The header starts the hot keys at 0; their real defaults are set here, so they hold even
    // before Load runs. Load repeats the same texts.
    FShowMainFormHotKey = static_cast<TShortCut>(TextToShortCut(QStringLiteral("F6")));
    FNewInboxHotKey = static_cast<TShortCut>(TextToShortCut(QStringLiteral("CTRL+I")));
    FNewProjectHotKey = static_cast<TShortCut>(TextToShortCut(QStringLiteral("CTRL+P")));
    FNewMeetingHotKey = static_cast<TShortCut>(TextToShortCut(QStringLiteral("CTRL+M")));
    FNewTaskHotKey = static_cast<TShortCut>(TextToShortCut(QStringLiteral("CTRL+T")));
    FNewDelegationHotKey = static_cast<TShortCut>(TextToShortCut(QStringLiteral("CTRL+D")));
    // Plain concatenation works because FProgramFolder already ends in a separator.
    FAutoBakDirectory = FProgramFolder + QStringLiteral("AutoBakDirectory");
}

// For sltCalendar the parts join to "SelectedCalendarCloudAccount".
QString TGeneralOptions::SelectedCloudAccountKey(TSelectionTree tree)
{
    return QStringLiteral("Selected") + QLatin1String(TreeName(tree)) + QStringLiteral("CloudAccount");
}

QString TGeneralOptions::SelectedIDKey(TSelectionTree tree)
{
    // Six trees remember a task and end in "TaskID"; the contact category and knowledge trees hold
    // other records and end in "ID". So sltNextAction gives "SelectedNextActionTaskID", and
    // sltContactCategory gives "SelectedContactCategoryID".
    const bool ofTasks = tree != sltContactCategory && tree != sltKnowledge;
    return QStringLiteral("Selected") + QLatin1String(TreeName(tree)) + (ofTasks ? QStringLiteral("TaskID") : QStringLiteral("ID"));
}

void TGeneralOptions::Load()
{
    // Rereads the file first, so the values below come from the disk. Property changes not yet
    // saved are overwritten.
    FIniOptions.Reload();
    const TIniFile& ini = FIniOptions;
    // The cast to 16 bits keeps only the low part of a larger stored number: 65652 (65536 + 116)
    // becomes 116.
    const auto shortCut = [&](const char* key, TShortCut defaultValue) {
        return static_cast<TShortCut>(ini.ReadInteger(Section, QLatin1String(key), defaultValue));
    };

    FLanguage = static_cast<TLanguage>(ini.ReadInteger(Section, QStringLiteral("Language"), lgGB2312));
    FSkin = static_cast<TSkin>(ini.ReadInteger(Section, QStringLiteral("Skin"), skOffice2007Blue));
    FAutoLogin = ini.ReadBool(Section, QStringLiteral("AutoLogin"), false);
    FRememberPassword = ini.ReadBool(Section, QStringLiteral("RememberPassword"), false);
    // Needs the same key as the ScrambleText call in Save, or the stored password comes back as
    // different text.
    FLoginPassword = UnscrambleText(ini.ReadString(Section, QStringLiteral("Password"), QString()), PasswordKey);
    FShowWidget = ini.ReadBool(Section, QStringLiteral("ShowWidget"), true);
    FShowCloseDialog = ini.ReadBool(Section, QStringLiteral("ShowCloseDialog"), true);
    FCloseDialogType = static_cast<TCloseDialogType>(ini.ReadInteger(Section, QStringLiteral("CloseDialogType"), cdExit));
    FShowOperatorEnterPassword = ini.ReadBool(Section, QStringLiteral("ShowOperatorEnterPassword"), false);
    FShowTrayIcon = ini.ReadBool(Section, QStringLiteral("ShowTrayIcon"), true);
    FFormUseSkin = ini.ReadBool(Section, QStringLiteral("FormUseSkin"), false);
    FHideDreamImage = ini.ReadBool(Section, QStringLiteral("HideDreamImage"), false);
    FIsShowMainFormHotKey = ini.ReadBool(Section, QStringLiteral("IsShowMainFormHotKey"), true);
    // The default is worked out again rather than taken from the field, so a repeated Load after
    // the key was removed gives F6, not the value from the earlier Load.
    FShowMainFormHotKey = shortCut("ShowMainFormHotKey", static_cast<TShortCut>(TextToShortCut(QStringLiteral("F6"))));
    FNewInboxHotKey = shortCut("NewInboxHotKey", static_cast<TShortCut>(TextToShortCut(QStringLiteral("CTRL+I"))));
    FNewProjectHotKey = shortCut("NewProjectHotKey", static_cast<TShortCut>(TextToShortCut(QStringLiteral("CTRL+P"))));
    FNewMeetingHotKey = shortCut("NewMeetingHotKey", static_cast<TShortCut>(TextToShortCut(QStringLiteral("CTRL+M"))));
    FNewTaskHotKey = shortCut("NewTaskHotKey", static_cast<TShortCut>(TextToShortCut(QStringLiteral("CTRL+T"))));
    FNewDelegationHotKey = shortCut("NewDelegationHotKey", static_cast<TShortCut>(TextToShortCut(QStringLiteral("CTRL+D"))));
    FRemindClickHide = ini.ReadBool(Section, QStringLiteral("RemindClickHide"), true);
    FHealthRemind = ini.ReadBool(Section, QStringLiteral("HealthRemind"), true);
    FWorkTime = ini.ReadInteger(Section, QStringLiteral("WorkTime"), 60);
    FRestTime = ini.ReadInteger(Section, QStringLiteral("RestTime"), 5);
    FTimeOutRemindNotPopup = ini.ReadBool(Section, QStringLiteral("TimeOutRemindNotPopup"), false);
    FProxyType = static_cast<TProxyType>(ini.ReadInteger(Section, QStringLiteral("ProxyType"), ptIE));
    FUsingProxy = ini.ReadBool(Section, QStringLiteral("UsingProxy"), false);
    FProxySvr = ini.ReadString(Section, QStringLiteral("ProxySvr"), QString());
    FProxyPort = ini.ReadInteger(Section, QStringLiteral("ProxyPort"), 8080);
    FAutoBakDirectory = ini.ReadString(Section, QStringLiteral("AutoBakDirectory"), FProgramFolder + QStringLiteral("AutoBakDirectory"));
    FAutoBakInterval = ini.ReadInteger(Section, QStringLiteral("AutoBakInterval"), 60);
    FAutoBakFileCount = ini.ReadInteger(Section, QStringLiteral("AutoBakFileCount"), 5);
    FCloudUserName = ini.ReadString(Section, QStringLiteral("CloudUserName"), QString());
    FCloudUserPassword = ini.ReadString(Section, QStringLiteral("CloudUserPassword"), QString());
    FCloudSyncInterval = ini.ReadInteger(Section, QStringLiteral("CloudSyncInterval"), 5);
    FCloudServer = ini.ReadString(Section, QStringLiteral("CloudServer"), QStringLiteral("127.0.0.1"));
    FDefaultAccount = static_cast<TDefaultAccount>(ini.ReadInteger(Section, QStringLiteral("DefaultAccount"), dfaCloud));
    FMDIFormType = static_cast<TMDIFormType>(ini.ReadInteger(Section, QStringLiteral("MDIFormType"), mftInbox));

    // Relies on the enumerators running from 0 without gaps up to sltCount, which is also the size
    // of FSelected. A tree without stored keys gets the cloud account and no record key.
    for (int i = 0; i < sltCount; ++i) {
        const auto tree = static_cast<TSelectionTree>(i);
        FSelected[i].CloudAccount = ini.ReadBool(Section, SelectedCloudAccountKey(tree), true);
        FSelected[i].ID = ini.ReadString(Section, SelectedIDKey(tree), QString());
    }
    FShowSuccKnowledgeWithStart = ini.ReadBool(Section, QStringLiteral("ShowSuccKnowledgeWithStart"), true);
}

void TGeneralOptions::Save()
{
    TIniFile& ini = FIniOptions;
    ini.WriteInteger(Section, QStringLiteral("Language"), FLanguage);
    ini.WriteInteger(Section, QStringLiteral("Skin"), FSkin);
    ini.WriteBool(Section, QStringLiteral("AutoLogin"), FAutoLogin);
    ini.WriteBool(Section, QStringLiteral("RememberPassword"), FRememberPassword);
    ini.WriteString(Section, QStringLiteral("Password"), ScrambleText(FLoginPassword, PasswordKey));
    ini.WriteBool(Section, QStringLiteral("ShowWidget"), FShowWidget);
    ini.WriteBool(Section, QStringLiteral("ShowCloseDialog"), FShowCloseDialog);
    ini.WriteInteger(Section, QStringLiteral("CloseDialogType"), FCloseDialogType);
    ini.WriteBool(Section, QStringLiteral("ShowOperatorEnterPassword"), FShowOperatorEnterPassword);
    ini.WriteBool(Section, QStringLiteral("ShowTrayIcon"), FShowTrayIcon);
    ini.WriteBool(Section, QStringLiteral("FormUseSkin"), FFormUseSkin);
    ini.WriteBool(Section, QStringLiteral("HideDreamImage"), FHideDreamImage);
    ini.WriteBool(Section, QStringLiteral("IsShowMainFormHotKey"), FIsShowMainFormHotKey);
    ini.WriteInteger(Section, QStringLiteral("ShowMainFormHotKey"), FShowMainFormHotKey);
    ini.WriteInteger(Section, QStringLiteral("NewInboxHotKey"), FNewInboxHotKey);
    ini.WriteInteger(Section, QStringLiteral("NewProjectHotKey"), FNewProjectHotKey);
    ini.WriteInteger(Section, QStringLiteral("NewMeetingHotKey"), FNewMeetingHotKey);
    ini.WriteInteger(Section, QStringLiteral("NewTaskHotKey"), FNewTaskHotKey);
    ini.WriteInteger(Section, QStringLiteral("NewDelegationHotKey"), FNewDelegationHotKey);
    ini.WriteBool(Section, QStringLiteral("RemindClickHide"), FRemindClickHide);
    ini.WriteBool(Section, QStringLiteral("HealthRemind"), FHealthRemind);
    ini.WriteInteger(Section, QStringLiteral("WorkTime"), FWorkTime);
    ini.WriteInteger(Section, QStringLiteral("RestTime"), FRestTime);
    ini.WriteBool(Section, QStringLiteral("TimeOutRemindNotPopup"), FTimeOutRemindNotPopup);
    ini.WriteInteger(Section, QStringLiteral("ProxyType"), FProxyType);
    ini.WriteBool(Section, QStringLiteral("UsingProxy"), FUsingProxy);
    ini.WriteString(Section, QStringLiteral("ProxySvr"), FProxySvr);
    ini.WriteInteger(Section, QStringLiteral("ProxyPort"), FProxyPort);
    ini.WriteString(Section, QStringLiteral("AutoBakDirectory"), FAutoBakDirectory);
    ini.WriteInteger(Section, QStringLiteral("AutoBakInterval"), FAutoBakInterval);
    ini.WriteInteger(Section, QStringLiteral("AutoBakFileCount"), FAutoBakFileCount);
    ini.WriteString(Section, QStringLiteral("CloudUserName"), FCloudUserName);
    ini.WriteString(Section, QStringLiteral("CloudUserPassword"), FCloudUserPassword);
    ini.WriteInteger(Section, QStringLiteral("CloudSyncInterval"), FCloudSyncInterval);
    ini.WriteInteger(Section, QStringLiteral("DefaultAccount"), FDefaultAccount);
    ini.WriteInteger(Section, QStringLiteral("MDIFormType"), FMDIFormType);
    // The one point in Save where the file is written. EIniFileError passes to the caller, unlike
    // in WriteAtOnce.
    ini.UpdateFile();
}

void TGeneralOptions::WriteAtOnce()
{
    // Only EIniFileError is caught; any other exception still reaches the setter's caller.
    try {
        FIniOptions.UpdateFile();
    } catch (const EIniFileError& e) {
        qWarning().noquote() << e.what();
    }
}

void TGeneralOptions::SetShowSuccKnowledgeWithStart(bool value)
{
    // The field changes first, so it holds the new value even if the write fails. Only this key is
    // handed to the INI object; dialog properties changed but not saved stay out of the file.
    FShowSuccKnowledgeWithStart = value;
    FIniOptions.WriteBool(Section, QStringLiteral("ShowSuccKnowledgeWithStart"), value);
    WriteAtOnce();
}

void TGeneralOptions::SetSelectedCloudAccount(TSelectionTree tree, bool value)
{
    // The tree is used as an index unchecked, so it must be below sltCount. Account and record key
    // are stored by separate calls, each writing the file; between the two, the new account stands
    // beside the old key.
    FSelected[tree].CloudAccount = value;
    FIniOptions.WriteBool(Section, SelectedCloudAccountKey(tree), value);
    WriteAtOnce();
}

void TGeneralOptions::SetSelectedID(TSelectionTree tree, const QString& value)
{
    FSelected[tree].ID = value;
    FIniOptions.WriteString(Section, SelectedIDKey(tree), value);
    WriteAtOnce();
}

TGeneralOptions& GeneralOptions()
{
    // qFatal does not return, so the dereference below never sees a null pointer. Code that may
    // run before the start-up has installed the options can ask HasGeneralOptions first.
    if (!gGeneralOptions)
        qFatal("The general options are used before the start-up made them");
    return *gGeneralOptions;
}

bool HasGeneralOptions()
{
    return gGeneralOptions != nullptr;
}

void SetGeneralOptions(TGeneralOptions* options)
{
    // A previous instance is only forgotten, not freed. The owner has to pass nullptr before
    // destroying the installed object, or GeneralOptions() would return a dangling reference.
    gGeneralOptions = options;
}
