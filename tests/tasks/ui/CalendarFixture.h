#pragma once
// The calendar windows' tests: the folder-tree fixture with the real
// calendar model in the data centre's calendar slot, the general and hidden
// options installed on the program folder, and helpers that drive the
// scheduler with the mouse and the keyboard and read what it shows.
#include "FolderTreeFixture.h"

#include "core/GeneralOptions.h"
#include "core/UnvisibleOptions.h"
#include "tasks/store/DataMgr.Calendar.h"
#include "tasks/ui/Form.Calendar.h"
#include "tasks/ui/Frame.CalendarView.h"
#include "tasks/ui/SchedulerWidget.h"

#include <QLineEdit>

namespace CalendarFixture {

using namespace FolderTreeFixture;

class TCalendarTest : public TFolderTreeTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        TFolderTreeTest::Configure(hooks);
        hooks.Factories[dmCalendar] = &TDataMgrCalendar::Factory;
    }
    void SetUp() override
    {
        TFolderTreeTest::SetUp();
        General = std::make_unique<TGeneralOptions>(Home.path());
        SetGeneralOptions(General.get());
        Unvisible = std::make_unique<TUnvisibleOptions>(Home.path());
        SetUnvisibleOptions(Unvisible.get());
    }
    void TearDown() override
    {
        Flush();
        SetUnvisibleOptions(nullptr);
        SetGeneralOptions(nullptr);
        TFolderTreeTest::TearDown();
    }

    TDataMgrCalendar& Cal() { return *Center->DataMgr<TDataMgrCalendar>(dmCalendar); }

    // A task of the account with its dates (no value: not set).
    void SeedEvent(const QString& key, const QDateTime& start, const QDateTime& end = {},
                   const QDateTime& schedule = {}, bool cloudAccount = true, QVariantMap more = {})
    {
        if (start.isValid())
            more.insert(QStringLiteral("StartDT"), Seconds(start));
        if (end.isValid())
            more.insert(QStringLiteral("EndDT"), Seconds(end));
        if (schedule.isValid())
            more.insert(QStringLiteral("ScheduleDT"), Seconds(schedule));
        Seed(key, more, cloudAccount);
    }

    // A shown frame over the calendar model loaded with the account.
    std::unique_ptr<TFamCalendar> ShownFrame(TCalendarView view, bool cloudAccount = true)
    {
        auto frame = std::make_unique<TFamCalendar>();
        frame->SetOptionsShow();
        frame->SetCalendarView(view);
        Cal().LoadTask(cloudAccount);
        frame->SetDataMgrTask(&Cal());
        frame->SetDataSet();
        frame->resize(1100, 900);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }

    // The scheduler's index of the event of a key; -1 when not shown.
    static int EventOf(TSchedulerWidget& s, const QString& key, bool cloudAccount = true)
    {
        return s.Events().IndexOfKey(key, cloudAccount);
    }

    // Drags from one viewport point to another with the left button.
    static void Drag(TSchedulerWidget& s, QPoint from, QPoint to)
    {
        QWidget* port = s.viewport();
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
        const QPoint step = (to - from) / 3;
        for (int i = 1; i <= 3; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(from + step * i), port->mapToGlobal(QPointF(from + step * i)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
        }
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
    }

    // Moves an event by whole slots of the day columns (down for positive).
    static void MoveBySlots(TSchedulerWidget& s, int event, int steps)
    {
        const QRectF rect = s.EventRect(event);
        const QPoint from = rect.center().toPoint();
        Drag(s, from, from + QPoint(0, int(steps * s.Layout().Metrics.SlotHeight)));
    }
    // Drags the finish edge of an event by whole slots.
    static void ResizeBySlots(TSchedulerWidget& s, int event, int steps)
    {
        const QRectF rect = s.EventRect(event);
        const QPoint from(int(rect.center().x()), int(rect.bottom()) - 1);
        Drag(s, from, from + QPoint(0, int(steps * s.Layout().Metrics.SlotHeight)));
    }

    // Clicks the slot of a moment (shown in the viewport).
    static void ClickAt(TSchedulerWidget& s, const QDateTime& moment)
    {
        const std::optional<QPointF> at = s.PointOfTime(Seconds(moment));
        ASSERT_TRUE(at.has_value());
        QTest::mouseClick(s.viewport(), Qt::LeftButton, Qt::NoModifier, at->toPoint());
    }

    // Types a caption into the scheduler: the first character opens the
    // caption box, the rest goes into it, Enter ends it.
    static void TypeCaption(TSchedulerWidget& s, const QString& caption)
    {
        TypeText(&s, caption.left(1));
        ASSERT_NE(s.CaptionEditor(), nullptr);
        TypeText(s.CaptionEditor(), caption.mid(1));
        QTest::keyClick(s.CaptionEditor(), Qt::Key_Return);
    }
    // Key presses that carry the characters (QTest's key clicks take ASCII
    // only).
    static void TypeText(QWidget* widget, const QString& text)
    {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(widget, &release);
        }
    }

    // The workspace over the loaded folder tree, shown.
    std::unique_ptr<TFmCalendar> ShownWorkspace()
    {
        Folders().LoadFolderProject(true);
        auto workspace = std::make_unique<TFmCalendar>();
        workspace->resize(1300, 900);
        workspace->LoadInitData();
        workspace->ActivatePage();
        workspace->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(workspace.get()));
        return workspace;
    }

    // The events shown, one line each: key, account, start, finish, caption.
    static std::string ShownEvents(TSchedulerWidget& s)
    {
        QStringList lines;
        for (const TSchedulerEvent& e : s.Events().Items())
            lines << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(e.Key, e.CloudAccount ? QStringLiteral("c") : QStringLiteral("l"))
                         .arg(e.Start)
                         .arg(e.Finish)
                         .arg(e.Caption);
        lines.sort();
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    std::unique_ptr<TGeneralOptions> General;
    std::unique_ptr<TUnvisibleOptions> Unvisible;
};

} // namespace CalendarFixture
