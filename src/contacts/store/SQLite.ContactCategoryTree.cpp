/*
 * Gives the shared tree state class the table name ContactCategoryTree.
 */
#include "contacts/store/SQLite.ContactCategoryTree.h"

TSQLiteContactCategoryTree::TSQLiteContactCategoryTree(TDMSQLite* dmSQLite)
    : TSQLiteTreeState(dmSQLite, QStringLiteral("ContactCategoryTree"))
{
}
