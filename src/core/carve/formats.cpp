// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/carve/formats.h"

#include <array>

#include "core/carve/rules.h"

namespace salvora::carve {
namespace {

using namespace rules;

constexpr uint64_t kMiB = 1u << 20;
constexpr uint64_t kGiB = 1u << 30;

// Maximum sizes: the structure's own limit where it has one (32-bit size
// fields: 4 GiB), else a bound above what such files reach in practice, so
// that a find whose end is never seen stays a bounded partial one.
// The basis of each end says whether finds inside a find's span are looked
// for (a declared size) or not (a structure that checks the span); the flag
// after it whether a find that ran to allocated clusters is tried on after
// them.
// Order matters only where signatures overlap: text comes last, as any
// format starting with ASCII would also pass for text.
constexpr EndBasis S = EndBasis::Structure, D = EndBasis::Declared;
constexpr std::array kFormats{
    CarveFormat{"jpg", "image", 4, MatchJpeg, EndJpeg, 256 * kMiB, S, true},
    CarveFormat{"png", "image", 8, MatchPng, EndPng, 1 * kGiB, S, true},
    CarveFormat{"gif", "image", 6, MatchGif, EndGif, 256 * kMiB, S, true},
    CarveFormat{"bmp", "image", 18, MatchBmp, EndBmp, 4 * kGiB, D, false},
    CarveFormat{"tif", "image", 4, MatchTiff, EndTiff, 4 * kGiB, D, false, HoldsTiff},
    CarveFormat{"pdf", "document", 8, MatchPdf, EndPdf, 1 * kGiB, S, false},
    CarveFormat{"zip", "archive", 30, MatchZip, EndZip, 16 * kGiB, S, true},
    CarveFormat{"ole", "document", 34, MatchOle2, EndOle2, 4 * kGiB, D, false, HoldsOle2},
    CarveFormat{"rtf", "document", 5, MatchRtf, EndRtf, 512 * kMiB, S, false},
    CarveFormat{"rar", "archive", 8, MatchRar, EndRar, 16 * kGiB, S, true},
    CarveFormat{"7z", "archive", 6, MatchSevenZip, EndSevenZip, 16 * kGiB, S, true},
    CarveFormat{"gz", "archive", 4, MatchGzip, EndGzip, 4 * kGiB, S, true},
    CarveFormat{"mp3", "audio", 10, MatchMp3, EndMp3, 512 * kMiB, S, true},
    CarveFormat{"mp4", "video", 12, MatchIsoMedia, EndIsoMedia, 16 * kGiB, D, false, HoldsIsoMedia},
    CarveFormat{"riff", "video", 12, MatchRiff, EndRiff, 16 * kGiB, D, false, HoldsRiff},
    CarveFormat{"flac", "audio", 9, MatchFlac, EndFlac, 2 * kGiB, S, true},
    CarveFormat{"ogg", "audio", 6, MatchOgg, EndOgg, 4 * kGiB, S, true},
    CarveFormat{"mkv", "video", 4, MatchEbml, EndEbml, 16 * kGiB, D, false, HoldsEbml},
    CarveFormat{"sqlite", "database", 24, MatchSqlite, EndSqlite, 16 * kGiB, D, false},
    CarveFormat{"pst", "database", 12, MatchPst, EndPst, 64 * kGiB, D, false, HoldsPst},
    CarveFormat{"exe", "program", 64, MatchPe, EndPe, 4 * kGiB, D, false, HoldsPe},
    CarveFormat{"txt", "text", 32, MatchText, EndText, 64 * kMiB, EndBasis::Guess, false},
};

// Extensions an end rule may give in place of its format's own, with the
// group each belongs to.
struct Refined {
    std::string_view ext, group;
};
constexpr Refined kRefined[] = {
    {"cr2", "image"},      {"nef", "image"},      {"arw", "image"},    {"dng", "image"},
    {"docx", "document"},  {"xlsx", "document"},  {"pptx", "document"}, {"odt", "document"},
    {"ods", "document"},   {"odp", "document"},   {"epub", "document"}, {"jar", "program"},
    {"apk", "program"},    {"doc", "document"},   {"xls", "document"},  {"ppt", "document"},
    {"msg", "document"},   {"mov", "video"},      {"m4a", "audio"},     {"3gp", "video"},
    {"avi", "video"},      {"wav", "audio"},      {"webp", "image"},    {"opus", "audio"},
    {"ogv", "video"},      {"webm", "video"},     {"ost", "database"},  {"dll", "program"},
};

}  // namespace

std::span<const CarveFormat> CarveFormats() { return kFormats; }

std::string_view CarveMatch::Ext() const {
    if (format < 0) return {};
    return end.ext.empty() ? kFormats[static_cast<size_t>(format)].ext : end.ext;
}

std::string_view CarveMatch::Group() const {
    if (format < 0) return {};
    const std::string_view ext = Ext();
    for (const Refined& r : kRefined)
        if (r.ext == ext) return r.group;
    return kFormats[static_cast<size_t>(format)].group;
}

CarveMatch CarveAt(CarveInput& in) {
    std::array<std::byte, kHeadBytes> head;
    size_t n = static_cast<size_t>(std::min<uint64_t>(head.size(), in.Limit()));
    if (!in.Get(0, MutableByteSpan(head).first(n))) return {};
    const ByteSpan h = ByteSpan(head).first(n);
    for (size_t i = 0; i < kFormats.size(); ++i) {
        const CarveFormat& f = kFormats[i];
        if (n < f.headBytes || !f.match(h)) continue;
        CarveEnd end = f.end(in, f.maxBytes);
        if (end.kind == EndKind::Reject || end.size == 0) continue;
        // Never more than the free space it came from.
        if (end.size > in.Limit()) end = Partial(in.Limit(), end.ext);
        return {static_cast<int>(i), end};
    }
    return {};
}

bool AnySignature(ByteSpan head) {
    for (const CarveFormat& f : kFormats)
        if (head.size() >= f.headBytes && f.match(head)) return true;
    return false;
}

bool LooksInside(const CarveMatch& m) {
    return m.format >= 0 && kFormats[static_cast<size_t>(m.format)].basis == EndBasis::Declared;
}

bool JoinsAcross(const CarveMatch& m) {
    return m.format >= 0 && kFormats[static_cast<size_t>(m.format)].joins && m.end.kind == EndKind::Partial;
}

bool CutsInto(CarveInput& outerIn, const CarveMatch& outer, uint64_t offset, const CarveMatch& inner) {
    if (!LooksInside(outer) || inner.format < 0) return false;
    const CarveFormat& o = kFormats[static_cast<size_t>(outer.format)];
    const CarveFormat& i = kFormats[static_cast<size_t>(inner.format)];
    // A partial inner find, or text, may be bytes of the outer file that
    // merely look like a start; a complete one passed its whole structure.
    if (i.basis == EndBasis::Guess || inner.end.kind != EndKind::Complete) return false;
    if (offset == 0 || offset >= outer.end.size) return false;
    return !(o.holds && o.holds(outerIn, outer.end.size, offset, i.ext));
}

bool IsCarveTypeName(std::string_view name) {
    for (const CarveFormat& f : kFormats)
        if (name == f.ext || name == f.group) return true;
    for (const Refined& r : kRefined)
        if (name == r.ext) return true;
    return false;
}

bool CarveTypeMatches(const CarveMatch& m, std::string_view name) {
    return m.format >= 0 && (name == m.Ext() || name == m.Group());
}

}  // namespace salvora::carve
