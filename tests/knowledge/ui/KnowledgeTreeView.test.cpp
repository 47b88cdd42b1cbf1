// The knowledge tree frame over the shared cache: the Enter table, the
// menu table, rename and delete, the drop table, the lock with scripted
// password dialogs, and random frame commands on both accounts compared
// with a fresh load after every step.
#include "KnowledgeTreeViewFixture.h"

#include "core/PasswordHash.h"
#include "core/SQLite.GlobalConfig.h"
#include "forms/Form.EnterPassword.h"
#include "forms/Form.NewPassword.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>

namespace {

using namespace KnowledgeUiTest;
using FormsTest::OnModal;

// Each test seeds a small tree, sends a command to the frame by key, click handler or model index,
// and then compares three views: the stored rows from Rows or K, the nodes on screen from Shown,
// and a tree rebuilt from the databases by Fresh. Checking Shown against Fresh catches a command
// that stores the right rows but leaves the cache or the model behind.
class KnowledgeTreeView : public KnowledgeTreeViewTest {
protected:
    // A, B and C are top-level cloud documents with orders 1 to 3, A1 is the sole child of A, and
    // L is alone in the local account. The expected rows in the tests below rest on these keys and
    // orders, so a change here means changing their tables too. Load comes last, since the cache
    // reads what is already stored.
    void SeedTree()
    {
        Seed("A", QVariant(), 1, 0, true, QStringLiteral("工作笔记"));
        Seed("B", QVariant(), 2, 0, true, QStringLiteral("读书"));
        Seed("C", QVariant(), 3, 0, true, QStringLiteral("生活"));
        Seed("A1", QString("A"), 1, 0, true, QStringLiteral("会议纪要"));
        Seed("L", QVariant(), 1, 0, false, QStringLiteral("本地"));
        Load();
    }
    // Rows of an account as "key:parent:order"; keys made by the test run
    // show as "*".
    QStringList Rows(bool cloud = true)
    {
        // This hides the Rows of the base class, whose output would contain the new keys, which a
        // test can't know in advance. Sorting by column 2 puts the empty parent first, so
        // top-level rows come before children: a new fourth top-level row gives "*::4" ahead of
        // "A1:A:1".
        QStringList rows;
        Knowledge(cloud).SQLStream(
            "SELECT KnowledgeID, IFNULL(ParentID, ''), OrderIndex FROM Knowledge WHERE DeleteFlag = 0 "
            "ORDER BY 2, 3, 1",
            {}, [&rows](Platform::TSqlStatement& st) {
                const QString key = st.ColumnText(0);
                const bool seeded = QStringList{"A", "B", "C", "A1", "L"}.contains(key);
                rows << (seeded ? key : QStringLiteral("*")) + ":" + st.ColumnText(1) + ":" + st.ColumnText(2);
            });
        return rows;
    }
    // Ends an open caption editor with the text.
    void FinishEdit(const QString& text)
    {
        // Commands that are refused open no editor, so callers may call this after any command
        // without knowing whether it took effect.
        if (!Frame->Editing())
            return;
        // The caption editor is reached through the keyboard focus, so the frame must be shown and
        // hold the focus. A failed ASSERT here leaves this helper but not the calling test.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        FormsTest::Flush();
    }
};

TEST_F(KnowledgeTreeView, EnterCreatesByTheSelectionAndTheModifiers)
{
    const QStringList seeded{"A::1", "B::2", "C::3", "A1:A:1"};
    struct Case {
        const char* selection; // nullptr: none, "": the cloud root
        Qt::KeyboardModifiers modifiers;
        QStringList rows;
    };
    // A new child of the root goes behind C, the last top-level document, and so gets order 4. The
    // same result is expected with nothing selected and with the cloud root selected, whatever
    // modifiers these cases use.
    const QStringList asChildOfRoot{"A::1", "B::2", "C::3", "*::4", "A1:A:1"};
    // With B selected, plain Enter inserts behind it: the new row takes 3 and C moves to 4. Shift
    // inserts before it: the new row takes 2, B moves to 3 and C to 4. Ctrl makes the first child
    // of B, with order 1. Alt and Ctrl+Shift on a document leave the rows as seeded, though on the
    // root, or with no selection, the combinations listed still create.
    const Case cases[] = {
        {nullptr, Qt::NoModifier, asChildOfRoot},
        {nullptr, Qt::AltModifier, asChildOfRoot},
        {"", Qt::NoModifier, asChildOfRoot},
        {"", Qt::ControlModifier | Qt::ShiftModifier, asChildOfRoot},
        {"B", Qt::NoModifier, {"A::1", "B::2", "*::3", "C::4", "A1:A:1"}},
        {"C", Qt::NoModifier, {"A::1", "B::2", "C::3", "*::4", "A1:A:1"}},
        {"B", Qt::ShiftModifier, {"A::1", "*::2", "B::3", "C::4", "A1:A:1"}},
        {"B", Qt::ControlModifier, {"A::1", "B::2", "C::3", "A1:A:1", "*:B:1"}},
        {"B", Qt::AltModifier, seeded},
        {"B", Qt::ControlModifier | Qt::ShiftModifier, seeded},
    };
    SeedTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.selection ? c.selection : "<none>") << " " << int(c.modifiers));
        // Each case starts from the seeded rows: the document made by the previous case is removed
        // and the shifted orders are put back, with A and A1 both falling under ELSE 1.
        Knowledge().SQLExce("DELETE FROM Knowledge WHERE KnowledgeID NOT IN ('A', 'B', 'C', 'A1')");
        Knowledge().SQLExce("UPDATE Knowledge SET OrderIndex = CASE KnowledgeID WHEN 'B' THEN 2 WHEN 'C' THEN 3 "
                            "ELSE 1 END");
        // The SQL above bypasses the cache, so the frame has to reload before a node is selected.
        Frame->brbRefreshClick();
        // A nullptr becomes a null string, which clears the selection, while "" stays an empty but
        // non-null string, which selects the cloud root. Select tells the two apart with isNull.
        Select(c.selection ? QString::fromLatin1(c.selection) : QString());
        QTest::keyClick(Frame->tvKnowledge, Qt::Key_Return, c.modifiers);
        FinishEdit(QStringLiteral("新文档"));
        EXPECT_EQ(Rows(), c.rows);
        // The local account has its own database, so its single row must come through each cloud
        // command unchanged.
        EXPECT_EQ(Rows(false), QStringList{"L::1"});
        EXPECT_EQ(Shown(), Fresh());
    }
}

TEST_F(KnowledgeTreeView, NewDocumentIsSelectedAndNamedInPlace)
{
    SeedTree();
    int changes = 0;
    QObject::connect(Frame.get(), &TFamKnowledgeTreeView::SelectedNodeChanged, [&changes] { ++changes; });
    Select("A");
    // Select has itself changed the selection by now, so the count restarts just before the
    // command under test.
    changes = 0;
    Frame->brbNewKnowledgeClick();
    EXPECT_TRUE(Frame->Editing());
    EXPECT_EQ(changes, 1); // once, when the new node is selected
    FinishEdit(QStringLiteral("新的子知识"));
    // GetSelectKnowledgeID reports the account through this argument. Starting from false makes
    // the check for true prove that it was written.
    bool cloud = false;
    const QString key = Frame->GetSelectKnowledgeID(cloud);
    EXPECT_TRUE(cloud);
    EXPECT_EQ(K(key, "Subject"), QStringLiteral("新的子知识"));
    EXPECT_EQ(K(key, "ParentID"), QStringLiteral("A"));
}

TEST_F(KnowledgeTreeView, ARefusingOwnerStopsNewDocumentsAndSelectionChanges)
{
    SeedTree();
    Select("A");
    int asked = 0;
    // The callback is set after Select("A"), as it would otherwise refuse that selection as well.
    Frame->SetOnFolderChanging([&asked](const QModelIndex&, bool& allow) {
        ++asked;
        allow = false;
    });
    Frame->brbNewKnowledgeClick();
    QTest::keyClick(Frame->tvKnowledge, Qt::Key_Return);
    Frame->tvKnowledge->setCurrentIndex(At("B"));
    // One question for each attempt: the new-document command, Enter, and the move to B. Since all
    // three are refused, no row is added and A stays selected.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(Rows(), (QStringList{"A::1", "B::2", "C::3", "A1:A:1"}));
    bool cloud = false;
    EXPECT_EQ(Frame->GetSelectKnowledgeID(cloud), QStringLiteral("A"));
}

TEST_F(KnowledgeTreeView, MenuFollowsTheSelectedNode)
{
    SeedTree();
    struct Case {
        const char* selection;
        QString enabled; // rename delete icon up down before after lock labels child
    };
    // Each digit stands for one action in the order of the list in the loop below, so both must be
    // changed together. For A the fourth digit is 0, because the first sibling can't move up; for
    // A1 the fourth and fifth are 0, because an only child can move neither way.
    const Case cases[] = {
        {"", "0000000111"},   // the cloud root
        {"B", "1111111111"},  // a document with siblings both sides
        {"A", "1110111111"},  // the first of its siblings
        {"A1", "1110011111"}, // an only child
        {nullptr, "0000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection ? c.selection : "<none>");
        Select(c.selection ? QString::fromLatin1(c.selection) : QString());
        // The handler that prepares the menu is called directly, so the states can be read without
        // opening the menu.
        Frame->pmKnowledgePopup();
        QString enabled;
        for (QAction* a : {Frame->brbRename, Frame->brbDelete, Frame->brbSetIcon, Frame->brbMoveUp,
                           Frame->brbMoveDown, Frame->btnNewKnowledgeBefore, Frame->btnNewKnowledgeAfter,
                           Frame->brbEncrypt, Frame->brbMaxim, Frame->brbNewKnowledge})
            enabled += a->isEnabled() ? '1' : '0';
        EXPECT_EQ(enabled, c.enabled);
    }
    // Separators are written as "|", so the comparison covers the grouping and order of the
    // actions as well as their captions.
    QStringList captions;
    for (QAction* a : Frame->pmKnowledge->actions())
        captions << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(captions.join(' '), QStringLiteral("在前面新增知识 在后面新增知识 新增子知识 | 重命名 删除 设置图标 加密 "
                                                 "推荐 | 往上移 往下移 | 刷新 | 全部折叠 全部展开"));
    // The mark is set through the model, so the menu has to read it from the node when it is
    // prepared; the other label must stay unchecked.
    Frame->Model()->ToggleSuccKnowledge(At("B"));
    Select("B");
    Frame->pmKnowledgePopup();
    EXPECT_TRUE(Frame->brbSuccKnowledge->isChecked());
    EXPECT_FALSE(Frame->brbMaxim->isChecked());
}

TEST_F(KnowledgeTreeView, RenameAndDeleteStoreOnlyWhatTheyShould)
{
    SeedTree();
    Select("A1");
    QTest::keyClick(Frame->tvKnowledge, Qt::Key_F2);
    ASSERT_TRUE(Frame->Editing());
    FinishEdit(QStringLiteral("周会纪要"));
    EXPECT_EQ(K("A1", "Subject"), QStringLiteral("周会纪要"));
    // The body is compared too, since a rename must write the caption and leave the text as it
    // was.
    EXPECT_EQ(K("A1", "RemarkText"), QStringLiteral("<p>A1</p>"));

    // The cloud root is an account and not a document: F2 opens no editor on it, and Delete
    // doesn't even ask.
    Select("");
    QTest::keyClick(Frame->tvKnowledge, Qt::Key_F2);
    EXPECT_FALSE(Frame->Editing());
    QTest::keyClick(Frame->tvKnowledge, Qt::Key_Delete);
    EXPECT_TRUE(Boxes().Asked.isEmpty());

    Select("A");
    // The answer must be queued before the key press, because the question is asked and answered
    // while the key is being handled.
    Boxes().PushAnswer(idNo);
    QTest::keyClick(Frame->tvKnowledge, Qt::Key_Delete);
    ASSERT_EQ(Boxes().Asked.size(), 1);
    // The preselected button is No, so confirming the question without reading it deletes nothing.
    EXPECT_EQ(Boxes().Asked[0].DefaultButton, idNo);
    EXPECT_EQ(K("A", "DeleteFlag"), "0");
    Boxes().PushAnswer(idYes);
    QTest::keyClick(Frame->tvKnowledge, Qt::Key_Delete);
    // Deleting marks the row and keeps it stored, which is why K can still read it. The mark goes
    // down to the child A1, and both leave the tree.
    EXPECT_EQ(K("A", "DeleteFlag"), "1");
    EXPECT_EQ(K("A1", "DeleteFlag"), "1");
    EXPECT_FALSE(At("A1").isValid());
    EXPECT_EQ(Shown(), Fresh());
}

TEST_F(KnowledgeTreeView, DropsFollowTheRule)
{
    struct Case {
        const char* source;
        const char* target; // "": the cloud root, "~L": the local document
        bool accepted;
        QStringList rows;
    };
    const QStringList seeded{"A::1", "B::2", "C::3", "A1:A:1"};
    // A1 dropped on the root goes behind C and gets order 4. B dropped on A follows A1 with order
    // 2, while A and C keep 1 and 3: the gap that B leaves isn't closed.
    const Case cases[] = {
        {"A", "A1", false, seeded},                                  // into its own sub-tree
        {"A1", "A", false, seeded},                                  // onto its parent
        {"A", "A", false, seeded},                                   // onto itself
        {"A", "~L", false, seeded},                                  // the other account
        {"A1", "", true, {"A::1", "B::2", "C::3", "A1::4"}},         // to the top, last
        {"B", "A", true, {"A::1", "C::3", "A1:A:1", "B:A:2"}},       // the old siblings keep their places
    };
    SeedTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " on " << c.target);
        // Drops add no rows, so putting back the parents and orders is enough to restore the
        // seeded tree for the next case.
        Knowledge().SQLExce("UPDATE Knowledge SET ParentID = CASE KnowledgeID WHEN 'A1' THEN 'A' ELSE NULL END, "
                            "OrderIndex = CASE KnowledgeID WHEN 'B' THEN 2 WHEN 'C' THEN 3 ELSE 1 END");
        Frame->brbRefreshClick();
        Select(QString::fromLatin1(c.source));
        const QString target = QString::fromLatin1(c.target);
        // The target index is looked up after the refresh, as an index taken earlier may not
        // survive a rebuilt model.
        const QModelIndex index = target == "~L" ? At("L", false) : target.isEmpty() ? Frame->Model()->RootIndex(true)
                                                                                      : At(target);
        // The drag check has to come first, because an accepted drop moves the source. Both must
        // give the same answer, so that the feedback during a drag agrees with what the drop does.
        EXPECT_EQ(Frame->DragOverNode(index), c.accepted);
        EXPECT_EQ(Frame->DropOnNode(index), c.accepted);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(Shown(), Fresh());
    }
}

TEST_F(KnowledgeTreeView, TheLockIsAMarkGuardedByTheHashedLoginPassword)
{
    SeedTree();
    // The settings are loaded anew on each call, so the checks see what was stored and not a value
    // held in memory.
    const auto stored = [this] {
        TSQLiteGlobalConfig config(&Task(true));
        config.Load();
        return config.FLoginPassword->AsString();
    };
    // Kept for comparison after locking and unlocking: the lock changes the Encrypte mark and
    // leaves the document's text alone.
    const QString body = K("B", "RemarkText");
    Select("B");
    // No password: cancelling the new one stores nothing and locks nothing.
    OnModal<TFmNewPassword>([](TFmNewPassword* d) { QTest::mouseClick(d->btnCancel, Qt::LeftButton); });
    // The handler for the dialog is registered before this call, since a modal dialog holds the
    // call until it is closed.
    Frame->brbEncryptClick();
    EXPECT_TRUE(PasswordHash::IsNoPassword(stored()));
    EXPECT_EQ(K("B", "Encrypte"), "0");
    // OK: the hash is stored and the mark set.
    OnModal<TFmNewPassword>([](TFmNewPassword* d) {
        d->edtNewPassword->setText(QStringLiteral("密码1"));
        d->edtConfirmPassword->setText(QStringLiteral("密码1"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    Frame->brbEncryptClick();
    EXPECT_TRUE(stored().startsWith(QStringLiteral("pbkdf2-sha256$")));
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("密码1"), stored()));
    EXPECT_EQ(K("B", "Encrypte"), "1");
    EXPECT_EQ(K("B", "RemarkText"), body);
    // Three wrong entries: still locked, and the program goes on.
    OnModal<TFmEnterPassword>([](TFmEnterPassword* d) {
        // The visibility check ends the typing once the dialog has closed itself; at most four
        // entries are tried.
        for (int i = 0; i < 4 && d->isVisible(); ++i) {
            d->edtPassword->setText(QStringLiteral("wrong"));
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        }
    });
    Frame->brbEncryptClick();
    EXPECT_EQ(K("B", "Encrypte"), "1");
    // The right one takes the mark off.
    OnModal<TFmEnterPassword>([](TFmEnterPassword* d) {
        d->edtPassword->setText(QStringLiteral("密码1"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    Frame->brbEncryptClick();
    EXPECT_EQ(K("B", "Encrypte"), "0");
    EXPECT_EQ(K("B", "RemarkText"), body);
    EXPECT_EQ(Shown(), Fresh());
}

TEST_F(KnowledgeTreeView, ExpandedStatesAreRecordedAndRestored)
{
    SeedTree();
    Frame->brbFullCollapseClick();
    EXPECT_FALSE(Frame->tvKnowledge->isExpanded(At("A")));
    Frame->brbFullExpandClick();
    EXPECT_TRUE(Frame->tvKnowledge->isExpanded(At("A")));
    // The states live in a data manager outside the frame, which is how a second frame can pick
    // them up.
    auto* states = Center->DataMgr<TDataMgrKnowledgeTree>(dmKnowledgeTree);
    EXPECT_TRUE(states->GetExpanded(true, "A"));
    Frame->tvKnowledge->collapse(At("A"));
    EXPECT_FALSE(states->GetExpanded(true, "A"));
    Frame->tvKnowledge->expand(At("A"));
    // A second frame over the same cache has no view state of its own, so A can be open in it only
    // if the recorded state was applied during the build.
    TFamKnowledgeTreeView again;
    again.SetDataMgrKnowledge(&SharedKnowledge());
    again.GenerateTreeView();
    EXPECT_TRUE(again.tvKnowledge->isExpanded(again.Model()->IndexOf(true, "A")));
}

TEST_F(KnowledgeTreeView, ABuildExpandsEachAccountsOwnStatesOnly)
{
    // Both accounts get the same key K, so a state looked up by key alone would open or close the
    // wrong node. K1 gives each K a child to show.
    for (bool cloud : {true, false}) {
        Seed("K", QVariant(), 1, 0, cloud);
        Seed("K1", QString("K"), 1, 0, cloud);
    }
    auto* states = Center->DataMgr<TDataMgrKnowledgeTree>(dmKnowledgeTree);
    states->SetExpanded(false, "K", true);
    states->SetExpanded(true, "K", false);
    // These two entries match no node: one names a document that doesn't exist, the other isn't in
    // the form of a key. The build has to pass over both.
    states->SetExpanded(true, "gone", true);
    states->SetExpandedKey("not a knowledge key", true);
    // The states are set before this call because the tree applies them while it is being built.
    Load();
    EXPECT_TRUE(Frame->tvKnowledge->isExpanded(At("K", false)));
    EXPECT_FALSE(Frame->tvKnowledge->isExpanded(At("K", true)));
}

TEST_F(KnowledgeTreeView, RandomCommandsOnBothAccountsMatchAFreshLoad)
{
    SeedTree();
    // The constant seed gives the same sequence on each run, so a failure at a given step can be
    // repeated.
    QRandomGenerator random(20261213);
    const auto anyNode = [&] {
        QList<QPair<bool, QString>> keys;
        for (bool cloud : {true, false})
            Knowledge(cloud).SQLStream("SELECT KnowledgeID FROM Knowledge WHERE DeleteFlag = 0", {},
                                       [&](Platform::TSqlStatement& st) { keys.append({cloud, st.ColumnText(0)}); });
        // About one pick in six is an account root, and an account may also run empty through
        // deletions; without the first check the draw below would index an empty list.
        if (keys.isEmpty() || random.bounded(6) == 0)
            return Frame->Model()->RootIndex(random.bounded(2) == 0);
        const auto& k = keys[random.bounded(int(keys.size()))];
        return At(k.second, k.first);
    };
    const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                          Qt::AltModifier};
    for (int step = 0; step < 150; ++step) {
        // Each step gets its own time, one second after the step before.
        Clock.Set(Now.addSecs(step));
        Frame->tvKnowledge->setCurrentIndex(anyNode());
        const int op = random.bounded(9);
        SCOPED_TRACE(testing::Message() << "step " << step << " operation " << op);
        // Many draws are meant to be refused, such as F2 on a root or a drop into the node's own
        // sub-tree; such a command must leave the screen and the databases in agreement as well.
        // F5 runs in about one step of 36, so differences have time to show before a reload would
        // hide them.
        switch (op) {
        case 0: QTest::keyClick(Frame->tvKnowledge, Qt::Key_Return, mods[random.bounded(4)]); break;
        case 1: QTest::keyClick(Frame->tvKnowledge, Qt::Key_F2); break;
        case 2: Boxes().PushAnswer(random.bounded(2) ? idYes : idNo); QTest::keyClick(Frame->tvKnowledge, Qt::Key_Delete); break;
        case 3: QTest::keyClick(Frame->tvKnowledge, Qt::Key_U, Qt::ControlModifier); break;
        case 4: QTest::keyClick(Frame->tvKnowledge, Qt::Key_D, Qt::ControlModifier); break;
        case 5: Frame->DropOnNode(anyNode()); break;
        case 6: Frame->brbMaximClick(); break;
        case 7: Frame->brbSuccKnowledgeClick(); break;
        case 8: if (random.bounded(4) == 0) QTest::keyClick(Frame->tvKnowledge, Qt::Key_F5); break;
        }
        // Closes the editor that Enter or F2 may have opened, so that the next step starts from
        // the tree; after other commands it does nothing.
        FinishEdit(QStringLiteral("文档%1").arg(step));
        ASSERT_FALSE(Frame->Editing());
        // ASSERT stops at the first difference, because later steps would build on a tree that is
        // already wrong.
        ASSERT_EQ(Shown(), Fresh());
    }
}

} // namespace
