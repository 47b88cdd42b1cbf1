#pragma once
// Values shared by the task store, its edit buffers and the task views:
// the keys of the two account roots, the save state of an edit buffer and
// the entries with which a drag or an order-index shift tells the views
// which rows moved.
#include <QList>
#include <QString>

// The parents of an account's top-level rows in memory and the roots of
// every task tree. On disk a top-level row has no parent (NULL, or an empty
// text left by an order-index shift); a root key is never a stored parent.
inline const QString CloudRootID = QStringLiteral("DC80C31C-A4AC-4898-A7C6-1DB6C4AAAE5F");
inline const QString LocalRootID = QStringLiteral("1DF2ED1C-E5CB-4623-BB51-3685FB293C4C");

// Record keys compare without regard to case, folding the ASCII letters
// only (as SQLite's NOCASE does).
bool SameKeyText(const QString& a, const QString& b);
// True when the key is CloudRootID or LocalRootID.
bool IsAccountRootID(const QString& key);

// Whether saving an edit buffer inserts its row (efsNew) or updates it.
enum TEditFormState : int {
    efsNew = 0,
    efsEdit = 1,
};

// One row of a drag or of the siblings an insertion shifted. The order-index
// operations overwrite ParentID and OrderIndex with the values they stored.
struct TDragTask {
    QString TaskID;
    int GTDType = 0;
    QString ParentID;
    int OrderIndex = 0;
    bool CloudAccount = false;
    QString Subject;
};

// An ordered list of drag entries; entries are changed in place.
class TDragTaskList {
public:
    TDragTask& Add() { return FList.emplace_back(); }
    TDragTask& Add(const TDragTask& item) { return FList.emplace_back(item); }
    TDragTask& GetItem(int index) { return FList[index]; }
    const TDragTask& GetItem(int index) const { return FList.at(index); }
    int Count() const { return static_cast<int>(FList.size()); }
    void Clear() { FList.clear(); }

private:
    QList<TDragTask> FList;
};
