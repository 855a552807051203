// SPDX-License-Identifier: GPL-3.0-or-later
// The deep scan's one table of formats: for each, the signature looked for at
// the start of a free cluster, the rule that finds where the file ends from
// the format's own structure (and rejects junk), and the most bytes a find
// of it may claim where the structure sets no end of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/carve/carve_input.h"

namespace salvora::carve {

// What an end rule made of a candidate.
enum class EndKind : uint8_t {
    Reject,    // not this format: junk that merely starts like it
    Complete,  // the structure ends at `size`
    Partial,   // the structure breaks (or the bytes run out) at `size` before its end
};

struct CarveEnd {
    EndKind kind = EndKind::Reject;
    uint64_t size = 0;
    // The extension the contents call for where it differs from the
    // format's own ("docx" for a ZIP holding a Word document), else empty.
    std::string_view ext;
};

inline CarveEnd Reject() { return {}; }
inline CarveEnd Complete(uint64_t size, std::string_view ext = {}) { return {EndKind::Complete, size, ext}; }
inline CarveEnd Partial(uint64_t size, std::string_view ext = {}) { return {EndKind::Partial, size, ext}; }

using MatchFn = bool (*)(ByteSpan head);
using EndFn = CarveEnd (*)(CarveInput& in, uint64_t maxBytes);

struct CarveFormat {
    std::string_view ext;    // extension of a find ("jpg")
    std::string_view group;  // "image", "document", "archive", "audio", "video", "database", "program", "text"
    // Bytes of the cluster's start the signature needs; `match` sees at
    // least these (fewer only where the free space is shorter).
    uint32_t headBytes;
    MatchFn match;
    EndFn end;
    uint64_t maxBytes;       // the most a find may claim
};

// Every format, in the order candidates are tried: the first whose
// signature and end rule accept a cluster's bytes wins.
std::span<const CarveFormat> CarveFormats();

// Bytes of a cluster's start any signature looks at.
inline constexpr size_t kHeadBytes = 64;

// The format and end of a file beginning at the first byte of `in`, trying
// every format whose signature matches; the format index is -1 when none
// accepts. Never claims more than in.Limit() bytes: a structure that runs
// further is Partial at the limit.
struct CarveMatch {
    int format = -1;
    CarveEnd end;
    std::string_view Ext() const;
    // The group of what it holds ("document" for a ZIP holding a DOCX).
    std::string_view Group() const;
};
CarveMatch CarveAt(CarveInput& in);
// Some format's signature matches `head` (a cluster's first kHeadBytes, or
// fewer where the free space is shorter): the cheap test before CarveAt.
bool AnySignature(ByteSpan head);

// True for a group name of the table, or an extension of it.
bool IsCarveTypeName(std::string_view name);
// The format index belongs to the group (or has the extension) `name`.
bool CarveTypeMatches(const CarveMatch& m, std::string_view name);

}  // namespace salvora::carve
