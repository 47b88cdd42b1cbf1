// The knowledge document's edit buffer and the table class it writes
// through: a new document's row, saving again, the announcement to the
// knowledge model, and the next order index under a node.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "core/ProgramFolder.h"
#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "knowledge/store/SQLite.Knowledge.h"
#include "platform/Clock.h"

#include "TestSupport.h"
#include "ProgramFolderFixture.h"
#include "QueryRows.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QDateTime Now(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);

// Derives from the manager base so the data centre can create and hold it, and from the receiver
// interface so announcements reach it.
class TRecordingKnowledge : public TDataMgrBase, public IKnowledgeSyncReceiver {
public:
    explicit TRecordingKnowledge(QStringList* log) : FLog(log) {}
    void SyncUpdateKnowledge(TDataMgrBase* knowledgeEdit) override
    {
        *FLog << dynamic_cast<TFormMgrKnowledgeEdit&>(*knowledgeEdit).FSubject->AsString();
    }
    void SyncUpdateKnowledgeMgr(TDataMgrBase*) override {}

private:
    // Borrowed from the fixture, whose Log is declared before Center and therefore outlives this
    // object.
    QStringList* FLog;
};

class KnowledgeEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TestSupport::MakeProgramFolder(Home.path()));
        Platform::SetClock(&Clock);
        TDataMgrCenterHooks hooks;
        hooks.Factories[dmKnowledge] = [this](TDataMgrCenter&) { return std::make_unique<TRecordingKnowledge>(&Log); };
        Center = std::make_unique<TDataMgrCenter>(hooks);
        TestSupport::ConnectDataCentre(*Center);
    }
    void TearDown() override
    {
        // The global pointer is cleared before the centre it refers to is destroyed, and the clock
        // is detached last, while the fixture's member still exists.
        SetDataMgrCenter(nullptr);
        Center.reset();
        Platform::SetClock(nullptr);
    }

    TDMSQLite& Db() { return *Center->GetDMSQLiteKnowledge(true); }

    QStringList Rows() { return TestSupport::QueryRows(Db(), "SELECT * FROM Knowledge ORDER BY OrderIndex"); }

    QTemporaryDir Home;
    Platform::TFixedClock Clock{Now};
    QStringList Log;
    std::unique_ptr<TDataMgrCenter> Center;
};

TEST_F(KnowledgeEdit, ANewDocumentIsWrittenOnceAndAnnouncedToEveryModelButItsOwner)
{
    const QString now = QString::number(DateTimeToSeconds(Now));
    TFormMgrKnowledgeEdit edit;
    edit.NewKnowledgeEdit(true, CloudRootID, 3);
    const QString key = edit.FKnowledgeID->AsString();
    // 36 characters is the length of a GUID text with hyphens and no braces: 32 digits and 4
    // hyphens.
    EXPECT_EQ(key.size(), 36);
    EXPECT_EQ(edit.EditFormState(), efsNew);
    edit.EditCache();
    edit.FSubject->SetAsString("<b>subject</b>");
    edit.FRemarkText->SetAsString("<p>body</p>");
    // No sender is named, so the model is told of the change.
    edit.SaveKnowledgeEdit(nullptr);

    // The cloud root is stored as a NULL parent, not as its ID. Both stamps are equal on a first
    // save, and the closing 1 marks a client change.
    EXPECT_EQ(Rows().join("\n"), key + "|<b>subject</b>|<p>body</p>|<null>|3|25|0|0|0|" + now + "|" + now + "|1");
    EXPECT_EQ(Log.join(","), "<b>subject</b>");
    EXPECT_TRUE(Center->ClientDataChange());
    EXPECT_TRUE(Center->GetDMSQLiteKnowledge(false)->SQLExce("DELETE FROM Knowledge") == 0) << "the other account";

    // Saved again, by the knowledge model itself: the row is updated, and
    // the model is not told of its own change.
    Clock.Set(Now.addSecs(60));
    edit.EditCache();
    edit.FSubject->SetAsString("second");
    edit.SaveKnowledgeEdit(Center->DataMgr(dmKnowledge));
    const QString later = QString::number(DateTimeToSeconds(Now.addSecs(60)));
    // Only the subject and the second stamp differ from the first save; the minute added to the
    // clock is what tells the two stamps apart.
    EXPECT_EQ(Rows().join("\n"), key + "|second|<p>body</p>|<null>|3|25|0|0|0|" + now + "|" + later + "|1");
    EXPECT_EQ(Log.join(","), "<b>subject</b>");

    // A document deleted meanwhile is written again under its key.
    Db().SQLExce("DELETE FROM Knowledge");
    edit.SaveKnowledgeEdit(nullptr);
    EXPECT_EQ(Rows().size(), 1);
    EXPECT_EQ(Log.join(","), "<b>subject</b>,second");
}

TEST_F(KnowledgeEdit, TheNextOrderIndexCountsEveryChildOfTheNode)
{
    // The key doubles as the subject. The parent is a variant so that NULL and an empty string can
    // both be stored.
    const auto seed = [this](const QString& key, const QVariant& parent, int orderIndex, int deleteFlag) {
        Db().SQLExce("INSERT INTO Knowledge (KnowledgeID, Subject, ParentID, OrderIndex, DeleteFlag) "
                     "VALUES (:k, :k, :p, :o, :d)",
                     {{"k", key}, {"p", parent}, {"o", orderIndex}, {"d", deleteFlag}});
    };
    seed("T1", QVariant(), 2, 0);
    seed("T2", QString(""), 5, 0);
    seed("A", QVariant(), 1, 0);
    seed("A1", "A", 4, 0);
    seed("A2", "A", 9, 1);
    const struct {
        QString Parent;
        // Blank parents and both root IDs mean the top level, where NULL and empty parents count
        // together: the highest of 2, 5 and 1 is 5, giving 6. Under A the deleted A2 still counts,
        // so 9 gives 10. Keys are case-sensitive, so "a" has no children and starts at 1, like an
        // unknown key.
        int Expected;
    } cases[] = {{"", 6}, {"  ", 6}, {CloudRootID, 6}, {LocalRootID, 6}, {"A", 10}, {"a", 1}, {"NONE", 1}};
    TSQLiteKnowledge knowledge(&Db());
    for (const auto& c : cases)
        EXPECT_EQ(knowledge.GetMaxOrderIndex(c.Parent), c.Expected) << c.Parent.toStdString();
    EXPECT_TRUE(knowledge.IsLiveKnowledge("A1"));
    EXPECT_FALSE(knowledge.IsLiveKnowledge("A2"));
    EXPECT_FALSE(knowledge.IsLiveKnowledge("NONE"));
    // The result counts the rows that were found: A1 and the already deleted A2, but not the
    // unknown key. Afterwards neither counts as a child of A, so numbering restarts at 1.
    EXPECT_EQ(knowledge.TakeBackKnowledge({"A1", "A2", "NONE"}), 2);
    EXPECT_EQ(knowledge.GetMaxOrderIndex("A"), 1);
}

} // namespace
