/*
 * Draws the program's toolbar images and application icon with QPainter, so no image files are
 * loaded. A toolbar image goes from ToolbarIcon through ToolbarPixmap, which sets up the pixmap
 * and its scale, to Draw, which picks the shape. The application icon has one drawing on a 32-unit
 * grid, scaled to each size. The shape functions set their own pens and brushes and leave them
 * set, so each must choose what it needs before drawing.
 */
#include "app/Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace pelmatic::app {

namespace {

// Coordinates end in .5 so that a one-pixel pen covers whole pixels: a line centred on 3.5 fills
// the column from 3 to 4.
void DrawBlankSheet(QPainter& p)
{
    QPainterPath sheet;
    sheet.moveTo(3.5, 0.5);
    sheet.lineTo(10.5, 0.5);
    sheet.lineTo(13.5, 3.5);
    sheet.lineTo(13.5, 14.5);
    sheet.lineTo(3.5, 14.5);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.0));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(10.5, 0.5);
    corner.lineTo(10.5, 3.5);
    corner.lineTo(13.5, 3.5);
    p.setBrush(QColor(0xD8, 0xD8, 0xD8));
    p.drawPath(corner);
}

void DrawOpenFolder(QPainter& p)
{
    const QColor outline(0x80, 0x60, 0x00);
    p.setPen(QPen(outline, 1.0));
    // The back of the folder with its tab.
    QPainterPath back;
    back.moveTo(0.5, 2.5);
    back.lineTo(5.5, 2.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(12.5, 3.5);
    back.lineTo(12.5, 13.5);
    back.lineTo(0.5, 13.5);
    back.closeSubpath();
    p.setBrush(QColor(0xE8, 0xC0, 0x40));
    p.drawPath(back);
    // The open front flap.
    QPainterPath front;
    front.moveTo(0.5, 13.5);
    front.lineTo(3.5, 6.5);
    front.lineTo(15.5, 6.5);
    front.lineTo(12.5, 13.5);
    front.closeSubpath();
    p.setBrush(QColor(0xFF, 0xE0, 0x70));
    p.drawPath(front);
}

void DrawLetterMark(QPainter& p, const QColor& colour, bool spreadsheet)
{
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.5, 0.5, 14.0, 13.0));
    QPen stroke(colour, 2.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    if (spreadsheet) {
        p.drawLine(QPointF(4.0, 3.5), QPointF(11.0, 10.5));
        p.drawLine(QPointF(11.0, 3.5), QPointF(4.0, 10.5));
    } else {
        stroke.setWidthF(1.8);
        // The painter keeps its own copy of the pen, so the narrower width counts only after the
        // pen is set again.
        p.setPen(stroke);
        QPainterPath w;
        w.moveTo(2.5, 3.0);
        w.lineTo(4.8, 11.0);
        w.lineTo(7.5, 4.5);
        w.lineTo(10.2, 11.0);
        w.lineTo(12.5, 3.0);
        p.drawPath(w);
    }
}

void Draw(QPainter& p, ToolbarImage image)
{
    switch (image) {
    case ToolbarImage::BlankSheet:
        DrawBlankSheet(p);
        break;
    case ToolbarImage::OpenFolder:
        DrawOpenFolder(p);
        break;
    case ToolbarImage::SpreadsheetMark:
        DrawLetterMark(p, QColor(0x10, 0x7C, 0x41), true);
        break;
    case ToolbarImage::DocumentMark:
        DrawLetterMark(p, QColor(0x1F, 0x4E, 0xC8), false);
        break;
    }
}

QPixmap DrawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on the drawing uses a 32 x 32 grid whatever the size; at size 64 one unit is two
    // pixels.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(3, 2, 26, 28), 2, 2);
    p.setPen(QPen(QColor(0xC0, 0xC8, 0xD8), 0.8));
    for (int y = 8; y <= 26; y += 6)
        p.drawLine(QPointF(6, y), QPointF(26, y));
    QPainterPath trace;
    trace.moveTo(6, 17);
    // The height alternates with each step of 2: x = 8 gives 4, even, so y = 10; x = 10 gives 5,
    // odd, so y = 24. The line starts and ends at the middle, y = 17.
    for (int x = 8; x <= 24; x += 2)
        trace.lineTo(x, (x / 2) % 2 == 0 ? 10 : 24);
    trace.lineTo(26, 17);
    p.setPen(QPen(QColor(0x1F, 0x4E, 0xC8), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
    return pixmap;
}

} // namespace

QPixmap ToolbarPixmap(ToolbarImage image, qreal scale)
{
    QPixmap pixmap(qRound(ToolbarImageWidth * scale), qRound(ToolbarImageHeight * scale));
    // With the ratio set, the shapes are drawn in 16 x 15 logical units at every scale; at scale 2
    // the pixmap has 32 x 30 device pixels.
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, scale > 1.0);
    Draw(painter, image);
    return pixmap;
}

QIcon ToolbarIcon(ToolbarImage image)
{
    QIcon icon;
    // The icon holds both pixmaps, and Qt picks the one that suits the screen's pixel ratio.
    for (qreal scale : {1.0, 2.0})
        icon.addPixmap(ToolbarPixmap(image, scale));
    return icon;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

} // namespace pelmatic::app
