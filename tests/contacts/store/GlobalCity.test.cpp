// The region directory: lookups on the shipped file and on small files, the
// rebuild of a missing file, a folder that cannot be written, hostile files,
// and a rebuild killed at random moments.
#include "contacts/store/CityCode.h"
#include "contacts/store/GlobalCityOptions.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString ShippedFile()
{
    return QDir(TestSupport::ShippedDir()).filePath(QStringLiteral("Config/GlobalCity.xml"));
}

// A file that cannot be opened gives the same empty result as an empty file, so a caller that
// needs content has to check for it.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
// goes on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every element and attribute of a directory, one line each.
QStringList Dump(const TXMLCountrysType& countrys)
{
    // The indent and the letter show the level, and a county line ends in its post code, so a
    // county without attributes gives "   K |". The Find methods return null where the container
    // element is absent, hence the pointer test in each loop condition.
    QStringList lines;
    for (int c = 0; c < countrys.Count(); ++c) {
        lines << QStringLiteral("C ") + countrys[c].CountryName;
        const TXMLProvincesType* provinces = countrys[c].FindProvinces();
        for (int p = 0; provinces && p < provinces->Count(); ++p) {
            lines << QStringLiteral(" P ") + (*provinces)[p].ProvinceName;
            const TXMLCitysType* citys = (*provinces)[p].FindCitys();
            for (int i = 0; citys && i < citys->Count(); ++i) {
                lines << QStringLiteral("  T ") + (*citys)[i].CityName;
                const TXMLCountysType* countys = (*citys)[i].FindCountys();
                for (int k = 0; countys && k < countys->Count(); ++k)
                    lines << QStringLiteral("   K ") + (*countys)[k].CountyName + QLatin1Char('|') + (*countys)[k].PostCode;
            }
        }
    }
    return lines;
}

class GlobalCityTest : public ::testing::Test {
protected:
    QTemporaryDir FDir;
    QString Write(const QByteArray& bytes)
    {
        // The counter gives g1.xml, g2.xml and so on, so a test can write several files without
        // one replacing another.
        const QString name = FDir.filePath(QStringLiteral("g%1.xml").arg(++FCount));
        WriteAll(name, bytes);
        return name;
    }
    int FCount = 0;
};

} // namespace

TEST_F(GlobalCityTest, AnswersTheCascadeFromTheShippedFile)
{
    const TGlobalCity city(ShippedFile());
    QStringList list;
    city.GetCountry(list);
    // An ASSERT and not an EXPECT, since first() must not be called on an empty list.
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first(), QStringLiteral("中国"));
    city.GetProvince(QStringLiteral("中国"), list);
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first(), QStringLiteral("北京市"));
    EXPECT_EQ(list.last(), QStringLiteral("澳门特别行政区"));
    city.GetCounty(QStringLiteral("中国"), QStringLiteral("北京市"), QStringLiteral("北京市"), list);
    EXPECT_TRUE(list.contains(QStringLiteral("东城区")));
    EXPECT_EQ(city.GetPostCode(QStringLiteral("中国"), QStringLiteral("北京市"), QStringLiteral("北京市"),
                               QStringLiteral("东城区")),
              QStringLiteral("100010"));
    // An unknown county gives an empty string and no exception. The unknown city and province
    // below likewise leave an empty list, although the list still held names from the call before.
    EXPECT_EQ(city.GetPostCode(QStringLiteral("中国"), QStringLiteral("北京市"), QStringLiteral("北京市"),
                               QStringLiteral("不存在区")),
              QString());
    city.GetCounty(QStringLiteral("中国"), QStringLiteral("北京市"), QStringLiteral("不存在市"), list);
    EXPECT_TRUE(list.isEmpty());
    city.GetCity(QStringLiteral("中国"), QStringLiteral("不存在省"), list);
    EXPECT_TRUE(list.isEmpty());
    // A country of the list without regions.
    city.GetCountry(list);
    // The list was filled again just above because the failed lookups had emptied it, and last()
    // needs an element.
    city.GetProvince(list.last(), list);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(GlobalCityTest, LookupsOnSmallFiles)
{
    // Both names appear twice on purpose. The first Land has no provinces and the second has one;
    // the two Ruritanias differ in letter case, and each has a North with a different city.
    const QString file = Write(R"(<?xml version="1.0"?>
<Countrys>
 <Country CountryName="Land"/>
 <Country CountryName="Land"><Provinces><Province ProvinceName="Second"/></Provinces></Country>
 <Country CountryName="Ruritania"><Provinces>
  <Province ProvinceName="North"><Citys><City CityName="Hill"><Countys><County CountyName="A" PostCode="1"/></Countys></City></Citys></Province>
 </Provinces></Country>
 <Country CountryName="RURITANIA"><Provinces>
  <Province ProvinceName="North"><Citys><City CityName="Vale"><Countys><County CountyName="B" PostCode="2"/></Countys></City></Citys></Province>
  <Province ProvinceName="South"><Citys><City CityName="Port"/></Citys></Province>
 </Provinces></Country>
</Countrys>)");
    const TGlobalCity city(file);
    QStringList list;
    // Get runs the lookup only when the loop calls it, inside the trace of its case, and returns a
    // copy of the shared list.
    struct TCase {
        const char* What;
        std::function<QStringList()> Get;
        QStringList Expected;
    };
    // A listing stops at the first element that matches the whole path. Land gives nothing, not
    // "Second", and the cities of North are Hill alone, without Vale. A path that fails in the
    // first Ruritania is tried in the next: its North has no Vale, so the search goes on to
    // RURITANIA and finds county B.
    const TCase cases[] = {
        {"the first of two countries of one name", [&] { city.GetProvince("Land", list); return list; }, {}},
        {"another letter case", [&] { city.GetProvince("ruritania", list); return list; }, {"North"}},
        {"cities of the first matching province", [&] { city.GetCity("ruritania", "north", list); return list; }, {"Hill"}},
        {"on to the next country of the name", [&] { city.GetCounty("Ruritania", "North", "Vale", list); return list; }, {"B"}},
        {"a province only the second country has", [&] { city.GetCity("Ruritania", "South", list); return list; }, {"Port"}},
        {"a city without counties", [&] { city.GetCounty("Ruritania", "South", "Port", list); return list; }, {}},
        {"no such country", [&] { city.GetProvince("Atlantis", list); return list; }, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(c.Get(), c.Expected);
    }
    // All four names match in any letter case, and the search again passes the first country to
    // reach Vale. In the next line county B is not under Hill, which holds only A, so the answer
    // is empty.
    EXPECT_EQ(city.GetPostCode("ruritania", "NORTH", "vale", "b"), QStringLiteral("2"));
    EXPECT_EQ(city.GetPostCode("Ruritania", "North", "Hill", "B"), QString());
}

TEST_F(GlobalCityTest, AMissingFileIsBuiltAgainFromTheBuiltInDirectory)
{
    const QString file = FDir.filePath(QStringLiteral("GlobalCity.xml"));
    // The constructor itself writes the missing file, so the file must exist before any lookup is
    // made.
    const TGlobalCity city(file);
    ASSERT_TRUE(QFile::exists(file));
    const QByteArray shipped = ReadAll(ShippedFile());
    // The parsed contents are compared first, because a difference in the lists prints readable
    // lines. The byte comparison below uses EXPECT_TRUE, which keeps two whole files out of the
    // failure message.
    EXPECT_EQ(Dump(*ReadCityOptionsXML(ReadAll(file), file)), Dump(*ReadCityOptionsXML(shipped, ShippedFile())));
    // Written as the build writes it.
    EXPECT_TRUE(ReadAll(file) == shipped);
    // AddCountryNames must give the same names in the same order as the directory, not just the
    // same set.
    QStringList names;
    AddCountryNames(names);
    QStringList countries;
    city.GetCountry(countries);
    EXPECT_EQ(names, countries);
    // Only the missing file is written.
    WriteAll(file, "<Countrys><Country CountryName=\"X\"/></Countrys>");
    // The file now exists with one country, X. Getting just X back shows that the constructor read
    // it and did not replace it with the built-in directory.
    TGlobalCity(file).GetCountry(countries);
    EXPECT_EQ(countries, QStringList{"X"});
}

TEST_F(GlobalCityTest, AFolderThatCannotBeWrittenGivesAnErrorAndNoFile)
{
    const QString config = FDir.filePath(QStringLiteral("Config"));
    ASSERT_TRUE(QDir().mkpath(config));
    const QString file = config + QStringLiteral("/GlobalCity.xml");
    // In Qt's flags each hex digit is one class of user: 7 for the owner, and 5, read and enter,
    // for the others. QTemporaryDir creates its folder for the owner alone, so without this
    // another account could not even reach Config.
    QFile::setPermissions(FDir.path(), QFileDevice::Permissions(0x7555));
    QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // The result comes back as text and is judged out here. "no error" does not contain the file
    // path, so a constructor that succeeds fails the check below.
    const QString answer = TestSupport::RunAsUser([&] {
        try {
            TGlobalCity city(file);
            return QStringLiteral("no error");
        } catch (const ECityOptionsXMLError& e) {
            return QString::fromUtf8(e.what());
        }
    });
    // Write permission is given back so that the temporary folder can be removed even if something
    // was left in Config.
    QFile::setPermissions(config, QFileDevice::Permissions(0x7700));
    EXPECT_TRUE(answer.contains(file)) << answer.toStdString();
    // Hidden entries are listed too, so a temporary file whose name starts with a dot would also
    // be found.
    EXPECT_TRUE(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(GlobalCityTest, HostileFilesGiveAnErrorOrTheElementsThatParse)
{
    // Ten thousand opening tags and then as many closing ones: well-formed XML that a reader
    // recursing once per level would follow 10,000 calls deep.
    QByteArray nested;
    for (int i = 0; i < 10000; ++i)
        nested += "<Country>";
    for (int i = 0; i < 10000; ++i)
        nested += "</Country>";
    // Each entity names the one before it four times. a0 is "ha", a1 is 8 characters, a2 is 32,
    // and a999 would be 4 to the power 999 copies of "ha", so it must be refused without being
    // expanded.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE Countrys [\n<!ENTITY a0 \"ha\">\n";
    for (int i = 1; i < 1000; ++i)
        laughs += QStringLiteral("<!ENTITY a%1 \"&a%2;&a%2;&a%2;&a%2;\">\n").arg(i).arg(i - 1).toUtf8();
    laughs += "]>\n<Countrys><Country CountryName=\"&a999;\"/></Countrys>";
    const QByteArray shipped = ReadAll(ShippedFile());
    // FF FE is the little-endian byte order mark. utf16() gives the text in the byte order of the
    // machine, so the mark fits on a little-endian one. The size is doubled because append counts
    // bytes and each code unit has two.
    QByteArray utf16("\xFF\xFE");
    const QString utf16Text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Countrys><Country CountryName=\"中国\"/></Countrys>");
    utf16.append(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2);
    struct TCase {
        const char* What;
        QByteArray Bytes;
        QStringList Elements; // empty: an error
    };
    // Elements count only under their proper parent. In the nested case the outer Country is kept
    // and those inside it are ignored, which leaves "C ". In the misplaced case the stray County,
    // the Citys directly under a Country and the Country inside Provinces all drop out, which
    // leaves A and its province P. Missing attributes read as empty text.
    const TCase cases[] = {
        {"not XML", "Region,Post code\nBeijing,100000\n", {}},
        {"empty", "", {}},
        {"truncated", shipped.left(shipped.size() / 2), {}},
        {"another root", "<Root><Country CountryName=\"A\"/></Root>", {}},
        {"entities nested a thousandfold", laughs, {}},
        {"an undeclared entity", "<Countrys><Country CountryName=\"&x;\"/></Countrys>", {}},
        {"10,000 nested elements", "<Countrys>" + nested + "</Countrys>", {"C "}},
        {"attributes missing",
         "<Countrys><Country><Provinces><Province><Citys><City><Countys><County/></Countys></City></Citys></Province>"
         "</Provinces></Country></Countrys>",
         {"C ", " P ", "  T ", "   K |"}},
        {"elements in the wrong places",
         "<Countrys><County CountyName=\"stray\"/><Country CountryName=\"A\"><Citys><City CityName=\"x\"/></Citys>"
         "<Provinces><Country CountryName=\"inner\"/><Province ProvinceName=\"P\"/></Provinces>x</Country></Countrys>",
         {"C A", " P P"}},
        {"UTF-16 with a mark", utf16, {"C 中国"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString file = Write(c.Bytes);
        QElapsedTimer timer;
        timer.start();
        // An exception is accepted only for a case with no expected elements, and its message must
        // name the file. Any other exception type is not caught here and fails the test.
        try {
            const TGlobalCity city(file);
            EXPECT_EQ(Dump(const_cast<TGlobalCity&>(city).XMLCountrysType()), c.Elements);
        } catch (const ECityOptionsXMLError& e) {
            EXPECT_TRUE(c.Elements.isEmpty()) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(file)) << e.what();
        }
        // The time limit holds for each case by itself and covers reading and dumping, so a file
        // that is answered correctly but very slowly fails too.
        EXPECT_LT(timer.elapsed(), 5000);
    }
    // Above the size bound, and not a regular file: refused before reading.
    const QString large = FDir.filePath(QStringLiteral("large.xml"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize sets the length to 20 MiB, 20,971,520 bytes, without any content having to be
        // written.
        ASSERT_TRUE(file.resize(20 * 1024 * 1024));
    }
    const QString fifo = FDir.filePath(QStringLiteral("fifo.xml"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
    // type therefore has to be checked before the open, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // The third path is the temporary directory itself, which exists but is not a regular file.
    for (const QString& file : {large, fifo, FDir.path()}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_THROW(TGlobalCity{file}, ECityOptionsXMLError);
    }
}

// A child rebuilding the missing file is killed after a seeded random delay:
// afterwards the file is missing or whole, byte for byte.
TEST_F(GlobalCityTest, ARebuildKilledAtRandomLeavesNoPartFile)
{
    const QString file = FDir.filePath(QStringLiteral("GlobalCity.xml"));
    QElapsedTimer timer;
    timer.start();
    // The braces matter: TGlobalCity(file); as a statement would declare a new variable called
    // file instead of building a directory from the path.
    TGlobalCity{file};
    // The time of one full rebuild in microseconds, at least 1000, sets the range of the delays
    // below. They run from 0 to just under one and a half times this value: a rebuild of 4000
    // gives 0 to 5999, so kills fall before, during and after the write.
    const qint64 rebuildUs = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
    const QByteArray whole = ReadAll(file);
    ASSERT_FALSE(whole.isEmpty());
    // The fixed seed repeats the random sequence, but the delays also scale with the measured
    // time, so two runs need not kill at the same points.
    QRandomGenerator random(20261213);
    // The two counts are only reported. How the rounds divide depends on timing, so no split is
    // required.
    int missing = 0, complete = 0;
    const int rounds = TestSupport::KillRounds(50, 8);
    for (int round = 0; round < rounds; ++round) {
        // The child rebuilds only a missing file, so a complete one from the last round has to go
        // first.
        ASSERT_TRUE(!QFile::exists(file) || QFile::remove(file));
        const pid_t pid = TestSupport::ForkChild([&] { TGlobalCity{file}; });
        // This must stop the test if the fork failed: kill with a pid of -1 would signal every
        // process the user may signal, and 0 the whole process group.
        ASSERT_GT(pid, 0);
        ::usleep(useconds_t(random.bounded(quint32(rebuildUs * 3 / 2))));
        ::kill(pid, SIGKILL);
        // Waiting makes sure the child has ended before the file is looked at, and reaps it. A
        // child that finished early stays a zombie until then, so its pid cannot have passed to
        // another process when the kill is sent.
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!QFile::exists(file)) {
            ++missing;
        } else {
            ASSERT_TRUE(ReadAll(file) == whole) << "round " << round;
            ++complete;
        }
        // A killed child can leave its temporary file behind, and these are cleared after each
        // round. The pattern needs a dot after "xml", so it cannot match GlobalCity.xml itself.
        for (const QString& left : QDir(FDir.path()).entryList({QStringLiteral("GlobalCity.xml.*")}, QDir::Files | QDir::Hidden))
            QFile::remove(FDir.filePath(left));
    }
    RecordProperty("missing", missing);
    RecordProperty("complete", complete);
    // After any kill the next start rebuilds it.
    if (!QFile::exists(file))
        TGlobalCity{file};
    // Holds both when the last round left a complete file and when the file was just rebuilt.
    EXPECT_TRUE(ReadAll(file) == whole);
}
