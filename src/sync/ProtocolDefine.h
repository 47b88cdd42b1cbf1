#pragma once
// The fixed values of the cloud protocol: the role byte a connection opens
// with, the error numbers a reply's "Code" carries with their English and
// Chinese texts, and the limits every reader of the protocol applies.
//
// The protocol itself fixes no size. These limits are ours: a reader checks
// a packet's lengths against them before it allocates anything for the
// packet, so a peer can never make this process reserve more than about
// twice the largest cap.
#include <QString>

#include <cstdint>

// The role of a connection, written as one byte right after connecting.
enum TSocketFlag : std::uint8_t {
    sfNone = 0,
    sfUserRegister = 1,
    sfSyncDownload = 2,
    sfSyncUpload = 3,
    sfProxy = 4,
    sfMaster = 5,
    sfMidas = 6,
    sfUpload = 7,
    sfDownload = 8,
    sfManage = 9,
    sfFileSync = 10,
    sfLog = 11,
    sfSeesion = 12,
    sfLogic = 13,
    sfRemoteStream = 14,
    sfAdminMIDAS = 15,
};

// Error numbers of "Code".
namespace ProtocolError {
constexpr int NotExistsCommand = 1;
constexpr int PacketLengthError = 2;
constexpr int PacketFormatError = 3;
constexpr int UnknowError = 4;
constexpr int CommandNoCompleted = 5;
constexpr int ParameterError = 6;
constexpr int UserNotExistsOrPasswordError = 7;
constexpr int NotLogin = 8;
constexpr int UserHaveExists = 9;
// A "Register" the server refuses whatever the name: it takes no new
// accounts, or holds as many as it may. A client without their rows shows
// the number ("错误码: 10").
constexpr int RegistrationClosed = 10;
constexpr int AccountLimitReached = 11;
// 12 has no row: it stays the number that every client shows as a number.
// A "Register" refused by a rate (of its address, or of all addresses
// together): later it may pass. A client without the row shows
// "错误码: 13".
constexpr int RegistrationTooFrequent = 13;
// A "Login" answered unchecked: its name had as many checks from addresses
// unknown to it as its window allows. The reply's RetryAfterKey gives the
// seconds until this login is checked, when the server keeps it a place;
// a reply without it keeps none, and tells no time. A client without the
// row shows "错误码: 14".
constexpr int TooManyLoginFailures = 14;
constexpr int RedirectFailure = 0x10001;
constexpr int CompanyDataBaseNotExists = 0x10002;
constexpr int MustFirstUpload = 0x10003;
constexpr int ServerNotExists = 0x10004;
constexpr int ServerConnectFailure = 0x10005;
constexpr int DNSFailure = 0x10006;
constexpr int DirectoryNotExists = 0x20001;
constexpr int CreateDirectoryError = 0x20002;
constexpr int DeleteDirectoryError = 0x20003;
constexpr int FileNotExists = 0x20004;
constexpr int FileInUseing = 0x20005;
constexpr int NotOpenFile = 0x20006;
constexpr int DeleteFileFailure = 0x20007;
constexpr int FileSizeError = 0x20008;
// The server's disk, or the room it keeps for partial uploads, has no
// space left for an upload or a change file. A client without its row
// shows the number ("错误码: 131081").
constexpr int ServerOutOfSpace = 0x20009;
// An upload holds a row without its key, which no installation could match:
// the server stores nothing of it (answered to "Progress"). A client
// without its row shows the number ("错误码: 131082").
constexpr int RowWithoutKey = 0x2000A;
// An upload that said what its copy was based on (BasedOnKey) holds a row
// that another device changed on the server since: nothing of it is
// stored (answered to "Progress"); the client downloads again and merges
// before it sends its changes anew.
constexpr int ChangedMeanwhile = 0x2000B;
constexpr int ApplicationServerStatusSizeError = 0x30001;
} // namespace ProtocolError

// The texts of an error number; numbers without a row give "Error Code: "
// (or "错误码: ") followed by the number.
void ErrorCodeToText(int ACode, QString& AText);
void ErrorCodeToChineseText(int ACode, QString& AText);
QString ErrorCodeText(std::int64_t ACode, bool AEnglish);

// The key of a TooManyLoginFailures reply that gives the seconds until the
// server checks a login for the name again.
inline constexpr char RetryAfterKey[] = "RetryAfter";
// An upload's id, a GUID in braces as a session id is written: the client
// names its upload with it in "Eof", and asks about it in the download
// "Session" of its next run when it did not read the end of that upload's
// merge. The server merges an upload of a device at most once, records its
// id in the merge's own transaction, and answers the question with
// UploadedKey: 1 when that upload was merged, 0 when it was not and never
// will be (a merge of it still waiting or running is dropped then). A
// server of before reads neither line and answers no UploadedKey; a client
// of before sends neither.
//
// The question names the device tag the upload was sent under with
// UploadTagKey when that is not the session's (a moved program folder gets
// a new tag); the server then answers about the upload under that tag and
// repeats the tag in its answer. An answer without it tells nothing.
inline constexpr char UploadIDKey[] = "UploadID";
inline constexpr char UploadedKey[] = "Uploaded";
inline constexpr char UploadTagKey[] = "UploadTag";

// What a device knows of its copy against the account's.
// - FetchedKey (download "Session"): the highest revision the server told
//   the device, at its last "Completed" (RevisionKey of that download's
//   reply) or at the end of its last merged upload (RevisionKey of that
//   "Progress" reply: the account's record of the device's last upload that
//   changed rows). A server whose record of the device is lower, or whose
//   account is, was put back from an older copy: its change file then holds
//   every row, and its "Download" reply carries RestoredKey 1; the device
//   keeps what it holds that the copy lacks and sends it up again.
// - RevisionKey ("Download" reply; upload "Progress" reply of 100 or more).
// - "Replace" ("Download" reply, 1): the file holds every row, for a device
//   that missed removals compact dropped since; their keys are in the
//   file's table RemovedKeysTable (TableName, RowKey), and a device removes
//   those rows, and no other, for good.
// A server of before reads no FetchedKey and sends neither RevisionKey nor
// RestoredKey nor the table; a client of before sends no FetchedKey. A
// client sends FetchedKey in every download session (0 when it holds no
// revision): that also says it reads RemovedKeysTable. One that sends none
// is never sent "Replace" (it would drop every row the file lacks): its
// file holds every row, and each removal as a row of its table (its key
// and DeleteFlag 2), which it merges as any removal.
inline constexpr char FetchedKey[] = "Fetched";
inline constexpr char RevisionKey[] = "Revision";
inline constexpr char RestoredKey[] = "Restored";
inline constexpr char RemovedKeysTable[] = "CloudSyncRemoved";

// - BasedOnKey (upload "Eof"): the revision the device's copy holds every
//   other device's change up to (the RevisionKey of the download it merged
//   in the same run). An upload holding a row that another device changed
//   on the server above it is refused whole with ChangedMeanwhile.
// - ServerTimeKey ("Download" reply, and a "Progress" reply that carries
//   RevisionKey): the server's clock (seconds since the epoch, UTC) when
//   that revision was read; the device keeps it with the revision and
//   tells it as FetchedAtKey in its next download "Session".
// - NewerRowsTable (the change file of a RestoredKey 1 download whose
//   session told FetchedAtKey): TableName, RowKey of every row changed on
//   the server at or after that time, which the device cannot hold; every
//   other row of the file it held as it is, or newer.
inline constexpr char BasedOnKey[] = "BasedOn";
inline constexpr char ServerTimeKey[] = "ServerTime";
inline constexpr char FetchedAtKey[] = "FetchedAt";
inline constexpr char NewerRowsTable[] = "CloudSyncNewer";

// The text of TooManyLoginFailures with the minutes to wait (ARetrySeconds
// rounded up): "登录失败次数过多，请N分钟后再试"; without seconds (0 or
// less) the number's own text, which promises no time.
QString TooManyLoginFailuresText(std::int64_t ARetrySeconds, bool AEnglish);

// Sizes a reader accepts. N is the count after a packet's first four bytes;
// raw sizes are the uncompressed bytes a data part announces.
namespace ProtocolLimits {
constexpr std::uint32_t MinPacket = 4;                           // N holds at least L
constexpr std::uint32_t MaxReplyPacket = 1u << 20;               // a reply without data
constexpr std::uint32_t MaxDataPacket = (64u << 20) + (64u << 10); // a data packet after "Download"
constexpr std::uint32_t MaxRawData = 64u << 20;                  // what one data part may inflate to
constexpr std::uint32_t MaxRequestPacket = (1u << 20) + (64u << 10); // a request, with or without data
constexpr std::uint32_t MaxRequestRawData = 1u << 20;
// Deflate never packs more than 1,032 bytes into one (RFC 1951's longest
// match of 258 bytes in a 2-bit code at best), plus the stream's framing:
// a data part announcing more is refused before it is inflated.
constexpr std::uint64_t MaxInflateRatio = 1032;
constexpr std::uint64_t InflateSlack = 64;
// Pieces of the upload file, in raw bytes.
constexpr int MaxUploadPiece = 32768;
} // namespace ProtocolLimits

// The port of the cloud server when its address names none.
constexpr int CloudServerDefaultPort = 9090;
