#pragma once
// Texts of the windows and dialogs.
#include "ResString.h"

#include <span>

namespace LanguageCtr_Form {

// Every text of the group that is entered in the repository, in declaration order.
std::span<const TResStringRec* const> Texts();
// Enters the Chinese text of every text of the group, in declaration order.
void SetChineseTexts();

} // namespace LanguageCtr_Form
