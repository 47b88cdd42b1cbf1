#include "FormsTestSupport.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.SoftLoadProgress.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

using namespace FormsTest;

namespace {

// A record editor as the workspaces will have them: it loads a record, may
// hold unsaved changes the user refuses to drop, and forgets its record
// when it returns to its pool.
class TRecordEditor : public TFmExAppIcon {
public:
    explicit TRecordEditor(TEditFormKind AKind) : Kind(AKind) {}
    QString GetEditGuid() const override { return Key; }
    void Load(const QString& key)
    {
        Key = key;
        show();
    }
    TEditFormKind Kind;
    QString Key;
    bool Refuse = false;
    int Releases = 0;

protected:
    bool CloseQuery() override { return !Refuse; }
    void ReleaseEditRecord() override
    {
        ++Releases;
        Key.clear();
    }
};

class EditFormMgr : public TFormsTest {
protected:
    // Factories that record every editor they make.
    TEditFormFactories Factories()
    {
        TEditFormFactories factories;
        for (int k = 0; k < EditFormKindCount; ++k) {
            factories[k] = [this, k] {
                auto* editor = new TRecordEditor(static_cast<TEditFormKind>(k));
                Created.append(editor);
                return editor;
            };
        }
        return factories;
    }

    // How a workspace opens a record: the open editor comes to the front,
    // else an editor of the pool loads it.
    TRecordEditor* Open(TEditFormMgrCenter& center, TEditFormKind kind, const QString& key)
    {
        if (TEditFormMgrCenter::ExistsShow(key))
            return nullptr;
        auto* editor = center.Pool(kind).GetEditFormAs<TRecordEditor>();
        editor->Load(key);
        return editor;
    }

    void TearDown() override
    {
        for (const QPointer<TRecordEditor>& e : Created)
            delete e.data();
        TFormsTest::TearDown();
    }

    QList<QPointer<TRecordEditor>> Created;
};

TEST_F(EditFormMgr, ClosedEditorsReturnHiddenToTheirPoolAndAreReused)
{
    TEditFormMgrCenter center(Factories());
    TEditFormMgrBase& tasks = *center.FTaskEditFormMgr;
    TRecordEditor* a = Open(center, efkTask, QStringLiteral("task-1"));
    TRecordEditor* b = Open(center, efkTask, QStringLiteral("task-2"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(tasks.GetUsingCount(), 2);
    EXPECT_TRUE(center.ExistsEditForm());

    a->close();
    b->close();
    Flush();
    EXPECT_EQ(tasks.GetUsingCount(), 0);
    EXPECT_EQ(tasks.GetIdleCount(), 2);
    EXPECT_FALSE(center.ExistsEditForm());
    EXPECT_TRUE(TEditFormMgrCenter::CheckEditForm()); // they still exist, hidden
    for (TRecordEditor* e : {a, b}) {
        EXPECT_FALSE(e->isVisible());
        EXPECT_EQ(e->GetEditGuid(), QString());
        EXPECT_EQ(e->Releases, 1);
    }

    // The next two records reuse them, first closed first.
    EXPECT_EQ(Open(center, efkTask, QStringLiteral("task-3")), a);
    EXPECT_EQ(Open(center, efkTask, QStringLiteral("task-4")), b);
    EXPECT_EQ(Created.size(), 2);
}

TEST_F(EditFormMgr, ExistsShowBringsTheOpenEditorOfTheRecordToTheFront)
{
    TEditFormMgrCenter center(Factories());
    TRecordEditor* first = Open(center, efkTask, QStringLiteral("abc"));
    TRecordEditor* other = Open(center, efkProject, QStringLiteral("p"));
    ASSERT_TRUE(first && other);
    other->activateWindow();
    first->showMinimized();
    Flush();

    // Opening the same record again (another workspace, another case).
    EXPECT_EQ(Open(center, efkTask, QStringLiteral("ABC")), nullptr);
    Flush();
    EXPECT_EQ(center.FTaskEditFormMgr->GetUsingCount(), 1);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(QGuiApplication::focusWindow(), first->windowHandle());

    // Once closed, the record opens in an editor again; the idle editor
    // answers the empty key and never matches.
    first->close();
    EXPECT_FALSE(TEditFormMgrCenter::ExistsShow(QStringLiteral("abc")));
    EXPECT_EQ(Open(center, efkTask, QStringLiteral("abc")), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(EditFormMgr, RecordKeysCompareWithoutCaseOfAsciiLettersOnly)
{
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    } const cases[] = {
        {"abc", "ABC", true},
        {"{7A3F-e1}", "{7a3f-E1}", true},
        {"", "", true},
        {"", "a", false},
        {"abc", "abcd", false},
        {"abc", "abd", false},
        {"ä", "Ä", false}, // only ASCII letters fold
        {"任务", "任务", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameEditGuid(QString::fromUtf8(c.A), QString::fromUtf8(c.B)), c.Same) << c.A << " / " << c.B;
}

TEST_F(EditFormMgr, ReleasingAFormThePoolDidNotHandOutIsIgnored)
{
    TEditFormMgrCenter center(Factories());
    TRecordEditor* task = Open(center, efkTask, QStringLiteral("t"));
    center.FProjectEditFormMgr->ReleaseEditForm(task);
    EXPECT_EQ(center.FProjectEditFormMgr->GetIdleCount(), 0);
    EXPECT_TRUE(center.FTaskEditFormMgr->IsUsing(task));
    center.FTaskEditFormMgr->ReleaseEditForm(task);
    center.FTaskEditFormMgr->ReleaseEditForm(task);
    EXPECT_EQ(center.FTaskEditFormMgr->GetIdleCount(), 1);
}

TEST_F(EditFormMgr, InitializeFormBufferPrecreatesTheSixMostUsedEditors)
{
    TEditFormMgrCenter center(Factories());
    center.InitializeFormBuffer();
    QList<TEditFormKind> kinds;
    for (const auto& e : Created)
        kinds << e->Kind;
    EXPECT_EQ(kinds, (QList<TEditFormKind>{efkProject, efkMeeting, efkFolder, efkTask, efkContact, efkInbox}));
    for (int k = 0; k < EditFormKindCount; ++k) {
        const bool precreated = kinds.contains(static_cast<TEditFormKind>(k));
        EXPECT_EQ(center.Pool(static_cast<TEditFormKind>(k)).GetIdleCount(), precreated ? 1 : 0) << k;
    }
    // The first editor of those kinds is the precreated one.
    EXPECT_EQ(Open(center, efkTask, QStringLiteral("t")), Created[3].data());
    EXPECT_EQ(Created.size(), 6);
}

TEST_F(EditFormMgr, APoolWithoutItsEditorHandsOutNothing)
{
    TEditFormMgrCenter center(TEditFormFactories{});
    EXPECT_EQ(center.FConnectListEditFormMgr->GetEditForm(), nullptr);
    center.InitializeFormBuffer();
    EXPECT_EQ(center.FTaskEditFormMgr->GetIdleCount(), 0);
    EXPECT_TRUE(center.CloseEditForm());
}

// Three task editors, the second with unsaved changes that the user keeps:
// the last opened closes first, the close stops at the second, the first
// stays open, nothing is freed and the program keeps running.
TEST_F(EditFormMgr, CloseStopsAtTheEditorThatRefuses)
{
    TEditFormMgrCenter center(Factories());
    TRecordEditor* first = Open(center, efkTask, QStringLiteral("1"));
    TRecordEditor* second = Open(center, efkTask, QStringLiteral("2"));
    TRecordEditor* third = Open(center, efkTask, QStringLiteral("3"));
    TRecordEditor* contact = Open(center, efkContact, QStringLiteral("c"));
    second->Refuse = true;

    EXPECT_FALSE(center.CloseEditForm());
    Flush();
    EXPECT_FALSE(third->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(contact->isVisible()); // a later pool is not asked
    EXPECT_EQ(center.FTaskEditFormMgr->GetUsingCount(), 2);
    EXPECT_TRUE(center.FTaskEditFormMgr->IsIdle(third));
    EXPECT_EQ(Created.size(), 4);
    for (const auto& e : Created)
        EXPECT_FALSE(e.isNull()); // nothing freed

    // The user saved: now everything closes, and the idle editors are freed.
    second->Refuse = false;
    EXPECT_TRUE(center.CloseEditForm());
    Flush();
    for (const auto& e : Created)
        EXPECT_TRUE(e.isNull());
    EXPECT_FALSE(center.ExistsEditForm());
}

TEST_F(EditFormMgr, PoolsCloseInTheirOrder)
{
    TEditFormMgrCenter center(Factories());
    TRecordEditor* contact = Open(center, efkContact, QStringLiteral("c"));
    TRecordEditor* project = Open(center, efkProject, QStringLiteral("p"));
    contact->Refuse = true;
    EXPECT_FALSE(center.CloseEditForm());
    Flush();
    EXPECT_TRUE(contact->isVisible());
    // The project pool comes first in the centre: it was closed and freed.
    EXPECT_TRUE(Created[1].isNull());
    EXPECT_EQ(center.FProjectEditFormMgr->GetIdleCount(), 0);
    (void)project;
}

TEST_F(EditFormMgr, EditorsOfNoPoolAreClosedTooAndMayRefuse)
{
    TEditFormMgrCenter center(Factories());
    QPointer<TRecordEditor> loose = new TRecordEditor(efkTask);
    loose->Load(QStringLiteral("loose"));
    loose->Refuse = true;
    EXPECT_FALSE(center.CloseEditForm());
    ASSERT_FALSE(loose.isNull());
    EXPECT_TRUE(loose->isVisible());
    loose->Refuse = false;
    EXPECT_TRUE(center.CloseEditForm());
    Flush();
    EXPECT_TRUE(loose.isNull()); // freed itself on close
}

TEST_F(EditFormMgr, WithNoEditorOpenTheCloseClosesEveryOtherWindowButTheMain)
{
    TEditFormMgrCenter center(Factories());
    TFmBase main;
    TFmBase::SetMainForm(&main);
    main.show();
    QPointer<TFmBase> popup = new TFmBase;
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->show();
    TFmBase child(&main, Qt::Widget); // a workspace inside the main window
    child.show();
    EXPECT_TRUE(center.CloseEditForm());
    Flush();
    EXPECT_TRUE(popup.isNull());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(child.isVisible());
}

TEST_F(EditFormMgr, AnEditorFreedElsewhereLeavesItsPool)
{
    TEditFormMgrCenter center(Factories());
    TRecordEditor* a = Open(center, efkTask, QStringLiteral("a"));
    TRecordEditor* b = Open(center, efkTask, QStringLiteral("b"));
    b->close();
    delete a;
    delete b;
    EXPECT_EQ(center.FTaskEditFormMgr->GetUsingCount(), 0);
    EXPECT_EQ(center.FTaskEditFormMgr->GetIdleCount(), 0);
    EXPECT_TRUE(center.CloseEditForm());
}

TEST_F(EditFormMgr, AnEditorStillOpenWhenThePoolsGoFreesItselfLater)
{
    QPointer<TRecordEditor> kept;
    {
        TEditFormMgrCenter center(Factories());
        kept = Open(center, efkTask, QStringLiteral("k"));
        kept->Refuse = true;
    }
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(kept->EditFormMgr(), nullptr);
    kept->Refuse = false;
    kept->close();
    Flush();
    EXPECT_TRUE(kept.isNull());
}

TEST_F(EditFormMgr, TheLoadingStepCreatesTheProgramsPools)
{
    RegisterEditForm(efkTask, [this] {
        auto* e = new TRecordEditor(efkTask);
        Created.append(e);
        return e;
    });
    TLoadStepRegistry registry;
    RegisterEditFormLoadStep(registry);
    ASSERT_EQ(registry.StepsAt(lspCreateEditForms).size(), 1u);
    EXPECT_EQ(EditFormMgrCenter(), nullptr);
    registry.StepsAt(lspCreateEditForms).front().Run();
    ASSERT_NE(EditFormMgrCenter(), nullptr);
    EXPECT_EQ(EditFormMgrCenter()->FTaskEditFormMgr->GetIdleCount(), 1);
    EXPECT_EQ(EditFormMgrCenter()->FProjectEditFormMgr->GetIdleCount(), 0); // no editor registered
    FreeEditFormMgrCenter();
    EXPECT_EQ(EditFormMgrCenter(), nullptr);
    RegisterEditForm(efkTask, {});
}

} // namespace
