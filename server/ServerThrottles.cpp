#include "server/ServerThrottles.h"

#include "server/ServerCore.h"
#include "sync/ProtocolDefine.h"

#include <QHostAddress>

#include <algorithm>

namespace {

constexpr qint64 ThrottleDayMs = qint64(24) * 3600 * 1000;
constexpr qint64 ThrottleHourMs = qint64(3600) * 1000;
constexpr qint64 ThrottleDaySecs = qint64(24) * 3600;

QString ThrottleName(const QString& address, const QString& userName)
{
    return address + QLatin1Char('\n') + FoldUserName(userName);
}

} // namespace

TServerThrottles::TServerThrottles(IServerStore& AStore, IServerClock& AClock, const TServerOptions& AOptions)
    : FStore(AStore), FClock(AClock), FOptions(AOptions), FLoginByName(AOptions.ThrottleKeys),
      FLoginByAddress(AOptions.ThrottleKeys), FKnownAnywhere(AOptions.ThrottleKeys),
      FRegisterByAddress(AOptions.ThrottleKeys), FMadeByNetwork(AOptions.ThrottleKeys),
      FCheckNameByAddress(AOptions.ThrottleKeys)
{
    // The latest first: each name keeps its latest, and the addresses
    // known anywhere are used in the order of their times, the latest last.
    const QList<TServerKnownAddress> known = FStore.KnownAddresses(FClock.WallSecs() - KnownAddressSecs + 1);
    for (const TServerKnownAddress& address : known) {
        std::vector<TKnownAddress>& addresses = FKnownAddresses[FoldUserName(address.UserName)];
        if (addresses.size() < static_cast<size_t>(KnownAddressesPerName))
            addresses.push_back(TKnownAddress{address.Address, address.LastSuccess, address.LastSuccess, 0});
    }
    for (auto it = known.rbegin(); it != known.rend(); ++it) {
        qint64& at = FKnownAnywhere.Get(it->Address);
        at = std::max(at, it->LastSuccess);
    }
}

QString TServerThrottles::NetworkKey(const QString& AAddress)
{
    QString text = AAddress;
    if (text.endsWith(QLatin1String("/64")))
        text.chop(3);
    const QHostAddress address(text);
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return QHostAddress(address.toIPv4Address() & 0xFFFFFF00u).toString() + QStringLiteral("/24");
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return AAddress;
    // A site is given a /48 at most: its /64s are one network.
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 6; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/48");
}

bool TServerThrottles::KnownAddress(const QString& AAddress, const QString& AUserName)
{
    const auto known = FKnownAddresses.constFind(FoldUserName(AUserName));
    if (known == FKnownAddresses.constEnd())
        return false;
    const qint64 now = FClock.WallSecs();
    return std::any_of(known->begin(), known->end(), [&](const TKnownAddress& a) {
        return a.Address == AAddress && now - a.At < KnownAddressSecs;
    });
}

bool TServerThrottles::KnownAnywhere(const QString& AAddress)
{
    const qint64* at = FKnownAnywhere.Find(AAddress);
    return at && FClock.WallSecs() - *at < KnownAddressSecs;
}

void TServerThrottles::AddressKnown(const QString& AAddress, const QString& AAccountID, const QString& AUserName)
{
    const qint64 now = FClock.WallSecs();
    std::vector<TKnownAddress>& known = FKnownAddresses[FoldUserName(AUserName)];
    const auto it = std::find_if(known.begin(), known.end(), [&](const TKnownAddress& a) { return a.Address == AAddress; });
    TKnownAddress address{AAddress, now, 0, 0};
    if (it != known.end()) {
        address.Written = it->Written;
        address.Tried = it->Tried;
        known.erase(it);
    }
    known.insert(known.begin(), address);
    if (known.size() > static_cast<size_t>(KnownAddressesPerName))
        known.pop_back();
    FKnownAnywhere.Get(AAddress) = now;
    // The store's time of an address may be a day behind: one written
    // lately is not written again, and a store that failed is asked again
    // a minute later at the earliest, however often the address logs in.
    if ((address.Written > 0 && now - address.Written < ThrottleDaySecs) || now - address.Tried < 60)
        return;
    known.front().Tried = now;
    FStore.SetKnownAddress(AAccountID, AAddress, now, KnownAddressesPerName, now - KnownAddressSecs);
    known.front().Written = now;
}

void TServerThrottles::DropExpiredTickets(TNameChecks& AName, qint64 ANow)
{
    const size_t before = AName.Tickets.size();
    std::erase_if(AName.Tickets, [&](const TTicket& t) { return t.ExpiresMs <= ANow; });
    FTickets -= static_cast<int>(before - AName.Tickets.size());
}

void TServerThrottles::DropTicket(const QString& AAddress, const QString& AUserName)
{
    const auto name = FNameChecks.find(FoldUserName(AUserName));
    if (name == FNameChecks.end())
        return;
    const auto it = std::find_if(name->Tickets.begin(), name->Tickets.end(),
                                 [&](const TTicket& t) { return t.Address == AAddress; });
    if (it == name->Tickets.end())
        return;
    name->Tickets.erase(it);
    --FTickets;
}

int TServerThrottles::HomeChecks() const
{
    return std::max(1, FOptions.LoginFailuresPerNameAll / 5);
}

bool TServerThrottles::NameCheckDue(TNameChecks& AName, const QString& AAddress, qint64 ANow)
{
    // A login is checked once the checks in the window leave room for it
    // behind the tickets ahead of it (all of them, for one without).
    const std::deque<TTicket>& tickets = AName.Tickets;
    const auto mine = std::find_if(tickets.begin(), tickets.end(), [&](const TTicket& t) { return t.Address == AAddress; });
    const int ahead = static_cast<int>(mine - tickets.begin());
    return AName.Checks.MsUntilBelow(ANow, FOptions.LoginWindowMs, FOptions.LoginFailuresPerNameAll - ahead) == 0;
}

bool TServerThrottles::HomeCheckDue(TNameChecks& AName, const QString& ANetwork, const QString& AUserName, qint64 ANow)
{
    if (AName.HomeChecks.Total(ANow, FOptions.LoginWindowMs) >= HomeChecks())
        return false;
    const auto known = FKnownAddresses.constFind(FoldUserName(AUserName));
    if (known == FKnownAddresses.constEnd())
        return false;
    const qint64 wall = FClock.WallSecs();
    return std::any_of(known->begin(), known->end(), [&](const TKnownAddress& a) {
        return wall - a.At < KnownAddressSecs && NetworkKey(a.Address) == ANetwork;
    });
}

qint64 TServerThrottles::LoginHeldMs(const QString& AAddress, const QString& AUserName)
{
    const auto name = FNameChecks.find(FoldUserName(AUserName));
    if (name == FNameChecks.end() || KnownAddress(AAddress, AUserName))
        return 0;
    const qint64 now = FClock.NowMs(), window = FOptions.LoginWindowMs;
    const int limit = FOptions.LoginFailuresPerNameAll;
    DropExpiredTickets(*name, now);
    std::deque<TTicket>& tickets = name->Tickets;
    const auto mine = std::find_if(tickets.begin(), tickets.end(), [&](const TTicket& t) { return t.Address == AAddress; });
    const int ahead = static_cast<int>(mine - tickets.begin());
    const qint64 wait = name->Checks.MsUntilBelow(now, window, limit - ahead);
    if (wait == 0)
        return 0;
    // The owner's home, or the office, that its provider gave a new
    // address: checked on the checks kept for the name's own networks.
    const QString network = NetworkKey(AAddress);
    if (HomeCheckDue(*name, network, AUserName, now))
        return 0;
    if (mine != tickets.end())
        return wait;
    // Only checks of logins with tickets come into the window before this
    // one's turn (as their tickets go), so its turn comes no later than
    // now + wait: the ticket keeps it a window beyond. The addresses of
    // one network (a provider's /24, a site's /48) hold few of the places:
    // each of them checked and back at once would otherwise hold them all,
    // window after window.
    const auto sameNetwork = std::count_if(tickets.begin(), tickets.end(), [&](const TTicket& t) { return t.Network == network; });
    if (ahead >= limit || sameNetwork >= PlacesPerNetwork || FTickets >= FOptions.ThrottleKeys)
        return NoPlace;
    tickets.push_back(TTicket{AAddress, network, now + wait + window});
    ++FTickets;
    return wait;
}

TServerThrottles::TCheck TServerThrottles::CountNameCheck(const QString& AAddress, const QString& AUserName)
{
    if (KnownAddress(AAddress, AUserName))
        return TCheck::None;
    const qint64 now = FClock.NowMs();
    TNameChecks& name = FNameChecks[FoldUserName(AUserName)];
    // Let through by LoginHeldMs a moment ago: on the name's checks when
    // they had room for it, else on those kept for its networks.
    const bool home = !NameCheckDue(name, AAddress, now) && HomeCheckDue(name, NetworkKey(AAddress), AUserName, now);
    DropTicket(AAddress, AUserName);
    (home ? name.HomeChecks : name.Checks).Add(now, FOptions.LoginWindowMs);
    return home ? TCheck::Home : TCheck::Name;
}

void TServerThrottles::LoginNotChecked(const QString& AAddress, const QString& AUserName)
{
    DropTicket(AAddress, AUserName);
}

qint64 TServerThrottles::WaitFor(int AExcess, qint64 AMaxMs)
{
    if (AExcess <= 0)
        return 0;
    const qint64 seconds = AExcess >= 5 ? 32 : (qint64(1) << AExcess);
    return std::min<qint64>(seconds * 1000, AMaxMs);
}

qint64 TServerThrottles::LoginDelayMs(const QString& AAddress, const QString& AUserName)
{
    const qint64 now = FClock.NowMs(), window = FOptions.LoginWindowMs;
    const QString key = ThrottleName(AAddress, AUserName);
    TLoginCounts* named = FLoginByName.Find(key);
    TLoginCounts* all = FLoginByAddress.Find(AAddress);
    const int namedFailures = named ? named->Failures.Total(now, window) : 0;
    const int allFailures = all ? all->Failures.Total(now, window) : 0;
    // Each wait lengthens the next one, so that a guesser on many
    // connections at once still gets few answers; the waits end with the
    // failures that caused them.
    int excess = 0;
    if (namedFailures >= FOptions.LoginFailuresPerName)
        excess = namedFailures - FOptions.LoginFailuresPerName + 1 + named->Waits.Total(now, window);
    if (allFailures >= FOptions.LoginFailuresPerAddress)
        excess = std::max(excess, allFailures - FOptions.LoginFailuresPerAddress + 1 + all->Waits.Total(now, window));
    if (excess <= 0)
        return 0;
    FLoginByName.Get(key).Waits.Add(now, window);
    FLoginByAddress.Get(AAddress).Waits.Add(now, window);
    return WaitFor(std::min(excess, 64), FOptions.MaxWaitMs);
}

void TServerThrottles::LoginFailed(const QString& AAddress, const QString& AUserName)
{
    const qint64 now = FClock.NowMs();
    FLoginByName.Get(ThrottleName(AAddress, AUserName)).Failures.Add(now, FOptions.LoginWindowMs);
    FLoginByAddress.Get(AAddress).Failures.Add(now, FOptions.LoginWindowMs);
}

void TServerThrottles::LoginSucceeded(const QString& AAddress, const QString& AUserName, TCheck ACounted)
{
    const QString key = ThrottleName(AAddress, AUserName);
    if (ACounted != TCheck::None) {
        const auto name = FNameChecks.find(FoldUserName(AUserName));
        if (name != FNameChecks.end())
            (ACounted == TCheck::Home ? name->HomeChecks : name->Checks).RemoveLatest(FClock.NowMs(), FOptions.LoginWindowMs);
    }
    DropTicket(AAddress, AUserName);
    TLoginCounts* named = FLoginByName.Find(key);
    if (!named)
        return;
    if (TLoginCounts* all = FLoginByAddress.Find(AAddress)) {
        const qint64 now = FClock.NowMs(), window = FOptions.LoginWindowMs;
        all->Failures.Subtract(named->Failures, now, window);
        all->Waits.Subtract(named->Waits, now, window);
    }
    FLoginByName.Remove(key);
}

qint64 TServerThrottles::CheckUserNameDelayMs(const QString& AAddress)
{
    const qint64 now = FClock.NowMs();
    TCheckNameCounts& counts = FCheckNameByAddress.Get(AAddress);
    counts.InWindow.Add(now, FOptions.LoginWindowMs);
    counts.InDay.Add(now, ThrottleDayMs);
    const int excess = std::max(counts.InWindow.Total(now, FOptions.LoginWindowMs) - FOptions.RegisterPerWindow,
                                counts.InDay.Total(now, ThrottleDayMs) - FOptions.RegisterPerDay);
    return WaitFor(std::min(excess, 64), FOptions.MaxWaitMs);
}

int TServerThrottles::AccountsPerNetworkHour() const
{
    return std::max(1, FOptions.AccountsPerNetworkHour);
}

int TServerThrottles::AdmitRegistration(const QString& AAddress)
{
    // Decided before the reply and before the account: a client that does
    // not wait for its answers gets no more accounts than one that does.
    // One refused counts for nothing, so a flood costs the same at its
    // millionth request as at its first.
    const qint64 now = FClock.NowMs();
    TRegisterCounts& counts = FRegisterByAddress.Get(AAddress);
    // Either is a rate, and tells the client to try later, not that the
    // server is closed to new users.
    if (counts.InWindow.Total(now, FOptions.LoginWindowMs) >= FOptions.RegisterPerWindow
        || counts.InDay.Total(now, ThrottleDayMs) >= FOptions.RegisterPerDay
        || counts.Made.Total(now, ThrottleHourMs) >= FOptions.AccountsPerAddressHour)
        return ProtocolError::RegistrationTooFrequent;
    // The addresses of one network (a site's /64s by the thousand, a
    // provider's /24) make few accounts an hour together. Each network
    // counts its own only: a few networks at their allowance never hold
    // up a newcomer from any other.
    TWindowCount& network = FMadeByNetwork.Get(NetworkKey(AAddress));
    if (network.Total(now, ThrottleHourMs) >= AccountsPerNetworkHour())
        return ProtocolError::RegistrationTooFrequent;
    counts.InWindow.Add(now, FOptions.LoginWindowMs);
    counts.InDay.Add(now, ThrottleDayMs);
    counts.Made.Add(now, ThrottleHourMs);
    network.Add(now, ThrottleHourMs);
    return 0;
}

void TServerThrottles::AccountNotCreated(const QString& AAddress)
{
    const qint64 now = FClock.NowMs();
    if (TRegisterCounts* counts = FRegisterByAddress.Find(AAddress))
        counts->Made.RemoveLatest(now, ThrottleHourMs);
    if (TWindowCount* network = FMadeByNetwork.Find(NetworkKey(AAddress)))
        network->RemoveLatest(now, ThrottleHourMs);
}

void TServerThrottles::Tick()
{
    const qint64 now = FClock.NowMs(), window = FOptions.LoginWindowMs, wall = FClock.WallSecs();
    // Keys whose windows hold nothing any more.
    const auto loginsGone = [&](TLoginCounts& counts) {
        return counts.Failures.Total(now, window) == 0 && counts.Waits.Total(now, window) == 0;
    };
    FLoginByName.RemoveIf(loginsGone);
    FLoginByAddress.RemoveIf(loginsGone);
    for (auto it = FNameChecks.begin(); it != FNameChecks.end();) {
        DropExpiredTickets(*it, now);
        it = it->Checks.Total(now, window) == 0 && it->HomeChecks.Total(now, window) == 0 && it->Tickets.empty()
                 ? FNameChecks.erase(it)
                 : std::next(it);
    }
    FKnownAnywhere.RemoveIf([&](const qint64& at) { return wall - at >= KnownAddressSecs; });
    for (auto name = FKnownAddresses.begin(); name != FKnownAddresses.end();) {
        std::erase_if(*name, [&](const TKnownAddress& a) { return wall - a.At >= KnownAddressSecs; });
        name = name->empty() ? FKnownAddresses.erase(name) : std::next(name);
    }
    FRegisterByAddress.RemoveIf([&](TRegisterCounts& counts) {
        return counts.InDay.Total(now, ThrottleDayMs) == 0 && counts.Made.Total(now, ThrottleHourMs) == 0;
    });
    FMadeByNetwork.RemoveIf([&](TWindowCount& made) { return made.Total(now, ThrottleHourMs) == 0; });
    FCheckNameByAddress.RemoveIf([&](TCheckNameCounts& counts) { return counts.InDay.Total(now, ThrottleDayMs) == 0; });
}
