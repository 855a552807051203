// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ntfs/slack_name.h"

namespace salvora::ntfs {
namespace {

// Resident attribute header of a $FILE_NAME (offsets from its start):
//   off width field
//     0   4  type 0x30                 (lost under an end marker)
//     4   4  attribute length          (lost under an end marker)
//     8   1  non-resident flag, 0
//     9   1  attribute name length, 0 ($FILE_NAME is unnamed)
//    16   4  value length: 66 + 2 x name length
//    20   2  value offset: 24, right after this header
//    22   1  resident flags: 0, or 1 (indexed), which $FILE_NAME always is
// The value is laid out as mft_record.h describes (FileName).
constexpr uint32_t kHeaderBytes = 24;
constexpr uint32_t kNameValueBytes = 66;  // value bytes before the name
constexpr uint32_t kFileNameAttribute = 0x30;

// File attribute bits NTFS defines for $FILE_NAME (value offset 56):
// FILE_ATTRIBUTE_* up to 0x20000 and the index-view bit 0x20000000. The
// directory bit 0x10000000 is a folder's: in a file's record a directory's
// name is from another life, and the other way round.
constexpr uint32_t kKnownFileAttributes = 0x0003FFFF | 0x20000000;
constexpr uint32_t kDirectoryAttribute = 0x10000000;

// Records 0 to 15 are the volume's own files; of them only the root (5) and
// $Extend (11) are folders that can hold a file.
bool PlausibleParent(uint64_t ref, const SlackLimits& limits) {
    const uint64_t rec = RefRecord(ref);
    if (rec < 16 && rec != 5 && rec != 11) return false;
    if (limits.mftRecords && rec >= limits.mftRecords) return false;
    return RefSequence(ref) != 0;  // a folder that held files has been in use
}

bool TimeInRange(uint64_t t) { return t >= kSlackMinTime && t <= kSlackMaxTime; }

// Every unit a character a name may hold: no NUL, no control, no "/", no
// half of a surrogate pair; Win32 and DOS names also none of \:*?"<>|.
bool PlausibleName(ByteSpan name, uint8_t nameSpace) {
    const size_t units = name.size() / 2;
    bool onlyDots = true;
    for (size_t i = 0; i < units; ++i) {
        const uint16_t u = *LoadU16(name, 2 * i);
        if (u < 0x20 || u == 0x7F || u == '/') return false;
        if (u != '.') onlyDots = false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units) return false;
            const uint16_t lo = *LoadU16(name, 2 * (i + 1));
            if (lo < 0xDC00 || lo > 0xDFFF) return false;
            ++i;
            continue;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) return false;
        if (nameSpace != 0) {
            switch (u) {
            case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                return false;
            default:
                break;
            }
        }
    }
    return !(onlyDots && units <= 2);  // "." and ".." name folders, not files
}

}  // namespace

std::optional<FileName> ParseSlackFileName(ByteSpan record, uint32_t at, bool headLost,
                                           const SlackLimits& limits) {
    if (!InRange(record, at, kHeaderBytes)) return std::nullopt;
    const ByteSpan head = record.subspan(at, kHeaderBytes);
    const uint32_t valueLength = *LoadU32(head, 16);
    if (*LoadU16(head, 20) != kHeaderBytes || (*LoadU8(head, 22) & ~1u) != 0) return std::nullopt;
    if (valueLength < kNameValueBytes + 2 || !InRange(record, uint64_t{at} + kHeaderBytes, valueLength))
        return std::nullopt;
    if (!headLost) {
        const uint32_t attrLength = *LoadU32(head, 4);
        const uint32_t wanted = (kHeaderBytes + valueLength + 7) & ~7u;
        if (*LoadU32(head, 0) != kFileNameAttribute || attrLength != wanted) return std::nullopt;
        if (*LoadU8(head, 8) != 0 || *LoadU8(head, 9) != 0) return std::nullopt;
    }
    const ByteSpan value = record.subspan(at + kHeaderBytes, valueLength);
    const uint8_t units = *LoadU8(value, 64);
    // The value holds the name and nothing more: a length that is off by one
    // either way is not a $FILE_NAME.
    if (units == 0 || valueLength != kNameValueBytes + 2u * units) return std::nullopt;
    auto fn = ParseFileName(value);
    if (!fn || fn->nameSpace > 3) return std::nullopt;
    if (!PlausibleParent(fn->parentRef, limits)) return std::nullopt;
    for (uint64_t t : {fn->creationTime, fn->modificationTime, fn->mftChangeTime, fn->accessTime})
        if (!TimeInRange(t)) return std::nullopt;
    const uint32_t attributes = *LoadU32(value, 56);
    if ((attributes & ~(kKnownFileAttributes | kDirectoryAttribute)) != 0) return std::nullopt;
    if (((attributes & kDirectoryAttribute) != 0) != limits.folder) return std::nullopt;
    if (!PlausibleName(fn->name, fn->nameSpace)) return std::nullopt;
    return fn;
}

std::vector<FileName> FindSlackFileNames(ByteSpan record, const SlackLimits& limits) {
    std::vector<FileName> out;
    AttributeIterator it(record);
    while (it.Next()) {
    }
    if (it.damaged() || it.endMarker() == 0) return out;
    // Attributes start on 8-byte boundaries; the slack ends with the record.
    auto h = ParseRecordHeader(record);
    uint64_t end = record.size();
    if (h && h->bytesAllocated >= kHeaderBytes && h->bytesAllocated < end) end = h->bytesAllocated;
    const ByteSpan slack = record.first(static_cast<size_t>(end));
    uint32_t at = it.endMarker();
    if (auto fn = ParseSlackFileName(slack, at, true, limits)) {
        out.push_back(*fn);
        at += (kHeaderBytes + static_cast<uint32_t>(fn->name.size()) + kNameValueBytes + 7) & ~7u;
    } else {
        at = (at + 8) & ~7u;
    }
    for (; uint64_t{at} + kHeaderBytes + kNameValueBytes + 2 <= end; at += 8) {
        if (LoadU32Unchecked(slack.data() + at) != kFileNameAttribute) continue;
        if (auto fn = ParseSlackFileName(slack, at, false, limits)) {
            out.push_back(*fn);
            at += *LoadU32(slack, at + 4) - 8;  // the loop adds the last 8
        }
    }
    return out;
}

}  // namespace salvora::ntfs
