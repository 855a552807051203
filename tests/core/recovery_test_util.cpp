// SPDX-License-Identifier: GPL-3.0-or-later
#include "recovery_test_util.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ntfs/mft_record.h"
#include "core/recovery/extract.h"
#include "core/scan/scanner.h"
#include "fixtures.h"

namespace fs = std::filesystem;

namespace salvora::test {
// The return value of ScanMFT is ignored, so a failed or partial scan still yields whatever
// records the sink collected, which may be none.
std::vector<DeletedFileInfo> ScanAll(const Volume& volume) {
    CollectSink sink;
    (void)ScanMFT(volume, sink);
    return std::move(sink.files);
}

// The first record with a matching number is returned. The pointer stays valid only while files is
// alive and unchanged, and nullptr means no match.
const DeletedFileInfo* FindRecord(const std::vector<DeletedFileInfo>& files, uint64_t record) {
    for (const auto& f : files)
        if (f.RecordNumber == record) return &f;
    return nullptr;
}

#ifdef _WIN32
// SHA-256 (FIPS 180-4) in process, fed in pieces (recovered files reach
// gigabytes): the Windows build under Wine has no openssl or sha256sum.
class Sha256Hasher {
public:
    // Input is buffered into a 64-byte block, which is compressed each time it fills. m_bytes
    // counts every byte passed in, the padding from Final included.
    void Update(const uint8_t* p, size_t n) {
        m_bytes += n;
        while (n) {
            const size_t take = std::min(n, 64 - m_fill);
            std::memcpy(m_block + m_fill, p, take);
            m_fill += take, p += take, n -= take;
            if (m_fill == 64) Block(), m_fill = 0;
        }
    }
    // The bit length is taken before padding, because the Update calls below also increase
    // m_bytes. 0x80 and zero bytes are added until 56 bytes of the block are used, then the 64-bit
    // length goes in big-endian, completing the block. For 3 bytes: 0x80 at byte 3, zeros to 56,
    // length 24. If the 0x80 lands at 56 or later, the zeros run on into a second block. Final
    // changes the state, so it is meant to be called once.
    std::string Final() {
        const uint64_t bits = m_bytes * 8;
        const uint8_t one = 0x80, zero = 0;
        Update(&one, 1);
        while (m_fill != 56) Update(&zero, 1);
        for (int i = 7; i >= 0; --i) {
            const uint8_t b = static_cast<uint8_t>(bits >> (8 * i));
            Update(&b, 1);
        }
        std::string out;
        static const char* hex = "0123456789abcdef";
        for (uint32_t v : m_h)
            for (int i = 28; i >= 0; i -= 4) out += hex[(v >> i) & 0xF];
        return out;
    }

private:
    static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    void Block() {
        static constexpr std::array<uint32_t, 64> k = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        // The 64-byte block is read as 16 big-endian 32-bit words, then expanded to 64 words for
        // the 64 rounds.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(m_block[4 * i]) << 24 | uint32_t(m_block[4 * i + 1]) << 16 |
                   uint32_t(m_block[4 * i + 2]) << 8 | uint32_t(m_block[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4], f = m_h[5], g = m_h[6],
                 h = m_h[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        // The round results are added back into the running state, so each block builds on all the
        // blocks before it.
        m_h[0] += a, m_h[1] += b, m_h[2] += c, m_h[3] += d, m_h[4] += e, m_h[5] += f, m_h[6] += g, m_h[7] += h;
    }

    std::array<uint32_t, 8> m_h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t m_block[64] = {};
    size_t m_fill = 0;
    uint64_t m_bytes = 0;
};

std::string Sha256OfFile(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) return {};
    Sha256Hasher h;
    std::vector<char> buf(1 << 20);
    // The last read is short, which sets failbit, but gcount() still holds the bytes that were
    // read. The || makes sure that final partial chunk is hashed too.
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
        h.Update(reinterpret_cast<const uint8_t*>(buf.data()), static_cast<size_t>(in.gcount()));
    return h.Final();
}
#else
std::string Sha256OfFile(const std::string& path) {
    // openssl uses the CPU's SHA instructions: six times faster than
    // sha256sum on the 4 GiB sparse file.
    static const bool haveOpenssl = !RunCommand("command -v openssl").empty();
    const std::string tool = haveOpenssl ? "openssl dgst -sha256 -r" : "sha256sum";
    // Both tools print the hex digest first, so the first 64 characters are the hash. A failed
    // command leaves an empty string.
    return RunCommand(tool + " < " + ShellQuote(path)).substr(0, 64);
}
#endif

std::string Sha256(const std::vector<std::byte>& data) {
    TempDir dir;
    const std::string p = dir.File("blob");
    // The temporary ofstream is flushed and closed at the end of this statement, before the file
    // is hashed.
    std::ofstream(Utf8Path(p), std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
    return Sha256OfFile(p);
}

std::vector<std::byte> ReadFileBytes(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    // A file that cannot be opened gives an empty vector, with no error.
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) out[i] = std::byte(static_cast<unsigned char>(raw[i]));
    return out;
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    // Opening truncates, so content replaces anything already in the file.
    std::ofstream(Utf8Path(path), std::ios::binary) << content;
}

CliRun RunCli(const std::string& args) {
    TempDir tmp;
    CliRun r;
    // stderr goes to a temporary file so r.out holds stdout alone. stderr is read back once the
    // command has finished.
    r.out = RunCommand(std::string(SALVORA_CLI_PATH) + " " + args + " 2>" + ShellQuote(tmp.File("err")), &r.status);
    const auto err = ReadFileBytes(tmp.File("err"));
    r.err.assign(reinterpret_cast<const char*>(err.data()), err.size());
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) r.lines.push_back(l);
    return r;
}

MemoryVolume LoadMemoryVolume(const std::string& archive) {
    MemoryVolume mv;
    const std::string path = UnpackedImage(archive);
    if (path.empty()) return mv;
    // The volume reads through this shared MemorySource, so later edits to mv.image's bytes are
    // seen by scans of mv.volume. Both this function's early returns leave volume or files empty.
    mv.image = std::make_shared<MemorySource>(ReadFileBytes(path));
    auto prepared = PrepareVolume(mv.image, path);
    if (!prepared.ok()) return mv;
    mv.volume = std::move(prepared.volume);
    mv.files = ScanAll(*mv.volume);
    return mv;
}

// Writes length as a little-endian 32-bit value into the first unnamed resident $DATA attribute.
// It uses offset 16 of the attribute header, the resident value length in NTFS. For example,
// 0x1234 becomes bytes 34 12 00 00. The write goes straight into the in-memory image, then the
// volume is scanned again, so the returned record shows how the scanner reads the edited length.
DeletedFileInfo ClaimResidentLength(MemoryVolume& mv, const DeletedFileInfo& file, uint32_t length) {
    auto rec = ReadDeletedRecord(*mv.volume, file);
    if (!rec) return file;
    ntfs::AttributeIterator it(*rec);
    while (auto a = it.Next()) {
        if (a->type != ntfs::kAttrData || a->nonResident || !a->unnamed()) continue;
        // The byte offset is the record's position in the image, plus the attribute's offset in
        // the record, plus 16.
        std::byte* at = mv.image->data().data() + file.RecordOffset + a->offset + 16;
        for (int i = 0; i < 4; ++i) at[i] = std::byte((length >> (8 * i)) & 0xFF);
        break;
    }
    // If the record cannot be read, has no matching attribute, or is missing after the rescan, the
    // original file is returned.
    for (const auto& f : ScanAll(*mv.volume))
        if (f.RecordNumber == file.RecordNumber) return f;
    return file;
}

}  // namespace salvora::test
