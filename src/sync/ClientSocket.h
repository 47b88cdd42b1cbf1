#pragma once
// The cloud protocol's commands, one method each. Every command answers
// true on success; on failure it answers false and leaves a text in
// ErrorString() (the text of the reply's error number in English or
// Chinese, or the message of what went wrong on the connection). A
// successful command never clears the text. No command raises, except
// that the receipt of data packets (RecvCommand with a buffer, used by the
// synchronisation run) raises for a broken data part.
//
// TClientBaseSocket holds the commands every role shares; the three role
// classes set their role byte and switch compression on.
#include "sync/SocketBasic.h"

#include <QString>

#include <cstdint>

class TClientBaseSocket : public TSyncSocketClient {
public:
    TClientBaseSocket();

    const QString& ErrorString() const { return FErrorString; }
    const QString& ErrorText() const { return FErrorText; }
    // Sets both texts.
    void SetErrorString(const QString& AText)
    {
        FErrorString = AText;
        FErrorText = AText;
    }
    // The English original as ErrorString, the shown text as ErrorText.
    void SetError(const QString& AText, const QString& AOriginal)
    {
        FErrorString = AOriginal;
        FErrorText = AText;
    }
    void SetError(const std::exception& AError);
    // True: error numbers in English; false: in Chinese.
    bool ErrorStringEn() const { return FErrorStringEn; }
    void SetErrorStringEn(bool AEnglish) { FErrorStringEn = AEnglish; }
    std::uint32_t ErrorCode() const { return FErrorCode; }
    const QString& UserID() const { return FUserID; }
    const QString& UserName() const { return FUserName; }
    // The revision the last "Progress" reply named (RevisionKey: the
    // account's revision that holds a merged upload), -1 when none did, and
    // the server's time it gave with it (ServerTimeKey), -1 when none.
    std::int64_t ProgressRevision() const { return FProgressRevision; }
    std::int64_t ProgressServerTime() const { return FProgressServerTime; }

    bool DoCmdActive();
    // APassword in clear text: its digest is sent (an empty password as an
    // empty value).
    virtual bool DoCmdLogin(const QString& AUserName, const QString& APassword);
    // APassword is a digest, sent unchanged.
    virtual bool DoCmdLoginMD5(const QString& AUserName, const QString& APassword);
    // AFetched (0 or more): the revision the device holds of the account
    // (FetchedKey), which tells an account put back from an older copy.
    bool DoCmdDataStatus(const QString& ADeviceTag, bool& ADataStatus, std::int64_t AFetched = -1);
    bool DoCmdEditPassword(const QString& APassword, const QString& ANewPassword);

    // The digest of a cloud password: MD5 of its GB18030 bytes, 32
    // upper-case hexadecimal digits.
    static QString MD5String(const QString& AValue);
    // The text of a reply's error number; a refused login over its name's
    // failures tells the minutes to wait that the reply gives.
    static QString ReplyErrorText(std::uint32_t ACode, const TIncomingDataParser& AReply, bool AEnglish);

    // Makes sure the connection lives: "Active" on a live connection, else
    // a new connection to the remembered host (and, for ReConnectAndLogin,
    // the last successful login repeated).
    bool ReConnect();
    bool ReConnectAndLogin();

protected:
    // The shape of every command: clear, "Request", the lines, send, read,
    // check "Code"; then AReadValues reads what the reply must carry.
    template <typename TLines, typename TRead>
    bool Run(TLines ALines, TRead AReadValues);
    bool CheckResponseCode();
    // "Progress", shared by both synchronisation roles.
    bool Progress(int& AProgress);
    void DataPacketRefused(std::uint32_t ACode) override;

    QString FErrorString;
    QString FErrorText;
    bool FErrorStringEn = true;
    QString FUserName, FPassword, FUserID;
    std::uint32_t FErrorCode = 0;
    std::int64_t FProgressRevision = -1;
    std::int64_t FProgressServerTime = -1;

private:
    bool Login(const QString& AUserName, const QString& ASentPassword);
    enum class TLoginKind { None, Plain, MD5 };
    TLoginKind FLoginKind = TLoginKind::None;
};

class TClientUserRegisterSocket : public TClientBaseSocket {
public:
    TClientUserRegisterSocket();
    bool DoCmdCheckUserName(const QString& AUserName);
    bool DoCmdRegister(const QString& AUserName, const QString& APassword);
};

// What a server answered about an earlier upload (UploadIDKey): nothing (a
// server of before), or whether it was merged.
enum class TUploadAnswer { Unknown, NotMerged, Merged };

// What a "Download" reply tells beside the file's size (ProtocolDefine.h):
// Replace (the file holds every row, and the keys of the removals the
// device missed whose rows the server dropped), Restored (the account went
// back to an older copy that lacks what the device holds) and Revision (what
// the device tells as fetched in its next session, -1 when not told).
struct TDownloadAnswer {
    bool Replace = false;
    bool Restored = false;
    std::int64_t Revision = -1;
    // The server's clock when it read Revision (ServerTimeKey), -1 when not
    // told.
    std::int64_t ServerTime = -1;
};

class TClientSyncDownloadSocket : public TClientBaseSocket {
public:
    TClientSyncDownloadSocket();
    // The revision the device fetched up to at its last "Completed"
    // (FetchedKey), sent by DoCmdSession from now on; -1 sends 0 (it holds
    // none, and reads the keys of a replacing download's removals).
    void SetFetched(std::int64_t ARevision) { FFetched = ARevision; }
    // The server's time of that revision (FetchedAtKey), sent when 0 or
    // more.
    void SetFetchedAt(std::int64_t ATime) { FFetchedAt = ATime; }
    // AUploadID: an earlier upload of the device to ask about (none when
    // empty), sent under AUploadTag (empty: ADeviceTag); AUploaded receives
    // the answer.
    bool DoCmdSession(const QString& ASessionID, const QString& ADeviceTag, QString& ANewSessionID, bool AFullSync,
                      const QString& AUploadID = {}, TUploadAnswer* AUploaded = nullptr,
                      const QString& AUploadTag = {});
    bool DoCmdProgress(int& AProgress);
    // AReplace, when given, receives the reply's "Replace": true when the
    // change file holds every row of the account and the device's copy is
    // to end up as that (the server no longer holds a row the device may
    // still have); a reply without it says false.
    bool DoCmdDownload(std::int64_t APosition, std::int64_t& AFileSize, bool* AReplace = nullptr);
    bool DoCmdDownload(std::int64_t APosition, std::int64_t& AFileSize, TDownloadAnswer& AAnswer);
    bool DoCmdCompleted();
private:
    std::int64_t FFetched = -1;
    std::int64_t FFetchedAt = -1;
};

class TClientSyncUploadSocket : public TClientBaseSocket {
public:
    TClientSyncUploadSocket();
    bool DoCmdSession(const QString& ASessionID, const QString& ADeviceTag, QString& ANewSessionID, bool& AFullSync);
    bool DoCmdUpload(std::int64_t& APosition);
    // Sends one piece (at most 32,768 bytes); reads no reply.
    bool DoCmdData(const char* ABuffer, int ACount);
    // AUploadID names the upload (none when empty); ABasedOn (0 or more):
    // the revision the copy holds every other device's change up to
    // (BasedOnKey).
    bool DoCmdEof(std::int64_t AFileSize, const QString& AUploadID = {}, std::int64_t ABasedOn = -1);
    bool DoCmdProgress(int& AProgress);
};
