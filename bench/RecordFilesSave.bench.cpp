// Saving a record's files when little of them changed.
//
// Attachments: a record with 200 attachments (50 stored in the database,
// 200 KB each, and 150 links and copies); the user edited one stored
// attachment in its extracted file, and the list is saved
// (TFormMgrAttachmentEdit::SaveAttachment). Against it: the same edit
// saved in a list that holds that attachment alone.
// Images: a document with 50 images of 200 KB, one of them changed, stored
// as the document owners store them (TSQLiteHTMLAttachment::
// SaveHTMLAttachment). Against it: reading the 50 image files into memory.
//
// Both sides of each pair run in the same process on the same database;
// rounds alternate which goes first. Counters are medians over the rounds.
//
// one_change_vs_one_row: the 200-attachment save over the one-row save.
// images_vs_read: the document's store over reading its image files.
// rows_written: attachment rows one save of the 200-attachment list writes.
// mib_read: MiB one store of the document reads (files and database, as
// the kernel counts the process's reads).
// For information: write_one_ms, writing the changed image alone (one
// UPDATE and its commit, the floor of any store that changes a row), and
// unchanged_vs_read, storing the document again without a change over
// reading its files.
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "core/DataMgr.Upgrade.h"
#include "core/ProgramFolder.h"
#include "core/SQLite.Base.h"
#include "core/AppPaths.h"
#include "documents/FormMgr.AttachmentEdit.h"
#include "documents/SQLite.HTMLAttachment.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using BenchSupport::Median;
using BenchSupport::Since;

constexpr int AttachmentCount = 200;
constexpr int StoredCount = 50;
constexpr int ImageCount = 50;
constexpr int FileSize = 200 * 1024;

QByteArray RandomBytes(QRandomGenerator& random, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / int(sizeof(quint32)));
    return bytes;
}

void WriteWhole(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

struct TAccount {
    QTemporaryDir Home;
    TDataMgrCenter Center;
    TDMSQLite* Db = nullptr;

    TAccount()
    {
        BenchSupport::MakeProgramFolder(Home.path());
        SetDataMgrCenter(&Center);
        Db = Center.LocalAttachment();
        Db->Connect(Home.filePath(QStringLiteral("Data/Local/Attachment.db")), false);
        // As the data centre opens an account's databases.
        UpgradeAttachmentDatabase(*Db);
    }
    ~TAccount()
    {
        Db->Disconnect();
        SetDataMgrCenter(nullptr);
    }
};

// Bytes the process has read so far (read and pread calls, cached or not).
qint64 BytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

void RecordFilesSave(benchmark::State& state)
{
    TAccount account;
    TDMSQLite& db = *account.Db;
    QRandomGenerator random(27);

    // ---- attachments: "REC" holds 200, "ONE" the stored one alone.
    {
        TDMSQLiteTransaction transaction(db);
        Platform::TSqlStatement insert = db.Prepare(QStringLiteral(
            "INSERT INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, FileBlob, AttachmentLink, "
            "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (?1, ?2, 1, ?3, ?4, ?5, 0, 1000, 1000, 0)"));
        const auto add = [&](const QString& key, const QString& owner, const QString& name, const QVariant& blob,
                             int link) {
            insert.BindAll(QVariantList{key, owner, name, blob, link});
            insert.Execute();
            insert.Reset();
        };
        for (int i = 0; i < AttachmentCount; ++i) {
            const QString key = QStringLiteral("REC-%1").arg(i, 3, 10, QLatin1Char('0'));
            if (i < StoredCount)
                add(key, "REC", QStringLiteral("附件%1.pdf").arg(i), RandomBytes(random, FileSize), alUserDB);
            else if (i % 2)
                add(key, "REC", QStringLiteral("/home/user/文档/报告%1.docx").arg(i), QVariant(), alFileLink);
            else
                add(key, "REC", QStringLiteral("项目/计划%1.xlsx").arg(i), QVariant(), alUserPath);
        }
        add("ONE-0", "ONE", "附件.pdf", RandomBytes(random, FileSize), alUserDB);
        transaction.Commit();
    }
    TFormMgrAttachmentEdit list;
    list.LoadAttachment(false, "REC", aftTask);
    TFormMgrAttachmentEdit single;
    single.LoadAttachment(false, "ONE", aftTask);
    const QString listFile = list.OpenAttachment("REC-007");
    const QString singleFile = single.OpenAttachment("ONE-0");

    // ---- images: the document "DOC" and its 50 files, stored as they are.
    const QString folder = account.Home.filePath(QStringLiteral("Template/DOC/"));
    QDir().mkpath(folder);
    QStringList images;
    for (int i = 0; i < ImageCount; ++i) {
        images << folder + QStringLiteral("image%1.png").arg(i);
        WriteWhole(images.back(), RandomBytes(random, FileSize));
    }
    TSQLiteHTMLAttachment(&db).SaveHTMLAttachment("DOC", images, hftTaskSummary);
    // An image of its own for the write of one image alone.
    TSQLiteHTMLAttachment(&db).SaveHTMLAttachment("SPARE", {images.at(0)}, hftTaskSummary);

    std::vector<double> listSave, singleSave, store, read, unchanged, writeOne, mibRead;
    int rowsWritten = 0;
    bool listFirst = true;
    for (auto _ : state) {
        // The user's edit, outside the timed part: new bytes of the same
        // length, so that only the bytes can tell.
        WriteWhole(listFile, RandomBytes(random, FileSize));
        WriteWhole(singleFile, RandomBytes(random, FileSize));
        WriteWhole(images.at(int(random.bounded(ImageCount))), RandomBytes(random, FileSize));

        const auto saveList = [&] {
            const auto t = std::chrono::steady_clock::now();
            rowsWritten = list.SaveAttachment();
            listSave.push_back(Since(t));
        };
        const auto saveSingle = [&] {
            const auto t = std::chrono::steady_clock::now();
            single.SaveAttachment();
            singleSave.push_back(Since(t));
        };
        const auto storeImages = [&] {
            const qint64 before = BytesRead();
            const auto t = std::chrono::steady_clock::now();
            TSQLiteHTMLAttachment(&db).SaveHTMLAttachment("DOC", images, hftTaskSummary);
            store.push_back(Since(t));
            mibRead.push_back(double(BytesRead() - before) / (1024.0 * 1024.0));
        };
        const auto readImages = [&] {
            const auto t = std::chrono::steady_clock::now();
            qint64 bytes = 0;
            for (const QString& image : images) {
                QFile file(image);
                if (!file.open(QIODevice::ReadOnly))
                    throw std::runtime_error("cannot read " + image.toStdString());
                bytes += file.readAll().size();
            }
            benchmark::DoNotOptimize(bytes);
            read.push_back(Since(t));
        };
        if (listFirst) {
            saveList();
            saveSingle();
            storeImages();
            readImages();
        } else {
            saveSingle();
            saveList();
            readImages();
            storeImages();
        }
        listFirst = !listFirst;
        state.SetIterationTime(listSave.back() + store.back());

        // For information: the same store without a change, and the write
        // of one image alone.
        auto t = std::chrono::steady_clock::now();
        TSQLiteHTMLAttachment(&db).SaveHTMLAttachment("DOC", images, hftTaskSummary);
        unchanged.push_back(Since(t));
        const QByteArray bytes = RandomBytes(random, FileSize);
        t = std::chrono::steady_clock::now();
        {
            TDMSQLiteTransaction transaction(db);
            db.SQLExce(QStringLiteral("UPDATE HTMLAttachment SET FileBlob = :Bytes, UpdateDT = :Now, "
                                      "ClientModify = 1 WHERE ForeignID = 'SPARE'"),
                       {{QStringLiteral("Bytes"), bytes}, {QStringLiteral("Now"), TSQLiteBase::GetNowSeconds()}});
            transaction.Commit();
        }
        writeOne.push_back(Since(t));
    }
    state.counters["one_change_vs_one_row"] = Median(listSave) / Median(singleSave);
    state.counters["images_vs_read"] = Median(store) / Median(read);
    state.counters["rows_written"] = rowsWritten;
    state.counters["mib_read"] = Median(mibRead);
    state.counters["write_one_ms"] = Median(writeOne) * 1000;
    state.counters["unchanged_vs_read"] = Median(unchanged) / Median(read);
    state.counters["list_save_ms"] = Median(listSave) * 1000;
    state.counters["single_save_ms"] = Median(singleSave) * 1000;
    state.counters["store_ms"] = Median(store) * 1000;
    state.counters["read_ms"] = Median(read) * 1000;
}
BENCHMARK(RecordFilesSave)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
