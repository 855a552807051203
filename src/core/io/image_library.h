// SPDX-License-Identifier: GPL-3.0-or-later
// Include after the library's own header (its size64_t, off64_t).
// What the image adapters share: one library handle read under a lock, and
// the libraries' error objects turned into text.
#pragma once

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/io/byte_source.h"
#include "core/io/image_format.h"

namespace salvora::image {

// A library's error object as one line of text (the first the library
// gives: the rest is its call stack), then freed.
template <typename E, typename Sprint, typename Free>
std::string TakeError(E*& error, Sprint sprint, Free free) {
    if (!error) return {};
    char text[512] = {};
    sprint(error, text, sizeof text);
    free(&error);
    error = nullptr;
    std::string s(text);
    if (auto nl = s.find_first_of("\r\n"); nl != std::string::npos) s.resize(nl);
    return s;
}

// "<format> is damaged" with the library's reason in brackets.
inline Error Damaged(ImageFormat f, const std::string& why, ErrorCode code = ErrorCode::OpenFailed, uint64_t at = 0) {
    std::string text = std::string(ImageFormatName(f)) + msg::kImageDamaged;
    if (!why.empty()) text += " (" + why + ")";
    return Error::Make(code, text, at);
}

// The disk of an opened image. The libraries keep one read position per
// handle, so reads take turns; `read` returns the bytes read or -1 with
// the library's reason in `why`. `close` frees the handles.
class LibraryImageSource final : public ByteSource {
public:
    using ReadFn = std::function<int64_t(void* buffer, size_t size, uint64_t offset, std::string& why)>;
    LibraryImageSource(ImageFormat format, uint64_t size, std::string label, ReadFn read, std::function<void()> close)
        : m_format(format), m_size(size), m_label(std::move(label)), m_read(std::move(read)), m_close(std::move(close)) {}
    ~LibraryImageSource() override {
        if (m_close) m_close();
    }
    LibraryImageSource(const LibraryImageSource&) = delete;
    LibraryImageSource& operator=(const LibraryImageSource&) = delete;

    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override {
        if (pos >= m_size) return size_t{0};
        // The libraries take a signed 64-bit offset and a size that must
        // fit ssize_t: no read crosses the disk's end or 1 GiB at once.
        const size_t n = static_cast<size_t>(std::min<uint64_t>({out.size(), m_size - pos, 1u << 30}));
        std::lock_guard lock(m_mutex);
        size_t done = 0;
        while (done < n) {
            std::string why;
            const int64_t r = m_read(out.data() + done, n - done, pos + done, why);
            if (r < 0) return image::Damaged(m_format, why, ErrorCode::ReadFailed, pos + done);
            if (r == 0) break;
            done += static_cast<size_t>(r);
        }
        return done;
    }
    uint64_t Size() const override { return m_size; }
    std::string Label() const override { return m_label; }

private:
    ImageFormat m_format;
    uint64_t m_size;
    std::string m_label;
    ReadFn m_read;
    std::function<void()> m_close;
    std::mutex m_mutex;
};

// Bound on a chain of differencing images: each level holds its parent's
// handles open, and a chain that loops back must end.
inline constexpr int kMaxParentDepth = 16;


// The calls every one of these libraries offers, under its own names. `H`
// is the library's file or handle type, `E` its error type.
template <typename H, typename E>
struct LibraryApi {
    ImageFormat format;
    int (*initialize)(H**, E**);
    int (*open)(H*, const char*, int, E**);
    int openFlags;
    int (*close)(H*, E**);
    int (*free)(H**, E**);
    int (*sprint)(E*, char*, size_t);
    void (*freeError)(E**);
    int (*mediaSize)(H*, size64_t*, E**);
    ssize_t (*readAt)(H*, void*, size_t, off64_t, E**);
    // The parent's name of a differencing image: 1 when it has one.
    int (*parentNameSize)(H*, size_t*, E**);
    int (*parentName)(H*, uint8_t*, size_t, E**);
    int (*setParent)(H*, H*, E**);
    // Checks and extra files after a level opened (extent files, keys):
    // an Error ends the open.
    Result<void> (*afterOpen)(H*, const std::string& path, std::vector<std::string>& files);
    // Checks of a level's file before the library sees it: an Error ends
    // the open.
    Result<void> (*beforeOpen)(const std::string& path) = nullptr;
};

template <typename H, typename E>
class Chain {
public:
    explicit Chain(const LibraryApi<H, E>& api) : m_api(api) {}
    // Handles freed last to first: no parent goes while a child points at it.
    void Free() {
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it) {
            m_api.close(*it, nullptr);
            m_api.free(&*it, nullptr);
        }
        m_handles.clear();
    }
    std::string Why(E*& e) const { return TakeError(e, m_api.sprint, m_api.freeError); }

    // Opens `path` and, for a differencing image, its parents beside it.
    Result<H*> Open(const std::string& path, int depth, std::vector<std::string>& files) {
        const ImageFormat f = m_api.format;
        if (depth > kMaxParentDepth)
            return Error::Make(ErrorCode::OpenFailed, std::string(ImageFormatName(f)) + msg::kParentChainTooLong);
        if (m_api.beforeOpen)
            if (auto r = m_api.beforeOpen(path); !r) return r.error();
        E* err = nullptr;
        H* h = nullptr;
        if (m_api.initialize(&h, &err) != 1) return Damaged(f, Why(err));
        if (m_api.open(h, path.c_str(), m_api.openFlags, &err) != 1) {
            const std::string why = Why(err);
            m_api.free(&h, nullptr);
            return Damaged(f, why);
        }
        m_handles.push_back(h);
        files.push_back(path);
        if (m_api.afterOpen)
            if (auto r = m_api.afterOpen(h, path, files); !r) return r.error();

        size_t n = 0;
        if (m_api.parentNameSize(h, &n, &err) != 1 || n <= 1) {
            Why(err);
            return h;
        }
        // A name longer than any path a system allows is damage.
        if (n > 32768) return Damaged(f, "parent name");
        std::string stored(n, '\0');
        if (m_api.parentName(h, reinterpret_cast<uint8_t*>(stored.data()), n, &err) != 1)
            return Damaged(f, Why(err));
        stored.resize(stored.find('\0') == std::string::npos ? stored.size() : stored.find('\0'));
        const std::string parentPath = ParentBeside(path, stored);
        std::error_code ec;
        if (parentPath.empty() || !std::filesystem::is_regular_file(parentPath, ec))
            return Error::Make(ErrorCode::OpenFailed, std::string(msg::kParentMissing) + " " + stored);
        auto parent = Open(parentPath, depth + 1, files);
        if (!parent) return parent.error();
        if (m_api.setParent(h, *parent, &err) != 1) return Damaged(f, Why(err));
        return h;
    }

private:
    const LibraryApi<H, E>& m_api;
    std::vector<H*> m_handles;
};

// Opens the image at `path` (with its parents) and wraps it as a source.
template <typename H, typename E>
Result<OpenedImage> OpenThrough(const LibraryApi<H, E>& api, const std::string& path) {
    OpenedImage out;
    auto chain = std::make_shared<Chain<H, E>>(api);
    auto top = chain->Open(path, 0, out.files);
    E* err = nullptr;
    size64_t size = 0;
    if (top && (api.mediaSize(*top, &size, &err) != 1 || size == 0))
        top = Damaged(api.format, chain->Why(err));
    if (!top) {
        chain->Free();
        return top.error();
    }
    H* h = *top;
    out.disk = std::make_shared<LibraryImageSource>(
        api.format, size, path,
        [h, &api, chain](void* buf, size_t n, uint64_t off, std::string& why) -> int64_t {
            E* e = nullptr;
            const ssize_t r = api.readAt(h, buf, n, static_cast<off64_t>(off), &e);
            if (r < 0) why = chain->Why(e);
            return r;
        },
        [chain]() { chain->Free(); });
    return out;
}

}  // namespace salvora::image
