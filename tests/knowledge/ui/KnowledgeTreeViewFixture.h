/*
 * Lets a test drive a real tree widget and check both the stored rows and the nodes on screen. A
 * test seeds rows, calls Load to fill the cache and build the tree, selects a node and acts on the
 * frame. Nodes turns a model into lines of text, so that Shown, the live model, can be compared
 * with Fresh, a second model built from the databases.
 */
#pragma once
// The knowledge fixture with a tree frame over the shared cache, shown,
// the icon module, Chinese texts and scripted message boxes.
#include "KnowledgeFixture.h"
#include "FormsTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"

#include <QTest>

namespace KnowledgeUiTest {

using namespace KnowledgeTest;

// Every node in order as "path" (keys from the root, "cloud"/"local" for
// the roots), with the data of documents.
inline QStringList Nodes(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex(),
                         const QString& prefix = QString())
{
    // Each node is followed at once by its sub-tree, so the order of the lines is part of the
    // comparison. The path grows on the way down: "cloud", then "cloud>A", then "cloud>A>A1".
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const int type = index.data(TKnowledgeTreeModel::KnowledgeTypeRole).toInt();
        const QString name = type == kwtCloudAccount   ? QStringLiteral("cloud")
                             : type == kwtLocalAccount ? QStringLiteral("local")
                                                       : index.data(TKnowledgeTreeModel::KnowledgeIDRole).toString();
        const QString path = prefix.isEmpty() ? name : prefix + ">" + name;
        QString line = path;
        if (type == kwtKnowledge)
            line += QStringLiteral(" [%1|%2|%3|%4|%5]")
                        .arg(index.data().toString())
                        .arg(index.data(TKnowledgeTreeModel::OrderIndexRole).toInt())
                        .arg(index.data(TKnowledgeTreeModel::StoredImageIndexRole).toInt())
                        .arg(index.data(TKnowledgeTreeModel::DocTypeRole).toInt())
                        .arg(index.data(TKnowledgeTreeModel::EncrypteRole).toBool());
        out << line;
        out << Nodes(model, index, path);
    }
    return out;
}

class KnowledgeTreeViewTest : public KnowledgeFixture {
protected:
    // The frame is built last and freed first, so the icon module exists for as long as the frame
    // does.
    void SetUp() override
    {
        KnowledgeFixture::SetUp();
        SetChineseTexts();
        Icons = std::make_unique<TDMIcon>(Options);
        Frame = std::make_unique<TFamKnowledgeTreeView>();
        Frame->SetDataMgrKnowledge(&SharedKnowledge());
        Frame->resize(300, 400);
    }
    void TearDown() override
    {
        Frame.reset();
        Icons.reset();
        FormsTest::Flush();
        KnowledgeFixture::TearDown();
    }
    // Loads the cache and shows the tree.
    void Load()
    {
        SharedKnowledge().LoadKnowledge();
        Frame->GenerateTreeView();
        Frame->show();
        FormsTest::Flush();
    }
    // The tree a fresh cache and model build from the databases.
    QStringList Fresh()
    {
        // A cache of its own, not the shared one, since a stale shared cache would otherwise agree
        // with itself. It is declared before the model that points to it and so outlives it.
        TDataMgrKnowledge cache;
        cache.LoadKnowledge();
        TKnowledgeTreeModel fresh(&cache, nullptr);
        fresh.GenerateTreeView();
        return Nodes(fresh);
    }
    QStringList Shown() { return Nodes(*Frame->Model()); }
    QModelIndex At(const QString& key, bool cloud = true) { return Frame->Model()->IndexOf(cloud, key); }
    void Select(const QString& key, bool cloud = true)
    {
        // This clears the selection but not the current index, so after a null key nothing is
        // selected although a node may still be current.
        Frame->tvKnowledge->selectionModel()->clearSelection();
        if (!key.isNull())
            Frame->tvKnowledge->setCurrentIndex(key.isEmpty() ? Frame->Model()->RootIndex(cloud) : At(key, cloud));
    }
    // Rows of an account as "key:parent:order", in key order.
    QStringList Rows(bool cloud = true)
    {
        // SQLite sorts NULL first, so top-level rows, which show an empty parent, come before
        // children.
        QStringList rows;
        Knowledge(cloud).SQLStream(
            "SELECT KnowledgeID, IFNULL(ParentID, ''), OrderIndex FROM Knowledge WHERE DeleteFlag = 0 ORDER BY "
            "ParentID, OrderIndex, KnowledgeID",
            {}, [&rows](Platform::TSqlStatement& st) {
                rows << st.ColumnText(0) + ":" + st.ColumnText(1) + ":" + st.ColumnText(2);
            });
        return rows;
    }

    TScopedMessageBoxes FBoxes;
    TScriptedMessageBoxes& Boxes() { return FBoxes.Boxes; }
    TMemoryDialogOptions Options;
    std::unique_ptr<TDMIcon> Icons;
    std::unique_ptr<TFamKnowledgeTreeView> Frame;
};

} // namespace KnowledgeUiTest
