/*
 * Fills a read-only contact grid from a list that the host supplies, by category or by search, and
 * passes commands on its rows to the contact opener. Both loads refill FDataMgrContact and end in
 * Bind, which attaches its data to the grid. The host calls SetDataMgrContact first: until then
 * loads, edits and deletes return without doing anything. Account and contact key are read from
 * the row's own data, since a search can mix the accounts.
 */
#include "contacts/ui/Frame.SingleContactView.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/ui/ContactColumns.h"
#include "contacts/ui/Frame.ContactView.h"
#include "core/ListColumnOptions.h"
#include "core/UnvisibleOptions.h"
#include "core/Utf8Text.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "platform/MemData.h"

#include <QAction>
#include <QMenu>
#include <QPalette>

TFamSingleContact::TFamSingleContact(QWidget* AOwner) : TFamGrid(AOwner)
{
    std::vector<TListColumn> columns = ContactGridColumns();
    ApplyContactOptionCaptions(columns);
    SetColumns(std::move(columns));
    gtvTable->setItemDelegate(new TContactColumnDelegate(gtvTable, DataModel()));
    gtvTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gtvTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    gtvTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Runs for each row and reads FCloudAccount at that moment. With FCloudAccount true, a row
    // whose account value is 0 gives false != true and is greyed, and a value of 1 keeps the
    // normal colour. A row with a NULL account is left as it is.
    SetRowStyle([this](const TMemData& data, int slot, TRowStyle& style) {
        if (!FDataMgrContact)
            return;
        const int account = FDataMgrContact->FCloudAccount->Index();
        if (!data.SlotIsNull(slot, account) && (data.SlotInt64(slot, account) != 0) != FCloudAccount)
            style.Color = palette().color(QPalette::Disabled, QPalette::Text);
    });

    pmContent = new QMenu(this);
    pmContent->setObjectName(QStringLiteral("pmContent"));
    brbNewContact = pmContent->addAction(U("新建人脉"));
    brbNewContact->setObjectName(QStringLiteral("brbNewContact"));
    brbEditContact = pmContent->addAction(U("编辑"));
    brbEditContact->setObjectName(QStringLiteral("brbEditContact"));
    pmContent->addSeparator();
    brbDeleteContact = pmContent->addAction(U("删除"));
    brbDeleteContact->setObjectName(QStringLiteral("brbDeleteContact"));
    SetContentMenu(pmContent);
    connect(brbNewContact, &QAction::triggered, this, [this] { brbNewContactClick(); });
    connect(brbEditContact, &QAction::triggered, this, [this] { brbEditContactClick(); });
    connect(brbDeleteContact, &QAction::triggered, this, [this] { brbDeleteContactClick(); });
}

void TFamSingleContact::InitFrameState()
{
    if (HasColumnOptions())
        LoadColumnLayout(ContactColumnOptions());
    // Done after the layout is loaded, since the layout could otherwise show the key columns
    // again.
    for (const char* key : {"colContactID", "colCloudAccount"})
        if (const int c = ColumnIndex(QLatin1String(key)); c >= 0)
            Columns()->SetVisible(c, false);
    // The stored view is a plain number, so it is checked against the range cntNone to cntTag
    // before it is used as a view; a value outside gives no grouping. Without hidden options the
    // star view is the default.
    const int view = HasUnvisibleOptions() ? int(UnvisibleOptions().ContactView()) : int(cntStar);
    FContactView = view >= cntNone && view <= cntTag ? TContactViewType(view) : cntNone;
    const QString column = TFamContact::ViewColumn(FContactView);
    BeginUpdate();
    if (!column.isEmpty()) {
        SetGroupIndex(column, 0);
        // The grouped column is hidden because the group rows already show its value; the star
        // column stays visible.
        Columns()->SetVisible(ColumnIndex(column), FContactView == cntStar);
    }
    EndUpdate();
    // Never written back: the layout is the contact grid's.
    Columns()->ClearChanged();
}

void TFamSingleContact::Bind()
{
    if (!FDataMgrContact)
        return;
    // Attaching is needed once per data object; later loads into the same one skip it. Opening the
    // groups and focusing the first row happen after every load.
    if (MemData() != FDataMgrContact->MemData())
        SetMemData(FDataMgrContact->MemData());
    FullExpand();
    FocusFirstRow();
}

void TFamSingleContact::tvContactCategoryChange(const TContactCategoryData* ANode)
{
    if (!ANode || !FDataMgrContact)
        return;
    TWaitCursor wait;
    // Load and Bind share one guarded step, so a load that throws skips Bind and leaves the focus
    // and the groups alone.
    RunGuarded(this, [&] {
        // A root node has the whole account listed; its category ID is not used.
        if (ANode->IsRoot())
            FDataMgrContact->LoadContact(ANode->CloudAccount);
        else
            FDataMgrContact->LoadContact(ANode->CloudAccount, ANode->ContactCategoryID);
        Bind();
    });
}

void TFamSingleContact::Find(const QString& AText)
{
    if (!FDataMgrContact)
        return;
    TWaitCursor wait;
    RunGuarded(this, [&] {
        FDataMgrContact->FindContact(AText);
        Bind();
    });
}

QList<TContactRef> TFamSingleContact::SelectedContacts() const
{
    QList<TContactRef> contacts;
    const TMemData* data = MemData();
    if (!FDataMgrContact || !data)
        return contacts;
    const int account = FDataMgrContact->FCloudAccount->Index();
    const int key = FDataMgrContact->Field(cfContactID)->Index();
    // Rows without an account are left out, because a TContactRef needs both the account and the
    // key to name a contact.
    for (int slot : SelectedSlots())
        if (!data->SlotIsNull(slot, account))
            contacts << TContactRef{data->SlotInt64(slot, account) != 0, data->SlotText(slot, key)};
    return contacts;
}

void TFamSingleContact::brbNewContactClick()
{
    // Falls back to the root of the frame's own account when the host has set no NewContactTarget.
    std::pair<bool, QString> target{FCloudAccount, AccountRootID(FCloudAccount)};
    if (NewContactTarget)
        target = NewContactTarget();
    RunGuarded(this, [&] { ContactOpener().NewContact(target.first, target.second); });
}

void TFamSingleContact::brbEditContactClick()
{
    // Edits the focused row, not the selection. With no focused data row, or one whose account is
    // NULL, nothing is opened.
    const TMemData* data = MemData();
    const int slot = FocusedSlot();
    if (!FDataMgrContact || !data || slot == TMemData::NoSlot)
        return;
    const int account = FDataMgrContact->FCloudAccount->Index();
    if (data->SlotIsNull(slot, account))
        return;
    // Taken from the row and not from FCloudAccount, as the row may belong to the other account.
    // Both values are copied out before the opener runs, so they do not depend on the slot
    // afterwards.
    const bool cloudAccount = data->SlotInt64(slot, account) != 0;
    const QString contactID = data->SlotText(slot, FDataMgrContact->Field(cfContactID)->Index());
    RunGuarded(this, [&] { ContactOpener().EditContact(*FDataMgrContact, cloudAccount, contactID); });
}

void TFamSingleContact::brbDeleteContactClick()
{
    if (!FDataMgrContact)
        return;
    // Collected before the deletion, because the host is told afterwards which contacts went and
    // their rows can no longer be read then.
    const QList<TContactRef> contacts = SelectedContacts();
    if (contacts.isEmpty())
        return;
    // Stays false unless DeleteContacts returns true, so a deletion that throws is not reported to
    // the host.
    bool deleted = false;
    RunGuarded(this, [&] { deleted = ContactOpener().DeleteContacts(this, *FDataMgrContact, contacts); });
    if (deleted && OnContactsDeleted)
        OnContactsDeleted(contacts);
}
