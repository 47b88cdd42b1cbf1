#pragma once
// The resource-string repository: one object per process that keeps the text
// groups entered at start (name and entries), so that a text's English default
// can be found by its identifier. Reading and entering Chinese texts do not
// consult it (see ResString.h).
#include "core/texts/ResString.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <vector>

// One entered group: its name and its entries (identifier, text), kept sorted
// by identifier without regard to case.
class TdxProductResourceStrings {
public:
    struct TEntry {
        QString Identifier;
        const TResStringRec* Text;
    };

    explicit TdxProductResourceStrings(const QString& AName);

    const QString& Name() const { return FName; }
    const QList<TEntry>& Entries() const { return FEntries; }

    // Adds an entry; entries with the same identifier keep their order of entry.
    void Add(const QString& AIdentifier, const TResStringRec& AText);
    // The first entry with the identifier (case-insensitive), or null.
    const TResStringRec* Find(const QString& AIdentifier) const;

private:
    QString FName;
    QList<TEntry> FEntries;
};

class TdxResourceStringsRepository {
public:
    using TFillProc = std::function<void(TdxProductResourceStrings&)>;

    // Creates a group of the name, runs its fill routine and appends it to
    // the list. A group of the same name already in the list stays there.
    void RegisterProduct(const QString& AName, const TFillProc& AFill);
    // The same with the fill routine that enters every text under its own
    // identifier, in the given order.
    void RegisterProduct(const QString& AName, std::span<const TResStringRec* const> ATexts);
    // Removes the first group of the name; nothing happens when there is none.
    void UnRegisterProduct(const QString& AName);
    // The English default of the text under the identifier in the first group
    // (in the order of entry) that holds it; empty when none does.
    QString GetOriginalValue(const QString& AIdentifier) const;

    int ProductCount() const { return static_cast<int>(FProducts.size()); }
    const TdxProductResourceStrings& Product(int AIndex) const { return *FProducts.at(AIndex); }
    // The first group of the name, or null.
    const TdxProductResourceStrings* FindProduct(const QString& AName) const;

private:
    std::vector<std::unique_ptr<TdxProductResourceStrings>> FProducts;
};

// The repository, created on first use.
TdxResourceStringsRepository& dxResourceStringsRepository();
