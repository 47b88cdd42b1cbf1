#pragma once
// TFamDream: the dream panel of the task workspaces: the picture and
// caption of one dream of the data centre's shared dream cache, and
// buttons to the previous and the next dream (the cloud account's dreams,
// then the local account's; past the last comes the first).
//
// - LoadInitDream shows the dream remembered in the hidden options (the
//   cache's first when it is not there); every dream shown is remembered
//   there again.
// - Pictures are shown from their bytes (DecodeDreamPicture); no file is
//   written for them. A picture that does not decode, or would be too large
//   to hold, shows as an empty image.
// - The picture's menu: "梦想板列表" opens the dream list window and then
//   shows the remembered dream again (the first, or nothing, when it is
//   gone); "新建梦想板" makes a dream in the account of the folder tree
//   shown last, through the dream dialog, and shows it. A click on the
//   picture while the cache is empty opens the list window.
// - When the dream shown leaves the cache (deleted elsewhere), "previous"
//   and "next" do nothing until another dream is shown.
// - The panel watches the shared cache: when the cache reads its rows again
//   (after a synchronisation that brought rows, or a restore) the dream
//   shown is shown afresh (the first, or nothing, when it is gone), and a
//   panel showing nothing shows the first dream that arrives. It acts
//   after the cache's notice, from the event loop.
//
// Main thread only; needs the data centre.
#include "platform/MemData.h"
#include "tasks/ui/DreamPanel.h"

#include <QImage>

#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QToolButton;
class TDataMgrDream;

// The picture of a dream from its stored bytes: decoded with a bound on
// the memory it may take; a null image when it does not decode or is
// larger than a document's image may be.
QImage DecodeDreamPicture(const QByteArray& bytes);

class TFamDream : public TDreamPanel {
    Q_OBJECT
public:
    explicit TFamDream(QWidget* AOwner = nullptr);
    ~TFamDream() override;

    void LoadInitDream() override;
    void LoadInitDream(bool ACloudAccount, const QString& ADreamID);
    void ShowDream(bool ACloudAccount, const QString& ADreamID);

    void btnNextClick();
    void btnPrevClick();
    void imgDreamClick();
    void brbDreamListClick();
    void brbNewDreamClick();

    // The dream shown: its account and key; empty without one.
    bool ShownCloudAccount() const { return FCloudAccount; }
    const QString& ShownDreamID() const { return FDreamID; }
    // The picture shown (null: the empty image).
    QImage ShownPicture() const { return FPicture; }

    QGroupBox* grpDream;
    QLabel* imgDream;
    QLabel* lblDream;
    QToolButton* btnPrev;
    QToolButton* btnNext;
    QMenu* bpmDream;
    QAction* brbDreamList;
    QAction* brbNewDream;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    class TCacheWatch;
    static TDataMgrDream* SharedDream();
    // Shows again what the cache now holds of the dream shown (see above).
    void FollowCache();
    void FollowCacheLater();
    void Step(bool forward);
    // Shows the cache's current dream; when its reading ended a run (the
    // damage record names it), the first one after it in the direction
    // given that did not, and nothing when every dream did.
    void ShowCurrent(bool AForward = true);
    void ShowDream(bool ACloudAccount, const QString& ADreamID, const QString& ASubject);
    void ClearDream();
    void ShowPicture();

    TBookmark FLocalBookmark;
    bool FHasBookmark = false;
    bool FCloudAccount = true;
    QString FDreamID;
    QImage FPicture;
    std::unique_ptr<TCacheWatch> FCacheWatch;
    bool FFollowPending = false;
};
