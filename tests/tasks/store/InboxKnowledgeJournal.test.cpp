// Inbox-to-knowledge conversions killed between (or inside) their commits:
// after a restart, and one more conversion of what the inbox still shows,
// every item exists exactly once, as a live inbox item with its files or as
// one document with its files, and nothing else is left. Also the derived
// document keys and a conversion that completes what a failure left.
//
// The kill test runs a few rounds on a few hundred items here;
// DAYMARK_KILL_ROUNDS sets the rounds and DAYMARK_KILL_ITEMS the items
// (the full run: 30 rounds on 3,000 items).
#include "InboxFixture.h"
#include "TestSupport.h"

#include "tasks/store/InboxKnowledgeJournal.h"
#include "tasks/store/SQLite.InboxCirculate.h"
#include "tasks/store/TaskStoreRegistration.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>

#include "StatementKill.h"

#include <cstring>

using namespace InboxFixture;

namespace {

// Counts the statements of the cloud account's three connections and ends
// the process at the chosen one, or at the first statement after the
// chosen COMMIT, as a kill would.
struct TStatementCounter {
    qint64 Count = 0;
    qint64 KillAt = 0;
    int Commits = 0;
    int KillAfterCommit = 0;
};

int OnStatement(unsigned, void* context, void*, void* sql)
{
    auto* counter = static_cast<TStatementCounter*>(context);
    ++counter->Count;
    if (counter->KillAt > 0 && counter->Count == counter->KillAt)
        ::raise(SIGKILL);
    if (counter->KillAfterCommit > 0 && counter->Commits == counter->KillAfterCommit)
        ::raise(SIGKILL);
    if (sql && std::strncmp(static_cast<const char*>(sql), "COMMIT", 6) == 0)
        ++counter->Commits;
    return 0;
}

void Trace(TDataMgrCenter& center, TStatementCounter* counter)
{
    for (TDMSQLite* db : {center.GetDMSQLite(true), center.GetDMSQLiteKnowledge(true), center.GetDMSQLiteAttachment(true)})
        sqlite3_trace_v2(db->SQLiteConnection().Handle(), SQLITE_TRACE_STMT, counter ? OnStatement : nullptr, counter);
}

const QStringList AccountFiles = {"Task.db", "Knowledge.db", "Attachment.db"};

class InboxKnowledgeKill : public TInboxTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        TInboxTest::Configure(hooks);
        // Statements are counted from the moment the databases are
        // connected, so that a kill may also hit the completion at start.
        // A kill ends the process, not the machine: what was written stays in
        // the system's buffers, so the files need not be flushed.
        hooks.FinishInterruptedWrites.push_back([this](TDataMgrCenter& center, bool cloudAccount) {
            if (!cloudAccount)
                return;
            for (TDMSQLite* db : {center.GetDMSQLite(true), center.GetDMSQLiteKnowledge(true),
                                  center.GetDMSQLiteAttachment(true)})
                db->SQLiteConnection().ExecScript(QStringLiteral("PRAGMA synchronous = OFF;"));
            if (Counter)
                Trace(center, Counter);
        });
        // What the program runs at start (the task store's registration).
        static const auto registered = [] {
            RegisterTaskStore();
            InboxCirculateHooks().AnnounceItems = {};
            return DataMgrCenterHooks().FinishInterruptedWrites;
        }();
        for (const auto& finish : registered)
            hooks.FinishInterruptedWrites.push_back(finish);
    }

    QString AccountFolder() const { return Home.filePath(QStringLiteral("Data/Cloud/")); }
    QString BaseFolder() const { return Home.filePath(QStringLiteral("base/")); }

    static QString Child(const QString& item) { return item + QStringLiteral("-C"); }

    // count top-level inbox items "Q0000", ...; every item has a file and
    // a summary image, every other one a summary, every tenth a child task
    // with a file of its own. Beside them a document (KD) and a file and an
    // image of someone else, which no conversion touches.
    void SeedItems(int count)
    {
        TDMSQLiteTransaction task(Db());
        TDMSQLiteTransaction attachment(AttachmentDb());
        const auto files = [&](const QString& owner) {
            Insert(AttachmentDb(), "Attachment",
                   {{"AttachmentID", "A-" + owner}, {"ForeignID", owner}, {"ForeignType", aftTask},
                    {"FileName", owner + ".txt"}, {"FileBlob", QByteArray("bytes of ") + owner.toUtf8()},
                    {"AttachmentLink", 2}, {"DeleteFlag", 0}, {"CreateDT", OldStamp}, {"UpdateDT", OldStamp},
                    {"ClientModify", 0}});
            Insert(AttachmentDb(), "HTMLAttachment",
                   {{"HTMLAttachmentID", "H-" + owner}, {"ForeignID", owner}, {"ForeignType", 1},
                    {"FileName", "pic.png"}, {"FileBlob", QByteArray("png")}, {"DeleteFlag", 0},
                    {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
        };
        for (int n = 0; n < count; ++n) {
            const QString key = QStringLiteral("Q%1").arg(n, 4, 10, QLatin1Char('0'));
            Seed(key, {{"GTDType", gtdInbox}, {"OrderIndex", n + 1}, {"Subject", "item " + key},
                       {"Remark", "remark of " + key}});
            Items << key;
            files(key);
            if (n % 2 == 0)
                Insert(Db(), "TaskSummary",
                       {{"TaskSummaryID", "S-" + key}, {"TaskID", key},
                        {"SummaryText", "<p>summary of " + key + " <img src=\"pic.png\"></p>"}, {"DeleteFlag", 0},
                        {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
            if (n % 10 == 0) {
                Seed(Child(key), {{"ParentID", key}, {"Subject", "child of " + key}});
                Items << Child(key);
                files(Child(key));
            }
        }
        files(QStringLiteral("OTHER"));
        task.Commit();
        attachment.Commit();
        Insert(KnowledgeDb(), "Knowledge",
               {{"KnowledgeID", "KD"}, {"Subject", "KD"}, {"RemarkText", "<p>kd</p>"}, {"ParentID", QVariant()},
                {"OrderIndex", 7}, {"ImageIndex", 3}, {"DocType", 0}, {"Encrypte", 0}, {"DeleteFlag", 0},
                {"CreateDT", OldStamp}, {"UpdateDT", OldStamp}, {"ClientModify", 0}});
    }

    // Keeps the account's files as they are now (the centre stopped).
    void SaveBase()
    {
        QDir().mkpath(BaseFolder());
        for (const QString& file : AccountFiles)
            TestSupport::CopyFile(AccountFolder() + file, BaseFolder() + file);
    }
    // Puts the kept files back, without the rollback journals a kill left.
    void RestoreBase()
    {
        for (const QString& file : AccountFiles) {
            QFile::remove(AccountFolder() + file);
            QFile::remove(AccountFolder() + file + QStringLiteral("-journal"));
            TestSupport::CopyFile(BaseFolder() + file, AccountFolder() + file);
        }
    }

    // The conversion as the inbox workspace runs it: the items the inbox
    // shows, into the top level of the knowledge base.
    void ConvertShownItems()
    {
        Inbox().LoadInbox(true);
        const QStringList shown = InboxKeys();
        if (!shown.isEmpty())
            Inbox().InboxToKnowledge(true, CloudRootID, shown);
    }

    // Runs a child that starts the program's data centre and converts what
    // the inbox shows, killed as the counter says; true when it was killed.
    bool RunChild(TStatementCounter counter)
    {
        StopCenter();
        const int status = TestSupport::RunChild([&] {
            Counter = &counter;
            StartCenter();
            ConvertShownItems();
        });
        StartCenter();
        return TestSupport::EndedByKill(status);
    }

    // Every item exists exactly once, as a live inbox item (or child task)
    // with its file and image, or removed with one document (its key
    // derived from the item's, its subject) that holds them; no journal
    // entry, no other document and no other file is left. Returns how many
    // items are documents.
    int ExpectEachItemOnce()
    {
        EXPECT_TRUE(TInboxKnowledgeJournal(Db(), KnowledgeDb(), AttachmentDb()).Entries().empty());
        QHash<QString, QString> tasks; // key -> "kind deleteFlag subject"
        Db().SQLStream(QStringLiteral("SELECT TaskID, GTDType, DeleteFlag, Subject FROM Task"), {},
                       [&tasks](Platform::TSqlStatement& st) {
                           tasks.insert(st.ColumnText(0), st.ColumnText(1) + QLatin1Char(' ') + st.ColumnText(2) +
                                                              QLatin1Char(' ') + st.ColumnText(3));
                       });
        QHash<QString, QString> documents; // key -> subject
        KnowledgeDb().SQLStream(QStringLiteral("SELECT KnowledgeID, Subject FROM Knowledge"), {},
                                [&documents](Platform::TSqlStatement& st) {
                                    documents.insert(st.ColumnText(0), st.ColumnText(1));
                                });
        QHash<QString, QString> files; // key -> "owner type"
        for (const char* sql : {"SELECT AttachmentID, ForeignID, ForeignType FROM Attachment",
                                "SELECT HTMLAttachmentID, ForeignID, ForeignType FROM HTMLAttachment"})
            AttachmentDb().SQLStream(QLatin1String(sql), {}, [&files](Platform::TSqlStatement& st) {
                files.insert(st.ColumnText(0), st.ColumnText(1) + QLatin1Char(' ') + st.ColumnText(2));
            });

        int converted = 0;
        QStringList problems;
        for (const QString& item : Items) {
            const bool child = item.endsWith(QStringLiteral("-C"));
            const QString subject = (child ? QStringLiteral("child of ") + item.chopped(2) : "item " + item);
            const QString document = TInboxKnowledgeJournal::DocumentKey(item);
            const QString kind = QString::number(child ? gtdTask : gtdInbox);
            const QString row = tasks.value(item);
            if (row == kind + " 0 " + subject) {
                if (documents.contains(document))
                    problems << item + ": live and a document";
                if (files.value("A-" + item) != item + " 1" || files.value("H-" + item) != item + " 1")
                    problems << item + ": live without its files";
            } else if (row == kind + " 2 " + subject) {
                ++converted;
                if (documents.value(document) != subject)
                    problems << item + ": removed without its document";
                if (files.value("A-" + item) != document + " 3" || files.value("H-" + item) != document + " 2")
                    problems << item + ": its document lacks its files";
            } else {
                problems << item + ": " + row;
            }
        }
        EXPECT_TRUE(problems.isEmpty()) << problems.size() << " items: " << Text(problems.mid(0, 10));
        EXPECT_EQ(documents.size(), converted + 1) << "only the documents of converted items are added";
        EXPECT_EQ(documents.value("KD"), "KD");
        EXPECT_EQ(files.size(), 2 * Items.size() + 2) << "no file is added or lost";
        EXPECT_EQ(files.value("A-OTHER") + files.value("H-OTHER"), "OTHER 1OTHER 1");
        EXPECT_EQ(tasks.size(), Items.size());
        return converted;
    }

    // After a restart (made by the caller), and a conversion of what the
    // inbox still shows, every item is one document.
    void ExpectRepeatCompletes()
    {
        ExpectEachItemOnce();
        ConvertShownItems();
        EXPECT_EQ(ExpectEachItemOnce(), Items.size());
        EXPECT_EQ(Text(InboxKeys()), "");
    }

    TStatementCounter* Counter = nullptr;
    QStringList Items;
};

int EnvOr(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

TEST_F(InboxKnowledgeKill, DocumentKeysComeFromTheItemsKeys)
{
    const QString key = TInboxKnowledgeJournal::DocumentKey("a1b2-item");
    EXPECT_EQ(key.size(), 36);
    EXPECT_EQ(key, key.toUpper());
    EXPECT_FALSE(key.contains('{'));
    EXPECT_EQ(TInboxKnowledgeJournal::DocumentKey("A1B2-ITEM"), key) << "keys compare without regard to case";
    EXPECT_NE(TInboxKnowledgeJournal::DocumentKey("a1b2-item2"), key);
}

TEST_F(InboxKnowledgeKill, KilledRightAfterEachCommitTheNextStartCompletesTheConversion)
{
    SeedItems(40);
    StopCenter();
    SaveBase();
    StartCenter();
    // The documents, the files, the items, the journal: a kill after each
    // of the first three commits leaves work that the start completes.
    for (int commit = 1; commit <= 3; ++commit) {
        SCOPED_TRACE(testing::Message() << "killed after commit " << commit);
        StopCenter();
        RestoreBase();
        TStatementCounter counter;
        counter.KillAfterCommit = commit;
        ASSERT_TRUE(RunChild(counter));
        EXPECT_EQ(ExpectEachItemOnce(), Items.size()) << "the start completed the conversion";
        ExpectRepeatCompletes();
    }
}

TEST_F(InboxKnowledgeKill, KilledAtRandomMomentsEachItemEndsOnceAfterARestart)
{
    const int itemCount = EnvOr("DAYMARK_KILL_ITEMS", 300);
    const int rounds = TestSupport::KillRounds(6, 2);
    SeedItems(itemCount);
    StopCenter();
    SaveBase();

    // The statements of an undisturbed run, counted as in a child.
    TStatementCounter total;
    Counter = &total;
    StartCenter();
    ConvertShownItems();
    Counter = nullptr;
    ASSERT_EQ(ExpectEachItemOnce(), Items.size());
    ASSERT_GT(total.Count, itemCount);

    // One kill in each stretch of the run, so that the kills cover all of
    // it; every other round the restart is killed too (during its
    // completion of the conversion or its repeat), at any moment.
    QRandomGenerator random(20250101);
    int kills = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        StopCenter();
        RestoreBase();
        TStatementCounter first;
        const qint64 from = 1 + total.Count * round / rounds;
        const qint64 to = std::max(from + 1, 1 + total.Count * (round + 1) / rounds);
        first.KillAt = random.bounded(from, to);
        kills += RunChild(first);
        ExpectEachItemOnce();
        if (round % 2 == 1) {
            TStatementCounter second;
            second.KillAt = random.bounded(qint64(1), total.Count);
            kills += RunChild(second);
            ExpectEachItemOnce();
        }
        ExpectRepeatCompletes();
        if (HasFailure())
            break;
    }
    EXPECT_GE(kills, rounds);
}

TEST_F(InboxKnowledgeKill, AnEntryWhoseDocumentIsGoneGivesTheFilesBackAndTheItemStays)
{
    // A journal entry whose document was deleted outright: the files that
    // moved to it go back to the item, which stays in the inbox.
    SeedItems(2);
    const std::vector<TInboxKnowledgeJournal::TEntry> entries = {
        {"Q0001", TInboxKnowledgeJournal::DocumentKey("Q0001")}};
    TInboxKnowledgeJournal journal(Db(), KnowledgeDb(), AttachmentDb());
    journal.Add(entries);
    EXPECT_EQ(TInboxKnowledgeJournal::MoveFiles(AttachmentDb(), entries, true, NowSeconds()), 2);
    EXPECT_EQ(Text(journal.Finish()), "");
    EXPECT_EQ(ExpectEachItemOnce(), 0);
    EXPECT_EQ(Stored("Q0001", "UpdateDT"), QString::number(OldStamp)) << "the item is not touched";
}

TEST_F(InboxKnowledgeKill, AConversionAfterAFailureThatCouldNotBeTakenBackCompletesIt)
{
    // The files cannot be given back after the items' removal failed: the
    // documents keep them and their journal entries stay. The next
    // conversion completes the items first, then converts its own.
    SeedItems(3);
    Inbox().LoadInbox(true);
    FailOn(Db(), "Fail", "BEFORE UPDATE ON main.Task", "NEW.DeleteFlag = 2");
    FailOn(AttachmentDb(), "FailBack", "BEFORE UPDATE ON main.Attachment", "NEW.ForeignID LIKE 'Q%'");
    EXPECT_THROW(Inbox().InboxToKnowledge(true, QString(), {"Q0000", "Q0001"}), std::exception);
    DropTrigger(Db(), "Fail");
    DropTrigger(AttachmentDb(), "FailBack");
    EXPECT_EQ(TInboxKnowledgeJournal(Db(), KnowledgeDb(), AttachmentDb()).Entries().size(), 3u);
    EXPECT_EQ(Text(InboxKeys()), Text({"Q0000", "Q0001", "Q0002"}));
    TakeLog();

    // Asked again for one of them and another one.
    Inbox().InboxToKnowledge(true, QString(), {"Q0001", "Q0002"});
    EXPECT_EQ(ExpectEachItemOnce(), Items.size());
    EXPECT_EQ(Text(InboxKeys()), "");
    EXPECT_EQ(Text(Log.filter("knowledge ")), "knowledge item Q0002") << "completed documents were told before";
}

} // namespace
