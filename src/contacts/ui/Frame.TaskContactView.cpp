/*
 * Keeps the contacts of one task in a grid grouped by role, and wraps that grid in a page with a
 * toolbar for adding, deleting, exporting and printing. The grid frame owns the contact list and
 * does the loading, saving and deleting on it. The page remembers the account and task of the last
 * load and uses them for later adds and saves, so LoadTaskContact has to come first. Changes to
 * the list and the page's own add and delete commands both end in Changed, which calls the host's
 * callback.
 */
#include "contacts/ui/Frame.TaskContactView.h"

#include "contacts/store/ContactDisplayName.h"
#include "contacts/store/DataMgr.TaskContact.h"
#include "contacts/ui/ContactColumns.h"
#include "contacts/ui/Form.SelectContact.h"
#include "core/ListColumnOptions.h"
#include "core/Utf8Text.h"
#include "forms/DMIcon.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "platform/MemData.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// ------------------------------------------------------------------ grid

TFamTaskContact::TFamTaskContact(QWidget* AOwner) : TFamGrid(AOwner), FDataMgrTaskContact(new TDataMgrTaskContact)
{
    setObjectName(QStringLiteral("FamTaskContact"));
    // The list goes after the grid's views and models (a child outlives
    // the frame's own destructors).
    struct TRelease : QObject {
        TDataMgrTaskContact* List = nullptr;
        ~TRelease() override { delete List; }
    };
    auto* release = new TRelease;
    release->List = FDataMgrTaskContact;
    // From here the frame owns the list through this child. FDataMgrTaskContact remains a plain
    // pointer to the same object and must not be deleted anywhere else.
    release->setParent(this);
    std::vector<TListColumn> columns;
    TListColumn role;
    role.Name = QStringLiteral("colRoleSubject");
    role.FieldName = QStringLiteral("RoleSubject");
    role.Caption = U("角色");
    role.Width = 120;
    columns.push_back(role);
    // The contact columns follow the role column, so the role comes first until a stored layout
    // moves it.
    for (TListColumn& column : ContactGridColumns()) {
        // The star column shows its pictures only.
        if (column.Name == QLatin1String("colStar"))
            column.DisplayText = [](const QVariant&) { return QString(); };
        columns.push_back(std::move(column));
    }
    // Run on the complete set, after the role column and the contact columns have been joined and
    // before the grid takes them over.
    ApplyContactOptionCaptions(columns);
    SetColumns(std::move(columns));
    gtvTable->setItemDelegate(new TContactColumnDelegate(gtvTable, DataModel()));
    gtvTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A cell opens by a click on a selected cell, by the edit key or by a double click. Plain
    // typing does not start an edit.
    gtvTable->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::DoubleClicked);
    // The grouping is set here and not in InitFrameState, so it holds without column options too.
    // Sorting the same column in descending order puts the role groups in descending order.
    SetGroupIndex(QStringLiteral("colRoleSubject"), 0);
    SortByColumn(QStringLiteral("colRoleSubject"), Qt::DescendingOrder);
}

void TFamTaskContact::InitFrameState()
{
    if (HasColumnOptions())
        LoadColumnLayout(TaskContactColumnOptions());
    // Has to follow the layout, which might show these two columns. The frame needs them as data,
    // not on screen.
    for (const char* key : {"colContactID", "colCloudAccount"})
        if (const int c = ColumnIndex(QLatin1String(key)); c >= 0)
            Columns()->SetVisible(c, false);
    // Drops the change marks left by applying the layout, so that SaveFrameState reacts to what
    // happens to the columns from now on.
    Columns()->ClearChanged();
}

void TFamTaskContact::SaveFrameState()
{
    // Nothing is written without column options or while the columns are unchanged. After a write
    // the marks are cleared, so a second call does not store the same layout again.
    if (!HasColumnOptions() || !ColumnPositionChange())
        return;
    StoreColumnLayout(TaskContactColumnOptions());
    Columns()->ClearChanged();
}

void TFamTaskContact::Bind()
{
    // The data object is attached when it differs from the grid's current one. The groups are
    // opened on every call, as each load can bring new ones.
    if (MemData() != FDataMgrTaskContact->MemData())
        SetMemData(FDataMgrTaskContact->MemData());
    FullExpand();
}

void TFamTaskContact::LoadTaskContact(bool ACloudAccount, const QString& ATaskID)
{
    // Kept for DeleteSelectTaskContact, which has no account parameter of its own.
    FCloudAccount = ACloudAccount;
    FDataMgrTaskContact->LoadTaskContact(ACloudAccount, ATaskID);
    Bind();
}

// Loads the task with a given set of contact IDs. FCloudAccount is not touched here, so the load
// without IDs must have run for the same account before a deletion; the page does it in that
// order.
void TFamTaskContact::LoadTaskContact(bool ACloudAccount, const QString& ATaskID, QStringList& AContactIDs)
{
    FDataMgrTaskContact->LoadTaskContact(ACloudAccount, ATaskID, AContactIDs);
    Bind();
}

void TFamTaskContact::SaveTaskContact(bool ACloudAccount, const QString& ATaskID)
{
    FDataMgrTaskContact->SaveTaskContact(ACloudAccount, ATaskID);
}

bool TFamTaskContact::DeleteSelectTaskContact()
{
    const TMemData* data = MemData();
    if (!data)
        return false;
    // The contact IDs are collected from all selected rows first and deleted in one call, so no
    // slot is read after the list has started to change.
    const int key = FDataMgrTaskContact->Field(cfContactID)->Index();
    QStringList ids;
    for (int slot : SelectedSlots())
        ids << data->SlotText(slot, key);
    // With no contact selected the list is left alone, and false tells the caller so.
    if (ids.isEmpty())
        return false;
    FDataMgrTaskContact->DeleteTaskContact(FCloudAccount, ids);
    // Opens the groups again, since the deletion changes the rows under them.
    FullExpand();
    return true;
}

// Appends to ANames without clearing it. The names come from the list and not from the grid, so
// the selection plays no part; a list that is not active adds nothing.
void TFamTaskContact::GetContactNames(QStringList& ANames) const
{
    const TMemData* data = FDataMgrTaskContact->MemData();
    if (!data || !data->Active())
        return;
    std::vector<int> rows;
    data->CollectSlots(rows);
    const auto text = [&](int slot, TContactField field) {
        return data->SlotText(slot, FDataMgrTaskContact->Field(field)->Index());
    };
    // Adds one entry per row, not per distinct contact. ContactDisplayName gets the four name
    // fields and picks the text to show.
    for (int slot : rows)
        ANames << ContactDisplayName(text(slot, cfFullName), text(slot, cfDisplayName), text(slot, cfFirstName),
                                     text(slot, cfLastName));
}

// ------------------------------------------------------------------ page

TFamTaskContactEdit::TFamTaskContactEdit(QWidget* AOwner) : TFamBase(AOwner)
{
    setObjectName(QStringLiteral("FamTaskContact"));
    barTaskContact = new QToolBar(U("Task Contacts"), this);
    barTaskContact->setObjectName(QStringLiteral("barTaskContact"));
    barTaskContact->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    brbAddContact = AddToolAction(barTaskContact, QStringLiteral("brbAddContact"), U("添加"), tiNew);
    brbDeleteContact = AddToolAction(barTaskContact, QStringLiteral("brbDeleteContact"), U("删除"), tiDelete);
    barTaskContact->addSeparator();
    auto* bsiSaveAs = new QToolButton(barTaskContact);
    bsiSaveAs->setObjectName(QStringLiteral("bsiSaveAs"));
    bsiSaveAs->setText(U("导出"));
    bsiSaveAs->setPopupMode(QToolButton::InstantPopup);
    bsiSaveAs->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The icons may not be available, in which case the button shows its text alone.
    if (const TDMIcon* icons = DMIcon())
        bsiSaveAs->setIcon(icons->imgIlRibbonSmall.Icon(tiExport));
    auto* saveAs = new QMenu(bsiSaveAs);
    brbSaveAsExcel = saveAs->addAction(U("Excel文件"));
    brbSaveAsHtml = saveAs->addAction(U("网页文件"));
    brbSaveAsTxt = saveAs->addAction(U("文本文件"));
    bsiSaveAs->setMenu(saveAs);
    barTaskContact->addWidget(bsiSaveAs);
    barTaskContact->addSeparator();
    brbPrint = AddToolAction(barTaskContact, QStringLiteral("brbPrint"), U("打印"), tiPrint);
    brbPreview = AddToolAction(barTaskContact, QStringLiteral("brbPreview"), U("预览"), tiPrint);

    FFamTaskContact = new TFamTaskContact(this);
    // Restores the column layout before the first load. The page's destructor is the counterpart
    // that stores it.
    FFamTaskContact->InitFrameState();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barTaskContact);
    layout->addWidget(FFamTaskContact, 1);

    connect(brbAddContact, &QAction::triggered, this, [this] { brbAddContactClick(); });
    connect(brbDeleteContact, &QAction::triggered, this, [this] { brbDeleteContactClick(); });
    // Exports and printing go straight to the grid and bypass the page, as they change nothing
    // that the host has to hear about.
    connect(brbSaveAsExcel, &QAction::triggered, FFamTaskContact, &TFamGrid::SaveAsExcel);
    connect(brbSaveAsHtml, &QAction::triggered, FFamTaskContact, &TFamGrid::SaveAsHtml);
    connect(brbSaveAsTxt, &QAction::triggered, FFamTaskContact, &TFamGrid::SaveAsTxt);
    connect(brbPrint, &QAction::triggered, FFamTaskContact, [this] { FFamTaskContact->Print(); });
    connect(brbPreview, &QAction::triggered, FFamTaskContact, [this] { FFamTaskContact->Preview(); });
    // Lets the page see the table's key presses before the table handles them; eventFilter below
    // picks out the Delete key.
    FFamTaskContact->gtvTable->installEventFilter(this);
}

TFamTaskContactEdit::~TFamTaskContactEdit()
{
    // The grid is a child widget and is destroyed later, by the base class destructor, so it can
    // still be used here.
    FFamTaskContact->SaveFrameState();
}

void TFamTaskContactEdit::LoadTaskContact(bool ACloudAccount, const QString& ATaskID)
{
    // Account and task are remembered after the load has returned, so a load that throws leaves
    // the page's former account and task in place.
    FFamTaskContact->LoadTaskContact(ACloudAccount, ATaskID);
    FCloudAccount = ACloudAccount;
    FTaskID = ATaskID;
}

// Saves under the account and task of the last load; the host calls it when the contacts are to be
// stored.
void TFamTaskContactEdit::SaveTaskContact()
{
    FFamTaskContact->SaveTaskContact(FCloudAccount, FTaskID);
}

QString TFamTaskContactEdit::GetContactNames() const
{
    QStringList names;
    FFamTaskContact->GetContactNames(names);
    return JoinContactNames(names);
}

void TFamTaskContactEdit::SetOnChange(std::function<void()> AOnChange)
{
    // The callback is stored first, and the list is hooked up only if there is one. Passing an
    // empty function unhooks the list again. The hook captures this page, not the callback, so
    // Changed uses whatever FOnChange holds at the time.
    FOnChange = std::move(AOnChange);
    if (FOnChange)
        FFamTaskContact->DataMgrTaskContact().OnChange = [this](TMemData&) { Changed(); };
    else
        FFamTaskContact->DataMgrTaskContact().OnChange = nullptr;
}

// Reached from the list's OnChange and from the add and delete commands, so one user action may
// call the host more than once; the callback has to cope with that.
void TFamTaskContactEdit::Changed()
{
    if (FOnChange)
        FOnChange();
}

void TFamTaskContactEdit::brbAddContactClick()
{
    QStringList ids;
    // The picker starts with the contacts already in the list, and the same ids then go into the
    // load. If the picker returns false, neither the list nor the host notices anything.
    FFamTaskContact->DataMgrTaskContact().GetContactIDs(ids);
    if (!TFmSelectContact::ShowForm(FCloudAccount, ids, window()))
        return;
    RunGuarded(this, [&] { FFamTaskContact->LoadTaskContact(FCloudAccount, FTaskID, ids); });
    Changed();
}

void TFamTaskContactEdit::brbDeleteContactClick()
{
    // The table gets the deletion as a callback and decides when it runs. The callback drops the
    // result of DeleteSelectTaskContact.
    FFamTaskContact->gtvTable->RemoveSelectedRows([this] { FFamTaskContact->DeleteSelectTaskContact(); });
    Changed();
}

bool TFamTaskContactEdit::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FFamTaskContact->gtvTable && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Delete removes contacts when pressed without modifiers and while no cell is being
        // edited; during an edit it belongs to the text. Returning true keeps the table from
        // handling the key as well, while combinations such as Shift+Delete go on to the base
        // class.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier &&
            !FFamTaskContact->gtvTable->Editing()) {
            brbDeleteContactClick();
            return true;
        }
    }
    return TFamBase::eventFilter(AWatched, AEvent);
}
