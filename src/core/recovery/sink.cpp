// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recovery/sink.h"

#include <algorithm>

#include "core/recovery/file_names.h"

namespace salvora {

// FileSink and MemorySink carry out the ExtractSink sequence: Begin once, then Write and
// WriteZeros in file order, then Finish. A FileSink creates nothing until Begin, either at a path
// or by name inside a folder held open, and records where the file landed. In Unique mode it tries
// numbered candidates, each created exclusively, until one is free. Writes go to the open
// TargetFile, and Finish closes and drops it. A MemorySink appends to a vector that its limit
// bounds.
Result<platform::TargetFile> FileSink::Create(const std::string& path, platform::TargetFile::Mode mode) const {
    if (m_folder) return platform::TargetFile::CreateIn(*m_folder, path, mode);
    return platform::TargetFile::Create(path, mode);
}

Result<void> FileSink::Begin(uint64_t) {
    using TMode = platform::TargetFile::Mode;
    // Records where the file landed. For folder sinks it joins the name with the folder's path and
    // keeps the bare name. Path sinks leave CreatedName as "".
    auto created = [this](std::string name) {
        m_created = m_folder ? JoinPath(m_folder->Path(), name) : name;
        if (m_folder) m_createdName = std::move(name);
    };
    if (m_mode != Mode::Unique) {
        auto f = Create(m_path, m_mode == Mode::Replace ? TMode::Replace : TMode::CreateNew);
        if (!f) return f.error();
        m_file.emplace(std::move(*f));
        created(m_path);
        return {};
    }
    // Each candidate is created with CreateNew, so a taken name fails with Exists and the next
    // number is tried. Any other error ends the search at once.
    for (int n = 1; n <= kMaxUniqueNumber; ++n) {
        std::string candidate = UniqueNameCandidate(m_path, n);
        auto f = Create(candidate, TMode::CreateNew);
        if (f) {
            m_file.emplace(std::move(*f));
            created(std::move(candidate));
            return {};
        }
        if (f.error().code != ErrorCode::Exists) return f.error();
    }
    return Error::Make(ErrorCode::Exists, "没有可用的文件名", 0, kMaxUniqueNumber);
}

Result<void> FileSink::Write(ByteSpan data) {
    if (!m_file) return Error::Make(ErrorCode::WriteFailed, "target not created");
    return m_file->Write(data);
}

Result<void> FileSink::WriteZeros(uint64_t n) {
    if (!m_file) return Error::Make(ErrorCode::WriteFailed, "target not created");
    // Zero runs are passed to TargetFile::Skip instead of being written from a buffer.
    return m_file->Skip(n);
}

Result<void> FileSink::Finish() {
    // Finish succeeds with nothing to do when Begin created no file or Finish has already run.
    if (!m_file) return {};
    auto r = m_file->Close();
    // The file is dropped even when Close fails, so a later Finish returns success.
    m_file.reset();
    return r;
}

Result<void> MemorySink::Room(uint64_t n) const {
    // The remaining room is the limit less the held size, clamped at 0 so a buffer past its limit
    // does not wrap. Example: with limit 100 and 90 held, 10 more bytes fit and 11 are refused.
    if (n > m_limit - std::min<uint64_t>(m_limit, m_data.size()))
        return Error::Make(ErrorCode::Unsupported, "file too large to hold in memory", m_data.size(),
                           m_limit, m_data.size() + n);
    return {};
}

Result<void> MemorySink::Begin(uint64_t size) {
    // The declared size is checked before reserve, so reserve never asks for more than the limit.
    if (size > m_limit)
        return Error::Make(ErrorCode::Unsupported, "file too large to hold in memory", 0, m_limit, size);
    m_data.clear();
    m_data.reserve(static_cast<size_t>(size));
    return {};
}

Result<void> MemorySink::Write(ByteSpan data) {
    if (auto r = Room(data.size()); !r) return r;
    m_data.insert(m_data.end(), data.begin(), data.end());
    return {};
}

Result<void> MemorySink::WriteZeros(uint64_t n) {
    if (auto r = Room(n); !r) return r;
    m_data.resize(m_data.size() + static_cast<size_t>(n), std::byte{0});
    return {};
}

}  // namespace salvora
