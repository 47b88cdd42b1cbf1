#pragma once
// Shortcut values: the stored form of the key combinations of the options
// (hot keys, menu keys), their texts and their Qt key combinations.
//
// A shortcut value is a 16-bit number: the key's virtual-key code in the
// low byte plus 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt
// ("CTRL+I" is 16457, "F6" 117). Stored options keep this form.
#include <QKeyCombination>
#include <QString>

inline constexpr int scShift = 0x2000;
inline constexpr int scCtrl = 0x4000;
inline constexpr int scAlt = 0x8000;

// Splits a shortcut value into its virtual-key code and modifiers, and back.
void ShortCutToKey(int shortCut, int& virtualKey, Qt::KeyboardModifiers& modifiers);
int KeyToShortCut(int virtualKey, Qt::KeyboardModifiers modifiers);

// The hot-key modifier mask of a shortcut value: Alt 1, Ctrl 2, Shift 4.
int ShortCutHotKeyModifiers(int shortCut);

// Shortcut value ⇄ Qt key combination (for key-sequence editors and key
// grabs). Keys without a virtual-key code give 0.
QKeyCombination ShortCutToKeyCombination(int shortCut);
int KeyCombinationToShortCut(QKeyCombination combination);

// Shortcut value ⇄ text such as "Ctrl+I" or "Shift+Alt+F6". Reading ignores
// letter case and blanks ("CTRL+I" gives 16457); an unknown text gives 0,
// and 0 gives the empty text.
QString ShortCutToText(int shortCut);
int TextToShortCut(const QString& text);
