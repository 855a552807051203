// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/record_names.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/ntfs/names.h"
#include "core/ntfs/slack_name.h"
#include "core/scan/directory_tree.h"

namespace salvora {
namespace {

using namespace ntfs;

// The record `ref` names, fix-ups applied, when it still is what the
// reference means: a directory (in use with the same sequence number, or
// freed since, which raised it by one).
std::optional<std::vector<std::byte>> ReadDirectory(const Volume& v, uint64_t ref) {
    // Returns nullopt when the record can't be read, lacks the FILE signature, is not a directory
    // or is an extension record (nonzero base record). A reference whose sequence is 0 accepts any
    // such record; otherwise sequence 7 matches a record carrying 7, or a free record carrying 8.
    std::vector<std::byte> bytes(v.recordSize);
    if (!v.ReadRecord(RefRecord(ref), bytes) || !HasFileSignature(bytes)) return std::nullopt;
    ApplyFixups(bytes);
    const auto h = ParseRecordHeader(bytes);
    if (!h || !(h->flags & kRecordIsDirectory) || h->baseRecord != 0) return std::nullopt;
    const uint16_t want = RefSequence(ref);
    // The cast wraps the raised number, so a reference sequence of 0xFFFF matches a free record
    // carrying 0.
    const bool same = want == 0 || h->sequence == want ||
                      (!(h->flags & kRecordInUse) && h->sequence == static_cast<uint16_t>(want + 1));
    if (!same) return std::nullopt;
    return bytes;
}

// Appends every non-empty $FILE_NAME of one record, in attribute order; a name of no characters is
// passed over.
void AddNames(ByteSpan rec, std::vector<FileName>& out) {
    AttributeIterator it(rec);
    while (auto a = it.Next()) {
        if (a->type != kAttrFileName) continue;
        auto fn = ParseFileName(ResidentValue(rec, *a));
        if (fn && !fn->name.empty()) out.push_back(*fn);
    }
}

bool HasAttributeList(ByteSpan rec) {
    AttributeIterator it(rec);
    while (auto a = it.Next())
        if (a->type == kAttrAttributeList) return true;
    return false;
}

}  // namespace

std::vector<FileName> RecordFileNames(ByteSpan rec, uint64_t recordNumber, const RecordReader* reader,
                                      std::vector<std::vector<std::byte>>& extensions) {
    std::vector<FileName> names;
    AddNames(rec, names);
    // Without a reader or an attribute list, `extensions` is left as the caller gave it.
    if (!reader || !HasAttributeList(rec)) return names;
    extensions = GatherRecords(rec, recordNumber, reader);
    // Index 0 is skipped: the base `rec` was read just above.
    for (size_t i = 1; i < extensions.size(); ++i) AddNames(extensions[i], names);
    return names;
}

std::optional<FileName> BestName(ByteSpan rec, uint64_t recordNumber, const RecordReader* reader,
                                 std::vector<std::vector<std::byte>>& extensions) {
    std::optional<FileName> best;
    // Strict `>` keeps the first name of a rank. For example, Win32 "a" then Win32 "b" leaves "a".
    auto take = [&](ByteSpan r) {
        AttributeIterator it(r);
        while (auto a = it.Next()) {
            if (a->type != kAttrFileName) continue;
            auto fn = ParseFileName(ResidentValue(r, *a));
            if (fn && !fn->name.empty() && (!best || NameRank(fn->nameSpace) > NameRank(best->nameSpace))) best = fn;
        }
    };
    take(rec);
    // The extension records are read only when the base lacks a Win32 name.
    if ((best && NameRank(best->nameSpace) == NameRank(1)) || !reader || !HasAttributeList(rec)) return best;
    extensions = GatherRecords(rec, recordNumber, reader);
    for (size_t i = 1; i < extensions.size(); ++i) take(extensions[i]);
    return best;
}

std::optional<FileName> LeftoverName(ByteSpan rec, const std::vector<std::vector<std::byte>>& extensions,
                                     uint64_t mftRecords) {
    // Only the first $STANDARD_INFORMATION counts; without one, every slack name qualifies on the
    // creation-time test.
    std::optional<StandardInformation> si;
    AttributeIterator it(rec);
    while (auto a = it.Next())
        if (a->type == kAttrStandardInformation && !si) si = ParseStandardInformation(ResidentValue(rec, *a));
    std::optional<FileName> best;
    const SlackLimits limits{mftRecords, true};
    auto look = [&](ByteSpan r) {
        for (const FileName& fn : FindSlackFileNames(r, limits))
            if ((!si || fn.creationTime == si->creationTime) && (!best || NameRank(fn.nameSpace) > NameRank(best->nameSpace)))
                best = fn;
    };
    look(rec);
    for (size_t i = 1; i < extensions.size(); ++i) look(extensions[i]);
    return best;
}

// Walks parent references up to record 5, taking each directory's best name, or its slack name
// when the record is free. Names collect leaf first and are joined in reverse: b inside a inside
// the root gives parts [b, a] and then "/a/b".
std::string FolderPath(const Volume& v, uint64_t parentRef) {
    const VolumeRecordReader reader(v);
    std::vector<std::string> parts;
    uint64_t ref = parentRef;
    while (RefRecord(ref) != DirectoryTree::kRootRecord) {
        // Bounds the walk, so a loop of parent references ends as "?" instead of running on.
        if (parts.size() >= DirectoryTree::kMaxDepth) return "?";
        const auto rec = ReadDirectory(v, ref);
        if (!rec) return "?";
        std::vector<std::vector<std::byte>> extensions;
        auto name = BestName(*rec, RefRecord(ref), &reader, extensions);
        // The 16-bit value at offset 22 of the record holds the in-use flag tested here.
        if (!name && !(LoadU16Unchecked(rec->data() + 22) & kRecordInUse))
            name = LeftoverName(*rec, extensions, v.mftRecordCount);
        if (!name) return "?";
        parts.push_back(Utf16ToUtf8(name->name));
        ref = name->parentRef;
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += "/" + *it;
    // A `parentRef` that names the root at once leaves `parts` empty, giving "/".
    return out.empty() ? "/" : out;
}

std::vector<std::string> OtherNames(const Volume& v, const DeletedFileInfo& f) {
    std::vector<std::string> out;
    std::vector<std::byte> rec(v.recordSize);
    if (!v.ReadRecord(f.RecordNumber, rec) || !HasFileSignature(rec)) return out;
    ApplyFixups(rec);
    const auto h = ParseRecordHeader(rec);
    // A read failure, a changed sequence or a record now in use all yield an empty list.
    if (!h || h->sequence != f.Sequence || (h->flags & kRecordInUse)) return out;
    // The listed name is the one the scan chose: of the names that read as
    // it, the first of the highest rank. Another link may have the same
    // name in another folder.
    const std::string_view listed = BaseName(f);
    std::vector<std::pair<FileName, std::string>> names;
    size_t chosen = SIZE_MAX;
    const VolumeRecordReader reader(v);
    std::vector<std::vector<std::byte>> extensions;
    for (const FileName& fn : RecordFileNames(rec, f.RecordNumber, &reader, extensions)) {
        std::string name = Utf16ToUtf8(fn.name);
        // `chosen` ends on the first name that reads as the listed one at the highest rank. The
        // other names, including equal texts in other folders, stay in the output.
        if (name == listed && (chosen == SIZE_MAX || NameRank(fn.nameSpace) > NameRank(names[chosen].first.nameSpace)))
            chosen = names.size();
        names.emplace_back(fn, std::move(name));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const auto& [fn, name] = names[i];
        // Namespace 2 (DOS) names are never listed; each remaining name gets its own folder walk.
        if (i == chosen || fn.nameSpace == 2) continue;
        const std::string folder = FolderPath(v, fn.parentRef);
        // The root's "/" is not doubled; a broken chain gives "?/name".
        out.push_back(folder == "/" ? "/" + name : folder + "/" + name);
    }
    return out;
}

}  // namespace salvora
