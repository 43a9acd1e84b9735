#include "plotimagebuffer.h"

PlotImageBuffer::PlotImageBuffer(const QSize& size, double devicePixelRatio)
    : QCPAbstractPaintBuffer(size, devicePixelRatio) {
    PlotImageBuffer::reallocateBuffer();
}

QCPPainter* PlotImageBuffer::startPainting() { return new QCPPainter(&image_); }

void PlotImageBuffer::draw(QCPPainter* painter) const {
    if (painter && painter->isActive()) painter->drawImage(0, 0, image_);
}

void PlotImageBuffer::clear(const QColor& color) { image_.fill(color); }

void PlotImageBuffer::reallocateBuffer() {
    setInvalidated();
    image_ = QImage(mSize * mDevicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(mDevicePixelRatio);
}
