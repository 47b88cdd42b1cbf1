/*
 * Lets a test compare three views of the same categories: what the databases store, what a
 * long-lived model holds and what a newly loaded model holds. Rows go in by plain SQL that
 * bypasses the models, so a test seeds first and then calls Load on the model it checks. The views
 * come back as ordered lists of text lines, so two of them compare with one assertion whatever
 * order the rows are held in. Each test builds its own folder, clock and centre, while the store
 * registration runs once per process.
 */
#pragma once
// A program folder with the shipped empty databases and a connected data
// centre made from the contact store's registration (the shared category
// model in slot dmContactCategory), a fixed clock, a frame that records
// what the shared model passes on, and helpers that seed and read
// ContactCategory rows with plain SQL.
#include "contacts/store/ContactStoreRegistration.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/store/FormMgr.ContactCategoryEdit.h"
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "core/ProgramFolder.h"
#include "platform/Clock.h"

#include "TestSupport.h"
#include "QueryRows.h"
#include "ProgramFolderFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>

// googletest finds this printer by argument-dependent lookup, so it has to stand in the global
// namespace beside QString; inside CategoryModelTest it would not be picked up.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "\n  " << texts.join(QStringLiteral("\n  ")).toStdString() << "\n";
}

namespace CategoryModelTest {

inline const QDateTime Now(QDate(2026, 12, 13), QTime(9, 30), Qt::UTC);
// Seed writes this into both CreateDT and UpdateDT, so a row that still shows 1000 in Stored has
// not been stamped again since it was seeded.
constexpr qint64 OldStamp = 1000;

// What the shared model passed on, one line per call.
class TRecordingFrame : public IContactCategorySyncReceiver {
public:
    QStringList Calls;

    // The reference cast throws std::bad_cast for any other kind of model, so a wrong sender fails
    // the test instead of leaving a misleading line. The pointer must not be null.
    static QString Key(TDataMgrBase* edit)
    {
        return dynamic_cast<TFormMgrContactCategoryEdit&>(*edit).ContactCategoryID();
    }
    void SyncUpdateContactCategory(TDataMgrBase* edit) override { Calls << QStringLiteral("update ") + Key(edit); }
    void SyncUpdateContactCategoryMgr(TDataMgrBase* model) override
    {
        auto& other = dynamic_cast<TDataMgrContactCategory&>(*model);
        QStringList keys;
        for (int row = 0; row < other.MemData()->RecordCount(); ++row)
            keys << other.MemData()->ValueAt(row, other.FContactCategoryID->Index()).toString();
        // Sorted so that the recorded line does not depend on the row order of the passed model.
        // Keys of both accounts would land in one list without a mark.
        keys.sort();
        Calls << QStringLiteral("restored ") + keys.join(QLatin1Char(','));
    }
    void SyncUpdateOrderIndex(TDataMgrBase* edit1, TDataMgrBase* edit2) override
    {
        Calls << QStringLiteral("order ") + Key(edit1) + QLatin1Char(',') + Key(edit2);
    }
    void SyncUpdateMoveToAddChild(bool, const QString& parentID, TDataMgrBase* edit) override
    {
        Calls << QStringLiteral("move ") + Key(edit) + QStringLiteral(" under ") + parentID;
    }
    void SyncDeleteContactCategory(bool, const QString& contactCategoryID, const QStringList& ids) override
    {
        // The ids arrive by const reference, so a copy is sorted; the expected text then need not
        // know the order in which the sub-tree was collected.
        QStringList keys = ids;
        keys.sort();
        Calls << QStringLiteral("delete ") + contactCategoryID + QStringLiteral(": ") + keys.join(QLatin1Char(','));
    }
};

class CategoryModelFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        // The folder comes first because the centre is connected to databases inside it. A fatal
        // failure here leaves SetUp at once, before a centre is made.
        ASSERT_NO_FATAL_FAILURE(TestSupport::MakeProgramFolder(Home.path()));
        Platform::SetClock(&Clock);
        // A function-local static runs its initialiser once, so later tests in the same process
        // reuse the registration instead of repeating it.
        static const bool registered = [] {
            RegisterContactStore();
            return true;
        }();
        (void)registered;
        Center = std::make_unique<TDataMgrCenter>();
        TestSupport::ConnectDataCentre(*Center);
    }
    void TearDown() override
    {
        // The receiver is usually a local of the test body and already destroyed, so the shared
        // model must let go of it first, while Center still exists to reach that model. The centre
        // is then unregistered before it is destroyed, and the clock is reset because it is a
        // member of this fixture.
        Shared().SetActiveContactCategory(nullptr);
        SetDataMgrCenter(nullptr);
        Center.reset();
        Platform::SetClock(nullptr);
    }

    TDMSQLite& Task(bool cloud) { return *Center->GetDMSQLite(cloud); }
    TDataMgrContactCategory& Shared() { return *Center->DataMgr<TDataMgrContactCategory>(dmContactCategory); }

    // A category row with old stamps. parent: QVariant() for NULL.
    void Seed(bool cloud, const QString& key, const QVariant& parent, int orderIndex = 1, int deleteFlag = 0,
              const QString& subject = QString())
    {
        // CreateDT and UpdateDT share the one parameter c. Only a null subject is replaced by the
        // key; an empty but non-null one is stored as empty, so a test can seed both.
        Task(cloud).SQLExce(QStringLiteral("INSERT INTO ContactCategory (ContactCategoryID, Subject, ParentID, "
                                           "OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, "
                                           ":p, :o, :d, :c, :c, 0)"),
                            {{QStringLiteral("k"), key},
                             {QStringLiteral("s"), subject.isNull() ? key : subject},
                             {QStringLiteral("p"), parent},
                             {QStringLiteral("o"), orderIndex},
                             {QStringLiteral("d"), deleteFlag},
                             {QStringLiteral("c"), OldStamp}});
    }

    // Every stored row of an account: key|subject|parent|order|flag|stamp|
    // modified, NULL as "<null>".
    QStringList Stored(bool cloud)
    {
        return TestSupport::QueryRows(Task(cloud),
                                      QStringLiteral("SELECT ContactCategoryID, Subject, ParentID, OrderIndex, "
                                                     "DeleteFlag, UpdateDT, ClientModify FROM ContactCategory ORDER BY 1"));
    }

    // A model's rows as "account key|subject|parent|order", sorted; the
    // roots shown as "cloud" and "local".
    static QStringList Rows(const TDataMgrContactCategory& model)
    {
        QStringList rows;
        const TMemData& data = *model.MemData();
        // A model that is not active gives an empty list, the same result as an active model
        // without rows.
        if (!data.Active())
            return rows;
        const auto shown = [](const QString& parent) {
            return parent == CloudRootID ? QStringLiteral("cloud")
                                         : parent == LocalRootID ? QStringLiteral("local") : parent;
        };
        for (int row = 0; row < data.RecordCount(); ++row) {
            // A local top-level row K with subject S and order 2 becomes "l K|S|local|2". The
            // account letter keeps equal keys of the two accounts apart.
            const bool cloud = data.ValueAt(row, model.FCloudAccount->Index()).toBool();
            rows << (cloud ? QStringLiteral("c ") : QStringLiteral("l ")) +
                        data.ValueAt(row, model.FContactCategoryID->Index()).toString() + QLatin1Char('|') +
                        data.ValueAt(row, model.FSubject->Index()).toString() + QLatin1Char('|') +
                        shown(data.ValueAt(row, model.FParentID->Index()).toString()) + QLatin1Char('|') +
                        QString::number(data.ValueAt(row, model.FOrderIndex->Index()).toInt());
        }
        rows.sort();
        return rows;
    }

    // The rows a fresh load gives now.
    QStringList FreshRows()
    {
        // This model is separate from Shared(), so a difference between the two lists means the
        // shared model has drifted from the databases.
        TDataMgrContactCategory fresh;
        fresh.Load();
        return Rows(fresh);
    }

    // The TreeParentID of each held row as "account key>tree parent",
    // sorted.
    static QStringList TreeParents(const TDataMgrContactCategory& model)
    {
        QStringList rows;
        const TMemData& data = *model.MemData();
        for (int row = 0; row < data.RecordCount(); ++row) {
            // This reads TreeParentID, the parent the tree uses, where Rows shows the ParentID
            // field.
            const QString tree = data.ValueAt(row, model.FTreeParentID->Index()).toString();
            rows << (data.ValueAt(row, model.FCloudAccount->Index()).toBool() ? QStringLiteral("c ")
                                                                               : QStringLiteral("l ")) +
                        data.ValueAt(row, model.FContactCategoryID->Index()).toString() + QLatin1Char('>') +
                        (tree == CloudRootID ? QStringLiteral("cloud")
                                             : tree == LocalRootID ? QStringLiteral("local") : tree);
        }
        rows.sort();
        return rows;
    }

    // True when walking TreeParentID up from every row reaches an account
    // root within as many steps as there are rows.
    static bool TreeEnds(const TDataMgrContactCategory& model, QString* failure = nullptr)
    {
        const TMemData& data = *model.MemData();
        const int n = data.RecordCount();
        // Keyed by account and key together, so a walk cannot cross into the other account through
        // an equal key.
        std::map<QString, QString> up;
        for (int row = 0; row < n; ++row)
            up[TDataMgrContactCategory::KeyOf(data.ValueAt(row, model.FCloudAccount->Index()).toBool(),
                                              data.ValueAt(row, model.FContactCategoryID->Index()).toString())] =
                data.ValueAt(row, model.FTreeParentID->Index()).toString();
        for (int row = 0; row < n; ++row) {
            const bool cloud = data.ValueAt(row, model.FCloudAccount->Index()).toBool();
            QString at = data.ValueAt(row, model.FContactCategoryID->Index()).toString();
            int steps = 0;
            while (at != AccountRootID(cloud)) {
                const auto it = up.find(TDataMgrContactCategory::KeyOf(cloud, at));
                // A chain without a repeat passes at most n rows, so step n + 1 proves a loop.
                // With three rows, c under b under a under the root takes three steps and passes,
                // while a and b under each other fail on the fourth. A parent that is not held
                // fails at once, and failure then names that missing key.
                if (it == up.end() || ++steps > n) {
                    if (failure)
                        *failure = at;
                    return false;
                }
                at = it->second;
            }
        }
        return true;
    }

    // Members are destroyed in reverse order, so being first keeps the folder on disk until Center
    // is gone.
    QTemporaryDir Home;
    // Platform::SetClock is given the address of this member, which is why TearDown has to reset
    // it.
    Platform::TFixedClock Clock{Now};
    std::unique_ptr<TDataMgrCenter> Center;
};

} // namespace CategoryModelTest
