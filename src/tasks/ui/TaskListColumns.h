#pragma once
// TTaskListColumns: makes the columns of the lists that show task rows (the
// project tree list, a contact's task pane): a column is named by the
// list's prefix and its field ("tlcStatus", "colStatus"), and the task
// fields that need their own display (kind, status, flag, quadrant,
// dead-line words, minutes) show it the same way in every list. Each list
// says only its order, widths and what it adds.
// Main thread only (the pictures come from the program's icon lists).
#include "core/ListPresenter.h"
#include "forms/DMIcon.h"

#include <initializer_list>
#include <vector>

class TTaskListColumns {
public:
    explicit TTaskListColumns(const char* prefix) : FPrefix(prefix) {}

    // A picture of one of the program's icon lists; none before the lists
    // are loaded.
    static QIcon Picture(const TImageList TDMIcon::*list, int index);

    // A plain column of a field: named prefix + field.
    TListColumn Column(const char* field, const char* caption, int width) const;
    struct TPlain {
        const char* Field;
        const char* Caption;
        int Width;
    };
    // Plain columns, in order.
    void AddColumns(std::vector<TListColumn>& columns, std::initializer_list<TPlain> plain) const;
    // A field of minutes (durations, reminder leads): the words for them,
    // nothing for NULL or a negative value.
    TListColumn Minutes(const char* field, const char* caption, int width) const;
    TListColumn Kind(int width) const;     // GTDType, read-only, by its word
    TListColumn Status(int width) const;   // by its word
    TListColumn Flag(int width) const;     // Flagging, its picture only
    TListColumn Quadrant(int width) const; // its picture only; its word for groups and exports
    TListColumn Deline(int width) const;   // read-only, the dead-line words
    // The hidden key columns every task list carries (TaskID, OrderIndex,
    // CloudAccount, ParentID), not offered by the field chooser.
    void AddKeyColumns(std::vector<TListColumn>& columns, int width, bool readOnly) const;

private:
    const char* FPrefix;
};
