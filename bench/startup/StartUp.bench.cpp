// The program's start on a folder of N tasks shaped like a working account
// (tests/program/support/StartUpFolder.h: folders, projects, nested tasks,
// reminders, pre-start reminders, recurring templates due today), N =
// 10,000, 100,000 and 1,000,000, each start in a child process of this
// program started through the program's own start path (RegisterSubsystems
// and the main block, as main() runs them) on the offscreen platform, until
// the main window is shown. Every start begins from a fresh copy of the
// generated folder, written to disk before the start, so each makes the
// day's recurring items as a first start of the day does.
//
// - shown_ms: from the child's main() to the shown main window (median);
// - task_db_passes: the bytes the start read from the cloud account's
//   Task.db over the file's size. The bytes are the child's read
//   characters (/proc/self/io rchar) from its main() to the shown window,
//   less those of the same start on a folder made with no tasks (measured
//   in the same run): every other file it reads is the same in both
//   (goal at 100,000 tasks: at most 1.5);
// - vs_one_read: shown_ms over one_read_ms, one plain read of every task row
//   (every column of Task into typed memory) through a connection opened
//   as the program opens its databases, in this process, in the same round
//   (goal at 100,000 tasks: at most 2.5);
// - one_read_ms, task_db_mb; peak_mb, the child's largest resident size.
//
// DAYMARK_BENCH_STARTUP_ROUNDS changes the rounds (default 3).
// Run by hand: daymark_bench_startup --start-child HOME starts once and
// prints its figures.
#include "common/BenchClock.h"
#include "common/BenchMain.h"
#include "common/BenchSupport.h"
#include "common/TaskRawRows.h"

#include "core/DataMgr.DMSQLite.h"
#include "forms/Form.MainForm.h"
#include "forms/MessageBoxes.h"
#include "forms/ProgramMain.h"
#include "program/ProgramRegistration.h"
#include "support/StartUpFolder.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A value of /proc/self/io ("rchar:") or /proc/self/status ("VmHWM:").
qint64 ProcValue(const char* file, const char* name)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// ----------------------------------------------------------------- child

// A box during the start (a failed step, a damaged file) ends the child:
// no one would answer it, and such a start is none to measure.
class TNoBoxes : public IMessageBoxes {
public:
    int Show(const TMessageBoxRequest& request) override
    {
        std::fprintf(stderr, "daymark_bench_startup: the start showed \"%s\"\n", qPrintable(request.Text));
        std::fflush(stderr);
        ::_exit(4);
    }
};

// One start of the program in this process, as main() runs it, to the shown
// main window; prints "shown_ms read_bytes peak_kb" and ends the program as
// Exit does.
int StartChild(int argc, char** argv, std::chrono::steady_clock::time_point entered, qint64 readAtEntry)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Daymark"));
    RegisterSubsystems();
    TNoBoxes boxes;
    SetMessageBoxes(&boxes);
    TProgramSeams seams;
    // No status poll of the cloud server: it would ask the network.
    seams.MainFormDeps = [](TMainFormDeps& deps) { deps.StartPollThread = false; };
    bool shown = false;
    seams.Exec = [&](TFmDaymarkMain& main) {
        const double ms = BenchSupport::Since(entered) * 1000.0;
        const qint64 read = ProcValue("/proc/self/io", "rchar:") - readAtEntry;
        std::printf("STARTED %.3f %lld %lld\n", ms, static_cast<long long>(read),
                    static_cast<long long>(ProcValue("/proc/self/status", "VmHWM:")));
        std::fflush(stdout);
        shown = true;
        QTimer::singleShot(0, &main, [&main] { main.CloseMainForm(); });
        return QApplication::exec();
    };
    TProgramMain program({QStringLiteral("daymark"), QStringLiteral("--home"), QString::fromLocal8Bit(argv[2])},
                         seams);
    const int code = program.Run();
    return shown ? code : 3;
}

// ----------------------------------------------------------------- parent

struct TStart {
    double ShownMs = 0;
    qint64 ReadBytes = 0;
    double PeakMb = 0;
};

TStart StartOnce(const QString& home)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-child"), home});
    if (!child.waitForFinished(30 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("the start did not end normally");
    const QByteArray out = child.readAllStandardOutput();
    const qsizetype at = out.indexOf("STARTED ");
    if (at < 0)
        throw std::runtime_error("the start reported nothing");
    const QList<QByteArray> v = out.mid(at + 8, out.indexOf('\n', at) - at - 8).split(' ');
    if (v.size() != 3)
        throw std::runtime_error("the start reported something else");
    return {v[0].toDouble(), v[1].toLongLong(), v[2].toDouble() / 1024.0};
}

// Every task row, every column read into typed memory (one row's worth,
// written over by the next), through a connection opened as the program
// opens it.
double OneRead(const QString& taskDb)
{
    TDMSQLite db;
    db.Connect(taskDb, true);
    qint64 rows = 0;
    const double seconds = BenchSupport::Timed([&] {
        Platform::TSqlStatement st = db.Prepare(QStringLiteral("SELECT ") + TSQLiteTask::FieldList() +
                                                QStringLiteral(" FROM Task"));
        rows = TaskRawRows::ReadEachRow(st);
    });
    benchmark::DoNotOptimize(rows);
    return seconds * 1000.0;
}

QTemporaryDir& Root()
{
    static QTemporaryDir root;
    return root;
}

// Where every start runs: a fresh copy of a generated folder.
QString StartFolder()
{
    return Root().filePath(QStringLiteral("start"));
}

// The generated folder of n tasks, made once per process.
QString Folder(int tasks)
{
    static std::map<int, QString> made;
    const auto found = made.find(tasks);
    if (found != made.end())
        return found->second;
    const QString home = Root().filePath(QStringLiteral("made%1").arg(tasks));
    StartUpFolder::TShape shape;
    shape.Tasks = tasks;
    shape.Today = QDate::currentDate();
    shape.StartFolder = StartFolder();
    StartUpFolder::Make(home, BenchSupport::ShippedDir(), shape);
    made.emplace(tasks, home);
    return home;
}

// Every file under the folder written to disk. A user's files are there
// when the program starts; a copy just made is still in the page cache,
// and the start's first commit to a file would wait for all of it.
void Flush(const QString& folder)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            throw std::runtime_error("cannot write the copy to disk");
        ::close(fd);
    }
}

// A fresh copy of the generated folder for one start, on disk.
QString FreshCopy(const QString& folder)
{
    const QString home = StartFolder();
    QDir(home).removeRecursively();
    StartUpFolder::Copy(folder, home);
    Flush(home);
    return home;
}

int Rounds()
{
    const int rounds = qEnvironmentVariableIntValue("DAYMARK_BENCH_STARTUP_ROUNDS");
    return rounds > 0 ? rounds : 3;
}

void StartUp(benchmark::State& state)
{
    const int tasks = int(state.range(0));
    QString folder, empty;
    try {
        folder = Folder(tasks);
        empty = Folder(0);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double taskDbBytes = double(QFileInfo(StartUpFolder::CloudTaskDb(folder)).size());
    std::vector<double> shown, passes, ratios, reads;
    double peak = 0;
    int round = 0;
    for (auto _ : state) {
        for (int r = 0; r < Rounds(); ++r, ++round) {
            TStart start, baseline;
            double oneRead = 0;
            try {
                baseline = StartOnce(FreshCopy(empty));
                const QString home = FreshCopy(folder);
                BenchSupport::InTurn(
                    round, [&] { start = StartOnce(home); },
                    [&] { oneRead = OneRead(StartUpFolder::CloudTaskDb(folder)); });
                QDir(home).removeRecursively();
            } catch (const std::exception& e) {
                state.SkipWithError(e.what());
                return;
            }
            shown.push_back(start.ShownMs);
            reads.push_back(oneRead);
            ratios.push_back(start.ShownMs / oneRead);
            passes.push_back(double(start.ReadBytes - baseline.ReadBytes) / taskDbBytes);
            peak = std::max(peak, start.PeakMb);
        }
    }
    state.counters["shown_ms"] = BenchSupport::Median(shown);
    state.counters["one_read_ms"] = BenchSupport::Median(reads);
    state.counters["vs_one_read"] = BenchSupport::Median(ratios);
    state.counters["task_db_passes"] = BenchSupport::Median(passes);
    state.counters["task_db_mb"] = taskDbBytes / (1024.0 * 1024.0);
    state.counters["peak_mb"] = peak;
}
BENCHMARK(StartUp)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const auto entered = std::chrono::steady_clock::now();
    const qint64 readAtEntry = ProcValue("/proc/self/io", "rchar:");
    if (argc == 3 && std::strcmp(argv[1], "--start-child") == 0)
        return StartChild(argc, argv, entered, readAtEntry);
    QCoreApplication app(argc, argv);
    return BenchSupport::RunBenchmarks(argc, argv);
}
