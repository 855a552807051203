// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/file_types.h"

#include <QMimeType>

namespace salvora::ui {
namespace {

// Extension bytes of a UTF-8 name, as in the name (no case folding).
std::string_view RawExtension(std::string_view name) {
    // "Archive.tar.gz" gives ".gz"; "README" and "notes." both give ".", so every name without an
    // extension shares one entry.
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
    // The fast path: raw bytes met before map straight to their id, with no UTF-16 conversion and
    // no lower-casing.
    if (auto it = m_byRawExt.find(std::string(raw)); it != m_byRawExt.end()) return it->second;
    const QString ext = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).toLower();
    uint32_t id;
    if (auto it = m_byExt.constFind(ext); it != m_byExt.constEnd()) {
        id = it.value();
    } else if (static_cast<size_t>(m_byExt.size()) >= kMaxTypes) {
        id = Neutral();
    } else {
        id = Create(ext);
        m_byExt.insert(ext, id);
    }
    // Past four times kMaxTypes spellings a new one is not remembered; it takes the QHash path on
    // each call but still gets the same id.
    if (m_byRawExt.size() < 4 * kMaxTypes) m_byRawExt.emplace(raw, id);
    return id;
}

uint32_t FileTypeCache::Create(const QString& ext) {
    // Counts the platform lookups; the neutral entry is not counted.
    ++m_lookups;
    // Asked by name only, as for a file "Temp.ext" that does not exist: the
    // extension decides, nothing is read from disk.
    const QString probe = QStringLiteral("Temp") + (ext == QLatin1String(".") ? QString() : ext);
    return Add(ext, m_mime.mimeTypeForFile(probe, QMimeDatabase::MatchExtension));
}

uint32_t FileTypeCache::Neutral() {
    // Made on first need, with an empty extension; Clear resets it, so each scan makes its own.
    if (!m_neutral) m_neutral = Add(QString(), m_mime.mimeTypeForName(QStringLiteral("application/octet-stream")));
    return *m_neutral;
}

uint32_t FileTypeCache::Add(const QString& ext, const QMimeType& type) {
    Entry e;
    e.ext = ext;
    e.typeName = type.comment();
    // The type's theme icon, then its generic icon, then the fallback current at this moment; a
    // later SetFallbackIcon leaves existing entries as they are.
    e.icon = QIcon::fromTheme(type.iconName());
    if (e.icon.isNull()) e.icon = QIcon::fromTheme(type.genericIconName());
    if (e.icon.isNull()) e.icon = m_fallback;
    m_entries.push_back(std::move(e));
    // An id is an index into m_entries and holds until Clear.
    return static_cast<uint32_t>(m_entries.size() - 1);
}

// All ids handed out before are void afterwards; the maps are emptied with the entries so none
// points past them.
void FileTypeCache::Clear() {
    m_entries.clear();
    m_byRawExt.clear();
    m_byExt.clear();
    m_neutral.reset();
}

}  // namespace salvora::ui
