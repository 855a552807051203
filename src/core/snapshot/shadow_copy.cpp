// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/snapshot/shadow_copy.h"

#ifdef SALVORA_HAVE_LIBVSHADOW
#include <libbfio.h>
#include <libvshadow.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <mutex>

#include "core/io/image_library.h"

namespace salvora {
namespace {

// Gives the libvshadow error's text through image::TakeError; several calls below drop the result
// and call it only to hand `e` on after a failed or unneeded query.
std::string Why(libvshadow_error_t*& e) { return image::TakeError(e, libvshadow_error_sprint, libvshadow_error_free); }

// A reason that is not empty is added in parentheses after the damaged-snapshot message; `at`
// carries the byte offset when a read failed.
Error Damaged(const std::string& why, ErrorCode code = ErrorCode::OpenFailed, uint64_t at = 0) {
    std::string text = msg::kSnapshotsDamaged;
    if (!why.empty()) text += " (" + why + ")";
    return Error::Make(code, text, at);
}

// libvshadow reads the volume through a libbfio handle; this one reads a
// ByteSource (a partition of an image, any image format, a device).
struct BfioBridge {
    std::shared_ptr<ByteSource> source;
    uint64_t pos = 0;
    bool open = false;

    // The handle libbfio passes back is the bridge pointer itself, cast to `intptr_t*`.
    static BfioBridge* Of(intptr_t* h) { return reinterpret_cast<BfioBridge*>(h); }
    static int Free(intptr_t** h, libbfio_error_t**) {
        delete Of(*h);
        *h = nullptr;
        return 1;
    }
    static int Clone(intptr_t** dst, intptr_t* src, libbfio_error_t**) {
        *dst = reinterpret_cast<intptr_t*>(new BfioBridge{Of(src)->source, 0, false});
        return 1;
    }
    static int Open(intptr_t* h, int, libbfio_error_t**) {
        Of(h)->open = true;
        return 1;
    }
    static int Close(intptr_t* h, libbfio_error_t**) {
        Of(h)->open = false;
        return 0;
    }
    static ssize_t Read(intptr_t* h, uint8_t* buf, size_t size, libbfio_error_t**) {
        BfioBridge* b = Of(h);
        // Capped so the byte count returned always fits in `ssize_t`.
        size = std::min<size_t>(size, SSIZE_MAX);
        // Each read starts at the bridge's own position and advances it by the bytes actually got;
        // a failed ReadAt gives -1 and leaves the position as it was.
        auto r = b->source->ReadAt(b->pos, std::span(reinterpret_cast<std::byte*>(buf), size));
        if (!r) return -1;
        b->pos += *r;
        return static_cast<ssize_t>(*r);
    }
    static ssize_t Write(intptr_t*, const uint8_t*, size_t, libbfio_error_t**) { return -1; }  // read-only
    static off64_t Seek(intptr_t* h, off64_t offset, int whence, libbfio_error_t**) {
        BfioBridge* b = Of(h);
        int64_t base = 0;
        if (whence == SEEK_CUR) base = static_cast<int64_t>(b->pos);
        else if (whence == SEEK_END) base = static_cast<int64_t>(b->source->Size());
        else if (whence != SEEK_SET) return -1;
        // Refuses a target below 0 or past INT64_MAX; for example, position 100 with SEEK_CUR and
        // offset -200 gives -1 and keeps the position.
        if ((offset < 0 && -offset > base) || (offset > 0 && offset > INT64_MAX - base)) return -1;
        b->pos = static_cast<uint64_t>(base + offset);
        return static_cast<off64_t>(b->pos);
    }
    static int Exists(intptr_t*, libbfio_error_t**) { return 1; }
    static int IsOpen(intptr_t* h, libbfio_error_t**) { return Of(h)->open ? 1 : 0; }
    static int GetSize(intptr_t* h, size64_t* size, libbfio_error_t**) {
        *size = Of(h)->source->Size();
        return 1;
    }
};

// libvshadow sizes the volume from the boot sector's bytes per sector
// (offset 0x0B) times sectors per cluster (0x0D) and divides by that
// product without checking it, so a zero in either would stop the process.
Result<void> CheckGeometry(ByteSource& volume) {
    std::byte boot[512];
    auto got = volume.ReadAt(0, boot);
    if (!got || *got < sizeof boot) return Damaged("boot sector");
    const unsigned bytesPerSector = std::to_integer<unsigned>(boot[0x0B]) | std::to_integer<unsigned>(boot[0x0C]) << 8;
    const unsigned sectorsPerCluster = std::to_integer<unsigned>(boot[0x0D]);
    if (bytesPerSector == 0 || sectorsPerCluster == 0) return Damaged("boot sector");
    return {};
}

// An opened set of stores: the bridge, the volume and its stores freed in
// the right order on every path out.
class Stores {
public:
    // The stores go first, then the volume (closed only if it was opened), then the bfio handle
    // the volume reads through; the same order serves every early return in Open.
    ~Stores() {
        for (auto& s : m_stores) libvshadow_store_free(&s, nullptr);
        if (m_volume) {
            if (m_opened) libvshadow_volume_close(m_volume, nullptr);
            libvshadow_volume_free(&m_volume, nullptr);
        }
        if (m_bfio) libbfio_handle_free(&m_bfio, nullptr);
    }

    // Ok with no stores when the volume holds no shadow-copy catalog.
    Result<void> Open(const std::shared_ptr<ByteSource>& volume) {
        libbfio_error_t* berr = nullptr;
        // The bfio handle is set up to manage the bridge and free it through Free; if
        // initialization fails, the bridge is deleted here instead.
        auto* io = reinterpret_cast<intptr_t*>(new BfioBridge{volume, 0, false});
        if (libbfio_handle_initialize(&m_bfio, io, BfioBridge::Free, BfioBridge::Clone, BfioBridge::Open,
                                      BfioBridge::Close, BfioBridge::Read, BfioBridge::Write, BfioBridge::Seek,
                                      BfioBridge::Exists, BfioBridge::IsOpen, BfioBridge::GetSize,
                                      LIBBFIO_FLAG_IO_HANDLE_MANAGED | LIBBFIO_FLAG_IO_HANDLE_CLONE_BY_FUNCTION,
                                      &berr) != 1) {
            delete BfioBridge::Of(io);
            libbfio_error_free(&berr);
            return Damaged({});
        }
        libvshadow_error_t* err = nullptr;
        const int has = libvshadow_check_volume_signature_file_io_handle(m_bfio, &err);
        Why(err);
        // Any result but 1, an error included, counts as "no catalog" and gives success with no
        // stores.
        if (has != 1) return {};
        // Runs before libvshadow opens the volume, since that open divides by the boot sector's
        // geometry.
        if (auto sane = CheckGeometry(*volume); !sane) return sane;
        if (libvshadow_volume_initialize(&m_volume, &err) != 1) return Damaged(Why(err));
        if (libvshadow_volume_open_file_io_handle(m_volume, m_bfio, LIBVSHADOW_OPEN_READ, &err) != 1)
            return Damaged(Why(err));
        // Set only after a successful open, so the destructor closes only what was opened.
        m_opened = true;
        int count = 0;
        if (libvshadow_volume_get_number_of_stores(m_volume, &count, &err) != 1) return Damaged(Why(err));
        // A catalog holds at most 512 stores (Windows keeps 64 at most).
        if (count < 0 || count > 512) return Damaged("store count");
        for (int i = 0; i < count; ++i) {
            libvshadow_store_t* s = nullptr;
            if (libvshadow_volume_get_store(m_volume, i, &s, &err) != 1) return Damaged(Why(err));
            m_stores.push_back(s);
        }
        return {};
    }

    const std::vector<libvshadow_store_t*>& List() const { return m_stores; }
    std::mutex& Mutex() { return m_mutex; }

private:
    libbfio_handle_t* m_bfio = nullptr;
    libvshadow_volume_t* m_volume = nullptr;
    bool m_opened = false;
    std::vector<libvshadow_store_t*> m_stores;
    std::mutex m_mutex;  // the one bridge keeps one read position
};

class SnapshotSource final : public ByteSource {
public:
    SnapshotSource(std::shared_ptr<Stores> stores, libvshadow_store_t* store, uint64_t size, std::string label)
        : m_stores(std::move(stores)), m_store(store), m_size(size), m_label(std::move(label)) {}
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override {
        if (pos >= m_size) return size_t{0};
        // At most what `out` holds, what is left of the volume and 1 GiB; with size 1000, pos 900
        // and a 4096-byte buffer, n is 100.
        const size_t n = static_cast<size_t>(std::min<uint64_t>({out.size(), m_size - pos, 1u << 30}));
        // Every SnapshotSource from one Stores reads through the same bridge, so reads are
        // serialized here.
        std::lock_guard lock(m_stores->Mutex());
        libvshadow_error_t* err = nullptr;
        const ssize_t r = libvshadow_store_read_buffer_at_offset(m_store, out.data(), n, static_cast<off64_t>(pos), &err);
        if (r < 0) return Damaged(Why(err), ErrorCode::ReadFailed, pos);
        return static_cast<size_t>(r);
    }
    uint64_t Size() const override { return m_size; }
    std::string Label() const override { return m_label; }

private:
    // Keeps the volume and its stores alive for as long as `m_store` is used.
    std::shared_ptr<Stores> m_stores;
    libvshadow_store_t* m_store;
    uint64_t m_size;
    std::string m_label;
};

// A query that fails leaves its default: `created` and `size` stay 0, and `readable` becomes false
// unless the store reports in-volume data.
SnapshotInfo Describe(libvshadow_store_t* s, int number) {
    SnapshotInfo info;
    info.number = number;
    libvshadow_error_t* err = nullptr;
    if (libvshadow_store_get_creation_time(s, &info.created, &err) != 1) info.created = 0;
    Why(err);
    size64_t size = 0;
    if (libvshadow_store_get_volume_size(s, &size, &err) == 1) info.size = size;
    Why(err);
    info.readable = libvshadow_store_has_in_volume_data(s, &err) == 1;
    Why(err);
    return info;
}

}  // namespace

bool ShadowCopiesAvailable() { return true; }

Result<std::vector<SnapshotInfo>> ListSnapshots(const std::shared_ptr<ByteSource>& volume) {
    Stores stores;
    if (auto r = stores.Open(volume); !r) return r.error();
    std::vector<SnapshotInfo> out;
    // Snapshot numbers are the store index plus one; this Stores is freed on return, so only the
    // descriptions outlive it.
    for (size_t i = 0; i < stores.List().size(); ++i) out.push_back(Describe(stores.List()[i], static_cast<int>(i) + 1));
    return out;
}

Result<std::shared_ptr<ByteSource>> OpenSnapshot(const std::shared_ptr<ByteSource>& volume, int number) {
    // Shared, because the SnapshotSource returned must keep these stores open after this function
    // returns.
    auto stores = std::make_shared<Stores>();
    if (auto r = stores->Open(volume); !r) return r.error();
    // Numbers run from 1 to the store count; a volume with no catalog has no valid number.
    if (number < 1 || static_cast<size_t>(number) > stores->List().size())
        return Error::Make(ErrorCode::InvalidArgument, msg::kNoSuchSnapshot);
    libvshadow_store_t* s = stores->List()[static_cast<size_t>(number) - 1];
    const SnapshotInfo info = Describe(s, number);
    if (!info.readable) return Error::Make(ErrorCode::Unsupported, msg::kSnapshotElsewhere);
    // A size of 0 also results when the size query itself failed in Describe.
    if (info.size == 0) return Damaged("volume size");
    std::shared_ptr<ByteSource> src = std::make_shared<SnapshotSource>(stores, s, info.size, volume->Label());
    return src;
}

}  // namespace salvora

#else

namespace salvora {

bool ShadowCopiesAvailable() { return false; }

Result<std::vector<SnapshotInfo>> ListSnapshots(const std::shared_ptr<ByteSource>&) {
    // Without libvshadow a volume lists as having no snapshots rather than failing.
    return std::vector<SnapshotInfo>{};
}

Result<std::shared_ptr<ByteSource>> OpenSnapshot(const std::shared_ptr<ByteSource>&, int) {
    return Error::Make(ErrorCode::Unsupported, msg::kNoShadowCopies);
}

}  // namespace salvora

#endif
