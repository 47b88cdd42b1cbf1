/*
 * Searches the entries from the front and overwrites the parent and order index of the first match
 * in place, leaving the entry's position in the list unchanged.
 */
#include "contacts/store/DragContactCategoryList.h"

#include "core/TextTools.h"

bool TDragContactCategoryList::Update(const QString& contactCategoryID, const QString& parentID, int orderIndex)
{
    for (TDragContactCategory& item : FItems) {
        if (SameText(item.ContactCategoryID, contactCategoryID)) {
            item.ParentID = parentID;
            item.OrderIndex = orderIndex;
            return true;
        }
    }
    return false;
}
