#include "server/ServerCore.h"

#include "core/PasswordHash.h"
#include "sync/ProtocolDefine.h"

#include <algorithm>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QUuid>

#include <optional>

#include <sqlcipher/sqlite3.h>

namespace {

constexpr qint64 DayMs = qint64(24) * 3600 * 1000;

constexpr qint64 LogMinuteMs = 60000;

// What the log may show of a value: no control character, and a quote or
// a backslash escaped with a backslash, so that no value (a user name is
// whatever a client sends) reads as the end of its field and the fields
// after it.
QString LogText(const QString& AText, qsizetype AMax)
{
    const QString value = AText.left(AMax);
    QString text;
    text.reserve(value.size());
    for (const QChar ch : value) {
        if (ch.unicode() < 32 || ch.unicode() == 127) {
            text += QLatin1Char('?');
            continue;
        }
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\\'))
            text += QLatin1Char('\\');
        text += ch;
    }
    return text;
}

QString LogTime()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The clock a merge reads its rows' change times on (the store's, which
// writes RowVersion.ChangedAt with it): the times told with a revision
// (ServerTimeKey) and the rows' times compare on one clock.
qint64 RowClockSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

class ERowWithoutKey : public ETransferFileError {
public:
    using ETransferFileError::ETransferFileError;
};

class TMergeSink : public ITransferRowSink {
public:
    TMergeSink(IAccountMerge& merge, const TTransferSchema& schema, qint64 quota)
        : FMerge(merge), FSchema(schema), FQuota(quota) {}
    void Table(const QString& ATable, const QStringList& AColumns) override
    {
        FTable = FSchema.Table(ATable);
        if (!FTable)
            throw ETransferFileError("The upload holds a table the transfer database has not");
        Columns.insert(ATable, AColumns);
        FColumns = AColumns;
        FKeyAt = static_cast<int>(AColumns.indexOf(FTable->KeyColumn));
    }
    void Row(const TTransferRow& ARow) override
    {
        // Rows come in the table's columns, usually as the very list given.
        const TTransferCell* keyCell = FKeyAt >= 0 && ARow.Columns == FColumns
                                           ? &ARow.Cells[static_cast<size_t>(FKeyAt)]
                                           : ARow.Cell(FTable->KeyColumn);
        const QString key = TTransferRow::KeyText(keyCell);
        // A row without its key cannot be matched by any installation:
        // the upload is refused whole, and its client told, rather than
        // stored without it while the client takes it as stored.
        if (key.isEmpty())
            throw ERowWithoutKey("The upload holds a row without its key in " + FTable->Name.toStdString());
        FMerge.MergeRow(FTable->Name, key, ARow);
        if (++FRows % 1024 == 0 && FMerge.SizeBytes() > FQuota)
            throw ETransferFileError("The account's quota is used up");
    }
    QMap<QString, QStringList> Columns;
private:
    IAccountMerge& FMerge;
    const TTransferSchema& FSchema;
    qint64 FQuota;
    const TTransferTable* FTable = nullptr;
    QStringList FColumns;
    int FKeyAt = -1;
    qint64 FRows = 0;
};

} // namespace

qint64 TSystemServerClock::NowMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

qint64 TSystemServerClock::WallSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

bool IsDiskFull(const std::exception& AError)
{
    if (const auto* store = dynamic_cast<const TServerStoreError*>(&AError))
        return store->DiskFull();
    if (const auto* sql = dynamic_cast<const Platform::TSqlError*>(&AError))
        return (sql->Code() & 0xff) == SQLITE_FULL;
    return false;
}

bool TServerJob::Abandon()
{
    int open = MergeOpen;
    return FFate.compare_exchange_strong(open, MergeAbandoned) || open == MergeAbandoned;
}

bool TServerJob::ClaimCommit()
{
    int open = MergeOpen;
    return FFate.compare_exchange_strong(open, MergeCommitting) || open == MergeCommitting;
}

TServerJob::~TServerJob()
{
    if (!File.isEmpty())
        QFile::remove(File);
}

TServerCore::TServerCore(IServerStore& AStore, const TTransferSchema& ASchema, const QByteArray& ATransferKey,
                         IUploadReader& AReader, IJobRunner& ARunner, IServerClock& AClock,
                         const TServerOptions& AOptions, const QString& AWorkDir, IJobRunner* AHashRunner,
                         IJobRunner* ABuildRunner)
    : FStore(AStore), FSchema(ASchema), FTransferKey(ATransferKey), FReader(AReader), FRunner(ARunner),
      FBuildRunner(ABuildRunner ? *ABuildRunner : ARunner), FHashRunner(AHashRunner ? *AHashRunner : FInlineHashRunner),
      FClock(AClock), FOptions(AOptions), FThrottles(AStore, AClock, FOptions), FWorkDir(AWorkDir)
{
    QDir().mkpath(FWorkDir);
    QFile::setPermissions(FWorkDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FVerifiedSecret.resize(32);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(FVerifiedSecret.data()),
                                         reinterpret_cast<quint32*>(FVerifiedSecret.data() + 32));
    // Upload sessions live in memory, so no part of an earlier run can be
    // resumed: one left by a server killed in the middle of a merge, say,
    // would only hold its account's space.
    FStore.DropPartsOlderThan(std::numeric_limits<qint64>::max());
    // Marks answered for while a merge held their account, which an end of
    // the server kept from their files: written at the first Tick.
    for (const TServerFetchMark& mark : FStore.FetchMarks())
        FFetched[mark.AccountID].insert(mark.DeviceTag, TFetched{mark.Revision, mark.At, mark.Replaced});
}

TServerCore::~TServerCore() = default;

bool TServerCore::Folded(const QString& AKey, const QString& AAddress, const QString& AUser, const QString& ACommand,
                         int ACode)
{
    const auto fold = FLogFoldIndex.constFind(AKey);
    if (fold != FLogFoldIndex.constEnd()) {
        ++(*fold)->More;
        return true;
    }
    // The folds of a minute are as many as the lines it may write.
    if (FLogFolds.size() < static_cast<size_t>(std::max(1, FOptions.LogLinesPerMinute))) {
        FLogFolds.push_back(TLogFold{AKey, AAddress, AUser, ACommand, ACode, FClock.NowMs(), 0});
        FLogFoldIndex.insert(AKey, std::prev(FLogFolds.end()));
    }
    return false;
}

void TServerCore::Log(const QString& AAddress, const QString& AUserName, const QString& ACommand, int ACode,
                      bool AAlways)
{
    QMutexLocker guard(&FLogGuard);
    // The user name is outside input: no control character reaches the log.
    // The command is a command of the protocol or the server's own reason
    // for a line (which quotes at most 200 characters of an error): whole.
    const QString command = LogText(ACommand, 1024);
    // A line like one of the last minute is counted instead; a login that
    // succeeds is like one of the same account only.
    QString key = AAddress + QLatin1Char('\n') + command + QLatin1Char('\n') + QString::number(ACode);
    const bool login = ACode == 0 && command == QLatin1String("Login");
    if (login)
        key += QLatin1Char('\n') + FoldUserName(AUserName);
    if (!AAlways && Folded(key, AAddress, login ? LogText(AUserName, 64) : QString(), command, ACode))
        return;
    WriteLog(QStringLiteral("%1 %2 user=\"%3\" command=%4 code=%5")
                 .arg(LogTime(), AAddress, LogText(AUserName, 64), command)
                 .arg(ACode),
             AAlways);
}

void TServerCore::EndLogMinute(qint64 ANow)
{
    if (ANow - FLogMinuteStart < LogMinuteMs)
        return;
    if (FLogOverflow > 0 && FLogSink)
        FLogSink(QStringLiteral("%1 - command=- code=-1 and %2 more lines in the last minute, beyond the %3 a minute")
                     .arg(LogTime())
                     .arg(FLogOverflow)
                     .arg(FOptions.LogLinesPerMinute));
    FLogMinuteStart = ANow;
    FLogWritten = 0;
    FLogOverflow = 0;
}

void TServerCore::WriteLog(const QString& ALine, bool AAlways)
{
    EndLogMinute(FClock.NowMs());
    if (!AAlways && FLogWritten >= FOptions.LogLinesPerMinute) {
        ++FLogOverflow;
        return;
    }
    if (!AAlways)
        ++FLogWritten;
    if (FLogSink)
        FLogSink(ALine);
}

void TServerCore::LogJobFailure(const QString& AAccountID, const QString& AWhat, const QString& AReason)
{
    QMutexLocker guard(&FLogGuard);
    const QString address = QStringLiteral("account=") + AAccountID;
    if (Folded(QStringLiteral("job\n") + AAccountID + QLatin1Char('\n') + AWhat, address, {}, AWhat, -1))
        return;
    WriteLog(QStringLiteral("%1 %2 %3: %4").arg(LogTime(), address, AWhat, LogText(AReason, 300)), false);
}

void TServerCore::FlushLog()
{
    QMutexLocker guard(&FLogGuard);
    const qint64 now = FClock.NowMs();
    while (!FLogFolds.empty() && now - FLogFolds.front().Since >= LogMinuteMs) {
        const TLogFold fold = std::move(FLogFolds.front());
        FLogFoldIndex.remove(fold.Key);
        FLogFolds.pop_front();
        if (fold.More > 0)
            WriteLog(QStringLiteral("%1 %2 %3command=%4 code=%5 and %6 more in the last minute")
                         .arg(LogTime(), fold.Address,
                              fold.User.isEmpty() ? QString() : QStringLiteral("user=\"%1\" ").arg(fold.User),
                              fold.Command)
                         .arg(fold.Code)
                         .arg(fold.More),
                     false);
    }
    // The note of a minute's lines beyond the limit comes when it ends,
    // however quiet the next one is.
    EndLogMinute(now);
}

QString TServerCore::AddressKey(const QString& AAddress)
{
    const QHostAddress address(AAddress);
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return AAddress;
    // One site is given a /64 and may use every address in it.
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

int TServerCore::PerAddressLimit() const
{
    // One address never holds every connection.
    return std::max(1, std::min(FOptions.MaxPerAddress, FOptions.MaxConnections - 1));
}

bool TServerCore::AddressFull(const QString& AAddress) const
{
    return FPerAddress.value(AAddress) >= PerAddressLimit();
}

bool TServerCore::AdmitConnection(const QString& AAddress)
{
    if (FConnections >= FOptions.MaxConnections || AddressFull(AAddress))
        return false;
    ++FConnections;
    ++FPerAddress[AAddress];
    return true;
}

void TServerCore::ReleaseConnection(const QString& AAddress)
{
    --FConnections;
    if (--FPerAddress[AAddress] <= 0)
        FPerAddress.remove(AAddress);
}

bool TServerCore::AdmitLogin(const QString& AAccountID)
{
    if (FPerAccount.value(AAccountID) >= FOptions.MaxPerAccount)
        return false;
    ++FPerAccount[AAccountID];
    return true;
}

void TServerCore::ReleaseLogin(const QString& AAccountID)
{
    if (--FPerAccount[AAccountID] <= 0)
        FPerAccount.remove(AAccountID);
}

bool TServerCore::AdmitHashWaiter(const QString& AAddress, const QString& AUserName)
{
    const auto mine = FHashWaiting.constFind(AAddress);
    if (HashesWaiting() < FOptions.HashWaiting
        && (mine == FHashWaiting.constEnd() || LiveHashes(*mine) < HashWaitingPerAddress()))
        return true;
    return FThrottles.KnownAddress(AAddress, AUserName);
}

bool TServerCore::LastLoginDue(const QString& AAccountID) const
{
    const auto it = FLastLoginWritten.constFind(AAccountID);
    return it == FLastLoginWritten.constEnd() || FClock.NowMs() - *it >= LogMinuteMs;
}

void TServerCore::LastLoginWritten(const QString& AAccountID)
{
    FLastLoginWritten.insert(AAccountID, FClock.NowMs());
}

QString TServerCore::HashDigest(const QString& ADigest) const
{
    return PasswordHash::Hash(ADigest, FOptions.HashIterations);
}

QByteArray TServerCore::VerifiedKey(const TServerAccount& AAccount, const QString& ADigest) const
{
    // The stored hash is part of the key: a changed password forgets the
    // digests verified against the old one.
    const QByteArray message = AAccount.AccountID.toUtf8() + '\n' + ADigest.toUtf8() + '\n' + AAccount.PasswordHash.toUtf8();
    return QMessageAuthenticationCode::hash(message, FVerifiedSecret, QCryptographicHash::Sha256);
}

bool TServerCore::KnownPassword(const TServerAccount& AAccount, const QString& ADigest)
{
    if (!PasswordHash::IsHashed(AAccount.PasswordHash))
        return false;
    const auto known = FVerified.find(VerifiedKey(AAccount, ADigest));
    if (known == FVerified.end())
        return false;
    if (*known > FClock.NowMs())
        return true;
    FVerified.erase(known);
    return false;
}

void TServerCore::RememberPassword(const TServerAccount& AAccount, const QString& ADigest)
{
    FVerified.insert(VerifiedKey(AAccount, ADigest), FClock.NowMs() + FOptions.VerifiedMemoryMs);
}

bool TServerCore::CheckPassword(const TServerAccount& AAccount, const QString& ADigest)
{
    if (!PasswordHash::IsHashed(AAccount.PasswordHash))
        return false;
    if (KnownPassword(AAccount, ADigest))
        return true;
    ++FHashesComputed;
    if (!PasswordHash::Verify(ADigest, AAccount.PasswordHash))
        return false;
    RememberPassword(AAccount, ADigest);
    return true;
}

std::shared_ptr<TServerHashJob> TServerCore::StartHash(const QString& AAddress, const QString& AStoredHash,
                                                       const QString& ACheckDigest, const QString& ANewDigest,
                                                       bool AFirst)
{
    auto job = std::make_shared<TServerHashJob>();
    if (AFirst) {
        FHashFirst.push_back(THashRequest{job, AStoredHash, ACheckDigest, ANewDigest});
        PumpHashes();
        return job;
    }
    auto& waiting = FHashWaiting[AAddress];
    if (waiting.empty())
        FHashTurns.push_back(AAddress);
    waiting.push_back(THashRequest{job, AStoredHash, ACheckDigest, ANewDigest});
    PumpHashes();
    return job;
}

void TServerCore::PumpHashes()
{
    // The runner gets no more than it has threads: the order of the rest
    // is decided here, the logins of owners from their known addresses
    // first, then one address after the other, and not by the order in
    // which they came.
    while (!FHashFirst.empty() && FHashesRunning.load() < std::max(1, FOptions.HashThreads)) {
        THashRequest request = std::move(FHashFirst.front());
        FHashFirst.pop_front();
        if (request.Job->Cancelled)
            request.Job->Done = true;
        else
            RunHash(std::move(request));
    }
    while (!FHashTurns.empty() && FHashesRunning.load() < std::max(1, FOptions.HashThreads)) {
        const QString address = FHashTurns.front();
        FHashTurns.pop_front();
        const auto waiting = FHashWaiting.find(address);
        if (waiting == FHashWaiting.end())
            continue;
        std::optional<THashRequest> next;
        while (!next && !waiting->empty()) {
            THashRequest request = std::move(waiting->front());
            waiting->pop_front();
            if (request.Job->Cancelled)
                request.Job->Done = true;
            else
                next = std::move(request);
        }
        if (waiting->empty())
            FHashWaiting.erase(waiting);
        else
            FHashTurns.push_back(address);
        if (next)
            RunHash(std::move(*next));
    }
}

int TServerCore::HashesWaiting() const
{
    int count = LiveHashes(FHashFirst);
    for (const auto& waiting : FHashWaiting)
        count += LiveHashes(waiting);
    return count;
}

// A login whose connection closed stays in its queue until its turn comes
// and takes no room there meanwhile.
int TServerCore::LiveHashes(const std::deque<THashRequest>& AWaiting)
{
    return static_cast<int>(
        std::count_if(AWaiting.begin(), AWaiting.end(), [](const THashRequest& r) { return !r.Job->Cancelled; }));
}

void TServerCore::RunHash(THashRequest ARequest)
{
    ++FHashesRunning;
    ARequest.Job->Started = true;
    const int iterations = FOptions.HashIterations;
    // The job holds its own copies: the connection that asked may be gone
    // by the time it runs.
    FHashRunner.Start([this, request = std::move(ARequest), iterations] {
        TServerHashJob& job = *request.Job;
        if (!job.Cancelled) {
            bool matches = true;
            if (!request.StoredHash.isEmpty()) {
                ++FHashesComputed;
                matches = PasswordHash::IsHashed(request.StoredHash)
                          && PasswordHash::Verify(request.CheckDigest, request.StoredHash);
            }
            job.Matches = matches;
            if (matches && !request.NewDigest.isEmpty()) {
                ++FHashesComputed;
                job.NewHash = PasswordHash::Hash(request.NewDigest, iterations);
            }
        }
        // The thread is free before the job is seen done, so the poll that
        // sees it hands the next hash over.
        --FHashesRunning;
        job.Done = true;
        JobEnded();
    });
}

bool TServerCore::AdmitDeviceTag(const QString& AAccountID, const QString& ADeviceTag)
{
    const qint64 now = FClock.NowMs();
    QHash<QString, qint64>& tags = FDeviceTags[AAccountID];
    for (auto it = tags.begin(); it != tags.end();)
        it = it.value() <= now - DayMs ? tags.erase(it) : std::next(it);
    const QString tag = ADeviceTag.toUpper();
    if (!tags.contains(tag) && tags.size() >= FOptions.DeviceTagsPerDay)
        return false;
    tags.insert(tag, now);
    return true;
}

qint64 TServerCore::ChangeFileBytes(const QString& AAccountID)
{
    const auto builds = FBuilds.find(AAccountID);
    if (builds == FBuilds.end())
        return 0;
    qint64 bytes = 0;
    std::erase_if(*builds, [&](const std::weak_ptr<TServerJob>& build) {
        const std::shared_ptr<TServerJob> job = build.lock();
        if (!job)
            return true;
        const qint64 size = QFileInfo(job->File).size();
        const int progress = job->Progress.load();
        bytes += progress >= 0 && progress < 100 ? std::max(size, job->Reserved) : size;
        return false;
    });
    if (builds->empty())
        FBuilds.erase(builds);
    return bytes;
}

qint64 TServerCore::AccountUsage(const QString& AAccountID, const QString& AExceptSession)
{
    qint64 parts = FStore.PartBytes(AAccountID);
    if (!AExceptSession.isEmpty())
        parts -= FStore.PartSize(AAccountID, AExceptSession);
    return FStore.AccountBytes(AAccountID) + parts + ChangeFileBytes(AAccountID);
}

qint64 TServerCore::DropUnusedChangeFiles(const QString& AAccountID)
{
    qint64 freed = 0;
    for (auto it = FDownloadSessions.begin(); it != FDownloadSessions.end();) {
        // The session holds the only reference: no build writes it and no
        // connection sends it.
        if (it->second.AccountID == AAccountID && it->second.Job.use_count() == 1) {
            freed += QFileInfo(it->second.Job->File).size();
            it = FDownloadSessions.erase(it);
        } else {
            ++it;
        }
    }
    return freed;
}

QString TServerCore::OpenUploadSession(const QString& AAccountID, const QString& ADeviceTag, const QString& AQuoted)
{
    const qint64 now = FClock.NowMs();
    const auto quoted = FUploadSessions.find(AQuoted);
    if (quoted != FUploadSessions.end() && quoted->second.AccountID == AAccountID
        && quoted->second.DeviceTag == ADeviceTag) {
        quoted->second.LastUsedMs = now;
        return AQuoted;
    }
    // The device's oldest sessions make room, and the account's: device
    // tags are whatever a client sends.
    for (const bool perDevice : {true, false}) {
        for (;;) {
            auto oldest = FUploadSessions.end();
            int count = 0;
            for (auto it = FUploadSessions.begin(); it != FUploadSessions.end(); ++it)
                if (it->second.AccountID == AAccountID && (!perDevice || it->second.DeviceTag == ADeviceTag)) {
                    ++count;
                    if (oldest == FUploadSessions.end() || it->second.LastUsedMs < oldest->second.LastUsedMs)
                        oldest = it;
                }
            if (count < (perDevice ? FOptions.MaxPartsPerDevice : FOptions.MaxPartsPerAccount))
                break;
            EraseUploadSession(oldest);
        }
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    FUploadSessions[id] = TUploadSession{AAccountID, ADeviceTag, now};
    return id;
}

bool TServerCore::HasUploadSession(const QString& ASessionID) const
{
    return FUploadSessions.find(ASessionID) != FUploadSessions.end();
}

void TServerCore::TouchUploadSession(const QString& ASessionID)
{
    const auto it = FUploadSessions.find(ASessionID);
    if (it != FUploadSessions.end())
        it->second.LastUsedMs = FClock.NowMs();
}

void TServerCore::CloseUploadSession(const QString& AAccountID, const QString& ASessionID)
{
    const auto it = FUploadSessions.find(ASessionID);
    if (it != FUploadSessions.end() && it->second.AccountID == AAccountID) {
        ForgetPartBytes(it->second);
        FUploadSessions.erase(it);
    }
}

void TServerCore::ForgetPartBytes(TUploadSession& ASession)
{
    if (ASession.Bytes == 0)
        return;
    FPartBytesAll -= ASession.Bytes;
    const auto held = FPartBytesByAccount.find(ASession.AccountID);
    if (held != FPartBytesByAccount.end() && (*held -= ASession.Bytes) <= 0)
        FPartBytesByAccount.erase(held);
    ASession.Bytes = 0;
}

TServerCore::TUploadSessions::iterator TServerCore::EraseUploadSession(TUploadSessions::iterator AIt)
{
    ForgetPartBytes(AIt->second);
    FStore.DropPart(AIt->second.AccountID, AIt->first);
    return FUploadSessions.erase(AIt);
}

void TServerCore::DropUploadPart(const QString& AAccountID, const QString& ASessionID)
{
    const auto it = FUploadSessions.find(ASessionID);
    if (it != FUploadSessions.end() && it->second.AccountID == AAccountID)
        ForgetPartBytes(it->second);
    FStore.DropPart(AAccountID, ASessionID);
}

bool TServerCore::RoomForPiece(const QString& AAccountID, int ACount)
{
    // The room of all parts: their cap, and what is free above the reserve
    // beside what they hold already.
    qint64 room = FOptions.PartsSpace;
    const qint64 free = FStore.FreeBytes();
    // What running builds are still to write is not free.
    if (free >= 0)
        room = std::min(room, FPartBytesAll + free - BuildsOutstanding() - std::max<qint64>(0, FOptions.ReserveSpace));
    const qint64 mine = FPartBytesByAccount.value(AAccountID);
    const qint64 holders = FPartBytesByAccount.size() + (mine > 0 ? 0 : 1);
    // Room is kept for one account more than those holding parts.
    const qint64 share = room / (holders + 1);
    if (mine + ACount > share)
        return false;
    while (FPartBytesAll + ACount > room) {
        // The others' parts beyond their share make room, the part used
        // least lately of the account most beyond it first.
        QString hog;
        qint64 most = 0;
        for (auto it = FPartBytesByAccount.cbegin(); it != FPartBytesByAccount.cend(); ++it)
            if (it.value() - share > most) {
                most = it.value() - share;
                hog = it.key();
            }
        auto victim = FUploadSessions.end();
        for (auto it = FUploadSessions.begin(); it != FUploadSessions.end(); ++it)
            if (!hog.isEmpty() && it->second.AccountID == hog && it->second.Bytes > 0
                && (victim == FUploadSessions.end() || it->second.LastUsedMs < victim->second.LastUsedMs))
                victim = it;
        if (victim == FUploadSessions.end())
            return false;
        Log(QStringLiteral("account=") + hog, {}, QStringLiteral("part dropped: beyond its share of the room"), -1);
        EraseUploadSession(victim);
    }
    return true;
}

int TServerCore::AppendPiece(const QString& AAccountID, const QString& ASessionID, qint64 AQuota, const char* AData,
                             int ACount)
{
    const auto session = FUploadSessions.find(ASessionID);
    if (session == FUploadSessions.end() || session->second.AccountID != AAccountID)
        return ProtocolError::MustFirstUpload;
    // What the account holds in all, its other parts and its change files
    // included: sessions under ever new device tags get no more.
    qint64 used = AccountUsage(AAccountID);
    if (used + ACount > AQuota)
        used -= DropUnusedChangeFiles(AAccountID);
    int refused = used + ACount > AQuota ? ProtocolError::FileSizeError : 0;
    if (!refused && !RoomForPiece(AAccountID, ACount))
        refused = ProtocolError::ServerOutOfSpace;
    if (refused) {
        // What it held is given back to the others at once.
        DropUploadPart(AAccountID, ASessionID);
        return refused;
    }
    try {
        FStore.AppendPart(AAccountID, ASessionID, AData, ACount);
    } catch (const TServerStoreError&) {
        DropUploadPart(AAccountID, ASessionID);
        throw;
    }
    TUploadSession& stored = session->second;
    stored.Bytes += ACount;
    FPartBytesAll += ACount;
    FPartBytesByAccount[AAccountID] += ACount;
    stored.LastUsedMs = FClock.NowMs();
    return 0;
}

int TServerCore::StoreFailureCode(const std::exception& AError)
{
    // Below this, nothing of the store is sure to be written: a page of a
    // file, its log's index.
    constexpr qint64 NoRoom = qint64(1) << 20;
    if (IsDiskFull(AError))
        return ProtocolError::ServerOutOfSpace;
    const qint64 free = FStore.FreeBytes();
    return free >= 0 && free < NoRoom ? ProtocolError::ServerOutOfSpace : ProtocolError::UnknowError;
}

bool TServerCore::RoomForBuild(qint64 AExpected)
{
    const qint64 free = FStore.FreeBytes();
    return free < 0 || free - BuildsOutstanding() - AExpected >= std::max<qint64>(0, FOptions.ReserveSpace) / 2;
}

qint64 TServerCore::ExpectedChangeFileBytes(const QString& AAccountID)
{
    // A copy of the template with every row in it: the rows' values as the
    // file's tables hold them, not as the account's file does (with each
    // column's name in every row, and indexes of its own, about twice as
    // much for tasks), and an eighth more for what the estimate of each row
    // leaves out (the pages above the leaves, a table's last page).
    const QString templateFile = FSchema.TemplateFile();
    const qint64 rows = FStore.HasAccountData(AAccountID) ? FStore.OpenAccount(AAccountID)->TransferBytes() : 0;
    return rows + rows / 8 + (templateFile.isEmpty() ? 0 : QFileInfo(templateFile).size());
}

qint64 TServerCore::BuildsOutstanding()
{
    // Each running build counts for its expected size from its admission:
    // what its file holds already is no longer free, the rest is to come.
    qint64 bytes = 0;
    for (const auto& builds : std::as_const(FBuilds))
        for (const std::weak_ptr<TServerJob>& build : builds)
            if (const std::shared_ptr<TServerJob> job = build.lock()) {
                const int progress = job->Progress.load();
                if (progress >= 0 && progress < 100)
                    bytes += std::max<qint64>(0, job->Reserved - QFileInfo(job->File).size());
            }
    return bytes;
}

void TServerCore::Tick()
{
    const qint64 now = FClock.NowMs();
    for (auto it = FUploadSessions.begin(); it != FUploadSessions.end();) {
        if (it->second.LastUsedMs <= now - FOptions.PartLifetimeSecs * 1000)
            it = EraseUploadSession(it);
        else
            ++it;
    }
    for (auto it = FDownloadSessions.begin(); it != FDownloadSessions.end();) {
        if (it->second.LastUsedMs <= now - FOptions.DownloadSessionMs)
            it = FDownloadSessions.erase(it);
        else
            ++it;
    }
    // A part that no session names any more goes after the same time.
    FStore.DropPartsOlderThan(FClock.WallSecs() - FOptions.PartLifetimeSecs);
    FThrottles.Tick();
    for (auto it = FLastLoginWritten.begin(); it != FLastLoginWritten.end();)
        it = now - *it >= LogMinuteMs ? FLastLoginWritten.erase(it) : std::next(it);
    PumpMerges();
    // Marks that another process's write kept out: tried again now and then.
    QStringList remembered;
    {
        QMutexLocker guard(&FFetchedGuard);
        remembered = FFetched.keys();
    }
    for (const QString& account : remembered)
        if (!FMergeQueue.Running(account))
            WriteRememberedFetches(account);
    for (auto account = FDeviceTags.begin(); account != FDeviceTags.end();) {
        for (auto it = account->begin(); it != account->end();)
            it = it.value() <= now - DayMs ? account->erase(it) : std::next(it);
        account = account->isEmpty() ? FDeviceTags.erase(account) : std::next(account);
    }
    // No connection that could still send an "Eof" of an upload asked
    // about lives longer than this.
    for (auto account = FSettledUploads.begin(); account != FSettledUploads.end();) {
        while (!account->empty() && account->front().second <= now - FOptions.ConnectionLifetimeMs)
            account->pop_front();
        account = account->empty() ? FSettledUploads.erase(account) : std::next(account);
    }
    for (auto it = FBuilds.begin(); it != FBuilds.end();) {
        std::erase_if(*it, [](const std::weak_ptr<TServerJob>& build) { return build.expired(); });
        it = it->empty() ? FBuilds.erase(it) : std::next(it);
    }
    for (auto it = FVerified.begin(); it != FVerified.end();)
        it = *it <= now ? FVerified.erase(it) : std::next(it);
}

std::shared_ptr<TServerJob> TServerCore::StartBuild(const QString& AAccountID, const QString& ADeviceTag, bool AFull,
                                                    qint64 ALimit, qint64 AReserved, qint64 AClientFetched,
                                                    qint64 AFetchedAt)
{
    auto job = std::make_shared<TServerJob>();
    job->Reserved = AReserved;
    job->File = FWorkDir + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".db");
    FBuilds[AAccountID].push_back(job);
    FBuildRunner.Start([this, job, AAccountID, ADeviceTag, AFull, ALimit, AClientFetched, AFetchedAt] {
        RunBuild(*job, AAccountID, ADeviceTag, AFull, ALimit, AClientFetched, AFetchedAt);
    });
    return job;
}

std::shared_ptr<TServerJob> TServerCore::OpenDownloadSession(const QString& AAccountID, const QString& ADeviceTag,
                                                             const QString& AQuoted, bool AFull, qint64 AQuota,
                                                             QString& ASessionID, bool* AOutOfSpace,
                                                             qint64 AClientFetched, qint64 AFetchedAt)
{
    const qint64 now = FClock.NowMs();
    // A client without FetchedKey tells no time either.
    if (AClientFetched < 0)
        AFetchedAt = -1;
    const auto quoted = FDownloadSessions.find(AQuoted);
    if (quoted != FDownloadSessions.end() && quoted->second.AccountID == AAccountID &&
        quoted->second.DeviceTag == ADeviceTag && quoted->second.Full == AFull &&
        quoted->second.KnowsRemovals == (AClientFetched >= 0) && quoted->second.FetchedAt == AFetchedAt &&
        quoted->second.Job->Progress >= 0) {
        quoted->second.LastUsedMs = now;
        ASessionID = AQuoted;
        return quoted->second.Job;
    }
    // A file of all rows: a build of changes only takes less.
    const qint64 expected = ExpectedChangeFileBytes(AAccountID);
    if (!RoomForBuild(expected)) {
        if (AOutOfSpace)
            *AOutOfSpace = true;
        return nullptr;
    }
    // A device keeps its two newest files: one being fetched, one spare.
    for (;;) {
        auto oldest = FDownloadSessions.end();
        int count = 0;
        for (auto it = FDownloadSessions.begin(); it != FDownloadSessions.end(); ++it)
            if (it->second.AccountID == AAccountID && it->second.DeviceTag == ADeviceTag) {
                ++count;
                if (oldest == FDownloadSessions.end() || it->second.LastUsedMs < oldest->second.LastUsedMs)
                    oldest = it;
            }
        if (count < 2)
            break;
        FDownloadSessions.erase(oldest);
    }
    // The account's files: the oldest that nobody uses goes first.
    const auto goesBefore = [](const TDownloadSession& a, const TDownloadSession& b) {
        const bool aUnused = a.Job.use_count() == 1, bUnused = b.Job.use_count() == 1;
        return aUnused != bUnused ? aUnused : a.LastUsedMs < b.LastUsedMs;
    };
    for (;;) {
        auto first = FDownloadSessions.end();
        int count = 0;
        for (auto it = FDownloadSessions.begin(); it != FDownloadSessions.end(); ++it)
            if (it->second.AccountID == AAccountID) {
                ++count;
                if (first == FDownloadSessions.end() || goesBefore(it->second, first->second))
                    first = it;
            }
        if (count < FOptions.MaxChangeFilesPerAccount)
            break;
        FDownloadSessions.erase(first);
    }
    // Files nobody uses make way for it when the quota is short, and it
    // counts for its expected size until it is built.
    if (AccountUsage(AAccountID) + expected > AQuota)
        DropUnusedChangeFiles(AAccountID);
    const qint64 room = AQuota - AccountUsage(AAccountID);
    if (room <= 0)
        return nullptr;
    ASessionID = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    auto job = StartBuild(AAccountID, ADeviceTag, AFull, room, std::min(expected, room), AClientFetched, AFetchedAt);
    FDownloadSessions[ASessionID] =
        TDownloadSession{AAccountID, ADeviceTag, AFull, AClientFetched >= 0, AFetchedAt, job, now};
    return job;
}

void TServerCore::CloseDownloadSession(const QString& AAccountID, const QString& ASessionID)
{
    const auto it = FDownloadSessions.find(ASessionID);
    if (it != FDownloadSessions.end() && it->second.AccountID == AAccountID)
        FDownloadSessions.erase(it);
}

bool TServerCore::MergeQueueFull(const QString& AAccountID) const
{
    return FMergeQueue.Full(AAccountID, FOptions.MaxPartsPerAccount);
}

std::shared_ptr<TServerJob> TServerCore::StartMerge(const QString& AAccountID, const QString& ADeviceTag,
                                                    const QString& ASessionID, qint64 AQuota, const QString& AUploadID,
                                                    qint64 ABasedOn)
{
    auto job = std::make_shared<TServerJob>();
    job->DeviceTag = ADeviceTag;
    job->UploadID = AUploadID;
    job->BasedOn = ABasedOn;
    // The device was told that this upload is not merged, or that it was:
    // either way its rows are not merged now.
    if (!AUploadID.isEmpty() && UploadSettled(AAccountID, ADeviceTag, AUploadID)) {
        FStore.DropPart(AAccountID, ASessionID);
        LogJobFailure(AAccountID, QStringLiteral("Merging an upload refused"),
                      QStringLiteral("its device asked about it since"));
        job->Progress = -1;
        return job;
    }
    FMergeQueue.Add(AAccountID, TMergeRequest{job, ADeviceTag, ASessionID, AQuota});
    PumpMerges();
    return job;
}

bool TServerCore::AbandonMerge(const QString& AAccountID, const std::shared_ptr<TServerJob>& AJob)
{
    const int progress = AJob->Progress.load();
    if (progress < 0 || progress >= 100)
        return false;
    if (const std::optional<TMergeRequest> waiting = FMergeQueue.TakeWaiting(AAccountID, AJob)) {
        FStore.DropPart(AAccountID, waiting->SessionID);
        AJob->Progress = -1;
        return true;
    }
    return AJob->Abandon();
}

bool TServerCore::UploadSettled(const QString& AAccountID, const QString& ADeviceTag, const QString& AUploadID) const
{
    const auto settled = FSettledUploads.constFind(AAccountID);
    const QString key = ADeviceTag + QLatin1Char(' ') + AUploadID;
    return settled != FSettledUploads.constEnd()
           && std::any_of(settled->begin(), settled->end(), [&](const auto& upload) { return upload.first == key; });
}

TServerCore::TUploadFate TServerCore::SettleUpload(const QString& AAccountID, const QString& ADeviceTag,
                                                   const QString& AUploadID, IAccountData* AData,
                                                   std::shared_ptr<TServerJob>* ACommitting)
{
    // From now on no "Eof" of it is merged: one that a connection still
    // holds (its client gone without a word) would come after the answer.
    // A client asks about its last upload once a run, and only after a run
    // that did not hear its end: a few ids an account, and the 8 connections
    // an account may hold send one "Eof" each at most.
    constexpr size_t SettledPerAccount = 32;
    std::deque<std::pair<QString, qint64>>& settled = FSettledUploads[AAccountID];
    if (!UploadSettled(AAccountID, ADeviceTag, AUploadID))
        settled.emplace_back(ADeviceTag + QLatin1Char(' ') + AUploadID, FClock.NowMs());
    while (settled.size() > SettledPerAccount)
        settled.pop_front();
    const std::shared_ptr<TServerJob> merge = FMergeQueue.Find(AAccountID, [&](const TServerJob& AJob) {
        return AJob.DeviceTag == ADeviceTag && AJob.UploadID == AUploadID;
    });
    if (merge) {
        if (AbandonMerge(AAccountID, merge))
            return TUploadFate::NotMerged;
        const int progress = merge->Progress.load();
        if (progress >= 100)
            return TUploadFate::Merged;
        if (progress < 0)
            return TUploadFate::NotMerged;
        if (ACommitting)
            *ACommitting = merge;
        return TUploadFate::Committing;
    }
    std::unique_ptr<IAccountData> opened;
    if (!AData) {
        if (!FStore.HasAccountData(AAccountID))
            return TUploadFate::NotMerged;
        opened = FStore.OpenAccount(AAccountID);
        AData = opened.get();
    }
    const auto device = AData->Device(ADeviceTag);
    return device && device->UploadID == AUploadID ? TUploadFate::Merged : TUploadFate::NotMerged;
}

void TServerCore::PumpMerges()
{
    FMergeQueue.Pump(
        // Between two merges nobody writes to the account: the marks of the
        // devices that fetched meanwhile go in first.
        [this](const QString& AAccountID) { WriteRememberedFetches(AAccountID); },
        [this](const QString& AAccountID, TMergeRequest& ANext) {
            // An account deleted meanwhile gets no file back from its queue.
            if (!FStore.AccountByID(AAccountID)) {
                FStore.DropPart(AAccountID, ANext.SessionID);
                ANext.Job->Progress = -1;
                return;
            }
            // The account's data grows by about the part's rows while the
            // part goes: what the quota leaves beside everything else is
            // the merge's.
            const qint64 limit =
                ANext.Quota - (AccountUsage(AAccountID, ANext.SessionID) - FStore.AccountBytes(AAccountID));
            FRunner.Start([this, job = ANext.Job, AAccountID, tag = ANext.DeviceTag, session = ANext.SessionID, limit] {
                RunMerge(*job, AAccountID, tag, session, limit);
            });
        });
}

void TServerCore::MarkFetched(const QString& AAccountID, IAccountData& AData, const QString& ADeviceTag,
                              qint64 ARevision, bool AReplaced)
{
    const qint64 now = FClock.WallSecs();
    const bool merging = FMergeQueue.Running(AAccountID);
    // A mark written at once supersedes one remembered.
    if (!merging && AData.SetFetched(ADeviceTag, ARevision, now, AReplaced)) {
        std::optional<TFetched> superseded;
        {
            QMutexLocker guard(&FFetchedGuard);
            const auto account = FFetched.find(AAccountID);
            if (account != FFetched.end()) {
                if (account->contains(ADeviceTag))
                    superseded = account->take(ADeviceTag);
                if (account->isEmpty())
                    FFetched.erase(account);
            }
        }
        if (superseded)
            FStore.DropFetchMark({AAccountID, ADeviceTag, superseded->Revision, superseded->At, superseded->Replaced});
        return;
    }
    // Kept before "Completed" is answered: the device counts on it.
    FStore.KeepFetchMark({AAccountID, ADeviceTag, ARevision, now, AReplaced});
    QMutexLocker guard(&FFetchedGuard);
    FFetched[AAccountID].insert(ADeviceTag, TFetched{ARevision, now, AReplaced});
}

std::optional<qint64> TServerCore::RememberedFetch(const QString& AAccountID, const QString& ADeviceTag) const
{
    QMutexLocker guard(&FFetchedGuard);
    const auto account = FFetched.constFind(AAccountID);
    if (account == FFetched.constEnd())
        return std::nullopt;
    const auto device = account->constFind(ADeviceTag);
    if (device == account->constEnd())
        return std::nullopt;
    return device->Revision;
}

bool TServerCore::WentBack(const QString& AAccountID, const QString& ADeviceTag, IAccountData* AData,
                           qint64 AClientFetched) const
{
    if (AClientFetched <= 0)
        return false;
    if (!AData)
        return true;
    const auto device = AData->Device(ADeviceTag);
    const qint64 fetched = RememberedFetch(AAccountID, ADeviceTag).value_or(device ? device->FetchedRevision : -1);
    const qint64 known = std::max(fetched, device ? device->UploadRevision : qint64(-1));
    return known < AClientFetched || AData->Revision() < AClientFetched;
}

void TServerCore::WriteRememberedFetches(const QString& AAccountID)
{
    QHash<QString, TFetched> marks;
    {
        QMutexLocker guard(&FFetchedGuard);
        const auto account = FFetched.constFind(AAccountID);
        if (account == FFetched.constEnd())
            return;
        marks = *account;
    }
    try {
        auto data = FStore.OpenAccount(AAccountID);
        for (auto mark = marks.cbegin(); mark != marks.cend(); ++mark) {
            // Still held (by another process): tried again at the next poll.
            if (!data->SetFetched(mark.key(), mark->Revision, mark->At, mark->Replaced))
                return;
            // Written as remembered; a newer mark that came meanwhile stays.
            FStore.DropFetchMark({AAccountID, mark.key(), mark->Revision, mark->At, mark->Replaced});
            QMutexLocker guard(&FFetchedGuard);
            const auto account = FFetched.find(AAccountID);
            if (account == FFetched.end())
                return;
            const auto now = account->constFind(mark.key());
            if (now != account->constEnd() && now->Revision == mark->Revision && now->At == mark->At
                && now->Replaced == mark->Replaced)
                account->erase(now);
            if (account->isEmpty())
                FFetched.erase(account);
        }
    } catch (const std::exception& e) {
        // Remembered still, and tried again at the next tick.
        LogJobFailure(AAccountID, QStringLiteral("Writing what a device fetched failed"), QString::fromUtf8(e.what()));
    }
}

void TServerCore::SetJobEndedSink(std::function<void()> ASink)
{
    QMutexLocker guard(&FJobEndedGuard);
    FJobEndedSink = std::move(ASink);
}

void TServerCore::JobEnded()
{
    QMutexLocker guard(&FJobEndedGuard);
    if (FJobEndedSink)
        FJobEndedSink();
}

qint64 TServerCore::ReadTime(const QString& AAccountID) const
{
    // Now first: a merge that begins after the look below changes its rows
    // later than now; one that runs then changes them no earlier than it
    // began.
    const qint64 now = RowClockSecs();
    QMutexLocker guard(&FMergingGuard);
    const auto merging = FMergingSince.constFind(AAccountID);
    return merging == FMergingSince.constEnd() ? now : std::min(now, *merging);
}

void TServerCore::RunBuild(TServerJob& AJob, const QString& AAccountID, const QString& ADeviceTag, bool AFull,
                           qint64 ALimit, qint64 AClientFetched, qint64 AFetchedAt)
{
    try {
        // Before the revision is read: every row the file lacks changes
        // after this.
        AJob.ServerTime = ReadTime(AAccountID);
        // An account that never uploaded has no file yet, and no rows: one
        // put back from a copy made before its first upload lacks all the
        // device fetched.
        if (!FStore.HasAccountData(AAccountID)) {
            TChangeFileWriter writer(AJob.File, FSchema, FTransferKey);
            AJob.Restored = WentBack(AAccountID, ADeviceTag, nullptr, AClientFetched);
            if (AJob.Restored && AFetchedAt >= 0)
                writer.StartNewerRows();
            writer.Finish();
            AJob.Revision = 0;
            AJob.Progress = 100;
            JobEnded();
            return;
        }
        auto account = FStore.OpenAccount(AAccountID);
        const qint64 revision = account->Revision();
        const auto device = account->Device(ADeviceTag);
        // What the device fetched last, also while its mark waits for a
        // merge to end before it is written.
        const qint64 fetched = RememberedFetch(AAccountID, ADeviceTag).value_or(device ? device->FetchedRevision : -1);
        // A device that is new, or that fetched more than the account now
        // holds (the server came back from an older copy), gets everything;
        // one that missed a removal dropped since gets everything to replace
        // its copy with. A client that does not tell what it fetched (one
        // of before the keys of dropped removals) would take "Replace" to
        // drop every row the file lacks, rows nobody removed among them:
        // it gets the removals as rows of their tables instead.
        const bool missed = device && device->MissedRevision > 0;
        AJob.Replaces = missed && AClientFetched >= 0;
        AJob.RemovalsAsRows = missed && AClientFetched < 0;
        // The account's record of the device went back with its file.
        AJob.Restored = WentBack(AAccountID, ADeviceTag, account.get(), AClientFetched);
        const bool full = AFull || fetched < 0 || fetched > revision || missed || AJob.Restored;
        TChangeFileWriter writer(AJob.File, FSchema, FTransferKey);
        // The device's copy went back with the account's, to what it held
        // when it fetched: the rows changed since then are named, which it
        // cannot hold; every other row it held as it is, or newer.
        const bool namesNewer = AJob.Restored && AFetchedAt >= 0;
        if (namesNewer)
            writer.StartNewerRows();
        // The removals the device missed whose rows compact dropped: it
        // removes those, and nothing else the file lacks.
        if (AJob.Replaces)
            account->ForEachDroppedRemoval(std::max<qint64>(fetched, 0), [&](const QString& table, const QString& key) {
                writer.AddRemoval(table, key);
            });
        // Those keys by table, for a client of before: the rows that the
        // file holds (a key sent up again since) are not removed.
        QHash<QString, QSet<QString>> removalRows;
        if (AJob.RemovalsAsRows)
            account->ForEachDroppedRemoval(std::max<qint64>(fetched, 0), [&](const QString& table, const QString& key) {
                removalRows[table].insert(key);
            });
        AJob.Progress = 10;
        qint64 rows = 0;
        const auto counted = [&] {
            if (++rows % 1024 == 0 && writer.SizeBytes() > ALimit)
                throw ETransferFileError("The account's quota is used up");
        };
        account->ForEachChangeAt(ADeviceTag, full ? 0 : fetched, revision, full,
                                 [&](const QString& table, const QString& key, qint64 changedAt,
                                     const TTransferRow& row) {
                                     if (writer.Add(table, row) && namesNewer && changedAt >= AFetchedAt)
                                         writer.AddNewer(table, key);
                                     if (!removalRows.isEmpty()) {
                                         const auto keys = removalRows.find(table);
                                         const TTransferTable* t = FSchema.Table(table);
                                         if (keys != removalRows.end() && t)
                                             keys->remove(row.KeyText(t->KeyColumn));
                                     }
                                     counted();
                                 });
        // A row the key alone cannot make (a table with another column
        // that refuses NULL) stays on that device as it is.
        for (auto table = removalRows.cbegin(); table != removalRows.cend(); ++table)
            for (const QString& key : *table) {
                writer.AddRemovalRow(table.key(), key);
                counted();
            }
        AJob.Progress = 90;
        if (writer.SizeBytes() > ALimit)
            throw ETransferFileError("The account's quota is used up");
        writer.Finish();
        AJob.Revision = revision;
        AJob.Progress = 100;
    } catch (const std::exception& e) {
        LogJobFailure(AAccountID, QStringLiteral("Building a change file failed"), QString::fromUtf8(e.what()));
        // Nobody fetches a failed build: its file gives its room back now,
        // not when its session expires.
        QFile::remove(AJob.File);
        AJob.Progress = -1;
    }
    JobEnded();
}

void TServerCore::RunMerge(TServerJob& AJob, const QString& AAccountID, const QString& ADeviceTag,
                           const QString& ASessionID, qint64 AQuota)
{
    const std::shared_ptr<QMutex> lock = FMergeQueue.AccountLock(AAccountID);
    QMutexLocker accountGuard(lock.get());
    // Its rows change from now on: a build reading the account's revision
    // meanwhile tells no later time. Forgotten once it has ended (committed
    // or not).
    {
        QMutexLocker guard(&FMergingGuard);
        FMergingSince.insert(AAccountID, RowClockSecs());
    }
    const auto merged = qScopeGuard([&] {
        QMutexLocker guard(&FMergingGuard);
        FMergingSince.remove(AAccountID);
    });
    const QString file = FStore.PartFile(AAccountID, ASessionID);
    try {
        auto account = FStore.OpenAccount(AAccountID);
        // What the device's copy may lack once this upload is in: the other
        // devices' rows above what it fetched last (or above what the upload
        // is based on, when that is less). The time told with the revision
        // is no later than the earliest of their changes.
        const auto device = account->Device(ADeviceTag);
        qint64 held = RememberedFetch(AAccountID, ADeviceTag).value_or(device ? device->FetchedRevision : 0);
        if (AJob.BasedOn >= 0)
            held = std::min(held, AJob.BasedOn);
        const std::optional<qint64> unheld = account->EarliestChangeFromOthers(ADeviceTag, held);
        const auto serverTime = [&] { return std::min(RowClockSecs(), unheld.value_or(RowClockSecs())); };
        // Sent again after its merge (its client did not hear the end of
        // it): merged once is enough, and merged again it would go over
        // whatever another device changed since.
        if (!AJob.UploadID.isEmpty() && device && device->UploadID == AJob.UploadID) {
            if (!AJob.ClaimCommit())
                throw ETransferFileError("Its connection closed before the commit (or its device asked about it)");
            AJob.Revision = device->UploadRevision;
            AJob.ServerTime = serverTime();
            AJob.Progress = 100;
            QFile::remove(file);
            JobEnded();
            return;
        }
        auto merge = account->BeginMerge(ADeviceTag);
        // A row another device changed above the revision the upload is
        // based on refuses it: checked in the merge's own transaction, with
        // the account's other merges held.
        if (AJob.BasedOn >= 0)
            merge->SetBasedOn(AJob.BasedOn);
        TMergeSink sink(*merge, FSchema, AQuota);
        FReader.Read(file, sink, [&](int progress) { AJob.Progress = std::clamp(progress, 0, 99); });
        if (FMergeHold)
            FMergeHold(AAccountID);
        if (merge->SizeBytes() > AQuota)
            throw ETransferFileError("The account's quota is used up");
        // Its client left before it ended, or asked about it in its next
        // run, and keeps the rows as not uploaded: they go up again, after
        // what the others changed meanwhile.
        if (!AJob.ClaimCommit())
            throw ETransferFileError("Its connection closed before the commit (or its device asked about it)");
        merge->Commit(sink.Columns, FClock.WallSecs(), AJob.UploadID);
        merge.reset();
        // What the device tells as held next time (the account's record of
        // its last upload that changed rows).
        if (const auto after = account->Device(ADeviceTag))
            AJob.Revision = after->UploadRevision;
        AJob.ServerTime = serverTime();
        AJob.Progress = 100;
        JobEnded();
        try {
            account->Checkpoint();
        } catch (const std::exception& e) {
            // The rows are stored; the log is moved at a later commit.
            LogJobFailure(AAccountID, QStringLiteral("Checkpoint after a merge failed"), QString::fromUtf8(e.what()));
        }
    } catch (const std::exception& e) {
        LogJobFailure(AAccountID, QStringLiteral("Merging an upload failed"), QString::fromUtf8(e.what()));
        if (dynamic_cast<const ERowWithoutKey*>(&e))
            AJob.FailureCode = ProtocolError::RowWithoutKey;
        else if (dynamic_cast<const EChangedMeanwhile*>(&e))
            AJob.FailureCode = ProtocolError::ChangedMeanwhile;
        AJob.Progress = -1;
    }
    QFile::remove(file);
    JobEnded();
}
