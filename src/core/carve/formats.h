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

// What a format's end rule knows of the bytes inside a find's span.
enum class EndBasis : uint8_t {
    // The structure runs through the whole span and checks it (end markers,
    // CRCs, a directory that must agree, a chain of frames): the span is the
    // file's own, and nothing inside it is looked at again.
    Structure,
    // A size (or offsets) the header declares, with nothing that checks what
    // lies there: after a file was deleted, other files may have been written
    // inside the span it declares. Finds are looked for inside it.
    Declared,
    // Text: runs to the first byte text does not hold. Too weak a check to
    // show that another find's span is not that find's own.
    Guess,
};

// For a find of a format whose end is declared (its bytes from `in`'s
// first, `size` bytes long): true when the bytes `offset` into it, where a
// find of the format `innerExt` begins, may well be its own (a picture
// embedded in a container, a stream of a compound file), so that the inner
// find shows nothing about its span.
using HoldsFn = bool (*)(CarveInput& in, uint64_t size, uint64_t offset, std::string_view innerExt);

struct CarveFormat {
    std::string_view ext;    // extension of a find ("jpg")
    std::string_view group;  // "image", "document", "archive", "audio", "video", "database", "program", "text"
    // Bytes of the cluster's start the signature needs; `match` sees at
    // least these (fewer only where the free space is shorter).
    uint32_t headBytes;
    MatchFn match;
    EndFn end;
    uint64_t maxBytes;       // the most a find may claim
    EndBasis basis;
    // A find that ran to allocated clusters may go on after them: the
    // structure checks the bytes it is given well enough (CRCs, a chain of
    // frames or pages, a marker chain to the end) to tell whether the next
    // free clusters continue it.
    bool joins;
    // Where `basis` is Declared: what the file may hold at a cluster start;
    // null where it never holds another file there.
    HoldsFn holds = nullptr;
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

// Finds inside `m`'s span are looked for: its end is only declared.
bool LooksInside(const CarveMatch& m);

// `m` broke where the bytes ran out, and its structure could tell whether
// bytes given after them continue it.
bool JoinsAcross(const CarveMatch& m);

// A find `inner` beginning `offset` bytes into the find `outer` (whose bytes
// `outerIn` gives from its first) shows that outer's declared span was not
// all its own: inner is complete, of a format whose structure checks its
// own end, and lies where outer's own structure does not hold such a file.
// Outer is then cut where inner begins.
bool CutsInto(CarveInput& outerIn, const CarveMatch& outer, uint64_t offset, const CarveMatch& inner);

// True for a group name of the table, or an extension of it.
bool IsCarveTypeName(std::string_view name);
// The format index belongs to the group (or has the extension) `name`.
bool CarveTypeMatches(const CarveMatch& m, std::string_view name);

}  // namespace salvora::carve
