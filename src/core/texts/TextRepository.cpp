/*
 * Holds the entered groups in order of entry and finds a text's English default by its identifier.
 * Each group keeps its entries sorted under one comparison, used both for inserting and for
 * searching, so the binary searches depend on Add being the way entries get in. The entries hold
 * pointers to the text records, which must therefore outlive the repository.
 */
#include "core/texts/TextRepository.h"

#include <algorithm>

namespace {
// Identifiers are ASCII; fold ASCII letters only.
int CompareIdentifiers(const QString& A, const QString& B)
{
    const auto n = std::min(A.size(), B.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t a = A.at(i).unicode();
        const char16_t b = B.at(i).unicode();
        const char16_t fa = (a >= u'A' && a <= u'Z') ? char16_t(a + 32) : a;
        const char16_t fb = (b >= u'A' && b <= u'Z') ? char16_t(b + 32) : b;
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    // When one identifier begins with the other, the shorter comes first: "sdxDay" sorts before
    // "sdxDayRemind".
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool EntryLess(const TdxProductResourceStrings::TEntry& AEntry, const QString& AIdentifier)
{
    return CompareIdentifiers(AEntry.Identifier, AIdentifier) < 0;
}
} // namespace

TdxProductResourceStrings::TdxProductResourceStrings(const QString& AName)
    : FName(AName)
{
}

void TdxProductResourceStrings::Add(const QString& AIdentifier, const TResStringRec& AText)
{
    // upper_bound places a duplicate after the entries equal to it, and Find's lower_bound lands
    // on the first of them, so the identifier entered first wins within a group.
    const auto pos = std::upper_bound(FEntries.begin(), FEntries.end(), AIdentifier,
        [](const QString& id, const TEntry& entry) { return CompareIdentifiers(id, entry.Identifier) < 0; });
    FEntries.insert(pos, TEntry{AIdentifier, &AText});
}

const TResStringRec* TdxProductResourceStrings::Find(const QString& AIdentifier) const
{
    const auto pos = std::lower_bound(FEntries.begin(), FEntries.end(), AIdentifier, EntryLess);
    // lower_bound may stop at a larger identifier, so the match still has to be checked.
    if (pos == FEntries.end() || CompareIdentifiers(pos->Identifier, AIdentifier) != 0)
        return nullptr;
    return pos->Text;
}

void TdxResourceStringsRepository::RegisterProduct(const QString& AName, const TFillProc& AFill)
{
    auto product = std::make_unique<TdxProductResourceStrings>(AName);
    // The group is filled before it joins the list; a fill routine that throws leaves the list as
    // it was.
    if (AFill)
        AFill(*product);
    FProducts.push_back(std::move(product));
}

void TdxResourceStringsRepository::RegisterProduct(const QString& AName,
                                                   std::span<const TResStringRec* const> ATexts)
{
    RegisterProduct(AName, [ATexts](TdxProductResourceStrings& product) {
        for (const TResStringRec* text : ATexts)
            product.Add(QString::fromLatin1(text->Identifier), *text);
    });
}

void TdxResourceStringsRepository::UnRegisterProduct(const QString& AName)
{
    // Group names are compared with regard to case, unlike identifiers.
    const auto it = std::find_if(FProducts.begin(), FProducts.end(),
                                 [&AName](const auto& product) { return product->Name() == AName; });
    if (it != FProducts.end())
        FProducts.erase(it);
}

QString TdxResourceStringsRepository::GetOriginalValue(const QString& AIdentifier) const
{
    for (const auto& product : FProducts) {
        if (const TResStringRec* text = product->Find(AIdentifier))
            return ResStringDefault(*text);
    }
    return {};
}

const TdxProductResourceStrings* TdxResourceStringsRepository::FindProduct(const QString& AName) const
{
    for (const auto& product : FProducts) {
        if (product->Name() == AName)
            return product.get();
    }
    return nullptr;
}

TdxResourceStringsRepository& dxResourceStringsRepository()
{
    static TdxResourceStringsRepository repository;
    return repository;
}
