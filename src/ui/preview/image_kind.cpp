// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/image_kind.h"

#include <array>

namespace salvora::ui {
namespace {

struct Signature {
    ImageType type;
    const char* hex;  // prefix of the hex text of the first bytes
    const char* name;
    const char* reader;
};

// Tested in this order. ICO: reserved word 0, type 1 (icon), little-endian.
constexpr std::array<Signature, 5> kSignatures{{
    {ImageBmp, "424D", "BMP", "bmp"},
    {ImageGif, "47494638", "GIF", "gif"},
    {ImageJpg, "FFD8FF", "JPG", "jpeg"},
    {ImageIco, "00000100", "ICO", "ico"},
    {ImagePng, "89504E47", "PNG", "png"},
}};

// The longest signature is 4 bytes; 16 are read, as the hex text of a
// file's head always was.
constexpr int kHeadBytes = 16;

}  // namespace

QString BytesToHexStr(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

ImageType IsImageFile(const QByteArray& head) {
    const QString hex = BytesToHexStr(head.left(kHeadBytes));
    for (const Signature& s : kSignatures)
        if (hex.startsWith(QLatin1String(s.hex))) return s.type;
    return ImageNone;
}

QString ImageTypeName(int type) {
    for (const Signature& s : kSignatures)
        if (s.type == type) return QString::fromLatin1(s.name);
    return {};
}

QByteArray ImageReaderFormat(ImageType type) {
    for (const Signature& s : kSignatures)
        if (s.type == type) return QByteArray(s.reader);
    return {};
}

QRect FitImage(QSize picture, QSize box) {
    if (picture.isEmpty()) return {};
    const double ratio = double(picture.width()) / picture.height();
    double w = picture.width(), h = picture.height();
    if (w > box.width()) {
        w = box.width();
        h = w / ratio;
        if (h > box.height()) {
            h = box.height();
            w = h * ratio;
        }
    } else if (h > box.height()) {
        h = box.height();
        w = h * ratio;
    }
    const int iw = int(w), ih = int(h);
    return QRect((box.width() - iw) / 2, (box.height() - ih) / 2, iw, ih);
}

}  // namespace salvora::ui
