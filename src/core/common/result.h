// SPDX-License-Identifier: GPL-3.0-or-later
// Result type for parsers and I/O: a value or an Error that says what went
// wrong, where (byte offset) and what was expected against what was found.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace salvora {

enum class ErrorCode {
    Ok = 0,
    OpenFailed,        // the source or target could not be opened
    ReadFailed,        // a read returned an error or fewer bytes than asked
    WriteFailed,       // a write to the target failed
    Truncated,         // the structure runs past the end of its buffer
    BadSignature,      // magic bytes are wrong
    NotNtfs,           // the boot sector does not name NTFS
    BadGeometry,       // sector/cluster/record size out of the allowed range
    BadFixup,          // update sequence check failed
    BadAttribute,      // attribute header is inconsistent
    BadRunList,        // data-run list is malformed
    Overflow,          // an offset or product does not fit 64 bits
    Unsupported,       // a valid structure we do not handle
    Cancelled,         // stopped by the user
    Refused,           // the operation is not allowed (target on the source)
    Reused,            // the MFT record changed owner since the scan
    NotFound,
    Exists,
    InvalidArgument,
    NoSpace,           // the target's file system is full
    Overwritten,       // written in full, but live files have taken some of its clusters
};

struct Error {
    ErrorCode code = ErrorCode::Ok;
    uint64_t offset = 0;    // byte offset inside the structure or source
    uint64_t expected = 0;
    uint64_t actual = 0;
    std::string message;    // human text, may carry the OS reason

    static Error Make(ErrorCode c, std::string msg = {}, uint64_t off = 0,
                      uint64_t exp = 0, uint64_t act = 0) {
        return Error{c, off, exp, act, std::move(msg)};
    }
};

const char* ErrorCodeName(ErrorCode code);

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_v(std::move(value)) {}        // NOLINT: implicit by design
    Result(Error error) : m_v(std::move(error)) {}    // NOLINT

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_v); }
    const T& value() const& { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(m_v); }

private:
    std::variant<T, Error> m_v;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_err(std::move(error)), m_ok(false) {}  // NOLINT
    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const Error& error() const { return m_err; }

private:
    Error m_err;
    bool m_ok = true;
};

}  // namespace salvora
