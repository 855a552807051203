// SPDX-License-Identifier: GPL-3.0-or-later
// Build tool: writes the program icon as the PNG files of the hicolor theme
// (OUT/NxN/apps/salvora.png) and, where Qt's SVG module is there, as
// OUT/scalable/apps/salvora.svg, all from the drawing the program shows.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#ifdef SALVORA_WITH_SVG
#include <QSvgGenerator>
#endif

#include <cstdio>

#include "ui/resources/artwork.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: salvora_render_icons OUT\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        salvora::ui::DrawProgramIcon(p);
        p.end();
        if (!out.mkpath(folder) || !image.save(out.filePath(folder + QStringLiteral("/salvora.png")))) {
            std::fprintf(stderr, "salvora_render_icons: cannot write %s\n", qPrintable(out.filePath(folder)));
            return 1;
        }
    }
#ifdef SALVORA_WITH_SVG
    if (!out.mkpath(QStringLiteral("scalable/apps"))) return 1;
    QSvgGenerator svg;
    svg.setFileName(out.filePath(QStringLiteral("scalable/apps/salvora.svg")));
    svg.setTitle(QStringLiteral("Salvora"));
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRectF(0, 0, 16, 16));
    svg.setResolution(96);
    QPainter p;
    if (!p.begin(&svg)) return 1;
    p.setRenderHint(QPainter::Antialiasing);
    salvora::ui::DrawProgramIcon(p);
    p.end();
#endif
    return 0;
}
