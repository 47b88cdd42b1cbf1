#pragma once
// The folder-tree windows' tests: a program folder with the shipped
// databases, a data centre whose folder/project slot holds the real model
// and whose tree-state slot the real states (the other task views record
// what they hear, see TaskViewFixture), Chinese texts and scripted message
// boxes. A tree is shown as text: each node as its key (the roots as
// <cloud> and <local>) with its caption when it differs, "+" when it is
// expanded and has children, its children in brackets.
#include "TaskViewFixture.h"
#include "TreeTestSupport.h"

#include "core/texts/TextGroups.h"
#include "forms/Form.BaseForm.h"
#include "forms/Form.ExAppIconForm.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"
#include "platform/MemDataModel.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/DataMgr.TaskTreeState.h"
#include "tasks/ui/Frame.FolderTreeView.h"

#include <QApplication>
#include <QTest>

namespace FolderTreeFixture {

using namespace TaskViewFixture;
using TreeTestSupport::Text;

// An editor window of one record, as the pools would hold it.
class TRecordWindow : public TFmExAppIcon {
public:
    explicit TRecordWindow(QString key) : FKey(std::move(key)) {}
    QString GetEditGuid() const override { return FKey; }

private:
    QString FKey;
};

inline void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class TFolderTreeTest : public TViewTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmFolderProject] = &TDataMgrFolderProject::Factory;
        hooks.Factories[dmFolderProjectTree] = &TDataMgrFolderProjectTree::Factory;
    }
    void SetUp() override
    {
        TViewTest::SetUp();
        SetChineseTexts();
        TFmBase::SetMainForm(nullptr);
    }
    void TearDown() override
    {
        Flush();
        TViewTest::TearDown();
    }

    TDataMgrFolderProject& Folders() { return *Center->DataMgr<TDataMgrFolderProject>(dmFolderProject); }
    TDataMgrFolderProjectTree& States()
    {
        return *Center->DataMgr<TDataMgrFolderProjectTree>(dmFolderProjectTree);
    }

    // A folder (kind 1) of the cloud account at the top level unless told
    // otherwise.
    void SeedKind(const QString& taskID, int kind, const QString& parentID = {}, QVariantMap values = {},
                  bool cloudAccount = true)
    {
        values.insert(QStringLiteral("GTDType"), kind);
        if (!parentID.isEmpty())
            values.insert(QStringLiteral("ParentID"), parentID);
        Seed(taskID, values, cloudAccount);
    }

    // A shown frame over the data centre's model, registered, bound.
    std::unique_ptr<TFamFolderTreeView> ShownTree(bool registered = true)
    {
        auto frame = std::make_unique<TFamFolderTreeView>();
        frame->SetDataMgrFolderProject(&Folders());
        frame->GenerateTreeView(true, QString());
        if (registered)
            frame->RegisterActive();
        frame->resize(300, 400);
        frame->show();
        return frame;
    }

    // Focuses the tree so that its keys act.
    static void Focus(TFamFolderTreeView& frame)
    {
        frame.window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.window()));
        frame.tvFolder->setFocus();
        QCoreApplication::processEvents();
    }

    // The tree as text; siblings in the view's order.
    static QString Shown(const TFamFolderTreeView& frame, const QModelIndex& parent = {})
    {
        const QAbstractItemModel* model = frame.DataModel();
        QStringList nodes;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const std::optional<TFolderProjectData> data = frame.NodeData(index);
            QString text = data->TaskID;
            if (text == CloudRootID)
                text = QStringLiteral("<cloud>");
            else if (text == LocalRootID)
                text = QStringLiteral("<local>");
            else if (frame.NodeCaption(index) != data->TaskID)
                text += QLatin1Char(':') + frame.NodeCaption(index);
            if (model->rowCount(index) > 0) {
                if (frame.tvFolder->isExpanded(index))
                    text += QLatin1Char('+');
                text += QLatin1Char('(') + Shown(frame, index) + QLatin1Char(')');
            }
            nodes << text;
        }
        return nodes.join(QLatin1Char(' '));
    }

    QString StoredRow(const QString& taskID, bool cloudAccount = true)
    {
        return Stored(taskID, QStringLiteral("GTDType"), cloudAccount) + QLatin1Char('|') +
               Stored(taskID, QStringLiteral("ParentID"), cloudAccount) + QLatin1Char('|') +
               Stored(taskID, QStringLiteral("OrderIndex"), cloudAccount);
    }

    // The keys of the account's live rows, sorted.
    QStringList LiveKeys(bool cloudAccount = true)
    {
        QStringList keys;
        Db(cloudAccount).SQLStream(QStringLiteral("SELECT TaskID FROM Task WHERE DeleteFlag = 0 ORDER BY TaskID"), {},
                                   [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
        return keys;
    }

    TScopedMessageBoxes FBoxes;
    TScriptedMessageBoxes& Boxes() { return FBoxes.Boxes; }
};

} // namespace FolderTreeFixture
