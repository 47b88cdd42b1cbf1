#pragma once
// TMemoryServerStore: IServerStore in memory, for the connection fuzzer
// and as the second implementation the store's tests run against. Nothing
// survives the object; partial uploads are written to a temporary folder
// only when the upload reader asks for their file.
#include "server/ServerStore.h"

#include <QMutex>
#include <QTemporaryDir>

#include <map>

class TMemoryServerStore : public IServerStore {
public:
    TMemoryServerStore();
    ~TMemoryServerStore() override;

    std::optional<TServerAccount> FindAccount(const QString& AUserName) override;
    std::optional<TServerAccount> AccountByID(const QString& AAccountID) override;
    TServerAccount CreateAccount(const QString& AUserName, const QString& APasswordHash, qint64 ANow,
                                 qint64 AQuota) override;
    void SetPasswordHash(const QString& AAccountID, const QString& APasswordHash) override;
    void SetLastLogin(const QString& AAccountID, qint64 ANow) override;
    void SetDisabled(const QString& AAccountID, bool ADisabled) override;
    void DeleteAccount(const QString& AAccountID) override;
    bool DeleteUnusedAccount(const QString& AAccountID) override;
    QList<TServerAccount> Accounts() override;
    int AccountCount() override;
    void SetKnownAddress(const QString& AAccountID, const QString& AAddress, qint64 ANow, int AKeep,
                         qint64 AForgetBefore) override;
    QList<TServerKnownAddress> KnownAddresses(qint64 ASince) override;
    void KeepFetchMark(const TServerFetchMark& AMark) override;
    QList<TServerFetchMark> FetchMarks(const QString& AAccountID = {}) override;
    void DropFetchMark(const TServerFetchMark& AMark) override;

    std::unique_ptr<IAccountData> OpenAccount(const QString& AAccountID) override;

    qint64 AccountBytes(const QString& AAccountID) override;
    bool HasAccountData(const QString& AAccountID) override;
    qint64 PartSize(const QString& AAccountID, const QString& ASessionID) override;
    qint64 PartBytes(const QString& AAccountID) override;
    void AppendPart(const QString& AAccountID, const QString& ASessionID, const char* AData, int ACount) override;
    void DropPart(const QString& AAccountID, const QString& ASessionID) override;
    QString PartFile(const QString& AAccountID, const QString& ASessionID) override;
    int DropPartsOlderThan(qint64 ABefore) override;

    struct TStoredRow {
        qint64 Revision = 0;
        QString DeviceTag;
        qint64 ChangedAt = 0;
        TTransferRow Row;
    };
    struct TAccountState {
        qint64 Revision = 0;
        std::map<QString, TServerDevice> Devices;
        std::map<std::pair<QString, QString>, TStoredRow> Rows; // (table, key)
        // The keys of the removals compact dropped, with their revisions.
        std::map<std::pair<QString, QString>, qint64> DroppedRemovals;
    };

private:
    QMutex FLock;
    std::map<QString, TServerAccount> FAccounts;
    std::map<QString, std::shared_ptr<TAccountState>> FData;
    // By account: address -> its last success.
    std::map<QString, std::map<QString, qint64>> FKnownAddresses;
    std::map<std::pair<QString, QString>, TServerFetchMark> FFetchMarks; // (account, device)
    std::map<std::pair<QString, QString>, std::pair<QByteArray, qint64>> FParts; // bytes, last write
    QTemporaryDir FFiles;
};
