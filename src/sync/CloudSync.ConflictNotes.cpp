/*
 * Turns the conflicts recorded in the synchronised databases into notes a user can read: the
 * record, the field, the value held here now and the other value. Read goes through Databases()
 * and, for each conflict, lets RecordText name the row, FieldCaption the column and ValueText both
 * values, by the kind the Columns table assigns. Keys become record names through the connections
 * function, which may give null for a database; such a database is passed over. Table and column
 * names arrive as stored text, so Synchronised and Declared match them against known ones before
 * they enter a statement. The statements built here only read.
 */
#include "sync/CloudSync.ConflictNotes.h"

#include "core/Common.PublicFunc.h"
#include "core/DataMgr.DataDefine.h"
#include "core/DisplayFormat.h"
#include "core/SQLite.Base.h"
#include "core/recovery/RepairReport.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "platform/SqlCipher.h"
#include "sync/CloudSync.Conflicts.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace CloudSyncConflictNotes {

namespace {

using Platform::TSqlDatabase;
using Platform::TSqlStatement;

// How a column's values read.
enum class TShown {
    // Shown as stored, or as empty when blank. It is also the kind of a column that Columns does
    // not list.
    Text,
    Html,        // a rich-text body: its text
    Date,        // stored seconds; none at or before 1970 (a time of day of a template reads as one)
    EarlyDate,   // stored seconds of a date that may lie before 1970 (contacts)
    Flag,        // 是 / 否
    Minutes,     // 分 / 小时 / 天
    Percent,
    GTDType,
    TaskStatus,
    DreamStatus,
    Quadrant,
    ProjectType,
    RemindType,  // also the repetition of a recurring template
    Star,
    Sex,
    WeekDay,     // 1..7: Monday..Sunday
    Reference,   // a key of another record
    Parent,      // a key of a record of the same table; none: the top level
    // Only the size of the content is told, here and for Binary.
    Picture,
    Binary,
    DeleteFlag,
    Number,
};

// The strings are literals of the source: captions hold Chinese text and must be read with
// fromUtf8, while table and column names are plain ASCII and are compared as Latin-1.
struct TColumnInfo {
    const char* Table; // "*": any table
    const char* Column;
    const char* Caption;
    TShown Shown;
};

// Columns every synchronised table may have, then those of one table.
// The captions are those of the lists and editors that show the column.
const TColumnInfo Columns[] = {
    {"*", "Subject", "主题", TShown::Text},
    {"*", "Remark", "备注", TShown::Text},
    {"*", "ParentID", "上级", TShown::Parent},
    {"*", "OrderIndex", "顺序", TShown::Number},
    {"*", "DeleteFlag", "删除状态", TShown::DeleteFlag},
    {"*", "CreateDT", "创建时间", TShown::Date},
    {"*", "UpdateDT", "修改时间", TShown::Date},
    {"*", "Tag", "标签", TShown::Text},
    {"*", "TaskID", "任务", TShown::Reference},
    {"*", "ContactID", "联系人", TShown::Reference},
    {"*", "ForeignID", "所属记录", TShown::Reference},
    {"*", "FileName", "文件名", TShown::Text},
    {"*", "FileBlob", "内容", TShown::Binary},
    {"*", "Status", "状态", TShown::TaskStatus},
    {"*", "Context", "情景", TShown::Text},
    {"*", "Energy", "精力", TShown::Text},
    {"*", "Quadrant", "轻重缓急", TShown::Quadrant},
    {"*", "CompletedPercent", "完成率", TShown::Percent},
    // The rules of reminders and recurring templates.
    {"*", "Day_DayInterval", "每隔几天", TShown::Number},
    {"*", "Week_WeekInterval", "每隔几周", TShown::Number},
    {"*", "Week_Monday", "星期一", TShown::Flag},
    {"*", "Week_Tuesday", "星期二", TShown::Flag},
    {"*", "Week_Wednesday", "星期三", TShown::Flag},
    {"*", "Week_Thursday", "星期四", TShown::Flag},
    {"*", "Week_Friday", "星期五", TShown::Flag},
    {"*", "Week_Saturday", "星期六", TShown::Flag},
    {"*", "Week_Sunday", "星期天", TShown::Flag},
    {"*", "Month_MonthInterval", "每隔几个月", TShown::Number},
    {"*", "Month_MonthCirType", "每月重复的方式", TShown::Number},
    {"*", "Month_Day", "每月的第几天", TShown::Number},
    {"*", "Month_DayLunar", "每月按农历", TShown::Flag},
    {"*", "Month_WeekNum", "每月的第几周", TShown::Number},
    {"*", "Month_WeekDay", "每月的星期几", TShown::WeekDay},
    {"*", "Year_MonthCirType", "每年重复的方式", TShown::Number},
    {"*", "Year_Month", "每年的月份", TShown::Number},
    {"*", "Year_Day", "每年的日子", TShown::Number},
    {"*", "Year_MonthDayLunar", "每年按农历", TShown::Flag},
    {"*", "Year_WeekNum", "每年的第几周", TShown::Number},
    {"*", "Year_WeekDay", "每年的星期几", TShown::WeekDay},

    {"Task", "GTDType", "类型", TShown::GTDType},
    {"Task", "ProjectType", "项目类型", TShown::ProjectType},
    {"Task", "Flagging", "旗标", TShown::Flag},
    {"Task", "EstimatedTime", "时长", TShown::Minutes},
    {"Task", "StartDT", "开始时间", TShown::Date},
    {"Task", "ScheduleDT", "预计完成时间", TShown::Date},
    {"Task", "EndDT", "完成时间", TShown::Date},
    {"Task", "RemindCheck", "提醒", TShown::Flag},
    {"Task", "RemindDT", "提醒时间", TShown::Date},
    {"Task", "InMoney", "收入", TShown::Number},
    {"Task", "OutMoney", "支出", TShown::Number},
    {"Task", "ContactName", "联系人", TShown::Text},
    {"Task", "RemindID", "提醒", TShown::Reference},
    {"Task", "PreRemindMinute", "提前提醒", TShown::Minutes},
    {"Task", "ConnectContactID", "联系人", TShown::Reference},

    {"TaskSummary", "SummaryText", "总结", TShown::Html},
    {"TaskContact", "RoleSubject", "角色", TShown::Text},

    {"TaskCirculate", "CirculateType", "重复方式", TShown::RemindType},
    {"TaskCirculate", "CirculateStartDate", "开始日期", TShown::Date},
    {"TaskCirculate", "CirculateEndDate", "结束日期", TShown::Date},
    {"TaskCirculate", "LastCirculateDate", "上次生成的日期", TShown::Date},
    {"TaskCirculate", "CirculateGTDType", "生成的类型", TShown::GTDType},
    {"TaskCirculate", "Week_CreateMonday", "本周星期一已生成", TShown::Flag},
    {"TaskCirculate", "Week_CreateTuesday", "本周星期二已生成", TShown::Flag},
    {"TaskCirculate", "Week_CreateWednesday", "本周星期三已生成", TShown::Flag},
    {"TaskCirculate", "Week_CreateThursday", "本周星期四已生成", TShown::Flag},
    {"TaskCirculate", "Week_CreateFriday", "本周星期五已生成", TShown::Flag},
    {"TaskCirculate", "Week_CreateSaturday", "本周星期六已生成", TShown::Flag},
    {"TaskCirculate", "Week_CreateSunday", "本周星期天已生成", TShown::Flag},

    {"Remind", "RemindType", "提醒方式", TShown::RemindType},
    {"Remind", "RemindWithStart", "软件启动时提醒", TShown::Flag},
    {"Remind", "RemindHour", "提醒的钟点", TShown::Number},
    {"Remind", "RemindMinute", "提醒的分钟", TShown::Number},
    {"Remind", "RemindCount", "提醒次数", TShown::Number},
    {"Remind", "RemindInterval", "提醒间隔", TShown::Number},
    {"Remind", "IsForm", "弹出提醒窗口", TShown::Flag},
    {"Remind", "IsMusic", "播放声音", TShown::Flag},
    {"Remind", "MusicFile", "声音文件", TShown::Text},
    {"Remind", "Time_RemindDT", "提醒时间", TShown::Date},
    {"Remind", "Time_RemindDTLunar", "按农历", TShown::Flag},
    {"Remind", "RemindStartDate", "开始日期", TShown::Date},
    {"Remind", "RemindEndDate", "结束日期", TShown::Date},
    {"Remind", "ForeignID", "所属任务", TShown::Reference},
    {"Remind", "ForeignType", "提醒的种类", TShown::Number},

    {"Dream", "Picture", "图片", TShown::Picture},
    {"Dream", "PictureFile", "图片文件", TShown::Text},
    {"Dream", "Status", "状态", TShown::DreamStatus},

    {"ContactMain", "FirstName", "名", TShown::Text},
    {"ContactMain", "LastName", "姓", TShown::Text},
    {"ContactMain", "FullName", "姓名", TShown::Text},
    {"ContactMain", "Company", "公司", TShown::Text},
    {"ContactMain", "Department", "部门", TShown::Text},
    {"ContactMain", "JobTitle", "职务", TShown::Text},
    {"ContactMain", "Star", "星级", TShown::Star},
    {"ContactMain", "DisplayName", "显示为", TShown::Text},
    {"ContactMain", "Birthday", "生日", TShown::EarlyDate},
    {"ContactMain", "BirthdayLunar", "农历生日", TShown::Flag},
    {"ContactMain", "BirthdayRemind", "生日提醒", TShown::Flag},
    {"ContactMain", "PreDaysBirthdayRemind", "生日提前提醒天数", TShown::Number},

    {"ContactPhone", "MobilePhone", "手机", TShown::Text},
    {"ContactPhone", "CompanyPhone", "公司电话", TShown::Text},
    {"ContactPhone", "BusinessPhone", "商务电话", TShown::Text},
    {"ContactPhone", "BusinessPhone2", "商务电话2", TShown::Text},
    {"ContactPhone", "HomePhone", "住宅电话", TShown::Text},
    {"ContactPhone", "HomePhone2", "住宅电话2", TShown::Text},
    {"ContactPhone", "MainPhone", "备用电话", TShown::Text},
    {"ContactPhone", "OtherPhone", "其它电话", TShown::Text},
    {"ContactPhone", "CompanyFax", "公司传真", TShown::Text},
    {"ContactPhone", "HomeFax", "住宅传真", TShown::Text},
    {"ContactPhone", "OtherFax", "其它传真", TShown::Text},
    {"ContactPhone", "CompanyEmail", "公司邮件", TShown::Text},
    {"ContactPhone", "PersonEmail", "个人邮件", TShown::Text},
    {"ContactPhone", "OtherEmail", "其它邮件", TShown::Text},
    {"ContactPhone", "AssistantName", "助理", TShown::Text},
    {"ContactPhone", "AssistantPhone", "助理电话", TShown::Text},

    {"ContactInternet", "WEBSite", "网站", TShown::Text},
    {"ContactInternet", "InternetName", "网名", TShown::Text},
    {"ContactInternet", "IM1Name", "即时通讯1", TShown::Text},
    {"ContactInternet", "IM1Value", "QQ", TShown::Text},
    {"ContactInternet", "IM2Name", "即时通讯2", TShown::Text},
    {"ContactInternet", "IM2Value", "微信", TShown::Text},
    {"ContactInternet", "IM3Name", "即时通讯3", TShown::Text},
    {"ContactInternet", "IM3Value", "Skype", TShown::Text},

    {"ContactCompany", "CompanyWEB", "公司网站", TShown::Text},
    {"ContactCompany", "CompanyKind", "公司类型", TShown::Text},
    {"ContactCompany", "CompanyIndustry", "所属行业", TShown::Text},
    {"ContactCompany", "CompanyBusiness", "经营范围", TShown::Text},
    {"ContactCompany", "CompanyBankName", "开户银行", TShown::Text},
    {"ContactCompany", "CompanyBankNumber", "银行帐号", TShown::Text},
    {"ContactCompany", "CompanyScotNumber", "税号", TShown::Text},

    {"ContactAddress", "HomeCountry", "住宅国家", TShown::Text},
    {"ContactAddress", "HomeProvince", "住宅省份", TShown::Text},
    {"ContactAddress", "HomeCity", "住宅城市", TShown::Text},
    {"ContactAddress", "HomeCounty", "住宅区县", TShown::Text},
    {"ContactAddress", "HomeAddress", "住宅地址", TShown::Text},
    {"ContactAddress", "HomeZipCode", "住宅邮编", TShown::Text},
    {"ContactAddress", "CompanyCountry", "公司国家", TShown::Text},
    {"ContactAddress", "CompanyProvince", "公司省份", TShown::Text},
    {"ContactAddress", "CompanyCity", "公司城市", TShown::Text},
    {"ContactAddress", "CompanyCounty", "公司区县", TShown::Text},
    {"ContactAddress", "CompanyAddress", "公司地址", TShown::Text},
    {"ContactAddress", "CompanyZipCode", "公司邮编", TShown::Text},

    {"ContactAuxiliary", "Sex", "性别", TShown::Sex},
    {"ContactAuxiliary", "ShengXiao", "生肖", TShown::Text},
    {"ContactAuxiliary", "GraduateSchool", "毕业学校", TShown::Text},
    {"ContactAuxiliary", "Speciality", "专业", TShown::Text},
    {"ContactAuxiliary", "Folk", "民族", TShown::Text},
    {"ContactAuxiliary", "BloodType", "血型", TShown::Text},
    {"ContactAuxiliary", "Degree", "学位", TShown::Text},
    {"ContactAuxiliary", "StrongSuit", "特长", TShown::Text},
    {"ContactAuxiliary", "NickName", "昵称", TShown::Text},
    {"ContactAuxiliary", "NativePlace", "籍贯", TShown::Text},
    {"ContactAuxiliary", "Constellation", "星座", TShown::Text},
    {"ContactAuxiliary", "TechnicalPost", "职称", TShown::Text},
    {"ContactAuxiliary", "InterestLove", "爱好", TShown::Text},
    {"ContactAuxiliary", "RememberContent", "纪要", TShown::Text},
    {"ContactAuxiliary", "RememberDate", "纪念日", TShown::EarlyDate},
    {"ContactAuxiliary", "CertificateName", "证件类型", TShown::Text},
    {"ContactAuxiliary", "CertificateNumber", "证件号码", TShown::Text},

    {"ContactRemark", "RemarkText", "备注", TShown::Html},
    {"ContactImage", "ImageFileName", "照片文件", TShown::Text},
    {"ContactImage", "ImageFileBlob", "照片", TShown::Picture},
    {"ContactCategory", "Subject", "名称", TShown::Text},
    {"ContactCategory", "ParentID", "上级类别", TShown::Parent},
    {"ContactCategoryLink", "ContactCategoryID", "人脉类别", TShown::Reference},

    {"Diary", "DiaryDT", "日期", TShown::Date},
    {"Diary", "RemarkText", "正文", TShown::Html},
    {"Diary", "Encrypt", "加密", TShown::Flag},
    {"Knowledge", "RemarkText", "正文", TShown::Html},
    {"Knowledge", "ImageIndex", "图标", TShown::Number},
    {"Knowledge", "DocType", "文档类型", TShown::Number},
    {"Knowledge", "Encrypte", "加密", TShown::Flag},

    {"Attachment", "AttachmentLink", "只保存链接", TShown::Flag},
    {"Attachment", "ForeignType", "所属记录的种类", TShown::Number},
    {"HTMLAttachment", "FileBlob", "图片", TShown::Picture},
    {"HTMLAttachment", "ForeignType", "所属记录的种类", TShown::Number},

    {"TaskConfig", "ConfigType", "列表", TShown::Number},
    {"TaskConfig", "ConfigValue", "内容", TShown::Text},
    {"ContactConfig", "ConfigType", "列表", TShown::Number},
    {"ContactConfig", "ConfigValue", "内容", TShown::Text},
};

// An entry of the table itself beats the "*" entry of the same column, wherever the two stand:
// Status is a DreamStatus in Dream and a TaskStatus in Task. The column matches in any case, the
// table only as spelled. Null when neither exists.
const TColumnInfo* ColumnInfoOf(const QString& table, const QString& column)
{
    const TColumnInfo* general = nullptr;
    for (const TColumnInfo& c : Columns) {
        if (column.compare(QLatin1String(c.Column), Qt::CaseInsensitive) != 0)
            continue;
        if (table == QLatin1String(c.Table))
            return &c;
        // Remembered, not returned, because the table's own entry may still follow further down.
        if (!general && qstrcmp(c.Table, "*") == 0)
            general = &c;
    }
    return general;
}

// The column as the table declares it (any case), or empty: names read
// from a note never go into a statement as they stand.
QString Declared(TSqlDatabase& db, const QString& table, const QString& column)
{
    TSqlStatement info(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (info.Step())
        if (info.ColumnText(1).compare(column, Qt::CaseInsensitive) == 0)
            return info.ColumnText(1);
    return {};
}

// Turns the exception for an unknown table into null, so that a note about such a table can still
// be shown with what it holds itself. The address is passed on, which relies on CloudSyncTable
// returning a reference that outlives this call.
const TCloudSyncTable* Synchronised(const QString& table)
{
    try {
        return &CloudSyncTable(table);
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

// The rowid of the row whose own key is key; 0 for none.
qint64 RowId(TSqlDatabase& db, const TCloudSyncTable& t, const QString& key)
{
    // SQLite can take a double-quoted name it does not know for a string literal. Without this
    // test a missing key column might not fail but compare its own name with the key.
    if (Declared(db, t.Table, t.RowKeyColumn).isEmpty())
        return 0;
    // The key is bound as text; where the column is declared INTEGER, SQLite's affinity turns "12"
    // into 12 for the comparison.
    TSqlStatement st(db, QStringLiteral("SELECT rowid FROM \"%1\" WHERE \"%2\" = ?").arg(t.Table, t.RowKeyColumn));
    st.BindText(1, key);
    // 0 can serve as "none" because SQLite numbers rows from 1 unless a rowid is given explicitly.
    // RowValue relies on the same convention.
    return st.Step() ? st.ColumnInt64(0) : 0;
}

// One value of the row, as stored; invalid for none.
QVariant RowValue(TSqlDatabase& db, const TCloudSyncTable& t, qint64 rowId, const QString& column, bool* found = nullptr)
{
    const QString declared = Declared(db, t.Table, column);
    if (found)
        *found = false;
    if (declared.isEmpty() || rowId == 0)
        return {};
    TSqlStatement st(db, QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE rowid = ?").arg(declared, t.Table));
    st.BindInt64(1, rowId);
    if (!st.Step())
        return {};
    // Set only after a row was read. A stored NULL and a missing row or column both come back as a
    // null variant, and this flag is what tells them apart.
    if (found)
        *found = true;
    return st.ColumnValue(0);
}

// Stands for NULL, blank text and dates that count as none, so that neither side of a note is ever
// left without words.
QString Empty()
{
    return QStringLiteral("（空）");
}

QString YesNo(bool value)
{
    return value ? QStringLiteral("是") : QStringLiteral("否");
}

// Goes by how the value was stored, not by the kind of its column, so a blob in a text column is
// recognised too.
bool IsBlob(const QVariant& value)
{
    return value.typeId() == QMetaType::QByteArray;
}

// The size of binary content, so that two of them can be told apart.
QString BytesText(qsizetype bytes)
{
    // Each limit belongs to the larger unit: 1023 stays in bytes, 1024 reads "1.0 KB" and 1536
    // reads "1.5 KB".
    if (bytes < 1024)
        return QStringLiteral("%1字节").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

QString PictureText(qsizetype bytes)
{
    return QStringLiteral("图片（%1）").arg(BytesText(bytes));
}

QString BinaryText(qsizetype bytes)
{
    return QStringLiteral("（二进制内容，%1）").arg(BytesText(bytes));
}

// The text of a rich-text body: its tags gone, its entities read, its
// blanks one space.
QString HtmlText(QString html)
{
    // Removes these elements together with their content, up to the end tag of the same name. It
    // has to run before the tags go, or style rules and scripts would remain as text.
    static const QRegularExpression hidden(QStringLiteral("<(head|style|script)\\b.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    // Ends of blocks and line breaks become a blank, so that "<p>a</p><p>b</p>" reads "a b" and
    // not "ab".
    static const QRegularExpression breaks(QStringLiteral("<(br|/p|/div|/li|/tr|/h\\d)\\b[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Six digits are enough for the highest code point in hexadecimal, 10FFFF. A longer reference
    // does not match and stays in the text as written.
    static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9a-fA-F]{1,6});"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    html.remove(hidden);
    html.replace(breaks, QStringLiteral(" "));
    html.remove(tags);
    QString text;
    text.reserve(html.size());
    // The end of the part already copied. Each round copies the text between two references, then
    // adds the character; the rest after the last one follows below the loop.
    qsizetype at = 0;
    for (auto it = numeric.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        text += QStringView(html).mid(at, m.capturedStart() - at);
        bool ok = false;
        // The x decides the base: "&#20013;" and "&#x4E2D;" both give 中. Hexadecimal digits
        // without the x make the conversion fail.
        const uint code = m.captured(2).toUInt(&ok, m.captured(1).isEmpty() ? 10 : 16);
        // Zero, surrogate halves and numbers beyond Unicode are no characters. Such a reference
        // disappears from the text, since the position moves past it either way.
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
            text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        at = m.capturedEnd();
    }
    text += QStringView(html).mid(at);
    // Named entities are read after the tags are gone, so a written "&lt;b&gt;" survives as "<b>".
    // The ampersand comes last: "&amp;lt;" must end as "&lt;", and an earlier replacement would
    // turn it into "<".
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    // Collapsed at the very end, because the replacements above add blanks of their own.
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

// Stored seconds as a date (with its time where it has one).
QString DateText(const QVariant& value, bool early)
{
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    // Text that is no number is shown as it is stored instead of being lost.
    if (!ok)
        return value.toString();
    const QDateTime at = SecondsToDateTime(seconds);
    if (!at.isValid())
        return Empty();
    // A time of day kept on the empty date (a template's).
    if (at.date() == QDate(1899, 12, 30))
        return DisplayFormat::TimeText(at.time());
    // Must follow the test for the empty date: that day lies before 1970 as well, and a template's
    // time of day would read as empty here. With early set, a birthday in 1965, whose seconds are
    // negative, passes on to be shown.
    if (seconds <= 0 && !early)
        return Empty();
    return DisplayFormat::DateOrDateTimeText(at);
}

// The record a key names in one of the tables; empty where none holds it.
QString Referenced(const TConnections& connections, const QStringList& tables, const QString& key)
{
    // The tables are tried in the given order and the first to yield a name wins. A table that is
    // not synchronised or whose database cannot be had is passed over, and a row without a name
    // does not end the search.
    for (const QString& table : tables) {
        const TCloudSyncTable* t = Synchronised(table);
        TSqlDatabase* db = t ? connections(t->Database) : nullptr;
        if (!db)
            continue;
        if (const qint64 rowId = RowId(*db, *t, key)) {
            const QString name = Repair::RecordNow(*db, t->Table, rowId);
            if (!name.isEmpty())
                return name;
        }
    }
    return {};
}

// The tables a key column refers to.
QStringList ReferencedTables(const QString& table, const QString& column)
{
    // Each column of kind Reference or Parent needs a branch here. For one without it the list is
    // empty, Referenced finds nothing, and ValueText says the record is not on this machine.
    if (column == QLatin1String("ParentID"))
        return {table};
    if (column == QLatin1String("TaskID"))
        return {QStringLiteral("Task")};
    if (column == QLatin1String("ContactID") || column == QLatin1String("ConnectContactID"))
        return {QStringLiteral("ContactMain")};
    if (column == QLatin1String("ContactCategoryID"))
        return {QStringLiteral("ContactCategory")};
    if (column == QLatin1String("RemindID"))
        return {QStringLiteral("Remind")};
    // The column alone does not say which table its key belongs to, and ForeignType is not
    // consulted, so the four possible owners are searched in turn.
    if (column == QLatin1String("ForeignID"))
        return {QStringLiteral("Task"), QStringLiteral("ContactMain"), QStringLiteral("Knowledge"),
                QStringLiteral("Diary")};
    return {};
}

// The kind of record a table's rows are, as the windows name it.
QString KindText(const QString& table)
{
    // Kinds known to the repair report come first, so both use the same words. The names below
    // serve tables that it does not name, and the last return any other, which keeps the result
    // from being empty.
    if (const TResStringRec* kind = Repair::RecordKind(table))
        return LoadResString(*kind);
    if (table == QLatin1String("TaskTemplate"))
        return QStringLiteral("新任务的默认值");
    if (table == QLatin1String("TaskConfig"))
        return QStringLiteral("时间选项的列表");
    if (table == QLatin1String("ContactConfig"))
        return QStringLiteral("人脉选项的列表");
    if (table == QLatin1String("ContactDisplay"))
        return QStringLiteral("联系人字段的名称");
    if (table == QLatin1String("ContactMK66Caption"))
        return QStringLiteral("联系人扩展字段的名称");
    return QStringLiteral("记录");
}

// An entry of a pick list of the options: its list and its value.
QString ConfigEntryText(TSqlDatabase& db, const TCloudSyncTable& t, qint64 rowId)
{
    const QVariant type = RowValue(db, t, rowId, QStringLiteral("ConfigType"));
    const QString value = RowValue(db, t, rowId, QStringLiteral("ConfigValue")).toString();
    QString list;
    // A missing or non-numeric type becomes 0, which names no list. The codes mean different
    // things in the two tables: 3 is 精力 in TaskConfig but 联系人标签 in ContactConfig, hence the choice
    // by table first.
    const int code = type.toInt();
    if (t.Table == QLatin1String("TaskConfig"))
        list = code == 1 ? QStringLiteral("情景") : code == 2 ? QStringLiteral("标签") : code == 3 ? QStringLiteral("精力") : QString();
    else
        list = code == 3   ? QStringLiteral("联系人标签")
               : code == 4 ? QStringLiteral("人脉圈")
               : code == 5 ? QStringLiteral("联系人角色")
                           : QString();
    // An entry of an unknown list is introduced by the kind of its table instead.
    if (list.isEmpty())
        list = KindText(t.Table);
    // Trimming only decides whether the value counts as empty; otherwise it is shown with its
    // blanks.
    return FormatResString(LanguageCtr_DataMgr::sdxRepairRecord, {list, value.trimmed().isEmpty() ? Empty() : value});
}

// The contact fields whose caption the contact options set (the row of
// ContactDisplay), with the options' default caption of each.
struct TDisplayColumn {
    const char* Column;
    // A pointer to the resource, so the text is loaded when a caption is asked for and not when
    // this table is built.
    const TResStringRec* Default;
};
// CarPhone, RadioPhone, Telex, PagerNumber and User1 to User6 have no entry in Columns. For them
// the default given here is the last caption ContactFieldCaption can fall back on.
const TDisplayColumn DisplayColumns[] = {
    {"PersonEmail", &LanguageCtr_Form::sdxFormPersonEmail},     {"CompanyEmail", &LanguageCtr_Form::sdxFormCompanyEmail},
    {"OtherEmail", &LanguageCtr_Form::sdxFormOtherEmail},       {"BusinessPhone", &LanguageCtr_Form::sdxFormBusinessPhone},
    {"BusinessPhone2", &LanguageCtr_Form::sdxFormBusinessPhone2}, {"CompanyFax", &LanguageCtr_Form::sdxFormCompanyFax},
    {"CarPhone", &LanguageCtr_Form::sdxFormCarPhone},           {"CompanyPhone", &LanguageCtr_Form::sdxFormCompanyPhone},
    {"HomePhone", &LanguageCtr_Form::sdxFormHomePhone},         {"HomePhone2", &LanguageCtr_Form::sdxFormHomePhone2},
    {"HomeFax", &LanguageCtr_Form::sdxFormHomeFax},             {"MobilePhone", &LanguageCtr_Form::sdxFormMobilePhone},
    {"OtherPhone", &LanguageCtr_Form::sdxFormOtherPhone},       {"OtherFax", &LanguageCtr_Form::sdxFormOtherFax},
    {"MainPhone", &LanguageCtr_Form::sdxFormMainPhone},         {"RadioPhone", &LanguageCtr_Form::sdxFormRadioPhone},
    {"Telex", &LanguageCtr_Form::sdxFormTelex},                 {"PagerNumber", &LanguageCtr_Form::sdxFormPagerNumber},
    {"User1", &LanguageCtr_Form::sdxFormUser1},                 {"User2", &LanguageCtr_Form::sdxFormUser2},
    {"User3", &LanguageCtr_Form::sdxFormUser3},                 {"User4", &LanguageCtr_Form::sdxFormUser4},
    {"User5", &LanguageCtr_Form::sdxFormUser5},                 {"User6", &LanguageCtr_Form::sdxFormUser6},
};

// Null also tells callers that the contact options have no say over the column. The name must
// match in case, unlike in ColumnInfoOf.
const TDisplayColumn* DisplayColumn(const QString& column)
{
    for (const TDisplayColumn& c : DisplayColumns)
        if (column == QLatin1String(c.Column))
            return &c;
    return nullptr;
}

// The number of a field of ContactMK66 and of its caption row ("MK7": 7);
// 0 for another column.
int MKNumber(const QString& column)
{
    // Stays false when the prefix is missing, so such a column gives 0. "MK" alone, "MK0" and
    // "MK67" give 0 as well.
    bool ok = false;
    const int number = column.startsWith(QLatin1String("MK")) ? column.mid(2).toInt(&ok) : 0;
    return ok && number >= 1 && number <= 66 ? number : 0;
}

// The resource holds the default titles one per line, so field 7 is entry 6. If it has fewer
// lines, value() gives an empty string instead of reading past the end. The number must be at
// least 1.
QString MKDefault(int number)
{
    return LoadResString(LanguageCtr_Form::sdxFormMk66DefaultTitle).split(QStringLiteral("\r\n")).value(number - 1);
}

// The caption the contact options give a contact field, read from the
// first row of their caption table (as the options read it); empty where
// they give none.
QString OptionCaption(TSqlDatabase* config, const QString& captionTable, const QString& column)
{
    // Without the options' database the caller falls back on a default caption.
    if (!config)
        return {};
    try {
        // Looked up before the query, because SQLite may read an unknown double-quoted name as a
        // string; the column's own name would then come back as if it were the user's caption.
        const QString declared = Declared(*config, captionTable, column);
        if (declared.isEmpty())
            return {};
        TSqlStatement st(*config, QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY rowid LIMIT 1").arg(declared, captionTable));
        if (st.Step())
            return st.ColumnText(0).trimmed();
    } catch (const Platform::TSqlError&) {
        // The default caption, then.
    }
    return {};
}

// The caption of a contact field the options name; empty for another.
QString ContactFieldCaption(const QString& table, const QString& column, TSqlDatabase* config)
{
    // ContactMK66 keeps its captions in a table of its own, under the same column names as the
    // fields. The other two tables share the single row of ContactDisplay.
    if (table == QLatin1String("ContactMK66")) {
        const int number = MKNumber(column);
        if (number == 0)
            return {};
        const QString own = OptionCaption(config, QStringLiteral("ContactMK66Caption"), column);
        return own.isEmpty() ? MKDefault(number) : own;
    }
    if (table != QLatin1String("ContactPhone") && table != QLatin1String("ContactUser"))
        return {};
    const TDisplayColumn* display = DisplayColumn(column);
    // AssistantName, for example, belongs to ContactPhone but is not named by the options. The
    // empty result sends FieldCaption on to its entry in Columns.
    if (!display)
        return {};
    const QString own = OptionCaption(config, QStringLiteral("ContactDisplay"), column);
    if (!own.isEmpty())
        return own;
    // As the contact list shows a field the options leave unnamed.
    if (const TColumnInfo* c = ColumnInfoOf(table, column))
        return QString::fromUtf8(c->Caption);
    // Reached by fields that have neither a caption in the options nor an entry in Columns, such
    // as CarPhone.
    return LoadResString(*display->Default);
}

} // namespace

// Both Read and Count go through this list. Its order also settles how notes of the same time are
// arranged, because Read sorts them stably. The list is built on the first call and lives on, so
// the reference stays valid.
const QList<TCloudSyncDatabase>& Databases()
{
    static const QList<TCloudSyncDatabase> databases{TCloudSyncDatabase::CloudTask, TCloudSyncDatabase::CloudKnowledge,
                                                     TCloudSyncDatabase::CloudAttachment, TCloudSyncDatabase::Config};
    return databases;
}

// Goes from the most specific source to the least: the user's own caption, the caption tables, the
// Columns table, and finally the column's name. A named column thus gets a non-empty caption
// whatever the note contains.
QString FieldCaption(const QString& table, const QString& column, TSqlDatabase* config)
{
    if (const QString own = ContactFieldCaption(table, column, config); !own.isEmpty())
        return own;
    // The caption rows of the contact options: the field each names.
    if (table == QLatin1String("ContactDisplay"))
        if (const TDisplayColumn* display = DisplayColumn(column))
            return QStringLiteral("“%1”的名称").arg(LoadResString(*display->Default));
    // In this table the value in conflict is itself a caption. The field is therefore identified
    // by its default title, which does not change with what the user enters.
    if (table == QLatin1String("ContactMK66Caption"))
        if (const int number = MKNumber(column))
            return QStringLiteral("“%1”的名称").arg(MKDefault(number));
    if (const TColumnInfo* c = ColumnInfoOf(table, column))
        return QString::fromUtf8(c->Caption);
    // A column nobody has described still appears, under its technical name.
    return column;
}

// The order of the tests matters. DeleteFlag and Parent give NULL a meaning of their own and go
// first, then NULL in general, then blobs, so that the switch deals only with present values that
// are not blobs. The connections are needed only for kinds that name another record.
QString ValueText(const TConnections& connections, const QString& table, const QString& column, const QVariant& value)
{
    const TColumnInfo* info = ColumnInfoOf(table, column);
    TShown shown = info ? info->Shown : TShown::Text;
    // In these two tables any blob is taken for a picture, whatever Columns says of the column; a
    // value of another type keeps its kind.
    if (table == QLatin1String("ContactImage") || table == QLatin1String("Dream"))
        if (IsBlob(value))
            shown = TShown::Picture;
    // Ahead of the test for NULL, because a flag that was not set means the record is not deleted,
    // not that the value is empty.
    if (shown == TShown::DeleteFlag) {
        const qint64 flag = value.isNull() ? 0 : value.toLongLong();
        return flag == 2 ? QStringLiteral("已删除") : flag == 1 ? QStringLiteral("在回收站") : QStringLiteral("未删除");
    }
    // No parent means the top level, so NULL and empty text must be caught before they would read
    // as empty or be looked up as a key.
    if (shown == TShown::Parent && (value.isNull() || value.toString().isEmpty()))
        return QStringLiteral("（顶层）");
    if (!value.isValid() || value.isNull())
        return Empty();
    // Decided by the stored type, so a blob in a date or number column is told by its size too and
    // does not reach the conversions below.
    if (IsBlob(value)) {
        const qsizetype bytes = value.toByteArray().size();
        return shown == TShown::Picture ? PictureText(bytes) : BinaryText(bytes);
    }
    // Worked out once for the kinds that are codes or flags. Text that is no number gives 0; kinds
    // that show text, dates or keys do not use it.
    const int number = value.toInt();
    switch (shown) {
    case TShown::Html: return HtmlText(value.toString()).isEmpty() ? Empty() : HtmlText(value.toString());
    case TShown::Date: return DateText(value, false);
    case TShown::EarlyDate: return DateText(value, true);
    case TShown::Flag: return YesNo(number != 0);
    case TShown::Minutes: {
        const QString words = TPublicFunc::GetEstimatedTimeDisplay(number);
        // A duration without words reads as empty instead of leaving a gap in the note.
        return words.isEmpty() ? Empty() : words;
    }
    case TShown::Percent: return QStringLiteral("%1%").arg(number);
    case TShown::GTDType: {
        // The type for recurring collection gets its words here; the others come from the language
        // tables.
        const QString word = number == gtdInboxCirculate ? QStringLiteral("重复的收集")
                                                         : TLanguageCtrDataDefine::GetGTDTypeStr(TGTDType(number));
        // An unknown code is shown as its number, which keeps two different unknown values
        // distinguishable. Star does the same, while Quadrant, ProjectType and RemindType read as
        // empty.
        return word.isEmpty() ? QString::number(number) : word;
    }
    case TShown::TaskStatus: return TLanguageCtrDataDefine::GetStatusStr(TProjectTaskStatus(number));
    case TShown::DreamStatus: return TLanguageCtrDataDefine::GetDreamStatusStr(number);
    case TShown::Quadrant: {
        const QString word = TLanguageCtrDataDefine::GetQuadrantStr(TQuadrant(number));
        return word.isEmpty() ? Empty() : word;
    }
    case TShown::ProjectType: {
        const QString word = TLanguageCtrDataDefine::GetProjectTypeStr(TProjectType(number));
        return word.isEmpty() ? Empty() : word;
    }
    case TShown::RemindType: {
        const QString word = TLanguageCtrDataDefine::GetRemindTypeStr(TRemindType(number));
        return word.isEmpty() ? Empty() : word;
    }
    case TShown::Star: {
        const QString word = TLanguageCtrDataDefine::GetStarTypeStr(TStarType(number));
        return word.isEmpty() ? QString::number(number) : word;
    }
    case TShown::Sex:
        // Any code but 1 and 2 counts as not given.
        return number == 1   ? LoadResString(LanguageCtr_Public::sdxFormDefaultMan)
               : number == 2 ? LoadResString(LanguageCtr_Public::sdxFormDefaultWoman)
                             : Empty();
    case TShown::WeekDay: {
        static const TResStringRec* const days[] = {&LanguageCtr_Form::sdxFormMon,  &LanguageCtr_Form::sdxFormTues,
                                                    &LanguageCtr_Form::sdxFormWed,  &LanguageCtr_Form::sdxFormThurs,
                                                    &LanguageCtr_Form::sdxFormFriday, &LanguageCtr_Form::sdxFormSat,
                                                    &LanguageCtr_Form::sdxFormSun};
        // Monday is stored as 1 and stands at index 0, so 7 gives Sunday. A number outside 1 to 7
        // must not reach the array and is shown as it is.
        return number >= 1 && number <= 7 ? LoadResString(*days[number - 1]) : QString::number(number);
    }
    case TShown::Reference:
    case TShown::Parent: {
        const QString key = value.toString();
        // A Parent column refers to its own table, so the table's name is passed along with the
        // column's.
        const QString name = Referenced(connections, ReferencedTables(table, column), key);
        if (!name.isEmpty())
            return name;
        // Also the answer when the key's database is unavailable or the record found has no name.
        // The raw key is not shown.
        return QStringLiteral("（本机没有的记录）");
    }
    // Blobs were answered above. Content stored as text gets here, and its length in UTF-8 bytes
    // is told.
    case TShown::Picture: return PictureText(value.toByteArray().size());
    case TShown::Binary: return BinaryText(value.toByteArray().size());
    case TShown::Number:
        // 15 significant digits hide the rounding of binary fractions: a stored
        // 0.30000000000000004 reads 0.3. Integers are shown exactly as stored.
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    case TShown::Text:
    // Answered before the switch; listed so that the switch covers every kind.
    case TShown::DeleteFlag:
        break;
    }
    const QString text = value.toString();
    return text.trimmed().isEmpty() ? Empty() : text;
}

// The database must be the one that holds the table. The answers go from precise to vague: the
// entry of an option list, the record's name, its kind with a note that it has no subject, and the
// kind alone.
QString RecordText(TSqlDatabase& db, const QString& table, const QString& rowKey)
{
    const TCloudSyncTable* t = Synchronised(table);
    const qint64 rowId = t ? RowId(db, *t, rowKey) : 0;
    // An unknown table ends here as well as a deleted row, so t is not null in the lines that
    // follow.
    if (rowId == 0)
        return QStringLiteral("%1（本机已没有这条记录）").arg(KindText(table));
    if (t->Table == QLatin1String("TaskConfig") || t->Table == QLatin1String("ContactConfig"))
        return ConfigEntryText(db, *t, rowId);
    const QString name = Repair::RecordNow(db, t->Table, rowId);
    if (!name.isEmpty())
        return name;
    // Only tables whose rows are records of their own kind for the repair report get the words for
    // a missing subject; for the others the kind has to do.
    if (Repair::RecordKind(t->Table))
        return FormatResString(LanguageCtr_DataMgr::sdxRepairRecord,
                               {KindText(t->Table), LoadResString(LanguageCtr_Form::sdxFormRecycleNoSubject)});
    return KindText(t->Table);
}

QString WhenText(qint64 seconds)
{
    return DisplayFormat::DateTimeText(SecondsToDateTime(seconds));
}

// The length counts UTF-16 units and leaves out the ellipsis, so a shortened text can be one
// longer than chars: "abcdefg" with 5 gives "abcde…".
QString Shortened(const QString& text, int chars)
{
    QString line = text;
    // The pair goes first; replaced singly, one Windows line end would leave two blanks.
    line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (line.size() <= chars)
        return line;
    // Never between the halves of a character outside the basic plane.
    qsizetype cut = chars;
    // With 3 units allowed and "ab" followed by an emoji, the third unit is only half of it. The
    // cut moves back to 2 and the result is "ab…".
    if (cut > 0 && line.at(cut - 1).isHighSurrogate())
        --cut;
    return line.left(cut) + QStringLiteral("…");
}

QList<TNote> Read(const TConnections& connections)
{
    QList<TNote> notes;
    // May be null. The captions then come from the defaults and the notes are still complete.
    TSqlDatabase* config = connections(TCloudSyncDatabase::Config);
    for (const TCloudSyncDatabase database : Databases()) {
        TSqlDatabase* db = connections(database);
        if (!db)
            continue;
        // The raw table, column, key and time are kept in the note beside the texts made from
        // them, so a note can be traced back to its conflict.
        for (const CloudSyncConflicts::TConflict& c : CloudSyncConflicts::List(*db)) {
            TNote n;
            n.Database = database;
            n.Id = c.Id;
            n.Table = c.Table;
            n.Column = c.Column;
            n.RowKey = c.RowKey;
            n.At = c.At;
            n.Record = RecordText(*db, c.Table, c.RowKey);
            n.Field = FieldCaption(c.Table, c.Column, config);
            // What the row holds now: the value kept, or what the user
            // made of it since.
            QVariant here = c.Kept;
            if (const TCloudSyncTable* t = Synchronised(c.Table)) {
                bool found = false;
                const QVariant now = RowValue(*db, *t, RowId(*db, *t, c.RowKey), c.Column, &found);
                // Asks the flag and not the value: a field emptied since the conflict is NULL now
                // and must replace the kept value. When the row or column is gone, the kept value
                // stays.
                if (found)
                    here = now;
            }
            // Both sides go through the same conversion for the same column, so a difference in
            // wording comes from the values and not from how they are shown.
            n.Here = ValueText(connections, c.Table, c.Column, here);
            n.Other = ValueText(connections, c.Table, c.Column, c.Other);
            n.When = WhenText(c.At);
            notes << n;
        }
    }
    // Newest first. Notes of the same second keep the order of the databases and of the list each
    // one returned.
    std::stable_sort(notes.begin(), notes.end(), [](const TNote& a, const TNote& b) { return a.At > b.At; });
    return notes;
}

// Passes over absent databases just as Read does, but looks up no names or values, which makes it
// the cheaper call when only the number is wanted.
int Count(const TConnections& connections)
{
    int count = 0;
    for (const TCloudSyncDatabase database : Databases())
        if (TSqlDatabase* db = connections(database))
            count += CloudSyncConflicts::Count(*db);
    return count;
}

} // namespace CloudSyncConflictNotes
