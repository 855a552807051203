// SPDX-License-Identifier: GPL-3.0-or-later
// One MFT record as the walk sees it: the input becomes a record of 1024
// bytes (inputs up to 1024 bytes) or 4096 bytes (longer inputs), zero-padded
// or cut, the two record sizes real volumes use. Every record-level parser
// runs on it: the deleted-file examination, the attribute walk with the
// values it yields, the fix-ups and the name parser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/ntfs/fixup.h"
#include "core/ntfs/mft_record.h"
#include "core/ntfs/names.h"
#include "core/ntfs/run_list.h"
#include "core/scan/scanner.h"

using namespace salvora;

namespace {

// Keeps the optimiser from dropping work whose result nobody reads. Values
// are mixed with XOR: a sum of hostile sizes would wrap, and the fuzz build
// reports every unsigned wrap.
volatile uint64_t g_sink;

void WalkAttributes(ByteSpan rec) {
    ntfs::AttributeIterator it(rec);
    uint64_t acc = 0;
    while (auto a = it.Next()) {
        acc ^= uint64_t{a->type} << 32 | a->length;
        if (!a->nonResident) {
            const ByteSpan value = ntfs::ResidentValue(rec, *a);
            if (a->type == ntfs::kAttrFileName) {
                if (auto fn = ntfs::ParseFileName(value)) acc ^= ntfs::Utf16ToUtf8(fn->name).size();
            } else if (a->type == ntfs::kAttrStandardInformation) {
                if (auto si = ntfs::ParseStandardInformation(value)) acc ^= si->fileAttributes;
            }
            // Any value may be read as a name by a careless caller: the parser
            // must cope with whatever bytes it gets.
            if (auto fn = ntfs::ParseFileName(value)) acc ^= fn->name.size();
        } else if (auto runs = ntfs::DecodeRunList(ntfs::RunListBytes(rec, *a), a->lowestVcn)) {
            acc ^= ntfs::RunClusters(*runs);
            if (!runs->empty()) acc ^= ntfs::VcnToLcn(*runs, runs->back().vcn).value_or(0);
        }
    }
    g_sink = acc ^ it.damaged();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t recordSize = size <= 1024 ? 1024 : 4096;
    std::vector<std::byte> raw(recordSize);
    std::memcpy(raw.data(), data, std::min(size, recordSize));

    // The scan's own path: examination applies the fix-ups in place.
    std::vector<std::byte> rec = raw;
    DeletedFileInfo info;
    if (ExamineRecord(rec, 42, info)) g_sink = info.Size ^ info.FileName.size() ^ info.DataOffset;

    // The iterator and value parsers, on the record as read (no fix-ups:
    // the sector tails hold the update sequence number) and after them.
    WalkAttributes(raw);
    std::vector<std::byte> fixed = raw;
    g_sink = static_cast<uint64_t>(ntfs::ApplyFixups(fixed));
    WalkAttributes(fixed);
    if (auto h = ntfs::ParseRecordHeader(fixed)) g_sink = h->flags;
    return 0;
}
