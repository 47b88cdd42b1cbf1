// Painting the calendar's work week holding 2,000 events (and 200, where
// most boxes are wide enough for their captions), against a
// baseline measured in the same round, alternating which side goes first.
// The counter is the median over the rounds:
//
// paint_vs_text: painting the view (slots, ruler, headers, every event box
//   with its colours, time and caption) into an image, over drawing the
//   same captions as plain text in a grid of the same rectangles with
//   QPainter.
//   With 2,000 events a day holds dozens of side-by-side lanes a few pixels
//   wide: the scheduler writes no caption into a box narrower than a
//   letter (shown_captions counts those it writes), the baseline draws
//   every caption clipped to its box.
#include "common/BenchSupport.h"
#include "tasks/ui/SchedulerWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <random>
#include <vector>

namespace {

using BenchSupport::Median;
using BenchSupport::Since;

constexpr int Rounds = 15;

// The calendar model's columns that the scheduler reads, with the events of
// the work week of 2026-12-14 (Monday) at quarter hours between 7:00 and
// 19:00, 15 minutes to 2 hours long.
void FillEvents(TMemData& data, int count)
{
    data.AddField(QStringLiteral("TaskID"), ftString, 36);
    data.AddField(QStringLiteral("Subject"), ftWideMemo);
    data.AddField(QStringLiteral("CalendarStartDT"), ftDateTime);
    data.AddField(QStringLiteral("CalendarFinishDT"), ftDateTime);
    data.AddField(QStringLiteral("CloudAccount"), ftBoolean);
    data.AddField(QStringLiteral("GTDType"), ftInteger);
    data.AddField(QStringLiteral("Status"), ftInteger);
    data.AddField(QStringLiteral("Quadrant"), ftInteger);
    data.AddField(QStringLiteral("StartDT"), ftDateTime);
    data.AddField(QStringLiteral("EndDT"), ftDateTime);
    data.Open();
    std::mt19937 random(5);
    const QDateTime monday(QDate(2026, 12, 14), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const QDateTime start = monday.addDays(static_cast<int>(random() % 5))
                                    .addSecs(7 * 3600 + static_cast<int>(random() % 48) * 900);
        const QDateTime finish = start.addSecs((1 + static_cast<int>(random() % 8)) * 900);
        data.Append();
        data.FieldByName(QStringLiteral("TaskID"))->SetAsString(QStringLiteral("K%1").arg(i));
        data.FieldByName(QStringLiteral("Subject"))->SetAsString(QStringLiteral("第%1项：整理季度报告").arg(i));
        data.FieldByName(QStringLiteral("CalendarStartDT"))->SetAsDateTime(start);
        data.FieldByName(QStringLiteral("CalendarFinishDT"))->SetAsDateTime(finish);
        data.FieldByName(QStringLiteral("CloudAccount"))->SetAsBoolean(true);
        data.FieldByName(QStringLiteral("GTDType"))->SetAsInteger(6);
        data.FieldByName(QStringLiteral("Status"))->SetAsInteger(1 + i % 6);
        data.FieldByName(QStringLiteral("Quadrant"))->SetAsInteger(i % 5);
        data.FieldByName(QStringLiteral("StartDT"))->SetAsDateTime(start);
        data.FieldByName(QStringLiteral("EndDT"))->SetAsDateTime(finish);
        data.Post();
    }
}

void CalendarPaint(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("a core application without widgets was made before this benchmark");
        return;
    }
    TMemData data;
    FillEvents(data, static_cast<int>(state.range(0)));
    TSchedulerWidget scheduler;
    scheduler.SetDataSet(&data);
    scheduler.SetView(SchedulerSwitchView(cdvWorkWeek, QDate(2026, 12, 16), scheduler.Options()));
    const QSize size(1600, 1000);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const QFont font = scheduler.font();
    const TSchedulerLayoutResult layout = scheduler.PageLayout(font, QSizeF(size));
    std::vector<const TSchedulerEventBox*> boxes;
    for (const TSchedulerEventBox& box : layout.Boxes)
        boxes.push_back(&box);
    for (const TSchedulerEventBox& box : layout.Bars)
        boxes.push_back(&box);
    const TSchedulerEvents& events = scheduler.Events();

    // The boxes the scheduler writes a caption into.
    std::vector<const TSchedulerEventBox*> shownText;
    for (const TSchedulerEventBox* box : boxes)
        if (box->Rect.width() - 2 >= 12 && box->Rect.height() - 1 >= 6)
            shownText.push_back(box);

    std::vector<double> ratios;
    int round = 0;
    for (auto _ : state) {
        double paintTime = 0, textTime = 0;
        for (int side = 0; side < 2; ++side) {
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(font);
            if ((side + round) % 2 == 0) {
                const auto start = std::chrono::steady_clock::now();
                scheduler.Paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
                painter.end();
                paintTime = Since(start);
            } else {
                const auto start = std::chrono::steady_clock::now();
                painter.setPen(Qt::black);
                for (const TSchedulerEventBox* box : boxes) {
                    painter.drawRect(box->Rect);
                    painter.drawText(box->Rect, Qt::AlignLeft | Qt::AlignTop, events.At(box->Event).Caption);
                }
                painter.end();
                textTime = Since(start);
            }
        }
        state.SetIterationTime(paintTime);
        ratios.push_back(paintTime / textTime);
        ++round;
    }
    state.counters["events"] = static_cast<double>(boxes.size());
    state.counters["shown_captions"] = static_cast<double>(shownText.size());
    state.counters["paint_vs_text"] = Median(ratios);
}
BENCHMARK(CalendarPaint)->Arg(2000)->Arg(200)->UseManualTime()->Iterations(Rounds)->Unit(benchmark::kMillisecond);

} // namespace
