// The inbox model and its conversions: every conversion's rows in every
// table it touches, conversions that fail part-way (nothing lost, nothing
// left behind), refused conversions, the model following announced changes
// and generated recurring items, and a few hostile inputs.
#include "InboxFixture.h"

#include "core/FolderProjectData.h"
#include "tasks/store/SQLite.InboxCirculate.h"
#include "tasks/store/SQLite.TaskCirculate.h"
#include "tasks/store/TaskStoreRegistration.h"

#include <QCoreApplication>

using namespace InboxFixture;

namespace {

enum TConversion { cvTask, cvDelegation, cvProject, cvMeeting, cvNotandum, cvKnowledge };

void RunConversion(TDataMgrInbox& inbox, TConversion conversion, const QString& parentID, const QStringList& ids)
{
    switch (conversion) {
    case cvTask: inbox.InboxToTask(true, parentID, ids); break;
    case cvDelegation: inbox.InboxToDelegation(true, parentID, ids); break;
    case cvProject: inbox.InboxToProject(true, parentID, ids); break;
    case cvMeeting: inbox.InboxToMeeting(true, parentID, ids); break;
    case cvNotandum: inbox.InboxToNotandum(true, parentID, ids); break;
    case cvKnowledge: inbox.InboxToKnowledge(true, parentID, ids); break;
    }
}

// The seeded rows (TInboxTest::SeedAccount) as TaskRows shows them.
const QStringList SeededTasks = {"F 1 - 1 0",   "I1 4 - 2 0", "I1a 6 I1 1 0", "I1b 4 I1a 1 0", "I1x 6 I1 2 1",
                                 "I2 4 - 3 0",  "I3 4 F 2 0", "P 2 F 1 0",    "PT 6 P 5 0"};
const QStringList SeededAttachments = {"A1 I1 1", "A2 I1a 1", "AX OTHER 1", "H1 I1 1", "HX OTHER 1"};

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// The seeded rows with some of them replaced (matched by key).
QStringList With(const QStringList& seeded, const QStringList& changed)
{
    QStringList rows = seeded;
    for (const QString& row : changed) {
        const QString key = row.section(QLatin1Char(' '), 0, 0);
        for (QString& r : rows) {
            if (r.section(QLatin1Char(' '), 0, 0) == key)
                r = row;
        }
    }
    return rows;
}

class InboxModel : public TInboxTest {
protected:
    // Loads the inbox and the recording views on the cloud account.
    void LoadViews()
    {
        Inbox().LoadInbox(true);
        for (TDataMgrSlot slot : {dmProjectWBS, dmFolderProject, dmNextAction, dmNotandum})
            View(slot).Load(true);
        TakeLog();
    }

    // Every live row the last operation stamped is shown, with its stored
    // kind and parent, by each recording view whose kinds include it.
    void ExpectViewsFollow()
    {
        QStringList problems;
        Db().SQLStream(QStringLiteral("SELECT TaskID, GTDType, IFNULL(NULLIF(ParentID, ''), :root) FROM Task "
                                      "WHERE DeleteFlag = 0 AND UpdateDT = :now AND ClientModify = 1"),
                       {{QStringLiteral("now"), NowSeconds()}, {QStringLiteral("root"), CloudRootID}},
                       [&](Platform::TSqlStatement& st) {
                           for (TDataMgrSlot slot : {dmProjectWBS, dmFolderProject, dmNextAction, dmNotandum}) {
                               TTestView& view = View(slot);
                               if (!InGTDTypeSet(view.GTDTypeSet(), int(st.ColumnInt64(1))))
                                   continue;
                               const QString shown = view.Cell(true, st.ColumnText(0), "GTDType").toString() +
                                                     QLatin1Char(' ') +
                                                     view.Cell(true, st.ColumnText(0), "ParentID").toString();
                               if (shown != st.ColumnText(1) + QLatin1Char(' ') + st.ColumnText(2))
                                   problems << view.Name() + QLatin1Char(':') + st.ColumnText(0) + QLatin1Char('=') +
                                                   shown;
                           }
                       });
        EXPECT_TRUE(problems.isEmpty()) << Text(problems);
    }
};

// ---------------------------------------------------------------- every conversion

TEST_F(InboxModel, EachConversionWritesEveryTableItTouchesAndLeavesTheInbox)
{
    struct TCase {
        const char* Name;
        TConversion Conversion;
        QString Parent;
        QStringList Ids;
        QStringList Tasks;       // rows that differ from the seeded ones
        QStringList Knowledge;   // every document afterwards
        QStringList Attachments; // rows that differ from the seeded ones
        QStringList InboxAfter;
        QStringList KnowledgeTold;
    };
    const QStringList noDocuments = {"KD - 7"};
    const TCase cases[] = {
        {"task in place: after the last sibling, the whole sub-tree a task", cvTask, "", {"I1"},
         {"I1 6 - 4 0*", "I1a 6 I1 1 0*", "I1b 6 I1a 1 0*", "I1x 6 I1 2 1*"}, noDocuments, {}, {"I2", "I3"}, {}},
        {"delegation under a project, two items in turn", cvDelegation, "P", {"I1", "I2"},
         {"I1 7 P 6 0*", "I1a 7 I1 1 0*", "I1b 7 I1a 1 0*", "I1x 7 I1 2 1*", "I2 7 P 7 0*"}, noDocuments, {},
         {"I3"}, {}},
        {"project at the account's top level", cvProject, CloudRootID, {"I3"}, {"I3 2 - 4 0*"}, noDocuments, {},
         {"I1", "I1b", "I2"}, {}},
        {"meeting: a parent and its grandchild both move under the folder", cvMeeting, "F", {"I1", "I1b"},
         {"I1 3 F 3 0*", "I1a 6 I1 1 0*", "I1b 3 F 4 0*", "I1x 6 I1 2 1*"}, noDocuments, {}, {"I2", "I3"}, {}},
        {"note in place", cvNotandum, "", {"I2"}, {"I2 8 - 4 0*"}, noDocuments, {}, {"I1", "I1b", "I3"}, {}},
        {"knowledge: one document per live row after the last one, files and images moved", cvKnowledge,
         CloudRootID, {"I1", "I2"},
         {"I1 4 - 2 2*", "I1a 6 I1 1 2*", "I1b 4 I1a 1 2*", "I2 4 - 3 2*"},
         {"KD - 7", "I1 - 8*", "I1a - 9*", "I1b - 10*", "<b>I2</b> - 11*"},
         {"A1 K:I1 3*", "A2 K:I1a 3*", "H1 K:I1 2*"}, {"I3"},
         {"knowledge I1", "knowledge I1a", "knowledge I1b", "knowledge <b>I2</b>"}},
        {"knowledge under a document", cvKnowledge, "KD", {"I3"}, {"I3 4 F 2 2*"}, {"I3 KD 1*", "KD - 7"}, {},
         {"I1", "I1b", "I2"}, {"knowledge I3"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearAccount();
        SeedAccount();
        LoadViews();
        Center->SetClientDataChange(false);

        RunConversion(Inbox(), c.Conversion, c.Parent, c.Ids);

        EXPECT_EQ(Text(TaskRows()), Text(With(SeededTasks, c.Tasks)));
        EXPECT_EQ(Text(KnowledgeRows()), Text(c.Knowledge));
        EXPECT_EQ(Text(AttachmentRows()), Text(With(SeededAttachments, c.Attachments)));
        EXPECT_EQ(Text(InboxKeys()), Text(c.InboxAfter));
        QStringList told = Log.filter(QStringLiteral("knowledge "));
        EXPECT_EQ(Text(told), Text(c.KnowledgeTold));
        EXPECT_TRUE(Center->ClientDataChange());
        EXPECT_EQ(Text(TaskRows(false)), "") << "the other account is untouched";
        ExpectViewsFollow();
        // Every view heard of the converted rows as one batch.
        EXPECT_EQ(Log.filter(QStringLiteral("next SyncUpdateTaskBase")).size(), 1);
    }
    // The documents' bodies: the summary as it was (its image now the
    // document's), else the remark escaped into the template, line breaks
    // kept; the other columns of a new document.
    ClearAccount();
    SeedAccount();
    Inbox().InboxToKnowledge(true, LocalRootID, {"I1", "I2"});
    EXPECT_EQ(KnowledgeValue("I1", "RemarkText"), "<p>summary <img src=\"pic.png\"></p>");
    EXPECT_TRUE(KnowledgeValue("I1a", "RemarkText").contains("<div>r1a</div>"));
    EXPECT_TRUE(KnowledgeValue("<b>I2</b>", "RemarkText").contains("<div>a &lt; b &amp; &quot;c&quot;<br>line2</div>"))
        << KnowledgeValue("<b>I2</b>", "RemarkText").toStdString();
    EXPECT_EQ(KnowledgeValue("I1", "ParentID"), "") << "a root parent is stored as no parent";
    EXPECT_EQ(KnowledgeValue("I1", "ImageIndex") + KnowledgeValue("I1", "DocType") + KnowledgeValue("I1", "Encrypte") +
                  KnowledgeValue("I1", "DeleteFlag"),
              "25000") << "the default document icon, no label, not locked, live";
    EXPECT_EQ(KnowledgeValue("I1", "CreateDT"), QString::number(NowSeconds()));
}

TEST_F(InboxModel, AnEmptySelectionChangesAndAnnouncesNothing)
{
    SeedAccount();
    LoadViews();
    const QString before = AllTables();
    for (TConversion conversion : {cvTask, cvDelegation, cvProject, cvMeeting, cvNotandum, cvKnowledge})
        RunConversion(Inbox(), conversion, QString(), {});
    EXPECT_EQ(AllTables(), before);
    EXPECT_EQ(Text(Log), "");
    EXPECT_FALSE(Center->ClientDataChange());
}

// ---------------------------------------------------------------- failures

TEST_F(InboxModel, AConversionThatFailsPartWayLeavesTheItemAndTheTargetsAsTheyWere)
{
    struct TCase {
        const char* Name;
        TConversion Conversion;
        QStringList Ids;
        std::function<void()> Inject;
    };
    const TCase cases[] = {
        {"a kind conversion: the last row's write fails", cvProject, {"I1"},
         [this] { FailOn(Db(), "Fail", "BEFORE UPDATE ON main.Task", "OLD.TaskID = 'I1b'"); }},
        {"knowledge: the second document's write fails", cvKnowledge, {"I1", "I2"},
         [this] { FailOn(KnowledgeDb(), "Fail", "BEFORE INSERT ON main.Knowledge", "NEW.Subject = 'I1a'"); }},
        {"knowledge: the knowledge database is read-only", cvKnowledge, {"I2"},
         [this] { KnowledgeDb().SQLiteConnection().ExecScript("PRAGMA query_only = 1;"); }},
        {"knowledge: moving an image fails", cvKnowledge, {"I1", "I2"},
         [this] {
             FailOn(AttachmentDb(), "Fail", "BEFORE UPDATE ON main.HTMLAttachment", "OLD.HTMLAttachmentID = 'H1'");
         }},
        {"knowledge: removing the last item fails, after documents and files were written", cvKnowledge,
         {"I1", "I2"},
         [this] { FailOn(Db(), "Fail", "BEFORE UPDATE ON main.Task", "OLD.TaskID = 'I2'"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearAccount();
        SeedAccount();
        LoadViews();
        const QString before = AllTables();
        const QStringList inboxBefore = InboxKeys();
        c.Inject();

        EXPECT_THROW(RunConversion(Inbox(), c.Conversion, QString(), c.Ids), std::exception);

        KnowledgeDb().SQLiteConnection().ExecScript("PRAGMA query_only = 0;");
        for (TDMSQLite* db : {&Db(), &KnowledgeDb(), &AttachmentDb()})
            DropTrigger(*db, "Fail");
        EXPECT_EQ(AllTables(), before);
        EXPECT_EQ(Text(InboxKeys()), Text(inboxBefore));
        EXPECT_EQ(Text(Log), "") << "nothing announced";
        // Nothing stands in the way of trying again.
        RunConversion(Inbox(), c.Conversion, QString(), c.Ids);
        EXPECT_FALSE(InboxKeys().contains(c.Ids.front()));
    }
}

TEST_F(InboxModel, WhenTakingBackFailsTooNoItemLosesItsDocumentOrItsFiles)
{
    struct TCase {
        const char* Name;
        QString KnowledgeTrigger;  // makes deleting documents fail
        QString AttachmentTrigger; // makes giving the files back fail
        QStringList Knowledge;
        QStringList Attachments;
        QStringList Told;
    };
    const TCase cases[] = {
        // The files are the item's again; the document stays (the next
        // start or conversion completes the item, InboxKnowledgeJournal
        // tests), and the knowledge model hears of it.
        {"documents cannot be deleted", "BEFORE DELETE ON main.Knowledge", "", {"KD - 7", "<b>I2</b> - 8*"},
         SeededAttachments, {"knowledge <b>I2</b>"}},
        // The files stay with the document, so the document stays too.
        {"files cannot be given back", "", "BEFORE UPDATE ON main.Attachment",
         {"KD - 7", "I1 - 8*", "I1a - 9*", "I1b - 10*"},
         With(SeededAttachments, {"A1 K:I1 3*", "A2 K:I1a 3*", "H1 K:I1 2*"}),
         {"knowledge I1", "knowledge I1a", "knowledge I1b"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearAccount();
        SeedAccount();
        LoadViews();
        const QStringList ids = c.KnowledgeTrigger.isEmpty() ? QStringList{"I1"} : QStringList{"I2"};
        FailOn(Db(), "Fail", "BEFORE UPDATE ON main.Task", "NEW.DeleteFlag = 2");
        if (!c.KnowledgeTrigger.isEmpty())
            FailOn(KnowledgeDb(), "FailBack", c.KnowledgeTrigger, "1 = 1");
        if (!c.AttachmentTrigger.isEmpty())
            FailOn(AttachmentDb(), "FailBack", c.AttachmentTrigger, "NEW.ForeignID LIKE 'I%'");

        EXPECT_THROW(Inbox().InboxToKnowledge(true, QString(), ids), std::exception);

        for (TDMSQLite* db : {&Db(), &KnowledgeDb(), &AttachmentDb()}) {
            DropTrigger(*db, "Fail");
            DropTrigger(*db, "FailBack");
        }
        EXPECT_EQ(Text(TaskRows()), Text(SeededTasks)) << "the items stay in the inbox";
        EXPECT_EQ(Text(InboxKeys()), Text({"I1", "I1b", "I2", "I3"}));
        EXPECT_EQ(Text(KnowledgeRows()), Text(c.Knowledge));
        EXPECT_EQ(Text(AttachmentRows()), Text(c.Attachments));
        EXPECT_EQ(Text(Log.filter("knowledge ")), Text(c.Told));
    }
}

// ---------------------------------------------------------------- refusals

TEST_F(InboxModel, ItemsThatAreNotLiveInboxItemsAndBadTargetsAreRefusedBeforeAnyWrite)
{
    struct TCase {
        const char* Name;
        TConversion Conversion;
        QString Parent;
        QStringList Ids;
        QString Key; // the key the error names
    };
    const TCase cases[] = {
        {"an item in the recycle bin", cvTask, "", {"I2", "IR"}, "IR"},
        {"an item in the recycle bin, to knowledge", cvKnowledge, "", {"IR"}, "IR"},
        {"a removed item", cvNotandum, "", {"IX"}, "IX"},
        {"an unknown key", cvDelegation, "", {"NOPE"}, "NOPE"},
        {"a task, no longer an item of the inbox", cvProject, "", {"PT"}, "PT"},
        {"a target below the items", cvTask, "I1a", {"I1"}, "I1a"},
        {"the item itself as the target", cvMeeting, "I2", {"I2"}, "I2"},
        {"a target that does not exist", cvTask, "GONE", {"I1"}, "GONE"},
        {"a target in the recycle bin", cvProject, "FR", {"I1"}, "FR"},
        {"a knowledge target that does not exist", cvKnowledge, "GONE", {"I1"}, "GONE"},
    };
    SeedAccount();
    Seed("IR", {{"GTDType", gtdInbox}, {"DeleteFlag", 1}});
    Seed("IX", {{"GTDType", gtdInbox}, {"DeleteFlag", 2}});
    Seed("FR", {{"GTDType", gtdFolder}, {"DeleteFlag", 1}});
    LoadViews();
    const QString before = AllTables();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            RunConversion(Inbox(), c.Conversion, c.Parent, c.Ids);
            ADD_FAILURE() << "not refused";
        } catch (const TInboxConvertError& e) {
            EXPECT_EQ(e.Key(), c.Key) << e.what();
        }
        EXPECT_EQ(AllTables(), before);
        EXPECT_EQ(Text(Log), "");
        EXPECT_FALSE(Center->ClientDataChange());
    }
}

TEST_F(InboxModel, WithoutTheKnowledgeStoreAKnowledgeConversionIsRefusedBeforeAnyWrite)
{
    SeedAccount();
    LoadViews();
    const QString before = AllTables();
    const TInboxKnowledgeHooks registered = InboxKnowledgeHooks();
    InboxKnowledgeHooks() = {};
    EXPECT_THROW(Inbox().InboxToKnowledge(true, QString(), {"I1"}), std::logic_error);
    InboxKnowledgeHooks() = registered;
    EXPECT_EQ(AllTables(), before);
    EXPECT_EQ(Text(InboxKeys()), Text({"I1", "I1b", "I2", "I3"}));
    EXPECT_EQ(Text(Log.filter(QStringLiteral("knowledge "))), "");
}

TEST_F(InboxModel, ConvertingTwiceIsRefusedTheSecondTime)
{
    for (TConversion conversion : {cvTask, cvKnowledge}) {
        ClearAccount();
        SeedAccount();
        LoadViews();
        RunConversion(Inbox(), conversion, QString(), {"I2"});
        const QString after = AllTables();
        EXPECT_THROW(RunConversion(Inbox(), conversion, QString(), {"I2"}), TInboxConvertError);
        EXPECT_EQ(AllTables(), after);
    }
    EXPECT_EQ(Text(KnowledgeRows()), Text({"KD - 7", "<b>I2</b> - 8*"}));
}

// ---------------------------------------------------------------- following changes

TEST_F(InboxModel, TheModelFollowsAnnouncedChangesOfWhatItLoaded)
{
    SeedAccount();
    Seed("L1", {{"GTDType", gtdInbox}}, false);
    const auto saveNew = [](bool cloudAccount, const QString& parentID) {
        TFormMgrTaskEdit edit;
        edit.NewTaskEdit(cloudAccount, gtdInbox, pjtParallel, parentID, 9);
        edit.EditCache();
        edit.FSubject->SetAsString("new");
        edit.SaveTaskEdit(nullptr);
        return edit.FTaskID->AsString();
    };
    const auto change = [](const QString& taskID, const std::function<void(TFormMgrTaskEdit&)>& how) {
        TFormMgrTaskEdit edit;
        ASSERT_TRUE(edit.GetTaskEdit(true, taskID));
        edit.EditCache();
        how(edit);
        edit.SaveTaskEdit(nullptr);
    };

    Inbox().LoadInbox(true);
    EXPECT_EQ(Text(InboxKeys()), Text({"I1", "I1b", "I2", "I3"}));
    const QString added = saveNew(true, CloudRootID);
    saveNew(false, LocalRootID);
    EXPECT_EQ(Text(InboxKeys()), Text(Sorted({"I1", "I1b", "I2", "I3", added})))
        << "a new item of the loaded account joins; one of the other account does not";

    change("I2", [](TFormMgrTaskEdit& e) { e.FSubject->SetAsString("renamed"); });
    TMemData& data = *Inbox().MemData();
    ASSERT_TRUE(Inbox().LocateTask(true, "I2"));
    EXPECT_EQ(Inbox().FSubject->AsString(), "renamed");
    EXPECT_EQ(data.SlotValue(Inbox().SlotOfTask(true, "I1"), Inbox().FParentID->Index()).toString(), CloudRootID);

    change("I2", [](TFormMgrTaskEdit& e) { e.FGTDType->SetAsInteger(gtdTask); });
    change("I1", [](TFormMgrTaskEdit& e) { e.FGTDType->SetAsInteger(gtdProject); });
    QStringList deleted;
    TFormMgrTaskEdit::DeleteTaskEdit(true, "I3", deleted, nullptr);
    EXPECT_EQ(Text(InboxKeys()), Text(Sorted({"I1b", added})))
        << "items turned into a task or a project, and deleted ones, leave";

    // Loaded with a node, only new items in its sub-tree join.
    Inbox().LoadRecurseInbox(true, "F");
    EXPECT_EQ(Text(InboxKeys()), Text({}));
    saveNew(true, CloudRootID);
    const QString underFolder = saveNew(true, "P");
    EXPECT_EQ(Text(InboxKeys()), Text({underFolder}));

    // A restore has the last load run again (the task store's reload hooks).
    Db().SQLExce("UPDATE Task SET Subject = 'restored' WHERE TaskID = :k", {{"k", underFolder}});
    RegisterTaskStore();
    InboxCirculateHooks().AnnounceItems = {};
    for (const auto& reload : DataMgrCenterHooks().Reloads)
        reload(*Center);
    ASSERT_TRUE(Inbox().LocateTask(true, underFolder));
    EXPECT_EQ(Inbox().FSubject->AsString(), "restored");
}

TEST_F(InboxModel, GeneratedRecurringItemsReachTheLoadedInbox)
{
    RegisterTaskStore();
    struct TRestore {
        ~TRestore() { InboxCirculateHooks().AnnounceItems = {}; }
    } restore;
    Seed("F", {{"GTDType", gtdFolder}});
    Seed("RT", {{"GTDType", gtdInboxCirculate}, {"Subject", "water the plants"}, {"ParentID", "F"}});
    QVariantMap rule{{"TaskID", "RT"},         {"CirculateType", 2},      {"Day_DayInterval", 1},
                     {"Week_WeekInterval", 1}, {"Month_MonthInterval", 1}, {"Month_MonthCirType", 0},
                     {"Month_Day", 1},         {"Month_DayLunar", 0},      {"Month_WeekNum", 1},
                     {"Month_WeekDay", 1},     {"Year_MonthCirType", 0},   {"Year_Month", 1},
                     {"Year_Day", 1},          {"Year_MonthDayLunar", 0},  {"Year_WeekNum", 1},
                     {"Year_WeekDay", 1},      {"CirculateGTDType", 4},    {"DeleteFlag", 0},
                     {"LastCirculateDate", Seconds(Now.addDays(-2))},
                     {"CreateDT", OldStamp},   {"UpdateDT", OldStamp},     {"ClientModify", 0}};
    for (const QString& day : TaskCirculateWeekDayColumns())
        rule.insert(day, 0);
    Insert(Db(), "TaskCirculate", rule);
    Inbox().LoadInbox(true);
    View(dmNextAction).Load(true);
    EXPECT_EQ(Text(InboxKeys()), "");

    const int made = GenerateInboxCirculate(true);

    QStringList generated;
    Db().SQLStream("SELECT TaskID FROM Task WHERE GTDType = 4 ORDER BY TaskID", {},
                   [&generated](Platform::TSqlStatement& st) { generated << st.ColumnText(0); });
    ASSERT_GE(made, 2) << "a daily rule two days behind";
    ASSERT_EQ(generated.size(), made);
    EXPECT_EQ(Text(InboxKeys()), Text(generated));
    ASSERT_TRUE(Inbox().LocateTask(true, generated.front()));
    EXPECT_EQ(Inbox().FSubject->AsString(), "water the plants");
    EXPECT_EQ(Inbox().FParentID->AsString(), "F");
    EXPECT_EQ(Log.filter("next SyncUpdateTaskBase").size(), 1) << "one batch for the rule's items";
}

// ---------------------------------------------------------------- hostile use

TEST_F(InboxModel, AHugeRemarkFullOfMarkupBecomesEscapedText)
{
    QString remark;
    for (int i = 0; i < 20000; ++i)
        remark += QStringLiteral("<img src=x onerror=alert(%1)>\r\n").arg(i);
    Seed("I", {{"GTDType", gtdInbox}, {"Subject", "<script>x</script>"}, {"Remark", remark}});
    Inbox().LoadInbox(true);

    Inbox().InboxToKnowledge(true, QString(), {"I"});

    const QString body = KnowledgeValue("<script>x</script>", "RemarkText");
    EXPECT_FALSE(body.contains("<img")) << "no markup of the remark survives";
    EXPECT_FALSE(body.contains(QLatin1Char('\r'))) << "line breaks became <br>";
    EXPECT_EQ(body.count("&lt;img src=x onerror=alert("), 20000);
    EXPECT_EQ(body.count("<br>"), 20000);
}

TEST_F(InboxModel, ARowStillBeingEditedIsWrittenBeforeItIsConverted)
{
    SeedAccount();
    LoadViews();
    ASSERT_TRUE(Inbox().LocateTask(true, "I2"));
    Inbox().MemData()->Edit();
    Inbox().FSubject->SetAsString("typed");

    Inbox().InboxToTask(true, QString(), {"I2"});
    QCoreApplication::processEvents();

    EXPECT_EQ((Stored("I2", "Subject") + " " + Stored("I2", "GTDType")).toStdString(), "typed 6");
    EXPECT_EQ(Text(InboxKeys()), Text({"I1", "I1b", "I3"}));
    EXPECT_EQ(Inbox().MemData()->State(), dsBrowse);
}

TEST_F(InboxModel, AnnouncementsThatReenterTheInboxSeeTheConvertedState)
{
    SeedAccount();
    LoadViews();
    // The knowledge model reloads the inbox and tries the same conversion
    // again while it is being told of the first one.
    int reentered = 0;
    QString reenteredError;
    KnowledgeModel().OnDocument = [&] {
        ++reentered;
        Inbox().LoadInbox(true);
        try {
            Inbox().InboxToKnowledge(true, QString(), {"I2"});
        } catch (const TInboxConvertError& e) {
            reenteredError = e.Key();
        }
    };
    Inbox().InboxToKnowledge(true, QString(), {"I2"});
    KnowledgeModel().OnDocument = {};

    EXPECT_EQ(reentered, 1);
    EXPECT_EQ(reenteredError, "I2") << "the second conversion is refused";
    EXPECT_EQ(Text(KnowledgeRows()), Text({"KD - 7", "<b>I2</b> - 8*"}));
    EXPECT_EQ(Text(InboxKeys()), Text({"I1", "I1b", "I3"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(Text(InboxKeys()), Text({"I1", "I1b", "I3"}));
}

} // namespace
