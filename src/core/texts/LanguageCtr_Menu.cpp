#include "LanguageCtr_Menu.h"

namespace LanguageCtr_Menu {

std::span<const TResStringRec* const> Texts()
{
    return {};
}

void SetChineseTexts()
{
}

} // namespace LanguageCtr_Menu
