/*
 * Types letters from inside the running program into a diary entry and a task's subject, and
 * writes the progress to standard error. Register puts Make among the program's module hooks; Make
 * reads the environment variable and yields either null or a TTyping. That object opens both
 * editors in Begin, once the event loop runs, and only then starts the timer whose ticks call
 * TypeNext. The two counters steer everything after that: whose turn it is, which letter comes
 * next, when to stop and what is reported.
 */
#include "support/TestTyping.h"

#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/Form.ExAppIconForm.h"
#include "forms/Form.MainForm.h"
#include "forms/ProgramMain.h"
#include "knowledge/ui/Form.Diary.h"
#include "platform/TerminationSignals.h"
#include "tasks/ui/Form.TaskEdit.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace TestTyping {

namespace {

constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz";
// sizeof counts the closing null character too, hence the minus one: 26 letters, so index 26 is
// 'a' again.
constexpr int LetterCount = int(sizeof(Letters)) - 1;

QChar Letter(int AIndex)
{
    return QLatin1Char(Letters[AIndex % LetterCount]);
}

// A key press and release of a letter, as the window system hands them
// to the widget.
void Press(QWidget* AWidget, QChar ALetter)
{
    // Holds for 'a' to 'z' only, where Qt's key codes run in step with the letters: 'c' gives
    // Qt::Key_C.
    const int key = Qt::Key_A + (ALetter.unicode() - 'a');
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ALetter));
    QApplication::sendEvent(AWidget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ALetter));
    QApplication::sendEvent(AWidget, &release);
}

void Report(const QString& ALine)
{
    std::fputs(("typing: " + ALine + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

class TTyping : public QObject {
public:
    TTyping(TFmDaymarkMain& AMainForm, int AInterval, int ACount) : FMainForm(AMainForm), FCount(ACount)
    {
        FTimer.setInterval(AInterval);
        connect(&FTimer, &QTimer::timeout, this, [this] { TypeNext(); });
        // Once the main window is shown and the event loop runs.
        QTimer::singleShot(0, this, [this] { Begin(); });
    }

private:
    void Begin()
    {
        if (Platform::TTerminationSignals::Received() || FMainForm.IsClosed())
            return;
        FMainForm.ClickItem(nviDiary);
        if (auto* diary = qobject_cast<TFmDiary*>(FMainForm.Workspace(nviDiary))) {
            diary->brbNewDiary->trigger();
            FDiary = diary->FFamHtmlEditor->wbHTML;
        }
        FMainForm.NewItemEdit(gtdTask);
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms())
            if (auto* task = qobject_cast<TFmTaskEdit*>(editor); task && task->isVisible())
                FTask = task->mmSubject;
        // A read-only or disabled entry would swallow the letters while the counts went on
        // growing, so the timer is not started then.
        if (!FDiary || !FTask || !FDiary->isEnabled() || FDiary->isReadOnly()) {
            Report(QStringLiteral("no diary entry or task editor to type into"));
            return;
        }
        FDiary->moveCursor(QTextCursor::End);
        FTask->moveCursor(QTextCursor::End);
        // Only one editor can have the focus; the diary entry gets its letters without it, as
        // Press sends the events straight to the widget.
        FTask->setFocus();
        ReportCounts();
        FTimer.start();
    }

    void TypeNext()
    {
        // The QPointers turn null when an editor is destroyed, which ends the typing for both.
        if (Platform::TTerminationSignals::Received() || !FDiary || !FTask) {
            FTimer.stop();
            return;
        }
        // A tie goes to the diary, so its count equals the task's or is one ahead: 0/0, 1/0, 1/1,
        // 2/1.
        const bool diaryTurn = FDiaryCount <= FTaskCount;
        int& typed = diaryTurn ? FDiaryCount : FTaskCount;
        // The target tested is the one not ahead, so both get their full number: with a count of 2
        // the typing stops at 2/2.
        if (FCount >= 0 && typed >= FCount) {
            FTimer.stop();
            return;
        }
        Press(diaryTurn ? static_cast<QWidget*>(FDiary.data()) : static_cast<QWidget*>(FTask.data()), Letter(typed));
        ++typed;
        ReportCounts();
    }

    void ReportCounts() const { Report(QStringLiteral("diary=%1 task=%2").arg(FDiaryCount).arg(FTaskCount)); }

    TFmDaymarkMain& FMainForm;
    const int FCount;
    QTimer FTimer;
    QPointer<QTextEdit> FDiary;
    QPointer<QPlainTextEdit> FTask;
    int FDiaryCount = 0;
    int FTaskCount = 0;
};

} // namespace

QString TypedText(int ACount)
{
    QString text;
    for (int i = 0; i < ACount; ++i)
        text += Letter(i);
    return text;
}

std::unique_ptr<QObject> Make(TFmDaymarkMain& AMainForm)
{
    const QString value = qEnvironmentVariable("DAYMARK_TEST_TYPING");
    if (value.isEmpty())
        return nullptr;
    const QStringList parts = value.split(QLatin1Char(','));
    bool intervalOk = false;
    bool countOk = parts.size() == 1;
    const int interval = parts.first().toInt(&intervalOk);
    // Without a second part the count is -1, which TypeNext takes as no end; "50,-1" is refused
    // below, and "50," fails in toInt.
    const int count = parts.size() == 2 ? parts.at(1).toInt(&countOk) : -1;
    if (!intervalOk || !countOk || parts.size() > 2 || interval < 1 || (parts.size() == 2 && count < 0))
        return nullptr;
    return std::make_unique<TTyping>(AMainForm, interval, count);
}

void Register()
{
    ProgramHooks().Modules.push_back([](TFmDaymarkMain& mainForm) { return Make(mainForm); });
}

} // namespace TestTyping
