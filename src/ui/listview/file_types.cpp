// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/file_types.h"

#include <QMimeType>

namespace salvora::ui {
namespace {

// A hostile volume can give every file its own extension. Past this many
// distinct extensions in one scan the platform is not asked again: further
// ones share the last entry, so a batch never stalls on lookups.
constexpr size_t kMaxTypeEntries = 8192;

// Extension bytes of a UTF-8 name, as in the name (no case folding).
std::string_view RawExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return ".";
    return name.substr(dot);
}

}  // namespace

FileTypeCache::FileTypeCache(QIcon fallback) : m_fallback(std::move(fallback)) {}

QString FileTypeCache::Extension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || dot + 1 == fileName.size()) return QStringLiteral(".");
    return fileName.mid(dot).toLower();
}

uint32_t FileTypeCache::Lookup(std::string_view fileNameUtf8) {
    const std::string_view raw = RawExtension(fileNameUtf8);
    if (auto it = m_byRawExt.find(std::string(raw)); it != m_byRawExt.end()) return it->second;
    const QString ext = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).toLower();
    uint32_t id;
    if (auto it = m_byExt.constFind(ext); it != m_byExt.constEnd()) {
        id = it.value();
    } else if (m_entries.size() >= kMaxTypeEntries) {
        id = static_cast<uint32_t>(m_entries.size() - 1);
    } else {
        id = Create(ext);
        m_byExt.insert(ext, id);
    }
    if (m_byRawExt.size() < 4 * kMaxTypeEntries) m_byRawExt.emplace(raw, id);
    return id;
}

uint32_t FileTypeCache::Create(const QString& ext) {
    ++m_lookups;
    // Asked by name only, as for a file "Temp.ext" that does not exist: the
    // extension decides, nothing is read from disk.
    const QString probe = QStringLiteral("Temp") + (ext == QLatin1String(".") ? QString() : ext);
    const QMimeType type = m_mime.mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
    Entry e;
    e.ext = ext;
    e.typeName = type.comment();
    e.icon = QIcon::fromTheme(type.iconName());
    if (e.icon.isNull()) e.icon = QIcon::fromTheme(type.genericIconName());
    if (e.icon.isNull()) e.icon = m_fallback;
    m_entries.push_back(std::move(e));
    return static_cast<uint32_t>(m_entries.size() - 1);
}

void FileTypeCache::Clear() {
    m_entries.clear();
    m_byRawExt.clear();
    m_byExt.clear();
}

}  // namespace salvora::ui
