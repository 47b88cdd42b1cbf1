#pragma once
// TSQLiteContactCategoryTree: the table ContactCategoryTree of the
// configuration database, the expanded nodes of the contact category tree.
#include "core/SQLite.TreeState.h"

class TSQLiteContactCategoryTree : public TSQLiteTreeState {
public:
    explicit TSQLiteContactCategoryTree(TDMSQLite* dmSQLite);
};
