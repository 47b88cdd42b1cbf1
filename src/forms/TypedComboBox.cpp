#include "forms/TypedComboBox.h"

TTypedComboBox::TTypedComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The line editor that setEditable made came with a completer over the
    // list; without one, a typed text also matches a preset only exactly.
    setCompleter(nullptr);
}
