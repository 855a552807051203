// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery command without its windows: the handling of one file, the
// target checks, time restore and the summary text.
#pragma once

#include <cstdint>
#include <string>

#include "core/common/result.h"
#include "core/recovery/extract.h"
#include "core/recovery/sink.h"
#include "core/recovery/target_tree.h"
#include "core/scan/deleted_file.h"
#include "core/scan/volume.h"

namespace salvora {

struct RecoverOptions {
    bool keepTimes = false;  // RecoverFileTime: give recovered files their old times
    ExtractOptions extract;
};

struct RecoverOutcome {
    std::string path;              // file written, "" when none was created (or it was removed)
    bool ok = false;
    bool renamed = false;          // written under a name other than its own (cleaned, " (2)")
    Error error;
    uint64_t unreadableBytes = 0;
    bool encrypted = false;
    bool systemCompressed = false;
};

// The name a file is recovered under: its own, cleaned; a named stream's
// row "name:stream" becomes "name_stream" (a ":" would make a stream on
// the target, or be refused).
std::string OwnName(const DeletedFileInfo& file);
std::string TargetName(const DeletedFileInfo& file);

// Refuses a target folder that does not exist (NotFound) or whose file
// system lies on the scanned source (Refused: show msg::kTargetOnSource).
Result<void> CheckTargetFolder(const Volume& volume, const std::string& folder);
Result<void> CheckTargetFolder(const Volume& volume, const platform::TargetFolder& folder);
// Same for one file path chosen in a save dialog; also refuses the scanned
// image file itself.
Result<void> CheckTargetPath(const Volume& volume, const std::string& path);

// Recovers one file into `folder` under its cleaned name, with " (n)" added
// when the name is taken; never replaces a file. The caller has checked the
// folder with CheckTargetFolder. A run over many files holds the folder
// open once (TargetFolder), so every file lands in the folder checked.
RecoverOutcome RecoverToFolder(const Volume& volume, const DeletedFileInfo& file,
                               const platform::TargetFolder& folder, const RecoverOptions& options = {});
// The same into the file's original folder below the tree's target (the
// folders made as needed).
RecoverOutcome RecoverToFolder(const Volume& volume, const DeletedFileInfo& file, TargetTree& tree,
                               const RecoverOptions& options = {});
// The same, opening `folder` for this one file.
RecoverOutcome RecoverToFolder(const Volume& volume, const DeletedFileInfo& file,
                               const std::string& folder, const RecoverOptions& options = {});
// Recovers one file to exactly `path` (the user chose it and agreed to
// replace it). The caller has checked it with CheckTargetPath.
RecoverOutcome RecoverToPath(const Volume& volume, const DeletedFileInfo& file,
                             const std::string& path, const RecoverOptions& options = {});

// Creates an empty file at `path` (replacing one only in Replace mode).
bool CanWriteFile(const std::string& path, FileSink::Mode mode = FileSink::Mode::CreateNew);

// Gives `path` the file's creation, last access and modification times.
// The creation time only where the target file system takes one.
bool RestoreFileTimes(const std::string& path, const DeletedFileInfo& file);

struct RecoveryCounts {
    uint64_t handled = 0;
    uint64_t recovered = 0;
    uint64_t failed = 0;
    void Add(bool ok) {
        ++handled;
        ++(ok ? recovered : failed);
    }
};

// "共恢复文件3个, 成功2个, 失败1个"; a stopped recovery reads "已停止。" first.
std::string RecoverySummary(const RecoveryCounts& counts, bool stopped = false);

// Why a file failed, for the user: "记录已被重用", "读取出错 (N 字节)",
// "目标磁盘空间不足", "已停止", "无法创建文件: ..." and so on.
std::string FailureReason(const RecoverOutcome& outcome);
// The last part of a path (after the last '/', or '\\' on Windows).
std::string FileNameOf(const std::string& path);

}  // namespace salvora
