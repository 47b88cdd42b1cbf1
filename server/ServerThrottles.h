#pragma once
// TServerThrottles: the cloud server's throttles of logins and
// registrations, and the addresses known to each name. Every address here
// is one as the rules per address count it (TServerCore::AddressKey: an
// IPv6 address by its /64); the decisions come before any password is
// hashed.
//
// - Known addresses: an address is known to a name when it logged in to
//   it or registered it in the last 30 days; a name keeps its 16 latest.
//   They are kept in the store too (written when an address is new to the
//   name, or a day after its time there was last written: not at every
//   login), and read from it when the server starts, so that its owner's
//   addresses stay known across a restart.
// - The checks of a name from addresses not known to it: the logins for
//   an account's name whose password was checked (handed to the hash) in
//   a window are at most LoginFailuresPerNameAll, however many the
//   addresses; a login the hash never sees (a name that is no account's,
//   written in other letters than registered, or disabled) is no check and
//   counts for nothing. Beyond them such a login is answered at once,
//   unchecked, with the milliseconds until it will be checked: a login
//   held so keeps its place in turn (a ticket, one per address and name,
//   at most LoginFailuresPerNameAll per name, and PlacesPerNetwork of one
//   network, NetworkKey), and the places the window frees go to the
//   tickets first, oldest first, so that a login that comes back when told
//   is checked, whoever else comes at that moment. A ticket not used
//   within a window after its time goes. A login held without a place
//   (the name's places, or its network's, all taken) is told no time: its
//   turn depends on others. A login from an address known to the name is
//   never held and counts for nothing; one that succeeds takes its check
//   back: the right password is no guess.
// - Beside those, HomeChecks() checks a window are kept for the logins
//   from the networks of the name's known addresses (its owner's home
//   with a new address from its provider, say): such a login held by the
//   checks above is checked on these while they last.
// - Failures per (address, name) and per address: beyond
//   LoginFailuresPerName and LoginFailuresPerAddress failures in the
//   window, a login waits (2, 4, 8 ... up to MaxWaitMs, growing with each
//   such attempt) before its password is checked. The wait is no failure:
//   a login that succeeds forgets that name's failures from that address.
// - Registrations: a "Register" over the registrations of its address (per
//   window, per day, and accounts made per hour) or over the accounts made
//   in an hour from its network (an IPv6 /48, an IPv4 /24) creates
//   nothing, counts for nothing and is refused at once. There is no count
//   of the accounts made by all networks together: one that any few
//   networks could use up would shut registration for everyone else.
//   What the server grows by is bounded by each network's rate (and by
//   the disk's reserve for the rows, and by compact --unused-days for the
//   accounts never used); a registration admitted waits for its hash in
//   its network's turn (TServerCore::StartHash), so that a network of many
//   addresses keeps no other network's waiting longer than one of a few.
//   "CheckUserName" has throttles of its own and is answered late.
// The throttles count per slice of their windows (ThrottleTable.h) for at
// most ThrottleKeys keys each, the least lately used dropped first; the
// checks of account names (with their tickets) and the known addresses
// are kept apart, one entry per account, so that a flood of made-up
// names pushes none of them out.
#include "server/ServerStore.h"
#include "server/ThrottleTable.h"

#include <QHash>
#include <QString>

#include <deque>
#include <vector>

struct TServerOptions;
class IServerClock;

class TServerThrottles {
public:
    // How long an address stays known to a name after its last login or
    // registration, and how many a name keeps.
    static constexpr qint64 KnownAddressSecs = qint64(30) * 24 * 3600;
    static constexpr int KnownAddressesPerName = 16;
    // The places of a name's held logins one network may hold.
    static constexpr int PlacesPerNetwork = 4;
    // LoginHeldMs of a login held without a place: no time can be told.
    static constexpr qint64 NoPlace = -1;

    // Which checks of its name a login's check counted in.
    enum class TCheck { None, Name, Home };

    // Reads the known addresses from the store.
    TServerThrottles(IServerStore& AStore, IServerClock& AClock, const TServerOptions& AOptions);

    // The network an address (as AddressKey counts it) belongs to for the
    // registrations: an IPv6 /48 ("2001:db8:1::/48"), an IPv4 /24
    // ("192.0.2.0/24"); any other as it is.
    static QString NetworkKey(const QString& AAddress);

    // Whether the address logged in to the name, or registered it, in the
    // last 30 days.
    bool KnownAddress(const QString& AAddress, const QString& AUserName);
    // Whether the address logged in to, or registered, any name in the last
    // 30 days (among ThrottleKeys addresses, the least lately used dropped
    // first).
    bool KnownAnywhere(const QString& AAddress);
    // Remembers that the address logged in to, or registered, the account
    // (AUserName its name): in memory, and in the store when the address
    // is new to it or its time there was last written a day ago or more.
    // A failure of the store raises (the address stays known here, and is
    // written at a login a minute later or more).
    void AddressKnown(const QString& AAddress, const QString& AAccountID, const QString& AUserName);

    // For a login for the name from an address not known to it: 0 when its
    // password may be checked now, else the milliseconds until it may (it
    // then holds a ticket), or NoPlace when it holds none (no room for
    // one, of the name or of its network).
    qint64 LoginHeldMs(const QString& AAddress, const QString& AUserName);
    // Counts the check of a login for the account's name from an address
    // not known to it, as its password goes to the hash (its ticket used);
    // answers where it counted.
    TCheck CountNameCheck(const QString& AAddress, const QString& AUserName);
    // The checks a window keeps for the logins from the networks of a
    // name's known addresses.
    int HomeChecks() const;
    // A login let through that named no account exactly: its ticket goes.
    void LoginNotChecked(const QString& AAddress, const QString& AUserName);

    // How long a "Login" (or "EditPassword") waits before its password is
    // checked; 0: not throttled. A wait counts as a throttled attempt,
    // which lengthens the next wait but is no failure. LoginFailed counts
    // a failure of a check made without a wait; LoginSucceeded forgets the
    // name's failures and waits from that address and its ticket, and
    // takes back the check CountNameCheck counted for it (ACounted).
    qint64 LoginDelayMs(const QString& AAddress, const QString& AUserName);
    void LoginFailed(const QString& AAddress, const QString& AUserName);
    void LoginSucceeded(const QString& AAddress, const QString& AUserName, TCheck ACounted = TCheck::None);

    // Counts one "CheckUserName" and answers its wait.
    qint64 CheckUserNameDelayMs(const QString& AAddress);
    // Counts one "Register" and answers 0 when it may create an account
    // (it counts as an account made until AccountNotCreated), else
    // RegistrationTooFrequent: over the address's allowances or its
    // network's. Whatever other networks made does not count.
    int AdmitRegistration(const QString& AAddress);
    void AccountNotCreated(const QString& AAddress);
    // The accounts one network may make in an hour.
    int AccountsPerNetworkHour() const;

    // Drops what the windows no longer hold; call now and then.
    void Tick();

private:
    static qint64 WaitFor(int AExcess, qint64 AMaxMs);

    IServerStore& FStore;
    IServerClock& FClock;
    const TServerOptions& FOptions;

    // Failures and throttled attempts by address + "\n" + folded name, and
    // by address (a success takes its name's away from its address's).
    struct TLoginCounts {
        TWindowCount Failures, Waits;
    };
    TThrottleTable<TLoginCounts> FLoginByName, FLoginByAddress;
    // A login held for its name, with the place it keeps: its address and
    // network, and when it goes unused.
    struct TTicket {
        QString Address;
        QString Network;
        qint64 ExpiresMs = 0;
    };
    // The checks of an account's name (folded) from addresses not known to
    // it, those of them made on the checks kept for its networks, and the
    // tickets of the logins held, oldest first.
    struct TNameChecks {
        TWindowCount Checks, HomeChecks;
        std::deque<TTicket> Tickets;
    };
    QHash<QString, TNameChecks> FNameChecks;
    // Tickets in all: at most ThrottleKeys.
    int FTickets = 0;
    void DropExpiredTickets(TNameChecks& AName, qint64 ANow);
    void DropTicket(const QString& AAddress, const QString& AUserName);
    // Whether the login has room for its check now among the name's checks
    // and the places kept ahead of it.
    bool NameCheckDue(TNameChecks& AName, const QString& AAddress, qint64 ANow);
    // Whether a login from the network may be checked on the checks kept
    // for the networks of the name's known addresses.
    bool HomeCheckDue(TNameChecks& AName, const QString& ANetwork, const QString& AUserName, qint64 ANow);
    // The addresses that logged in to or registered each name (folded),
    // the latest first, with when (seconds), when that time was last
    // written to the store (0: never) and last tried.
    struct TKnownAddress {
        QString Address;
        qint64 At = 0;
        qint64 Written = 0;
        qint64 Tried = 0;
    };
    QHash<QString, std::vector<TKnownAddress>> FKnownAddresses;
    // When each address last logged in to, or registered, any name
    // (seconds).
    TThrottleTable<qint64> FKnownAnywhere;
    // Registrations admitted per window and per day, and accounts made per
    // hour, by address; accounts made per hour by network.
    struct TRegisterCounts {
        TWindowCount InWindow, InDay, Made;
    };
    TThrottleTable<TRegisterCounts> FRegisterByAddress;
    TThrottleTable<TWindowCount> FMadeByNetwork;
    struct TCheckNameCounts {
        TWindowCount InWindow, InDay;
    };
    TThrottleTable<TCheckNameCounts> FCheckNameByAddress;
};
