// A seeded run of random steps (new, edit, delete, restore, remove, purge,
// detail rows lost as in old databases) on both accounts: after every step
// the joined load of all contacts equals a plain map kept beside it.
#include "ContactStoreFixture.h"

#include <QRandomGenerator>

#include <map>

using namespace ContactStoreFixture;

namespace {

// key -> stored value of every field but the stamps
using TModel = std::map<QString, std::vector<QVariant>>;

// Sync fields are written by the save itself, so the test has no expected value for them and
// leaves them out of the model and the load alike.
bool IsStamp(int f)
{
    return ContactField(static_cast<TContactField>(f)).Kind == cckSync;
}

// Adds a second account beside the base fixture's Db and Attachments. Every random choice comes
// from the one generator FRandom, so an extra draw anywhere changes all steps after it.
class ContactProperty : public TContactDb {
protected:
    void SetUp() override
    {
        // The base sets up first and tears down last, so the second account lives wholly within
        // the life of the base fixture.
        TContactDb::SetUp();
        const QString data = FHome.filePath(QStringLiteral("Data/Cloud/"));
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Cloud/Task.db"), data + QStringLiteral("Task.db"));
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Cloud/Attachment.db"),
                              data + QStringLiteral("Attachment.db"));
        Cloud.Connect(data + QStringLiteral("Task.db"), true);
        UpgradeTaskDatabase(Cloud);
        CloudAttachments.Connect(data + QStringLiteral("Attachment.db"), true);
    }
    void TearDown() override
    {
        Cloud.Disconnect();
        CloudAttachments.Disconnect();
        TContactDb::TearDown();
    }

    // Gives a value that fits the field's kind. pick is 0 to 5 and 0 means no value, so about one
    // text, integer or date in six ends up as NULL.
    QVariant RandomValue(int f)
    {
        const TContactColumn& c = ContactField(static_cast<TContactField>(f));
        const int pick = int(FRandom.bounded(6));
        switch (c.Kind) {
        case cckText: {
            if (pick == 0)
                return {};
            const QStringList samples{QString(), QStringLiteral("张三"), QStringLiteral("O'Neil"), QStringLiteral("a%_b"),
                                      QStringLiteral("x") + QString::number(FRandom.bounded(1000))};
            const QString s = samples.at(int(FRandom.bounded(qsizetype(samples.size()))));
            // The null QString sample becomes an empty, non-null string, so it stands for empty
            // text; only pick 0 yields no text value.
            return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s);
        }
        case cckInteger:
            // A new contact starts live. The flag changes only in the delete, restore and remove
            // steps, so random values must not touch it.
            if (f == cfDeleteFlag)
                return QVariant(qlonglong(0));
            // The upper bound is exclusive: values run from -3 to 6, with zero and negative ones
            // among them.
            return pick == 0 ? QVariant() : QVariant(qlonglong(FRandom.bounded(-3, 7)));
        case cckFlag:
            return pick % 2 == 0;
        case cckSeconds:
            if (pick == 0)
                return QDateTime();
            // Adds 0 to 46999 days, which reaches from 1 January 1900 to 5 September 2028, so
            // seconds on both sides of the 1970 epoch occur.
            return QDateTime(QDate(1900, 1, 1).addDays(FRandom.bounded(0, 47000)), QTime(0, 0), Qt::UTC);
        default:
            return {};
        }
    }

    // Turns an edit buffer into the values a load should return. Sync fields keep an invalid
    // QVariant here and in Loaded, so they compare as equal.
    static std::vector<QVariant> Stored(const TContactEditData& data)
    {
        std::vector<QVariant> values(cfCount);
        for (int f = 0; f < cfCount; ++f)
            if (!IsStamp(f))
                values[size_t(f)] = TContactEditData::ToStored(static_cast<TContactField>(f), data.Values[size_t(f)]);
        return values;
    }

    static TModel Loaded(TDMSQLite& db)
    {
        TModel loaded;
        TSQLiteContact(&db).Stream(TSQLiteContact::SelectAllContact(), [&loaded](const TSQLiteContactCursor& row) {
            std::vector<QVariant> values(cfCount);
            for (int f = 0; f < cfCount; ++f)
                if (!IsStamp(f))
                    values[size_t(f)] = row.Value(static_cast<TContactField>(f));
            loaded[row.Text(cfContactID)] = values;
        });
        return loaded;
    }

    // Names the first mismatch, or returns an empty string when both maps agree.
    static std::string Difference(const TModel& expected, const TModel& actual)
    {
        for (const auto& [key, values] : expected) {
            const auto it = actual.find(key);
            if (it == actual.end())
                return "missing " + key.toStdString();
            // Validity is compared apart from the value, so NULL against a present value counts as
            // different whatever the comparison of the two variants says.
            for (int f = 0; f < cfCount; ++f)
                if (!(values[size_t(f)] == it->second[size_t(f)]) ||
                    values[size_t(f)].isValid() != it->second[size_t(f)].isValid())
                    return key.toStdString() + " " + ContactFieldName(static_cast<TContactField>(f)).toStdString();
        }
        // The first pass walks only expected keys; this one finds contacts that should be gone,
        // such as a purged one that still loads.
        for (const auto& entry : actual)
            if (!expected.count(entry.first))
                return "unexpected " + entry.first.toStdString();
        return {};
    }

    // The model must not be empty, as there would be no key to pick. The caller makes sure of it
    // by choosing a new contact for an empty model.
    QString AnyKey(const TModel& model)
    {
        auto it = model.begin();
        std::advance(it, FRandom.bounded(int(model.size())));
        return it->first;
    }

    // The fixed seed repeats the same steps on each run, so a reported step number can be reached
    // again.
    QRandomGenerator FRandom{20261211};
    TDMSQLite Cloud;
    TDMSQLite CloudAttachments;
};

TEST_F(ContactProperty, RandomStepsKeepTheJoinedLoadEqualToTheModel)
{
    TModel models[2];
    TDMSQLite* dbs[2] = {&Db, &Cloud};
    TDMSQLite* attachments[2] = {&Attachments, &CloudAttachments};
    // Shared by both accounts and never reset, so a key is not used again even after its contact
    // was purged.
    int serial = 0;
    for (int step = 0; step < 500; ++step) {
        const int account = int(FRandom.bounded(2));
        TModel& model = models[account];
        TDMSQLite& db = *dbs[account];
        TSQLiteContact contact(&db);
        // Of the seven kinds two create a contact, while edit, delete, restore, remove and purge
        // have one each.
        const int kind = model.empty() ? 0 : int(FRandom.bounded(7));
        std::string what;
        switch (kind) {
        case 0:
        case 1: { // new contact, some detail rows lost afterwards
            TContactEditData data = NewContact(QStringLiteral("K%1").arg(serial++));
            // Starts at 1 to keep the key that NewContact put into field 0.
            for (int f = 1; f < cfCount; ++f)
                if (!IsStamp(f))
                    data.Values[size_t(f)] = RandomValue(f);
            contact.SaveContactEdit(data);
            std::vector<QVariant> stored = Stored(data);
            // One new contact in three loses its row in one detail table. The range starts at
            // ctPhone, so the ContactMain row is never the one deleted.
            if (FRandom.bounded(3) == 0) {
                const auto table = static_cast<TContactTable>(FRandom.bounded(int(ctPhone), int(ctCount)));
                db.SQLExce(QStringLiteral("DELETE FROM ") + ContactTableName(table) + QStringLiteral(" WHERE ContactID = :k"),
                           {{QStringLiteral("k"), data.ContactID()}});
                for (int f = 0; f < cfCount; ++f)
                    if (ContactField(static_cast<TContactField>(f)).Table == table)
                        stored[size_t(f)] = QVariant();
            }
            model[data.ContactID()] = stored;
            what = "new";
            break;
        }
        case 2: { // edit
            const QString key = AnyKey(model);
            contact.LoadByContactID(key);
            TContactEditData data = contact.CurrentEditData();
            // Five draws change at most five fields: one may repeat, or hit a sync field or the
            // flag and be skipped.
            for (int n = 0; n < 5; ++n) {
                const int f = int(FRandom.bounded(1, int(cfCount)));
                if (!IsStamp(f) && f != cfDeleteFlag)
                    data.Values[size_t(f)] = RandomValue(f);
            }
            contact.SaveContactEdit(data);
            model[key] = Stored(data);
            what = "edit";
            break;
        }
        case 3: { // delete
            const QString key = AnyKey(model);
            contact.DeleteContact(key);
            // Only the flag moves in the model. A contact at 2 goes back to 1 here, so the next
            // purge leaves it alone.
            model[key][cfDeleteFlag] = QVariant(qlonglong(1));
            what = "delete";
            break;
        }
        case 4:
        case 5: { // restore or remove
            const QString key = AnyKey(model);
            const qlonglong flag = kind == 4 ? 0 : 2;
            contact.LoadByContactID(key);
            TContactEditData data = contact.CurrentEditData();
            data.SetInteger(cfDeleteFlag, flag);
            contact.SaveContactEdit(data);
            model[key] = Stored(data);
            what = kind == 4 ? "restore" : "remove";
            break;
        }
        default: { // purge
            const QStringList purged = contact.CleanContact(attachments[account]);
            // Drops from the model what stood at 2. A contact the purge took too many or left
            // behind shows up in the comparison below.
            for (auto it = model.begin(); it != model.end();) {
                if (it->second[cfDeleteFlag].toLongLong() == 2) {
                    EXPECT_TRUE(purged.contains(it->first));
                    it = model.erase(it);
                } else {
                    ++it;
                }
            }
            what = "purge";
        }
        }
        const std::string difference = Difference(model, Loaded(db));
        // Stops at the first mismatch, since later steps would build on a model that no longer
        // fits the database.
        ASSERT_EQ(difference, std::string()) << "step " << step << " (" << what << ", account " << account << ")";
    }
    EXPECT_GT(models[0].size() + models[1].size(), 20u);
}

} // namespace
