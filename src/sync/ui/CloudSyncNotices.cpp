/*
 * Turns the outcome of synchronisation runs into status bar notices and tray messages. Runs report
 * through the signals of the single TCloudSyncNews object; RunEnded then updates the failure,
 * conflict and news notices and decides whether Tray sends a message. The texts told last are kept
 * between runs, so a repeated situation stays quiet until it changes or clears. Tray also records
 * what its message is about, and MessageClicked uses that to open the same place a click on the
 * matching notice opens.
 */
#include "sync/ui/CloudSyncNotices.h"

#include "core/DisplayFormat.h"
#include "core/MainTimers.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/Form.MainForm.h"
#include "platform/SqlCipher.h"
#include "sync/CloudSync.ConflictNotes.h"
#include "sync/ui/Form.SyncConflicts.h"

#include <QAction>
#include <QDir>
#include <QMouseEvent>
#include <QPalette>
#include <QStatusBar>

#include <algorithm>
#include <utility>

namespace {

// The widest a notice of a failure or of news grows in the status bar.
constexpr int NoticeWidth = 360;

// A QPointer, so it turns null by itself when the module is destroyed. Being local to the
// function, it is constructed at the first call.
QPointer<TCloudSyncNotices>& Live()
{
    static QPointer<TCloudSyncNotices> live;
    return live;
}

// The reason of a failed run without the words every such reason begins
// with ("云同步出错：").
QString Reason(const QString& AError)
{
    // Formatting with an empty reason yields the common words alone. With 6 such characters, an
    // error of 10 keeps its last 4; an error that consists of those words alone is returned whole,
    // so the notice still says something.
    const QString common = FormatResString(LanguageCtr_Form::sdxFormCloudSyncError, {QString()});
    if (!common.isEmpty() && AError.startsWith(common) && AError.size() > common.size())
        return AError.mid(common.size());
    return AError;
}

QString KeylessText(const TCloudSyncResult& AResult)
{
    if (AResult.KeylessCount <= 0)
        return {};
    // The count can be larger than the list of names: 12 records with 5 names show the five and
    // then "…".
    return FormatResString(LanguageCtr_Form::sdxFormSyncKeyless,
                           {QString::number(AResult.KeylessCount),
                            AResult.Keyless.join(LoadResString(LanguageCtr_DataMgr::sdxRepairValueSeparator)) +
                                (AResult.KeylessCount > AResult.Keyless.size() ? QStringLiteral("…") : QString())});
}

} // namespace

TCloudSyncNews& TCloudSyncNews::Instance()
{
    static TCloudSyncNews news;
    return news;
}

// ---------------------------------------------------------------- notice

TStatusNotice::TStatusNotice(QWidget* AParent) : QLabel(AParent)
{
    setCursor(Qt::PointingHandCursor);
    setContentsMargins(4, 0, 4, 0);
    // Error texts come from outside, and plain text keeps characters such as < from being taken as
    // markup.
    setTextFormat(Qt::PlainText);
}

void TStatusNotice::SetNotice(const QString& AText, const QString& ATip)
{
    // The maximum width must be set before this is called. At 360 with margins of 4 on both sides,
    // 352 pixels remain for the text; the floor of 40 keeps a very narrow notice from losing all
    // of it.
    const int room = maximumWidth() - contentsMargins().left() - contentsMargins().right();
    setText(fontMetrics().elidedText(AText, Qt::ElideRight, std::max(room, 40)));
    setToolTip(ATip);
}

void TStatusNotice::mouseReleaseEvent(QMouseEvent* AEvent)
{
    QLabel::mouseReleaseEvent(AEvent);
    // A press that is dragged off the notice before the release does not count as a click.
    if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
        emit Clicked();
}

// ---------------------------------------------------------------- notices

TCloudSyncNotices::TCloudSyncNotices(TFmDaymarkMain& AMain) : FMain(AMain)
{
    setObjectName(QStringLiteral("CloudSyncNotices"));
    Live() = this;
    const auto make = [&](const char* AName, const QColor& AColor, int AWidth) {
        // The status bar is the parent and may delete the notices before this module goes. The
        // members are QPointers for that reason, and are tested before use.
        auto* notice = new TStatusNotice(AMain.stbMainForm);
        notice->setObjectName(QLatin1String(AName));
        notice->setMaximumWidth(AWidth);
        QPalette palette = notice->palette();
        palette.setColor(QPalette::WindowText, AColor);
        notice->setPalette(palette);
        AMain.stbMainForm->addPermanentWidget(notice);
        notice->hide();
        return notice;
    };
    TStatusNotice* failure = make("stbSyncFailure", QColor(176, 0, 0), NoticeWidth);
    TStatusNotice* conflicts = make("stbSyncConflicts", QColor(170, 85, 0), NoticeWidth);
    TStatusNotice* news = make("stbSyncNews", QColor(0, 70, 150), NoticeWidth);
    connect(conflicts, &TStatusNotice::Clicked, this, &TCloudSyncNotices::OpenConflicts);
    connect(failure, &TStatusNotice::Clicked, this, &TCloudSyncNotices::OpenSync);
    connect(news, &TStatusNotice::Clicked, this, &TCloudSyncNotices::OpenNews);
    lblFailure = failure;
    lblConflicts = conflicts;
    lblNews = news;

    connect(&TCloudSyncNews::Instance(), &TCloudSyncNews::RunEnded, this, &TCloudSyncNotices::RunEnded);
    connect(&TCloudSyncNews::Instance(), &TCloudSyncNews::NotesChanged, this, &TCloudSyncNotices::RefreshConflicts);
    connect(AMain.trycnMain, &QSystemTrayIcon::messageClicked, this, &TCloudSyncNotices::MessageClicked);
    // Another's message in the tray replaces the one told last.
    connect(&AMain, &TFmDaymarkMain::BalloonShown, this, [this](const QString&, const QString& AText) {
        // Text equal to what Tray stored is taken as this module's own message and keeps its
        // meaning.
        if (AText != FTrayText)
            FTrayAbout = TTold::None;
    });
    // The notes an earlier run of the program left.
    RefreshConflicts();
}

TCloudSyncNotices::~TCloudSyncNotices()
{
    // Makes Current() return null while the rest of the destructor runs, but leaves a newer
    // module's entry alone.
    if (Live() == this)
        Live() = nullptr;
    for (TStatusNotice* notice : {lblConflicts.data(), lblFailure.data(), lblNews.data()})
        delete notice;
}

TCloudSyncNotices* TCloudSyncNotices::Current()
{
    return Live().data();
}

void TCloudSyncNotices::RefreshConflicts()
{
    if (!lblConflicts)
        return;
    int count = 0;
    try {
        // When the read throws, count stays 0 and the notice is hidden instead of showing an old
        // number.
        count = CloudSyncConflictNotes::Count(TFmSyncConflicts::Connections());
    } catch (const Platform::TSqlError&) {
        // Told where the database is read next; nothing to count meanwhile.
    }
    if (count <= 0) {
        lblConflicts->hide();
        return;
    }
    lblConflicts->SetNotice(FormatResString(LanguageCtr_Form::sdxFormSyncConflictNotice, {QString::number(count)}),
                            LoadResString(LanguageCtr_Form::sdxFormSyncConflictNoticeTip));
    lblConflicts->show();
}

void TCloudSyncNotices::RunEnded(const TCloudSyncResult& AResult, bool AAutomatic)
{
    // A stopped run proves neither success nor failure, so the notices and the remembered texts
    // stay as they are.
    if (AResult.Stopped || !lblFailure || !lblNews)
        return;
    if (!AResult.Completed) {
        if (AResult.Error.isEmpty())
            return;
        // Set at the first failure of a series only: runs failing at 10:00 and 10:05 both say
        // since 10:00.
        if (!FFailingSince.isValid())
            FFailingSince = FMain.Timers().Now();
        const QString since = FormatResString(LanguageCtr_Form::sdxFormSyncFailedNoUpload,
                                              {DisplayFormat::DateTimeText(FFailingSince)});
        lblFailure->SetNotice(FormatResString(LanguageCtr_Form::sdxFormSyncFailedNotice, {Reason(AResult.Error)}),
                              AResult.Error + QLatin1Char('\n') + since + QLatin1Char('\n') +
                                  LoadResString(LanguageCtr_Form::sdxFormSyncFailedOpen));
        lblFailure->show();
        // A run from the menu told it in its box; the same failure again is
        // no news.
        if (AAutomatic && AResult.Error != FFailureTold)
            Tray(TTold::Failure, LoadResString(LanguageCtr_Form::sdxFormSyncFailedTitle),
                 AResult.Error + QLatin1Char('\n') + since);
        // Stored for menu runs too, so an automatic run that then fails the same way sends no
        // message. Only the last text is compared: failures A, B, A from automatic runs are told
        // three times.
        FFailureTold = AResult.Error;
        return;
    }
    // Forgetting the failure here lets the same one be told again, with a new start time, if it
    // returns after this run.
    FFailureTold.clear();
    FFailingSince = {};
    lblFailure->hide();
    RefreshConflicts();

    QStringList news;
    if (AResult.KeptApart > 0)
        news << FormatResString(LanguageCtr_Form::sdxFormSyncKeptApart,
                                {QString::number(AResult.KeptApart), QDir::toNativeSeparators(AResult.ConflictFile)});
    if (AResult.Resent > 0)
        news << FormatResString(LanguageCtr_Form::sdxFormSyncRestoredResent, {QString::number(AResult.Resent)});
    // Told once each, not at every run that meets them again.
    const QString keyless = KeylessText(AResult);
    if (!keyless.isEmpty() && keyless != FKeylessTold)
        news << keyless;
    // Stored even when empty, so records that were resolved and later come back are told again.
    // FRepairGoneTold works the same way.
    FKeylessTold = keyless;
    if (!AResult.RepairGone.isEmpty() && AResult.RepairGone != FRepairGoneTold)
        news << AResult.RepairGone;
    FRepairGoneTold = AResult.RepairGone;

    // Comes after the told texts are stored, so the next automatic run does not repeat what the
    // box has shown.
    if (!AAutomatic) {
        // The box at the end of the run told it all.
        FNews.clear();
        lblNews->hide();
        return;
    }
    // Without fresh news, an earlier notice stays until it is clicked or a menu run clears it. The
    // label names the first item, the tip holds a shortened text and FNews keeps everything for
    // the click.
    if (!news.isEmpty()) {
        FNews = news.join(QLatin1Char('\n'));
        lblNews->SetNotice(FormatResString(LanguageCtr_Form::sdxFormSyncNewsNotice, {news.first()}),
                           CloudSyncConflictNotes::Shortened(FNews, 300) + QLatin1Char('\n') +
                               LoadResString(LanguageCtr_Form::sdxFormSyncNewsOpen));
        lblNews->show();
    }
    // Conflicts take precedence, so one run sends at most one of these two messages, and the click
    // leads to the conflicts. Their line is added after FNews was stored, because they have a
    // notice of their own.
    if (AResult.Conflicts > 0) {
        news.prepend(FormatResString(LanguageCtr_Form::sdxFormSyncConflictsFound, {QString::number(AResult.Conflicts)}));
        Tray(TTold::Conflicts, LoadResString(LanguageCtr_Form::sdxFormSyncConflictsTitle), news.join(QLatin1Char('\n')));
    } else if (!news.isEmpty()) {
        Tray(TTold::News, LoadResString(LanguageCtr_Form::sdxFormSyncNewsTitle), news.join(QLatin1Char('\n')));
    }
}

void TCloudSyncNotices::Tray(TTold AKind, const QString& ATitle, const QString& AText)
{
    // Both fields are set before ShowBalloon, so a BalloonShown arriving during that call finds
    // its own text and does not reset FTrayAbout.
    FTrayAbout = AKind;
    FTrayText = AText;
    FMain.ShowBalloon(ATitle, AText);
}

void TCloudSyncNotices::MessageClicked()
{
    // Taking the value out makes a message good for one click; a second click finds None and does
    // nothing.
    const TTold about = std::exchange(FTrayAbout, TTold::None);
    if (about == TTold::None)
        return;
    FMain.ShowMainForm();
    if (!FMain.isVisible() || FMain.isMinimized())
        return; // the local password was not given
    switch (about) {
    case TTold::Conflicts: OpenConflicts(); break;
    case TTold::Failure: OpenSync(); break;
    case TTold::News: OpenNews(); break;
    case TTold::None: break;
    }
}

void TCloudSyncNotices::OpenConflicts()
{
    TFmSyncConflicts::ShowForm(&FMain);
}

void TCloudSyncNotices::OpenSync()
{
    // As the menu command runs it (busy token, the login, unsaved
    // documents first).
    FMain.brbCloudSync->trigger();
}

void TCloudSyncNotices::OpenNews()
{
    if (FNews.isEmpty())
        return;
    // The text is taken and the notice hidden before the box opens. Clearing them afterwards could
    // wipe out news from a run that ended while the box was up.
    const QString news = std::exchange(FNews, QString());
    if (lblNews)
        lblNews->hide();
    FMain.InfoBox(news);
}
