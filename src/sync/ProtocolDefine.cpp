/*
 * Turns protocol error numbers into English or Chinese text from one constant table. The public
 * functions go through ErrorCodeText, which looks the number up with Find and builds a text from
 * the number itself when there is no row. TooManyLoginFailuresText joins that path only when it
 * has no waiting time to tell; otherwise it builds its own sentence. Nothing here changes after
 * start-up, so calls need no order and share no mutable state.
 */
#include "sync/ProtocolDefine.h"

namespace {

// One row pairs a number with both of its texts. The pointers refer to string literals, so a row
// owns nothing and stays valid for the whole run.
struct TErrorText {
    int Code;
    const char* English;
    const char* Chinese;
};

// Row order carries no meaning as long as each Code appears once; with a duplicate, the first row
// would win. The texts must be UTF-8 bytes in the built program, because ErrorCodeText decodes
// them with fromUtf8.
const TErrorText ErrorTexts[] = {
    {ProtocolError::NotExistsCommand, "Not Exists Command", "命令不存在"},
    {ProtocolError::PacketLengthError, "Packet Length Error", "包长度错误"},
    {ProtocolError::PacketFormatError, "Packet Format Error", "包格式错误"},
    {ProtocolError::UnknowError, "Unknow Error", "未知错误"},
    {ProtocolError::CommandNoCompleted, "Command No Completed", "命令不完整"},
    {ProtocolError::ParameterError, "Parameter Error", "参数错误"},
    {ProtocolError::UserNotExistsOrPasswordError, "User Not Exists Or Password Error", "用户不存在或密码错误"},
    {ProtocolError::NotLogin, "Not Login", "没有登录"},
    {ProtocolError::UserHaveExists, "User Have Exists", "用户已存在"},
    {ProtocolError::RegistrationClosed, "The Server Does Not Accept New Users", "服务器不接受新用户注册"},
    {ProtocolError::AccountLimitReached, "The Server Holds As Many Users As It May", "服务器的用户数已满，不能再注册"},
    {ProtocolError::RegistrationTooFrequent, "Too Many Registrations, Please Try Again Later", "注册太频繁，请稍后再试"},
    // Without the seconds to wait: the login keeps no place, and no time
    // can be told.
    {ProtocolError::TooManyLoginFailures,
     "Too Many Login Attempts For This Account From Elsewhere: This Login Was Not Checked, And When It Can Be Is Not "
     "Known Yet. Please Try Again Later; Logins From A Network Used In The Last 30 Days Are Checked First",
     "此帐户在别处的登录尝试过多，本次登录未被检查，暂时无法告知何时可以再试；请稍后再试，从近30天登录过的网络登录会优先检查"},
    {ProtocolError::RedirectFailure, "Redirect Failure, Must Manual Check Server Options",
     "重定向服务器失败，需要人工检查服务器配置"},
    {ProtocolError::CompanyDataBaseNotExists, "Company DataBase Not Exists, Must Manual Check Server Options",
     "企业数据库不存在，需要人工检查服务器配置"},
    {ProtocolError::MustFirstUpload, "Must First Upload", "上传数据之前需要先调用上传命令"},
    {ProtocolError::ServerNotExists, "Server Not Exists", "服务器不存在"},
    {ProtocolError::ServerConnectFailure, "Server Connect Failure", "服务器连接失败"},
    {ProtocolError::DNSFailure, "DNS Failure, Need To Modify The Server Configuration", "服务器DNS解析失败，需要确认服务器配置"},
    {ProtocolError::DirectoryNotExists, "Directory Not Exists", "目录不存在"},
    {ProtocolError::CreateDirectoryError, "Create Directory Error", "创建目录失败"},
    {ProtocolError::DeleteDirectoryError, "Delete Directory Error", "删除目录失败"},
    {ProtocolError::FileNotExists, "File Not Exists", "文件不存在"},
    {ProtocolError::FileInUseing, "File In Useing", "文件正在使用中"},
    {ProtocolError::NotOpenFile, "Not Open File", "没有打开文件"},
    {ProtocolError::DeleteFileFailure, "Delete File Failure", "删除文件失败"},
    {ProtocolError::FileSizeError, "File Size Error", "文件大小错误"},
    {ProtocolError::ServerOutOfSpace, "The Server Is Out Of Space", "服务器的存储空间已满，请稍后再同步"},
    {ProtocolError::RowWithoutKey, "The Upload Holds A Row Without Its Key: The Server Stored Nothing Of It",
     "上传的数据中有缺少主键的记录，服务器未保存本次上传的任何数据"},
    {ProtocolError::ChangedMeanwhile, "Another device has just changed records of this upload; synchronise again",
     "其他设备刚刚修改了要上传的记录，请重新同步"},
    {ProtocolError::ApplicationServerStatusSizeError, "TApplicationServerStatus Size Error",
     "TApplicationServerStatus版本不一致"},
};

// The parameter is 64 bits wide and row.Code is widened for the comparison, so a large number is
// not cut down to a known one: 4294967297 (2^32 + 1) finds nothing instead of matching 1.
const TErrorText* Find(std::int64_t code)
{
    for (const TErrorText& row : ErrorTexts)
        if (row.Code == code)
            return &row;
    return nullptr;
}

} // namespace

QString ErrorCodeText(std::int64_t ACode, bool AEnglish)
{
    if (const TErrorText* row = Find(ACode))
        return QString::fromUtf8(AEnglish ? row->English : row->Chinese);
    // The number is written in decimal: 12, which has no row, gives "Error Code: 12" or "错误码: 12".
    return (AEnglish ? QStringLiteral("Error Code: ") : QStringLiteral("错误码: ")) + QString::number(ACode);
}

void ErrorCodeToText(int ACode, QString& AText)
{
    AText = ErrorCodeText(ACode, true);
}

void ErrorCodeToChineseText(int ACode, QString& AText)
{
    AText = ErrorCodeText(ACode, false);
}

QString TooManyLoginFailuresText(std::int64_t ARetrySeconds, bool AEnglish)
{
    // Without this branch, 0 seconds would give (0 + 59) / 60 = 0 and the text would promise a
    // wait of 0 minutes.
    if (ARetrySeconds <= 0)
        return ErrorCodeText(ProtocolError::TooManyLoginFailures, AEnglish);
    // Adding 59 before the integer division rounds up: 1 and 60 seconds give 1 minute, 61 gives
    // 120 / 60 = 2. The user is thus never told a shorter wait than ARetrySeconds.
    const std::int64_t minutes = (ARetrySeconds + 59) / 60;
    return AEnglish ? QStringLiteral("Too Many Failed Logins, Please Try Again In %1 Minutes").arg(minutes)
                    : QStringLiteral("登录失败次数过多，请%1分钟后再试").arg(minutes);
}
