#pragma once
// TDMRemind: the reminder module. Made right after the main window and
// freed before it (ProgramHooks().Modules), it owns the three 30-second
// timers, the two pop-up makers (rppRemind for reminders, rppHealth for
// the break reminder) and the headless logic (tasks/store/Remind.ModuleLogic.h)
// that decides what each tick and each click does.
//
// - Sound goes through the main window's PlayMusic and StopMusic; the first
//   reminder pop-up (and separately the first break pop-up) takes the main
//   window's font for its titles (bold), texts and hover (underlined).
// - A tick that fails (a database error) is written to the log and shown in
//   an error box; while that box is open the module's ticks wait, so a
//   failure every minute does not pile boxes on top of each other.
// - The links of the pop-ups open the editors through RemindModuleHooks();
//   the birthdays come from there too.
// - Over the data centre, a task change that reads the pre-start list
//   again asks for the due pre-start reminder once the change is done
//   (TRemindModuleLogic::PreRemindListChanged).
//
// Main thread only.
#include "tasks/store/Remind.ModuleLogic.h"

#include <QObject>

#include <functional>
#include <memory>

class QTimer;
class QWidget;
class TFmDaymarkMain;
class TFmRemindPop;
class TRemindPop;

struct TDMRemindDeps {
    std::function<void(const QString& AFileName)> PlayMusic;
    std::function<void()> StopMusic;
    // Null: QApplication::beep.
    std::function<void()> Beep;
    // The window whose font the pop-ups take (the main window); null: the
    // application's.
    QWidget* FontSource = nullptr;
    // Null: TEditFormMgrCenter::ExistsShow.
    std::function<bool(const QString& AKey)> ExistsShow;
    // The logic's seams; Sources left empty: the program's data centre.
    TRemindModuleDeps Logic;
    bool UseDataCentre = true;
};

class TDMRemind : public QObject, private IRemindView {
    Q_OBJECT
public:
    // The program's module, bound to the main window.
    explicit TDMRemind(TFmDaymarkMain& AMainForm);
    explicit TDMRemind(TDMRemindDeps ADeps);
    ~TDMRemind() override;

    // One reminder pop-up (kinds as TRemindPopKind).
    void ShowRemind(bool ACloudAccount, const QString& ARemindID, const QString& ATitle, const QString& AContent,
                    int AType);
    // The reminder editor's sample: a pop-up and the sound.
    void PreviewRemind(const QString& ATitle, const QString& AContent, const QString& AMusicFile);
    void ShowHealthRemind(const QString& ATitle, const QString& AContent);

    TRemindModuleLogic& Logic() { return *FLogic; }

    // The program's module (made with the main window), for the reminder
    // editor's preview; null while there is none. Tests may install one.
    static TDMRemind* Program();
    static void SetProgram(TDMRemind* AModule);

    TRemindPop* rppRemind;
    TRemindPop* rppHealth;
    QTimer* tmrRemind;
    QTimer* tmrPreRemindMinute;
    QTimer* tmrContactBirthdayRemind;

public slots:
    void tmrRemindTimer();
    void tmrPreRemindMinuteTimer();
    void tmrContactBirthdayRemindTimer();

private:
    void ShowRemindPopUp(int AItemId, const TRemindPopItem& AItem, bool AClickHide, bool ACanSnooze) override;
    void SetRemindPopUpTitle(int AItemId, const QString& ATitle) override;
    void ShowHealthPopUp(const QString& ATitle, const QString& AText) override;
    void PlayMusic(const QString& AFileName) override;
    void StopMusic() override;
    void Beep() override;
    bool ExistsShow(const QString& AKey) override;

    void AssignFonts(TRemindPop& APop, bool& AAssigned);
    // Runs a handler; an error is logged and shown.
    void Guarded(const std::function<void()>& AHandler);
    void Tick(const std::function<void()>& AHandler);

    TDMRemindDeps FDeps;
    std::unique_ptr<TRemindModuleLogic> FLogic;
    bool FRemindAssignedFont = false;
    bool FHealthRemindAssignedFont = false;
    bool FTicking = false;
    // The pre-start list tells this module of its rereads.
    bool FWatchesPreRemind = false;
};
