/*
 * Runs three steps over a fixed table of groups, with the component texts handled apart from it:
 * entering in table order, removing in reverse, and switching to Chinese. Entering fills the
 * repository, while the Chinese step fills the table behind LoadResString, so neither step feeds
 * the other.
 */
#include "core/texts/TextGroups.h"

#include "core/texts/Language.DevChinese.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Menu.h"
#include "core/texts/LanguageCtr_Protocol.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/TextRepository.h"

#include <iterator>

namespace {
// A new group needs a row here to take part in the three steps; its name is also what
// RemoveTextGroups looks up.
const TTextGroup Groups[] = {
    {"LanguageCtr_DataMgr", LanguageCtr_DataMgr::Texts, LanguageCtr_DataMgr::SetChineseTexts},
    {"LanguageCtr_Form", LanguageCtr_Form::Texts, LanguageCtr_Form::SetChineseTexts},
    {"LanguageCtr_Menu", LanguageCtr_Menu::Texts, LanguageCtr_Menu::SetChineseTexts},
    {"LanguageCtr_Protocol", LanguageCtr_Protocol::Texts, LanguageCtr_Protocol::SetChineseTexts},
    {"LanguageCtr_Public", LanguageCtr_Public::Texts, LanguageCtr_Public::SetChineseTexts},
};
} // namespace

std::span<const TTextGroup> TextGroups()
{
    return Groups;
}

void EnterTextGroups()
{
    auto& repository = dxResourceStringsRepository();
    repository.RegisterProduct(QString::fromLatin1(ComponentTextGroupName), Language_DevChinese::Texts());
    for (const auto& group : Groups)
        repository.RegisterProduct(QString::fromLatin1(group.Name), group.Texts());
}

void RemoveTextGroups()
{
    auto& repository = dxResourceStringsRepository();
    // Each call removes one group, so entering the groups twice needs two removals.
    for (auto it = std::rbegin(Groups); it != std::rend(Groups); ++it)
        repository.UnRegisterProduct(QString::fromLatin1(it->Name));
    repository.UnRegisterProduct(QString::fromLatin1(ComponentTextGroupName));
}

void SetChineseTexts()
{
    Language_DevChinese::SetChineseTexts();
    for (const auto& group : Groups)
        group.SetChineseTexts();
}
