// PlotImageBuffer: a paint buffer of the plot that keeps its pixels in a QImage
// (ARGB32, premultiplied) rather than in a QPixmap, so that what is drawn into it can also write
// pixels directly (LiveGraph's star markers). It paints, clears and draws onto the widget as the
// library's own pixmap buffer does; on the raster platforms a pixmap is an image of that format
// anyway, so the picture is the same.
//
// Threads: GUI thread.
#pragma once

#include <qcustomplot.h>

#include <QImage>

class PlotImageBuffer : public QCPAbstractPaintBuffer {
public:
    PlotImageBuffer(const QSize& size, double devicePixelRatio);

    QCPPainter* startPainting() override;
    void draw(QCPPainter* painter) const override;
    void clear(const QColor& color) override;

protected:
    void reallocateBuffer() override;

private:
    QImage image_;
};
