// A tree node made to be named and left without a name does not stay: the
// folder tree (新建项目, Enter on a node), the knowledge tree and the
// contact-category tree, over the registration main() uses. It goes as a
// blank new row of a list goes: not kept, not in the recycle bin.
#include "ProgramFixture.h"

#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "tasks/ui/Form.ProjectWBS.h"

#include <QTreeWidget>

namespace {

using namespace ProgramFixture;

class UnnamedNodes : public TProgramTest {
protected:
    // The rows of a table a person can still reach (live or in the recycle
    // bin) as "subject|DeleteFlag", by subject.
    static QStringList Rows(const QString& ATable, bool AKnowledge = false)
    {
        TSQLiteQuery q;
        TDMSQLite* db = AKnowledge ? DataMgrCenter()->GetDMSQLiteKnowledge(true) : DataMgrCenter()->GetDMSQLite(true);
        db->SQLOpen(q, QStringLiteral("SELECT COALESCE(Subject, '') || '|' || DeleteFlag FROM ") + ATable +
                           QStringLiteral(" WHERE DeleteFlag <> 2 ORDER BY 1"));
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next())
            rows << q.Field(0)->AsString();
        return rows;
    }
    // Ends the open caption edit with a key, and lets the tree finish.
    static void EndEdit(QAbstractItemView* AView, Qt::Key AKey)
    {
        QWidget* editor = CellEditorOf(AView);
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, AKey);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(UnnamedNodes, AFolderTreeNodeLeftWithoutANameIsNotKept)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* projects = Open<TFmProjectWBS>(nviProject);
        ASSERT_NE(projects, nullptr);
        TFamFolderTreeView* tree = projects->FFamFolderTreeView;
        const QString kept = NewNode(tree, true, {}, projects->brbNewFolder, QStringLiteral("资料"));
        ASSERT_FALSE(kept.isEmpty());
        const QStringList before = Rows(QStringLiteral("Task"));

        // 新建项目, then Esc.
        ClickNode(tree, true, kept);
        Click(projects->brbNewProject);
        ASSERT_TRUE(tree->Editing());
        EndEdit(tree->tvFolder, Qt::Key_Escape);
        EXPECT_EQ(Rows(QStringLiteral("Task")), before);

        // Enter on a node (a sibling after it), then Esc; Shift+Enter (one
        // before it), then Enter on nothing typed; Ctrl+Enter (a child),
        // then spaces only.
        const struct {
            Qt::KeyboardModifiers Modifiers;
            QString Typed;
            Qt::Key End;
        } cases[] = {{Qt::NoModifier, QString(), Qt::Key_Escape},
                     {Qt::ShiftModifier, QString(), Qt::Key_Return},
                     {Qt::ControlModifier, QStringLiteral("  "), Qt::Key_Return}};
        for (const auto& c : cases) {
            SCOPED_TRACE(int(c.Modifiers));
            ClickNode(tree, true, kept);
            QTest::keyClick(tree->tvFolder, Qt::Key_Return, c.Modifiers);
            ASSERT_TRUE(tree->Editing());
            if (!c.Typed.isEmpty())
                TypeText(CellEditorOf(tree->tvFolder), c.Typed);
            EndEdit(tree->tvFolder, c.End);
            EXPECT_EQ(Rows(QStringLiteral("Task")), before);
            EXPECT_TRUE(tree->NodeOf(true, kept).isValid());
        }

        // Left by a click on another node.
        ClickNode(tree, true, kept);
        Click(projects->brbNewProject);
        ASSERT_TRUE(tree->Editing());
        ClickNode(tree, false, AccountRootID(false));
        QCoreApplication::processEvents();
        EXPECT_EQ(Rows(QStringLiteral("Task")), before);

        // A name typed keeps the node.
        ClickNode(tree, true, kept);
        QTest::keyClick(tree->tvFolder, Qt::Key_Return);
        TypeText(CellEditorOf(tree->tvFolder), QStringLiteral("报告"));
        EndEdit(tree->tvFolder, Qt::Key_Return);
        EXPECT_TRUE(Rows(QStringLiteral("Task")).contains(QStringLiteral("报告|0")));
    });
}

TEST_F(UnnamedNodes, AKnowledgeOrContactCategoryNodeLeftWithoutANameIsNotKept)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* knowledge = Open<TFmKnowledge>(nviKnowledge);
        ASSERT_NE(knowledge, nullptr);
        TFamKnowledgeTreeView& documents = *knowledge->FFamKnowledgeTreeView;
        const QStringList documentsBefore = Rows(QStringLiteral("Knowledge"), true);
        ClickIndex(documents.tvKnowledge, documents.Model()->RootIndex(true));
        Click(knowledge->brbNewKnowledge);
        ASSERT_TRUE(documents.Editing());
        EndEdit(documents.tvKnowledge, Qt::Key_Escape);
        EXPECT_EQ(Rows(QStringLiteral("Knowledge"), true), documentsBefore);

        auto* contacts = Open<TFmContact>(nviContact);
        ASSERT_NE(contacts, nullptr);
        TFamContactCategory& categories = *contacts->FamContactCategory();
        const QStringList categoriesBefore = Rows(QStringLiteral("ContactCategory"));
        Click(contacts->brbNewContactCategory);
        ASSERT_TRUE(categories.Editing());
        EndEdit(categories.tvContactCategory, Qt::Key_Escape);
        EXPECT_EQ(Rows(QStringLiteral("ContactCategory")), categoriesBefore);
    });
}

} // namespace
