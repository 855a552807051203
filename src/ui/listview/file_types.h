// SPDX-License-Identifier: GPL-3.0-or-later
// Icon and type name per file extension, looked up once per extension and scan.
// Type names are in the language of the default locale, which the program
// sets to Chinese at start.
#pragma once

#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace salvora::ui {

class FileTypeCache {
public:
    // A hostile volume can give every file its own extension. Past this many
    // distinct extensions in one scan the platform is not asked again, so a
    // batch never stalls on lookups.
    static constexpr size_t kMaxTypes = 8192;

    explicit FileTypeCache(QIcon fallback = {});

    // Extension of a file name: from the last "." to the end, dot included, in
    // lower case; "." when the name has no dot or ends in one.
    static QString Extension(const QString& fileName);

    // Id of the entry for the name's extension; creates it on first sight.
    // Past kMaxTypes, a new extension gets the neutral entry (no extension of
    // its own, the type of data of no known kind), never another file's type.
    uint32_t Lookup(std::string_view fileNameUtf8);
    const QIcon& Icon(uint32_t id) const { return m_entries[id].icon; }
    const QString& TypeName(uint32_t id) const { return m_entries[id].typeName; }
    const QString& ExtensionOf(uint32_t id) const { return m_entries[id].ext; }
    size_t Count() const { return m_entries.size(); }
    // Platform lookups made so far (one per distinct lower-case extension).
    size_t Lookups() const { return m_lookups; }

    void Clear();
    void SetFallbackIcon(const QIcon& icon) { m_fallback = icon; }

private:
    struct Entry {
        QString ext;
        QIcon icon;
        QString typeName;
    };
    uint32_t Create(const QString& ext);
    uint32_t Neutral();
    uint32_t Add(const QString& ext, const QMimeType& type);

    QIcon m_fallback;
    QMimeDatabase m_mime;
    std::vector<Entry> m_entries;
    // Raw UTF-8 extension bytes as met on the volume, so that a row costs one
    // hash lookup; several spellings (".JPG", ".jpg") share one entry.
    std::unordered_map<std::string, uint32_t> m_byRawExt;
    QHash<QString, uint32_t> m_byExt;
    std::optional<uint32_t> m_neutral;
    size_t m_lookups = 0;
};

}  // namespace salvora::ui
