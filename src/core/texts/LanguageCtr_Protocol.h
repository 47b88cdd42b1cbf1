#pragma once
// Error texts of the cloud protocol and of its connections: what a failed
// connection, a time-out or a broken packet shows (sync/SocketBasic.h). The
// error numbers of a reply have texts of their own (sync/ProtocolDefine.h,
// chosen by the option Language).
#include "core/texts/ResString.h"

#include <span>

namespace LanguageCtr_Protocol {

extern const TResStringRec sdxProtocolUnknowCommand;
extern const TResStringRec sdxProtocolPacketLengthError;
extern const TResStringRec sdxProtocolPacketFormatError;
extern const TResStringRec sdxProtocolUnknowError;
extern const TResStringRec sdxProtocolCommandKeyLost;
extern const TResStringRec sdxProtocolCommandParameterError;
extern const TResStringRec sdxProtocolUserOrPasswordError;
extern const TResStringRec sdxProtocolNotLogin;
extern const TResStringRec sdxProtocolUserHavedExist;
extern const TResStringRec sdxProtocolOldPasswordError;
extern const TResStringRec sdxProtocolConnectError;
extern const TResStringRec sdxProtocolSvrBusy;
extern const TResStringRec sdxProtocolUserCancel;
extern const TResStringRec sdxProtocolTimeOut;
extern const TResStringRec sdxProtocolConnectionClosed;
extern const TResStringRec sdxProtocolConnectRefused;
extern const TResStringRec sdxProtocolHostNotFound;
extern const TResStringRec sdxProtocolNotConnected;
extern const TResStringRec sdxProtocolInvalidPort;
extern const TResStringRec sdxProtocolDataDamaged;

// Every text of the group that is entered in the repository, in declaration order.
std::span<const TResStringRec* const> Texts();
// Enters the Chinese text of every text of the group, in declaration order.
void SetChineseTexts();

} // namespace LanguageCtr_Protocol
