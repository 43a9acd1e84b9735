// PlotImageBuffer: a paint buffer of the plot that keeps its pixels in a QImage rather than in a
// QPixmap, so that what is drawn into it can also write pixels directly (LiveGraph's star
// markers). It paints, clears and draws onto the widget as the library's own pixmap buffer does.
// Given the opaque background the plot paints under its buffers, it is opaque itself (32-bit
// RGB) and shows that background where it is cleared: drawn onto the widget it is copied rather
// than blended, and the picture is the same. Otherwise it is a premultiplied ARGB image, what a
// pixmap is on the raster platforms.
//
// Threads: GUI thread.
#pragma once

#include <qcustomplot.h>

#include <QImage>

class PlotImageBuffer : public QCPAbstractPaintBuffer {
public:
    PlotImageBuffer(const QSize& size, double devicePixelRatio, const QColor& background);

    QCPPainter* startPainting() override;
    void draw(QCPPainter* painter) const override;
    void clear(const QColor& color) override;

protected:
    void reallocateBuffer() override;

private:
    // Opaque, or transparent for none.
    QColor background_;
    QImage image_;
};
