#pragma once
// Error texts of the cloud protocol. Nothing reads them: the cloud connection
// has error texts of its own (chosen by the option Language).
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

// Every text of the group that is entered in the repository, in declaration order.
std::span<const TResStringRec* const> Texts();
// Enters the Chinese text of every text of the group, in declaration order.
void SetChineseTexts();

} // namespace LanguageCtr_Protocol
