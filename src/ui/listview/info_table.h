// SPDX-License-Identifier: GPL-3.0-or-later
// InfoTable: every deleted file of the last scan, indexed from 0 in the order
// found. Held as the engine's own batches, so that adding a batch moves no
// file and growing never copies the table: the UI thread takes a batch of a
// hundred thousand files in the time of a few pointer moves.
//
// A batch is shared: a copy of the table costs a
// pointer per batch, not a copy per file. A recovery worker reads such a copy
// while the window's own table may meanwhile be appended to or reset.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/scan/deleted_file.h"

namespace salvora::ui {

class InfoTable {
public:
    using Part = std::vector<DeletedFileInfo>;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    const DeletedFileInfo& operator[](size_t index) const {
        // The part whose first index is the last one not above `index`.
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
        const size_t part = static_cast<size_t>(it - m_starts.begin()) - 1;
        return (*m_parts[part])[index - m_starts[part]];
    }

    // For what becomes known after the walk (states, the content check). A
    // batch that a copy of the table still shares (a recovery worker reading
    // it) is copied first: the reader keeps seeing the batch as it was.
    DeletedFileInfo& Mutable(size_t index) {
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
        const size_t part = static_cast<size_t>(it - m_starts.begin()) - 1;
        std::shared_ptr<Part>& p = m_parts[part];
        if (p.use_count() > 1) p = std::make_shared<Part>(*p);
        return (*p)[index - m_starts[part]];
    }

    // Mutable for rows [begin, end) at once, part by part (no search per
    // row): fn(index, info). Shared batches are copied as in Mutable.
    template <typename Fn>
    void MutateRange(size_t begin, size_t end, Fn&& fn) {
        end = std::min(end, m_size);
        if (begin >= end) return;
        size_t part = static_cast<size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), begin) - m_starts.begin()) - 1;
        for (; part < m_parts.size() && m_starts[part] < end; ++part) {
            std::shared_ptr<Part>& p = m_parts[part];
            if (p.use_count() > 1) p = std::make_shared<Part>(*p);
            const size_t from = std::max(begin, m_starts[part]) - m_starts[part];
            const size_t to = std::min(p->size(), end - m_starts[part]);
            for (size_t k = from; k < to; ++k) fn(m_starts[part] + k, (*p)[k]);
        }
    }

    // fn(r, entry infoOf(r)) for r = 0 .. n-1, each r naming a different
    // entry. The entries are read in the table's order, part by part: a
    // sorted list reads its files in scattered order, a cache miss or two
    // per file when they are read row by row.
    template <typename InfoOf, typename Fn>
    void ForEachOf(size_t n, InfoOf&& infoOf, Fn&& fn) const {
        constexpr uint32_t kNone = UINT32_MAX;
        std::vector<uint32_t> rowOf(m_size, kNone);
        for (size_t r = 0; r < n; ++r) {
            const size_t i = infoOf(r);
            if (i < m_size) rowOf[i] = static_cast<uint32_t>(r);
        }
        for (size_t part = 0; part < m_parts.size(); ++part) {
            const Part& p = *m_parts[part];
            const uint32_t* row = rowOf.data() + m_starts[part];
            for (size_t k = 0; k < p.size(); ++k)
                if (row[k] != kNone) fn(static_cast<size_t>(row[k]), p[k]);
        }
    }

    void Append(Part&& part) {
        if (part.empty()) return;
        m_starts.push_back(m_size);
        m_size += part.size();
        m_parts.push_back(std::make_shared<Part>(std::move(part)));
    }

    void clear() {
        m_parts.clear();
        m_starts.clear();
        m_size = 0;
    }

private:
    std::vector<std::shared_ptr<Part>> m_parts;
    std::vector<size_t> m_starts;  // index of each part's first file
    size_t m_size = 0;
};

}  // namespace salvora::ui
