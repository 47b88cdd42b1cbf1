/*
 * Connects the reminder logic to Qt: timers and pop-up signals go into TRemindModuleLogic, and the
 * logic answers through the private IRemindView methods, which show windows and make sounds. An
 * item number links the two sides: it is put on a window when that is shown and handed back with
 * each click, snooze or close. Timer handlers run through Tick, which lets one run at a time and
 * reports its errors. The logic must exist before the first signal and outlive the pop-ups, which
 * sets the order in the constructor and destructor.
 */
#include "tasks/ui/Remind.Module.h"

#include "core/DataMgr.Center.h"
#include "core/UserErrorText.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.MainForm.h"
#include "forms/MessageBoxes.h"
#include "tasks/store/DataMgr.PreRemindMinute.h"
#include "tasks/ui/Form.RemindPop.h"
#include "tasks/ui/RemindPopup.h"

#include <QApplication>
#include <QTimer>

namespace {

constexpr int TimerInterval = 30000;

// The lambdas and FontSource refer to the window without owning it, so it must outlive the module.
TDMRemindDeps MainFormDeps(TFmDaymarkMain& AMainForm)
{
    TDMRemindDeps deps;
    deps.PlayMusic = [&AMainForm](const QString& file) { AMainForm.PlayMusic(file); };
    deps.StopMusic = [&AMainForm] { AMainForm.StopMusic(); };
    deps.FontSource = &AMainForm;
    return deps;
}

// Fills only the empty slots, so a source the caller set wins: with GetShowRemind set, the other
// five come from AFrom. A source added to the struct needs its own pair of lines here to get a
// default.
void Fill(TRemindSources& ASources, const TRemindSources& AFrom)
{
    if (!ASources.GetShowRemind)
        ASources.GetShowRemind = AFrom.GetShowRemind;
    if (!ASources.GetShowTaskRemind)
        ASources.GetShowTaskRemind = AFrom.GetShowTaskRemind;
    if (!ASources.GetShowPreRemindMinute)
        ASources.GetShowPreRemindMinute = AFrom.GetShowPreRemindMinute;
    if (!ASources.GetShowBirthdayRemind)
        ASources.GetShowBirthdayRemind = AFrom.GetShowBirthdayRemind;
    if (!ASources.GetRemindEdit)
        ASources.GetRemindEdit = AFrom.GetRemindEdit;
    if (!ASources.RemindExists)
        ASources.RemindExists = AFrom.RemindExists;
}

void LayOutPop(TRemindPop& APop)
{
    APop.SetWidth(300);
    APop.SetHeight(120);
    APop.SetScrollSpeed(10);
    APop.SetOrientation(mbVertical);
    APop.SetGradientColorStart(QColor(153, 204, 255));
    APop.SetGradientColorEnd(Qt::white);
}

// Not an owner: the constructor bound to the main window or SetProgram sets it, and the destructor
// clears it if it still points to that module.
TDMRemind* ProgramModule = nullptr;

// Looked up at each use instead of being kept, because the data centre may be absent; the answer
// is then null.
TDataMgrPreRemindMinute* PreRemindList()
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrPreRemindMinute>(dmPreRemindMinute) : nullptr;
}

} // namespace

TDMRemind::TDMRemind(TFmDaymarkMain& AMainForm) : TDMRemind(MainFormDeps(AMainForm))
{
    SetProgram(this);
}

TDMRemind* TDMRemind::Program()
{
    return ProgramModule;
}

void TDMRemind::SetProgram(TDMRemind* AModule)
{
    ProgramModule = AModule;
}

TDMRemind::TDMRemind(TDMRemindDeps ADeps) : FDeps(std::move(ADeps))
{
    setObjectName(QStringLiteral("DMRemind"));
    // The sources must be complete before the logic is built from FDeps.Logic below. Hooks given
    // by the caller go before the program's.
    if (FDeps.UseDataCentre)
        Fill(FDeps.Logic.Sources,
             TRemindSources::FromDataCentre(FDeps.Logic.Hooks ? *FDeps.Logic.Hooks : RemindModuleHooks()));
    // The cast stands here because IRemindView is a private base: make_unique could not make the
    // conversion itself.
    FLogic = std::make_unique<TRemindModuleLogic>(static_cast<IRemindView&>(*this), FDeps.Logic);

    rppRemind = new TRemindPop(this);
    rppRemind->setObjectName(QStringLiteral("rppRemind"));
    LayOutPop(*rppRemind);
    rppHealth = new TRemindPop(this);
    rppHealth->setObjectName(QStringLiteral("rppHealth"));
    LayOutPop(*rppHealth);

    connect(rppRemind, &TRemindPop::Click, this, [this](TFmRemindPop* w) { FLogic->Click(w->ItemId()); });
    connect(rppRemind, &TRemindPop::SnoozeClick, this, [this](TFmRemindPop* w) { FLogic->Snooze(w->ItemId()); });
    connect(rppRemind, &TRemindPop::PopClosed, this, [this](TFmRemindPop* w) { FLogic->PopUpClosed(w->ItemId()); });
    connect(rppRemind, &TRemindPop::URLClick, this,
            [this](TFmRemindPop*, int AUserTag, const QString& ARemindID, int, int AType) {
                // Following a link can open an editor and fail on the way, so the error is
                // reported here. It does not go through Tick, so a link still works while a tick
                // is held up.
                Guarded([&] { FLogic->URLClick(AUserTag, ARemindID, AType); });
            });

    // The three timers differ only in name and handler. The first tick comes one interval after
    // the start, not at once.
    const auto timer = [this](const char* AName, void (TDMRemind::*AHandler)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(AName));
        t->setInterval(TimerInterval);
        connect(t, &QTimer::timeout, this, AHandler);
        t->start();
        return t;
    };
    tmrRemind = timer("tmrRemind", &TDMRemind::tmrRemindTimer);
    tmrPreRemindMinute = timer("tmrPreRemindMinute", &TDMRemind::tmrPreRemindMinuteTimer);
    tmrContactBirthdayRemind = timer("tmrContactBirthdayRemind", &TDMRemind::tmrContactBirthdayRemindTimer);

    if (TDataMgrPreRemindMinute* preRemind = FDeps.UseDataCentre ? PreRemindList() : nullptr) {
        // After the change that read the list again is done (a save in an
        // editor), not in the middle of its announcement.
        preRemind->SetOnReread([this] {
            // With this as the context object, a call still pending when the module is destroyed
            // is dropped.
            QTimer::singleShot(0, this, [this] { Tick([this] { FLogic->PreRemindListChanged(); }); });
        });
        // Remembered so that the destructor takes back only a callback this module has set.
        FWatchesPreRemind = true;
    }
}

// The callback on the list holds this module, so it is taken back before anything is torn down.
// The pop-ups are deleted by hand because, left to QObject as children, they would go only after
// the FLogic member was destroyed.
TDMRemind::~TDMRemind()
{
    if (ProgramModule == this)
        ProgramModule = nullptr;
    if (TDataMgrPreRemindMinute* preRemind = FWatchesPreRemind ? PreRemindList() : nullptr)
        preRemind->SetOnReread({});
    tmrRemind->stop();
    tmrPreRemindMinute->stop();
    tmrContactBirthdayRemind->stop();
    // The pop-ups answer into the logic while they close.
    delete rppRemind;
    delete rppHealth;
}

// ---------------------------------------------------------------- timers

void TDMRemind::Guarded(const std::function<void()>& AHandler)
{
    try {
        AHandler();
    } catch (const std::exception& e) {
        // Logged first, since the error box does not return until the user closes it.
        TDataMgrCenter::WriteLog(QStringLiteral("Reminder module: ") + QString::fromUtf8(e.what()));
        ErrorBox(nullptr, UserErrorText(e));
    }
}

void TDMRemind::Tick(const std::function<void()>& AHandler)
{
    // A tick that comes while another one waits in an error box (its
    // modal loop runs the timers) waits for the next turn.
    if (FTicking)
        return;
    // Stays set until Guarded returns, thus also while its error box is open. If the box stays
    // open for 70 seconds, each 30-second timer fires at least twice in that time and those ticks
    // do nothing.
    FTicking = true;
    Guarded(AHandler);
    FTicking = false;
}

void TDMRemind::tmrRemindTimer()
{
    Tick([this] { FLogic->RemindTimer(); });
}

void TDMRemind::tmrPreRemindMinuteTimer()
{
    Tick([this] { FLogic->PreRemindMinuteTimer(); });
}

void TDMRemind::tmrContactBirthdayRemindTimer()
{
    Tick([this] { FLogic->ContactBirthdayRemindTimer(); });
}

// ---------------------------------------------------------------- pop-ups

void TDMRemind::ShowRemind(bool ACloudAccount, const QString& ARemindID, const QString& ATitle,
                           const QString& AContent, int AType)
{
    FLogic->ShowRemind(ACloudAccount, ARemindID, ATitle, AContent, AType);
}

void TDMRemind::PreviewRemind(const QString& ATitle, const QString& AContent, const QString& AMusicFile)
{
    FLogic->PreviewRemind(ATitle, AContent, AMusicFile);
}

void TDMRemind::ShowHealthRemind(const QString& ATitle, const QString& AContent)
{
    FLogic->ShowHealthRemind(ATitle, AContent);
}

// Each maker has its own flag, so the fonts are taken once, at its first pop-up; a later change of
// the window's font is not picked up here.
void TDMRemind::AssignFonts(TRemindPop& APop, bool& AAssigned)
{
    if (AAssigned)
        return;
    AAssigned = true;
    const QFont base = FDeps.FontSource ? FDeps.FontSource->font() : QApplication::font();
    QFont title = base;
    title.setBold(true);
    QFont over = base;
    over.setUnderline(true);
    APop.SetTitleFont(title);
    APop.SetTxtFont(base);
    APop.SetTxtOverFont(over);
}

void TDMRemind::ShowRemindPopUp(int AItemId, const TRemindPopItem& AItem, bool AClickHide, bool ACanSnooze)
{
    AssignFonts(*rppRemind, FRemindAssignedFont);
    // The tag comes back as AUserTag when a link is clicked: 1 for the cloud account, 0 for the
    // other, and -1 for a preview, whatever its CloudAccount says.
    const int userTag = AItem.Kind == rpkPreview ? -1 : (AItem.CloudAccount ? 1 : 0);
    TFmRemindPop* window =
        rppRemind->ShowPopUp(userTag, AItem.Key, 0, AItem.Kind, AItem.Title, AItem.Text, AClickHide, ACanSnooze);
    // Set as soon as the window exists, because the signal handlers and SetRemindPopUpTitle know
    // the item only by this number.
    window->SetItemId(AItemId);
}

void TDMRemind::SetRemindPopUpTitle(int AItemId, const QString& ATitle)
{
    // An item whose window is already gone matches nothing, and the call has no effect.
    for (TFmRemindPop* window : rppRemind->Windows())
        if (window->ItemId() == AItemId)
            window->SetTitle(ATitle);
}

void TDMRemind::ShowHealthPopUp(const QString& ATitle, const QString& AText)
{
    AssignFonts(*rppHealth, FHealthRemindAssignedFont);
    // No item number is set and no signal of rppHealth is connected, so the logic hears nothing of
    // what happens to this window.
    rppHealth->ShowPopUp(0, QString(), 0, rpkRemind, ATitle, AText, false);
}

void TDMRemind::PlayMusic(const QString& AFileName)
{
    // Calling an empty std::function would throw, so a module made without a player stays silent
    // instead.
    if (FDeps.PlayMusic)
        FDeps.PlayMusic(AFileName);
}

void TDMRemind::StopMusic()
{
    if (FDeps.StopMusic)
        FDeps.StopMusic();
}

void TDMRemind::Beep()
{
    if (FDeps.Beep)
        FDeps.Beep();
    else
        QApplication::beep();
}

bool TDMRemind::ExistsShow(const QString& AKey)
{
    if (FDeps.ExistsShow)
        return FDeps.ExistsShow(AKey);
    return TEditFormMgrCenter::ExistsShow(AKey);
}
