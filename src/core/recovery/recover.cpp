// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recovery/recover.h"

#include "core/platform/target.h"
#include "core/recovery/file_names.h"
#include "core/recovery/messages.h"

namespace salvora {
namespace {

std::string FolderOf(const std::string& path) {
    const auto sep = path.rfind('/');
    if (sep == std::string::npos) return ".";
    if (sep == 0) return "/";
    return path.substr(0, sep);
}

RecoverOutcome Recover(const Volume& volume, const DeletedFileInfo& file, FileSink& sink,
                       const platform::TargetFolder* folder, const RecoverOptions& options) {
    RecoverOutcome out;
    if (file.Size == 0) {
        // Nothing to read: an empty file is all there is to write, once the
        // record shows the file really is empty.
        if (auto c = CheckEmptyFile(volume, file); !c) out.error = c.error();
        else if (auto r = sink.Begin(0); !r) out.error = r.error();
        else if (auto f = sink.Finish(); !f) out.error = f.error();
        out.ok = out.error.code == ErrorCode::Ok;
    } else {
        const ExtractOutcome x = ExtractFile(volume, file, sink, options.extract);
        out.ok = x.ok;
        out.error = x.error;
        out.unreadableBytes = x.unreadableBytes;
        out.encrypted = x.encrypted;
        out.systemCompressed = x.systemCompressed;
    }
    // Clusters live files have taken since: what was written is partly
    // theirs. It stays written (its intact part may be what the user
    // needs), but does not count as recovered.
    if (out.ok && (file.State == FileState::PartlyOverwritten || file.State == FileState::Overwritten)) {
        out.ok = false;
        out.error = Error::Make(ErrorCode::Overwritten, msg::kReasonOverwritten);
    }
    out.path = sink.CreatedPath();
    // A stopped file is abandoned: its partial output would pass for a
    // recovered file. Other failures keep what was written (zeros where the
    // volume could not be read), as much of the file as could be saved.
    // In a folder held open, the name is removed from that folder: its path
    // may lead elsewhere by now.
    if (!out.ok && out.error.code == ErrorCode::Cancelled && !out.path.empty()) {
        if (folder) (void)platform::RemoveFileIn(*folder, sink.CreatedName());
        else (void)platform::RemoveFile(out.path);
        out.path.clear();
    }
    out.renamed = !out.path.empty() && FileNameOf(out.path) != OwnName(file);
    // A failed time restore is silent and does not make the file fail. A
    // deep-scan find has no times to give.
    if (out.ok && options.keepTimes && !IsCarved(file)) {
        if (folder)
            (void)platform::SetFileTimesIn(*folder, sink.CreatedName(), file.CreationTime, file.ModificationTime,
                                           file.AccessTime);
        else
            (void)RestoreFileTimes(out.path, file);
    }
    return out;
}

}  // namespace

std::string OwnName(const DeletedFileInfo& file) {
    if (file.StreamNameBytes == 0) return file.FileName.str();
    return std::string(BaseName(file)) + "_" + std::string(StreamName(file));
}

std::string TargetName(const DeletedFileInfo& file) {
    return CleanFileName(OwnName(file));
}

Result<void> CheckTargetFolder(const Volume& volume, const std::string& folder) {
    return platform::CheckTargetOffSource(folder, {}, volume.sourceName);
}

Result<void> CheckTargetFolder(const Volume& volume, const platform::TargetFolder& folder) {
    return platform::CheckFolderOffSource(folder, volume.sourceName);
}

Result<void> CheckTargetPath(const Volume& volume, const std::string& path) {
    return platform::CheckTargetOffSource(FolderOf(path), path, volume.sourceName);
}

RecoverOutcome RecoverToFolder(const Volume& volume, const DeletedFileInfo& file,
                               const platform::TargetFolder& folder, const RecoverOptions& options) {
    FileSink sink(folder, TargetName(file), FileSink::Mode::Unique);
    return Recover(volume, file, sink, &folder, options);
}

RecoverOutcome RecoverToFolder(const Volume& volume, const DeletedFileInfo& file, TargetTree& tree,
                               const RecoverOptions& options) {
    auto folder = tree.FolderFor(file.Folder);
    if (!folder) {
        RecoverOutcome out;
        out.error = folder.error();
        return out;
    }
    return RecoverToFolder(volume, file, **folder, options);
}

RecoverOutcome RecoverToFolder(const Volume& volume, const DeletedFileInfo& file, const std::string& folder,
                               const RecoverOptions& options) {
    auto opened = platform::TargetFolder::Open(folder);
    if (!opened) {
        RecoverOutcome out;
        out.error = opened.error();
        return out;
    }
    return RecoverToFolder(volume, file, *opened, options);
}

RecoverOutcome RecoverToPath(const Volume& volume, const DeletedFileInfo& file, const std::string& path,
                             const RecoverOptions& options) {
    FileSink sink(path, FileSink::Mode::Replace);
    RecoverOutcome out = Recover(volume, file, sink, nullptr, options);
    out.renamed = false;  // the user chose this name
    return out;
}

bool CanWriteFile(const std::string& path, FileSink::Mode mode) {
    FileSink sink(path, mode);
    return sink.Begin(0) && sink.Finish();
}

bool RestoreFileTimes(const std::string& path, const DeletedFileInfo& file) {
    return platform::SetFileTimes(path, file.CreationTime, file.ModificationTime, file.AccessTime).ok();
}

std::string FileNameOf(const std::string& path) {
#ifdef _WIN32
    const auto sep = path.find_last_of("/\\");
#else
    const auto sep = path.rfind('/');
#endif
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string FailureReason(const RecoverOutcome& r) {
    if (r.ok) return {};
    if (r.encrypted) return msg::kReasonEncrypted;
    if (r.systemCompressed) return msg::kReasonSystemCompressed;
    switch (r.error.code) {
    case ErrorCode::Cancelled: return msg::kReasonStopped;
    case ErrorCode::Reused: return msg::kReasonReused;
    case ErrorCode::NoSpace: return msg::kReasonNoSpace;
    case ErrorCode::Overwritten: return msg::kReasonOverwritten;
    case ErrorCode::ReadFailed:
        if (r.unreadableBytes > 0)
            return msg::kReasonReadBefore + std::to_string(r.unreadableBytes) + msg::kReasonReadAfter;
        break;
    case ErrorCode::OpenFailed:
    case ErrorCode::Exists:
    case ErrorCode::NotFound:
        if (r.path.empty()) return msg::kReasonCannotCreate + (": " + r.error.message);
        break;
    case ErrorCode::WriteFailed: return msg::kReasonWriteFailed + (": " + r.error.message);
    default: break;
    }
    // What is left: the record's runs or compressed units no longer make
    // sense, the mark that other data has taken the clusters.
    return msg::kReasonOverwritten;
}

std::string RecoverySummary(const RecoveryCounts& c, bool stopped) {
    return std::string(stopped ? msg::kStopped : "") + msg::kSummaryHandled + std::to_string(c.handled) + msg::kSummaryRecovered +
           std::to_string(c.recovered) + msg::kSummaryFailed + std::to_string(c.failed) + msg::kSummaryEnd;
}

}  // namespace salvora
