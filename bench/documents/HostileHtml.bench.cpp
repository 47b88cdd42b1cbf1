// The document reader against hostile stored HTML of the largest size it
// takes (THTMLDocumentReader::MaxTextBytes): deep nesting that never
// closes, the same tiny element a million times, blocks, list items (one
// list of 100,000, and millions of tiny ones), tables, distinct formats,
// images (20,000 distinct pictures among 80,000 runs of bold and italic
// text, among them), line breaks, references, long tags.
// Each shape is one benchmark with two counters from the same runs:
// - ms_per_mb: milliseconds of THTMLDocumentReader::Read per MB of input;
// - mb_per_input_mb: the growth of the process's peak resident memory
//   during the read (the high-water mark reset before it, the input
//   already in memory), per MB of input;
// - simplified: the THTMLSimplification flags of the read (0: the text was
//   read whole).
// Budget on the development machine: 16 MB in at most 2 s and 200 MB,
// i.e. at most 125 ms_per_mb and 12.5 mb_per_input_mb for every shape.
// Text documents need a QGuiApplication: main makes one on the offscreen
// platform.
#include "common/BenchMain.h"

#include "documents/HTMLDocument.Reader.h"
#include "documents/HTMLDocument.TextDocument.h"

#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <malloc.h>

namespace {

constexpr qsizetype Limit = THTMLDocumentReader::MaxTextBytes - 64;

// Repeats piece(i) until the text would pass the limit.
QString Fill(const QString& head, const std::function<QString(int)>& piece, const QString& tail = {})
{
    QString text = head;
    QByteArray bytes = head.toUtf8();
    qsizetype size = bytes.size() + tail.toUtf8().size();
    for (int i = 0;; ++i) {
        const QString next = piece(i);
        const qsizetype nextSize = next.toUtf8().size();
        if (size + nextSize > Limit)
            break;
        text += next;
        size += nextSize;
    }
    return text + tail;
}

// count pieces that share the limit evenly: piece(i, text) with text made
// of filler(0), filler(1) ... (by default Chinese and ASCII words) up to
// the piece's share.
QString Spread(const QString& head, int count, const std::function<QString(int, const QString&)>& piece,
               const QString& tail = {}, const std::function<QString(int)>& filler = {})
{
    const auto word = filler ? filler : [](int i) { return i % 2 ? QStringLiteral("事项 ") : QStringLiteral("item "); };
    const qsizetype share = (Limit - head.toUtf8().size() - tail.toUtf8().size()) / count;
    QString text = head;
    int w = 0;
    for (int i = 0; i < count; ++i) {
        QString fill;
        qsizetype size = piece(i, {}).toUtf8().size();
        for (;;) {
            const QString next = word(w);
            const qsizetype nextSize = next.toUtf8().size();
            if (size + nextSize > share)
                break;
            fill += next;
            size += nextSize;
            ++w;
        }
        text += piece(i, fill);
    }
    return text + tail;
}

struct TShape {
    const char* Name;
    std::function<QString()> Make;
};

const std::vector<TShape>& Shapes()
{
    static const std::vector<TShape> shapes = {
        {"NestedUnclosedBold", [] { return Fill({}, [](int) { return QStringLiteral("<b>"); }); }},
        {"NestedUnclosedBoldText", [] { return Fill({}, [](int) { return QStringLiteral("<b>x"); }); }},
        {"RepeatedBold", [] { return Fill({}, [](int) { return QStringLiteral("<b>x</b>"); }); }},
        {"AlternatingInline", [] { return Fill({}, [](int i) { return (i % 2 ? QStringLiteral("<i>%1</i>") : QStringLiteral("<b>%1</b>")).arg(QString(60, u'记')); }); }},
        {"RepeatedDiv", [] { return Fill({}, [](int) { return QStringLiteral("<div>x</div>"); }); }},
        {"UnclosedParagraphs", [] { return Fill({}, [](int) { return QStringLiteral("<p>x"); }); }},
        {"NestedDivs", [] { return Fill({}, [](int) { return QStringLiteral("<div>x"); }); }},
        {"ListItems", [] { return Spread(QStringLiteral("<ul>"), 100'000, [](int, const QString& text) { return QStringLiteral("<li>") + text + QStringLiteral("</li>"); }, QStringLiteral("</ul>")); }},
        {"TinyListItems", [] { return Fill(QStringLiteral("<ul>"), [](int) { return QStringLiteral("<li>x"); }, QStringLiteral("</ul>")); }},
        {"NestedLists", [] { return Fill({}, [](int) { return QStringLiteral("<ul><li>x"); }); }},
        {"SmallTables", [] { return Fill({}, [](int) { return QStringLiteral("<table><tr><td>x</td></tr></table>"); }); }},
        {"OneHugeTable", [] { return Fill(QStringLiteral("<table>"), [](int i) { return i % 50 ? QStringLiteral("<td>x") : QStringLiteral("<tr><td>x"); }, QStringLiteral("</table>")); }},
        {"NestedTables", [] { return Fill({}, [](int) { return QStringLiteral("<table><tr><td>"); }); }},
        {"DistinctColours", [] { return Fill({}, [](int i) { return QStringLiteral("<font color=\"#%1\">x</font>").arg(i & 0xFFFFFF, 6, 16, QLatin1Char('0')); }); }},
        {"DistinctLinks", [] { return Fill({}, [](int i) { return QStringLiteral("<a href=\"http://h/%1\">x</a>").arg(i); }); }},
        {"NestedStyles", [] { return Fill({}, [](int i) { return QStringLiteral("<span style=\"font-size:%1px;color:#%2\">x").arg(8 + i % 40).arg(i % 4096, 3, 16, QLatin1Char('0')); }); }},
        {"Images", [] { return Fill({}, [](int i) { return QStringLiteral("<img src=\"i%1.png\" width=\"%2\">").arg(i % 1000).arg(i % 500); }); }},
        {"ManyPictures", [] { return Spread({}, 20'000, [](int i, const QString& text) { return text + QStringLiteral("<img src=\"图片%1.png\" width=\"320\" height=\"240\">").arg(i, 5, 10, QLatin1Char('0')); }, {}, [](int i) { return (i % 2 ? QStringLiteral("<i>%1</i>") : QStringLiteral("<b>%1</b>")).arg(QString(60, u'记')); }); }},
        {"LineBreaks", [] { return Fill({}, [](int) { return QStringLiteral("<br>"); }); }},
        {"References", [] { return Fill({}, [](int i) { return i % 2 ? QStringLiteral("&amp;") : QStringLiteral("&#x4E2D;"); }); }},
        {"DistinctTagNames", [] { return Fill({}, [](int i) { return QStringLiteral("<t%1>").arg(i); }); }},
        {"ManyAttributes", [] { return Fill(QStringLiteral("<b"), [](int i) { return QStringLiteral(" a%1=\"v\"").arg(i); }, QStringLiteral(">x</b>")); }},
        {"PlainText", [] { return Fill({}, [](int) { return QStringLiteral("中文 text "); }); }},
    };
    return shapes;
}

qint64 StatusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The peak resident memory starts again from the current one.
bool ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

void BM_HostileHtml(benchmark::State& state, const TShape* shape)
{
    const QString text = shape->Make();
    const double mb = double(text.toUtf8().size()) / (1024.0 * 1024.0);
    double seconds = 0, grownMb = 0;
    THTMLReadStats stats;
    for (auto _ : state) {
        malloc_trim(0);
        if (!ResetPeak()) {
            state.SkipWithError("cannot reset the peak resident memory");
            return;
        }
        const qint64 before = StatusKiB("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        {
            THTMLTextDocument document;
            THTMLDocumentReader::Read(text, document, {}, &stats);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            grownMb = std::max(grownMb, double(StatusKiB("VmHWM:") - before) / 1024.0);
        }
    }
    state.counters["ms_per_mb"] = 1000.0 * seconds / double(state.iterations()) / mb;
    state.counters["mb_per_input_mb"] = grownMb / mb;
    state.counters["input_mb"] = mb;
    // THTMLSimplification flags: which caps the shape meets.
    state.counters["simplified"] = double(stats.Simplified);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (const TShape& shape : Shapes())
        benchmark::RegisterBenchmark((std::string("HostileHtml/") + shape.Name).c_str(), BM_HostileHtml, &shape)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    return BenchSupport::RunBenchmarks(argc, argv);
}
