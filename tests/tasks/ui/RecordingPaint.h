#pragma once
// What a window or a printed page shows in text, with where: a paint device
// (and a printer of A4 landscape at 1200 dpi) whose engine keeps every text
// drawn on it as the text and its rectangle in device pixels, and draws
// nothing else. A widget rendered on it (QWidget::render) or a page printed
// on it gives the texts a person reads and their places, to check that
// texts do not run into each other.
#include <QPageLayout>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVariant>

#include <QPrintEngine>

#include <map>

namespace TestSupport {

struct TDrawnText {
    QString Text;
    QRectF Rect; // device pixels: the advance and the font's height
};

class TRecordingEngine : public QPaintEngine, public QPrintEngine {
public:
    TRecordingEngine() : QPaintEngine(AllFeatures)
    {
        FProperties[PPK_Resolution] = Dpi;
        FProperties[PPK_QPageLayout] = QVariant::fromValue(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12.7, 12.7, 12.7, 12.7),
                        QPageLayout::Millimeter));
    }

    // QPaintEngine
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& APoint, const QTextItem& AItem) override
    {
        // The item stands on its baseline at the point.
        const QRectF logical(APoint.x(), APoint.y() - AItem.ascent(), AItem.width(), AItem.ascent() + AItem.descent());
        Texts.push_back({AItem.text(), state->transform().mapRect(logical)});
    }
    Type type() const override { return User; }

    // QPrintEngine
    void setProperty(PrintEnginePropertyKey AKey, const QVariant& AValue) override { FProperties[AKey] = AValue; }
    QVariant property(PrintEnginePropertyKey AKey) const override
    {
        const auto it = FProperties.find(AKey);
        return it == FProperties.end() ? QVariant() : it->second;
    }
    bool newPage() override { return true; }
    bool abort() override { return false; }
    QPrinter::PrinterState printerState() const override { return QPrinter::Idle; }
    int metric(QPaintDevice::PaintDeviceMetric AMetric) const override
    {
        const QSize pixels = PageLayout().fullRectPixels(Dpi).size();
        switch (AMetric) {
        case QPaintDevice::PdmWidth: return pixels.width();
        case QPaintDevice::PdmHeight: return pixels.height();
        case QPaintDevice::PdmWidthMM: return int(pixels.width() * 25.4 / Dpi);
        case QPaintDevice::PdmHeightMM: return int(pixels.height() * 25.4 / Dpi);
        case QPaintDevice::PdmNumColors: return 0x7fffffff;
        case QPaintDevice::PdmDepth: return 32;
        case QPaintDevice::PdmDevicePixelRatio: return 1;
        case QPaintDevice::PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return Dpi;
        }
    }

    QPageLayout PageLayout() const { return property(PPK_QPageLayout).value<QPageLayout>(); }

    static constexpr int Dpi = 1200;
    std::vector<TDrawnText> Texts;

private:
    std::map<PrintEnginePropertyKey, QVariant> FProperties;
};

// A printer that prints on the recording engine.
class TRecordingPrinter : public QPrinter {
public:
    TRecordingPrinter() { setEngines(&Engine, &Engine); }
    TRecordingEngine Engine;
};

// A screen-like device of the size, 96 dots an inch, that records.
class TRecordingDevice : public QPaintDevice {
public:
    explicit TRecordingDevice(const QSize& ASize) : FSize(ASize) {}
    ~TRecordingDevice() override = default;
    QPaintEngine* paintEngine() const override { return &FEngine; }
    std::vector<TDrawnText>& Texts() { return FEngine.Texts; }

protected:
    int metric(PaintDeviceMetric AMetric) const override
    {
        switch (AMetric) {
        case PdmWidth: return FSize.width();
        case PdmHeight: return FSize.height();
        case PdmWidthMM: return int(FSize.width() * 25.4 / 96);
        case PdmHeightMM: return int(FSize.height() * 25.4 / 96);
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 96;
        }
    }

private:
    QSize FSize;
    mutable TRecordingEngine FEngine;
};

} // namespace TestSupport
