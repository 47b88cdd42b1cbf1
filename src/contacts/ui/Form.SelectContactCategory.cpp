#include "contacts/ui/Form.SelectContactCategory.h"

#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "core/DataMgr.Center.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFmContactCategoryChooser::TFmContactCategoryChooser(QWidget* AHandle, bool ACheckable)
    : TFmModal(AHandle), FDataMgrContactCategory(std::make_unique<TDataMgrContactCategory>())
{
    setWindowTitle(QStringLiteral("人脉分类"));
    auto* gbTop = new QGroupBox(this);
    btnFind = new QLineEdit(gbTop);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    QAction* findButton =
        btnFind->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    connect(findButton, &QAction::triggered, this, &TFmContactCategoryChooser::Find);
    btnFind->installEventFilter(this);
    auto* top = new QHBoxLayout(gbTop);
    top->addWidget(btnFind);

    gbClient = new QGroupBox(this);
    gbClient->setObjectName(QStringLiteral("gbClient"));
    FFamContactCategory = ACheckable ? new TFamContactCategoryCheckView(gbClient) : new TFamContactCategory(gbClient);
    FFamContactCategory->brbOptions->setVisible(false);
    auto* client = new QVBoxLayout(gbClient);
    client->setContentsMargins(2, 2, 2, 2);
    client->addWidget(FFamContactCategory);

    auto* gbBottom = new QGroupBox(this);
    btnOk = new QPushButton(QStringLiteral("确定"), gbBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), gbBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* bottom = new QHBoxLayout(gbBottom);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbTop);
    layout->addWidget(gbClient, 1);
    layout->addWidget(gbBottom);

    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
}

TFmContactCategoryChooser::~TFmContactCategoryChooser()
{
    // The tree goes before the copy it shows.
    delete FFamContactCategory;
    FFamContactCategory = nullptr;
}

void TFmContactCategoryChooser::Prepare(bool ACloudAccount)
{
    TDataMgrContactCategory* shared = nullptr;
    if (TDataMgrCenter* center = DataMgrCenter())
        shared = center->DataMgr<TDataMgrContactCategory>(dmContactCategory);
    if (shared)
        FDataMgrContactCategory->Clone(*shared, ACloudAccount);
    FFamContactCategory->SetDataMgrContactCategory(FDataMgrContactCategory.get());
    FFamContactCategory->SetSharedSource(shared);
    FFamContactCategory->GenerateTreeView(ACloudAccount);
    FFamContactCategory->tvContactCategory->expandAll();
}

void TFmContactCategoryChooser::Find()
{
    FFamContactCategory->FindText(btnFind->text());
}

bool TFmContactCategoryChooser::CanClose(int AResult)
{
    if (FFamContactCategory->EndEdit())
        return false;
    return true;
}

bool TFmContactCategoryChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == btnFind) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Find();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            SetDefaultButton(nullptr);
            break;
        case QEvent::FocusOut:
            SetDefaultButton(btnOk);
            break;
        default:
            break;
        }
    }
    return TFmModal::eventFilter(watched, event);
}

TFmSelectContactCategory::TFmSelectContactCategory(QWidget* AHandle) : TFmContactCategoryChooser(AHandle, true)
{
    setObjectName(QStringLiteral("FmSelectContactCategory"));
    resize(563, 630);
}

void TFmSelectContactCategory::Prepare(const QStringList& AContactCategoryIDs, bool ACloudAccount)
{
    TFmContactCategoryChooser::Prepare(ACloudAccount);
    FFamContactCategory->SetCheckState(ACloudAccount, AContactCategoryIDs);
}

void TFmSelectContactCategory::Result(QStringList& AIDs, QStringList& ASubjects) const
{
    FFamContactCategory->GetCheckState(AIDs, ASubjects);
}

bool TFmSelectContactCategory::ShowForm(const QStringList& AContactCategoryIDs, bool ACloudAccount, QWidget* AHandle,
                                        QStringList& ASelContactCategoryIDs, QStringList& ASelContactCategorySubjects)
{
    TFmSelectContactCategory form(AHandle);
    form.Prepare(AContactCategoryIDs, ACloudAccount);
    if (form.ShowModal() != mrOk)
        return false;
    form.Result(ASelContactCategoryIDs, ASelContactCategorySubjects);
    return true;
}
