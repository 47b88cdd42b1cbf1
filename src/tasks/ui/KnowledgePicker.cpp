/*
 * Keeps the one picker in a function-local static, built empty on first use.
 */
#include "tasks/ui/KnowledgePicker.h"

TKnowledgePicker& KnowledgePicker()
{
    static TKnowledgePicker picker;
    return picker;
}
