/*
 * Defines the protocol error records with their English words and pairs each with a Chinese text.
 * Two private tables hold the addresses of the same 20 records in the same order: AllTexts backs
 * Texts(), and ChineseTexts is what SetChineseTexts() passes on. A new error therefore needs a
 * header line, a definition and a row in each table.
 */
#include "core/texts/LanguageCtr_Protocol.h"

namespace LanguageCtr_Protocol {

// The first string repeats the identifier, so a rename has to change both. The extern line in the
// header gives the const record external linkage; without it the record would be visible in this
// file only.
const TResStringRec sdxProtocolUnknowCommand{"sdxProtocolUnknowCommand", "Unknow Command"};
const TResStringRec sdxProtocolPacketLengthError{"sdxProtocolPacketLengthError", "Packet Length Error"};
const TResStringRec sdxProtocolPacketFormatError{"sdxProtocolPacketFormatError", "Packet Format Error"};
const TResStringRec sdxProtocolUnknowError{"sdxProtocolUnknowError", "Unknow Error"};
const TResStringRec sdxProtocolCommandKeyLost{"sdxProtocolCommandKeyLost", "Command Key Lost"};
const TResStringRec sdxProtocolCommandParameterError{"sdxProtocolCommandParameterError", "Command Parameter Error"};
// One text covers an unknown user and a wrong password, in Chinese too, so it does not tell the
// user which of them failed.
const TResStringRec sdxProtocolUserOrPasswordError{"sdxProtocolUserOrPasswordError", "User or Password error"};
const TResStringRec sdxProtocolNotLogin{"sdxProtocolNotLogin", "Not Login"};
const TResStringRec sdxProtocolUserHavedExist{"sdxProtocolUserHavedExist", "User already exists"};
const TResStringRec sdxProtocolOldPasswordError{"sdxProtocolOldPasswordError", "Old Password Error"};
const TResStringRec sdxProtocolConnectError{"sdxProtocolConnectError", "Connect to the server anomalies, please check your network or try again later"};
const TResStringRec sdxProtocolSvrBusy{"sdxProtocolSvrBusy", "Server is busy, please try again later"};
const TResStringRec sdxProtocolUserCancel{"sdxProtocolUserCancel", "The operation was canceled"};
// The caller has to fill %s: with 30 it reads "The server did not answer within 30 seconds". The
// Chinese text has the same single placeholder.
const TResStringRec sdxProtocolTimeOut{"sdxProtocolTimeOut", "The server did not answer within %s seconds"};
const TResStringRec sdxProtocolConnectionClosed{"sdxProtocolConnectionClosed", "The server closed the connection"};
const TResStringRec sdxProtocolConnectRefused{"sdxProtocolConnectRefused", "The server refused the connection"};
const TResStringRec sdxProtocolHostNotFound{"sdxProtocolHostNotFound", "The server was not found"};
const TResStringRec sdxProtocolNotConnected{"sdxProtocolNotConnected", "Not connected to the server"};
const TResStringRec sdxProtocolInvalidPort{"sdxProtocolInvalidPort", "The server's port %s is not valid"};
const TResStringRec sdxProtocolDataDamaged{"sdxProtocolDataDamaged", "The data sent by the server is damaged"};

namespace {

// Holds addresses, not copies, so an entry is the very record that callers name.
const TResStringRec* const AllTexts[] = {
    &sdxProtocolUnknowCommand,
    &sdxProtocolPacketLengthError,
    &sdxProtocolPacketFormatError,
    &sdxProtocolUnknowError,
    &sdxProtocolCommandKeyLost,
    &sdxProtocolCommandParameterError,
    &sdxProtocolUserOrPasswordError,
    &sdxProtocolNotLogin,
    &sdxProtocolUserHavedExist,
    &sdxProtocolOldPasswordError,
    &sdxProtocolConnectError,
    &sdxProtocolSvrBusy,
    &sdxProtocolUserCancel,
    &sdxProtocolTimeOut,
    &sdxProtocolConnectionClosed,
    &sdxProtocolConnectRefused,
    &sdxProtocolHostNotFound,
    &sdxProtocolNotConnected,
    &sdxProtocolInvalidPort,
    &sdxProtocolDataDamaged,
};

// Each row carries its own record, so a text is matched by address and not by its row number.
const TChineseText ChineseTexts[] = {
    {&sdxProtocolUnknowCommand, "未知命令"},
    {&sdxProtocolPacketLengthError, "协议长度错误"},
    {&sdxProtocolPacketFormatError, "协议格式错误"},
    {&sdxProtocolUnknowError, "未知错误"},
    {&sdxProtocolCommandKeyLost, "丢失协议关键字"},
    {&sdxProtocolCommandParameterError, "协议数值错误"},
    {&sdxProtocolUserOrPasswordError, "用户不存在或密码错误"},
    {&sdxProtocolNotLogin, "没有登录"},
    {&sdxProtocolUserHavedExist, "用户已经存在"},
    {&sdxProtocolOldPasswordError, "旧密码错误"},
    {&sdxProtocolConnectError, "连接服务器异常，请检查您的网络是否正常或稍后再试"},
    {&sdxProtocolSvrBusy, "服务器忙，请稍后再试"},
    {&sdxProtocolUserCancel, "用户取消操作"},
    {&sdxProtocolTimeOut, "服务器在%s秒内没有响应"},
    {&sdxProtocolConnectionClosed, "服务器断开了连接"},
    {&sdxProtocolConnectRefused, "服务器拒绝了连接"},
    {&sdxProtocolHostNotFound, "找不到服务器"},
    {&sdxProtocolNotConnected, "没有连接到服务器"},
    {&sdxProtocolInvalidPort, "服务器端口%s无效"},
    {&sdxProtocolDataDamaged, "服务器发来的数据已损坏"},
};

} // namespace

std::span<const TResStringRec* const> Texts()
{
    // The span takes its length, 20, from the array and stays valid after the return because the
    // array is static.
    return AllTexts;
}

void SetChineseTexts()
{
    // A record without a row in the table gets no Chinese text from this call.
    EnterChineseTexts(ChineseTexts);
}

} // namespace LanguageCtr_Protocol
