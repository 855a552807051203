// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/resources/artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace salvora::ui {
namespace {

// Drawn on a 16 x 16 grid; the painter is scaled for larger sizes.
void DrawSheet(QPainter& p, QRectF r) {
    // The top-right corner is cut off by 35% of the width; a sheet 10 wide loses a 3.5 x 3.5
    // corner.
    const qreal fold = r.width() * 0.35;
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    // These two lines draw the fold's crease: down from the cut, then across to the right edge.
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void DrawLines(QPainter& p, qreal x0, qreal x1, qreal y, int count) {
    p.setPen(QPen(QColor(120, 140, 170), 1));
    // The lines are 2 units apart; starting at y 5.5 with a count of 4, they fall at 5.5, 7.5, 9.5
    // and 11.5.
    for (int i = 0; i < count; ++i) p.drawLine(QPointF(x0, y + 2 * i), QPointF(x1, y + 2 * i));
}

void DrawMagnifier(QPainter& p, QPointF c, qreal radius) {
    // The handle is drawn first, from 0.7 to 1.9 radii along the diagonal, so the filled lens
    // covers its inner end.
    p.setPen(QPen(QColor(60, 60, 60), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(radius * 0.7, radius * 0.7), c + QPointF(radius * 1.9, radius * 1.9));
    p.setPen(QPen(QColor(30, 70, 140), 1.4));
    p.setBrush(QColor(190, 220, 250));
    p.drawEllipse(c, radius, radius);
}

void DrawDisk(QPainter& p, QRectF r) {
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(QColor(185, 185, 190));
    p.drawRoundedRect(r, 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 170, 60));
    // A small green light near the bottom-right corner, with its place taken from the rectangle's
    // edges.
    p.drawRect(QRectF(r.right() - 3.5, r.bottom() - 3, 2, 1.5));
}

void DrawArrowUp(QPainter& p, QPointF tip, QColor color) {
    QPainterPath a;
    a.moveTo(tip);
    // The outline runs clockwise from the tip: a head 8 units wide and 4 deep, then a shaft 3 wide
    // reaching 8 below the tip.
    a.lineTo(tip + QPointF(4, 4));
    a.lineTo(tip + QPointF(1.5, 4));
    a.lineTo(tip + QPointF(1.5, 8));
    a.lineTo(tip + QPointF(-1.5, 8));
    a.lineTo(tip + QPointF(-1.5, 4));
    a.lineTo(tip + QPointF(-4, 4));
    a.closeSubpath();
    // The outline is a darker shade of the fill colour, so each colour given keeps a matching
    // edge.
    p.setPen(QPen(color.darker(150), 0.8));
    p.setBrush(color);
    p.drawPath(a);
}

void DrawTool(QPainter& p, ToolPicture picture) {
    // Every case draws in the 16 x 16 grid; Render has already scaled the painter to the pixmap's
    // size.
    switch (picture) {
    case ToolPicture::StartScan:
        DrawDisk(p, QRectF(1.5, 8.5, 13, 6));
        DrawMagnifier(p, QPointF(6, 5.5), 3.8);
        break;
    case ToolPicture::StopScan: {
        p.setPen(QPen(QColor(140, 20, 20), 1));
        p.setBrush(QColor(215, 40, 40));
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 5.5, 5, 5));
        break;
    }
    case ToolPicture::DeepScan:
        // The disk seen through its layers: the scan that goes below the records.
        DrawDisk(p, QRectF(1.5, 10.5, 13, 4));
        DrawDisk(p, QRectF(1.5, 6.5, 13, 4));
        DrawMagnifier(p, QPointF(6, 4.5), 3.5);
        break;
    case ToolPicture::Find:
        DrawMagnifier(p, QPointF(6.5, 6.5), 4.5);
        break;
    case ToolPicture::Clear:
        DrawSheet(p, QRectF(2.5, 1.5, 10, 13));
        p.setPen(QPen(QColor(200, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 8), QPointF(14, 15));
        p.drawLine(QPointF(14, 8), QPointF(7, 15));
        break;
    case ToolPicture::FitColumns: {
        p.setPen(QPen(QColor(60, 60, 60), 1.5));
        p.drawLine(QPointF(1.5, 2), QPointF(1.5, 14));
        p.drawLine(QPointF(14.5, 2), QPointF(14.5, 14));
        p.setPen(QPen(QColor(30, 90, 180), 1.5));
        p.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
        QPainterPath heads;
        // Each closed triangle points outward toward its bar, so the arrow spans between the two
        // column edges.
        heads.moveTo(3, 8); heads.lineTo(6.5, 4.5); heads.lineTo(6.5, 11.5); heads.closeSubpath();
        heads.moveTo(13, 8); heads.lineTo(9.5, 4.5); heads.lineTo(9.5, 11.5); heads.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 180));
        p.drawPath(heads);
        break;
    }
    case ToolPicture::Font: {
        QFont f(QStringLiteral("serif"));
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(20, 50, 150));
        // The text box starts one unit above the top, which lifts the letter clear of the
        // underline at 14.5.
        p.drawText(QRectF(0, -1, 16, 15), Qt::AlignCenter, QStringLiteral("A"));
        p.setPen(QPen(QColor(200, 30, 30), 2));
        p.drawLine(QPointF(2, 14.5), QPointF(14, 14.5));
        break;
    }
    case ToolPicture::Recover:
        DrawSheet(p, QRectF(1.5, 1.5, 10, 13));
        DrawLines(p, 3.5, 8, 5.5, 2);
        DrawArrowUp(p, QPointF(11.5, 6), QColor(40, 170, 60));
        break;
    case ToolPicture::RecoverMany:
        DrawSheet(p, QRectF(4.5, 0.5, 9, 11));
        DrawSheet(p, QRectF(1.5, 3.5, 9, 11));
        DrawArrowUp(p, QPointF(11.5, 6.5), QColor(40, 170, 60));
        break;
    case ToolPicture::Preview: {
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(QColor(170, 215, 250));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 200, 40));
        p.drawEllipse(QPointF(11, 5.5), 1.6, 1.6);
        QPainterPath hills;
        hills.moveTo(2, 13); hills.lineTo(6, 7); hills.lineTo(9, 11); hills.lineTo(10.5, 9.5);
        hills.lineTo(14, 13); hills.closeSubpath();
        p.setBrush(QColor(50, 150, 60));
        p.drawPath(hills);
        break;
    }
    case ToolPicture::Properties:
        DrawSheet(p, QRectF(1.5, 1.5, 10, 13));
        DrawLines(p, 3.5, 9, 5.5, 4);
        p.setPen(QPen(QColor(20, 70, 160), 1));
        p.setBrush(QColor(40, 110, 210));
        p.drawEllipse(QPointF(11.5, 11.5), 4, 4);
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(QPointF(11.5, 10.5), QPointF(11.5, 14));
        // The dot above the stroke, so the white marks read as a letter i on the blue disc.
        p.drawPoint(QPointF(11.5, 8.8));
        break;
    case ToolPicture::FormatParser: {
        DrawSheet(p, QRectF(1.5, 1.5, 11, 13));
        const QColor blocks[] = {QColor(220, 80, 60), QColor(60, 150, 220), QColor(90, 180, 80)};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            p.setBrush(blocks[i]);
            // Two columns of three blocks, one colour per row, with rows 2.8 units apart starting
            // at 5.5.
            p.drawRect(QRectF(3.5, 5.5 + 2.8 * i, 3, 2));
            p.drawRect(QRectF(7.5, 5.5 + 2.8 * i, 3, 2));
        }
        DrawMagnifier(p, QPointF(11.5, 11), 2.6);
        break;
    }
    case ToolPicture::Help: {
        p.setPen(QPen(QColor(20, 70, 160), 1));
        p.setBrush(QColor(40, 110, 210));
        p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
        QFont f(QStringLiteral("sans"));
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
}

// The program icon: a hard disk with a file rising out of it.
void DrawProgram(QPainter& p) {
    p.setPen(QPen(QColor(50, 60, 80), 0.6));
    // The gradient runs vertically over the disk body's own span, from y 9 to 15, light at the top
    // and dark at the bottom.
    QLinearGradient body(0, 9, 0, 15);
    body.setColorAt(0, QColor(120, 140, 170));
    body.setColorAt(1, QColor(70, 85, 110));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(0.8, 9, 14.4, 6), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 230, 120));
    p.drawEllipse(QPointF(12.6, 12), 0.9, 0.9);
    // The sheet is drawn after the disk, so it overlaps the disk's top edge and looks as if it is
    // rising out of it.
    DrawSheet(p, QRectF(3.5, 1, 7, 9));
    DrawArrowUp(p, QPointF(12, 1.5), QColor(40, 180, 70));
}

QPixmap Render(int size, void (*draw)(QPainter&, ToolPicture), ToolPicture picture) {
    QPixmap pm(size, size);
    // The pixmap starts transparent, so anything outside the drawn shapes shows the toolbar behind
    // it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The scale maps the 16-unit grid onto the pixmap; for 32 pixels the factor is 2, so 1.5 units
    // become 3 pixels.
    p.scale(size / 16.0, size / 16.0);
    draw(p, picture);
    return pm;
}

}  // namespace

void DrawProgramIcon(QPainter& p) { DrawProgram(p); }

QIcon ProgramIcon() {
    QIcon i;
    for (int size : {16, 24, 32, 48, 64, 128})
        i.addPixmap(Render(size, [](QPainter& p, ToolPicture) { DrawProgram(p); }, {}));
    return i;
}

QIcon ToolIcon(ToolPicture picture) {
    QIcon i;
    // Only 16 and 32 pixel versions are made; for any other size, QIcon scales the nearest one.
    for (int size : {16, 32}) i.addPixmap(Render(size, DrawTool, picture));
    return i;
}

}  // namespace salvora::ui
