/*
 * Keeps icons in the order added; Pixmap goes through Icon, so one range check covers both kinds
 * of picture.
 */
#include "forms/ImageList.h"

int TImageList::Add(const QIcon& AIcon)
{
    FIcons.append(AIcon);
    return Count() - 1;
}

QIcon TImageList::Icon(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        return {};
    return FIcons.at(AIndex);
}

QPixmap TImageList::Pixmap(int AIndex) const
{
    const QIcon icon = Icon(AIndex);
    return icon.isNull() ? QPixmap() : icon.pixmap(FSize);
}
