#pragma once
// The tasks of a drag-and-drop move or of an insertion before a sibling, as
// the tree views hand them to the task table and the task table hands them
// on to the change fan-out.
//
// - A TDragTask is a copy of the task's values at the time of the move; the
//   order-index operations change ParentID and OrderIndex of the items in
//   place while they renumber.
// - TDragTaskList keeps its items in order and owns them. A reference from
//   Add or GetItem stays good until the list is destroyed: adding items
//   never moves the ones already there.
#include "core/DataMgr.DataDefine.h"

#include <QString>

#include <deque>

struct TDragTask {
    QString TaskID;
    TGTDType GTDType = gtdNone;
    QString ParentID;
    int OrderIndex = 0;
    bool CloudAccount = false;
    QString Subject;
};

class TDragTaskList {
public:
    // Appends a new, empty item and returns it for filling in.
    TDragTask& Add() { return FList.emplace_back(); }
    TDragTask& Add(const TDragTask& item) { return FList.emplace_back(item); }

    TDragTask& GetItem(int index) { return FList.at(static_cast<size_t>(index)); }
    const TDragTask& GetItem(int index) const { return FList.at(static_cast<size_t>(index)); }
    int Count() const { return static_cast<int>(FList.size()); }
    void Clear() { FList.clear(); }

    auto begin() { return FList.begin(); }
    auto end() { return FList.end(); }
    auto begin() const { return FList.begin(); }
    auto end() const { return FList.end(); }

private:
    std::deque<TDragTask> FList;
};
