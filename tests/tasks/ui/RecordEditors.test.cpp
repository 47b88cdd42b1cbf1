// The one opener of task records: which editor a reminder of the list or a
// reminder link opens, for every kind of record and whether the record is
// live, in the recycle bin, removed or missing. Editors are test openers
// that record what they were given.
#include "RemindWindowsFixture.h"

#include "tasks/store/Remind.ModuleLogic.h"

using namespace RemindWindowsFixture;

namespace {

// Checks which editor a reminder or task key leads to, with openers that record a text such as
// "note:T1" in place of real windows. SetUp registers the recorders, a test seeds the account's
// database and, for reminders, loads the list, then asks RecordEditors() to open something. Take
// returns what was recorded and empties it, so consecutive checks do not mix. The names here are
// indexed by the numeric value of TRecordEditor, so their order must follow that enum.
const char* const EditorNames[RecordEditorCount] = {"folder",   "project",  "meeting", "inbox",
                                                     "note",     "template", "contact record", "task"};

class RecordEditorsTest : public TRemindWindows {
protected:
    void SetUp() override
    {
        TRemindWindows::SetUp();
        RegisterAll();
        // The buffer is destroyed when the lambda returns; just the recorded text remains.
        RecordEditors().RegisterRemind([this](std::unique_ptr<TFormMgrRemindEdit> edit) {
            Opened << QStringLiteral("reminder editor:") + edit->RemindID();
        });
    }
    void RegisterAll()
    {
        for (int e = 0; e < RecordEditorCount; ++e) {
            // The index is captured by value, because the loop variable has moved on by the time
            // an opener runs.
            RecordEditors().Register(TRecordEditor(e), [this, e](std::unique_ptr<TFormMgrTaskEdit> edit) {
                Opened << QLatin1String(EditorNames[e]) + QLatin1Char(':') + edit->FTaskID->AsString();
            });
        }
    }
    void SeedTask(bool cloud, const QString& key, int gtdType, int deleteFlag)
    {
        TSeedTask t = Task(key, key);
        t.GTDType = gtdType;
        t.DeleteFlag = deleteFlag;
        RemindFixture::SeedTask(Db(cloud), t);
    }
    void SeedLinked(bool cloud, const QString& key, const QVariant& foreignID, int foreignType)
    {
        TSeedRemind r;
        r.RemindID = key;
        r.ForeignID = foreignID;
        r.ForeignType = foreignType;
        SeedRemind(Db(cloud), r);
    }
    // An empty result means that nothing was opened since the last call.
    QString Take()
    {
        const QString opened = Opened.join(QLatin1Char(','));
        Opened.clear();
        return opened;
    }

    QStringList Opened;
};

// Live, Recycled and Removed are seeded with delete flags 0, 1 and 2. Missing seeds no record at
// all, so the reminder's link points nowhere.
enum TState { Live, Recycled, Removed, Missing };

TEST_F(RecordEditorsTest, AReminderOfTheListOpensByItsLinkAndItsRecordsKind)
{
    // Pairs the stored type number with the name of the editor expected for it.
    const std::pair<int, const char*> kinds[] = {{1, "folder"}, {2, "project"}, {3, "meeting"},
                                                 {4, "inbox"},  {6, "task"},    {8, "note"},
                                                 {9, "template"}, {10, "contact record"}};
    const std::pair<TState, const char*> states[] = {
        {Live, "live"}, {Recycled, "recycled"}, {Removed, "removed"}, {Missing, "missing"}};
    struct Case {
        QString RemindID;
        QString Expected;
    };
    // Expectations are collected while seeding and checked after a single load of the list. There
    // are 2 x 2 x 8 x 4 = 128 cases.
    std::vector<Case> cases;
    int n = 0;
    // One transaction covers the whole seeding, so SQLite need not commit row by row. It is
    // committed before the list is loaded.
    TDMSQLiteTransaction seeding(Db(false));
    for (bool blankForeignID : {true, false}) {
        for (int foreignType : {1, 2}) {
            for (const auto& [kind, editor] : kinds) {
                for (const auto& [state, stateName] : states) {
                    // The record and its reminder share a number, so a failing R70 points straight
                    // to T70.
                    const QString taskID = QStringLiteral("T%1").arg(++n);
                    const QString remindID = QStringLiteral("R%1").arg(n);
                    if (state != Missing)
                        SeedTask(false, taskID, kind, state == Live ? 0 : state == Recycled ? 1 : 2);
                    SeedLinked(false, remindID, blankForeignID ? QVariant() : QVariant(taskID), foreignType);
                    // The order of the tests matters. A blank link leads to the reminder's own
                    // editor whatever the type, and a link of type 2 opens nothing. With type 1, a
                    // live or recycled record opens by its kind, and a removed or missing one
                    // falls back to the reminder. So R70, a recycled project, expects
                    // "project:T70", R71, a removed one, "reminder editor:R71", and R97, the first
                    // with a filled link of type 2, nothing.
                    QString expected;
                    if (blankForeignID)
                        expected = QStringLiteral("reminder editor:") + remindID;
                    else if (foreignType != 1)
                        expected = QString();
                    else if (state == Missing || state == Removed)
                        expected = QStringLiteral("reminder editor:") + remindID;
                    else
                        expected = QLatin1String(editor) + QLatin1Char(':') + taskID;
                    cases.push_back({remindID, expected});
                    Q_UNUSED(stateName);
                }
            }
        }
    }
    seeding.Commit();
    List().LoadRemind(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.RemindID.toStdString());
        RecordEditors().OpenRemind(List(), false, c.RemindID);
        EXPECT_EQ(Take(), c.Expected);
    }
    // A blank ForeignID stored as the empty text counts as none.
    SeedLinked(true, QStringLiteral("E1"), QString(QLatin1String("")), 1);
    List().LoadRemind(true);
    RecordEditors().OpenRemind(List(), true, QStringLiteral("E1"));
    EXPECT_EQ(Take(), QStringLiteral("reminder editor:E1"));
    // A key the list does not hold opens nothing.
    EXPECT_EQ(RecordEditors().OpenRemind(List(), true, QStringLiteral("R1")), TRecordEditors::TOpened::Nothing);
    EXPECT_EQ(Take(), QString());
}

TEST_F(RecordEditorsTest, AnOpenEditorOfTheReminderOrItsRecordComesToTheFront)
{
    SeedTask(false, QStringLiteral("T1"), 2, 0);
    SeedLinked(false, QStringLiteral("R1"), QStringLiteral("T1"), 1);
    SeedLinked(false, QStringLiteral("R2"), QVariant(), 0);
    List().LoadRemind(false);
    QStringList open;
    QStringList asked;
    // Stands in for the check for open windows: it notes the keys asked about and answers from the
    // open list.
    RecordEditors().SetExistsShow([&](const QString& key) {
        asked << key;
        return open.contains(key);
    });
    // R1 itself is not open, but its record T1 is, while R2 is open under its own key. That covers
    // both ways of finding a window.
    open = {QStringLiteral("T1"), QStringLiteral("R2")};
    EXPECT_EQ(RecordEditors().OpenRemind(List(), false, QStringLiteral("R1")),
              TRecordEditors::TOpened::BroughtToFront);
    EXPECT_EQ(RecordEditors().OpenRemind(List(), false, QStringLiteral("R2")),
              TRecordEditors::TOpened::BroughtToFront);
    EXPECT_EQ(RecordEditors().OpenTask(false, QStringLiteral("T1")), TRecordEditors::TOpened::BroughtToFront);
    EXPECT_EQ(Take(), QString());
    // The reminder's own key is asked first, then its record's.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("R1"), QStringLiteral("T1"), QStringLiteral("R2"),
                                  QStringLiteral("T1")}));

    // A blank key is never an open editor (an idle pooled one answers it).
    asked.clear();
    // The hook would now answer yes to a blank key, so the result Nothing shows that the key is
    // turned away before the hook is asked.
    open = {QString()};
    EXPECT_EQ(RecordEditors().OpenTask(false, QString()), TRecordEditors::TOpened::Nothing);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(RecordEditorsTest, AnEditorNotRegisteredYetIsLoggedAndOpensNothing)
{
    SeedTask(true, QStringLiteral("T1"), 8, 0);
    SeedTask(true, QStringLiteral("T2"), 7, 0);
    // An empty opener counts as not registered, which undoes what SetUp did for this one editor.
    RecordEditors().Register(TRecordEditor::Notandum, {});
    EXPECT_FALSE(RecordEditors().Registered(TRecordEditor::Notandum));
    EXPECT_EQ(RecordEditors().OpenTask(true, QStringLiteral("T1")), TRecordEditors::TOpened::Nothing);
    EXPECT_EQ(Take(), QString());
    // The log line must name both the editor and the record, so that a reader can tell what failed
    // to open.
    ASSERT_EQ(Log.size(), 1);
    EXPECT_TRUE(Log.first().contains(QStringLiteral("note"))) << Log.first().toStdString();
    EXPECT_TRUE(Log.first().contains(QStringLiteral("T1")));
    // Delegations and the other kinds without an editor of their own go
    // to the task editor.
    EXPECT_EQ(RecordEditors().OpenTask(true, QStringLiteral("T2")), TRecordEditors::TOpened::RecordEditor);
    EXPECT_EQ(Take(), QStringLiteral("task:T2"));

    RecordEditors().RegisterRemind({});
    auto edit = std::make_unique<TFormMgrRemindEdit>();
    edit->NewRemindEdit(true, rdtTime);
    EXPECT_EQ(RecordEditors().OpenRemindEdit(std::move(edit)), TRecordEditors::TOpened::Nothing);
    // The second entry comes from the reminder editor; opening T2 in between logged nothing.
    EXPECT_EQ(Log.size(), 2);
}

TEST_F(RecordEditorsTest, AnOpenerOffersOnlyItsKinds)
{
    SeedTask(false, QStringLiteral("F"), 1, 0);
    SeedTask(false, QStringLiteral("P"), 2, 0);
    SeedTask(false, QStringLiteral("K"), 6, 0);
    // K has type 6, which is outside this set, so the third call opens nothing and the expected
    // text has two entries.
    const TGTDTypeSet folderTree = GTDTypesFolderProject;
    for (const char* key : {"F", "P", "K"})
        RecordEditors().OpenTask(false, QLatin1String(key), folderTree);
    EXPECT_EQ(Take(), QStringLiteral("folder:F,project:P"));

    // A list hands over a buffer it filled.
    auto edit = std::make_unique<TFormMgrTaskEdit>();
    ASSERT_TRUE(edit->GetTaskEdit(false, QStringLiteral("K")));
    EXPECT_EQ(RecordEditors().OpenTaskEdit(std::move(edit)), TRecordEditors::TOpened::RecordEditor);
    EXPECT_EQ(Take(), QStringLiteral("task:K"));
}

TEST_F(RecordEditorsTest, TheReminderLinksOpenThroughTheOpener)
{
    // T1 is recycled, and the link must still open it in the editor of its kind.
    SeedTask(true, QStringLiteral("T1"), 3, 1);
    SeedLinked(true, QStringLiteral("R1"), QVariant(), 0);
    TRemindModuleHooks hooks;
    RecordEditors().FillRemindHooks(hooks);
    ASSERT_TRUE(hooks.ShowTaskEdit);
    ASSERT_TRUE(hooks.ShowRemindEdit);
    hooks.ShowTaskEdit(true, QStringLiteral("T1"));
    // Neither this call nor the next opens anything: the key "gone" has no record, and T1 is not
    // in the local account. Four hook calls therefore leave two entries.
    hooks.ShowTaskEdit(true, QStringLiteral("gone"));
    hooks.ShowTaskEdit(false, QStringLiteral("T1"));
    auto edit = std::make_unique<TFormMgrRemindEdit>();
    ASSERT_TRUE(edit->LoadRemindEdit(true, QStringLiteral("R1")));
    hooks.ShowRemindEdit(std::move(edit));
    EXPECT_EQ(Take(), QStringLiteral("meeting:T1,reminder editor:R1"));
}

} // namespace
