#include "plotimagebuffer.h"

PlotImageBuffer::PlotImageBuffer(const QSize& size, double devicePixelRatio,
                                 const QColor& background)
    : QCPAbstractPaintBuffer(size, devicePixelRatio),
      background_(background.alpha() == 255 ? background : QColor(Qt::transparent)) {
    // The qualified call makes plain that this class's version runs, since the base constructor
    // cannot reach the override.
    PlotImageBuffer::reallocateBuffer();
}

QCPPainter* PlotImageBuffer::startPainting() { return new QCPPainter(&image_); }

void PlotImageBuffer::draw(QCPPainter* painter) const {
    if (painter && painter->isActive()) painter->drawImage(0, 0, image_);
}

void PlotImageBuffer::clear(const QColor& color) {
    // Cleared to transparent, an opaque buffer shows what the plot paints under it.
    image_.fill(background_.alpha() == 255 && color.alpha() == 0 ? background_ : color);
}

void PlotImageBuffer::reallocateBuffer() {
    setInvalidated();
    // The pixel size is the logical size times the ratio: 400x300 at 2.0 gives an 800x600 image.
    image_ = QImage(mSize * mDevicePixelRatio, background_.alpha() == 255
                                                   ? QImage::Format_RGB32
                                                   : QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(mDevicePixelRatio);
}
