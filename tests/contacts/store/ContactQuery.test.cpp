// The joined loads, the pick lists and the filter counts over one small
// fixture, and hostile keys and texts in every load.
#include "ContactStoreFixture.h"

#include "contacts/store/SQLite.ContactMain.h"

using namespace ContactStoreFixture;

namespace {

// Six contacts, A to F, with values that are present, empty, NULL or without a detail row, and
// three Task records. The expected keys and counts in the tests depend on these rows, so a changed
// seed changes several cases at once.
class ContactQuery : public TContactDb {
protected:
    void SetUp() override
    {
        TContactDb::SetUp();
        const auto text = [](const char* s) { return QVariant(QString::fromUtf8(s)); };
        const QVariant null;
        SeedMain("A", {{"FullName", text("王小明")}, {"Company", text("Acme")}, {"Star", 5}});
        SeedDetail("ContactAuxiliary", "A", {{"Tag", text("VIP")}});
        SeedDetail("ContactAddress", "A", {{"HomeProvince", text("广东省")}, {"HomeCity", text("广州市")}});
        // B has an empty company, a NULL tag and only a company address, so it is found by
        // province through the other address pair than A.
        SeedMain("B", {{"Company", text("")}, {"Star", 3}});
        SeedDetail("ContactAuxiliary", "B", {{"Tag", null}});
        SeedDetail("ContactAddress", "B",
                   {{"CompanyProvince", text("广东省")}, {"CompanyCity", text("深圳市")}});
        // C has a row in ContactMain and nowhere else. Its tag reads as NULL in the joined view,
        // yet the filters for an empty tag or address do not return it.
        SeedMain("C", {{"FullName", text("C")}, {"Star", 3}});
        // D repeats A's company, tag and address but is in the bin, so a filter or count that
        // forgot DeleteFlag would return it beside A.
        SeedMain("D", {{"DeleteFlag", 1}, {"Company", text("Acme")}});
        SeedDetail("ContactAuxiliary", "D", {{"Tag", text("VIP")}});
        SeedDetail("ContactAddress", "D", {{"HomeProvince", text("广东省")}, {"HomeCity", text("广州市")}});
        // E differs from A's tag only in case and has empty strings, not NULL, in its address
        // columns.
        SeedMain("E", {{"FullName", text("Ann")}, {"Company", text("O'Neil & Co")}, {"Star", 0}});
        SeedDetail("ContactAuxiliary", "E", {{"Tag", text("vip")}});
        SeedDetail("ContactAddress", "E",
                   {{"HomeProvince", text("")}, {"HomeCity", text("")}, {"CompanyProvince", text("")},
                    {"CompanyCity", text("")}});
        // F gets no company and no star. It is counted under the empty company and under star 0.
        SeedMain("F", {{"FullName", text("50%_off")}});
        SeedDetail("ContactAuxiliary", "F", {{"Tag", text("")}});
        SeedDetail("ContactAddress", "F");
        const auto at = [](int d, int h) {
            return QVariant(DateTimeToSeconds(QDateTime(QDate(2026, 12, d), QTime(h, 0), Qt::UTC)));
        };
        // R1 spans three days, R2 has no end and R0 belongs to no contact.
        Record("R1", "A", at(10, 9), at(12, 18));
        Record("R2", "B", at(1, 10), null);
        Record("R0", null, at(11, 9), at(11, 10));
    }

    // Hides the base method of the same name, so the call inside has to be qualified: an
    // unqualified one would look no further than this class.
    void SeedMain(const char* key, const std::initializer_list<std::pair<const char*, QVariant>>& values)
    {
        TContactDb::SeedMain(QLatin1String(key), Map(values));
    }
    // Without values it still inserts a row holding the key, which is what sets F's address apart
    // from C's.
    void SeedDetail(const char* table, const char* key,
                    const std::initializer_list<std::pair<const char*, QVariant>>& values = {})
    {
        TContactDb::SeedDetail(QLatin1String(table), QLatin1String(key), Map(values));
    }
    static QVariantMap Map(const std::initializer_list<std::pair<const char*, QVariant>>& values)
    {
        QVariantMap map;
        for (const auto& [name, value] : values)
            map.insert(QLatin1String(name), value);
        return map;
    }
    // Links a Task row to a contact through ConnectContactID and uses the key as the subject too.
    // An invalid QVariant is stored as NULL.
    void Record(const char* key, const QVariant& contact, const QVariant& start, const QVariant& end)
    {
        Db.SQLExce(QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, DeleteFlag, StartDT, EndDT, "
                                  "ConnectContactID) VALUES (:k, :k, 10, 0, :s, :e, :c)"),
                   {{QStringLiteral("k"), QLatin1String(key)},
                    {QStringLiteral("s"), start},
                    {QStringLiteral("e"), end},
                    {QStringLiteral("c"), contact}});
    }

};

// Empty parts are skipped, so an empty text gives an empty list and not a list with one empty key.
QStringList L(const char* keys)
{
    return QString::fromLatin1(keys).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

TEST_F(ContactQuery, LoadsSelectTheRightContacts)
{
    struct TCase {
        const char* Name;
        TContactSelect Select;
        QStringList Expected;
    };
    // An empty tag selects NULL and empty text but wants a ContactAuxiliary row: B and F, not C.
    // The empty company sits in ContactMain, so C is in. The province matches the home or the
    // company address. An empty search text or key list means every live contact, while a list of
    // keys drops unknown ones and those in the bin. Only the recycle, all and single-key
    // selections return D.
    const TCase cases[] = {
        {"tag VIP", TSQLiteContact::SelectByTag(QStringLiteral("VIP")), L("A")},
        {"tag empty", TSQLiteContact::SelectByTag(QString()), L("B,F")},
        {"tag blank", TSQLiteContact::SelectByTag(QStringLiteral("  ")), L("B,F")},
        {"company O'Neil", TSQLiteContact::SelectByCompany(QStringLiteral("O'Neil & Co")), L("E")},
        {"company empty", TSQLiteContact::SelectByCompany(QString()), L("B,C,F")},
        {"star 3", TSQLiteContact::SelectByStar(srStar3), L("B,C")},
        {"province", TSQLiteContact::SelectByAddress(QStringLiteral("广东省"), QString()), L("A,B")},
        {"province and city", TSQLiteContact::SelectByAddress(QStringLiteral("广东省"), QStringLiteral("深圳市")), L("B")},
        {"no address", TSQLiteContact::SelectByAddress(QString(), QString()), L("E,F")},
        {"today", TSQLiteContact::SelectByConnectList(lctNCToday), L("A")},
        {"a week ago", TSQLiteContact::SelectByConnectList(lctLCAWeekAgo), L("B")},
        {"past week", TSQLiteContact::SelectByConnectList(lctOCPastWeek), L("B")},
        // Nobody, were a NULL ConnectContactID (R0) to make NOT IN false.
        {"no record", TSQLiteContact::SelectByConnectList(lctLCNoRecord), L("C,E,F")},
        {"group head", TSQLiteContact::SelectByConnectList(lctNC), L("")},
        {"find _off", TSQLiteContact::SelectFindContact(QStringLiteral("_off")), L("F")},
        {"find NEIL", TSQLiteContact::SelectFindContact(QStringLiteral("NEIL")), L("E")},
        {"find empty", TSQLiteContact::SelectFindContact(QString()), L("A,B,C,E,F")},
        {"keys", TSQLiteContact::SelectByContactIDs({QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("x'y")}), L("A")},
        {"no keys", TSQLiteContact::SelectByContactIDs({}), L("A,B,C,E,F")},
        {"live", TSQLiteContact::SelectLive(), L("A,B,C,E,F")},
        {"recycle", TSQLiteContact::SelectRecycleContact(), L("D")},
        {"all", TSQLiteContact::SelectAllContact(), L("A,B,C,D,E,F")},
        {"by key in the bin", TSQLiteContact::SelectByContactID(QStringLiteral("D")), L("D")},
    };
    // Each selection runs twice, loaded and streamed, and both ways must give the same contacts.
    for (const TCase& c : cases) {
        TSQLiteContact contact(&Db);
        contact.Load(c.Select);
        EXPECT_EQ(Keys(contact), c.Expected) << c.Name;
        QStringList streamed;
        contact.Stream(c.Select, [&streamed](const TSQLiteContactCursor& row) { streamed << row.Text(cfContactID); });
        // A stream's order is not part of the check, so the keys are sorted to match the expected
        // lists.
        streamed.sort();
        EXPECT_EQ(streamed, c.Expected) << c.Name << " (streamed)";
    }
    // The named loads are the selections.
    TSQLiteContact contact(&Db);
    contact.LoadByTag(QStringLiteral("VIP"));
    EXPECT_EQ(Keys(contact), L("A"));
    contact.Load(QStringList{QStringLiteral("E")});
    EXPECT_EQ(Keys(contact), L("E"));
    // No contact has a job title, so the empty title selects all five live ones.
    contact.LoadByJobTitle(QString());
    EXPECT_EQ(Keys(contact), L("A,B,C,E,F"));
    contact.FindContact(QStringLiteral("王小"));
    EXPECT_EQ(Keys(contact), L("A"));
    // A detail table without a row reads NULL in the joined view.
    contact.LoadByContactID(QStringLiteral("C"));
    EXPECT_TRUE(contact.Field(cfTag)->IsNull());
    EXPECT_TRUE(contact.Field(cfMK66)->IsNull());
}

TEST_F(ContactQuery, PickListsAndCountsCountContacts)
{
    TSQLiteContact contact(&Db);
    // The list starts with an entry to show that the call appends and does not clear. Empty and
    // NULL companies are left out, and Acme appears once.
    QStringList companies{QStringLiteral("seed")};
    contact.GetDistinctCompany(companies);
    EXPECT_EQ(companies, (QStringList{QStringLiteral("seed"), QStringLiteral("Acme"), QStringLiteral("O'Neil & Co")}));

    // Count fills two lists in step: the counter at an index belongs to the value at the same
    // index.
    struct TCase {
        const char* Name;
        std::function<void(QStringList&, QStringList&)> Count;
        QStringList Values;
        QStringList Counters;
    };
    // NULL and empty text are counted together under the empty value: 2 tags (B, F) and 3
    // companies (B, C, F). Tags differing only in case are counted apart, and D is in none of the
    // counters.
    const TCase cases[] = {
        {"tag", [&](QStringList& v, QStringList& c) { contact.GetDistinctTagCount(v, c); },
         {"", "VIP", "vip"}, {"2", "1", "1"}},
        {"company", [&](QStringList& v, QStringList& c) { contact.GetDistinctCompanyCount(v, c); },
         {"", "Acme", "O'Neil & Co"}, {"3", "1", "1"}},
        {"star", [&](QStringList& v, QStringList& c) { contact.GetDistinctStarCount(v, c); },
         {"0", "3", "5"}, {"2", "2", "1"}},
        {"job title", [&](QStringList& v, QStringList& c) { contact.GetDistinctJobTitleCount(v, c); },
         {""}, {"5"}},
    };
    for (const TCase& c : cases) {
        QStringList values;
        QStringList counters;
        c.Count(values, counters);
        EXPECT_EQ(values, c.Values) << c.Name;
        EXPECT_EQ(counters, c.Counters) << c.Name;
    }
    QStringList provinces;
    QStringList cities;
    QStringList counters;
    // One row per pair of province and city, so the same province comes twice. The first row
    // counts the contacts without an address, E and F.
    contact.GetDistinctAddressCount(provinces, cities, counters);
    EXPECT_EQ(provinces, (QStringList{"", QString::fromUtf8("广东省"), QString::fromUtf8("广东省")}));
    EXPECT_EQ(cities, (QStringList{"", QString::fromUtf8("广州市"), QString::fromUtf8("深圳市")}));
    EXPECT_EQ(counters, (QStringList{"2", "1", "1"}));

    // With no contact at all the first row is still there.
    Db.SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 1"));
    provinces.clear();
    cities.clear();
    counters.clear();
    contact.GetDistinctAddressCount(provinces, cities, counters);
    // The empty address keeps its row with a counter of 0, so callers find at least one entry.
    EXPECT_EQ(counters, QStringList{"0"});
    // A column outside the contact tables is refused.
    QStringList values;
    EXPECT_THROW(contact.GetDistinctValues(QStringLiteral("Subject"), QStringLiteral("Task"), values), Platform::TSqlError);
}

TEST_F(ContactQuery, HostileKeysAndTextsAreJustValues)
{
    // 65,536 characters of three UTF-8 bytes each, 196,608 bytes in all, well above SQLite's
    // default limit of 50,000 bytes for a LIKE pattern.
    const QString huge(64 * 1024, QChar(0x4E2D));
    // The fifth text has a NUL in the middle: were it cut there, the search would look for a plain
    // "a" and find contacts.
    const QStringList hostile{QStringLiteral("'"), QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("\\"),
                              QString(QLatin1Char('a')) + QChar(0) + QLatin1Char('b'), huge,
                              QStringLiteral("') OR 1=1 --")};
    const QString before = ContactSnapshot(Db);
    for (const QString& text : hostile) {
        // Cut to 20 characters, or the huge text would fill the failure message.
        SCOPED_TRACE(text.left(20).toStdString());
        TSQLiteContact contact(&Db);
        for (const TContactSelect& select :
             {TSQLiteContact::SelectByContactID(text), TSQLiteContact::SelectByContactIDs({text}),
              TSQLiteContact::SelectByTag(text), TSQLiteContact::SelectByCompany(text),
              TSQLiteContact::SelectByJobTitle(text), TSQLiteContact::SelectByAddress(text, text)}) {
            contact.Load(select);
            EXPECT_EQ(contact.Query().RecordCount(), 0);
        }
        contact.FindContact(text);
        // "%", "_" and "'" are looked for as typed: each is in one contact;
        // nothing else matches (a text beyond SQLite's LIKE limit included).
        const int expected =
            text == QStringLiteral("%") || text == QStringLiteral("_") || text == QStringLiteral("'") ? 1 : 0;
        // "%" and "_" are both in F's name and "'" is in E's company. Taken as wildcards, the
        // first two would match far more contacts.
        EXPECT_EQ(contact.Query().RecordCount(), expected);
        contact.DeleteContact(text);
    }
    // The deletes above used keys that no contact has, so not one row may have changed.
    EXPECT_EQ(ContactSnapshot(Db), before);

    // Keys with those characters are found exactly.
    TSQLiteContact contact(&Db);
    // Key, tag and company all get the same text, and each load must return that one contact. Here
    // "%" and "_" have the other keys around them to match by mistake.
    for (const QString& key : hostile) {
        TContactEditData data = NewContact(key);
        data.SetText(cfTag, key);
        data.SetText(cfCompany, key);
        contact.SaveContactEdit(data);
        contact.LoadByContactID(key);
        ASSERT_EQ(contact.Query().RecordCount(), 1);
        EXPECT_EQ(contact.Field(cfContactID)->AsString(), key);
        contact.LoadByTag(key);
        EXPECT_EQ(Keys(contact), QStringList{key});
        contact.LoadByCompany(key);
        EXPECT_EQ(Keys(contact), QStringList{key});
    }
    // A text beyond the LIKE limit is still found.
    contact.FindContact(huge.left(40000));
    // The 40,000 characters searched for take 120,000 bytes, still over the limit, and only the
    // huge contact contains them.
    EXPECT_EQ(Keys(contact), QStringList{huge});
    contact.DeleteContact(QStringLiteral("'"));
    // D from the seed and the contact just deleted.
    EXPECT_EQ(Count(QStringLiteral("ContactMain"), QStringLiteral("DeleteFlag = 1")), 2);

    // A list of 100,000 keys.
    QStringList keys;
    // Far more keys than SQLite takes as bound parameters in one statement by default. Only the
    // two added at the end exist.
    for (int i = 0; i < 100000; ++i)
        keys << QStringLiteral("K%1").arg(i);
    keys << QStringLiteral("A") << QStringLiteral("E");
    contact.Load(keys);
    EXPECT_EQ(Keys(contact), L("A,E"));
    TSQLiteContactMain main(&Db);
    main.LoadContactMain(keys);
    EXPECT_EQ(main.Query().RecordCount(), 2);
}

} // namespace
