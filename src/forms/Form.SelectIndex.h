#pragma once
// TFmSelectIndex: picks one picture of the knowledge pictures (the icon
// module's imgKnowledge) for a knowledge document. The list shows every
// picture captioned with its index; the current one is shown under
// "Original Icon" and selected at the start.
#include "forms/Form.ModalForm.h"

class QLabel;
class QListWidget;
class QWidget;
class TImageList;

class TFmSelectIndex : public TFmModal {
    Q_OBJECT
public:
    // AImages: the pictures offered; null: the icon module's imgKnowledge.
    TFmSelectIndex(int AIndex, QWidget* AHandle, const TImageList* AImages = nullptr);

    // AIndex in: the current picture; out on OK: the one selected (unchanged
    // when nothing is selected).
    static bool ShowForm(int& AIndex, QWidget* AHandle, const TImageList* AImages = nullptr);

    // The selected entry's index; -1 when none is selected.
    int SelectedIndex() const;

    QListWidget* lvIcons;
    QLabel* lblOriginalIcon;
    QLabel* imgOriginal;
    QWidget* pnlBottom;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    void ApplyLanguage() override;
};
