/*
 * Copies old contacts, their categories, customer profiles and contact records from a staged file
 * into the account's task database. Three loaders pass a query and a lambda to ImportRows; the
 * lambda fills one set of values for the target row and, where needed, a second set used only when
 * the row is new. The contact loader runs its own loop instead, because one old row feeds nine
 * detail tables and a varying number of category links. Its key maps and writers must be set up
 * before that loop, since the per-row methods use them unchecked.
 */
#include "legacy/Access.Contact.h"

#include "core/DataMgr.DataDefine.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/GuidText.h"
#include "legacy/Access.DMAccess.h"
#include "legacy/LegacySchema.h"
#include "legacy/LegacyStage.h"

namespace {

// Column names: literals, no text built per use.
#define S(AName) QStringLiteral(AName)

// "SELECT <the columns the importers read> FROM <table>" and the filter.
QString SelectSql(const QString& ATable, const QString& AWhere = {})
{
    // ATable must be one of the tables in LegacyImportedTables. With no match the name list stays
    // empty and the statement has no columns to select.
    QStringList names;
    for (const TLegacySchemaTable& t : LegacyImportedTables())
        if (LegacyNameEquals(t.Name, ATable))
            for (const TLegacyColumn& c : t.Columns)
                names << c.Name;
    return S("SELECT ") + names.join(S(", ")) + S(" FROM ") + ATable + (AWhere.isEmpty() ? QString() : S(" WHERE ") + AWhere);
}

// Old contacts the old program had not deleted (a NULL flag is not deleted).
const QString LiveContact = QStringLiteral("IFNULL(DeleteFlag, 0) <> 1");

// Remark and link keys go through StripBraces like the keys taken from the old file, so all keys
// the contact import writes share one form.
QString NewKey()
{
    return TAccessBase::StripBraces(NewGuidStr());
}

// Copies old text columns to target columns of the same names, as their
// UTF-8 bytes (bound without being decoded and encoded again). The names
// are the caller's lasting texts: nothing is built per row.
template <size_t N>
void CopyTexts(TAccessRow& ARow, TAccessValues& ANamed, const QString (&ANames)[N])
{
    // Source and target column must have the same name here; a column that is renamed on the way
    // needs its own SetUtf8 call in the table's lambda.
    for (const QString& name : ANames)
        ANamed.SetUtf8(name, ARow.TextUtf8(name));
}

} // namespace

// ---------------------------------------------------- TAccessContactCategory

TAccessContactCategory::TAccessContactCategory(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount)
    : TAccessBase(ADMAccess, AStage), FAccount(AAccount)
{
}

// Reads the already opened category query to its end and maps each LevelIndex to its TypeID. When
// two categories share a level, the first row read wins and later ones are ignored. The map has to
// be complete before any row is imported, because a parent may come after its child in the result.
void TAccessContactCategory::LoadLevelIndex()
{
    FHashLevelIndex.clear();
    while (Next()) {
        const QString level = Row().Text(S("LevelIndex"));
        if (!FHashLevelIndex.contains(level))
            FHashLevelIndex.insert(level, Row().Text(S("TypeID")));
    }
}

void TAccessContactCategory::LoadAccessContactCategory()
{
    // Some files have no ParentID column, and naming it in the query would then fail. The column
    // is selected only where it exists; otherwise the parent is worked out from LevelIndex.
    const bool hasParent = TableColumns(S("LinkmanType")).contains(S("ParentID"), Qt::CaseInsensitive);
    const QString sql = S("SELECT TypeID, TypeName, LevelIndex, ImageIndex, OrderIndex, CreateDT, UpdateDT") +
                        (hasParent ? S(", ParentID") : QString()) + S(" FROM LinkmanType");
    // The same query is run twice in this case: once here to build the level map, then again by
    // ImportRows to write the rows.
    if (!hasParent) {
        OpenSQL(sql);
        LoadLevelIndex();
    }
    TAccessTarget target(*FAccount.Task, S("ContactCategory"), S("ContactCategoryID"));
    ImportRows(sql, target, S("TypeID"), [this, hasParent](TAccessRow& row, const QString&, TAccessValues& c, TAccessValues&) {
        c[S("Subject")] = row.Text(S("TypeName"));
        c[S("ParentID")] = hasParent ? QVariant(StripBraces(row.Text(S("ParentID"))))
                                     : LevelParent(FHashLevelIndex, row.Text(S("LevelIndex")));
        c[S("OrderIndex")] = row.Int(S("OrderIndex"));
        c[S("DeleteFlag")] = 0;
    });
}

// ------------------------------------------------------- TAccessContactTable

TAccessContactTable::TAccessContactTable(TDMSQLite& ADb, const QString& ATable, TAssign AAssign)
    : FTarget(ADb, ATable, S("ContactID")), FAssign(std::move(AAssign))
{
}

void TAccessContactTable::Assign(TAccessRow& ARow, const QString& AContactID)
{
    // The two value sets are reused for every contact, so they must be emptied first. The
    // ContactImage lambda may return without setting a column; without the clearing, such a
    // contact would receive the picture of the one before it.
    FNamed.Clear();
    FNewRow.Clear();
    FAssign(ARow, AContactID, FNamed, FNewRow);
    TAccessBase::CreateDT(ARow, FTarget.Now(), FNamed, FNewRow);
    FTarget.Write(AContactID, FNamed, FNewRow);
}

// ------------------------------------------------------------ TAccessContact

TAccessContact::TAccessContact(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount)
    : TAccessBase(ADMAccess, AStage), FAccount(AAccount)
{
}

TAccessContact::~TAccessContact() = default;

QString TAccessContact::PictureExtension(const QString& APictureExt)
{
    // The path is cut off before the dot is looked for, so a dot in a folder name does not count:
    // "pics.old/me" gives no extension, while "pics.old/me.jpg" gives ".jpg". With no delimiter
    // both searches return -1 and the whole text is taken as the name.
    const qsizetype slash = std::max(APictureExt.lastIndexOf(QLatin1Char('/')), APictureExt.lastIndexOf(QLatin1Char('\\')));
    const QString name = APictureExt.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = name.mid(dot);
    // The limit counts the dot, so at most 15 characters may follow it.
    if (extension.size() > 16)
        return {};
    for (const QChar ch : extension)
        if (ch.category() == QChar::Other_Control)
            return {};
    return extension;
}

QStringList TAccessContact::CategoryLines(const QString& ATypeID)
{
    if (ATypeID.isEmpty())
        return {};
    QString text = ATypeID;
    // CR LF has to be replaced before the single CR. In the other order each CR LF would become
    // two line breaks and add a blank line, which the caller would turn into a link with an empty
    // category.
    text.replace(S("\r\n"), S("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Just one final break is removed: "A", CR LF, "B", CR LF gives A and B, while "A" followed by
    // two breaks gives A and a blank line. A text that is only one break gives a single blank
    // line, not an empty list.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

void TAccessContact::LoadAccessContact()
{
    OpenSQL(SelectSql(S("Linkman"), LiveContact));
    TDMSQLite& db = *FAccount.Task;
    auto table = [&](const char* AName, TAccessContactTable::TAssign AAssign) {
        FTables.push_back(std::make_unique<TAccessContactTable>(db, QLatin1String(AName), std::move(AAssign)));
    };
    // The order of these table calls matters: the row loop below writes entries 0 and 1 of
    // FTables, then the remark, then the entries from 2 on. A table inserted before ContactPhone
    // would shift what is written ahead of the remark.
    table("ContactMain", [](TAccessRow& r, const QString&, TAccessValues& c, TAccessValues&) {
        const QByteArray name = r.TextUtf8(S("Name"));
        c.SetUtf8(S("FirstName"), name);
        c.SetUtf8(S("FullName"), name);
        c.SetUtf8(S("Company"), r.TextUtf8(S("CompanyName")));
        c.SetUtf8(S("Department"), r.TextUtf8(S("DepartName")));
        c.SetUtf8(S("JobTitle"), r.TextUtf8(S("HeadShip")));
        c[S("Star")] = r.Int(S("Star"));
        c.SetUtf8(S("DisplayName"), r.TextUtf8(S("DisplayName")));
        // The birthday flags only go with a valid birthday.
        const auto birthday = r.Date(S("Birthday"));
        c[S("Birthday")] = birthday ? QVariant(*birthday) : QVariant();
        c[S("BirthdayLunar")] = birthday ? r.Bool(S("IsCnBirthday")) : 0;
        c[S("BirthdayRemind")] = birthday ? r.Bool(S("BirthdayRemind")) : 0;
        c[S("PreDaysBirthdayRemind")] = birthday ? r.Int(S("BirthdayRemindDay")) : 0;
        c[S("DeleteFlag")] = 0;
    });
    table("ContactPhone", [](TAccessRow& r, const QString&, TAccessValues& c, TAccessValues&) {
        static const QString names[] = {S("MobilePhone"), S("CompanyPhone"), S("BusinessPhone"), S("BusinessPhone2"),
                                        S("HomePhone"), S("HomePhone2"), S("MainPhone"), S("OtherPhone"),
                                        S("CompanyFax"), S("HomeFax"), S("OtherFax"), S("CompanyEmail"),
                                        S("PersonEmail"), S("OtherEmail"), S("AssistantName"), S("AssistantPhone")};
        CopyTexts(r, c, names);
    });
    table("ContactUser", [](TAccessRow& r, const QString&, TAccessValues& c, TAccessValues&) {
        static const QString names[] = {S("User1"), S("User2"), S("User3"), S("User4"), S("User5"), S("User6")};
        CopyTexts(r, c, names);
    });
    table("ContactAddress", [](TAccessRow& r, const QString&, TAccessValues& c, TAccessValues&) {
        static const QString names[] = {S("HomeCountry"), S("HomeProvince"), S("HomeCity"), S("HomeCounty"),
                                        S("HomeAddress"), S("CompanyCountry"), S("CompanyProvince"),
                                        S("CompanyCity"), S("CompanyCounty"), S("CompanyAddress")};
        CopyTexts(r, c, names);
        // The postal codes have different names in the two databases, so they cannot go through
        // CopyTexts.
        c.SetUtf8(S("HomeZipCode"), r.TextUtf8(S("HomePostCode")));
        c.SetUtf8(S("CompanyZipCode"), r.TextUtf8(S("CompanyPostCode")));
    });
    table("ContactAuxiliary", [](TAccessRow& r, const QString&, TAccessValues& c, TAccessValues&) {
        static const QString names[] = {S("ShengXiao"), S("GraduateSchool"), S("Speciality"), S("Folk"),
                                        S("BloodType"), S("Degree"), S("StrongSuit"), S("NickName"),
                                        S("NativePlace"), S("Constellation"), S("TechnicalPost"), S("InterestLove"),
                                        S("RememberContent"), S("CertificateName"), S("CertificateNumber")};
        CopyTexts(r, c, names);
        c.SetUtf8(S("Tag"), r.TextUtf8(S("LabelTag")));
        c[S("Sex")] = r.Int(S("Sex"));
        c[S("RememberDate")] = r.DateOrNull(S("ImportDay"));
    });
    table("ContactCompany", [](TAccessRow& r, const QString&, TAccessValues& c, TAccessValues&) {
        static const QString names[] = {S("CompanyKind"), S("CompanyIndustry"), S("CompanyBankName"),
                                        S("CompanyBankNumber"), S("CompanyScotNumber")};
        CopyTexts(r, c, names);
        c.SetUtf8(S("CompanyWEB"), r.TextUtf8(S("CompanyWeb")));
        c.SetUtf8(S("CompanyBusiness"), r.TextUtf8(S("CompanyOperation")));
    });
    table("ContactImage", [](TAccessRow& r, const QString& AContactID, TAccessValues& c, TAccessValues&) {
        // A blank old name keeps the stored picture.
        const QString ext = r.Text(S("PictureExt"));
        if (ext.trimmed().isEmpty())
            return;
        // With contact key K, "photos/me.jpg" is stored as "K.jpg". A name without a usable
        // extension is stored as plain "K", and the picture is still written.
        c[S("ImageFileName")] = AContactID + PictureExtension(ext);
        c[S("ImageFileBlob")] = r.IsNull(S("Picture")) ? QVariant() : QVariant(r.Value(S("Picture")).toByteArray());
    });
    table("ContactInternet", [](TAccessRow& r, const QString&, TAccessValues& c, TAccessValues&) {
        c.SetUtf8(S("WEBSite"), r.TextUtf8(S("PersonWeb")));
        c.SetUtf8(S("InternetName"), r.TextUtf8(S("InternetName")));
        c[S("IM1Name")] = S("QQ");
        c.SetUtf8(S("IM1Value"), r.TextUtf8(S("QQ")));
        c[S("IM2Name")] = S("MSN");
        c.SetUtf8(S("IM2Value"), r.TextUtf8(S("MSN")));
        c[S("IM3Name")] = S("Skype");
        c.SetUtf8(S("IM3Value"), r.TextUtf8(S("Skype")));
    });

    // Room for every contact's keys at once: the sets do not grow (and
    // rehash) step by step.
    for (const auto& t : FTables)
        t->Target().Reserve(RecordCount());
    // The remark and link writers, like FDocument below, are created before the loop because the
    // two Assigned methods dereference them for each contact.
    FRemark = std::make_unique<TAccessTarget>(db, S("ContactRemark"), S("ContactRemarkID"));
    FRemark->Reserve(RecordCount());
    FLink = std::make_unique<TAccessTarget>(db, S("ContactCategoryLink"), S("ContactCategoryLinkID"));
    FRemarkKeys.clear();
    FLinkKeys.clear();
    // The first stored row of a contact (and category) is the one updated.
    db.SQLStream(S("SELECT ContactID, ContactRemarkID FROM ContactRemark WHERE ContactID IS NOT NULL ORDER BY rowid"),
                 {}, [this](Platform::TSqlStatement& st) {
                     const QString contact = st.ColumnText(0);
                     if (!FRemarkKeys.contains(contact))
                         FRemarkKeys.insert(contact, st.ColumnText(1));
                 });
    db.SQLStream(S("SELECT ContactID, ContactCategoryID, ContactCategoryLinkID FROM ContactCategoryLink "
                   "WHERE ContactID IS NOT NULL ORDER BY rowid"),
                 {}, [this](Platform::TSqlStatement& st) {
                     // A NULL category is keyed as an empty text. A null QString equals an empty
                     // one, so a blank line in the old category text finds this link again instead
                     // of adding another.
                     const std::pair<QString, QString> key{st.ColumnText(0), st.ColumnIsNull(1) ? QString() : st.ColumnText(1)};
                     if (!FLinkKeys.contains(key))
                         FLinkKeys.insert(key, st.ColumnText(2));
                 });
    // Sized for the case that no contact has a remark yet: 200 stored remarks and 50 old contacts
    // reserve room for 250.
    FRemarkKeys.reserve(FRemarkKeys.size() + RecordCount());
    FDocument = std::make_unique<TAccessSummary>(FAccount);

    while (Next()) {
        ReportRowProgress();
        TAccessRow& row = Row();
        const QString contactID = StripBraces(row.Text(S("LinkmanID")));
        // Main, phone, remark, user, address, auxiliary, company, image,
        // internet: the order of the old program's writes.
        FTables[0]->Assign(row, contactID);
        FTables[1]->Assign(row, contactID);
        AssignedContactRemarkValue(row, contactID);
        for (size_t i = 2; i < FTables.size(); ++i)
            FTables[i]->Assign(row, contactID);
        AssignedContactCategoryLink(CategoryLines(row.Text(S("TypeID"))), contactID);
    }
}

// Looks up the contact's remark key or makes one, then writes the row under it. A new key goes
// into the map at once, so if the same contact key turns up again in this run, the same remark row
// is written rather than a second one.
void TAccessContact::AssignedContactRemarkValue(TAccessRow& ARow, const QString& AContactID)
{
    QString key = FRemarkKeys.value(AContactID);
    if (key.isEmpty()) {
        key = NewKey();
        FRemarkKeys.insert(AContactID, key);
    }
    TAccessValues& named = FRemarkNamed;
    TAccessValues& newRow = FRemarkNew;
    named.Clear();
    newRow.Clear();
    named[S("ContactID")] = AContactID;
    named.SetUtf8(S("RemarkText"), FDocument->HtmlUtf8(ARow.TextUtf8(S("Content"))));
    named[S("DeleteFlag")] = 0;
    CreateDT(ARow, FRemark->Now(), named, newRow);
    FRemark->Write(key, named, newRow);
}

void TAccessContact::AssignedContactCategoryLink(const QStringList& ALinkmanTypeIDs, const QString& AContactID)
{
    // A category named twice (blank lines too) is one link, written once.
    QSet<QString> written;
    // Categories are compared after StripBraces, and repeats are skipped. The lines A, B, A and
    // two blank ones therefore give three links: A, B and the empty category. Links are only
    // written here; a stored link whose category is not in the list is left as it is.
    for (const QString& line : ALinkmanTypeIDs) {
        const QString category = StripBraces(line);
        if (written.contains(category))
            continue;
        written.insert(category);
        const std::pair<QString, QString> linkKey{AContactID, category};
        QString key = FLinkKeys.value(linkKey);
        if (key.isEmpty()) {
            key = NewKey();
            FLinkKeys.insert(linkKey, key);
        }
        FLinkNamed.Clear();
        FLinkNew.Clear();
        FLinkNamed[S("ContactID")] = AContactID;
        FLinkNamed[S("ContactCategoryID")] = category;
        FLinkNamed[S("DeleteFlag")] = 0;
        // The creation time is set only among the new-row values, so a link found from an earlier
        // import keeps the time it has.
        FLinkNew[S("CreateDT")] = FLink->Now();
        FLink->Write(key, FLinkNamed, FLinkNew);
    }
}

// -------------------------------------------------------- TAccessContactMK66

TAccessContactMK66::TAccessContactMK66(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount)
    : TAccessBase(ADMAccess, AStage), FAccount(AAccount)
{
}

void TAccessContactMK66::LoadAccessContactMK66()
{
    // LinkmanID takes position 0 on purpose: columns[i] is then exactly "MK" plus i, from
    // columns[1] for MK1 to columns[66] for MK66. The lambda relies on this, so anything added to
    // the list must go after the MK columns.
    QStringList columns{S("LinkmanID")};
    for (int i = 1; i <= 66; ++i)
        columns << QStringLiteral("MK%1").arg(i);
    columns << S("CreateDT") << S("UpdateDT");
    TAccessTarget target(*FAccount.Task, S("ContactMK66"), S("ContactID"));
    ImportRows(S("SELECT ") + columns.join(S(", ")) + S(" FROM MK66 WHERE LinkmanID IN (SELECT LinkmanID FROM Linkman WHERE ") +
                   LiveContact + QLatin1Char(')'),
               target, S("LinkmanID"), [&columns](TAccessRow& row, const QString&, TAccessValues& c, TAccessValues&) {
                   for (int i = 1; i <= 66; ++i)
                       c.SetUtf8(columns[i], row.TextUtf8(columns[i]));
               });
}

// -------------------------------------------------------- TAccessConnectList

TAccessConnectList::TAccessConnectList(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount)
    : TAccessBase(ADMAccess, AStage), FAccount(AAccount)
{
}

void TAccessConnectList::LoadAccessConnectList()
{
    TAccessTarget target(*FAccount.Task, S("Task"), S("TaskID"));
    TAccessOrderIndex orderIndex(*FAccount.Task);
    // Read once, so all undated records first imported in this run get the same start and end
    // time.
    const qint64 now = target.Now();
    ImportRows(SelectSql(S("ConnectList")), target, S("ConnectID"), [&orderIndex, now](TAccessRow& row, const QString&, TAccessValues& c, TAccessValues& newRow) {
        c[S("Subject")] = row.Text(S("ConnectType"));
        c[S("GTDType")] = gtdConnectList;
        c[S("ProjectType")] = pjtParallel;
        c[S("Context")] = QString();
        c[S("Flagging")] = 0;
        c[S("Status")] = tstCompleted;
        c[S("CompletedPercent")] = 100;
        // A record without a valid date keeps the time of its first import.
        if (const auto start = row.Date(S("ConnectDT"))) {
            // The old record has a single time, so start and end are equal and the completed task
            // has no duration.
            c[S("StartDT")] = *start;
            c[S("EndDT")] = *start;
        } else {
            newRow[S("StartDT")] = now;
            newRow[S("EndDT")] = now;
        }
        c[S("ScheduleDT")] = QVariant();
        c[S("Quadrant")] = qudNone;
        c[S("Tag")] = QString();
        c[S("Remark")] = row.Text(S("Content"));
        c[S("RemindCheck")] = 0;
        c[S("RemindDT")] = 0;
        c[S("InMoney")] = QVariant();
        c[S("OutMoney")] = QVariant();
        c[S("Energy")] = QString();
        c[S("ParentID")] = QString();
        // Next is asked with the same empty parent that is written to ParentID, so the records are
        // numbered among the top-level tasks. The index is among the values written for known rows
        // too, so a repeated import gives a record a new position.
        c[S("OrderIndex")] = orderIndex.Next(QString());
        c[S("ContactID")] = QString();
        c[S("ContactName")] = QString();
        c[S("DeleteFlag")] = 0;
        // The contact is linked through this column, while ContactID and ContactName stay empty.
        // The braces are stripped just as for the contact's own key in LoadAccessContact; if the
        // two differed, the record would no longer match its contact.
        c[S("ConnectContactID")] = StripBraces(row.Text(S("LinkmanID")));
    });
}

// S is this file's own shorthand.
#undef S
