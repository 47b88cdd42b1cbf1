// The contact steps of a legacy import (categories, contacts, profiles) from
// a written "GTD.mdb" of 20,000 live contacts (every column of the contact
// statement, a Content of 300 characters, two category lines each) and
// their profiles: reader process, stage, the ten contact tables, the links,
// the profiles and the remark documents in the account's task database, in
// one transaction; against libmdb in this process reading Linkman and MK66
// alone, in the same run on the same file.
// - vs_floor = import_ms / floor_ms (goal: at most 1.5), where the floor is
//   the rows the import wrote inserted again through plain SQLite into a
//   fresh account of the same schema and settings (LegacyBenchAccount.h);
// - vs_libmdb = import_ms / libmdb_ms, for information;
// - contacts_per_s of the import; libmdb_ms, import_ms (means).
// DAYMARK_BENCH_LEGACY_CONTACTS changes the contact count.
#include "core/AppPaths.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "legacy/Access.Contact.h"
#include "legacy/Access.DMAccess.h"
#include "legacy/LegacySource.h"
#include "legacy/LegacyStage.h"
#include "support/JetWriter.h"
#include "support/OldSchema.h"

#include <benchmark/benchmark.h>

#include "LegacyBenchAccount.h"
#include "LibmdbLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

constexpr int Categories = 50;

int ContactCount()
{
    const int rows = qEnvironmentVariableIntValue("DAYMARK_BENCH_LEGACY_CONTACTS");
    return rows > 0 ? rows : 20000;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString Guid(const char* APrefix, int AIndex)
{
    return QStringLiteral("{%1-0000-4000-8000-%2}").arg(QLatin1String(APrefix)).arg(AIndex, 12, 10, QLatin1Char('0'));
}

QString ContactFile()
{
    const QString path = Folder().filePath(QStringLiteral("GTD.mdb"));
    if (QFile::exists(path))
        return path;
    TJetWriter w(path);
    std::vector<TJetColumn> columns = OldSchema::Columns(QStringLiteral("LinkmanType"), true);
    w.BeginTable(QStringLiteral("LinkmanType"), columns);
    for (int r = 0; r < Categories; ++r) {
        QVariantList row;
        for (const TJetColumn& c : columns)
            row << (c.Name == QStringLiteral("TypeID") ? QVariant(Guid("CCCCCCCC", r)) : OldSchema::Sample(c, r));
        w.AddRow(row);
    }
    columns = OldSchema::Columns(QStringLiteral("Linkman"), true);
    w.BeginTable(QStringLiteral("Linkman"), columns);
    for (int r = 0; r < ContactCount(); ++r) {
        QVariantList row;
        for (const TJetColumn& c : columns) {
            if (c.Name == QStringLiteral("LinkmanID"))
                row << Guid("AAAAAAAA", r);
            else if (c.Name == QStringLiteral("DeleteFlag"))
                row << false;
            else if (c.Name == QStringLiteral("TypeID"))
                row << Guid("CCCCCCCC", r % Categories) + QStringLiteral("\r\n") + Guid("CCCCCCCC", (r + 1) % Categories);
            else if (c.Name == QStringLiteral("Content"))
                row << OldSchema::Sample(c, r, 300);
            else if (c.Name == QStringLiteral("PictureExt"))
                row << QStringLiteral(".jpg");
            else
                row << OldSchema::Sample(c, r);
        }
        w.AddRow(row);
    }
    columns = OldSchema::Columns(QStringLiteral("Mk66"), true);
    w.BeginTable(QStringLiteral("MK66"), columns);
    for (int r = 0; r < ContactCount(); ++r) {
        QVariantList row;
        for (const TJetColumn& c : columns)
            row << (c.Name == QStringLiteral("LinkmanID") ? QVariant(Guid("AAAAAAAA", r)) : OldSchema::Sample(c, r));
        w.AddRow(row);
    }
    w.Finish();
    return path;
}

void BM_LegacyImportContacts(benchmark::State& state)
{
    const QString file = ContactFile();
    TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
    double libmdbMs = 0;
    double importMs = 0;
    double floorMs = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBenchAccount bench(Folder().filePath(QStringLiteral("account%1/").arg(runs)));
        TDMSQLite &task = bench.Task, &attachment = bench.Attachment, &knowledge = bench.Knowledge;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (LibmdbLoop(file, {QStringLiteral("Linkman"), QStringLiteral("MK66")}) != 2L * ContactCount())
            state.SkipWithError("libmdb gave a wrong row count");
        const auto t1 = std::chrono::steady_clock::now();
        {
            TLegacyStage stage(Folder().filePath(QStringLiteral("stage%1").arg(runs)), QByteArrayLiteral("bench-stage-key"));
            TLegacySource::StageFile(file, stage, {QStringLiteral("LinkmanType"), QStringLiteral("Linkman"), QStringLiteral("MK66")});
            TDMAccess access;
            const TAccessAccount account{&task, &knowledge, &attachment};
            TDMSQLiteTransaction transaction(task);
            TAccessContactCategory(access, stage, account).LoadAccessContactCategory();
            TAccessContact(access, stage, account).LoadAccessContact();
            TAccessContactMK66(access, stage, account).LoadAccessContactMK66();
            transaction.Commit();
        }
        const auto t2 = std::chrono::steady_clock::now();
        libmdbMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        importMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        floorMs += 1000 * LegacyBench::InsertFloorSeconds(bench, Folder().filePath(QStringLiteral("floor%1/").arg(runs)));
        ++runs;
    }
    state.counters["libmdb_ms"] = libmdbMs / runs;
    state.counters["import_ms"] = importMs / runs;
    state.counters["vs_libmdb"] = importMs / libmdbMs;
    state.counters["floor_ms"] = floorMs / runs;
    state.counters["vs_floor"] = importMs / floorMs;
    state.counters["contacts_per_s"] = ContactCount() * runs / (importMs / 1000.0);
}
BENCHMARK(BM_LegacyImportContacts)->Name("LegacyImportContacts")->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The remark documents take the template from the program folder.
    QDir().mkpath(Folder().filePath(QStringLiteral("home/Config")));
    QFile::copy(QStringLiteral(DAYMARK_SHIPPED_DIR "/Config/HTMLTemplate.html"),
                Folder().filePath(QStringLiteral("home/Config/HTMLTemplate.html")));
    SetAppDir(Folder().filePath(QStringLiteral("home")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
