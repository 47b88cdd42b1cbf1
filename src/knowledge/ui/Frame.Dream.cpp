/*
 * Shows one dream at a time from the shared dream cache, its picture scaled to the label and its
 * caption below. The start, the commands and the cache's notices put the cache's cursor on a row.
 * ShowCurrent goes on from there: it passes over rows named in the damage record, keeps a bookmark
 * and hands the key to ShowDream, which reads the picture from the store and remembers the dream
 * in the hidden options. Previous and next start from that bookmark, because the cursor belongs to
 * the cache and not to the panel.
 */
#include "knowledge/ui/Frame.Dream.h"

#include "core/recovery/DamageRecord.h"
#include "core/DataMgr.Center.h"
#include "core/UnvisibleOptions.h"
#include "documents/HTMLDocument.TextDocument.h"
#include "forms/DMIcon.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "knowledge/store/DataMgr.Dream.h"
#include "knowledge/store/FormMgr.DreamEdit.h"
#include "knowledge/ui/Form.Dream.h"
#include "knowledge/ui/Form.DreamEdit.h"
#include "tasks/ui/Frame.FolderTreeView.h"

#include <QAction>
#include <QBuffer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

// The size is asked for first, so an oversized picture is turned down before its pixels are
// decoded. A picture whose size cannot be told ahead gives an invalid size and so a null image.
QImage DecodeDreamPicture(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const qint64 maxPixels = THTMLTextDocument::MaxImagePixels;
    // The limit is in megabytes, at 4 bytes a pixel; the 1 makes up for the division rounding
    // down. A bound of 1,500,000 pixels gives 6,000,000 / 1,048,576 = 5, plus 1 = 6 MB.
    reader.setAllocationLimit(int(maxPixels * 4 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    // The product is formed in 64 bits: 70,000 by 70,000 is 4,900,000,000, more than an int holds.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > maxPixels)
        return {};
    return reader.read();
}

// Hears the shared cache; the panel acts later, from the event loop (the
// cache refuses changes while it notifies, and the panel moves its cursor).
class TFamDream::TCacheWatch : public IMemDataObserver {
public:
    TCacheWatch(TFamDream* panel, TMemData* data) : FPanel(panel), FData(data) { FData->AddObserver(this); }
    ~TCacheWatch() override
    {
        if (FData)
            FData->RemoveObserver(this);
    }
    TCacheWatch(const TCacheWatch&) = delete;
    TCacheWatch& operator=(const TCacheWatch&) = delete;

    // A panel that shows a dream keeps it when rows arrive; an empty one is waiting for its first.
    void RowInserted(int) override
    {
        if (FPanel->FDreamID.isEmpty())
            FPanel->FollowCacheLater();
    }
    void RowRemoved(int) override {}
    void RowChanged(int) override {}
    void Reordered() override {}
    void BatchChanged(const TMemDataBatch&) override
    {
        if (FPanel->FDreamID.isEmpty())
            FPanel->FollowCacheLater();
    }
    void ReloadStarting() override {}
    // Followed whatever the outcome, and with a dream shown too, since its row may have changed or
    // gone.
    void ReloadFinished(bool) override { FPanel->FollowCacheLater(); }
    void BeginReset() override {}
    void EndReset() override { FPanel->FollowCacheLater(); }
    // The cache may go before the panel; with the pointer dropped, the destructor does not
    // deregister from a dead object.
    void MemDataDestroyed(TMemData*) override { FData = nullptr; }

private:
    TFamDream* FPanel;
    TMemData* FData;
};

TFamDream::TFamDream(QWidget* AOwner) : TDreamPanel(AOwner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grpDream = new QGroupBox(QStringLiteral("梦想板"), this);
    grpDream->setObjectName(QStringLiteral("grpDream"));
    layout->addWidget(grpDream);
    auto* inner = new QVBoxLayout(grpDream);
    inner->setContentsMargins(4, 4, 4, 4);
    inner->setSpacing(2);
    imgDream = new QLabel(grpDream);
    imgDream->setObjectName(QStringLiteral("imgDream"));
    imgDream->setAlignment(Qt::AlignCenter);
    imgDream->setMinimumSize(16, 16);
    // Ignored keeps the pixmap's size out of the layout. Otherwise a large picture would push the
    // panel wider, and each resize scales the picture again.
    imgDream->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imgDream->setContextMenuPolicy(Qt::CustomContextMenu);
    imgDream->installEventFilter(this);
    inner->addWidget(imgDream, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    btnPrev = new QToolButton(grpDream);
    btnPrev->setObjectName(QStringLiteral("btnPrev"));
    btnPrev->setArrowType(Qt::LeftArrow);
    btnPrev->setAutoRaise(true);
    lblDream = new QLabel(QStringLiteral("梦想板，实现人生新的飞跃"), grpDream);
    lblDream->setObjectName(QStringLiteral("lblDream"));
    lblDream->setAlignment(Qt::AlignCenter);
    lblDream->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnNext = new QToolButton(grpDream);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setArrowType(Qt::RightArrow);
    btnNext->setAutoRaise(true);
    bottom->addWidget(btnPrev);
    bottom->addWidget(lblDream, 1);
    bottom->addWidget(btnNext);
    inner->addLayout(bottom);

    bpmDream = new QMenu(this);
    bpmDream->setObjectName(QStringLiteral("bpmDream"));
    brbDreamList = bpmDream->addAction(QStringLiteral("梦想板列表"));
    brbDreamList->setObjectName(QStringLiteral("brbDreamList"));
    brbNewDream = bpmDream->addAction(QStringLiteral("新建梦想板"));
    brbNewDream->setObjectName(QStringLiteral("brbNewDream"));
    connect(imgDream, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { bpmDream->popup(imgDream->mapToGlobal(pos)); });
    connect(brbDreamList, &QAction::triggered, this, [this] { RunGuarded(this, [this] { brbDreamListClick(); }); });
    connect(brbNewDream, &QAction::triggered, this, [this] { RunGuarded(this, [this] { brbNewDreamClick(); }); });
    connect(btnPrev, &QToolButton::clicked, this, [this] { RunGuarded(this, [this] { btnPrevClick(); }); });
    connect(btnNext, &QToolButton::clicked, this, [this] { RunGuarded(this, [this] { btnNextClick(); }); });
    // The cache to watch is looked up only here, so the data centre must exist before the panel is
    // made.
    if (TDataMgrDream* cache = SharedDream())
        FCacheWatch = std::make_unique<TCacheWatch>(this, cache->MemData());
}

// Defined here because the unique_ptr needs the complete TCacheWatch to delete it; that destructor
// takes the watch off the cache.
TFamDream::~TFamDream() = default;

void TFamDream::FollowCacheLater()
{
    // Several notices before the event loop runs lead to one follow: the first queues it, the
    // others end here.
    if (FFollowPending)
        return;
    FFollowPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so that a notice raised during FollowCache can queue
            // another turn.
            FFollowPending = false;
            RunGuarded(this, [this] { FollowCache(); });
        },
        Qt::QueuedConnection);
}

// The dream shown is read again if it is still there; an empty cache clears the panel; otherwise
// the first row is shown. ShowCurrent relies on LocateDream leaving the cursor on the row it
// found.
void TFamDream::FollowCache()
{
    TDataMgrDream* cache = SharedDream();
    if (!cache || !cache->Loaded())
        return;
    if (!FDreamID.isEmpty() && cache->LocateDream(FCloudAccount, FDreamID))
        ShowCurrent();
    else if (cache->MemData()->IsEmpty())
        ClearDream();
    else {
        cache->MemData()->First();
        ShowCurrent();
    }
}

TDataMgrDream* TFamDream::SharedDream()
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrDream>(dmDream) : nullptr;
}

void TFamDream::LoadInitDream()
{
    const bool cloud = HasUnvisibleOptions() ? UnvisibleOptions().DreamCloudAccount() : true;
    const QString dreamID = HasUnvisibleOptions() ? UnvisibleOptions().DreamID() : QString();
    LoadInitDream(cloud, dreamID);
}

// Unlike FollowCache, this leaves the panel as it is when the cache is empty. A blank or unknown
// key falls back to the first row.
void TFamDream::LoadInitDream(bool ACloudAccount, const QString& ADreamID)
{
    TDataMgrDream* cache = SharedDream();
    if (!cache || !cache->Loaded())
        return;
    if (ADreamID.trimmed().isEmpty() || !cache->LocateDream(ACloudAccount, ADreamID)) {
        if (cache->MemData()->IsEmpty())
            return;
        cache->MemData()->First();
    }
    ShowCurrent();
}

namespace {

// To the next dream (AForward) or the one before, round the ends.
void StepAround(TMemData& AData, bool AForward)
{
    // With rows A, B, C, Next on C runs past the end and First brings A; Prior on A runs before
    // the start and Last brings C. With a single row both ways lead back to it.
    if (AForward) {
        AData.Next();
        if (AData.Eof())
            AData.First();
    } else {
        AData.Prior();
        if (AData.Bof())
            AData.Last();
    }
}

} // namespace

// The caller has checked that there is a cache and has put its cursor on a row.
void TFamDream::ShowCurrent(bool AForward)
{
    TDataMgrDream* cache = SharedDream();
    TMemData& data = *cache->MemData();
    const auto recorded = [cache] {
        return DamageRecord::Contains(TRecordKind::Dream, cache->FCloudAccount->AsBoolean(),
                                      cache->FDreamID->AsString());
    };
    // At most one round of the cache. With A and B recorded out of A, B, C, a forward start on A
    // stops on C after two steps. With all three recorded the third step is back on A, and the
    // test below clears the panel.
    for (int i = 0, n = data.RecordCount(); i < n && recorded(); ++i) {
        StepAround(data, AForward);
    }
    if (recorded()) {
        ClearDream();
        return;
    }
    FLocalBookmark = data.GetBookmark();
    FHasBookmark = true;
    ShowDream(cache->FCloudAccount->AsBoolean(), cache->FDreamID->AsString(), cache->FSubject->AsString());
}

void TFamDream::ShowDream(bool ACloudAccount, const QString& ADreamID)
{
    ShowDream(ACloudAccount, ADreamID, QString());
}

// ASubject serves the reading record alone; the caption comes from the stored dream. When
// GetDreamEdit returns false the key is still taken over, with an empty caption and picture.
void TFamDream::ShowDream(bool ACloudAccount, const QString& ADreamID, const QString& ASubject)
{
    TWaitCursor wait;
    TFormMgrDreamEdit edit;
    QString subject;
    QByteArray picture;
    {
        // A picture that meets a damaged database ends the run; the next
        // start names the dream, and the panels do not show it by
        // themselves again.
        const TRecordReading reading(TRecordKind::Dream, ACloudAccount, ADreamID, ASubject);
        if (edit.GetDreamEdit(ACloudAccount, ADreamID)) {
            subject = edit.FSubject->AsString();
            picture = edit.FPicture->IsNull() ? QByteArray() : edit.FPicture->AsBytes();
        }
    }
    // Taken over after the read: should it throw, the panel keeps its former dream and the options
    // their former key.
    FCloudAccount = ACloudAccount;
    FDreamID = ADreamID;
    FPicture = DecodeDreamPicture(picture);
    ShowPicture();
    lblDream->setText(subject);
    lblDream->setToolTip(subject);
    if (HasUnvisibleOptions()) {
        UnvisibleOptions().SetDreamID(ADreamID);
        UnvisibleOptions().SetDreamCloudAccount(ACloudAccount);
    }
}

// The options are left alone, so the remembered dream can still be looked for later. Without a
// bookmark Step does nothing.
void TFamDream::ClearDream()
{
    FHasBookmark = false;
    FDreamID.clear();
    FPicture = QImage();
    ShowPicture();
    lblDream->setText(QString());
}

void TFamDream::ShowPicture()
{
    if (FPicture.isNull()) {
        imgDream->setPixmap(QPixmap());
        return;
    }
    // Shrinks but does not enlarge. A 400 by 400 picture in a 200 by 100 label becomes 100 by 100;
    // a 50 by 20 picture in a 300 by 300 label stays 50 by 20. A label without area counts as 16
    // by 16.
    const QSize room = imgDream->size().boundedTo(FPicture.size());
    imgDream->setPixmap(QPixmap::fromImage(FPicture.scaled(room.isEmpty() ? QSize(16, 16) : room, Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation)));
}

void TFamDream::Step(bool forward)
{
    TDataMgrDream* cache = SharedDream();
    if (!cache || !cache->Loaded() || cache->MemData()->IsEmpty() || !FHasBookmark)
        return;
    TMemData& data = *cache->MemData();
    // Back to the panel's own place first, as the shared cursor may stand elsewhere by now. If the
    // row has left the cache the step is dropped.
    if (!data.BookmarkValid(FLocalBookmark) || !data.GotoBookmark(FLocalBookmark))
        return;
    StepAround(data, forward);
    // The direction goes along, so that recorded dreams are passed over the way the user is going.
    ShowCurrent(forward);
}

void TFamDream::btnNextClick()
{
    Step(true);
}

void TFamDream::btnPrevClick()
{
    Step(false);
}

void TFamDream::imgDreamClick()
{
    TDataMgrDream* cache = SharedDream();
    if (!cache || !cache->MemData()->IsEmpty())
        return;
    TFmDream::ShowForm(window());
    if (!cache->MemData()->IsEmpty()) {
        cache->MemData()->First();
        ShowCurrent();
    }
}

void TFamDream::brbDreamListClick()
{
    TFmDream::ShowForm(window());
    TDataMgrDream* cache = SharedDream();
    if (!cache)
        return;
    // The remembered key comes before the panel's own, which serves only when there are no
    // options.
    const bool cloud = HasUnvisibleOptions() ? UnvisibleOptions().DreamCloudAccount() : FCloudAccount;
    const QString dreamID = HasUnvisibleOptions() ? UnvisibleOptions().DreamID() : FDreamID;
    if (cache->LocateDream(cloud, dreamID)) {
        ShowCurrent();
    } else if (cache->MemData()->IsEmpty()) {
        ClearDream();
    } else {
        cache->MemData()->First();
        ShowCurrent();
    }
}

void TFamDream::brbNewDreamClick()
{
    TFamFolderTreeView* tree = TFamFolderTreeView::ActiveFolderTreeView();
    const TDataMgrCenter* center = DataMgrCenter();
    const bool cloudAccount = tree ? tree->GetSelectedCloudAccount() : (center ? center->CloudAccountDefault() : true);
    TFormMgrDreamEdit edit;
    edit.NewDreamEdit(cloudAccount);
    if (!TFmDreamEdit::ShowForm(&edit, cloudAccount, window()))
        return;
    edit.SaveDreamEdit(nullptr);
    TDataMgrDream* cache = SharedDream();
    // Without a cache, or when the cache has no row for the saved dream, it is shown straight from
    // the store by its key.
    if (cache && cache->LocateDream(cloudAccount, edit.FDreamID->AsString()))
        ShowCurrent();
    else
        ShowDream(cloudAccount, edit.FDreamID->AsString(), edit.FSubject->AsString());
}

bool TFamDream::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Scaled anew from FPicture: the pixmap in the label is already reduced and would lose detail
    // if stretched.
    if (AWatched == imgDream && AEvent->type() == QEvent::Resize)
        ShowPicture();
    if (AWatched == imgDream && AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton)
        RunGuarded(this, [this] { imgDreamClick(); });
    return TDreamPanel::eventFilter(AWatched, AEvent);
}
