#pragma once
// TImageList: a numbered list of pictures of one size, as views and
// toolbars use them (a row's image index picks its picture). Indexes are
// fixed once added; the list never shrinks.
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>

class TImageList {
public:
    explicit TImageList(int AWidth = 16, int AHeight = 16) : FSize(AWidth, AHeight) {}

    QSize Size() const { return FSize; }
    int Count() const { return static_cast<int>(FIcons.size()); }

    // Appends a picture; answers its index.
    int Add(const QIcon& AIcon);
    int Add(const QPixmap& APixmap) { return Add(QIcon(APixmap)); }

    // The picture at the index; a null icon (and pixmap) outside the list.
    QIcon Icon(int AIndex) const;
    QPixmap Pixmap(int AIndex) const;

private:
    QSize FSize;
    QList<QIcon> FIcons;
};
