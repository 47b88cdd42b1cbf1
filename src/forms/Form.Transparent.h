#pragma once
// TFmTransparent: a caption-less window framed by a soft band (20 pixels at
// the top, 10 at the sides and the bottom) painted in two-colour gradients.
// Dragging the band moves the window. Subclasses put their contents into
// Client().
#include "forms/Form.ModalForm.h"

class TFmTransparent : public TFmModal {
    Q_OBJECT
public:
    explicit TFmTransparent(QWidget* AHandle);

    QWidget* Client() const { return FClient; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* FClient;
};
