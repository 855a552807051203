// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/common/bytes.h"

namespace salvora::ntfs {

enum class FixupStatus {
    Ok,           // every protected sector carried the update sequence number
    Mismatch,     // applied, but at least one sector end did not match (torn write)
    BadHeader,    // offset/count out of range: nothing applied
};

// Multi-sector protection of MFT and index records:
//   record offset 4: u16 offset of the update sequence array (USA)
//   record offset 6: u16 number of USA entries (1 + number of strides)
// USA[0] is the update sequence number; the last two bytes of every stride
// hold it on disk and USA[i] holds the real bytes of stride i. The stride is
// record size / (count - 1), 512 on every volume in practice.
FixupStatus ApplyFixups(MutableByteSpan record);

}  // namespace salvora::ntfs
