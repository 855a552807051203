// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a deleted file still starts the way files of its extension do,
// by the format parser's signature table: a ".jpg" whose first cluster now
// holds text was overwritten even where the bitmap cannot tell.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/bytes.h"
#include "core/filetype/signature_table.h"
#include "core/scan/deleted_file.h"
#include "core/scan/volume.h"

namespace salvora {

// CLI keys: "ok", "mismatch", "unknown" ("" when not checked).
std::string_view ContentKey(ContentVerdict v);
// Window texts: "内容相符", "内容不符", "未知" ("" when not checked).
std::string_view ContentText(ContentVerdict v);

// Unknown when the table has no line for the name's extension; else Ok when
// `head` starts with one of that extension's signatures.
ContentVerdict MatchContent(std::string_view fileName, ByteSpan head, const SignatureLines& lines);
// True when the table has a signature for the name's extension (only those
// files are worth a read).
bool HasSignatureFor(std::string_view fileName, const SignatureLines& lines);

// The same question for many files: the table's extensions gathered once,
// instead of every line of the table split again for each file.
class SignatureExtensions {
public:
    explicit SignatureExtensions(const SignatureLines& lines);
    bool Has(std::string_view fileName) const;

private:
    std::vector<std::string> m_sorted;
};

// Reads the file's first bytes (through the extraction, so a reused record
// gives Unknown) and matches them. Overwritten files are not read: Unknown.
ContentVerdict CheckContent(const Volume& volume, const DeletedFileInfo& file, const SignatureLines& lines);

// Whether the check reads the file at all: not when it is overwritten or its
// extension has no signature.
inline bool WorthChecking(const DeletedFileInfo& f, const SignatureExtensions& extensions) {
    return f.State != FileState::Overwritten && extensions.Has(f.FileName);
}

// Rows to check, in the order of their first clusters (one sweep across the
// disk): `firstLcn[i]` of row i, UINT64_MAX for data in the record, which go
// last. Rows not WorthChecking are left out.
std::vector<uint32_t> ContentCheckOrder(const std::vector<DeletedFileInfo>& rows,
                                        const std::vector<uint64_t>& firstLcn, const SignatureLines& lines);
// Same over `count` rows that `rowAt(i)` gives, so that a table held in
// pieces need not be copied into one vector first. Once `stop` is set, it
// returns no rows at all (soon: it looks every few thousand rows).
template <typename RowAt>
std::vector<uint32_t> ContentCheckOrder(size_t count, RowAt&& rowAt, const std::vector<uint64_t>& firstLcn,
                                        const SignatureLines& lines, const std::atomic<bool>* stop = nullptr) {
    const SignatureExtensions extensions(lines);
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < count; ++i) {
        if (stop && i % 4096 == 0 && stop->load(std::memory_order_relaxed)) return {};
        if (WorthChecking(rowAt(i), extensions)) order.push_back(i);
    }
    auto lcn = [&](uint32_t i) { return i < firstLcn.size() ? firstLcn[i] : UINT64_MAX; };
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return lcn(a) < lcn(b); });
    return order;
}

}  // namespace salvora
