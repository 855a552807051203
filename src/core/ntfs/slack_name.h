// SPDX-License-Identifier: GPL-3.0-or-later
// Names left behind in a record's slack: the bytes after the end marker.
//
// When a driver removes an attribute it moves the ones after it down and
// writes the end marker again; the removed attribute's bytes stay where they
// were. A freed extension record whose only attribute was the file's
// $FILE_NAME keeps that name right after its end marker; ntfs-3g writes the
// marker (and 4 zero bytes) over the attribute's first 8 bytes, so there the
// type and length are gone and the value is still whole.
//
// A wrong name is worse than none: only a complete, consistent $FILE_NAME
// is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/common/bytes.h"
#include "core/ntfs/mft_record.h"

namespace salvora::ntfs {

// Lowest and highest FILETIME a leftover name may carry: 1980-01-01 (no
// NTFS volume is older) and 2100-01-01. A time outside is taken for noise.
inline constexpr uint64_t kSlackMinTime = 119600064000000000ull;
inline constexpr uint64_t kSlackMaxTime = 157469184000000000ull;

struct SlackLimits {
    // Records of the MFT: a parent reference must name one (0: unknown).
    uint64_t mftRecords = 0;
    // The name of a folder is looked for, whose $FILE_NAME carries the
    // directory bit (0x10000000); a file's never does.
    bool folder = false;
};

// Parses a leftover $FILE_NAME attribute at `at` in `record` (fix-ups
// applied). `headLost`: the end marker stands over the attribute's first
// 8 bytes, so its type and length are not checked. The name points into
// `record`.
std::optional<FileName> ParseSlackFileName(ByteSpan record, uint32_t at, bool headLost,
                                           const SlackLimits& limits);

// Every leftover $FILE_NAME after the end marker of `record` (fix-ups
// applied), in the order they stand. None when the chain is damaged or
// reaches no end marker: then there is no telling what is slack.
std::vector<FileName> FindSlackFileNames(ByteSpan record, const SlackLimits& limits);

}  // namespace salvora::ntfs
