// SPDX-License-Identifier: GPL-3.0-or-later
// Paths between Qt and the core. The core takes a path as bytes: on Windows
// UTF-8 (it widens to UTF-16 itself), elsewhere the file system's own bytes,
// which need not be UTF-8.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace salvora::ui {

inline std::string ToCorePath(const QString& path) {
#ifdef _WIN32
    return path.toUtf8().toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

inline QString FromCorePath(const std::string& path) {
#ifdef _WIN32
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

}  // namespace salvora::ui
