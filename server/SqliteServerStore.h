#pragma once
// TSqliteServerStore: IServerStore in SQLCipher files under one data
// folder.
//
//     server.db                       the accounts, their known addresses and
//                                     fetch marks not yet in their files
//     accounts/<AccountID>.db         one file per account
//     uploads/<AccountID>/<SessionID>.part
//
// One file per account: an account's merge never waits on another's write
// lock, deleting an account deletes its file, its quota is its file size
// and a damaged file costs one account. Every file is encrypted with the
// server's key and kept in WAL mode; folders are 0700, files 0600. No other
// program reads these files, so they need not have the 1 KiB pages of the
// files the server exchanges with installations: on pages of ServerPageSize
// a merge encrypts, logs and copies back a fraction of the pages (measured
// against 1, 4 and 8 KiB: a merge and a build of 100,000 rows took about
// half the time of 1 KiB pages, a tenth less than 4 KiB).
//
// The directory connection belongs to the thread that made the store;
// OpenAccount gives each caller a connection of its own, so merges on
// worker threads and status questions on the network thread run side by
// side (SQLite's WAL lets readers go on while one writes, and they see the
// last committed revision). An account's file is made whole, its schema
// included, once, before any connection opens it; opening it writes
// nothing, but once for a file of an older schema (PRAGMA user_version),
// since a merge may hold its write lock for minutes.
#include "server/ServerStore.h"

#include "platform/SqlCipher.h"

#include <QMutex>
#include <QString>

class TSqliteServerStore : public IServerStore {
public:
    // Creates the folders and server.db when missing.
    TSqliteServerStore(const QString& ADataDir, const QByteArray& AKey);
    ~TSqliteServerStore() override;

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
    qint64 FreeBytes() override;
    qint64 PartSize(const QString& AAccountID, const QString& ASessionID) override;
    qint64 PartBytes(const QString& AAccountID) override;
    void AppendPart(const QString& AAccountID, const QString& ASessionID, const char* AData, int ACount) override;
    void DropPart(const QString& AAccountID, const QString& ASessionID) override;
    QString PartFile(const QString& AAccountID, const QString& ASessionID) override;
    int DropPartsOlderThan(qint64 ABefore) override;

    QString DataDir() const { return FDataDir; }
    QString AccountFile(const QString& AAccountID) const;
    // Removes what making an account's file left when the process was
    // killed meanwhile (accounts/<AccountID>.db.new-<uuid>, with its log and
    // journal); answers how many files went. Only while no other process
    // makes files here: a server at its start, holding the data folder.
    int RemoveUnfinishedAccountFiles();
    // For tests only (--test-disk-size): the data folder is taken to be
    // alone on a disk of ABytes, so that FreeBytes answers ABytes less what
    // the folder's files take (never more than the real disk has free).
    // Tests of a small disk run so without making one; 0 turns it off.
    void SetTestDiskSize(qint64 ABytes) { FTestDiskSize = ABytes; }
    // Bytes of every file under the data folder.
    qint64 DataDirBytes() const;

private:
    void CheckID(const QString& AID) const;
    void CreateAccountFile(const QString& AFile);
    QString FDataDir;
    QByteArray FKey;
    qint64 FTestDiskSize = 0;
    Platform::TSqlDatabase FDirectory;
    QMutex FCreateGuard;
};

// The page size of the files the store makes. Files made on SQLCipher's
// default pages (1 KiB), as the store's files were at first, keep theirs.
constexpr int ServerPageSize = 16384;

// Opens (creating when asked) an SQLCipher file of the server: 0600, WAL,
// pages of ServerPageSize (or 1 KiB in an older file).
void OpenServerFile(Platform::TSqlDatabase& ADb, const QString& AFile, const QByteArray& AKey, bool ACreate);
