// The live tree equals a fresh one: a registered folder tree over the data
// centre's model hears random announced changes (new, rename, move,
// reorder, delete, retype, restore) and runs random commands of its own;
// after every step its structure (keys, captions, parents, sibling order)
// and its expanded nodes equal those of a tree bound to a freshly loaded
// model, and the node that was selected stays selected.
//
// Siblings with equal order indexes have no defined order (a restored row
// may tie with a newer one): such runs are compared in key order, and the
// live tree is checked to be sorted by order index.
//
// DAYMARK_PROPERTY_STEPS sets the number of steps (default 100);
// DAYMARK_PROPERTY_SEED the seed.
#include "FolderTreeFixture.h"

#include "tasks/store/FormMgr.TaskDrag.h"
#include "tasks/store/FormMgr.TaskEdit.h"

#include <QLineEdit>
#include <QSet>

#include <random>

using namespace FolderTreeFixture;

namespace {

class FolderTreeProperty : public TFolderTreeTest {
protected:
    // Both accounts: folders, projects and meetings three levels deep, a
    // task with a project below it, a completed project whose folder is not
    // loaded, and a ParentID cycle.
    void SeedModel()
    {
        for (const bool cloud : {true, false}) {
            const QString a = cloud ? QStringLiteral("C") : QStringLiteral("L");
            for (int i = 0; i < 3; ++i) {
                const QString f = a + QStringLiteral("F%1").arg(i);
                SeedKind(f, gtdFolder, {}, {{"OrderIndex", i + 1}}, cloud);
                for (int j = 0; j < 2; ++j) {
                    const QString p = f + QStringLiteral("P%1").arg(j);
                    SeedKind(p, j ? gtdMeeting : gtdProject, f, {{"OrderIndex", j + 1}, {"Status", 1 + j}}, cloud);
                    SeedKind(p + QStringLiteral("T"), gtdTask, p, {{"OrderIndex", 1}}, cloud);
                }
            }
            SeedKind(a + QStringLiteral("PC"), gtdProject, {},
                     {{"OrderIndex", 9}, {"Status", tstCompleted}}, cloud);
            SeedKind(a + QStringLiteral("PCF"), gtdFolder, a + QStringLiteral("PC"), {{"OrderIndex", 1}}, cloud);
            SeedKind(a + QStringLiteral("TT"), gtdTask, a + QStringLiteral("F0"), {{"OrderIndex", 7}}, cloud);
            SeedKind(a + QStringLiteral("TTP"), gtdProject, a + QStringLiteral("TT"), {{"OrderIndex", 1}}, cloud);
            SeedKind(a + QStringLiteral("X"), gtdFolder, a + QStringLiteral("Y"), {{"OrderIndex", 10}}, cloud);
            SeedKind(a + QStringLiteral("Y"), gtdFolder, a + QStringLiteral("X"), {{"OrderIndex", 11}}, cloud);
            SeedKind(a + QStringLiteral("XP"), gtdProject, a + QStringLiteral("X"), {{"OrderIndex", 1}}, cloud);
        }
    }

    // The tree as text, runs of equal order indexes in key order.
    static QString Structure(const TFamFolderTreeView& frame, const QModelIndex& parent = {})
    {
        const QAbstractItemModel* model = frame.DataModel();
        struct TNode {
            int Order;
            QString Key;
            QString Text;
        };
        std::vector<TNode> nodes;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const std::optional<TFolderProjectData> data = frame.NodeData(index);
            QString text = (data->CloudAccount ? QStringLiteral("1-") : QStringLiteral("0-")) + data->TaskID + '"' +
                           frame.NodeCaption(index) + '"';
            if (model->rowCount(index) > 0)
                text += (frame.tvFolder->isExpanded(index) ? QStringLiteral("+(") : QStringLiteral("(")) +
                        Structure(frame, index) + QLatin1Char(')');
            if (!nodes.empty() && nodes.back().Order > data->OrderIndex)
                ADD_FAILURE() << "not in order: " << data->TaskID.toStdString();
            nodes.push_back({data->OrderIndex, data->TaskID, text});
        }
        std::stable_sort(nodes.begin(), nodes.end(), [](const TNode& a, const TNode& b) {
            return a.Order != b.Order ? a.Order < b.Order : a.Key < b.Key;
        });
        QStringList texts;
        for (const TNode& n : nodes)
            texts << n.Text;
        return texts.join(QLatin1Char(' '));
    }

    // Every node of the tree, in display order (as if all were expanded).
    static std::vector<TFolderProjectData> Nodes(const TFamFolderTreeView& frame)
    {
        std::vector<TFolderProjectData> nodes;
        for (QModelIndex x = frame.FirstNode(); x.isValid(); x = frame.NextNode(x))
            nodes.push_back(*frame.NodeData(x));
        return nodes;
    }

    std::mt19937 Random;
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }

    // A live row of the account of one of the kinds, from the database.
    QString AnyRow(bool cloud, const QString& where)
    {
        QStringList keys;
        Db(cloud).SQLStream(QStringLiteral("SELECT TaskID FROM Task WHERE ") + where + QStringLiteral(" ORDER BY TaskID"),
                            {}, [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
        return keys.isEmpty() ? QString() : keys.at(Pick(int(keys.size())));
    }

    void Announced(bool cloud, QString& name)
    {
        const QString live = QStringLiteral("DeleteFlag = 0 AND Status NOT IN (5, 6)");
        const QString node = live + QStringLiteral(" AND GTDType IN (1, 2, 3)");
        switch (Pick(8)) {
        case 0: { // new
            name = "announced new";
            const TGTDType kinds[] = {gtdFolder, gtdProject, gtdMeeting};
            const QString parent = Pick(4) ? AnyRow(cloud, node) : QString();
            TFormMgrTaskEdit edit;
            edit.NewTaskEdit(cloud, kinds[Pick(3)], pjtParallel, parent,
                             TFormMgrTaskEdit::GetMaxOrderIndex(cloud, parent));
            edit.EditCache();
            edit.FSubject->SetAsString(QStringLiteral("new %1").arg(++FSerial));
            edit.PostCache();
            edit.SaveTaskEdit(nullptr);
            break;
        }
        case 1: { // rename
            name = "announced rename";
            const QString key = AnyRow(cloud, node);
            if (!key.isEmpty())
                Save(cloud, key, [this](TFormMgrTaskEdit& e) { e.FSubject->SetAsString(QStringLiteral("renamed %1").arg(++FSerial)); });
            break;
        }
        case 2: { // move by a saved parent
            name = "announced move";
            const QString key = AnyRow(cloud, node);
            const QString parent = Pick(5) ? AnyRow(cloud, live) : QString();
            if (key.isEmpty())
                break;
            try {
                Save(cloud, key, [&](TFormMgrTaskEdit& e) { e.FParentID->SetAsString(parent); });
            } catch (const std::exception&) {
                // An editor refuses a cycle; synchronised data still brings
                // them: stored as such, then announced by an edit of the row.
                name = "synchronised cycle";
                Db(cloud).SQLExce(QStringLiteral("UPDATE Task SET ParentID = :p WHERE TaskID = :id"),
                                  {{QStringLiteral("p"), parent}, {QStringLiteral("id"), key}});
                Save(cloud, key, [this](TFormMgrTaskEdit& e) {
                    e.FSubject->SetAsString(QStringLiteral("cycled %1").arg(++FSerial));
                });
            }
            break;
        }
        case 3: { // move by a drag elsewhere
            name = "announced drag";
            const QString key = AnyRow(cloud, node);
            const QString parent = AnyRow(cloud, live);
            if (key.isEmpty() || parent.isEmpty())
                break;
            QStringList below;
            TSQLiteTask(&Db(cloud)).GetRecurseTaskID(key, below);
            if (below.contains(parent))
                break;
            TDragTaskList list;
            TDragTask& t = list.Add();
            t.TaskID = key;
            t.CloudAccount = cloud;
            t.GTDType = static_cast<TGTDType>(Stored(key, "GTDType", cloud).toInt());
            TTaskDragMoveToAddChild().MoveToAddChild(cloud, parent, list, nullptr);
            break;
        }
        case 4: { // reorder
            name = "announced reorder";
            const QString a = AnyRow(cloud, node);
            const QString b = AnyRow(cloud, node);
            TFormMgrTaskEdit e1;
            TFormMgrTaskEdit e2;
            if (!a.isEmpty() && e1.GetTaskEdit(cloud, a) && e2.GetTaskEdit(cloud, b))
                TFormMgrTaskEdit::ExchageOrderIndex(e1, e2, nullptr);
            break;
        }
        case 5: { // delete
            name = "announced delete";
            const QString key = AnyRow(cloud, node);
            QStringList keys;
            if (!key.isEmpty())
                TFormMgrTaskEdit::DeleteTaskEdit(cloud, key, keys, nullptr);
            break;
        }
        case 6: { // retype: a node becomes a task (saved or in a batch), a task a node (in a batch)
            // The program turns records into folders, projects and meetings
            // only by its conversions, which announce a batch; a saved
            // buffer of a row a model does not hold is not added by any
            // model.
            name = "announced retype";
            const bool toTask = Pick(2);
            const QString key = AnyRow(cloud, live + (toTask ? QStringLiteral(" AND GTDType IN (1, 2, 3)")
                                                             : QStringLiteral(" AND GTDType = 6")));
            const TGTDType kinds[] = {gtdFolder, gtdProject, gtdMeeting};
            const TGTDType kind = toTask ? gtdTask : kinds[Pick(3)];
            if (key.isEmpty())
                break;
            if (toTask && Pick(2)) {
                Save(cloud, key, [kind](TFormMgrTaskEdit& e) { e.FGTDType->SetAsInteger(kind); });
                break;
            }
            Db(cloud).SQLExce(QStringLiteral("UPDATE Task SET GTDType = :k WHERE TaskID = :id"),
                              {{QStringLiteral("k"), int(kind)}, {QStringLiteral("id"), key}});
            TSQLiteTask task(&Db(cloud));
            task.LoadTask(QStringList{key});
            TDataMgrTaskBase batch;
            batch.AppendSQLiteTask(task, AccountRootID(cloud), cloud);
            Center->NotifySyncUpdateTaskBase(nullptr, &batch);
            break;
        }
        default: { // restore from the recycle bin
            name = "announced restore";
            const QString key = AnyRow(cloud, QStringLiteral("DeleteFlag = 1 AND Status NOT IN (5, 6)"));
            // A restore brings back the recycled ancestors too; a closed one
            // would stay in the live model, which keeps what it is told,
            // until the next load leaves it out.
            if (!key.isEmpty() && (Folders().LoadCompleted() || !ClosedAbove(cloud, key)))
                TFormMgrTaskEdit::RestoreTaskEdit(cloud, key);
            break;
        }
        }
    }

    // Whether a completed or cancelled row lies above the key.
    bool ClosedAbove(bool cloud, const QString& key)
    {
        QSet<QString> seen;
        QString at = Stored(key, QStringLiteral("ParentID"), cloud);
        while (!seen.contains(at)) {
            seen.insert(at);
            const QString status = Stored(at, QStringLiteral("Status"), cloud);
            if (status == QLatin1String("<none>"))
                return false;
            if (status == QLatin1String("5") || status == QLatin1String("6"))
                return true;
            at = Stored(at, QStringLiteral("ParentID"), cloud);
        }
        return false;
    }

    void Save(bool cloud, const QString& key, const std::function<void(TFormMgrTaskEdit&)>& change)
    {
        TFormMgrTaskEdit edit;
        if (!edit.GetTaskEdit(cloud, key))
            return;
        edit.EditCache();
        change(edit);
        edit.PostCache();
        edit.SaveTaskEdit(nullptr);
    }

    // A command of the tree on a random node; answers whether it chose
    // where the selection goes.
    bool Command(TFamFolderTreeView& frame, QString& name)
    {
        const std::vector<TFolderProjectData> nodes = Nodes(frame);
        if (nodes.empty())
            return false;
        const TFolderProjectData& pick = nodes[size_t(Pick(int(nodes.size())))];
        switch (Pick(10)) {
        case 0:
            name = "select";
            frame.SelectNode(pick.CloudAccount, pick.TaskID);
            return true;
        case 1: {
            name = "new child";
            frame.SelectNode(pick.CloudAccount, pick.TaskID);
            const int kind = Pick(3);
            if (kind == 0)
                frame.brbNewFolderClick();
            else if (kind == 1)
                frame.brbNewProjectClick();
            else
                frame.brbNewMeetingClick();
            FinishEdit(frame);
            return true;
        }
        case 2: {
            name = "enter";
            frame.SelectNode(pick.CloudAccount, pick.TaskID);
            const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier};
            QTest::keyClick(frame.tvFolder, Qt::Key_Return, mods[Pick(3)]);
            FinishEdit(frame);
            return true;
        }
        case 3: {
            name = "rename";
            frame.SelectNode(pick.CloudAccount, pick.TaskID);
            frame.brbRenameClick();
            if (auto* editor = qobject_cast<QLineEdit*>(frame.FDelegate->Editor())) {
                editor->setText(QStringLiteral("typed %1").arg(++FSerial));
                frame.EndEdit();
            }
            return true;
        }
        case 4:
            name = "delete";
            frame.SelectNode(pick.CloudAccount, pick.TaskID);
            Boxes().PushAnswer(idYes);
            frame.brbDeleteClick();
            return true;
        case 5:
            name = Pick(2) ? "move up" : "move down";
            frame.SelectNode(pick.CloudAccount, pick.TaskID);
            if (name == QLatin1String("move up"))
                frame.brbMoveUpClick();
            else
                frame.brbMoveDownClick();
            return true;
        case 6: {
            name = "drop";
            frame.SelectNode(pick.CloudAccount, pick.TaskID);
            const TFolderProjectData& target = nodes[size_t(Pick(int(nodes.size())))];
            const QModelIndex targetNode = frame.NodeOf(target.CloudAccount, target.TaskID);
            frame.DropOnNode(frame.tvFolder, targetNode, nullptr);
            return true;
        }
        case 7:
            name = "refresh";
            frame.brbRefreshClick();
            return false;
        case 8:
            name = "show completed";
            frame.brbShowCompleted->setChecked(!frame.brbShowCompleted->isChecked());
            frame.brbShowCompletedClick();
            return false;
        default:
            name = "expand or collapse";
            frame.SelectNode(pick.CloudAccount, pick.TaskID);
            if (Pick(2))
                frame.brbFullExpandClick();
            else
                frame.brbFullCollapseClick();
            return true;
        }
    }

    static void FinishEdit(TFamFolderTreeView& frame)
    {
        if (auto* editor = qobject_cast<QLineEdit*>(frame.FDelegate->Editor()))
            QTest::keyClick(editor, Qt::Key_Escape);
    }

    int FSerial = 0;
};

TEST_F(FolderTreeProperty, TheLiveTreeEqualsAFreshOneAfterEveryChange)
{
    const int steps = qEnvironmentVariableIsSet("DAYMARK_PROPERTY_STEPS")
                          ? qEnvironmentVariableIntValue("DAYMARK_PROPERTY_STEPS")
                          : 100;
    const unsigned seed = qEnvironmentVariableIsSet("DAYMARK_PROPERTY_SEED")
                              ? unsigned(qEnvironmentVariableIntValue("DAYMARK_PROPERTY_SEED"))
                              : 20250101u;
    Random.seed(seed);
    SeedModel();
    Folders().LoadFolderProject(false);
    auto live = ShownTree();
    live->SelectNode(true, QStringLiteral("CF0"));
    live->brbFullExpandClick();
    live->SelectNode(false, QStringLiteral("LF1"));

    for (int step = 0; step < steps; ++step) {
        const std::optional<TFolderProjectData> before = live->GetSelectedNodeData();
        QString name;
        bool choseSelection = false;
        if (Pick(2))
            Announced(Pick(2), name);
        else
            choseSelection = Command(*live, name);
        Flush();
        SCOPED_TRACE("step " + std::to_string(step) + ": " + name.toStdString() + " (seed " + std::to_string(seed) +
                     ")");

        TDataMgrFolderProject fresh;
        fresh.LoadFolderProject(Folders().LoadCompleted());
        TFamFolderTreeView freshTree;
        freshTree.SetDataMgrFolderProject(&fresh);
        freshTree.GenerateTreeView(true, QString());
        const QString shown = Structure(*live);
        ASSERT_EQ(Text(shown), Text(Structure(freshTree)));
        if (!choseSelection && before && live->NodeOf(before->CloudAccount, before->TaskID).isValid()) {
            const std::optional<TFolderProjectData> after = live->GetSelectedNodeData();
            ASSERT_TRUE(after.has_value());
            ASSERT_EQ(Text(after->TaskID), Text(before->TaskID));
        }
    }
}

} // namespace
