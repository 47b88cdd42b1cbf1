// Fuzz target: the ordered INI reader and every settings loader behind it.
//
// Each input is parsed as an INI text and written back, then taken as the
// content of each settings file of a program folder, loaded, saved, loaded
// and saved again. Besides crashes, hangs and unbounded memory (the
// sanitizers and libFuzzer's limits), it fails when reading back what was
// written changes anything: the second write must equal the first.
//
// The program folder lies under TMPDIR (tools/fuzz.sh points it at memory,
// since every save syncs its file).
#include "core/GeneralOptions.h"
#include "core/IniFile.h"
#include "core/ListColumnOptions.h"
#include "core/ProjectTaskOptions.h"
#include "core/UnvisibleOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir* gHome = nullptr;

void Fail(const char* what, const QByteArray& first, const QByteArray& second)
{
    std::fprintf(stderr, "%s: writing back what was read changed it\n--- first\n%s\n--- second\n%s\n", what,
                 first.constData(), second.constData());
    std::abort();
}

QString Home()
{
    return gHome->path();
}

QString ConfigFile(const char* name)
{
    return Home() + QStringLiteral("/Config/") + QLatin1String(name);
}

void Put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
}

QByteArray Get(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every value read as every type.
void ReadEverything(const TIniFile& ini)
{
    for (const QString& section : ini.ReadSections()) {
        for (const QString& key : ini.ReadSection(section)) {
            (void)ini.ReadString(section, key, QString());
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadBool(section, key, false);
            (void)ini.ReadFloat(section, key, 0.0);
            (void)ini.ReadTime(section, key, QTime());
        }
    }
}

void FuzzReader(const QByteArray& bytes)
{
    TIniFile ini(ConfigFile("Reader.ini"));
    if (!ini.LoadFromBytes(bytes))
        return;
    ReadEverything(ini);
    const QByteArray first = ini.ToBytes();
    TIniFile again(ConfigFile("Reader.ini"));
    if (!again.LoadFromBytes(first))
        Fail("reader refused its own output", first, QByteArray());
    const QByteArray second = again.ToBytes();
    if (first != second)
        Fail("reader", first, second);
}

// Loads the file, saves it, loads and saves again; Cycle makes, loads and
// saves one object.
template <class Cycle>
void FuzzLoader(const char* name, const QByteArray& bytes, Cycle cycle)
{
    const QString path = ConfigFile(name);
    Put(path, bytes);
    cycle();
    const QByteArray first = Get(path);
    cycle();
    const QByteArray second = Get(path);
    if (first != second)
        Fail(name, first, second);
}

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&)
{
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refused files are logged; thousands of runs a second would bury the
    // fuzzer's own report.
    qInstallMessageHandler(QuietMessages);
    gHome = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/daymark-fuzz-XXXXXX"));
    if (!gHome->isValid() || !QDir().mkpath(Home() + QStringLiteral("/Config")))
        std::abort();
    std::atexit([] { delete gHome; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FuzzReader(bytes);

    FuzzLoader("GeneralOptions.ini", bytes, [] {
        TGeneralOptions options(Home());
        options.Load();
        options.Save();
    });
    FuzzLoader("UnvisibleOptions.ini", bytes, [] {
        TUnvisibleOptions options(Home());
        options.Load(QSize(1920, 1080));
        options.Save();
    });
    FuzzLoader("ProjectTaskOptions", bytes, [] {
        TProjectTaskOptions options(Home(), nullptr);
        options.Load();
        options.Save();
    });
    // The eight layouts share their code; each is loaded, one is also saved.
    for (int i = 0; i < cllCount; ++i) {
        std::unique_ptr<TListColumnOptions> layout(NewColumnOptions(static_cast<TColumnLayout>(i), Home()));
        Put(layout->IniFile(), bytes);
        layout->Load();
        if (i == cllInbox) {
            FuzzLoader("InboxColumn.ini", bytes, [] {
                TInboxColumnOptions options(Home());
                options.Load();
                options.Save();
            });
        }
    }
    return 0;
}
