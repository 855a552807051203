// SPDX-License-Identifier: GPL-3.0-or-later
// A vector of plain values (trivially copyable) in one block of the C heap,
// grown and shrunk with realloc. The list keeps a row of 8 bytes per file
// and reserves room for every record of the MFT before a scan; std::vector
// gives back the room left over by copying the rows into fresh memory,
// which stopped the window for 65 ms at four million rows. realloc shrinks
// a block where it lies (a large one by moving its pages, not its bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace salvora::ui {

template <typename T>
class ReallocVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ReallocVector() noexcept = default;
    explicit ReallocVector(size_t n) { resize(n); }
    ~ReallocVector() { std::free(m_data); }
    ReallocVector(const ReallocVector& o) { append(o.begin(), o.end()); }
    ReallocVector& operator=(const ReallocVector& o) {
        if (this != &o) {
            clear();
            append(o.begin(), o.end());
        }
        return *this;
    }
    ReallocVector(ReallocVector&& o) noexcept
        : m_data(std::exchange(o.m_data, nullptr)), m_size(std::exchange(o.m_size, 0)),
          m_capacity(std::exchange(o.m_capacity, 0)) {}
    ReallocVector& operator=(ReallocVector&& o) noexcept {
        if (this != &o) {
            std::free(m_data);
            m_data = std::exchange(o.m_data, nullptr);
            m_size = std::exchange(o.m_size, 0);
            m_capacity = std::exchange(o.m_capacity, 0);
        }
        return *this;
    }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }

    void reserve(size_t n) {
        if (n > m_capacity) Reallocate(n);
    }
    void push_back(const T& v) {
        if (m_size == m_capacity) Reallocate(Grown(m_size + 1));
        m_data[m_size++] = v;
    }
    void append(const T* first, const T* last) {
        const size_t n = static_cast<size_t>(last - first);
        if (n == 0) return;
        if (n > m_capacity - m_size) Reallocate(Grown(m_size + n));
        std::memcpy(m_data + m_size, first, n * sizeof(T));
        m_size += n;
    }
    // New values are zero bytes (value-initialised for the plain types kept here).
    void resize(size_t n) {
        if (n > m_capacity) Reallocate(n);
        if (n > m_size) std::memset(static_cast<void*>(m_data + m_size), 0, (n - m_size) * sizeof(T));
        m_size = n;
    }
    void clear() { m_size = 0; }
    void shrink_to_fit() {
        if (m_capacity > m_size) Reallocate(m_size);
    }

private:
    size_t Grown(size_t atLeast) const {
        size_t n = m_capacity ? m_capacity * 2 : 16;
        return n < atLeast ? atLeast : n;
    }
    void Reallocate(size_t n) {
        if (n == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
            return;
        }
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* p = std::realloc(m_data, n * sizeof(T));
        if (!p) throw std::bad_alloc();
        m_data = static_cast<T*>(p);
        m_capacity = n;
    }

    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

}  // namespace salvora::ui
