#include "plottextitem.h"

#include <QTextLayout>
#include <cmath>

PlotTextItem::PlotTextItem(QCustomPlot* parentPlot) : QCPItemText(parentPlot) {}

void PlotTextItem::draw(QCPPainter* painter) {
    if (mText.isEmpty() || mText.contains(QChar(ushort(0x9c))) ||
        (mTextAlignment & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify))) {
        QCPItemText::draw(painter);
        return;
    }
    const QPointF pos(position->pixelPosition());
    QTransform transform = painter->transform();
    transform.translate(pos.x(), pos.y());
    if (!qFuzzyIsNull(mRotation)) transform.rotate(mRotation);
    painter->setFont(mainFont());
    const QFont font = painter->font();

    // The lines as the painter lays out plain text that is neither wrapped nor clipped: line
    // breaks as line separators, carriage returns and tabs as spaces, each line on a whole pixel.
    QString text = mText;
    for (QChar& c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
        if (c == QLatin1Char('\n')) c = QChar::LineSeparator;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(painter->layoutDirection());
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    qreal width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(0x01000000);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = qMax(width, line.naturalTextWidth());
    }
    layout.endLayout();

    // Where the text stands in a rectangle of no size at the origin, aligned as the library
    // asks (what its font metrics give as the bounding rectangle).
    const auto offset = [](Qt::Alignment align, qreal span, qreal size) {
        if (align & Qt::AlignBottom) return span - size;
        return align & Qt::AlignVCenter ? (span - size) / 2 : qreal(0);
    };
    QRect textRect = QRectF(0, offset(mTextAlignment, 0, height), width, height).toAlignedRect();

    // From here on as the library draws the item.
    QRect textBoxRect =
        textRect.adjusted(-mPadding.left(), -mPadding.top(), mPadding.right(), mPadding.bottom());
    const QPointF textPos = getTextDrawPoint(QPointF(0, 0), textBoxRect, mPositionAlignment);
    textRect.moveTopLeft(textPos.toPoint() + QPoint(mPadding.left(), mPadding.top()));
    textBoxRect.moveTopLeft(textPos.toPoint());
    const int clipPad = qCeil(mainPen().widthF());
    const QRect boundingRect = textBoxRect.adjusted(-clipPad, -clipPad, clipPad, clipPad);
    if (!transform.mapRect(boundingRect).intersects(painter->transform().mapRect(clipRect())))
        return;
    painter->setTransform(transform);
    if ((mainBrush().style() != Qt::NoBrush && mainBrush().color().alpha() != 0) ||
        (mainPen().style() != Qt::NoPen && mainPen().color().alpha() != 0)) {
        painter->setPen(mainPen());
        painter->setBrush(mainBrush());
        painter->drawRect(textBoxRect);
    }
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(mainColor()));

    // The lines drawn where the painter draws the text into textRect.
    const QRectF r(textRect);
    const QPointF origin(r.x(), r.y() + offset(mTextAlignment, r.height(), height));
    for (int i = 0; i < layout.lineCount(); ++i) layout.lineAt(i).draw(painter, origin);
}
