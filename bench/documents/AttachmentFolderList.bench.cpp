// Listing a folder of the attachment directory in the attachments page.
//
// A folder of 20,000 files, 2,000 of them copies attached to the record
// (kind 1), is listed by the file list (TFamAttachmentFile::
// LoadAttachmentFile: one read of the folder, the attachment of each file
// looked up, type names and pictures by extension); against it, Qt's own
// listing of the same folder (QDir::entryInfoList, names and file
// information). Both run in the same process on the same folder, warm;
// rounds alternate which goes first; counters are medians over the rounds.
//
// vs_dir_listing: the file list's fill over QDir::entryInfoList.
// load_ms, entryinfolist_ms: the two sides.
#include "common/BenchSupport.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DataDefine.h"
#include "documents/FormMgr.AttachmentEdit.h"
#include "documents/ui/Frame.AttachmentFileFrame.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int FileCount = 20000;
constexpr int AttachedCount = 2000;
constexpr int Rounds = 7;

void AttachmentFolderList(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    QTemporaryDir home;
    BenchSupport::MakeProgramFolder(home.path());
    TDataMgrCenter center;
    SetDataMgrCenter(&center);
    TDMSQLite& db = *center.LocalAttachment();
    db.Connect(home.filePath(QStringLiteral("Data/Local/Attachment.db")), false);
    TMemoryDialogOptions options;
    TDMIcon icons(options);

    const QString folder = db.AttachmentFilePath() + QStringLiteral("Big/");
    QDir().mkpath(folder);
    const char* const extensions[] = {".txt", ".docx", ".pdf", ".xlsx", ".png", ".zip"};
    {
        TDMSQLiteTransaction transaction(db);
        Platform::TSqlStatement insert = db.Prepare(QStringLiteral(
            "INSERT INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, AttachmentLink, DeleteFlag, "
            "CreateDT, UpdateDT, ClientModify) VALUES (?1, 'REC', 1, ?2, 1, 0, 1000, 1000, 0)"));
        for (int i = 0; i < FileCount; ++i) {
            const QString name = QStringLiteral("文件%1%2").arg(i, 5, 10, QLatin1Char('0')).arg(
                QLatin1String(extensions[i % std::size(extensions)]));
            QFile file(folder + name);
            if (!file.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write the files");
            if (i % (FileCount / AttachedCount) == 0) {
                insert.BindAll(QVariantList{QStringLiteral("K%1").arg(i), QStringLiteral("Big/") + name});
                insert.Execute();
                insert.Reset();
            }
        }
        transaction.Commit();
    }
    TFormMgrAttachmentEdit edit;
    edit.LoadAttachment(false, QStringLiteral("REC"), aftTask);
    TFamAttachmentFile frame;
    frame.SetAttachmentEdit(&edit);
    frame.LoadAttachmentFile(folder, false); // warm: caches of type names and pictures
    if (frame.Model()->rowCount() != FileCount)
        throw std::runtime_error("the folder was not listed whole");

    std::vector<double> load, listing;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            const auto runLoad = [&] {
                const auto start = std::chrono::steady_clock::now();
                frame.LoadAttachmentFile(folder, false);
                load.push_back(BenchSupport::Since(start));
            };
            const auto runListing = [&] {
                const auto start = std::chrono::steady_clock::now();
                const QFileInfoList entries =
                    QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
                benchmark::DoNotOptimize(entries.size());
                listing.push_back(BenchSupport::Since(start));
            };
            if (round % 2) {
                runListing();
                runLoad();
            } else {
                runLoad();
                runListing();
            }
        }
    }
    const double loadMs = BenchSupport::Median(load) * 1000;
    const double listingMs = BenchSupport::Median(listing) * 1000;
    state.counters["vs_dir_listing"] = loadMs / listingMs;
    state.counters["load_ms"] = loadMs;
    state.counters["entryinfolist_ms"] = listingMs;
    int attached = 0;
    for (const TAttachment& item : frame.Model()->Items())
        attached += item.State == 0;
    state.counters["attached"] = attached;
    db.Disconnect();
    SetDataMgrCenter(nullptr);
}

} // namespace

BENCHMARK(AttachmentFolderList)->Iterations(1)->Unit(benchmark::kMillisecond);
