/*
 * Runs a modal picker in which contacts move from a list of candidates to a list of chosen ones.
 * Selecting a category or running a search refills the candidates, Add copies rows from there into
 * FDataMgrSelContact, and the keys of that second list are the answer on OK. Prepare has to run
 * before the dialog is shown, because the constructor only builds the controls and wires them to
 * still empty lists. FFindText ties the find box to the candidates: it holds the text last
 * searched and is emptied when a category is listed instead.
 */
#include "contacts/ui/Form.SelectContact.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/ContactOpener.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.SingleContactView.h"
#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "core/Utf8Text.h"
#include "platform/MemData.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The hook is created on the first call, and SetShowFormHook and ShowForm share it through this
// reference. An empty std::function tests false, which is how ShowForm knows to open the dialog.
TFmSelectContact::TShowForm& ShowFormHook()
{
    static TFmSelectContact::TShowForm hook;
    return hook;
}

} // namespace

TFmSelectContact::TFmSelectContact(QWidget* AHandle)
    : TFmModal(AHandle), FDataMgrContactCategory(std::make_unique<TDataMgrContactCategory>()),
      FDataMgrContact(std::make_unique<TDataMgrContact>()), FDataMgrSelContact(std::make_unique<TDataMgrContact>())
{
    setObjectName(QStringLiteral("FmSelectContact"));
    setWindowTitle(U("选择人脉"));
    resize(784, 562);

    auto* splLeft = new QSplitter(Qt::Horizontal, this);
    grpContactCategory = new QGroupBox(splLeft);
    grpContactCategory->setObjectName(QStringLiteral("grpContactCategory"));
    FFamContactCategory = new TFamContactCategory(grpContactCategory);
    FFamContactCategory->brbOptions->setVisible(false);
    auto* left = new QVBoxLayout(grpContactCategory);
    left->setContentsMargins(2, 2, 2, 2);
    left->addWidget(FFamContactCategory);

    pnlClient = new QWidget(splLeft);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    btnFind = new QLineEdit(pnlClient);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFindSearch =
        btnFind->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    btnFindClear =
        btnFind->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QLineEdit::TrailingPosition);
    btnFindClear->setVisible(false);
    connect(btnFindSearch, &QAction::triggered, this, [this] { Search(); });
    connect(btnFindClear, &QAction::triggered, this, [this] { Clear(); });
    // textEdited reports the user's typing but not text set by code, so emptying the box in
    // Clear() does not come back through FindTextChanged.
    connect(btnFind, &QLineEdit::textEdited, this, [this](const QString& text) { FindTextChanged(text); });
    btnFind->installEventFilter(this);

    auto* splClient = new QSplitter(Qt::Vertical, pnlClient);
    FFamContact = new TFamSingleContact(splClient);
    FFamContact->setObjectName(QStringLiteral("FFamContact"));
    grpClientBottom = new QGroupBox(splClient);
    grpClientBottom->setObjectName(QStringLiteral("grpClientBottom"));
    btnAddContact = new QPushButton(U("添加"), grpClientBottom);
    btnAddContact->setObjectName(QStringLiteral("btnAddContact"));
    btnAddContact->setAutoDefault(false);
    btnDeleteContact = new QPushButton(U("删除"), grpClientBottom);
    btnDeleteContact->setObjectName(QStringLiteral("btnDeleteContact"));
    btnDeleteContact->setAutoDefault(false);
    FFamSelContact = new TFamSingleContact(grpClientBottom);
    FFamSelContact->setObjectName(QStringLiteral("FFamSelContact"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAddContact);
    buttons->addWidget(btnDeleteContact);
    buttons->addStretch();
    auto* bottom = new QVBoxLayout(grpClientBottom);
    bottom->setContentsMargins(2, 2, 2, 2);
    bottom->addLayout(buttons);
    bottom->addWidget(FFamSelContact, 1);
    splClient->addWidget(FFamContact);
    splClient->addWidget(grpClientBottom);
    splClient->setStretchFactor(0, 1);
    splClient->setSizes({562 - 186, 186});
    auto* client = new QVBoxLayout(pnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(btnFind);
    client->addWidget(splClient, 1);
    // Adding the panes in this order makes the category box index 0 and the client area index 1,
    // which the stretch factor and the sizes (281 and 503) below rely on.
    splLeft->addWidget(grpContactCategory);
    splLeft->addWidget(pnlClient);
    splLeft->setStretchFactor(1, 1);
    splLeft->setSizes({281, 784 - 281});

    btnOk = new QPushButton(U("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(U("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(btnOk);
    foot->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splLeft, 1);
    layout->addLayout(foot);
    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);

    FFamContact->InitFrameState();
    FFamSelContact->InitFrameState();
    // The frames get raw pointers while the unique_ptr members keep ownership, so the lists must
    // outlive the frames.
    FFamContact->SetDataMgrContact(FDataMgrContact.get());
    FFamSelContact->SetDataMgrContact(FDataMgrSelContact.get());
    FFamContactCategory->SetDataMgrContactCategory(FDataMgrContactCategory.get());
    FFamContactCategory->SetOnFolderChange([this] { LoadSelectedNode(); });
    for (TFamSingleContact* frame : {FFamContact, FFamSelContact}) {
        // Asked for when a contact is created from either list. With no node or an account root
        // selected, the answer is the picker's account and an empty category key; otherwise it is
        // the node's own account and key.
        frame->NewContactTarget = [this] {
            const PContactCategoryData node = FFamContactCategory->GetSelectedNodeData();
            if (!node || node->IsRoot())
                return std::pair<bool, QString>{FCloudAccount, QString()};
            return std::pair<bool, QString>{node->CloudAccount, node->ContactCategoryID};
        };
        frame->OnContactsDeleted = [this](const QList<TContactRef>& contacts) { ContactsDeleted(contacts); };
    }
    connect(btnAddContact, &QPushButton::clicked, this, [this] { btnAddContactClick(); });
    connect(btnDeleteContact, &QPushButton::clicked, this, [this] { btnDeleteContactClick(); });
    // A double click on a contact row acts like the Add button and so takes the whole selection,
    // not just the row at index. Group rows are left out.
    connect(FFamContact->gtvTable, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!FFamContact->gtvTable->IsGroupRow(index))
            btnAddContactClick();
    });
    connect(FFamSelContact->gtvTable, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!FFamSelContact->gtvTable->IsGroupRow(index))
            btnDeleteContactClick();
    });
}

// Members are destroyed after this body but before the QWidget base deletes its children. Left to
// the base, the frames would outlive the lists they point to; deleting a child here also takes it
// off its parent, so it is not deleted twice.
TFmSelectContact::~TFmSelectContact()
{
    // The views go before the lists they show.
    delete FFamContactCategory;
    delete FFamContact;
    delete FFamSelContact;
}

void TFmSelectContact::SetShowFormHook(TShowForm AHook)
{
    ShowFormHook() = std::move(AHook);
}

bool TFmSelectContact::ShowForm(bool ACloudAccount, QStringList& ASelContactIDs, QWidget* AHandle)
{
    if (ShowFormHook())
        return ShowFormHook()(ACloudAccount, ASelContactIDs, AHandle);
    TFmSelectContact form(AHandle);
    form.Prepare(ACloudAccount, ASelContactIDs);
    if (form.ShowModal() != mrOk)
        return false;
    ASelContactIDs = form.ChosenIDs();
    return true;
}

void TFmSelectContact::Prepare(bool ACloudAccount, const QStringList& ASelContactIDs)
{
    // Set before the tree is built, since the handlers that building and selecting can trigger
    // work with this account.
    FCloudAccount = ACloudAccount;
    FFamContact->SetAccount(ACloudAccount);
    FFamSelContact->SetAccount(ACloudAccount);
    TDataMgrContactCategory* shared = nullptr;
    if (TDataMgrCenter* center = DataMgrCenter())
        shared = center->DataMgr<TDataMgrContactCategory>(dmContactCategory);
    if (shared)
        FDataMgrContactCategory->Clone(*shared, ACloudAccount);
    FFamContactCategory->SetSharedSource(shared);
    FFamContactCategory->GenerateTreeView(ACloudAccount);
    QTreeWidget* tree = FFamContactCategory->tvContactCategory;
    // Without a current item the first one is selected, and the folder change callback loads its
    // contacts. If an item is already current, or the tree is empty, no such change is made here,
    // so the load is called directly.
    if (!tree->currentItem() && tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
    else
        LoadSelectedNode();
    FDataMgrSelContact->LoadContact(ACloudAccount, ASelContactIDs);
    FFamSelContact->Bind();
}

void TFmSelectContact::LoadSelectedNode()
{
    // The candidates are about to show a category instead of search results. Forgetting the text
    // lets the same search run again: after searching "li" and picking another node, Enter on "li"
    // is not taken for a repeat.
    FFindText.clear();
    FFamContact->tvContactCategoryChange(FFamContactCategory->GetSelectedNodeData());
}

QStringList TFmSelectContact::ChosenIDs() const
{
    QStringList ids;
    const TMemData* data = FDataMgrSelContact->MemData();
    std::vector<int> rows;
    data->CollectSlots(rows);
    const int key = FDataMgrSelContact->Field(cfContactID)->Index();
    for (int slot : rows)
        ids << data->SlotText(slot, key);
    return ids;
}

void TFmSelectContact::btnAddContactClick()
{
    QStringList keep;
    QSet<QString> seen; // upper-case keys: a selection of thousands stays linear
    // A candidate is kept if it belongs to the picker's account, was not met earlier in this loop
    // and is not chosen yet. With "ab1", "AB1" and "c2" selected and "c2" already chosen, keep
    // ends as "ab1" alone.
    for (const TContactRef& contact : FFamContact->SelectedContacts())
        if (contact.CloudAccount == FCloudAccount && !seen.contains(contact.ContactID.toUpper()) &&
            !FDataMgrSelContact->ExistsContact(FCloudAccount, contact.ContactID)) {
            seen.insert(contact.ContactID.toUpper());
            keep << contact.ContactID;
        }
    if (keep.isEmpty())
        return;
    FDataMgrSelContact->Clone(*FDataMgrContact, FCloudAccount, keep);
    FFamSelContact->Bind();
}

// LocateContact makes the matching row current and Delete removes the current row, so a contact
// that is not found must be skipped or another row would go. The guard spans the whole loop and
// ends on return, before the callers refresh their view.
void TFmSelectContact::RemoveRows(TDataMgrContact& AList, const QList<TContactRef>& AContacts)
{
    TMemDataUpdateGuard updates(*AList.MemData());
    for (const TContactRef& contact : AContacts)
        if (AList.LocateContact(contact.CloudAccount, contact.ContactID))
            AList.MemData()->Delete();
}

void TFmSelectContact::btnDeleteContactClick()
{
    // The selection is taken as a separate list first, because removing rows changes what is
    // selected.
    const QList<TContactRef> contacts = FFamSelContact->SelectedContacts();
    if (contacts.isEmpty())
        return;
    RemoveRows(*FDataMgrSelContact, contacts);
    FFamSelContact->FullExpand();
}

void TFmSelectContact::ContactsDeleted(const QList<TContactRef>& AContacts)
{
    // The same contacts are tried on both lists, as a contact may be in either or both. Each
    // reference carries its account, so equal keys in the two accounts are not mixed up.
    RemoveRows(*FDataMgrContact, AContacts);
    RemoveRows(*FDataMgrSelContact, AContacts);
    FFamContact->FullExpand();
    FFamSelContact->FullExpand();
}

void TFmSelectContact::FindTextChanged(const QString& AText)
{
    // Offers the search button once the text differs from the last one searched. Emptying the box
    // by typing changes neither the buttons nor the candidates; Clear() does that.
    if (!IsBlankStr(AText) && AText.compare(FFindText, Qt::CaseInsensitive) != 0) {
        btnFindSearch->setVisible(true);
        btnFindClear->setVisible(false);
    }
}

void TFmSelectContact::Search()
{
    const QString text = btnFind->text();
    if (IsBlankStr(text))
        return;
    // A repeat of the listed search is dropped: after "Li", "li" returns here and FSearchCount
    // stays the same. A blank FFindText means no search is listed, so the text is searched.
    if (!IsBlankStr(FFindText) && text.compare(FFindText, Qt::CaseInsensitive) == 0)
        return;
    FFindText = text;
    ++FSearchCount;
    FFamContact->Find(text);
    btnFindSearch->setVisible(false);
    btnFindClear->setVisible(true);
}

void TFmSelectContact::Clear()
{
    btnFindSearch->setVisible(true);
    btnFindClear->setVisible(false);
    btnFind->clear();
    // Also done by LoadSelectedNode, but that call is skipped when no node is selected.
    FFindText.clear();
    if (FFamContactCategory->GetSelectedNodeData())
        LoadSelectedNode();
}

bool TFmSelectContact::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == btnFind) {
        switch (AEvent->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Search();
                // Returning true ends the handling of the key here, so Enter does not go on to
                // accept the dialog and Esc does not cancel it.
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                Clear();
                return true;
            }
            break;
        }
        // While the find box has the focus no button is the default one, so Enter belongs to the
        // search; leaving the box gives the role back to OK. Both events still go on to the base
        // class.
        case QEvent::FocusIn: SetDefaultButton(nullptr); break;
        case QEvent::FocusOut: SetDefaultButton(btnOk); break;
        default: break;
        }
    }
    return TFmModal::eventFilter(AWatched, AEvent);
}
