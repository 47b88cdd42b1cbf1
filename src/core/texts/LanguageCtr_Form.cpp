#include "LanguageCtr_Form.h"

namespace LanguageCtr_Form {

std::span<const TResStringRec* const> Texts()
{
    return {};
}

void SetChineseTexts()
{
}

} // namespace LanguageCtr_Form
