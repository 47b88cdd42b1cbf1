#pragma once
// The knowledge documents whose position an order-index shift changed, as
// the knowledge table reports them to the edit buffer, the cache and the
// tree.
//
// - TDragKnowledgeList keeps its items in order and owns them; a reference
//   from Add or GetItem stays good until the list is destroyed.
// - Update gives the first item with the key (ASCII letter case ignored)
//   the new parent and position; nothing when there is none.
#include "core/TextTools.h"

#include <QString>

#include <deque>

struct TDragKnowledge {
    QString KnowledgeID;
    QString ParentID;
    int OrderIndex = 0;
};

class TDragKnowledgeList {
public:
    TDragKnowledge& Add(const QString& knowledgeID, const QString& parentID, int orderIndex)
    {
        return FList.push_back({knowledgeID, parentID, orderIndex}), FList.back();
    }
    int GetCount() const { return static_cast<int>(FList.size()); }
    TDragKnowledge& GetItem(int index) { return FList.at(static_cast<size_t>(index)); }
    const TDragKnowledge& GetItem(int index) const { return FList.at(static_cast<size_t>(index)); }
    void Update(const QString& knowledgeID, const QString& parentID, int orderIndex)
    {
        for (TDragKnowledge& item : FList) {
            if (SameText(item.KnowledgeID, knowledgeID)) {
                item.ParentID = parentID;
                item.OrderIndex = orderIndex;
                return;
            }
        }
    }
    void Clear() { FList.clear(); }

    auto begin() const { return FList.begin(); }
    auto end() const { return FList.end(); }

private:
    std::deque<TDragKnowledge> FList;
};
