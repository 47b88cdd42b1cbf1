/*
 * Lists the conflict notes of the databases and lets the user settle chosen ones, by keeping the
 * local value or taking the other device's. Reload reads the notes into FNotes and builds one line
 * per note, each line holding its note's index; Chosen maps selected lines back to notes, and
 * Settle applies the decision. Settle ends by emitting NotesChanged, and the window's own
 * connection to that signal brings the list up to date. There is one window at a time, which
 * deletes itself on closing.
 */
#include "sync/ui/Form.SyncConflicts.h"

#include "core/BusyGuard.h"
#include "core/ClientDataChange.h"
#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/ColumnFit.h"
#include "platform/SqlCipher.h"
#include "sync/CloudSync.Conflicts.h"
#include "sync/ui/CloudSyncNotices.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A value as a cell shows it, and as its tip shows it.
constexpr int CellChars = 24;
constexpr int TipChars = 600;

// The QPointer turns null by itself when the window is deleted, so ShowForm and Current never see
// a dangling pointer.
QPointer<TFmSyncConflicts>& OpenWindow()
{
    static QPointer<TFmSyncConflicts> open;
    return open;
}

// The key a line keeps of its note.
constexpr int NoteRole = Qt::UserRole;

} // namespace

// Returns a lookup and not the connections themselves: the data centre and its modules are asked
// at each call. Null stands for no data centre, no module or a module that is not connected, and
// users of the lookup must expect it.
CloudSyncConflictNotes::TConnections TFmSyncConflicts::Connections()
{
    return [](TCloudSyncDatabase database) -> Platform::TSqlDatabase* {
        TDataMgrCenter* center = DataMgrCenter();
        if (!center)
            return nullptr;
        TDMSQLite* module = nullptr;
        switch (database) {
        case TCloudSyncDatabase::CloudTask: module = center->GetDMSQLite(true); break;
        case TCloudSyncDatabase::CloudKnowledge: module = center->GetDMSQLiteKnowledge(true); break;
        case TCloudSyncDatabase::CloudAttachment: module = center->GetDMSQLiteAttachment(true); break;
        case TCloudSyncDatabase::Config: module = center->LocalConfig(); break;
        }
        return module && module->Connected() ? &module->SQLiteConnection() : nullptr;
    };
}

TFmSyncConflicts::TFmSyncConflicts(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmSyncConflicts"));
    setWindowTitle(LoadResString(LanguageCtr_Form::sdxFormSyncConflictsTitle));
    // The window frees itself when closed; holders of the pointer from ShowForm must not delete
    // it.
    setAttribute(Qt::WA_DeleteOnClose);

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lvConflicts = new QTreeWidget(this);
    lvConflicts->setObjectName(QStringLiteral("lvConflicts"));
    lvConflicts->setRootIsDecorated(false);
    lvConflicts->setUniformRowHeights(true);
    lvConflicts->setAllColumnsShowFocus(true);
    lvConflicts->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvConflicts->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvConflicts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The labels follow the column order that Reload uses for its texts array; change both
    // together.
    lvConflicts->setHeaderLabels({QStringLiteral("记录"), QStringLiteral("内容"), QStringLiteral("本机的值"),
                                  QStringLiteral("另一台设备的值"), QStringLiteral("同步时间")});
    lvConflicts->header()->setStretchLastSection(false);
    auto* fit = new TColumnAutoFit(lvConflicts);
    fit->FillSection = [] { return int(colOther); };

    btnTakeOther = new QPushButton(QStringLiteral("采用另一台设备的值"), this);
    btnTakeOther->setObjectName(QStringLiteral("btnTakeOther"));
    btnKeep = new QPushButton(QStringLiteral("保留本机的值"), this);
    btnKeep->setObjectName(QStringLiteral("btnKeep"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    SetCancelButton(btnClose);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnTakeOther);
    buttons->addWidget(btnKeep);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addWidget(lvConflicts, 1);
    layout->addLayout(buttons);
    resize(1040, 420);

    connect(btnTakeOther, &QPushButton::clicked, this, &TFmSyncConflicts::TakeOther);
    connect(btnKeep, &QPushButton::clicked, this, &TFmSyncConflicts::Keep);
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(lvConflicts, &QTreeWidget::itemSelectionChanged, this, &TFmSyncConflicts::SelectionChanged);
    // Notes can change while the window is open, through a restore or merge or through Settle
    // itself, and each such signal rebuilds the list.
    connect(&TCloudSyncNews::Instance(), &TCloudSyncNews::NotesChanged, this, &TFmSyncConflicts::Reload);
    Reload();
}

TFmSyncConflicts::~TFmSyncConflicts() = default;

TFmSyncConflicts* TFmSyncConflicts::Current()
{
    return OpenWindow().data();
}

// Reuses the open window and refreshes it, in which case AHandle is not used. A new one is created
// when none exists. It returns at once, without waiting for the user.
TFmSyncConflicts* TFmSyncConflicts::ShowForm(QWidget* AHandle)
{
    TFmSyncConflicts* form = OpenWindow();
    if (!form) {
        form = new TFmSyncConflicts(AHandle);
        OpenWindow() = form;
    } else {
        form->Reload();
    }
    if (form->isMinimized())
        form->showNormal();
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

void TFmSyncConflicts::Reload()
{
    // The line chosen stays chosen, or its place does.
    int current = -1;
    // Taken before clear(), which deletes the items.
    if (QTreeWidgetItem* item = lvConflicts->currentItem())
        current = lvConflicts->indexOfTopLevelItem(item);
    try {
        FNotes = CloudSyncConflictNotes::Read(Connections());
    } catch (const Platform::TSqlError& e) {
        // After a failed read no old notes may stay behind, since the lines are rebuilt from this
        // list.
        FNotes.clear();
        TDataMgrCenter::WriteLog(QStringLiteral("Reading the synchronisation conflicts: %1").arg(QString::fromUtf8(e.what())));
    }
    lvConflicts->clear();
    QList<QTreeWidgetItem*> items;
    for (qsizetype i = 0; i < FNotes.size(); ++i) {
        const CloudSyncConflictNotes::TNote& n = FNotes[i];
        auto* item = new QTreeWidgetItem;
        // The position in this array is the column number, so it must keep the order of the column
        // constants.
        const QString texts[colCount] = {n.Record, n.Field, n.Here, n.Other, n.When};
        for (int c = 0; c < colCount; ++c) {
            item->setText(c, CloudSyncConflictNotes::Shortened(texts[c], CellChars));
            // A tip is added where the cell cannot show the value in full: a value of 30
            // characters gets one, and so does a short one with a line break. The tip itself is
            // cut at 600.
            if (texts[c].size() > CellChars || texts[c].contains(QLatin1Char('\n')))
                item->setToolTip(c, CloudSyncConflictNotes::Shortened(texts[c], TipChars));
        }
        // The index is valid until the next Reload, which replaces the notes and the lines
        // together.
        item->setData(colRecord, NoteRole, QVariant::fromValue(i));
        items << item;
    }
    lvConflicts->addTopLevelItems(items);
    lblInfo->setText(FNotes.isEmpty()
                         ? QStringLiteral("没有同步冲突。")
                         : QStringLiteral("以下%1处内容在本机和另一台设备上都有修改，程序保留了本机的值。"
                                          "选中一行，可以采用另一台设备的值（下次同步时上传），或保留本机的值。")
                               .arg(FNotes.size()));
    if (!items.isEmpty() && current >= 0)
        lvConflicts->setCurrentItem(items[std::min<qsizetype>(current, items.size() - 1)]);
    // Called directly because filling the list need not change the selection, and the buttons must
    // match it from the start.
    SelectionChanged();
}

void TFmSyncConflicts::SelectionChanged()
{
    const bool chosen = !lvConflicts->selectedItems().isEmpty();
    btnTakeOther->setEnabled(chosen);
    btnKeep->setEnabled(chosen);
}

// Returns copies of the notes, so Settle can go on working with them when FNotes is rebuilt.
QList<CloudSyncConflictNotes::TNote> TFmSyncConflicts::Chosen() const
{
    QList<CloudSyncConflictNotes::TNote> chosen;
    for (QTreeWidgetItem* item : lvConflicts->selectedItems()) {
        const qsizetype i = item->data(colRecord, NoteRole).toLongLong();
        if (i >= 0 && i < FNotes.size())
            chosen << FNotes[i];
    }
    return chosen;
}

// Settles the chosen notes one by one, then handles the consequences once for all of them. False
// tells that the program was busy and nothing was touched.
bool TFmSyncConflicts::Settle(bool ATakeOther)
{
    const QList<CloudSyncConflictNotes::TNote> chosen = Chosen();
    if (chosen.isEmpty())
        return true;
    // A synchronisation, a backup or a restore works on the same files.
    TBusyGuard guard(TBusyKind::Sync);
    if (!guard) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormProgramBusy));
        return false;
    }
    const CloudSyncConflictNotes::TConnections connections = Connections();
    bool written = false;
    bool gone = false;
    try {
        for (const CloudSyncConflictNotes::TNote& n : chosen) {
            Platform::TSqlDatabase* db = connections(n.Database);
            // A note whose database is not connected is passed over and stays for another time.
            if (!db)
                continue;
            if (!ATakeOther) {
                // Keeping the local value sets neither flag: no upload is marked and no view is
                // reloaded.
                CloudSyncConflicts::Keep(*db, n.Id);
                continue;
            }
            // False here means that the row the note speaks of is gone; the user is told once at
            // the end, however many there were.
            if (CloudSyncConflicts::TakeOther(*db, n.Id, TSQLiteBase::GetNowSeconds()))
                written = true;
            else
                gone = true;
        }
    } catch (const Platform::TSqlError& e) {
        // An error ends the loop, but not the function: if the first of three notes was taken and
        // the second fails, written is already true and the steps below still run for the first.
        TDataMgrCenter::WriteLog(QStringLiteral("Settling a synchronisation conflict: %1").arg(QString::fromUtf8(e.what())));
        ErrorBox(UserErrorText(e));
    }
    if (written) {
        // A change of the user's: it goes up at the next synchronisation,
        // and every view shows it.
        MarkClientDataChange();
        if (TDataMgrCenter* center = DataMgrCenter()) {
            // A failed reload is logged, so that the signal below is still sent.
            try {
                center->ReloadAfterRestore();
            } catch (const std::exception& e) {
                TDataMgrCenter::WriteLog(QStringLiteral("Reloading after a synchronisation conflict was settled: %1")
                                             .arg(QString::fromUtf8(e.what())));
            }
        }
    }
    // Sent whatever the outcome, after a failure too, so the list shows what the databases now
    // hold. The message about missing rows follows the refresh.
    emit TCloudSyncNews::Instance().NotesChanged();
    if (gone)
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormSyncConflictRowGone));
    return true;
}

void TFmSyncConflicts::TakeOther()
{
    Settle(true);
}

void TFmSyncConflicts::Keep()
{
    Settle(false);
}
