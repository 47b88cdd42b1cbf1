// Seeded runs of imports of random old data into both accounts, with the
// user's deletions between them: after every import the views the program
// holds (contact list, categories, knowledge, diary) equal fresh loads.
#include "AccessImportSupport.h"
#include "contacts/store/ContactStoreRegistration.h"
#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "knowledge/store/DataMgr.Diary.h"
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/KnowledgeStoreRegistration.h"

#include <random>

using namespace AccessImportTest;

namespace {

// Every row of a dataset as "field=value|...", sorted.
QStringList DataRows(const TMemData& AData)
{
    QStringList rows;
    // An inactive dataset gives an empty list, so it compares equal to an active one without rows.
    if (!AData.Active())
        return rows;
    std::vector<int> rowSlots;
    AData.CollectSlots(rowSlots);
    for (int slot : rowSlots) {
        QStringList cells;
        // The field name goes into each cell, so a missing, extra or reordered field shows as a
        // difference too. A null and an empty text both print as nothing after the "=".
        for (const TMemField* f : AData.Fields())
            cells << f->FieldName() + QLatin1Char('=') + AData.SlotValue(slot, f->Index()).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    // Sorting takes the slot order out of the comparison. Duplicate rows stay in the list, so a
    // row held twice still differs from one held once.
    rows.sort();
    return rows;
}

class AccessImportProperty : public AccessImport {
protected:
    void Configure(TDataMgrCenterHooks& AHooks) override
    {
        // The program's own registrations: the same managers and reloads.
        static const TDataMgrCenterHooks registered = [] {
            // Both registrations must run before the hooks are read. The static copy makes this
            // happen once per process, however often a fixture is configured.
            RegisterContactStore();
            RegisterKnowledgeStore();
            return DataMgrCenterHooks();
        }();
        // Just these four slots are replaced; the other factories stay as the caller set them,
        // while the reloads below are added to those already there.
        for (int slot : {dmContact, dmContactCategory, dmKnowledge, dmDiary})
            AHooks.Factories[slot] = registered.Factories[slot];
        for (const auto& reload : registered.Reloads)
            AHooks.Reloads.push_back(reload);
    }

    // Gives 0 to n - 1, so n must be at least 1. All choices draw from one generator: a call added
    // or moved changes every later choice of the run.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }
    QString Text()
    {
        static const QStringList words{QStringLiteral("张三"), QStringLiteral(""), QStringLiteral("a < b"),
                                       QString(300, QChar(0x4e2d)), QStringLiteral("x\r\ny")};
        return words.at(Pick(int(words.size())));
    }
    // Six keys per prefix, such as "{L0}" to "{L5}", so the same key soon comes again, even within
    // one fill.
    QString Key(const char* APrefix) { return QStringLiteral("{%1%2}").arg(QLatin1String(APrefix)).arg(Pick(6)); }

    // Random old data over a small pool of keys, so that runs meet rows of
    // earlier runs.
    void Fill(TOldGtd& AOld)
    {
        // The row count is drawn once, in the loop's initialiser; drawn in the condition it would
        // change on every pass. LevelIndex runs from "00000001" to "00000003".
        for (int i = 0, n = Pick(4); i < n; ++i)
            AOld.Add(QStringLiteral("LinkmanType"), {{"TypeID", Key("C")}, {"TypeName", Text()}, {"OrderIndex", Pick(9)},
                                                     {"LevelIndex", QStringLiteral("%1").arg(1 + Pick(3), 8, 10, QLatin1Char('0'))}});
        // TypeID holds two category keys on separate lines; they can be equal or name a category
        // that was never added. Days stop at 28 so that every month has them.
        for (int i = 0, n = Pick(5); i < n; ++i)
            AOld.Add(QStringLiteral("Linkman"), {{"LinkmanID", Key("L")}, {"Name", Text()}, {"DeleteFlag", Pick(4) == 0},
                                                 {"TypeID", Key("C") + QStringLiteral("\r\n") + Key("C")},
                                                 {"Birthday", Pick(2) ? QVariant(Ole(1970 + Pick(40), 1 + Pick(12), 1 + Pick(28))) : QVariant()},
                                                 {"MobilePhone", Text()}, {"Star", Pick(6)}});
        // ParentID can name the row itself or a row that does not exist.
        for (int i = 0, n = Pick(4); i < n; ++i)
            AOld.Add(QStringLiteral("Knowledge"), {{"KnowledgeID", Key("K")}, {"ParentID", Pick(2) ? Key("K") : QString()},
                                                   {"Title", Text()}, {"ImageIndex", Pick(90)}, {"Content", Text()}});
        for (int i = 0, n = Pick(4); i < n; ++i)
            AOld.Add(QStringLiteral("Diary"), {{"DiaryID", Key("D")}, {"Title", Text()},
                                               {"DiaryDT", Pick(2) ? QVariant(Ole(2020, 1 + Pick(12), 1 + Pick(28))) : QVariant()}});
    }

    // Every row of an account's three databases.
    QStringList AccountRows(bool ACloud)
    {
        return TableRows({FCenter->GetDMSQLite(ACloud), FCenter->GetDMSQLiteKnowledge(ACloud), FCenter->GetDMSQLiteAttachment(ACloud)});
    }

    // A deletion the user makes between two runs.
    void UserChange(bool ACloud)
    {
        // The deletion sets DeleteFlag by SQL, not through the data managers. mid(1, 2) takes the
        // braces off the key, "{L3}" becoming "L3"; if no row has that key, nothing changes.
        TDMSQLite& task = *FCenter->GetDMSQLite(ACloud);
        TDMSQLite& knowledge = *FCenter->GetDMSQLiteKnowledge(ACloud);
        switch (Pick(3)) {
        case 0: task.SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 1 WHERE ContactID = :k"), {{QStringLiteral("k"), Key("L").mid(1, 2)}}); break;
        case 1: knowledge.SQLExce(QStringLiteral("UPDATE Knowledge SET DeleteFlag = 1 WHERE KnowledgeID = :k"), {{QStringLiteral("k"), Key("K").mid(1, 2)}}); break;
        default: task.SQLExce(QStringLiteral("UPDATE ContactCategory SET DeleteFlag = 1 WHERE ContactCategoryID = :k"), {{QStringLiteral("k"), Key("C").mid(1, 2)}}); break;
        }
    }

    // The fixed seed repeats the same sequence of steps in every run, so a failing step can be
    // reached again.
    std::mt19937 Random{20261213};
};

} // namespace

TEST_F(AccessImportProperty, ViewsAfterAnImportEqualFreshLoads)
{
    auto* contacts = FCenter->DataMgr<TDataMgrContact>(dmContact);
    auto* categories = FCenter->DataMgr<TDataMgrContactCategory>(dmContactCategory);
    auto* knowledge = FCenter->DataMgr<TDataMgrKnowledge>(dmKnowledge);
    auto* diary = FCenter->DataMgr<TDataMgrDiary>(dmDiary);
    ASSERT_TRUE(contacts && categories && knowledge && diary);
    // These three are loaded once, so later steps rely on the import to refresh them. Contacts are
    // loaded in each step instead, as their view depends on the account.
    categories->Load();
    knowledge->LoadKnowledge();
    diary->LoadDiary();
    for (int step = 0; step < 14; ++step) {
        SCOPED_TRACE(step);
        const bool cloud = Pick(2) == 0;
        contacts->LoadContact(cloud);
        // Comes after the contacts are loaded, so the held view can be out of date when the import
        // starts. The account is drawn separately from the import's.
        UserChange(Pick(2) == 0);
        TOldGtd old;
        Fill(old);
        // Old attachments too: the step that always runs.
        if (Pick(2) == 0)
            old.Add(QStringLiteral("Attach"), {{"AttachID", Key("A")}, {"FileFormat", QByteArray(Pick(100), 'x')}, {"AttachLink", Pick(300)}});
        // Taken after the deletion, which may itself have written to this account; taken earlier,
        // the comparison below could fail without any fault of the import.
        const QStringList otherAccount = AccountRows(!cloud);
        // Each kind is on in three of four draws, so some steps import with one or more kinds off,
        // and the views must match even then.
        Import(old, false, nullptr, nullptr, TKinds{Pick(4) != 0, Pick(4) != 0, Pick(4) != 0}, cloud);
        // The other account is untouched.
        ASSERT_EQ(AccountRows(!cloud), otherAccount);
        // A new manager starts without rows from earlier steps and reads the same account as the
        // held one.
        TDataMgrContact freshContacts;
        freshContacts.LoadContact(cloud);
        ASSERT_EQ(DataRows(*contacts->MemData()), DataRows(*freshContacts.MemData()));
        TDataMgrContactCategory freshCategories;
        freshCategories.Load();
        ASSERT_EQ(DataRows(*categories->MemData()), DataRows(*freshCategories.MemData()));
        TDataMgrKnowledge freshKnowledge;
        freshKnowledge.LoadKnowledge();
        ASSERT_EQ(DataRows(*knowledge->MemData()), DataRows(*freshKnowledge.MemData()));
        TDataMgrDiary freshDiary;
        freshDiary.LoadDiary();
        ASSERT_EQ(DataRows(*diary->MemData()), DataRows(*freshDiary.MemData()));
    }
    // The runs reached both accounts.
    EXPECT_GT(CountIn(*FCenter->GetDMSQLite(true), QStringLiteral("ContactMain")) +
                  CountIn(*FCenter->GetDMSQLiteKnowledge(true), QStringLiteral("Knowledge")), 0);
    // The sum needs a row in just one of the two tables. Rows flagged as deleted count as well.
    EXPECT_GT(Count(QStringLiteral("ContactMain")) + CountIn(Knowledge(), QStringLiteral("Knowledge")), 0);
}
