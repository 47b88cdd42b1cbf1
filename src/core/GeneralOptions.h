#pragma once
// TGeneralOptions: the user's general settings and remembered tree
// selections, kept in "Config/GeneralOptions.ini" (section "GeneralOptions")
// of the program folder.
//
// - One instance per run, made and loaded by the start-up before the data
//   centre exists (see SettingsScope.h) and reached through
//   GeneralOptions(); freed at the end without saving.
// - Properties only change the object. Save writes the dialog-edited keys
//   (Language to MDIFormType, in file order); the remembered selections and
//   ShowSuccKnowledgeWithStart are never written by Save but by their
//   setters, at once. A setter whose write fails keeps the value in memory
//   and logs the error, since its callers are event handlers.
// - A missing file, section or key, or a value that is no number where one
//   is expected, gives the default. Enumerations keep whatever number the
//   file holds; their readers handle values outside the named members.
// - The file holds the cloud password's digest and the remembered login
//   password (scrambled, not encrypted), so it is readable by its owner
//   alone.
//
// Main thread only.
#include "core/IniFile.h"

#include <QString>

enum TLanguage : int {
    lgEnglish = 0,
    lgGB2312 = 1,
};

enum TSkin : int {
    skNone = 0,  // the plain look
    skOffice2007Black,
    skOffice2007Blue,
    skOffice2007Green,
    skOffice2010Black,
    skOffice2010Blue,
    skOffice2010Silver,
    skOffice2013White,
    skSpringtime,
    skSummer2008,
    skValentine,
    skLiquidSky,
    skMcSkin,
    skSilver,
    skGlassOceans,
    skiMaginary,
    skLilian,
    skCaramel,
    skCoffee,
    skDarkSide,
};

// What closing the main window does.
enum TCloseDialogType : int {
    cdExit = 0,
    cdHide = 1,
};

enum TProxyType : int {
    ptNone = 0,
    ptIE = 1,
    ptOptions = 2,
};

// The account new records default to.
enum TDefaultAccount : int {
    dfaCloud = 0,
    dfaLocal = 1,
};

// The workspace opened at start.
enum TMDIFormType : int {
    mftInbox = 0,
    mftProjectWBS = 1,
    mftNextAction = 2,
    mftCalendar = 3,
    mftContact = 4,
    mftKnowledge = 5,
    mftDiary = 6,
    mftRemind = 7,
    mftNotandum = 8,
};

// A hot key: the virtual-key code in the low byte plus the modifier bits
// of core/ShortCut.h (scShift, scCtrl, scAlt).
using TShortCut = quint16;

// The trees whose last selected node is remembered.
enum TSelectionTree : int {
    sltInbox,
    sltFolderProject,
    sltProjectWBS,
    sltNextAction,
    sltCalendar,
    sltNotandum,
    sltContactCategory,
    sltKnowledge,
    sltCount,
};

class TGeneralOptions {
public:
    // The file is program folder + "Config/GeneralOptions.ini"; it is read
    // by Load, not here. Every property starts at its default.
    explicit TGeneralOptions(const QString& programFolder);
    TGeneralOptions(const TGeneralOptions&) = delete;
    TGeneralOptions& operator=(const TGeneralOptions&) = delete;

    const QString& FileName() const { return FIniOptions.FileName(); }

    // Reads every key, each with its default.
    void Load();
    // Writes Language to MDIFormType; raises EIniFileError when the file
    // cannot be written (the old file then stays as it was).
    void Save();

    TLanguage Language() const { return FLanguage; }
    void SetLanguage(TLanguage value) { FLanguage = value; }
    TSkin Skin() const { return FSkin; }
    void SetSkin(TSkin value) { FSkin = value; }
    bool AutoLogin() const { return FAutoLogin; }
    void SetAutoLogin(bool value) { FAutoLogin = value; }
    bool RememberPassword() const { return FRememberPassword; }
    void SetRememberPassword(bool value) { FRememberPassword = value; }
    // Stored under the key "Password", scrambled.
    const QString& LoginPassword() const { return FLoginPassword; }
    void SetLoginPassword(const QString& value) { FLoginPassword = value; }
    bool ShowWidget() const { return FShowWidget; }
    void SetShowWidget(bool value) { FShowWidget = value; }
    bool ShowCloseDialog() const { return FShowCloseDialog; }
    void SetShowCloseDialog(bool value) { FShowCloseDialog = value; }
    TCloseDialogType CloseDialogType() const { return FCloseDialogType; }
    void SetCloseDialogType(TCloseDialogType value) { FCloseDialogType = value; }
    bool ShowOperatorEnterPassword() const { return FShowOperatorEnterPassword; }
    void SetShowOperatorEnterPassword(bool value) { FShowOperatorEnterPassword = value; }
    bool ShowTrayIcon() const { return FShowTrayIcon; }
    void SetShowTrayIcon(bool value) { FShowTrayIcon = value; }
    bool FormUseSkin() const { return FFormUseSkin; }
    void SetFormUseSkin(bool value) { FFormUseSkin = value; }
    bool HideDreamImage() const { return FHideDreamImage; }
    void SetHideDreamImage(bool value) { FHideDreamImage = value; }
    bool IsShowMainFormHotKey() const { return FIsShowMainFormHotKey; }
    void SetIsShowMainFormHotKey(bool value) { FIsShowMainFormHotKey = value; }
    TShortCut ShowMainFormHotKey() const { return FShowMainFormHotKey; }
    void SetShowMainFormHotKey(TShortCut value) { FShowMainFormHotKey = value; }
    TShortCut NewInboxHotKey() const { return FNewInboxHotKey; }
    void SetNewInboxHotKey(TShortCut value) { FNewInboxHotKey = value; }
    TShortCut NewProjectHotKey() const { return FNewProjectHotKey; }
    void SetNewProjectHotKey(TShortCut value) { FNewProjectHotKey = value; }
    TShortCut NewMeetingHotKey() const { return FNewMeetingHotKey; }
    void SetNewMeetingHotKey(TShortCut value) { FNewMeetingHotKey = value; }
    TShortCut NewTaskHotKey() const { return FNewTaskHotKey; }
    void SetNewTaskHotKey(TShortCut value) { FNewTaskHotKey = value; }
    TShortCut NewDelegationHotKey() const { return FNewDelegationHotKey; }
    void SetNewDelegationHotKey(TShortCut value) { FNewDelegationHotKey = value; }
    bool RemindClickHide() const { return FRemindClickHide; }
    void SetRemindClickHide(bool value) { FRemindClickHide = value; }
    bool HealthRemind() const { return FHealthRemind; }
    void SetHealthRemind(bool value) { FHealthRemind = value; }
    // Minutes.
    int WorkTime() const { return FWorkTime; }
    void SetWorkTime(int value) { FWorkTime = value; }
    int RestTime() const { return FRestTime; }
    void SetRestTime(int value) { FRestTime = value; }
    bool TimeOutRemindNotPopup() const { return FTimeOutRemindNotPopup; }
    void SetTimeOutRemindNotPopup(bool value) { FTimeOutRemindNotPopup = value; }
    TProxyType ProxyType() const { return FProxyType; }
    void SetProxyType(TProxyType value) { FProxyType = value; }
    bool UsingProxy() const { return FUsingProxy; }
    void SetUsingProxy(bool value) { FUsingProxy = value; }
    const QString& ProxySvr() const { return FProxySvr; }
    void SetProxySvr(const QString& value) { FProxySvr = value; }
    int ProxyPort() const { return FProxyPort; }
    void SetProxyPort(int value) { FProxyPort = value; }
    // The program folder the options belong to, with a trailing separator.
    const QString& ProgramFolder() const { return FProgramFolder; }
    const QString& AutoBakDirectory() const { return FAutoBakDirectory; }
    void SetAutoBakDirectory(const QString& value) { FAutoBakDirectory = value; }
    // Minutes.
    int AutoBakInterval() const { return FAutoBakInterval; }
    void SetAutoBakInterval(int value) { FAutoBakInterval = value; }
    int AutoBakFileCount() const { return FAutoBakFileCount; }
    void SetAutoBakFileCount(int value) { FAutoBakFileCount = value; }
    const QString& CloudUserName() const { return FCloudUserName; }
    void SetCloudUserName(const QString& value) { FCloudUserName = value; }
    // The cloud password's MD5 digest, 32 upper-case hexadecimal digits,
    // as the cloud protocol sends it; never the password itself.
    const QString& CloudUserPassword() const { return FCloudUserPassword; }
    void SetCloudUserPassword(const QString& value) { FCloudUserPassword = value; }
    // Minutes, as stored; users of the interval count values below 1 as 1.
    // The cloud server's address, "host[:port]"; read at load and never
    // written (no window edits it).
    const QString& CloudServer() const { return FCloudServer; }
    void SetCloudServer(const QString& value) { FCloudServer = value; }
    int CloudSyncInterval() const { return FCloudSyncInterval; }
    void SetCloudSyncInterval(int value) { FCloudSyncInterval = value; }
    TDefaultAccount DefaultAccount() const { return FDefaultAccount; }
    void SetDefaultAccount(TDefaultAccount value) { FDefaultAccount = value; }
    TMDIFormType MDIFormType() const { return FMDIFormType; }
    void SetMDIFormType(TMDIFormType value) { FMDIFormType = value; }

    // Written at once.
    bool ShowSuccKnowledgeWithStart() const { return FShowSuccKnowledgeWithStart; }
    void SetShowSuccKnowledgeWithStart(bool value);

    // The remembered selections, written at once: account (true = cloud)
    // and record key of the node last selected in each tree.
    bool SelectedCloudAccount(TSelectionTree tree) const { return FSelected[tree].CloudAccount; }
    const QString& SelectedID(TSelectionTree tree) const { return FSelected[tree].ID; }
    void SetSelectedCloudAccount(TSelectionTree tree, bool value);
    void SetSelectedID(TSelectionTree tree, const QString& value);
    // The keys of a tree's pair ("SelectedInboxCloudAccount",
    // "SelectedInboxTaskID"; "SelectedKnowledgeID" for the knowledge tree).
    static QString SelectedCloudAccountKey(TSelectionTree tree);
    static QString SelectedIDKey(TSelectionTree tree);

    bool SelectedInboxCloudAccount() const { return SelectedCloudAccount(sltInbox); }
    void SetSelectedInboxCloudAccount(bool value) { SetSelectedCloudAccount(sltInbox, value); }
    const QString& SelectedInboxTaskID() const { return SelectedID(sltInbox); }
    void SetSelectedInboxTaskID(const QString& value) { SetSelectedID(sltInbox, value); }
    bool SelectedFolderProjectCloudAccount() const { return SelectedCloudAccount(sltFolderProject); }
    void SetSelectedFolderProjectCloudAccount(bool value) { SetSelectedCloudAccount(sltFolderProject, value); }
    const QString& SelectedFolderProjectTaskID() const { return SelectedID(sltFolderProject); }
    void SetSelectedFolderProjectTaskID(const QString& value) { SetSelectedID(sltFolderProject, value); }
    bool SelectedProjectWBSCloudAccount() const { return SelectedCloudAccount(sltProjectWBS); }
    void SetSelectedProjectWBSCloudAccount(bool value) { SetSelectedCloudAccount(sltProjectWBS, value); }
    const QString& SelectedProjectWBSTaskID() const { return SelectedID(sltProjectWBS); }
    void SetSelectedProjectWBSTaskID(const QString& value) { SetSelectedID(sltProjectWBS, value); }
    bool SelectedNextActionCloudAccount() const { return SelectedCloudAccount(sltNextAction); }
    void SetSelectedNextActionCloudAccount(bool value) { SetSelectedCloudAccount(sltNextAction, value); }
    const QString& SelectedNextActionTaskID() const { return SelectedID(sltNextAction); }
    void SetSelectedNextActionTaskID(const QString& value) { SetSelectedID(sltNextAction, value); }
    bool SelectedCalendarCloudAccount() const { return SelectedCloudAccount(sltCalendar); }
    void SetSelectedCalendarCloudAccount(bool value) { SetSelectedCloudAccount(sltCalendar, value); }
    const QString& SelectedCalendarTaskID() const { return SelectedID(sltCalendar); }
    void SetSelectedCalendarTaskID(const QString& value) { SetSelectedID(sltCalendar, value); }
    bool SelectedNotandumCloudAccount() const { return SelectedCloudAccount(sltNotandum); }
    void SetSelectedNotandumCloudAccount(bool value) { SetSelectedCloudAccount(sltNotandum, value); }
    const QString& SelectedNotandumTaskID() const { return SelectedID(sltNotandum); }
    void SetSelectedNotandumTaskID(const QString& value) { SetSelectedID(sltNotandum, value); }
    bool SelectedContactCategoryCloudAccount() const { return SelectedCloudAccount(sltContactCategory); }
    void SetSelectedContactCategoryCloudAccount(bool value) { SetSelectedCloudAccount(sltContactCategory, value); }
    const QString& SelectedContactCategoryID() const { return SelectedID(sltContactCategory); }
    void SetSelectedContactCategoryID(const QString& value) { SetSelectedID(sltContactCategory, value); }
    bool SelectedKnowledgeCloudAccount() const { return SelectedCloudAccount(sltKnowledge); }
    void SetSelectedKnowledgeCloudAccount(bool value) { SetSelectedCloudAccount(sltKnowledge, value); }
    const QString& SelectedKnowledgeID() const { return SelectedID(sltKnowledge); }
    void SetSelectedKnowledgeID(const QString& value) { SetSelectedID(sltKnowledge, value); }

private:
    struct TSelection {
        bool CloudAccount = true;
        QString ID;
    };

    // Writes the file after a setter changed one key; see the header note.
    void WriteAtOnce();

    TIniFile FIniOptions;
    QString FProgramFolder;

    TLanguage FLanguage = lgGB2312;
    TSkin FSkin = skOffice2007Blue;
    bool FAutoLogin = false;
    bool FRememberPassword = false;
    QString FLoginPassword;
    bool FShowWidget = true;
    bool FShowCloseDialog = true;
    TCloseDialogType FCloseDialogType = cdExit;
    bool FShowOperatorEnterPassword = false;
    bool FShowTrayIcon = true;
    bool FFormUseSkin = false;
    bool FHideDreamImage = false;
    bool FIsShowMainFormHotKey = true;
    TShortCut FShowMainFormHotKey = 0;
    TShortCut FNewInboxHotKey = 0;
    TShortCut FNewProjectHotKey = 0;
    TShortCut FNewMeetingHotKey = 0;
    TShortCut FNewTaskHotKey = 0;
    TShortCut FNewDelegationHotKey = 0;
    bool FRemindClickHide = true;
    bool FHealthRemind = true;
    int FWorkTime = 60;
    int FRestTime = 5;
    bool FTimeOutRemindNotPopup = false;
    TProxyType FProxyType = ptIE;
    bool FUsingProxy = false;
    QString FProxySvr;
    int FProxyPort = 8080;
    QString FAutoBakDirectory;
    int FAutoBakInterval = 60;
    int FAutoBakFileCount = 5;
    QString FCloudUserName;
    QString FCloudUserPassword;
    QString FCloudServer = QStringLiteral("127.0.0.1");
    int FCloudSyncInterval = 5;
    TDefaultAccount FDefaultAccount = dfaCloud;
    TMDIFormType FMDIFormType = mftInbox;
    bool FShowSuccKnowledgeWithStart = true;
    TSelection FSelected[sltCount];
};

// The run's general options; the start-up installs them (SettingsScope.h).
// Calling it while none is installed ends the program.
TGeneralOptions& GeneralOptions();
bool HasGeneralOptions();
// Installs the instance (nullptr removes it); the caller keeps ownership.
void SetGeneralOptions(TGeneralOptions* options);
