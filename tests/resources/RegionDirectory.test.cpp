// The shipped region directory Config/GlobalCity.xml.
#include "TestSupport.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Parses the shipped region file once and checks its structure, its counts, sample lookups and the
// postcodes, then runs the generator on good and spoilt data. The helpers walk from country to
// province, city and county, and a missing step yields a null element or an empty list instead of
// an error, so lookups can be chained without checks between. The directory tests share the one
// parsed document and do not change it.
const QDomDocument& Directory()
{
    // The lambda runs at the first call only. A file that cannot be read or parsed is therefore
    // reported once, in whichever test comes first, and later tests get the same empty document.
    static const QDomDocument doc = [] {
        QDomDocument d;
        QFile file(QDir(TestSupport::ShippedDir()).filePath(QStringLiteral("Config/GlobalCity.xml")));
        if (file.open(QIODevice::ReadOnly)) {
            QString error;
            int line = 0;
            if (!d.setContent(file.readAll(), &error, &line))
                ADD_FAILURE() << "GlobalCity.xml line " << line << ": " << error.toStdString();
        } else {
            ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        }
        return d;
    }();
    return doc;
}

QList<QDomElement> Children(const QDomElement& parent, const QString& tag)
{
    QList<QDomElement> result;
    // A null parent has no first child, so the result is then an empty list; Items() and
    // PostCode() build on this.
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
        result.append(e);
    return result;
}

// The items of an item element's list child (Country > Provinces > Province…).
QList<QDomElement> Items(const QDomElement& item, const QString& list, const QString& child)
{
    return Children(item.firstChildElement(list), child);
}

// In the order of the file, on which ChinaProvinces() depends.
QList<QDomElement> Countries() { return Children(Directory().documentElement(), QStringLiteral("Country")); }

QList<QDomElement> ChinaProvinces()
{
    // China is taken by its place, the first country, which a test below confirms by name.
    // value(0) gives a null element when there are no countries, and so no provinces, where at(0)
    // would fail.
    return Items(Countries().value(0), QStringLiteral("Provinces"), QStringLiteral("Province"));
}

// Every county with the names of its province and city.
struct TCountyRow {
    // The names are carried along so that a failure can say where a county lies; the name alone
    // may occur in several cities.
    QString Province;
    QString City;
    QDomElement County;
};
QList<TCountyRow> AllCounties()
{
    // A city without counties adds no row, so cities cannot be counted from this list.
    QList<TCountyRow> rows;
    for (const QDomElement& p : ChinaProvinces())
        for (const QDomElement& c : Items(p, QStringLiteral("Citys"), QStringLiteral("City")))
            for (const QDomElement& k : Items(c, QStringLiteral("Countys"), QStringLiteral("County")))
                rows.append({p.attribute(QStringLiteral("ProvinceName")), c.attribute(QStringLiteral("CityName")), k});
    return rows;
}

QDomElement FindNamed(const QList<QDomElement>& items, const QString& attribute, const QString& name)
{
    // The first match wins, which is unambiguous only because names are unique within their
    // parent, as a test below checks.
    for (const QDomElement& e : items)
        if (e.attribute(attribute) == name)
            return e;
    return {};
}

// The postcode of a county; nullopt when the path is not in the directory.
std::optional<QString> PostCode(const QString& country, const QString& province, const QString& city,
                                const QString& county)
{
    // The same element is narrowed step by step. Asked for 上海市 within 北京市, the third step finds
    // nothing, the fourth then searches an empty list, and the result is nullopt.
    QDomElement e = FindNamed(Countries(), QStringLiteral("CountryName"), country);
    e = FindNamed(Items(e, QStringLiteral("Provinces"), QStringLiteral("Province")), QStringLiteral("ProvinceName"), province);
    e = FindNamed(Items(e, QStringLiteral("Citys"), QStringLiteral("City")), QStringLiteral("CityName"), city);
    e = FindNamed(Items(e, QStringLiteral("Countys"), QStringLiteral("County")), QStringLiteral("CountyName"), county);
    if (e.isNull())
        return std::nullopt;
    // An empty string means that the county is known but has no postcode, which callers must keep
    // apart from nullopt.
    return e.attribute(QStringLiteral("PostCode"));
}

} // namespace

TEST(RegionDirectory, IsWellFormedXmlVersion10WithRootCountrys)
{
    const QDomDocument& doc = Directory();
    ASSERT_FALSE(doc.isNull());
    // The file is opened a second time because the exact text of the XML declaration is checked on
    // the raw first line, which still ends with its line break; hence startsWith.
    QFile file(QDir(TestSupport::ShippedDir()).filePath(QStringLiteral("Config/GlobalCity.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readLine().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("Countrys"));
}

// Every element sits where the format puts it, carries exactly its attributes
// and holds nothing but its children.
TEST(RegionDirectory, FollowsTheElementFormat)
{
    // What one element may carry: its exact attributes, the tag of its children, and whether it is
    // an item or a list of items.
    struct TRule {
        QStringList Attributes;
        QString Child;       // the only child element allowed
        bool ChildIsList;    // an item element: at most one list child
    };
    // Items and lists alternate down the tree. County names no child, and since no element has an
    // empty tag, anything inside a county fails the comparison of tags.
    const QHash<QString, TRule> rules{
        {QStringLiteral("Countrys"), {{}, QStringLiteral("Country"), false}},
        {QStringLiteral("Country"), {{QStringLiteral("CountryName")}, QStringLiteral("Provinces"), true}},
        {QStringLiteral("Provinces"), {{}, QStringLiteral("Province"), false}},
        {QStringLiteral("Province"), {{QStringLiteral("ProvinceName")}, QStringLiteral("Citys"), true}},
        {QStringLiteral("Citys"), {{}, QStringLiteral("City"), false}},
        {QStringLiteral("City"), {{QStringLiteral("CityName")}, QStringLiteral("Countys"), true}},
        {QStringLiteral("Countys"), {{}, QStringLiteral("County"), false}},
        {QStringLiteral("County"), {{QStringLiteral("CountyName"), QStringLiteral("PostCode")}, QString(), false}},
    };
    int checked = 0;
    // A std::function, because the lambda has to call itself by name. A failed ASSERT leaves only
    // the call for that element; the callers above it go on with the next sibling.
    std::function<void(const QDomElement&)> check = [&](const QDomElement& e) {
        ++checked;
        ASSERT_TRUE(rules.contains(e.tagName())) << e.tagName().toStdString();
        const TRule& rule = rules.value(e.tagName());
        const QDomNamedNodeMap attributes = e.attributes();
        // The equal count together with the presence of each required name rules out additional
        // attributes.
        ASSERT_EQ(attributes.count(), rule.Attributes.size()) << e.tagName().toStdString();
        for (const QString& name : rule.Attributes) {
            ASSERT_TRUE(e.hasAttribute(name)) << e.tagName().toStdString() << " lacks " << name.toStdString();
            // The postcode alone may be empty; where it may be is checked in a test of its own.
            if (name != QLatin1String("PostCode")) {
                EXPECT_FALSE(e.attribute(name).trimmed().isEmpty()) << e.tagName().toStdString();
            }
        }
        int children = 0;
        // Walks all nodes and not just elements, so that stray text or a comment inside an element
        // fails too.
        for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
            ASSERT_TRUE(n.isElement()) << "non-element content in " << e.tagName().toStdString();
            ASSERT_EQ(n.toElement().tagName(), rule.Child) << "in " << e.tagName().toStdString();
            ++children;
            check(n.toElement());
        }
        if (rule.ChildIsList) {
            EXPECT_LE(children, 1) << e.tagName().toStdString();
            // Only a country without provinces may lack its list.
            if (e.tagName() != QLatin1String("Country")) {
                EXPECT_EQ(children, 1) << e.tagName().toStdString();
            }
        }
    };
    check(Directory().documentElement());
    // Guards against a check that passed because it met hardly anything. By the counts tested
    // below there are 241 countries, 34 provinces, 392 cities and 3236 counties, and with the root
    // and 427 list elements that makes 4331.
    EXPECT_GT(checked, 4000);
}

TEST(RegionDirectory, ChinaComesFirstAndAloneHoldsRegions)
{
    const QList<QDomElement> countries = Countries();
    // Must hold before first() is called, which needs a list that is not empty.
    ASSERT_EQ(countries.size(), 241);
    EXPECT_EQ(countries.first().attribute(QStringLiteral("CountryName")), QStringLiteral("中国"));
    QSet<QString> names;
    for (qsizetype i = 0; i < countries.size(); ++i) {
        names.insert(countries.at(i).attribute(QStringLiteral("CountryName")));
        // Index 0 is China; the countries after it must have no child elements at all.
        if (i > 0) {
            EXPECT_TRUE(countries.at(i).firstChildElement().isNull())
                << countries.at(i).attribute(QStringLiteral("CountryName")).toStdString();
        }
    }
    // The set swallows repeated names, so equal sizes prove that no country occurs twice.
    EXPECT_EQ(names.size(), countries.size());
    for (const char* name : {"日本", "美国", "英国", "津巴布韦"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;

    // 31 mainland provinces, Taiwan, Hong Kong and Macau.
    EXPECT_EQ(ChinaProvinces().size(), 34);
    // Counted from the provinces, as a city without counties would be missing from AllCounties().
    int cities = 0;
    for (const QDomElement& p : ChinaProvinces())
        cities += Items(p, QStringLiteral("Citys"), QStringLiteral("City")).size();
    EXPECT_EQ(cities, 392);
    EXPECT_EQ(AllCounties().size(), 3236);
}

TEST(RegionDirectory, SampleLookups)
{
    // One path below China and what the lookup must give: a code, an empty string for a known
    // county without one, or nullopt for a path that does not exist.
    struct TCase {
        const char* Province;
        const char* City;
        const char* County;
        std::optional<const char*> PostCode;  // nullopt: not in the directory
    };
    const TCase cases[] = {
        {"北京市", "北京市", "东城区", "100010"},
        {"北京市", "北京市", "海淀区", "100089"},
        {"广东省", "深圳市", "南山区", "518000"},
        {"黑龙江省", "鹤岗市", "南山区", "154100"},           // same name in another city
        {"海南省", "五指山市", "五指山市", "572200"},         // nine-digit administrative code
        {"台湾省", "台北市", "中正区", ""},                 // no postcodes in Taiwan
        {"台湾省", "澎湖县", "马公市", ""},
        {"香港特别行政区", "香港特别行政区", "中西区", "999077"},
        {"澳门特别行政区", "澳门特别行政区", "花王堂区", "999078"},
        // Mended faults of the county data.
        {"河南省", "新乡市", "凤泉区", "453011"},           // was 4453011
        {"福建省", "泉州市", "金门县", ""},                 // was 890至896
        {"江苏省", "徐州市", "铜山区", "221000"},           // was 999999
        {"江苏省", "南通市", "通州区", "226000"},           // was 999999
        {"北京市", "北京市", "通州区", "101149"},           // the other 通州区 is untouched
        {"安徽省", "芜湖市", "镜湖区", "241000"},           // was the administrative code
        {"湖南省", "衡阳市", "衡南县", "421000"},           // was the administrative code
        // Not in the directory.
        {"北京市", "北京市", "浦东新区", std::nullopt},
        {"北京市", "上海市", "浦东新区", std::nullopt},
        {"国外", "国外", "国外", std::nullopt},
    };
    // The cases hold UTF-8 literals and are converted with fromUtf8; the trace names the path, as
    // the failing line is the same for all of them.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Province) + " / " + c.City + " / " + c.County);
        const std::optional<QString> found = PostCode(QStringLiteral("中国"), QString::fromUtf8(c.Province),
                                                      QString::fromUtf8(c.City), QString::fromUtf8(c.County));
        // Compares presence first, so that past this point both sides hold a value or neither
        // does, and the expected one can be read whenever something was found.
        ASSERT_EQ(found.has_value(), c.PostCode.has_value());
        if (found) {
            EXPECT_EQ(*found, QString::fromUtf8(*c.PostCode));
        }
    }
}

TEST(RegionDirectory, HoldsNoPlaceholderAbroad)
{
    const QString abroad = QStringLiteral("国外");
    EXPECT_TRUE(FindNamed(Countries(), QStringLiteral("CountryName"), abroad).isNull());
    EXPECT_TRUE(FindNamed(ChinaProvinces(), QStringLiteral("ProvinceName"), abroad).isNull());
    // The rows carry the province too, but that level was already searched above.
    for (const TCountyRow& row : AllCounties()) {
        EXPECT_NE(row.City, abroad);
        EXPECT_NE(row.County.attribute(QStringLiteral("CountyName")), abroad);
    }
}

// Six digits, never the placeholder 999999; empty only where no six-digit
// code exists (Taiwan and Kinmen).
TEST(RegionDirectory, PostCodesAreSixDigitsOrEmpty)
{
    // The anchors make the whole code count: without them a code of seven digits would pass, as it
    // contains six.
    const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    int empty = 0;
    for (const TCountyRow& row : AllCounties()) {
        const QString code = row.County.attribute(QStringLiteral("PostCode"));
        const std::string where = (row.Province + u'/' + row.City + u'/'
                                   + row.County.attribute(QStringLiteral("CountyName"))).toStdString();
        if (code.isEmpty()) {
            ++empty;
            // Taiwan is recognised by its province, Kinmen by its county name, because it lies in
            // a mainland province.
            EXPECT_TRUE(row.Province == QStringLiteral("台湾省")
                        || row.County.attribute(QStringLiteral("CountyName")) == QStringLiteral("金门县"))
                << where;
        } else {
            EXPECT_TRUE(sixDigits.match(code).hasMatch()) << where << " " << code.toStdString();
            // The placeholder consists of six digits and would pass the pattern, so it needs its
            // own check.
            EXPECT_NE(code, QLatin1String("999999")) << where;
        }
    }
    // 358 counties of Taiwan and Kinmen. The branch above permits an empty code there without
    // demanding it; this total would notice if one of them gained a code.
    EXPECT_EQ(empty, 358 + 1);
}

TEST(RegionDirectory, NamesAreUniqueWithinTheirParent)
{
    // The sets are made anew for each parent, so only names side by side may not repeat: 南山区 may
    // stand under both 深圳市 and 鹤岗市, but not twice under one of them.
    QSet<QString> provinces;
    for (const QDomElement& p : ChinaProvinces()) {
        const QString province = p.attribute(QStringLiteral("ProvinceName"));
        EXPECT_FALSE(provinces.contains(province)) << province.toStdString();
        provinces.insert(province);
        QSet<QString> cities;
        for (const QDomElement& c : Items(p, QStringLiteral("Citys"), QStringLiteral("City"))) {
            const QString city = c.attribute(QStringLiteral("CityName"));
            EXPECT_FALSE(cities.contains(city)) << city.toStdString();
            cities.insert(city);
            QSet<QString> counties;
            for (const QDomElement& k : Items(c, QStringLiteral("Countys"), QStringLiteral("County"))) {
                const QString county = k.attribute(QStringLiteral("CountyName"));
                EXPECT_FALSE(counties.contains(county)) << city.toStdString() << "/" << county.toStdString();
                counties.insert(county);
            }
        }
    }
}

// The generator stops the build on data it cannot turn into a sound
// directory, and makes the shipped file again from unchanged data.
TEST(RegionGenerator, RefusesFaultyDataAndReproducesTheShippedFile)
{
    // Found by its place relative to the shipped directory, so the generator must have been built
    // before this test runs.
    const QString generator = QDir(TestSupport::ShippedDir()).filePath(QStringLiteral("../../generators/daymark_regiongen"));
    ASSERT_TRUE(QFile::exists(generator)) << generator.toStdString();
    const QDir data(QDir(TestSupport::SourceDir()).filePath(QStringLiteral("resources/data/regions")));
    // The order matters twice: it is the order of the generator's arguments, and the cases below
    // pick a file by its index here.
    const QStringList inputs{QStringLiteral("china_counties_postcodes.json"), QStringLiteral("taiwan_counties.json"),
                             QStringLiteral("countries.csv")};

    // One run of the generator: which input is altered, what is replaced in it, and whether the
    // run must succeed.
    struct TCase {
        const char* What;
        int Input;            // index into inputs
        const char* From;     // replaced once; nullptr: data unchanged
        const char* To;
        bool Succeeds;
    };
    // Each fault is a single small change, so a refusal can be traced to it. Turning 4453011 into
    // the right 453011 must fail as well: a correction that no longer finds its fault is out of
    // date and has to be noticed.
    const TCase cases[] = {
        {"unchanged data", 0, nullptr, nullptr, true},
        {"placeholder postcode outside the fix-up table", 0, "\"zipCode\": \"100089\"", "\"zipCode\": \"999999\"", false},
        {"seven-digit postcode", 0, "\"zipCode\": \"100089\"", "\"zipCode\": \"1000890\"", false},
        {"a county twice in one city", 0, "\"name\": \"西城区\"", "\"name\": \"东城区\"", false},
        {"a mended fault no longer in the data", 0, "4453011", "453011", false},
        {"countries without Chinese names", 2, "cnname", "chinese", false},
        {"broken JSON", 1, "[", "{", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A new directory for each case, so that no output of an earlier run can be taken for this
        // one's.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QStringList args;
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            QFile source(data.filePath(inputs.at(i)));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            QByteArray bytes = source.readAll();
            if (c.From && i == c.Input) {
                const qsizetype at = bytes.indexOf(c.From);
                // If the text is no longer in the data, nothing would be altered and the case
                // would test the good data instead; the test stops here.
                ASSERT_GE(at, 0);
                // Replaces the first occurrence only and leaves later ones as they are.
                bytes.replace(at, qstrlen(c.From), c.To);
            }
            // The altered bytes go into a copy, so the source data is never written. The copy is
            // closed at the end of its round of the loop, which puts its content on disk before
            // the generator starts.
            QFile copy(dir.filePath(inputs.at(i)));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(bytes);
            args.append(copy.fileName());
        }
        const QString output = dir.filePath(QStringLiteral("GlobalCity.xml"));
        args.append(output);
        // Starts at a value that fits neither outcome, so a run that reports no exit code fails in
        // both branches.
        int exitCode = -1;
        QByteArray errors;
        TestSupport::RunProcess(generator, args, {}, &exitCode, &errors);
        if (c.Succeeds) {
            ASSERT_EQ(exitCode, 0) << errors.toStdString();
            QFile made(output);
            QFile shipped(QDir(TestSupport::ShippedDir()).filePath(QStringLiteral("Config/GlobalCity.xml")));
            ASSERT_TRUE(made.open(QIODevice::ReadOnly));
            ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
            // Byte for byte the same. Compared inside EXPECT_TRUE, since EXPECT_EQ would print
            // both files in full on a difference.
            EXPECT_TRUE(made.readAll() == shipped.readAll());
        } else {
            // Exactly 1, a refusal by the generator itself; merely asking for a code other than 0
            // would also accept a crash. It must give a reason and leave no output file that a
            // build could pick up.
            EXPECT_EQ(exitCode, 1);
            EXPECT_FALSE(errors.isEmpty());
            EXPECT_FALSE(QFile::exists(output));
        }
    }
}
