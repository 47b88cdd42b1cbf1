// Dates typed into a date box as a person writes them: the whole date with
// "-", "/" or "." (and a time of day) sets the box, an impossible date is
// refused with a message and the old value stays.
#include "ProgramFixture.h"

#include "forms/Frame.DateTimeFrame.h"
#include "tasks/ui/Form.TaskEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

using namespace ProgramFixture;

using TypedDates = TProgramTest;

TEST_F(TypedDates, AWholeDateTypedIntoADateBoxSetsItAndAnImpossibleOneIsRefused)
{
    const struct {
        const char* Typed;
        const char* Stored; // the StartDT's date, or "" when the box stays empty
        bool Refused;
    } cases[] = {
        {"2026-12-15", "2026-12-15", false},
        {"2026/1/5", "2026-01-05", false},
        {"2026.12.31 9:30", "2026-12-31", false},
        {"2026-02-30", "", true},
        {"2026-12", "", true},
    };
    RunProgram([&](TFmDaymarkMain&) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Typed);
            PressHotKey(4);
            TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
            ASSERT_NE(editor, nullptr);
            editor->pgcClient->setCurrentWidget(editor->tsProperty);
            const QString subject = QStringLiteral("日期 ") + QLatin1String(c.Typed);
            QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
            TypeText(editor->mmSubject, subject);

            // The empty start date box, clicked and typed into, then Tab.
            TDateEdit* box = editor->fdtStartDT->deDate;
            ASSERT_TRUE(box->IsEmpty());
            const qsizetype asked = Boxes.Boxes.Asked.size();
            QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
            TypeText(box, QLatin1String(c.Typed));
            QTest::keyClick(box, Qt::Key_Tab);
            QCoreApplication::processEvents();
            EXPECT_EQ(Boxes.Boxes.Asked.size() > asked, c.Refused);
            if (c.Refused) {
                EXPECT_TRUE(Boxes.Boxes.Texts().last().contains(QLatin1String(c.Typed)));
                EXPECT_TRUE(box->IsEmpty());
            } else {
                EXPECT_EQ(box->date().toString(Qt::ISODate), QLatin1String(c.Stored));
            }
            Click(editor->brbSaveAndClose);
            EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
            const QString key = KeyOf(subject);
            ASSERT_FALSE(key.isEmpty());
            const QString stored = Stored(QStringLiteral("Task"), key, QStringLiteral("StartDT"));
            if (c.Refused) {
                EXPECT_EQ(stored, QStringLiteral("<null>"));
            } else {
                const QDateTime at = QDateTime::fromSecsSinceEpoch(stored.toLongLong(), Qt::UTC);
                EXPECT_EQ(at.date().toString(Qt::ISODate), QLatin1String(c.Stored)) << stored.toStdString();
            }
        }

        // Over a date already set: typed afresh, and a refused one keeps it.
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        ASSERT_NE(editor, nullptr);
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        TDateEdit* box = editor->fdtStartDT->deDate;
        QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton);
        TypeText(box, QStringLiteral("2026-12-15"));
        QTest::keyClick(box, Qt::Key_Tab);
        box->setFocus(Qt::TabFocusReason);
        TypeText(box, QStringLiteral("2027-3-1"));
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->date(), QDate(2027, 3, 1));
        box->setFocus(Qt::TabFocusReason);
        TypeText(box, QStringLiteral("2027-13-1"));
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->date(), QDate(2027, 3, 1));
        editor->close();
    });
}

} // namespace
