// SPDX-License-Identifier: GPL-3.0-or-later
// What the preview knows of picture files without decoding them: the type
// from the first bytes, and where a picture sits in its box.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

namespace salvora::ui {

// Largest file the preview reads: a picture bigger than this is not worth
// holding in memory to look at.
inline constexpr quint64 kPreviewLimitBytes = 16u << 20;

// Codes of IsImageFile, in the order they are tested. 5 is not used.
enum ImageType { ImageNone = 0, ImageBmp = 1, ImageGif = 2, ImageJpg = 3, ImageIco = 4, ImagePng = 6 };

// Two upper-case hex digits per byte, no separators.
QString BytesToHexStr(const QByteArray& bytes);
// The type whose signature begins `head` (the file's first bytes).
ImageType IsImageFile(const QByteArray& head);
// "BMP", "GIF", "JPG", "ICO", "PNG"; "" for any other code.
QString ImageTypeName(int type);
// Qt's image reader for the type ("bmp", "jpeg", ...).
QByteArray ImageReaderFormat(ImageType type);

// A picture of natural size `picture` in `box`: never enlarged, scaled down
// with its proportions when it does not fit, centred.
QRect FitImage(QSize picture, QSize box);

}  // namespace salvora::ui
