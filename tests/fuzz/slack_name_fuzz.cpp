// SPDX-License-Identifier: GPL-3.0-or-later
// Names left in a record's slack: the input becomes a record of 1024 bytes
// (zero-padded or cut), fix-ups applied. The search after the end marker
// runs on it, and the attribute parser at every 8-byte position in both
// forms, as a damaged chain could lead it anywhere. A name taken must lie
// inside the record and satisfy what the parser promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ntfs/fixup.h"
#include "core/ntfs/names.h"
#include "core/ntfs/slack_name.h"

using namespace salvora;

namespace {

volatile uint64_t g_sink;

void Check(ByteSpan rec, const ntfs::FileName& fn) {
    const auto* begin = rec.data();
    if (fn.name.empty() || fn.name.data() < begin || fn.name.data() + fn.name.size() > begin + rec.size())
        std::abort();
    if (ntfs::RefRecord(fn.parentRef) == 0 || fn.creationTime < ntfs::kSlackMinTime ||
        fn.accessTime > ntfs::kSlackMaxTime)
        std::abort();
    g_sink = ntfs::Utf16ToUtf8(fn.name).size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::byte> rec(1024);
    std::memcpy(rec.data(), data, std::min<size_t>(size, rec.size()));
    ntfs::ApplyFixups(rec);
    const uint64_t mftRecords = size > 2 ? uint64_t{data[size - 1]} << 8 | data[size - 2] : 0;
    // A file's name and a folder's are looked for alike.
    for (const bool folder : {false, true}) {
        const ntfs::SlackLimits limits{mftRecords, folder};
        for (const auto& fn : ntfs::FindSlackFileNames(rec, limits)) Check(rec, fn);
        for (uint32_t at = 0; at < rec.size(); at += 8)
            for (bool headLost : {true, false})
                if (auto fn = ntfs::ParseSlackFileName(rec, at, headLost, limits)) Check(rec, *fn);
    }
    return 0;
}
