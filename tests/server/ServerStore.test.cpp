// Both stores under the same tests: the directory of accounts, the merge
// rules, revisions and the change set of each device, partial uploads.
#include "ServerTestSupport.h"

#include "server/MemoryServerStore.h"
#include "sync/ProtocolDefine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <functional>
#include <pthread.h>
#include <thread>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

struct TStoreKind {
    const char* Name;
    std::function<std::unique_ptr<IServerStore>(const QString& dir)> Make;
};

const TStoreKind Kinds[] = {
    {"Sqlite", [](const QString& dir) { return std::make_unique<TSqliteServerStore>(dir, TransferKey()); }},
    {"Memory", [](const QString&) { return std::make_unique<TMemoryServerStore>(); }},
};

class ServerStore : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { Store = Kinds[GetParam()].Make(Dir.path() + QStringLiteral("/data")); }
    QTemporaryDir Dir;
    std::unique_ptr<IServerStore> Store;
};

TTransferRow Row(std::initializer_list<std::pair<const char*, QVariant>> cells)
{
    TTransferRow row;
    for (const auto& [name, value] : cells) {
        row.Columns << QString::fromLatin1(name);
        TTransferCell cell;
        if (!value.isValid()) {
            cell.Type = TTransferCell::Null;
        } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            cell.Type = TTransferCell::Integer;
            cell.Int = value.toLongLong();
        } else if (value.typeId() == QMetaType::Double) {
            cell.Type = TTransferCell::Real;
            cell.Double = value.toDouble();
        } else if (value.typeId() == QMetaType::QByteArray) {
            cell.Type = TTransferCell::Blob;
            cell.Bytes = value.toByteArray();
        } else {
            cell.Type = TTransferCell::Text;
            cell.Bytes = value.toString().toUtf8();
        }
        row.Cells.push_back(cell);
    }
    return row;
}

QStringList Changes(IAccountData& data, const QString& tag, qint64 above, bool own)
{
    QStringList keys;
    data.ForEachChange(tag, above, data.Revision(), own, [&](const QString& table, const TTransferRow& row) {
        keys << table + QLatin1Char(':') + row.KeyText(QStringLiteral("TaskID")) + QLatin1Char('=')
                    + QString::fromUtf8(row.Cell(QStringLiteral("Subject")) ? row.Cell(QStringLiteral("Subject"))->Bytes : QByteArray());
    });
    keys.sort();
    return keys;
}

// The addresses known to an account: each with its last success, the
// latest first; an account keeps those asked for, none from before the
// time given; a deleted account's go with it.
TEST_P(ServerStore, KnownAddressesAreBoundedAndGoWithTheirAccount)
{
    const TServerAccount alice = Store->CreateAccount(QStringLiteral("Alice"), QStringLiteral("h"), 5, 100);
    const TServerAccount bob = Store->CreateAccount(QStringLiteral("bob"), QStringLiteral("h"), 5, 100);
    const auto known = [&](qint64 since) {
        QStringList list;
        for (const TServerKnownAddress& a : Store->KnownAddresses(since))
            list << QStringLiteral("%1 %2 %3").arg(a.UserName, a.Address).arg(a.LastSuccess);
        return list;
    };
    for (int i = 1; i <= 5; ++i)
        Store->SetKnownAddress(alice.AccountID, QStringLiteral("10.0.0.%1").arg(i), 100 + i, 4, 0);
    Store->SetKnownAddress(bob.AccountID, QStringLiteral("2001:db8::/64"), 99, 4, 0);
    EXPECT_EQ(known(0), (QStringList{"Alice 10.0.0.5 105", "Alice 10.0.0.4 104", "Alice 10.0.0.3 103",
                                     "Alice 10.0.0.2 102", "bob 2001:db8::/64 99"}));
    EXPECT_EQ(known(104), (QStringList{"Alice 10.0.0.5 105", "Alice 10.0.0.4 104"}));
    // An address again: its time moves; older than the time given: gone.
    Store->SetKnownAddress(alice.AccountID, QStringLiteral("10.0.0.2"), 200, 4, 104);
    EXPECT_EQ(known(0), (QStringList{"Alice 10.0.0.2 200", "Alice 10.0.0.5 105", "Alice 10.0.0.4 104",
                                     "bob 2001:db8::/64 99"}));
    Store->DeleteAccount(alice.AccountID);
    EXPECT_EQ(known(0), QStringList{"bob 2001:db8::/64 99"});
    // A name registered anew is not known to the addresses of the old one.
    Store->CreateAccount(QStringLiteral("alice"), QStringLiteral("h"), 5, 100);
    EXPECT_EQ(known(0), QStringList{"bob 2001:db8::/64 99"});
}

TEST_P(ServerStore, NamesAreUniqueWithoutRegardToCase)
{
    const TServerAccount a = Store->CreateAccount(QStringLiteral("Ärger"), QStringLiteral("h"), 5, 100);
    EXPECT_THROW(Store->CreateAccount(QStringLiteral("äRGER"), QStringLiteral("h"), 5, 100), TServerStoreError);
    ASSERT_TRUE(Store->FindAccount(QStringLiteral("ÄRGER")).has_value());
    EXPECT_EQ(Store->FindAccount(QStringLiteral("ÄRGER"))->AccountID, a.AccountID);
    EXPECT_EQ(Store->FindAccount(QStringLiteral("ärger"))->UserName, QStringLiteral("Ärger"));
    Store->SetDisabled(a.AccountID, true);
    EXPECT_TRUE(Store->AccountByID(a.AccountID)->Disabled);
    EXPECT_EQ(Store->AccountCount(), 1);
    Store->DeleteAccount(a.AccountID);
    EXPECT_FALSE(Store->FindAccount(QStringLiteral("Ärger")).has_value());
    EXPECT_EQ(Store->AccountCount(), 0);
}

// An account goes as unused only while it holds no synchronised data,
// whether it was logged in to or not: its data keeps it, whatever its
// login time says.
TEST_P(ServerStore, OnlyAnAccountWithoutDataGoesAsUnused)
{
    const TServerAccount unused = Store->CreateAccount(QStringLiteral("unused"), QStringLiteral("h"), 5, 100);
    const TServerAccount loggedIn = Store->CreateAccount(QStringLiteral("logged-in"), QStringLiteral("h"), 5, 100);
    Store->SetLastLogin(loggedIn.AccountID, 6);
    // Never logged in to as far as its login time tells, but it uploaded.
    const TServerAccount holder = Store->CreateAccount(QStringLiteral("holder"), QStringLiteral("h"), 5, 100);
    Store->OpenAccount(holder.AccountID)->BeginMerge(NewDeviceTag())->Commit({}, 7);
    EXPECT_FALSE(Store->DeleteUnusedAccount(holder.AccountID)) << "it holds data";
    EXPECT_TRUE(Store->DeleteUnusedAccount(loggedIn.AccountID)) << "a login alone is no use";
    EXPECT_TRUE(Store->DeleteUnusedAccount(unused.AccountID));
    EXPECT_FALSE(Store->DeleteUnusedAccount(unused.AccountID)) << "gone already";
    EXPECT_FALSE(Store->FindAccount(QStringLiteral("unused")).has_value());
    EXPECT_FALSE(Store->FindAccount(QStringLiteral("logged-in")).has_value());
    EXPECT_TRUE(Store->FindAccount(QStringLiteral("holder")).has_value());
    EXPECT_EQ(Store->AccountCount(), 1);
}

TEST_P(ServerStore, MergesByKeyAndCountsRevisions)
{
    const QString id = Store->CreateAccount(QStringLiteral("a"), QStringLiteral("h"), 0, 1 << 30).AccountID;
    auto data = Store->OpenAccount(id);
    const QString a = NewDeviceTag(), b = NewDeviceTag();
    {
        auto merge = data->BeginMerge(a);
        EXPECT_TRUE(merge->MergeRow(QStringLiteral("Task"), QStringLiteral("1"),
                                    Row({{"TaskID", "1"}, {"Subject", "one"}, {"Status", 3}, {"UpdateDT", 10}})));
        EXPECT_TRUE(merge->MergeRow(QStringLiteral("Task"), QStringLiteral("2"), Row({{"TaskID", "2"}, {"Subject", "two"}})));
        EXPECT_EQ(merge->Commit({{QStringLiteral("Task"), {QStringLiteral("TaskID")}}}, 100), 1);
    }
    EXPECT_EQ(data->Revision(), 1);
    EXPECT_FALSE(data->HasChangesFromOthers(a, 0));
    EXPECT_TRUE(data->HasChangesFromOthers(b, 0));
    const QString upload = NewSessionID();
    {
        // Only UpdateDT and ClientModify differ: no change, no revision;
        // the upload's id is kept all the same.
        auto merge = data->BeginMerge(b);
        EXPECT_FALSE(merge->MergeRow(QStringLiteral("Task"), QStringLiteral("1"),
                                     Row({{"TaskID", "1"}, {"Subject", "one"}, {"Status", 3}, {"UpdateDT", 99}, {"ClientModify", 1}})));
        EXPECT_EQ(merge->Commit({}, 101, upload), 1);
    }
    EXPECT_EQ(data->Device(b)->UploadID, upload);
    EXPECT_EQ(data->Device(a)->UploadID, QString());
    EXPECT_EQ(data->Revision(), 1);
    {
        // A column the upload lacks keeps its value.
        auto merge = data->BeginMerge(b);
        EXPECT_TRUE(merge->MergeRow(QStringLiteral("Task"), QStringLiteral("1"), Row({{"TaskID", "1"}, {"Subject", "uno"}})));
        EXPECT_EQ(merge->Commit({}, 102), 2);
    }
    EXPECT_TRUE(data->HasChangesFromOthers(a, 1));
    EXPECT_FALSE(data->HasChangesFromOthers(b, 1));
    EXPECT_EQ(Changes(*data, a, 1, false), QStringList{QStringLiteral("Task:1=uno")});
    EXPECT_EQ(Changes(*data, b, 1, false), QStringList{});
    EXPECT_EQ(Changes(*data, a, 0, true), (QStringList{QStringLiteral("Task:1=uno"), QStringLiteral("Task:2=two")}));
    TTransferRow stored;
    data->ForEachChange(a, 1, 2, false, [&](const QString&, const TTransferRow& row) { stored = row; });
    ASSERT_TRUE(stored.Cell(QStringLiteral("Status")));
    EXPECT_EQ(stored.Cell(QStringLiteral("Status"))->Int, 3);
    {
        // A merge left without Commit changes nothing.
        auto merge = data->BeginMerge(b);
        merge->MergeRow(QStringLiteral("Task"), QStringLiteral("3"), Row({{"TaskID", "3"}}));
    }
    EXPECT_EQ(data->Revision(), 2);
    EXPECT_EQ(Changes(*data, a, 0, true).size(), 2);
    data->SetFetched(a, 2, 103);
    EXPECT_EQ(data->Device(a)->FetchedRevision, 2);
    EXPECT_EQ(data->Device(a)->UploadRevision, 1);
    EXPECT_EQ(data->Device(b)->UploadID, upload) << "an upload without an id keeps the last one's";
    EXPECT_FALSE(data->Device(NewDeviceTag()).has_value());
}

// A merge based on a revision refuses a row another device stored above
// it, and leaves everything as it was; its own device's rows, and rows at
// or below it, pass. The earliest change of the others' rows above a
// revision is the one their rows tell.
TEST_P(ServerStore, AMergeBasedOnARevisionRefusesAnotherDevicesLaterRow)
{
    const QString id = Store->CreateAccount(QStringLiteral("a"), QStringLiteral("h"), 0, 1 << 30).AccountID;
    auto data = Store->OpenAccount(id);
    const QString a = NewDeviceTag(), b = NewDeviceTag();
    const auto commit = [&](const QString& tag, const char* key, const char* subject, qint64 now) {
        auto merge = data->BeginMerge(tag);
        merge->MergeRow(QStringLiteral("Task"), QLatin1String(key), Row({{"TaskID", key}, {"Subject", subject}}));
        return merge->Commit({}, now);
    };
    ASSERT_EQ(commit(a, "1", "a's", 100), 1);
    ASSERT_EQ(commit(a, "2", "a's", 101), 2);
    ASSERT_EQ(commit(b, "1", "b's", 102), 3);
    {
        auto merge = data->BeginMerge(a);
        merge->SetBasedOn(2);
        EXPECT_TRUE(merge->MergeRow(QStringLiteral("Task"), QStringLiteral("3"), Row({{"TaskID", "3"}})));
        EXPECT_TRUE(merge->MergeRow(QStringLiteral("Task"), QStringLiteral("2"), Row({{"TaskID", "2"}, {"Subject", "a's again"}})))
            << "its own row";
        EXPECT_THROW(merge->MergeRow(QStringLiteral("Task"), QStringLiteral("1"), Row({{"TaskID", "1"}, {"Subject", "a's again"}})),
                     EChangedMeanwhile);
    }
    EXPECT_EQ(data->Revision(), 3);
    EXPECT_EQ(Changes(*data, a, 0, true), (QStringList{QStringLiteral("Task:1=b's"), QStringLiteral("Task:2=a's")}));
    {
        auto merge = data->BeginMerge(a);
        merge->SetBasedOn(3);
        EXPECT_TRUE(merge->MergeRow(QStringLiteral("Task"), QStringLiteral("1"), Row({{"TaskID", "1"}, {"Subject", "a's again"}})));
        EXPECT_EQ(merge->Commit({}, 103), 4);
    }

    QMap<QString, qint64> changedAt;
    data->ForEachChangeAt(a, 0, data->Revision(), true,
                          [&](const QString&, const QString& key, qint64 at, const TTransferRow&) { changedAt[key] = at; });
    ASSERT_EQ(changedAt.keys(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(data->EarliestChangeFromOthers(b, 0), std::min(changedAt[QStringLiteral("1")], changedAt[QStringLiteral("2")]));
    EXPECT_EQ(data->EarliestChangeFromOthers(b, 2), changedAt[QStringLiteral("1")]);
    EXPECT_EQ(data->EarliestChangeFromOthers(a, 0), std::nullopt) << "b's row went over";
    EXPECT_EQ(data->EarliestChangeFromOthers(b, 4), std::nullopt);
}

// A removal goes once every device seen since the cut-off has fetched it
// (the device that made it apart). A device unseen for longer (away, lost,
// or forgotten by the operator) holds nothing back: one that had not
// fetched a removal that goes is told to download in full, and a
// "Completed" of such a download ends that, one of an ordinary download
// does not. Fetch marks the store kept from its account's data count as
// written. A dry run only counts.
TEST_P(ServerStore, CompactWaitsOnlyForTheDevicesSeenSinceTheCutOff)
{
    // Each case's removal is made now and its cut-off is a moment later, as
    // a cut-off of 90 days stands behind a removal 100 days old: a device
    // seen since the cut-off is one seen within the 90 days.
    constexpr qint64 day = 86400;
    enum TSeen { Lately, Away };
    struct TCase {
        const char* Name;
        qint64 BFetched;     // -1: b has no row in the account's data
        TSeen BSeen;
        bool Forgotten;
        bool Mark;           // b fetched lately, before the removal: a mark the store kept only
        int Dropped, Kept;
        bool BMissed;
    };
    const TCase cases[] = {
        {"b seen lately, has not fetched it", 0, Lately, false, false, 0, 1, false},
        {"b seen lately, has fetched it", 1, Lately, false, false, 1, 0, false},
        {"b away for 200 days, has not fetched it", 0, Away, false, false, 1, 0, true},
        {"b away for 200 days, had fetched it", 1, Away, false, false, 1, 0, false},
        {"b seen lately, then forgotten by the operator", 0, Lately, true, false, 1, 0, true},
        {"b's fetch kept as a mark only", -1, Lately, false, true, 0, 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString id = Store->CreateAccount(NewDeviceTag(), QStringLiteral("h"), 0, 1 << 30).AccountID;
        auto data = Store->OpenAccount(id);
        const QString a = NewDeviceTag(), b = NewDeviceTag();
        {
            auto merge = data->BeginMerge(a);
            merge->MergeRow(QStringLiteral("Task"), QStringLiteral("gone"), Row({{"TaskID", "gone"}, {"DeleteFlag", 2}}));
            merge->MergeRow(QStringLiteral("Task"), QStringLiteral("kept"), Row({{"TaskID", "kept"}, {"DeleteFlag", 0}}));
            merge->Commit({}, now);
        }
        // After the removal's time, however long the merge took.
        const qint64 before = QDateTime::currentSecsSinceEpoch() + 1, lately = before + 10, away = before - 200 * day;
        if (c.BFetched >= 0)
            data->SetFetched(b, c.BFetched, c.BSeen == Lately ? lately : away);
        if (c.Forgotten) {
            EXPECT_TRUE(data->ForgetDevice(b));
        }
        QList<TServerFetchMark> marks;
        if (c.Mark)
            marks << TServerFetchMark{id, b, 0, lately, false};
        const auto compact = [&](qint64 ABefore, bool ADryRun) {
            const IAccountData::TCompactCount count = data->Compact(ABefore, ADryRun, marks);
            EXPECT_EQ(count.Devices, c.BMissed && ABefore == before ? 1 : 0);
            return std::make_pair(count.Dropped, count.Kept);
        };
        EXPECT_EQ(compact(before, true), std::make_pair(c.Dropped, c.Kept)) << "dry run";
        EXPECT_EQ(Changes(*data, NewDeviceTag(), 0, true).size(), 2) << "a dry run drops nothing";
        EXPECT_EQ(data->Device(b).has_value(), c.BFetched >= 0) << "a dry run writes no mark";
        EXPECT_FALSE(data->Device(b) && data->Device(b)->MissedRevision > 0) << "a dry run marks no device";
        EXPECT_EQ(compact(now - 3600, false), std::make_pair(0, 0)) << "too young";
        const auto droppedKeys = [&](qint64 AAbove) {
            QStringList keys;
            data->ForEachDroppedRemoval(AAbove, [&](const QString& table, const QString& key) {
                keys << table + QLatin1Char(':') + key;
            });
            return keys;
        };
        EXPECT_EQ(droppedKeys(0), QStringList()) << "a dry run keeps no key";
        EXPECT_EQ(compact(before, false), std::make_pair(c.Dropped, c.Kept));
        EXPECT_EQ(Changes(*data, NewDeviceTag(), 0, true).size(), 2 - c.Dropped);
        // The row goes, its key stays, for a device that fetched less.
        EXPECT_EQ(droppedKeys(0), c.Dropped ? QStringList{QStringLiteral("Task:gone")} : QStringList());
        EXPECT_EQ(droppedKeys(1), QStringList()) << "fetched at its revision";
        const auto bDevice = data->Device(b);
        ASSERT_TRUE(bDevice.has_value());
        EXPECT_EQ(bDevice->MissedRevision, c.BMissed ? 1 : 0);
        EXPECT_EQ(data->Device(a)->MissedRevision, 0) << "a made the removal";
        EXPECT_EQ(data->Devices().size(), 2);
        if (!c.BMissed)
            continue;
        // b comes back: an ordinary download does not end it, a full one
        // that replaced its copy does.
        data->SetFetched(b, 1, now, false);
        EXPECT_EQ(data->Device(b)->MissedRevision, 1);
        data->SetFetched(b, 1, now, true);
        EXPECT_EQ(data->Device(b)->MissedRevision, 0);
    }
}

// The keys of the removals compact drops are kept, the newest
// DroppedRemovalsKept of an account by revision: beyond that, the older
// keys go (a device away that long sends those rows up again rather than
// lose a row nobody removed). A device away meanwhile gets a replacing
// download that names the kept keys and no other, and none of their rows.
// (Most of the keys are written into the account's file as a compact
// before would have kept them: a hundred thousand removals merged and
// compacted one by one take half a minute here.)
TEST(DroppedRemovals, CompactKeepsTheNewestKeysAndAReplacingDownloadNamesThoseAlone)
{
    TInProcessServer server;
    const QString id = server.AddAccount(QStringLiteral("Alice"), QStringLiteral("pw"));
    auto data = server.Store->OpenAccount(id);
    const QString a = NewDeviceTag(), b = NewDeviceTag();
    // b fetched nothing and has been away for a year.
    ASSERT_TRUE(data->SetFetched(b, 0, QDateTime::currentSecsSinceEpoch() - 365 * 86400));
    const auto key = [](const char* APrefix, int AAt) {
        return QLatin1String(APrefix) + QStringLiteral("%1").arg(AAt, 6, 10, QLatin1Char('0'));
    };
    // Removals made by a, compacted at once (the cut-off after their time,
    // however long the merge took): answers the revision they went at.
    const auto removeAndCompact = [&](const char* APrefix, int ACount, bool AWithLive) {
        auto merge = data->BeginMerge(a);
        for (int i = 0; i < ACount; ++i)
            merge->MergeRow(QStringLiteral("Task"), key(APrefix, i), Row({{"TaskID", key(APrefix, i)}, {"DeleteFlag", 2}}));
        if (AWithLive)
            merge->MergeRow(QStringLiteral("Task"), QStringLiteral("live"), Row({{"TaskID", "live"}, {"DeleteFlag", 0}}));
        const qint64 revision = merge->Commit({}, QDateTime::currentSecsSinceEpoch());
        EXPECT_EQ(data->Compact(QDateTime::currentSecsSinceEpoch() + 1).Dropped, ACount);
        return revision;
    };
    const auto kept = [&](qint64 AAbove) {
        QSet<QString> keys;
        int count = 0;
        data->ForEachDroppedRemoval(AAbove, [&](const QString& table, const QString& key) {
            EXPECT_EQ(table, QStringLiteral("Task"));
            keys.insert(key);
            ++count;
        });
        EXPECT_EQ(count, keys.size()) << "each key once";
        return keys;
    };
    const qint64 old = removeAndCompact("old", 5, true);
    EXPECT_EQ(kept(0).size(), 5);
    EXPECT_EQ(data->Device(b)->MissedRevision, old);
    // Then as many newer ones as are kept, the last few by compact itself:
    // the five old keys go, all the newer ones stay.
    constexpr int last = 3;
    const qint64 newer = old + 1;
    {
        Platform::TSqlDatabase file;
        OpenServerFile(file, server.Store->AccountFile(id), TransferKey(), false);
        Platform::TSqlStatement fill(file, QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT ?1 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?2)"
            " INSERT INTO DroppedRemoval (TableName, RowKey, Revision) SELECT 'Task', printf('new%06d', i), ?3 FROM n"));
        fill.BindInt64(1, last);
        fill.BindInt64(2, DroppedRemovalsKept);
        fill.BindInt64(3, newer);
        fill.Execute();
    }
    EXPECT_EQ(removeAndCompact("new", last, false), newer);
    const QSet<QString> keys = kept(0);
    EXPECT_EQ(keys.size(), DroppedRemovalsKept);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(keys.contains(key("old", i))) << i;
    for (int i : {0, last - 1, last, DroppedRemovalsKept - 1})
        EXPECT_TRUE(keys.contains(key("new", i))) << i;
    EXPECT_TRUE(kept(newer).isEmpty()) << "nothing above the newest";
    EXPECT_EQ(data->Device(b)->MissedRevision, newer);
    data.reset();

    // b comes back (a program that tells what it fetched, and so reads the
    // keys): its download replaces its copy, and names exactly the keys
    // kept.
    QString session;
    bool outOfSpace = false;
    const auto job = server.Core->OpenDownloadSession(id, b, NewSessionID(), false, qint64(1) << 32, session,
                                                      &outOfSpace, 0);
    ASSERT_TRUE(job) << outOfSpace;
    ASSERT_EQ(job->Progress.load(), 100);
    EXPECT_TRUE(job->Replaces);
    Platform::TSqlDatabase file;
    file.Open(job->File, TransferKey());
    const auto count = [&](const QString& ASql) {
        Platform::TSqlStatement st(file, ASql);
        return st.Step() ? st.ColumnInt64(0) : qint64(-1);
    };
    const QString table = QLatin1String(RemovedKeysTable);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), DroppedRemovalsKept);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT RowKey) FROM %1 WHERE TableName = 'Task' AND RowKey LIKE 'new%'")
                        .arg(table)),
              DroppedRemovalsKept);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Task")), 1) << "the live row, and none removed";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Task WHERE TaskID = 'live'")), 1);
}

// Fetch marks the store keeps beside the accounts' data: one per account
// and device, the newest; dropped only while still the one named; gone
// with their account, and (in files) kept across a new store on the same
// data.
TEST_P(ServerStore, FetchMarksAreKeptUntilDroppedAndGoWithTheirAccount)
{
    const QString id = Store->CreateAccount(QStringLiteral("a"), QStringLiteral("h"), 0, 1 << 30).AccountID;
    const QString other = Store->CreateAccount(QStringLiteral("b"), QStringLiteral("h"), 0, 1 << 30).AccountID;
    const QString tag = NewDeviceTag();
    const TServerFetchMark first{id, tag, 3, 100, false}, newer{id, tag, 4, 101, true};
    Store->KeepFetchMark(first);
    Store->KeepFetchMark(newer);
    Store->KeepFetchMark({other, tag, 7, 102, false});
    ASSERT_EQ(Store->FetchMarks(id).size(), 1);
    EXPECT_EQ(Store->FetchMarks(id)[0].Revision, 4);
    EXPECT_TRUE(Store->FetchMarks(id)[0].Replaced);
    EXPECT_EQ(Store->FetchMarks().size(), 2);
    Store->DropFetchMark(first);
    EXPECT_EQ(Store->FetchMarks(id).size(), 1) << "a newer mark stays";
    if (GetParam() == 0) {
        TSqliteServerStore again(Dir.path() + QStringLiteral("/data"), TransferKey());
        EXPECT_EQ(again.FetchMarks().size(), 2);
    }
    Store->DropFetchMark(newer);
    EXPECT_TRUE(Store->FetchMarks(id).isEmpty());
    Store->DeleteAccount(other);
    EXPECT_TRUE(Store->FetchMarks().isEmpty());
}

TEST_P(ServerStore, PartialUploads)
{
    const QString id = Store->CreateAccount(QStringLiteral("a"), QStringLiteral("h"), 0, 1 << 30).AccountID;
    const QString session = NewSessionID();
    EXPECT_EQ(Store->PartSize(id, session), 0);
    Store->AppendPart(id, session, "abc", 3);
    Store->AppendPart(id, session, "de", 2);
    EXPECT_EQ(Store->PartSize(id, session), 5);
    QFile file(Store->PartFile(id, session));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("abcde"));
    // The account's parts together, and no other account's.
    const QString other = Store->CreateAccount(QStringLiteral("b"), QStringLiteral("h"), 0, 1 << 30).AccountID;
    Store->AppendPart(id, NewSessionID(), "fgh", 3);
    Store->AppendPart(other, NewSessionID(), "ijkl", 4);
    EXPECT_EQ(Store->PartBytes(id), 8);
    EXPECT_EQ(Store->PartBytes(other), 4);
    EXPECT_EQ(Store->DropPartsOlderThan(QDateTime::currentSecsSinceEpoch() - 60), 0);
    Store->DropPart(id, session);
    EXPECT_EQ(Store->PartSize(id, session), 0);
    EXPECT_EQ(Store->PartBytes(id), 3);
}

// Parallel first opens of an account: its data is made once, before any of
// them reads it, and every one of them sees the same account.
TEST_P(ServerStore, ParallelFirstOpensOfAnAccount)
{
    for (int round = 0; round < 4; ++round) {
        const QString id =
            Store->CreateAccount(QStringLiteral("p%1").arg(round), QStringLiteral("h"), 0, 1 << 30).AccountID;
        EXPECT_EQ(Store->AccountBytes(id), 0) << "nothing made before the first open";
        std::vector<std::thread> openers;
        std::atomic<int> opened{0};
        for (int i = 0; i < 6; ++i) {
            openers.emplace_back([&] {
                try {
                    if (Store->OpenAccount(id)->Revision() == 0)
                        ++opened;
                } catch (const std::exception&) {
                }
            });
            ::pthread_setname_np(openers.back().native_handle(), "Opener");
        }
        for (std::thread& opener : openers)
            opener.join();
        EXPECT_EQ(opened.load(), 6) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerStore, ::testing::Values(0, 1),
                         [](const auto& info) { return std::string(Kinds[info.param].Name); });

// Whether the file opens with the key on pages of that size only.
bool OpensWithPageSize(const QString& file, int pageSize)
{
    try {
        Platform::TSqlDatabase db;
        db.Open(file, TransferKey(), false, {pageSize});
        return true;
    } catch (const Platform::TSqlError&) {
        return false;
    }
}

// A store whose files were made on SQLCipher's default pages (1 KiB), as
// stores were before ServerPageSize, and left with a merge in the log: it
// opens, holds its rows, merges, builds and compacts, and its files keep
// their pages; an account made since gets the store's own.
TEST(SqliteServerStore, AStoreMadeOnTheDefaultPagesKeepsWorking)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("old"));
    QDir().mkpath(data + QStringLiteral("/accounts"));
    const auto makeOld = [](const QString& file) {
        Platform::TSqlDatabase db;
        db.Open(file, TransferKey(), true);
        db.ExecScript(QStringLiteral("PRAGMA journal_mode=WAL;"));
    };
    makeOld(data + QStringLiteral("/server.db"));
    const QString a = NewDeviceTag(), b = NewDeviceTag();
    QString id;
    {
        TSqliteServerStore store(data, TransferKey());
        id = store.CreateAccount(QStringLiteral("old"), QStringLiteral("h"), 0, 1 << 30).AccountID;
    }
    makeOld(TSqliteServerStore(data, TransferKey()).AccountFile(id));
    {
        TSqliteServerStore store(data, TransferKey());
        auto account = store.OpenAccount(id);
        auto merge = account->BeginMerge(a);
        merge->MergeRow(QStringLiteral("Task"), QStringLiteral("1"), Row({{"TaskID", "1"}, {"Subject", "one"}}));
        merge->MergeRow(QStringLiteral("Task"), QStringLiteral("2"), Row({{"TaskID", "2"}, {"DeleteFlag", 2}}));
        EXPECT_EQ(merge->Commit({{QStringLiteral("Task"), {QStringLiteral("TaskID")}}}, 100), 1);
        merge.reset();
        // A copy taken now holds the merge in the log only, as after a kill.
        for (const QFileInfo& info : QDir(data).entryInfoList(QDir::Files))
            ASSERT_TRUE(QFile::copy(info.filePath(), dir.filePath(info.fileName())));
        QDir().mkpath(dir.filePath(QStringLiteral("accounts")));
        for (const QFileInfo& info : QDir(data + QStringLiteral("/accounts")).entryInfoList(QDir::Files))
            ASSERT_TRUE(QFile::copy(info.filePath(), dir.filePath(QStringLiteral("accounts/") + info.fileName())));
    }
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("accounts/%1.db-wal").arg(id))));
    TSqliteServerStore store(dir.path(), TransferKey());
    ASSERT_TRUE(store.FindAccount(QStringLiteral("OLD")).has_value());
    auto account = store.OpenAccount(id);
    EXPECT_EQ(account->Revision(), 1);
    EXPECT_EQ(Changes(*account, b, 0, false), (QStringList{QStringLiteral("Task:1=one"), QStringLiteral("Task:2=")}));
    {
        auto merge = account->BeginMerge(b);
        EXPECT_TRUE(merge->MergeRow(QStringLiteral("Task"), QStringLiteral("1"), Row({{"TaskID", "1"}, {"Subject", "uno"}})));
        EXPECT_EQ(merge->Commit({}, 101), 2);
    }
    account->Checkpoint();
    EXPECT_EQ(Changes(*account, a, 1, false), QStringList{QStringLiteral("Task:1=uno")});
    account->SetFetched(a, 2, QDateTime::currentSecsSinceEpoch());
    account->SetFetched(b, 2, QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(account->Compact(QDateTime::currentSecsSinceEpoch() + 10).Dropped, 1);
    EXPECT_GT(account->SizeBytes(), 0);
    account.reset();
    for (const QString& file : {dir.filePath(QStringLiteral("server.db")), store.AccountFile(id)}) {
        EXPECT_TRUE(OpensWithPageSize(file, 1024)) << file.toStdString();
        EXPECT_FALSE(OpensWithPageSize(file, ServerPageSize)) << file.toStdString();
    }
    const QString fresh = store.CreateAccount(QStringLiteral("new"), QStringLiteral("h"), 0, 1 << 30).AccountID;
    store.OpenAccount(fresh)->SetFetched(a, 0, 0);
    EXPECT_TRUE(OpensWithPageSize(store.AccountFile(fresh), ServerPageSize));
    EXPECT_FALSE(OpensWithPageSize(store.AccountFile(fresh), 1024));
}

TEST(TransferRow, EncodesEveryStorageClassAndRefusesBrokenBytes)
{
    const TTransferRow row = Row({{"A", QVariant()}, {"B", qlonglong(-5)}, {"C", 2.5}, {"D", QStringLiteral("中\r\n=")},
                                  {"E", QByteArray("\0\1", 2)}, {"F", QString()}});
    const QByteArray bytes = row.Encode();
    TTransferRow back;
    ASSERT_TRUE(TTransferRow::Decode(bytes.constData(), bytes.size(), back));
    EXPECT_TRUE(back.SameContent(row));
    EXPECT_EQ(back.Columns, row.Columns);
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(TTransferRow::Decode(bytes.constData(), cut, back)) << cut;
    EXPECT_FALSE(TTransferRow::Decode((bytes + "x").constData(), bytes.size() + 1, back));
    EXPECT_FALSE(TTransferRow::Decode(bytes.constData(), bytes.size(), back, 3)) << "more columns than allowed";
}

} // namespace
