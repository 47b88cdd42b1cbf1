/*
 * Joins a folder tree and a file list over one attachment buffer, which the page owns and lends to
 * both. A folder selection travels from the tree through OnLoadAttachmentEvent to FolderSelected,
 * which fills the list; toolbar clicks are handed on to the child that does the work. Loading
 * detaches both children from the old buffer before it is freed, and attaches them to the new one
 * only once it has loaded. The change callback is stored in the file list, and the page reads and
 * sets it there.
 */
#include "documents/ui/Frame.AttachmentFrame.h"

#include "documents/FormMgr.AttachmentEdit.h"
#include "documents/ui/Frame.AttachmentFileFrame.h"
#include "documents/ui/Frame.AttachmentFolderFrame.h"
#include "forms/DMIcon.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TFamAttachment::TFamAttachment(QWidget* AOwner) : TFamBase(AOwner)
{
    setObjectName(QStringLiteral("FamAttachment"));
    barAttachment = new QToolBar(this);
    barAttachment->setObjectName(QStringLiteral("barAttachment"));
    barAttachment->setMovable(false);
    barAttachment->setFloatable(false);
    barAttachment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    barAttachment->setIconSize(QSize(16, 16));
    brbNewFolder = barAttachment->addAction(QString(), this, &TFamAttachment::brbNewFolderClick);
    brbAddFile = barAttachment->addAction(QString(), this, &TFamAttachment::brbAddFileClick);
    barAttachment->addSeparator();
    bsiView = new QMenu(this);
    // The exclusive group unchecks one view command when the other is checked, so the menu shows a
    // single current view.
    auto* views = new QActionGroup(this);
    views->setExclusive(true);
    brbLarageIcon = bsiView->addAction(QString(), this, &TFamAttachment::brbLarageIconClick);
    brbDetailView = bsiView->addAction(QString(), this, &TFamAttachment::brbDetailViewClick);
    for (QAction* action : {brbLarageIcon, brbDetailView}) {
        action->setCheckable(true);
        views->addAction(action);
    }
    bsiViewButton = new QToolButton(barAttachment);
    bsiViewButton->setMenu(bsiView);
    bsiViewButton->setPopupMode(QToolButton::InstantPopup);
    bsiViewButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    barAttachment->addWidget(bsiViewButton);
    if (TDMIcon* icons = DMIcon()) {
        brbNewFolder->setIcon(icons->imgIlRibbonSmall.Icon(tiNew));
        brbAddFile->setIcon(icons->imgIlRibbonSmall.Icon(tiAttach));
        bsiViewButton->setIcon(icons->imgIlRibbonSmall.Icon(tiOptions));
    }
    connect(bsiView, &QMenu::aboutToShow, this, &TFamAttachment::UpdateViewButtons);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    pnlLeft = new QWidget(splitter);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    FFamAttachmentFolder = new TFamAttachmentFolder(pnlLeft);
    left->addWidget(FFamAttachmentFolder);
    FFamAttachmentFile = new TFamAttachmentFile(splitter);
    splitter->addWidget(pnlLeft);
    splitter->addWidget(FFamAttachmentFile);
    // Extra width goes to the file list: on a resize the tree keeps its share, and 250 to 600 is
    // only the starting split.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 600});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barAttachment);
    layout->addWidget(splitter, 1);

    FFamAttachmentFolder->OnLoadAttachmentEvent = [this](QObject*, const QString& AFilePath, bool AAllAttach) {
        FolderSelected(AFilePath, AAllAttach);
    };
    FFamAttachmentFile->SetFamAttachmentFolder(FFamAttachmentFolder);
    // The actions were created with empty captions; the texts come from here. A virtual call in a
    // constructor runs this class's own version.
    ApplyLanguage();
    UpdateViewButtons();
}

TFamAttachment::~TFamAttachment()
{
    // The frames hold the buffer: forget it before it goes.
    FFamAttachmentFile->SetAttachmentEdit(nullptr);
    // The child frames are destroyed by the base class, after this class's members. Without its
    // handler, a late selection report from the tree cannot reach FolderSelected on a
    // half-destroyed page.
    FFamAttachmentFolder->OnLoadAttachmentEvent = nullptr;
}

void TFamAttachment::ApplyLanguage()
{
    brbNewFolder->setText(QStringLiteral("新建目录"));
    brbAddFile->setText(QStringLiteral("添加文件"));
    bsiViewButton->setText(QStringLiteral("视图"));
    bsiView->setTitle(QStringLiteral("视图"));
    brbLarageIcon->setText(QStringLiteral("大图标"));
    brbDetailView->setText(QStringLiteral("详细信息"));
}

void TFamAttachment::LoadAttachment(bool ACloudAccount, const QString& AForeignID, int AForeignType)
{
    // The record shown before goes first: a load that fails leaves the
    // frame empty, never showing (or later storing) the last record's
    // attachments under this key.
    FFamAttachmentFile->SetAttachmentEdit(nullptr);
    FFamAttachmentFile->LoadAttachmentFile(QString(), true);
    FFamAttachmentFolder->LoadAttachmentFolder(nullptr);
    FAttachmentEdit.reset();
    // Loaded into a local first: if this throws, FAttachmentEdit stays null, so SaveAttachment
    // answers 0 and CheckExtractedFiles answers false.
    auto edit = std::make_unique<TFormMgrAttachmentEdit>();
    edit->LoadAttachment(ACloudAccount, AForeignID, AForeignType);
    FAttachmentEdit = std::move(edit);
    FCloudAccount = ACloudAccount;
    FForeignID = AForeignID;
    // Tree and list both need the buffer before LocateAllAttach, because its report comes straight
    // back through FolderSelected and fills the list.
    FFamAttachmentFolder->LoadAttachmentFolder(FAttachmentEdit.get());
    FFamAttachmentFile->SetAttachmentEdit(FAttachmentEdit.get());
    FFamAttachmentFolder->LocateAllAttach();
}

int TFamAttachment::SaveAttachment()
{
    return FAttachmentEdit ? FAttachmentEdit->SaveAttachment() : 0;
}

bool TFamAttachment::CheckExtractedFiles()
{
    if (!FAttachmentEdit || FAttachmentEdit->ChangedExtractedFiles().isEmpty())
        return false;
    // The handler may be empty while a window loads a record; the answer is still true then.
    if (FFamAttachmentFile->OnChange)
        FFamAttachmentFile->OnChange(FFamAttachmentFile);
    return true;
}

void TFamAttachment::SetOnChange(std::function<void(QObject* Sender)> AOnChange)
{
    FFamAttachmentFile->OnChange = std::move(AOnChange);
}

const std::function<void(QObject* Sender)>& TFamAttachment::OnChange() const
{
    return FFamAttachmentFile->OnChange;
}

void TFamAttachment::showEvent(QShowEvent* event)
{
    TFamBase::showEvent(event);
    CheckExtractedFiles();
}

void TFamAttachment::FolderSelected(const QString& AFilePath, bool AAllAttach)
{
    // The all-attachments node has no path of its own, so there is no folder to create a new one
    // in.
    brbNewFolder->setEnabled(!AAllAttach);
    FFamAttachmentFile->LoadAttachmentFile(AFilePath, AAllAttach);
}

void TFamAttachment::brbNewFolderClick()
{
    FFamAttachmentFolder->brbNewFolderClick();
}

void TFamAttachment::brbAddFileClick()
{
    FFamAttachmentFile->AddAttachmentFile(FCloudAccount, FForeignID);
}

void TFamAttachment::UpdateViewButtons()
{
    // The list is the one source of the current view. setChecked does not emit triggered, so
    // setting the marks does not run the click handlers again.
    const bool icons = FFamAttachmentFile->IsIconView();
    brbLarageIcon->setChecked(icons);
    brbDetailView->setChecked(!icons);
}

void TFamAttachment::brbLarageIconClick()
{
    FFamAttachmentFile->SetIconView(true);
    UpdateViewButtons();
}

void TFamAttachment::brbDetailViewClick()
{
    FFamAttachmentFile->SetIconView(false);
    UpdateViewButtons();
}
