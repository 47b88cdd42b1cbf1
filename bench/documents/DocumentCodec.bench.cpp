// Speed of the rich-text document codec against Qt's own HTML, on a stored
// document of about 2 MB with 100 images (formatted paragraphs, lists and
// tables, Chinese text). Both sides run in the same iteration, so the
// ratios compare like with like:
// - open_vs_sethtml: THTMLDocumentReader::Read / QTextDocument::setHtml of
//   the same text;
// - store_vs_tohtml: THTMLDocumentWriter::Write / QTextDocument::toHtml of
//   the same document.
// Text documents need a QGuiApplication: main makes one on the offscreen
// platform.
#include "common/BenchClock.h"
#include "common/BenchMain.h"

#include "documents/HTMLDocument.Reader.h"
#include "documents/HTMLDocument.TextDocument.h"
#include "documents/HTMLDocument.Writer.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>


namespace {

// Builds the same text on every call, with no random part, so that results of different runs can
// be compared.
QString StoredDocument()
{
    QString body;
    int images = 0;
    // The limit counts UTF-16 units, not bytes. Each Chinese character is one unit here but three
    // bytes in UTF-8, so the stored size is well above 1400 KB.
    for (int i = 0; body.size() < 1400 * 1024; ++i) {
        body += QStringLiteral("<div>第%1段：本周完成了<b>需求评审</b>和<font color=\"#c00000\">接口设计</font>，"
                               "下周开始<i>编码与测试</i>。The quick brown fox jumps over the lazy dog.</div>")
                    .arg(i);
        // The periods 7, 11, 29 and 40 have no common factor, so the mix of blocks keeps changing.
        // Paragraph 0 gets all four, and paragraph 77 is the next with both a heading and a list.
        if (i % 7 == 0)
            body += QStringLiteral("<div style=\"text-align:center\"><font face=\"宋体\" size=\"5\">标题 %1</font></div>")
                        .arg(i);
        if (i % 11 == 0)
            body += QStringLiteral("<ul><li>客户拜访：华东区代理商</li><li>整理<u>季度财务报表</u><ol><li>一</li>"
                                   "<li>二</li></ol></li></ul>");
        if (i % 29 == 0)
            body += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><tr>"
                                   "<td width=\"30%\"><div>任务</div></td><td width=\"70%\"><div>进度</div></td></tr>"
                                   "<tr><td width=\"30%\"><div>需求</div></td><td width=\"70%\"><div>已完成</div>"
                                   "</td></tr></table>");
        // One image every 40 paragraphs puts the hundredth after paragraph 3960. The counter is
        // raised first, so the names run from image-1.png to image-100.png.
        if (i % 40 == 0 && images < 100)
            body += QStringLiteral("<div><img src=\"image-%1.png\" width=\"320\" height=\"240\"></div>").arg(++images);
    }
    // Tops the images up to 100 if the text reached its size first, and does nothing otherwise.
    // This keeps the image count fixed when the paragraphs above are changed.
    while (images < 100)
        body += QStringLiteral("<div><img src=\"image-%1.png\" width=\"320\" height=\"240\"></div>").arg(++images);
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<title>周报</title>\n</head>\n<body contenteditable=\"true\">") +
           body + QStringLiteral("</body>\n</html>\n");
}

void BM_DocumentCodec(benchmark::State& state)
{
    const QString text = StoredDocument();
    double reader = 0, setHtml = 0, writer = 0, toHtml = 0;
    for (auto _ : state) {
        // Both documents are new in every iteration, so neither side has to clear old content, and
        // their construction and destruction stay outside the timed calls.
        THTMLTextDocument ours;
        reader += BenchSupport::Timed([&] { THTMLDocumentReader::Read(text, ours); });
        QTextDocument qt;
        setHtml += BenchSupport::Timed([&] { qt.setHtml(text); });
        QString written;
        // Depends on the read above, which filled this document.
        writer += BenchSupport::Timed([&] { written = THTMLDocumentWriter::Write(ours, {}); });
        QString html;
        // Called on ours and not on qt, so that both writers serialise the same content.
        toHtml += BenchSupport::Timed([&] { html = ours.toHtml(); });
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(html);
    }
    // The sums cover the same iterations, so their number cancels out. 0.5 s against 1.0 s gives
    // 0.5, and a value below 1 means the codec is faster than Qt.
    state.counters["open_vs_sethtml"] = reader / setHtml;
    state.counters["store_vs_tohtml"] = writer / toHtml;
    state.counters["bytes"] = double(text.toUtf8().size());
    // The sums are in seconds: 0.5 s over 5 iterations is 100 ms per read.
    state.counters["read_ms"] = 1000 * reader / double(state.iterations());
    state.counters["sethtml_ms"] = 1000 * setHtml / double(state.iterations());
    state.counters["write_ms"] = 1000 * writer / double(state.iterations());
    state.counters["tohtml_ms"] = 1000 * toHtml / double(state.iterations());
}
BENCHMARK(BM_DocumentCodec)->Name("DocumentCodec")->Unit(benchmark::kMillisecond)->Iterations(5);

// The reader alone, for profiling it.
void BM_DocumentRead(benchmark::State& state)
{
    // Built before the loop, so a profile of the loop does not include making the text.
    const QString text = StoredDocument();
    for (auto _ : state) {
        // Here the document's construction and destruction do fall within the measured iteration,
        // unlike in DocumentCodec.
        THTMLTextDocument ours;
        THTMLDocumentReader::Read(text, ours);
    }
}
BENCHMARK(BM_DocumentRead)->Name("DocumentRead")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to outlive the benchmarks. It also removes Qt's own options from argc and argv before
    // the benchmark runner sees them.
    QGuiApplication app(argc, argv);
    return BenchSupport::RunBenchmarks(argc, argv);
}
