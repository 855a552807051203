// SPDX-License-Identifier: GPL-3.0-or-later
// A string of one pointer, for texts kept once per row of a large table (a
// deleted file's names): std::string costs 32 bytes in the row itself, this
// costs 8, and its one heap block holds the length and the bytes. "" holds no
// block at all. The bytes are kept exactly as given (UTF-8 in the core), and
// a null byte follows them so that c_str() works.
//
// A scan makes a name for every deleted file, by the million, and the rows
// mostly go together: Written carves those blocks one after the other from
// chunks of the making thread's, without a call to the heap each, and a
// chunk goes back to the heap with the last of its blocks (let go on any
// thread). A text kept long after its neighbours should have a block of
// its own (OwnBlock), or it keeps the whole chunk.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace salvora {

class CompactString {
public:
    using value_type = char;
    using size_type = size_t;
    using const_iterator = const char*;
    using iterator = const char*;
    static constexpr size_t npos = std::string_view::npos;

    CompactString() noexcept = default;
    CompactString(std::string_view s) : m_block(Make(s)) {}  // NOLINT: as std::string converts
    CompactString(const char* s) : CompactString(std::string_view(s)) {}
    CompactString(const std::string& s) : CompactString(std::string_view(s)) {}
    CompactString(const CompactString& o) : m_block(Make(o.view())) {}
    CompactString(CompactString&& o) noexcept : m_block(std::exchange(o.m_block, nullptr)) {}
    // Most strings let go of are empty or moved from: no call for those
    // (a scan lets go of millions).
    ~CompactString() {
        if (m_block) Free(m_block);
    }

    CompactString& operator=(const CompactString& o) {
        if (this != &o) Reset(Make(o.view()));
        return *this;
    }
    CompactString& operator=(CompactString&& o) noexcept {
        if (this != &o) Reset(std::exchange(o.m_block, nullptr));
        return *this;
    }
    // Also what `= std::string`, `= "text"` and `= view` come to: the new
    // block is made before the old one goes, so a view into this string
    // itself is safe to assign.
    CompactString& operator=(std::string_view s) {
        Reset(Make(s));
        return *this;
    }
    CompactString& operator=(const char* s) { return *this = std::string_view(s); }
    CompactString& operator=(const std::string& s) { return *this = std::string_view(s); }

    CompactString& operator+=(std::string_view s) {
        if (s.empty()) return *this;
        std::string joined;
        joined.reserve(size() + s.size());
        joined.append(view()).append(s);
        return *this = std::string_view(joined);
    }

    // A text of `size` bytes written straight into its block, carved from
    // the thread's chunk: `write(bytes)` fills all `size` of them, or returns
    // false to give up (the result is then empty). Spares a text made
    // elsewhere and copied in, and a call to the heap.
    template <class Write>
    static CompactString Written(size_t size, Write&& write) {
        CompactString s;
        if (size == 0) return s;
        s.m_block = size <= kMaxCarved ? Carve(size) : Allocate(size);
        if (!write(s.m_block + kHeader)) s.clear();
        return s;
    }

    // The same text in a block of its own, where it was carved from a chunk.
    void OwnBlock() {
        if (m_block && (Header(m_block) & kCarved)) *this = view();
    }

    size_t size() const noexcept { return m_block ? Header(m_block) & kLengthBits : 0; }
    size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return !m_block; }
    const char* data() const noexcept { return m_block ? m_block + kHeader : ""; }
    const char* c_str() const noexcept { return data(); }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](size_t i) const noexcept { return data()[i]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }

    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }
    explicit operator std::string() const { return str(); }

    size_t find(std::string_view s, size_t pos = 0) const noexcept { return view().find(s, pos); }
    size_t find(char c, size_t pos = 0) const noexcept { return view().find(c, pos); }
    size_t rfind(std::string_view s, size_t pos = npos) const noexcept { return view().rfind(s, pos); }
    size_t rfind(char c, size_t pos = npos) const noexcept { return view().rfind(c, pos); }
    std::string substr(size_t pos, size_t n = npos) const { return std::string(view().substr(pos, n)); }
    int compare(std::string_view s) const noexcept { return view().compare(s); }
    bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
    bool starts_with(char c) const noexcept { return view().starts_with(c); }
    bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
    bool ends_with(char c) const noexcept { return view().ends_with(c); }

    void clear() noexcept { Reset(nullptr); }
    void swap(CompactString& o) noexcept { std::swap(m_block, o.m_block); }
    friend void swap(CompactString& a, CompactString& b) noexcept { a.swap(b); }

    friend bool operator==(const CompactString& a, const CompactString& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const CompactString& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactString& a, const char* b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactString& a, const std::string& b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const CompactString& a, const CompactString& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const CompactString& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }
    friend std::strong_ordering operator<=>(const CompactString& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const CompactString& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }

    friend std::string operator+(const CompactString& a, std::string_view b) { return std::string(a.view()).append(b); }
    friend std::string operator+(std::string_view a, const CompactString& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const CompactString& a, const char* b) { return a + std::string_view(b); }
    friend std::string operator+(const char* a, const CompactString& b) { return std::string_view(a) + b; }
    friend std::string operator+(const CompactString& a, const std::string& b) { return a + std::string_view(b); }
    friend std::string operator+(const std::string& a, const CompactString& b) { return std::string_view(a) + b; }
    friend std::string operator+(const CompactString& a, char b) { return std::string(a.view()) + b; }

    // Any stream that prints a std::string_view (std::ostream, test printers).
    template <class Stream>
    friend auto operator<<(Stream& os, const CompactString& s) -> decltype(os << std::string_view()) {
        return os << s.view();
    }

private:
    // Block: the length (uint32, native order; its top bit marks a block
    // carved from a chunk), the bytes, a null byte.
    static constexpr size_t kHeader = sizeof(uint32_t);
    static constexpr uint32_t kCarved = 0x80000000u;
    static constexpr uint32_t kLengthBits = ~kCarved;
    // Longer texts (no name is) take a heap block of their own.
    static constexpr size_t kMaxCarved = 1024;

    static uint32_t Header(const char* block) noexcept {
        uint32_t n;
        std::memcpy(&n, block, sizeof n);
        return n;
    }
    static void SetHeader(char* block, size_t size, uint32_t flags) noexcept {
        const auto n = static_cast<uint32_t>(size) | flags;
        std::memcpy(block, &n, sizeof n);
        block[kHeader + size] = '\0';
    }
    // A block for `size` bytes, its length and null byte written (size > 0).
    static char* Allocate(size_t size) {
        if (size > kLengthBits - kHeader - 1) throw std::length_error("CompactString: text too long");
        char* block = static_cast<char*>(::operator new(kHeader + size + 1));
        SetHeader(block, size, 0);
        return block;
    }
    // The same from the thread's chunk (0 < size <= kMaxCarved).
    static char* Carve(size_t size);
    static void ReleaseCarved(char* block) noexcept;
    static void Free(char* block) noexcept {
        if (Header(block) & kCarved) ReleaseCarved(block);
        else ::operator delete(block);
    }
    static char* Make(std::string_view s) {
        if (s.empty()) return nullptr;
        char* block = Allocate(s.size());
        std::memcpy(block + kHeader, s.data(), s.size());
        return block;
    }
    void Reset(char* block) noexcept {
        if (char* old = std::exchange(m_block, block)) Free(old);
    }

    char* m_block = nullptr;
};

}  // namespace salvora
