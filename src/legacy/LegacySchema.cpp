/*
 * Tells which tables and columns of the old databases are imported and what kind of value each
 * column holds. The constant list Listed gives a table's columns as one string;
 * LegacyImportedTables splits these strings at its first call and asks LegacyColumnKind for the
 * kind of each name. The kind follows from the column name alone, so a name has the same kind in
 * every table that goes this way. One table has no string, and its columns are generated in code.
 * LegacyColumnIsMemo is a separate test by name that building the list does not use.
 */
#include "legacy/LegacySchema.h"

#include <QSet>

namespace {

// One table of an old database file. The pointers refer to string literals, so nothing here owns
// or frees memory.
struct TListed {
    const char* File;
    const char* Name;
    // Names are separated by exactly a comma and one space, since the string is split on that
    // pair. Adjacent literals join without a separator, so a piece that is followed by another
    // must end with ", ": "Standard, " and "Achieve" give two names, while "Standard" and
    // "Achieve" would give the single name "StandardAchieve". Null means that LegacyImportedTables
    // generates the columns.
    const char* Columns;
};

// The column lists of the importers' statements.
const TListed Listed[] = {
    {"GTD.mdb", "Project", "ProjectID, ProjectName, BeginDT, IntendDT, EndDT, LevelIndex, Status, CompletePercent, Aim, Analyse, Standard, "
                           "Achieve, Act, LinkmanID, LinkmanName, ImageIndex, OrderIndex, ProjectType, CreateDT, UpdateDT, DrawImage, "
                           "Content, FormatContent, Summary, FormatSummary"},
    {"GTD.mdb", "NotePaper", "NotePaperID, Title, Content, FormatContent, CollectDate, OrderIndex, AutoCirle, LinkmanID, LinkmanName, "
                             "DeleteFlag, BeginDT, EndDT, ProjectID, Energy, Environment, DegreeLevel, LabelTag, AutoType, TimeBegin, "
                             "TimeEnd, CreateDT, UpdateDT, ACType"},
    {"GTD.mdb", "ACDay", "NotePaperID, DayInv, LastDate, CreateDT, UpdateDT"},
    {"GTD.mdb", "ACWeek", "NotePaperID, WeekInv, Mon, Tues, Wed, Thurs, Friday, Sat, Sun, LastDate, CreateMon, CreateTues, CreateWed, "
                          "CreateThurs, CreateFriday, CreateSat, CreateSun, CreateDT, UpdateDT"},
    {"GTD.mdb", "ACMonth", "NotePaperID, MonthInv, IsDay, Days, WeekNo, WeekDay, LastDay, LastDate, CreateDT, UpdateDT"},
    {"GTD.mdb", "ACYear", "NotePaperID, IsDay, Months, Days, IsCnDate, WeekNo, WeekDay, LastDay, LastDate, CreateDT, UpdateDT"},
    {"GTD.mdb", "Await", "AwaitID, ProjectID, BeginDT, EndDT, Environment, Energy, DegreeLevel, LabelTag, Title, Content, FormatContent, "
                         "LinkmanID, LinkmanName, RemindType, RemindID, DeleteFlag, CreateDT, UpdateDT"},
    {"GTD.mdb", "Task", "TaskID, ProjectID, BeginDT, IntendDT, EndDT, Status, CompletePercent, Environment, Energy, DegreeLevel, LabelTag, "
                        "Title, Content, FormatContent, LinkmanID, LinkmanName, IsConsign, RemindType, RemindID, DeleteFlag, ParentID, "
                        "CreateDT, UpdateDT, TimeRemind, RemindDT, HaveChildren, Summary, FormatSummary"},
    {"GTD.mdb", "Calendar", "CalendarID, ProjectID, BeginDT, IntendDT, EndDT, Status, CompletePercent, Environment, Energy, DegreeLevel, "
                            "LabelTag, Title, Content, FormatContent, LinkmanID, LinkmanName, RemindType, RemindID, DeleteFlag, ParentID, "
                            "RecurrenceIndex, RecurrenceInfo, EventType, CreateDT, UpdateDT, Options, PreInterval, PreIntervalType, "
                            "PreTimeRemind, TimeRemind, RemindDT, Summary, FormatSummary"},
    {"GTD.mdb", "Notandum", "NotandumID, ProjectID, Title, Content, FormatContent, LinkmanID, LinkmanName, RemindType, RemindID, DeleteFlag, "
                            "CreateDT, UpdateDT"},
    {"GTD.mdb", "TimeRemind", "RemindID, StartDate, IsCnDate, RemindInterval, RemindCount, Title, Content, IsFrm, IsMusic, MP3FileName, "
                              "IsEmail, GTDType, GTDID, CreateDT, UpdateDT"},
    {"GTD.mdb", "DayRemind", "RemindID, RemindWithWindow, StartHour, StartMinute, RemindInterval, RemindCount, BeginDT, EndDT, Title, "
                             "Content, IsFrm, IsMusic, MP3FileName, IsEmail, GtdType, GtdID, CreateDT, UpdateDT"},
    {"GTD.mdb", "WeekRemind", "RemindID, Mon, Tues, Wed, Thurs, Friday, Sat, Sun, RemindWithWindow, StartHour, StartMinute, RemindInterval, "
                              "RemindCount, BeginDT, EndDT, Title, Content, IsFrm, IsMusic, MP3FileName, IsEmail, GtdType, GtdID, "
                              "CreateDT, UpdateDT"},
    {"GTD.mdb", "MonthRemind", "RemindID, StartDay, PreDays, IsCnDate, RemindWithWindow, StartHour, StartMinute, RemindInterval, RemindCount, "
                               "BeginDT, EndDT, Title, Content, IsFrm, IsMusic, MP3FileName, IsEmail, GtdType, GtdID, CreateDT, UpdateDT"},
    {"GTD.mdb", "YearRemind", "RemindID, StartMonth, StartDay, PreDays, IsCnDate, RemindWithWindow, StartHour, StartMinute, RemindInterval, "
                              "RemindCount, BeginDT, EndDT, Title, Content, IsFrm, IsMusic, MP3FileName, IsEmail, GtdType, GtdID, "
                              "CreateDT, UpdateDT"},
    {"GTD.mdb", "Diary", "DiaryID, DiaryDT, Title, Content, FormatContent, Encrypt, CreateDT, UpdateDT"},
    {"GTD.mdb", "LinkmanType", "TypeID, TypeName, LevelIndex, ImageIndex, OrderIndex, CreateDT, UpdateDT"},
    {"GTD.mdb", "Linkman",
     "LinkmanID, TypeID, TypeName, Name, DisplayName, Sex, NativePlace, StrongSuit, InterestLove, Birthday, IsCnBirthday, BirthdayRemind, "
     "ImportDay, NickName, Constellation, ShengXiao, Folk, BloodType, HomeProvince, HomeCity, HomeCounty, HomePostCode, HomeAddress, "
     "InternetName, QQ, Skype, MSN, Politics, TechnicalPost, Degree, Speciality, GraduateSchool, CertificateName, CertificateNumber, "
     "PersonWeb, RememberContent, Content, FormatContent, PictureExt, Picture, CompanyName, DepartName, HeadShip, CompanyKind, "
     "CompanyIndustry, CompanyOperation, CompanyBankName, CompanyBankNumber, CompanyScotNumber, CompanyProvince, CompanyCity, "
     "CompanyCounty, CompanyPostCode, CompanyAddress, CompanyWeb, LinkmanCircleID, LinkmanCircleName, RemindType, RemindID, DeleteFlag, "
     "PagerNumber, AssistantName, Star, LabelTag, NextConnectDT, UpdateDT, CreateDT, AssistantPhone, BusinessPhone2, CompanyFax, "
     "CarPhone, CompanyPhone, HomePhone, HomePhone2, HomeFax, MobilePhone, OtherPhone, OtherFax, MainPhone, RadioPhone, Telex, "
     "PersonEmail, CompanyEmail, OtherEmail, BusinessPhone, HomeCountry, CompanyCountry, User1, User2, User3, User4, BirthdayRemindDay, "
     "User5, User6"},
    {"GTD.mdb", "Mk66", nullptr},
    {"GTD.mdb", "ConnectList", "ConnectID, LinkmanID, ConnectDT, ConnectType, Content, FormatContent, RemindType, RemindID, ImportLevel, "
                               "CreateDT, UpdateDT"},
    {"GTD.mdb", "UserInfo", "OrderIndex"},
    {"Knowledge.mdb", "Knowledge", "KnowledgeID, ParentID, Title, ImageIndex, OrderIndex, Content, FormatContent, DocType, IsPutup, Encrypt, "
                                   "CreateDT, UpdateDT"},
    {"Attach.mdb", "Attach", "AttachID, ForeignID, FileName, FileFormat, AttachLink, CreateDT, UpdateDT"},
};

// Ignores case, so it can take the name as the caller wrote it: "BeginDT" and "begindt" both end
// in "DT".
bool EndsWith(const QString& AName, const char* ASuffix)
{
    return AName.endsWith(QLatin1String(ASuffix), Qt::CaseInsensitive);
}

} // namespace

// Matches the whole name in any case of letters. "Content" and "RememberContent" are memos because
// each has its own entry; "FormatContent" is not one. LegacyColumnKind returns Text for every name
// in this set, so the kind alone cannot tell a memo from other text.
bool LegacyColumnIsMemo(const QString& AColumn)
{
    // Entries must be in upper case, because the name asked for is converted with toUpper before
    // the lookup; a mixed-case entry would never match.
    static const QSet<QString> memos = {QStringLiteral("CONTENT"), QStringLiteral("SUMMARY"), QStringLiteral("REMEMBERCONTENT"),
                                        QStringLiteral("AIM"), QStringLiteral("ANALYSE"), QStringLiteral("STANDARD"),
                                        QStringLiteral("ACHIEVE"), QStringLiteral("ACT"), QStringLiteral("RECURRENCEINFO"),
                                        QStringLiteral("MKVALUE")};
    return memos.contains(AColumn.toUpper());
}

// Tries flags, numbers, dates and binaries in turn and returns Text for whatever is left. An
// unknown name raises no error, so a new column that is not text must be entered in a set or fit
// one of the patterns. Example: "LinkmanID" is in no set, does not end in DT and does not begin
// with FORMAT, so it is Text.
TLegacyKind LegacyColumnKind(const QString& AColumn)
{
    // Whole names are matched, so similar names can differ in kind: "BirthdayRemind" is Boolean,
    // "BirthdayRemindDay" is Integer and "Birthday" is DateTime. Likewise "LastDay" is a flag,
    // while "WeekDay" and "StartDay" are numbers.
    static const QSet<QString> flags = {
        QStringLiteral("DELETEFLAG"), QStringLiteral("ISCONSIGN"), QStringLiteral("TIMEREMIND"), QStringLiteral("HAVECHILDREN"),
        QStringLiteral("PRETIMEREMIND"), QStringLiteral("AUTOCIRLE"), QStringLiteral("ISCNDATE"), QStringLiteral("ISDAY"),
        QStringLiteral("ISFRM"), QStringLiteral("ISMUSIC"), QStringLiteral("ISEMAIL"), QStringLiteral("ENCRYPT"),
        QStringLiteral("ISCNBIRTHDAY"), QStringLiteral("BIRTHDAYREMIND"), QStringLiteral("REMINDWITHWINDOW"),
        QStringLiteral("LASTDAY"), QStringLiteral("MON"), QStringLiteral("TUES"), QStringLiteral("WED"), QStringLiteral("THURS"),
        QStringLiteral("FRIDAY"), QStringLiteral("SAT"), QStringLiteral("SUN"), QStringLiteral("CREATEMON"),
        QStringLiteral("CREATETUES"), QStringLiteral("CREATEWED"), QStringLiteral("CREATETHURS"), QStringLiteral("CREATEFRIDAY"),
        QStringLiteral("CREATESAT"), QStringLiteral("CREATESUN")};
    // "IsPutup" stands here and not among the flags, so the prefix "Is" decides nothing.
    // "ImageIndex" and "OrderIndex" are numbers by their entries, not by their ending:
    // "LevelIndex" has no entry and comes out as Text.
    static const QSet<QString> numbers = {
        QStringLiteral("STATUS"), QStringLiteral("COMPLETEPERCENT"), QStringLiteral("DEGREELEVEL"), QStringLiteral("IMAGEINDEX"),
        QStringLiteral("ORDERINDEX"), QStringLiteral("PROJECTTYPE"), QStringLiteral("REMINDTYPE"), QStringLiteral("OPTIONS"),
        QStringLiteral("PREINTERVAL"), QStringLiteral("PREINTERVALTYPE"), QStringLiteral("ACTYPE"), QStringLiteral("AUTOTYPE"),
        QStringLiteral("DAYINV"), QStringLiteral("WEEKINV"), QStringLiteral("MONTHINV"), QStringLiteral("DAYS"), QStringLiteral("MONTHS"),
        QStringLiteral("WEEKNO"), QStringLiteral("WEEKDAY"), QStringLiteral("STARTHOUR"), QStringLiteral("STARTMINUTE"),
        QStringLiteral("REMINDINTERVAL"), QStringLiteral("REMINDCOUNT"), QStringLiteral("STARTDAY"), QStringLiteral("STARTMONTH"),
        QStringLiteral("PREDAYS"), QStringLiteral("GTDTYPE"), QStringLiteral("DOCTYPE"), QStringLiteral("ISPUTUP"), QStringLiteral("IMPORTLEVEL"),
        QStringLiteral("CONNECTTYPE"), QStringLiteral("EVENTTYPE"), QStringLiteral("RECURRENCEINDEX"), QStringLiteral("STAR"),
        QStringLiteral("BIRTHDAYREMINDDAY"), QStringLiteral("SEX")};
    // Only date columns whose names do not end in DT need an entry; "CreateDT" or "RemindDT" are
    // caught by the suffix test below.
    static const QSet<QString> dates = {QStringLiteral("COLLECTDATE"), QStringLiteral("LASTDATE"), QStringLiteral("STARTDATE"),
                                        QStringLiteral("TIMEBEGIN"), QStringLiteral("TIMEEND"), QStringLiteral("BIRTHDAY"),
                                        QStringLiteral("IMPORTDAY")};
    const QString upper = AColumn.toUpper();
    // The first match wins. No column in Listed meets two of these tests, so their order does not
    // affect the present list. It would for a name that begins with Format and ends in DT: the
    // suffix is tested first, which makes it a DateTime.
    if (flags.contains(upper))
        return TLegacyKind::Boolean;
    if (numbers.contains(upper))
        return TLegacyKind::Integer;
    if (dates.contains(upper) || EndsWith(AColumn, "DT"))
        return TLegacyKind::DateTime;
    // The prefix catches "FormatContent" and "FormatSummary". "FileFormat" has that word at its
    // end, so it is compared by itself. "Picture" is compared as a whole, which leaves
    // "PictureExt" as Text.
    if (upper.startsWith(QStringLiteral("FORMAT")) || upper == QStringLiteral("DRAWIMAGE") || upper == QStringLiteral("PICTURE") ||
        upper == QStringLiteral("FILEFORMAT"))
        return TLegacyKind::Binary;
    return TLegacyKind::Text;
}

// Returns the same vector at each call, with the tables in the order of Listed. The caller gets a
// reference to a static object and must not keep using it during the program's static destruction.
const std::vector<TLegacySchemaTable>& LegacyImportedTables()
{
    // The lambda runs once, at the first call; other threads that call meanwhile wait until the
    // vector is complete.
    static const std::vector<TLegacySchemaTable> tables = [] {
        std::vector<TLegacySchemaTable> result;
        for (const TListed& l : Listed) {
            TLegacySchemaTable t;
            t.File = QLatin1String(l.File);
            t.Name = QLatin1String(l.Name);
            if (l.Columns) {
                // Example: the string of "ACDay" splits into NotePaperID, DayInv, LastDate,
                // CreateDT and UpdateDT, which get the kinds Text, Integer, DateTime, DateTime and
                // DateTime. The order of the string is the order of the columns.
                for (const QString& c : QString::fromLatin1(l.Columns).split(QStringLiteral(", ")))
                    t.Columns.push_back({c, LegacyColumnKind(c)});
            } else {
                // The answers, one row per contact.
                t.Columns.push_back({QStringLiteral("LinkmanID"), TLegacyKind::Text});
                // Numbers start at 1 and have no leading zeros. With LinkmanID in front and the
                // two dates behind, the table gets 1 + 66 + 60 + 2 = 129 columns: Mk1 stands at
                // index 1, User1 at 67 and UpdateDT at 128.
                for (int i = 1; i <= 66; ++i)
                    t.Columns.push_back({QStringLiteral("Mk%1").arg(i), TLegacyKind::Text});
                // These are columns of this table; "Linkman" names its own User1 to User6 in its
                // string.
                for (int i = 1; i <= 60; ++i)
                    t.Columns.push_back({QStringLiteral("User%1").arg(i), TLegacyKind::Text});
                // This branch states the kinds itself. They equal what LegacyColumnKind returns
                // for the same names, here DateTime for the ending DT, so a change to its rules
                // must be repeated here to keep both alike.
                t.Columns.push_back({QStringLiteral("CreateDT"), TLegacyKind::DateTime});
                t.Columns.push_back({QStringLiteral("UpdateDT"), TLegacyKind::DateTime});
            }
            result.push_back(std::move(t));
        }
        return result;
    }();
    return tables;
}
