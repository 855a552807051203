// SPDX-License-Identifier: GPL-3.0-or-later
// ExtractFile over a record that a hostile volume could hold: the c512
// fixture image (in memory) with one deleted file's record replaced by the
// input, and the scan's notes about it taken from the input's head. Every
// path must end in a result, within the memory sink's bound.
//   SALVORA_FUZZ_IMAGE=build/fixtures/c512.img ./extract_fuzz corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "core/recovery/extract.h"

namespace {

constexpr uint64_t kRecord = 76;  // c512: small.bin, a non-resident file

struct Base {
    std::vector<std::byte> image;
    std::shared_ptr<salvora::MemorySource> source;  // the image, one record changed per run
    std::unique_ptr<salvora::Volume> volume;
    uint64_t recordOffset = 0;
};

const Base* LoadBase() {
    static const Base* base = [] {
        auto* b = new Base;
        const char* path = std::getenv("SALVORA_FUZZ_IMAGE");
        if (!path) return b;
        std::ifstream in(path, std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        b->image.resize(raw.size());
        std::memcpy(b->image.data(), raw.data(), raw.size());
        b->source = std::make_shared<salvora::MemorySource>(b->image);
        auto p = salvora::PrepareVolume(b->source, path);
        if (!p.ok()) return b;
        b->recordOffset = p.volume->RecordPosition(kRecord).value_or(0);
        b->volume = std::move(p.volume);
        return b;
    }();
    return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace salvora;
    const Base* base = LoadBase();
    if (!base->volume) std::abort();  // set SALVORA_FUZZ_IMAGE to an unpacked c512.img
    // Head: 8 bytes size, 2 data offset, 2 sequence, 1 resident flag.
    if (size < 13) return 0;
    DeletedFileInfo f;
    std::memcpy(&f.Size, data, 8);
    f.Size &= (1u << 26) - 1;  // the memory sink's bound decides the rest
    uint16_t dataOffset, sequence;
    std::memcpy(&dataOffset, data + 8, 2);
    std::memcpy(&sequence, data + 10, 2);
    f.DataOffset = dataOffset;
    f.Sequence = sequence;
    f.Resident = data[12] & 1;
    f.HasData = true;
    f.RecordNumber = kRecord;
    f.RecordOffset = base->recordOffset;
    data += 13;
    size -= 13;

    // The record replaced (zeros after the input), put back afterwards.
    std::byte* rec = base->source->data().data() + f.RecordOffset;
    const size_t rs = base->volume->recordSize;
    std::memset(rec, 0, rs);
    std::memcpy(rec, data, std::min(size, rs));

    MemorySink sink(64u << 20);
    const ExtractOutcome r = ExtractFile(*base->volume, f, sink);
    std::memcpy(rec, base->image.data() + f.RecordOffset, rs);
    if (r.ok && sink.Data().size() != f.Size) std::abort();
    if (sink.Data().size() > (64u << 20)) std::abort();
    return 0;
}
