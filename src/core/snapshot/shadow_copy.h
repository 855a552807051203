// SPDX-License-Identifier: GPL-3.0-or-later
// Volume Shadow Copy stores as sources: the snapshots Windows keeps of a
// volume (its "previous versions"), read through libvshadow, which a build
// may leave out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/common/result.h"
#include "core/io/byte_source.h"

namespace salvora {

struct SnapshotInfo {
    int number = 0;          // 1 for the oldest, as Windows' stores are kept
    uint64_t created = 0;    // FILETIME (UTC)
    uint64_t size = 0;       // bytes of the volume the snapshot holds
    bool readable = true;    // false: its data lies outside this volume
};

// Whether this build reads shadow copies.
bool ShadowCopiesAvailable();

// The snapshots a volume holds, oldest first; empty when it holds none (or
// the build cannot read them). An Error when the store is there but damaged.
Result<std::vector<SnapshotInfo>> ListSnapshots(const std::shared_ptr<ByteSource>& volume);

// The volume as snapshot `number` holds it: an error when there is no such
// snapshot (InvalidArgument), Unsupported when the build cannot read them or its data lies
// outside the volume.
Result<std::shared_ptr<ByteSource>> OpenSnapshot(const std::shared_ptr<ByteSource>& volume, int number);

namespace msg {
inline constexpr const char* kNoShadowCopies = "此版本构建时未包含libvshadow，无法读取卷影副本";
inline constexpr const char* kNoSuchSnapshot = "没有这个卷影副本";
inline constexpr const char* kSnapshotElsewhere = "该卷影副本的数据不在此卷上";
inline constexpr const char* kSnapshotsDamaged = "卷影副本已损坏，无法读取";
}  // namespace msg

}  // namespace salvora
