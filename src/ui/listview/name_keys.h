// SPDX-License-Identifier: GPL-3.0-or-later
// Collation sort keys for many names at once. Sorting a million names by
// asking QCollator for each pair (or comparing its QCollatorSortKey objects,
// one heap block each) spends most of its time in the collator and in cache
// misses; here each name's key is made once, all keys lie end to end in one
// buffer, and the sort goes through them eight bytes at a time. The order
// is QCollator's own for the locale: the same ICU collator with the same
// settings (for the C locale, the order of UTF-16 code units).
#pragma once

#include <QLocale>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace salvora::ui {

class NameSortKeys {
public:
    // Keys of names 0..n-1 (UTF-8, as `name` gives them), made on up to
    // `threads` threads (0: one per processor). Not Usable() when the locale
    // needs ICU and this build has none, or ICU has no collator for it: the
    // caller then sorts with QCollator.
    static NameSortKeys Build(const QLocale& locale, size_t n, const std::function<std::string_view(size_t)>& name,
                              unsigned threads = 0);

    bool Usable() const { return m_usable; }
    // Stable sort of `order` (indices of names) by their keys.
    void Sort(std::vector<uint32_t>& order, bool descending) const;

private:
    // Bytes 8 * level .. 8 * level + 7 of name's key, big-endian, zeros
    // after its end.
    uint64_t Chunk(uint32_t name, size_t level) const;

    bool m_usable = false;
    std::vector<uint64_t> m_head;    // a key's first 8 bytes, big-endian, zero-padded
    std::vector<uint64_t> m_tail;    // where a key's bytes after the first 8 start in m_bytes
    std::vector<uint8_t> m_bytes;    // those bytes, each key's ending in its 0
};

}  // namespace salvora::ui
