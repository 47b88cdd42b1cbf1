/*
 * Converts hot keys between one integer, their text and Qt's key combination, and checks that the
 * way back gives the same value. The low byte is the key code and the bits above it are modifiers:
 * 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt. So 16457 is 0x4000 + 0x49, which is Ctrl+I. Input that
 * cannot be converted gives 0, an empty text or an empty combination.
 */
#include "core/ShortCut.h"

#include <QKeySequence>
#include <gtest/gtest.h>

namespace {

std::string S(const QString& text)
{
    return text.toStdString();
}

// ---------------------------------------------------------------- hot keys

TEST(ShortCut, DefaultsRoundTrip)
{
    struct Case {
        int Value;
        const char* Stored; // as the options name it
        const char* Text;
        QKeyCombination Keys;
    } const cases[] = {
        {117, "F6", "F6", QKeyCombination(Qt::Key_F6)},
        {16457, "CTRL+I", "Ctrl+I", QKeyCombination(Qt::ControlModifier, Qt::Key_I)},
        {16464, "CTRL+P", "Ctrl+P", QKeyCombination(Qt::ControlModifier, Qt::Key_P)},
        {16461, "CTRL+M", "Ctrl+M", QKeyCombination(Qt::ControlModifier, Qt::Key_M)},
        {16468, "CTRL+T", "Ctrl+T", QKeyCombination(Qt::ControlModifier, Qt::Key_T)},
        {16452, "CTRL+D", "Ctrl+D", QKeyCombination(Qt::ControlModifier, Qt::Key_D)},
        {0x2000 | 0x8000 | 0x75, "shift + alt + f6", "Shift+Alt+F6",
         QKeyCombination(Qt::ShiftModifier | Qt::AltModifier, Qt::Key_F6)},
        {0x4000 | 0x61, "Ctrl+Num 1", "Ctrl+Num 1",
         QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_1)},
        {0x4000 | 0xBD, "Ctrl+-", "Ctrl+-", QKeyCombination(Qt::ControlModifier, Qt::Key_Minus)},
        {0x8000 | 0x2E, "Alt+Del", "Alt+Del", QKeyCombination(Qt::AltModifier, Qt::Key_Delete)},
    };
    for (const Case& c : cases) {
        // Stored text may differ from the written form in case and in spaces around the plus, yet
        // has to give the same value.
        EXPECT_EQ(TextToShortCut(c.Stored), c.Value) << c.Stored;
        EXPECT_EQ(S(ShortCutToText(c.Value)), c.Text);
        EXPECT_EQ(TextToShortCut(ShortCutToText(c.Value)), c.Value);
        // Qt uses Key_1 for the digit and for the number pad, so only KeypadModifier keeps Num 1
        // apart on the way back.
        EXPECT_EQ(ShortCutToKeyCombination(c.Value), c.Keys) << c.Text;
        EXPECT_EQ(KeyCombinationToShortCut(ShortCutToKeyCombination(c.Value)), c.Value) << c.Text;
    }
    EXPECT_EQ(QKeySequence(ShortCutToKeyCombination(16457)).toString(), "Ctrl+I");

    int vk = 0;
    Qt::KeyboardModifiers modifiers;
    ShortCutToKey(16457, vk, modifiers);
    EXPECT_EQ(vk, 'I');
    EXPECT_EQ(modifiers, Qt::ControlModifier);
    EXPECT_EQ(KeyToShortCut(vk, modifiers), 16457);

    // These modifier bits are numbered differently from those in the value: Ctrl gives 2, Shift
    // with Alt gives 5.
    EXPECT_EQ(ShortCutHotKeyModifiers(16457), 2);
    EXPECT_EQ(ShortCutHotKeyModifiers(0x2000 | 0x8000 | 0x75), 1 | 4);
    EXPECT_EQ(ShortCutHotKeyModifiers(117), 0);
}

TEST(ShortCut, UnknownInput)
{
    EXPECT_EQ(TextToShortCut(""), 0);
    EXPECT_EQ(TextToShortCut("Hyper+Q"), 0);
    // A modifier without a key is refused as a whole and does not leave a bare 0x4000.
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(S(ShortCutToText(0)), "");
    EXPECT_EQ(KeyCombinationToShortCut(QKeyCombination(Qt::ControlModifier, Qt::Key_VolumeUp)), 0);
    EXPECT_EQ(ShortCutToKeyCombination(0), QKeyCombination());
}

} // namespace
