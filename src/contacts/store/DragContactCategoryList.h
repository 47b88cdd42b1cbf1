#pragma once
// TDragContactCategoryList: the categories whose parent or order index a
// sibling shift changed, in the order they were changed. Callers use it to
// renumber their own copies of the rows.
#include <QString>

#include <vector>

struct TDragContactCategory {
    QString ContactCategoryID;
    QString ParentID;
    int OrderIndex = 0;
};

class TDragContactCategoryList {
public:
    int Count() const { return int(FItems.size()); }
    TDragContactCategory& GetItem(int index) { return FItems.at(size_t(index)); }
    const TDragContactCategory& GetItem(int index) const { return FItems.at(size_t(index)); }
    void Clear() { FItems.clear(); }
    void Add(const QString& contactCategoryID, const QString& parentID, int orderIndex)
    {
        FItems.push_back({contactCategoryID, parentID, orderIndex});
    }
    // The first entry of the key (letter case ignored) takes the new parent
    // and order index; an unknown key changes nothing. True when found.
    bool Update(const QString& contactCategoryID, const QString& parentID, int orderIndex);

private:
    std::vector<TDragContactCategory> FItems;
};
