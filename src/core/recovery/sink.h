// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/common/bytes.h"
#include "core/common/result.h"
#include "core/platform/target.h"

namespace salvora {

// Where an extraction puts a file's bytes, in order from the first.
class ExtractSink {
public:
    virtual ~ExtractSink() = default;
    // Called once, after the record has been checked and before the first
    // byte; `size` is the file's size. A sink creates its target here, so a
    // file that fails earlier leaves nothing behind.
    virtual Result<void> Begin(uint64_t size) = 0;
    virtual Result<void> Write(ByteSpan data) = 0;
    // `n` zero bytes (holes and unreadable stretches).
    virtual Result<void> WriteZeros(uint64_t n) = 0;
    // Called once after Begin succeeded, also when the extraction failed.
    virtual Result<void> Finish() = 0;
};

// Writes a new file. CreateNew and Replace as in TargetFile; Unique tries the
// path and then MakeUniqueName's candidates, each created exclusively, so an
// existing file is never replaced, even one that appears meanwhile.
class FileSink final : public ExtractSink {
public:
    enum class Mode { CreateNew, Replace, Unique };
    FileSink(std::string path, Mode mode) : m_path(std::move(path)), m_mode(mode) {}
    // `name` inside a folder held open (see TargetFolder), which must
    // outlive the sink.
    FileSink(const platform::TargetFolder& folder, std::string name, Mode mode)
        : m_path(std::move(name)), m_mode(mode), m_folder(&folder) {}

    Result<void> Begin(uint64_t size) override;
    Result<void> Write(ByteSpan data) override;
    Result<void> WriteZeros(uint64_t n) override;
    Result<void> Finish() override;

    // The path actually created (after Begin), or "" when none was.
    const std::string& CreatedPath() const { return m_created; }
    // The name created inside the folder (folder sinks), or "".
    const std::string& CreatedName() const { return m_createdName; }

private:
    Result<platform::TargetFile> Create(const std::string& path, platform::TargetFile::Mode mode) const;

    std::string m_path;  // a path, or a bare name for folder sinks
    Mode m_mode;
    const platform::TargetFolder* m_folder = nullptr;
    std::string m_created;
    std::string m_createdName;
    std::optional<platform::TargetFile> m_file;
};

// Fills a buffer in memory (the image preview): nothing reaches a disk.
class MemorySink final : public ExtractSink {
public:
    explicit MemorySink(uint64_t limit) : m_limit(limit) {}

    Result<void> Begin(uint64_t size) override;
    Result<void> Write(ByteSpan data) override;
    Result<void> WriteZeros(uint64_t n) override;
    Result<void> Finish() override { return {}; }

    const std::vector<std::byte>& Data() const { return m_data; }
    std::vector<std::byte> Take() { return std::move(m_data); }

private:
    Result<void> Room(uint64_t n) const;
    uint64_t m_limit;
    std::vector<std::byte> m_data;
};

}  // namespace salvora
