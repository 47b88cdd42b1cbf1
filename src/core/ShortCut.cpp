/*
 * Converts shortcuts between three forms: an integer with a virtual key code in its low byte and
 * modifier flags, a Qt key combination, and text such as "Ctrl+Num 5". Letters, digits, function
 * keys and numpad digits are computed from code ranges; the other keys come from the KeyNames
 * table, which serves all directions. Zero means no shortcut and is also the answer for a key or
 * text that cannot be mapped. ShortCutToKey and KeyToShortCut pack and unpack the integer for the
 * Qt conversions.
 */
#include "core/ShortCut.h"

namespace {

struct TKeyName {
    int VirtualKey;
    Qt::Key Key;
    const char* Name;
};

// Keys with a name of their own; letters, digits and F1-F24 are mapped by
// code below.
constexpr TKeyName KeyNames[] = {
    {0x08, Qt::Key_Backspace, "BkSp"},  {0x09, Qt::Key_Tab, "Tab"},
    {0x0D, Qt::Key_Return, "Enter"},    {0x13, Qt::Key_Pause, "Pause"},
    {0x1B, Qt::Key_Escape, "Esc"},      {0x20, Qt::Key_Space, "Space"},
    {0x21, Qt::Key_PageUp, "PgUp"},     {0x22, Qt::Key_PageDown, "PgDn"},
    {0x23, Qt::Key_End, "End"},         {0x24, Qt::Key_Home, "Home"},
    {0x25, Qt::Key_Left, "Left"},       {0x26, Qt::Key_Up, "Up"},
    {0x27, Qt::Key_Right, "Right"},     {0x28, Qt::Key_Down, "Down"},
    {0x2C, Qt::Key_Print, "PrtSc"},     {0x2D, Qt::Key_Insert, "Ins"},
    {0x2E, Qt::Key_Delete, "Del"},      {0x6A, Qt::Key_Asterisk, "Num *"},
    {0x6B, Qt::Key_Plus, "Num +"},      {0x6D, Qt::Key_Minus, "Num -"},
    {0x6E, Qt::Key_Period, "Num ."},    {0x6F, Qt::Key_Slash, "Num /"},
    {0xBA, Qt::Key_Semicolon, ";"},     {0xBB, Qt::Key_Equal, "="},
    {0xBC, Qt::Key_Comma, ","},         {0xBD, Qt::Key_Minus, "-"},
    {0xBE, Qt::Key_Period, "."},        {0xBF, Qt::Key_Slash, "/"},
    {0xC0, Qt::Key_QuoteLeft, "`"},     {0xDB, Qt::Key_BracketLeft, "["},
    {0xDC, Qt::Key_Backslash, "\\"},    {0xDD, Qt::Key_BracketRight, "]"},
    {0xDE, Qt::Key_Apostrophe, "'"},
};

// Tells apart table entries that share one Qt key: Key_Minus stands for both 0x6D, the numpad key,
// and 0xBD. 0x6C is left out, as it has no entry in KeyNames.
bool IsNumpadKey(int vk)
{
    return (vk >= 0x60 && vk <= 0x69) || (vk >= 0x6A && vk <= 0x6F && vk != 0x6C);
}

QString VirtualKeyName(int vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return QString(QChar(vk));
    // 0x70 gives F1 and 0x87 gives F24, since 0x87 - 0x70 is 23.
    if (vk >= 0x70 && vk <= 0x87)
        return QStringLiteral("F%1").arg(vk - 0x70 + 1);
    if (vk >= 0x60 && vk <= 0x69)
        return QStringLiteral("Num %1").arg(vk - 0x60);
    for (const TKeyName& k : KeyNames)
        if (k.VirtualKey == vk)
            return QString::fromLatin1(k.Name);
    return {};
}

} // namespace

void ShortCutToKey(int shortCut, int& virtualKey, Qt::KeyboardModifiers& modifiers)
{
    virtualKey = shortCut & 0xFF;
    modifiers = Qt::NoModifier;
    if (shortCut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortCut & scAlt)
        modifiers |= Qt::AltModifier;
}

int KeyToShortCut(int virtualKey, Qt::KeyboardModifiers modifiers)
{
    // A code of 0 or one wider than a byte yields no shortcut, even with modifiers held.
    // KeyCombinationToShortCut relies on this when it finds no key.
    if (virtualKey <= 0 || virtualKey > 0xFF)
        return 0;
    int value = virtualKey;
    if (modifiers & Qt::ShiftModifier)
        value |= scShift;
    if (modifiers & Qt::ControlModifier)
        value |= scCtrl;
    if (modifiers & Qt::AltModifier)
        value |= scAlt;
    return value;
}

int ShortCutHotKeyModifiers(int shortCut)
{
    // The bits are numbered apart from the sc flags: Alt 1, Ctrl 2, Shift 4, so Ctrl+Shift gives
    // 6.
    int mask = 0;
    if (shortCut & scAlt)
        mask |= 1;
    if (shortCut & scCtrl)
        mask |= 2;
    if (shortCut & scShift)
        mask |= 4;
    return mask;
}

QKeyCombination ShortCutToKeyCombination(int shortCut)
{
    int vk = 0;
    Qt::KeyboardModifiers modifiers;
    ShortCutToKey(shortCut, vk, modifiers);
    Qt::Key key = Qt::Key_unknown;
    // Qt's codes for digits and capital letters equal their ASCII codes, as the virtual codes do,
    // so the number carries over unchanged.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        key = static_cast<Qt::Key>(vk);
    else if (vk >= 0x70 && vk <= 0x87)
        key = static_cast<Qt::Key>(Qt::Key_F1 + (vk - 0x70));
    else if (vk >= 0x60 && vk <= 0x69)
        key = static_cast<Qt::Key>(Qt::Key_0 + (vk - 0x60));
    else
        for (const TKeyName& k : KeyNames)
            if (k.VirtualKey == vk) {
                key = k.Key;
                break;
            }
    if (key == Qt::Key_unknown)
        return QKeyCombination();
    // Key_5 comes from both 0x35 and 0x65; the keypad flag keeps them apart, and
    // KeyCombinationToShortCut needs it to find the way back.
    if (IsNumpadKey(vk))
        modifiers |= Qt::KeypadModifier;
    return QKeyCombination(modifiers, key);
}

// The reverse of ShortCutToKeyCombination. A table entry must match in its key and also in being a
// numpad key or not, so Key_Plus with the keypad flag gives 0x6B. Key_Enter has its own branch
// because the table knows 0x0D only as Key_Return; both give the same shortcut.
int KeyCombinationToShortCut(QKeyCombination combination)
{
    const int key = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    int vk = 0;
    // Keypad 7 becomes 0x67, the 7 of the main row stays 0x37.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        vk = keypad ? 0x60 + (key - Qt::Key_0) : key;
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        vk = key;
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = 0x70 + (key - Qt::Key_F1);
    else if (key == Qt::Key_Enter)
        vk = 0x0D;
    else
        for (const TKeyName& k : KeyNames)
            if (k.Key == key && IsNumpadKey(k.VirtualKey) == keypad) {
                vk = k.VirtualKey;
                break;
            }
    return KeyToShortCut(vk, modifiers);
}

QString ShortCutToText(int shortCut)
{
    // Without a name for the key there is no text at all, so modifiers never stand alone.
    const QString name = VirtualKeyName(shortCut & 0xFF);
    if (name.isEmpty())
        return {};
    QString text;
    if (shortCut & scShift)
        text += QLatin1String("Shift+");
    if (shortCut & scCtrl)
        text += QLatin1String("Ctrl+");
    if (shortCut & scAlt)
        text += QLatin1String("Alt+");
    return text + name;
}

// Reads modifier words from the front until one is not a modifier, then looks up what is left as a
// key name. The words may come in any order and case.
int TextToShortCut(const QString& text)
{
    QString rest = text.trimmed();
    int modifiers = 0;
    for (;;) {
        const qsizetype plus = rest.indexOf(QLatin1Char('+'), 1);
        if (plus < 0)
            break;
        // The plus sign may belong to the key: "Ctrl+Num +" first gives "Ctrl", then "Num", which
        // is no modifier, so the loop stops with "Num +" intact.
        const QString word = rest.left(plus).trimmed();
        if (word.compare(QLatin1String("Shift"), Qt::CaseInsensitive) == 0)
            modifiers |= scShift;
        else if (word.compare(QLatin1String("Ctrl"), Qt::CaseInsensitive) == 0)
            modifiers |= scCtrl;
        else if (word.compare(QLatin1String("Alt"), Qt::CaseInsensitive) == 0)
            modifiers |= scAlt;
        else
            break;
        rest = rest.mid(plus + 1).trimmed();
    }
    if (rest.isEmpty())
        return 0;
    // Asks VirtualKeyName for each code, so every name that ShortCutToText writes is understood
    // here. "shift+f2" leaves "f2", which matches at 0x71.
    for (int vk = 1; vk <= 0xFF; ++vk) {
        const QString name = VirtualKeyName(vk);
        if (!name.isEmpty() && name.compare(rest, Qt::CaseInsensitive) == 0)
            return vk | modifiers;
    }
    return 0;
}
