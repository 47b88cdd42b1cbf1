#pragma once
// Texts of the menus, navigation names and skin names.
#include "ResString.h"

#include <span>

namespace LanguageCtr_Menu {

// Every text of the group that is entered in the repository, in declaration order.
std::span<const TResStringRec* const> Texts();
// Enters the Chinese text of every text of the group, in declaration order.
void SetChineseTexts();

} // namespace LanguageCtr_Menu
