// What every typed box does with a text it refuses (TTypedText): a refusal
// whose message waits for the focus change that ended the typing (a click
// on a button) is told by the save that reads the box right after it,
// with its text, once; a waiting message comes only once no other modal
// window holds the user.
#include "forms/Frame.DateTimeFrame.h"
#include "forms/TypedText.h"
#include "FormsTestSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

class TypedText : public FormsTest::TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        auto* layout = new QVBoxLayout(&Window);
        Box = new TTimeComboBox(&Window);
        Button = new QPushButton(QStringLiteral("确定"), &Window);
        layout->addWidget(Box);
        layout->addWidget(Button);
        Window.show();
        QApplication::setActiveWindow(&Window);
        QApplication::processEvents();
    }
    QWidget Window;
    TTimeComboBox* Box = nullptr;
    QPushButton* Button = nullptr;
};

// The press on the button takes the focus from the box (the message waits
// for its turn), the button's save reads the box before that turn comes:
// one box, naming the text and what is wanted.
TEST_F(TypedText, AWaitingRefusalToldBySaveShowsItsTextOnce)
{
    Box->SetTime(QTime(9, 0));
    QTest::mouseClick(Box->lineEdit(), Qt::LeftButton);
    Box->lineEdit()->selectAll();
    QTest::keyClicks(Box->lineEdit(), QStringLiteral("2400"));
    QTest::mousePress(Button, Qt::LeftButton);
    ASSERT_TRUE(Button->hasFocus()) << "the press moved the focus as a click does";
    EXPECT_TRUE(Boxes().Asked.isEmpty()) << "not told in the middle of the focus change";
    EXPECT_FALSE(Box->EndTyping());
    QTest::mouseRelease(Button, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(Boxes().Texts().last(),
              QStringLiteral("“2400”不是时间：请写成如“8:25”“0825”或“8”（时0-23，分0-59），原来的时间保持不变"));
    EXPECT_EQ(Box->currentText(), QStringLiteral("2400")) << "the text kept";
    EXPECT_EQ(Box->Time(), QTime(9, 0));
}

// The rule itself, with a reader of digits: each attempt to go on past a
// refused text tells it once, with its text; leaving it by a focus change
// tells it once that change is over, and only while no other modal window
// is up; typing over it or a value shown drops what waits.
TEST_F(TypedText, EachRefusalIsToldOnceWithItsTextAndOneBoxAtATime)
{
    QLineEdit line(&Window);
    int kept = 0;
    TTypedText typed(&line, {
                                .Text = [&line] { return line.text(); },
                                .Read =
                                    [](const QString& AText) {
                                        bool ok = false;
                                        AText.toInt(&ok);
                                        return ok;
                                    },
                                .Refusal = [](const QString& AText) { return QStringLiteral("“%1”不是数").arg(AText); },
                                .Refused = {},
                                .Keep = [&kept] { ++kept; },
                                .Holds = {},
                            });
    line.show();
    const auto type = [&](const char* AText) {
        line.setText(QLatin1String(AText));
        typed.Edited();
    };
    EXPECT_TRUE(typed.End(false)) << "nothing typed";
    type("12");
    EXPECT_TRUE(typed.Typing());
    EXPECT_TRUE(typed.End(false));
    EXPECT_FALSE(typed.Typing());

    // Enter: told there and then, kept; again on the next Enter.
    type("x1");
    EXPECT_FALSE(typed.End(false));
    EXPECT_TRUE(typed.Refused());
    EXPECT_EQ(Boxes().Texts(), QStringList{QStringLiteral("“x1”不是数")});
    EXPECT_EQ(kept, 1);
    EXPECT_FALSE(typed.End(true)) << "a click elsewhere tells it no more";
    QApplication::processEvents();
    EXPECT_EQ(Boxes().Asked.size(), 1);
    EXPECT_FALSE(typed.End(false));
    EXPECT_EQ(Boxes().Texts(), QStringList(2, QStringLiteral("“x1”不是数")));

    // A click elsewhere: told on the next turn, once.
    type("x2");
    EXPECT_FALSE(typed.End(true));
    EXPECT_TRUE(typed.Waiting());
    EXPECT_EQ(Boxes().Asked.size(), 2);
    QApplication::processEvents();
    ASSERT_EQ(Boxes().Asked.size(), 3);
    EXPECT_EQ(Boxes().Texts().last(), QStringLiteral("“x2”不是数"));
    EXPECT_EQ(kept, 3);
    QApplication::processEvents();
    EXPECT_EQ(Boxes().Asked.size(), 3);

    // Typed over, or a value shown, before its turn: nothing told.
    for (const bool shown : {false, true}) {
        type("x3");
        EXPECT_FALSE(typed.End(true));
        if (shown)
            typed.Shown();
        else
            type("4");
        EXPECT_FALSE(typed.Waiting());
        QApplication::processEvents();
        EXPECT_EQ(Boxes().Asked.size(), 3);
    }

    // Another modal window up (a question): the message waits for it to go.
    QDialog question(&Window);
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &question);
    type("x5");
    EXPECT_FALSE(typed.End(true));
    QTest::qWait(150);
    EXPECT_EQ(Boxes().Asked.size(), 3) << "not on top of the other window";
    question.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Boxes().Asked.size() == 4; }, 2000));
    EXPECT_EQ(Boxes().Texts().last(), QStringLiteral("“x5”不是数"));

    // The box out of sight with a page of its window: told all the same.
    type("x6");
    EXPECT_FALSE(typed.End(true));
    line.hide();
    QApplication::processEvents();
    ASSERT_EQ(Boxes().Asked.size(), 5);
    EXPECT_EQ(Boxes().Texts().last(), QStringLiteral("“x6”不是数"));
    line.show();

    // Its window closed: dropped.
    type("x7");
    EXPECT_FALSE(typed.End(true));
    Window.hide();
    QApplication::processEvents();
    EXPECT_EQ(Boxes().Asked.size(), 5);
    EXPECT_FALSE(typed.Waiting());
}

} // namespace
