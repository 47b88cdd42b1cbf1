/*
 * Edits one dream's subject, status and picture in a modal dialog. InitDreamEdit copies the
 * caller's edit buffer into the widgets and the picture fields, and what the user changes stays
 * there until CanClose accepts mrOk and writes it to the buffer. Both picture commands lead to
 * SelectImageFile, which checks a file before any picture field changes. The dialog holds only a
 * plain pointer to the buffer, so the buffer must outlive it.
 */
#include "knowledge/ui/Form.DreamEdit.h"

#include "core/FileTools.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/FileDialogs.h"
#include "forms/GuardedCommand.h"
#include "forms/MessageBoxes.h"
#include "knowledge/store/FormMgr.DreamEdit.h"
#include "knowledge/store/SQLite.Dream.h"
#include "knowledge/ui/Frame.Dream.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An entry's position is its index in the combo box, so the order here fixes both directions of
// the mapping. The loops and the range check use a literal 3 and must change together with the
// table.
constexpr int StatusCodes[] = {0, 1, 5};

const QString PictureFilter = QStringLiteral(
    "All graphics (*.png;*.gif;*.jpg;*.jpeg)|*.png;*.gif;*.jpg;*.jpeg|PNG graphics from DevExpress (*.png)|*.png|"
    "GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg");

} // namespace

// Item 2 gives 5. An index outside 0 to 2, such as the -1 of a combo box without a selection,
// gives 0.
int TFmDreamEdit::StatusOfItem(int AItem)
{
    return AItem >= 0 && AItem < 3 ? StatusCodes[AItem] : 0;
}

// Searches the table: 5 gives item 2, while an unlisted code such as 3 falls through to item 0.
int TFmDreamEdit::ItemOfStatus(int AStatus)
{
    for (int item = 0; item < 3; ++item) {
        if (StatusCodes[item] == AStatus)
            return item;
    }
    return 0;
}

TFmDreamEdit::TFmDreamEdit(TFormMgrDreamEdit* ADreamEdit, QWidget* AHandle) : TFmModal(AHandle), FDreamEdit(ADreamEdit)
{
    setObjectName(QStringLiteral("FmDreamEdit"));
    setWindowTitle(QStringLiteral("梦想板"));
    setWindowFlags((windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) |
                   Qt::WindowSystemMenuHint);
    resize(460, 380);

    edtSubject = new QLineEdit(this);
    edtSubject->setObjectName(QStringLiteral("edtSubject"));
    cbbDreamStatus = new QComboBox(this);
    cbbDreamStatus->setObjectName(QStringLiteral("cbbDreamStatus"));
    cbbDreamStatus->setEditable(false);
    imgDream = new QLabel(this);
    imgDream->setObjectName(QStringLiteral("imgDream"));
    imgDream->setAlignment(Qt::AlignCenter);
    imgDream->setFrameShape(QFrame::StyledPanel);
    imgDream->setMinimumSize(320, 220);
    // Without this policy Qt does not emit customContextMenuRequested, and the picture's menu
    // would not open.
    imgDream->setContextMenuPolicy(Qt::CustomContextMenu);
    bpmImage = new QMenu(this);
    brbSelectImage = bpmImage->addAction(QStringLiteral("选择梦想板图片"));
    brbSelectImage->setObjectName(QStringLiteral("brbSelectImage"));
    btnBrowseImage = new QPushButton(QStringLiteral("选择图片"), this);
    btnBrowseImage->setObjectName(QStringLiteral("btnBrowseImage"));
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("主题"), this), 0, 0);
    fields->addWidget(edtSubject, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("状态"), this), 1, 0);
    fields->addWidget(cbbDreamStatus, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnBrowseImage);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(imgDream, 1);
    layout->addLayout(buttons);

    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);

    connect(edtSubject, &QLineEdit::textChanged, this, [this] { Changed(); });
    connect(cbbDreamStatus, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    connect(imgDream, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { bpmImage->popup(imgDream->mapToGlobal(pos)); });
    connect(brbSelectImage, &QAction::triggered, this, [this] { btnBrowseImageClick(); });
    connect(btnBrowseImage, &QPushButton::clicked, this, [this] { btnBrowseImageClick(); });
}

bool TFmDreamEdit::ShowForm(TFormMgrDreamEdit* ADreamEdit, bool, QWidget* AHandle)
{
    TFmDreamEdit form(ADreamEdit, AHandle);
    form.InitDreamEdit();
    return form.ShowModal() == mrOk;
}

void TFmDreamEdit::InitDreamEdit()
{
    // Filling the widgets emits the same signals as user input. The blockers last until the
    // function returns, so Changed does not run during the fill.
    const QSignalBlocker subjectBlock(edtSubject);
    const QSignalBlocker statusBlock(cbbDreamStatus);
    edtSubject->setText(FDreamEdit->FSubject->AsString());
    FPictureFile.clear();
    // Set from the stored bytes, not from whether they decode. A stored picture that cannot be
    // shown therefore still counts as present, and confirming does not clear it.
    FHasPicture = !FDreamEdit->FPicture->IsNull() && !FDreamEdit->FPicture->AsBytes().isEmpty();
    FPicture = FHasPicture ? DecodeDreamPicture(FDreamEdit->FPicture->AsBytes()) : QImage();
    ShowPicture();
    cbbDreamStatus->clear();
    for (int item = 0; item < 3; ++item)
        cbbDreamStatus->addItem(TLanguageCtrDataDefine::GetDreamStatusStr(StatusCodes[item]));
    cbbDreamStatus->setCurrentIndex(ItemOfStatus(FDreamEdit->FStatus->AsInteger()));
    btnOk->setEnabled(false);
    btnCancel->setEnabled(true);
}

void TFmDreamEdit::Changed()
{
    btnOk->setEnabled(true);
}

void TFmDreamEdit::ShowPicture()
{
    if (FPicture.isNull()) {
        imgDream->setPixmap(QPixmap());
        return;
    }
    // Bounds the target by both the label and the picture, so a picture is shrunk but not
    // enlarged. An 800x200 picture in a 320x220 label gives a room of 320x200 and, with its
    // proportions kept, is drawn at 320x80. If the room is empty, 320x220 stands in for the label.
    const QSize room = imgDream->size().boundedTo(FPicture.size());
    imgDream->setPixmap(QPixmap::fromImage(
        FPicture.scaled(room.isEmpty() ? FPicture.size().boundedTo(QSize(320, 220)) : room, Qt::KeepAspectRatio,
                        Qt::SmoothTransformation)));
}

bool TFmDreamEdit::SelectImageFile(const QString& AFileName)
{
    QImage image;
    QFile file(AFileName);
    // The size test keeps an oversized file from being opened, and the bounded read limits memory
    // even if the file grows after the test. A missing file reports size 0 and passes the test,
    // but then fails to open, so the image stays null and is refused below.
    if (file.size() <= TSQLiteDream::MaxPictureSize() && file.open(QIODevice::ReadOnly))
        image = DecodeDreamPicture(file.read(TSQLiteDream::MaxPictureSize() + 1));
    if (image.isNull()) {
        InfoBox(FormatResString(LanguageCtr_Public::sdxPictureRefused, {QFileInfo(AFileName).fileName()}));
        return false;
    }
    // Reached only with a decoded image, so a refused file leaves the earlier choice in place.
    // Only the name is kept for storing; CanClose has the file read again through LoadPictureFile.
    FPictureFile = AFileName;
    FHasPicture = true;
    FPicture = image;
    ShowPicture();
    Changed();
    return true;
}

void TFmDreamEdit::btnBrowseImageClick()
{
    const QString file = GetOpenFileName(this, QString(), QString(), PictureFilter);
    if (!file.isEmpty())
        SelectImageFile(file);
}

void TFmDreamEdit::showEvent(QShowEvent* AEvent)
{
    TFmModal::showEvent(AEvent);
    edtSubject->setFocus();
    edtSubject->selectAll();
    // InitDreamEdit scaled the picture before the dialog was shown, so it is scaled again here for
    // the label's size at this point.
    ShowPicture();
}

bool TFmDreamEdit::CanClose(int AResult)
{
    if (AResult != mrOk)
        return true;
    if (IsBlankStr(edtSubject->text())) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormInputSubject));
        edtSubject->setFocus();
        return false;
    }
    // The result of RunGuarded becomes the answer, so the dialog closes only when it reports
    // success.
    return RunGuarded(this, [this] {
        // There are three cases: no picture clears both fields, a newly chosen file is loaded, and
        // an untouched stored picture matches neither branch and stays as it is.
        if (!FHasPicture) {
            FDreamEdit->EditCache();
            FDreamEdit->FPicture->Clear();
            FDreamEdit->FPictureFile->SetAsString(QString());
            FDreamEdit->PostCache();
        } else if (!FPictureFile.isEmpty()) {
            // Read and bounded before the buffer changes.
            FDreamEdit->LoadPictureFile(FPictureFile);
        }
        // Subject and status follow in an edit of their own. If loading the picture throws, these
        // lines are not reached and both keep their old values.
        FDreamEdit->EditCache();
        FDreamEdit->FSubject->SetAsString(edtSubject->text());
        FDreamEdit->FStatus->SetAsInteger(StatusOfItem(cbbDreamStatus->currentIndex()));
        FDreamEdit->PostCache();
    });
}
