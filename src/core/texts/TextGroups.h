#pragma once
// The program's text groups and the start-up steps that enter them.
#include "core/texts/ResString.h"

#include <span>

struct TTextGroup {
    const char* Name;                                    // name entered in the repository
    std::span<const TResStringRec* const> (*Texts)();     // the group's entered texts
    void (*SetChineseTexts)();                           // the group's Chinese routine
};

// The five groups in the order they are entered: LanguageCtr_DataMgr,
// LanguageCtr_Form, LanguageCtr_Menu, LanguageCtr_Protocol, LanguageCtr_Public.
std::span<const TTextGroup> TextGroups();

// Name under which the component texts (Language_DevChinese) are entered,
// before the five groups.
inline constexpr const char* ComponentTextGroupName = "ComponentLibrary";

// Enters the component texts, then the five groups, in the repository.
// Called once at start, before the Chinese texts are entered.
void EnterTextGroups();
// Removes them again, last entered first.
void RemoveTextGroups();

// Switches every text to Chinese: Qt's own translation and the component
// texts first, then the Chinese routine of each of the five groups in order.
// Runs at every start whatever the option Language says.
void SetChineseTexts();
