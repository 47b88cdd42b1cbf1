#include "contacts/store/TreeFind.h"

#include "core/Common.PublicFunc.h"
#include "core/PinyinInitials.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"

#include <algorithm>

namespace {

bool HasChineseChar(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return IsChineseChar(ch); });
}

} // namespace

bool TTreeFind::Matches(const QString& caption, const QString& text)
{
    if (caption.contains(text, Qt::CaseSensitive))
        return true;
    // The initials of a caption without Chinese characters are the caption
    // itself with its letters folded, which would make the search ignore
    // letter case; the pinyin match is for Chinese captions.
    return HasChineseChar(caption) && TPublicFunc::MatchPY(text, caption);
}

int TTreeFind::Find(const QStringList& captions, int selected, const QString& text, const TInfo& info,
                    const TAsk& ask)
{
    if (IsBlankStr(text)) {
        if (info)
            info(LoadResString(LanguageCtr_Public::sdxFormInputFind));
        return -1;
    }
    const int count = int(captions.size());
    int start = (selected < 0 || selected >= count) ? 0 : selected + 1;
    for (int i = start; i < count; ++i)
        if (Matches(captions[i], text))
            return i;
    if (start == 0) {
        if (info)
            info(LoadResString(LanguageCtr_Public::sdxFormNotFind));
        return -1;
    }
    // From the first node there is nothing before it to search again.
    if (start == 1)
        return -1;
    if (!ask || !ask(LoadResString(LanguageCtr_Public::sdxFormNotFindReFind)))
        return -1;
    for (int i = 0; i < count; ++i)
        if (Matches(captions[i], text))
            return i;
    if (info)
        info(LoadResString(LanguageCtr_Public::sdxFormNotFind));
    return -1;
}
