#pragma once
// The inbox list, the work-breakdown list and the inbox workspace under
// test: the folder-tree fixture with the real inbox and work-breakdown
// models and the real work-breakdown tree states in their slots. Lists are
// shown in plain windows; rows are read back from the databases.
#include "FolderTreeFixture.h"

#include "core/GeneralOptions.h"
#include "core/SettingsScope.h"
#include "core/UnvisibleOptions.h"
#include "tasks/store/DataMgr.Inbox.h"
#include "tasks/store/DataMgr.ProjectWBS.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"

#include <QItemSelectionModel>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace TaskListsFixture {

using namespace FolderTreeFixture;

inline TFolderProjectData NodeOf(bool cloudAccount, const QString& taskID,
                                 TFolderProjectType type = fptFolder)
{
    TFolderProjectData node;
    node.CloudAccount = cloudAccount;
    node.TaskID = taskID.isEmpty() ? AccountRootID(cloudAccount) : taskID;
    node.FolderProjectType =
        taskID.isEmpty() ? (cloudAccount ? fptCloudAccount : fptLocalAccount) : type;
    return node;
}

class TTaskListsTest : public TFolderTreeTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        TFolderTreeTest::Configure(hooks);
        hooks.Factories[dmInbox] = &TDataMgrInbox::Factory;
        hooks.Factories[dmProjectWBS] = &TDataMgrProjectWBS::Factory;
        hooks.Factories[dmProjectWBSTree] = &TDataMgrProjectWBSTree::Factory;
    }

    // The run's settings (general and hidden options, column layouts) in
    // the program folder.
    void SetUp() override
    {
        TFolderTreeTest::SetUp();
        Settings = std::make_unique<TSettingsScope>(Home.path(), QSize(1600, 900));
    }
    void TearDown() override
    {
        Flush();
        Settings.reset();
        TFolderTreeTest::TearDown();
    }

    TDataMgrInbox& Inbox() { return *Center->DataMgr<TDataMgrInbox>(dmInbox); }
    TDataMgrProjectWBS& Wbs() { return *Center->DataMgr<TDataMgrProjectWBS>(dmProjectWBS); }
    TDataMgrProjectWBSTree& WbsStates() { return *Center->DataMgr<TDataMgrProjectWBSTree>(dmProjectWBSTree); }

    // An inbox item of the cloud account.
    void SeedItem(const QString& key, const QString& parentID = {}, int order = 1, bool cloudAccount = true)
    {
        SeedKind(key, gtdInbox, parentID, {{QStringLiteral("OrderIndex"), order}}, cloudAccount);
    }

    // A row of the cloud account with its subject and place among its
    // siblings, for the pictures' sample trees; more adds or overrides
    // columns.
    void SeedTitled(const char* key, int kind, const char* parent, const char* subject, int order,
                    QVariantMap more = {})
    {
        more.insert("Subject", QString::fromUtf8(subject));
        more.insert("OrderIndex", order);
        SeedKind(QLatin1String(key), kind, QLatin1String(parent), more);
    }

    template <class TFrame>
    std::unique_ptr<TFrame> Shown()
    {
        auto frame = std::make_unique<TFrame>();
        frame->resize(900, 500);
        frame->show();
        return frame;
    }

    // Focuses the list so that its keys act.
    static void FocusList(TFamTaskTreeList& frame)
    {
        frame.window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.window()));
        frame.lstGrid->setFocus();
        QCoreApplication::processEvents();
    }

    // Selects the rows (in this order) and focuses the last.
    static void Select(TFamTaskTreeList& frame, const QStringList& keys, bool cloudAccount = true)
    {
        frame.lstGrid->selectionModel()->clearSelection();
        for (const QString& key : keys) {
            const QModelIndex index = frame.IndexOfTask(cloudAccount, key);
            ASSERT_TRUE(index.isValid()) << key.toStdString();
            frame.lstGrid->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    static void SelectRows(TFamTaskTreeList& frame, const QList<TTaskRowRef>& rows)
    {
        frame.lstGrid->selectionModel()->clearSelection();
        for (const TTaskRowRef& row : rows)
            frame.lstGrid->selectionModel()->setCurrentIndex(
                frame.IndexOfTask(row.CloudAccount, row.TaskID),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The list as text: each row as its key, "+" when expanded with
    // children, its children in brackets; siblings in the view's order.
    static QString ListText(const TFamTaskTreeList& frame, const QModelIndex& parent = {})
    {
        const QAbstractItemModel* model = frame.lstGrid->model();
        QStringList rows;
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            QString text = frame.RowOf(frame.Presenter()->SlotOfIndex(index)).TaskID;
            if (model->rowCount(index) > 0) {
                if (frame.lstGrid->isExpanded(index))
                    text += QLatin1Char('+');
                text += QLatin1Char('(') + ListText(frame, index) + QLatin1Char(')');
            }
            rows << text;
        }
        return rows.join(QLatin1Char(' '));
    }

    // "kind|parent|order|subject" of a stored row.
    QString StoredFull(const QString& key, bool cloudAccount = true)
    {
        return StoredRow(key, cloudAccount) + QLatin1Char('|') + Stored(key, QStringLiteral("Subject"), cloudAccount);
    }
    // The key of the one live row of the account that the keys do not
    // name; empty when none or several.
    QString NewKey(const QStringList& known, bool cloudAccount = true)
    {
        QStringList fresh;
        for (const QString& key : LiveKeys(cloudAccount)) {
            if (!known.contains(key))
                fresh << key;
        }
        return fresh.size() == 1 ? fresh.first() : QString();
    }

    std::unique_ptr<TSettingsScope> Settings;
};

} // namespace TaskListsFixture
