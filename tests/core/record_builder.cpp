// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_builder.h"

#include <cstring>

namespace salvora::test {
namespace {

// Writes x little-endian into width bytes starting at off, growing v first when it is too short;
// bytes of x above width are dropped. For example, Put(v, 4, 0x1234, 2) sets v[4] = 0x34 and v[5]
// = 0x12.
void Put(std::vector<uint8_t>& v, size_t off, uint64_t x, int width) {
    if (v.size() < off + width) v.resize(off + width);
    for (int i = 0; i < width; ++i) v[off + i] = static_cast<uint8_t>(x >> (8 * i));
}

// Writes each UTF-16 code unit as two little-endian bytes from off on. No length and no terminator
// are written, so callers store the length themselves.
void PutName(std::vector<uint8_t>& v, size_t off, const std::u16string& s) {
    for (size_t i = 0; i < s.size(); ++i) Put(v, off + 2 * i, s[i], 2);
}

// Rounds n up to the next multiple of 8: 0 gives 0, 1 gives 8, 8 gives 8 and 9 gives 16.
size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

}  // namespace

// Starts from a zero-filled record of size bytes. The update sequence array at offset 48 holds one
// slot for the sequence number plus one per 512-byte stride, so for 1024 bytes there are 2
// strides, a count of 3, slots at 48..53, and the first attribute goes at Align8(54) = 56.
RecordBuilder::RecordBuilder(uint32_t size, uint16_t flags, uint16_t sequence)
    : m_rec(size, 0), m_size(size) {
    std::memcpy(m_rec.data(), "FILE", 4);
    // A size that is not a multiple of 512 loses its remainder here, so the last partial stride
    // gets no update sequence slot.
    const uint16_t strides = static_cast<uint16_t>(size / 512);
    Put(m_rec, 4, 48, 2);                 // USA offset
    Put(m_rec, 6, strides + 1u, 2);       // USA count
    Put(m_rec, 16, sequence, 2);
    Put(m_rec, 18, 1, 2);
    // m_pos is always where the next attribute goes; the same value is stored at offset 20 as the
    // first attribute's offset.
    m_pos = static_cast<uint32_t>(Align8(48 + 2 * (strides + 1)));
    Put(m_rec, 20, m_pos, 2);
    Put(m_rec, 22, flags, 2);
    Put(m_rec, 28, size, 4);
}

// Pads attr to a multiple of 8, then overwrites its first 8 bytes with the type and the padded
// length before copying it in at m_pos. The copy into m_rec does not grow the record, so callers
// must keep all attributes inside the size given to the constructor.
uint32_t RecordBuilder::Append(uint32_t type, std::vector<uint8_t> attr) {
    attr.resize(Align8(attr.size()));
    Put(attr, 0, type, 4);
    Put(attr, 4, attr.size(), 4);
    const uint32_t at = m_pos;
    std::memcpy(m_rec.data() + at, attr.data(), attr.size());
    m_pos += static_cast<uint32_t>(attr.size());
    // Kept so LastAttributeOffset lets a test find and edit the attribute just added.
    m_lastAttr = at;
    return at;
}

RecordBuilder& RecordBuilder::BaseRecord(uint64_t ref) {
    // The 8-byte base record reference lives at offset 32 of the header.
    Put(m_rec, 32, ref, 8);
    return *this;
}

RecordBuilder& RecordBuilder::StandardInfo(uint64_t c, uint64_t m, uint64_t ch, uint64_t a) {
    // A resident attribute with a 24-byte header and a 72-byte value: the value length goes at 16,
    // the value offset 24 at 20, and the four times at value offsets 0, 8, 16 and 24. At 96 bytes
    // it needs no padding.
    std::vector<uint8_t> at(24 + 72, 0);
    Put(at, 16, 72, 4);
    Put(at, 20, 24, 2);
    Put(at, 24, c, 8);
    Put(at, 32, m, 8);
    Put(at, 40, ch, 8);
    Put(at, 48, a, 8);
    Append(0x10, at);
    return *this;
}

RecordBuilder& RecordBuilder::FileName(const std::u16string& name, uint8_t ns, uint64_t parentRef,
                                       uint64_t time) {
    // The value is 66 fixed bytes plus two per code unit; "a.txt" gives 66 + 10 = 76, an attribute
    // of 100 bytes, padded to 104 by Append.
    const size_t valueLen = 66 + 2 * name.size();
    std::vector<uint8_t> at(24 + valueLen, 0);
    Put(at, 16, valueLen, 4);
    Put(at, 20, 24, 2);
    Put(at, 24 + 0, parentRef, 8);
    // The four times are time, time + 1, time + 2 and time + 3, so each one is distinct.
    for (int i = 0; i < 4; ++i) Put(at, 24 + 8 + 8 * i, time + i, 8);
    // The name length is one byte, so a name longer than 255 code units stores only the low byte
    // of its length.
    Put(at, 24 + 64, name.size(), 1);
    Put(at, 24 + 65, ns, 1);
    PutName(at, 24 + 66, name);
    Append(0x30, at);
    return *this;
}

RecordBuilder& RecordBuilder::ResidentData(const std::vector<uint8_t>& content,
                                           const std::u16string& streamName) {
    const size_t nameOff = 24;
    // The value starts after the stream name, on an 8-byte boundary: u"ads" ends at 24 + 6 = 30,
    // so the value goes at 32; an unnamed stream puts the value at 24.
    const size_t valueOff = Align8(nameOff + 2 * streamName.size());
    std::vector<uint8_t> at(valueOff + content.size(), 0);
    Put(at, 9, streamName.size(), 1);
    Put(at, 10, nameOff, 2);
    PutName(at, nameOff, streamName);
    Put(at, 16, content.size(), 4);
    Put(at, 20, valueOff, 2);
    // Skipped for empty content, which leaves a zero-length value.
    if (!content.empty()) std::memcpy(at.data() + valueOff, content.data(), content.size());
    Append(0x80, at);
    return *this;
}

RecordBuilder& RecordBuilder::NonResidentData(const std::vector<uint8_t>& runList, uint64_t dataSize,
                                              uint64_t allocSize, uint64_t initSize, uint16_t flags,
                                              const std::u16string& streamName, uint8_t cu) {
    // Non-resident layout: the name starts at 64 and the run list follows it on an 8-byte
    // boundary. Allocated, data and initialized sizes go at 40, 48 and 56, the compression unit at
    // 34, and the starting and ending VCNs at 16 and 24 stay zero.
    const size_t nameOff = 64;
    const size_t runOff = Align8(nameOff + 2 * streamName.size());
    // One byte more than the runs, left zero, ends the run list, so callers pass the runs without
    // a terminator.
    std::vector<uint8_t> at(runOff + runList.size() + 1, 0);
    Put(at, 8, 1, 1);
    Put(at, 9, streamName.size(), 1);
    Put(at, 10, nameOff, 2);
    Put(at, 12, flags, 2);
    Put(at, 32, runOff, 2);
    Put(at, 34, cu, 1);
    Put(at, 40, allocSize, 8);
    Put(at, 48, dataSize, 8);
    Put(at, 56, initSize, 8);
    PutName(at, nameOff, streamName);
    std::memcpy(at.data() + runOff, runList.data(), runList.size());
    Append(0x80, at);
    return *this;
}

RecordBuilder& RecordBuilder::Raw(uint32_t type, const std::vector<uint8_t>& body) {
    // Body bytes are used exactly as given, and only the type is overwritten. The length at offset
    // 4 is whatever the body holds (zero when the body is under 8 bytes), while m_pos still
    // advances by the padded body size, so a test can build attributes whose declared length
    // disagrees with where the next one starts.
    std::vector<uint8_t> at(body);
    if (at.size() < 8) at.resize(8);
    std::vector<uint8_t> keep(at);
    const uint32_t pos = m_pos;
    std::memcpy(m_rec.data() + pos, keep.data(), keep.size());
    Put(m_rec, pos, type, 4);
    m_pos += static_cast<uint32_t>(Align8(keep.size()));
    m_lastAttr = pos;
    return *this;
}

std::vector<std::byte> RecordBuilder::Build(int breakSector) const {
    // Works on a copy, so one builder can be built several times with different breakSector
    // values.
    std::vector<uint8_t> r(m_rec);
    // The end marker goes right after the last attribute; Put grows the copy if that lands past
    // the record size.
    Put(r, m_pos, 0xFFFFFFFFu, 4);
    // The used size counts the attributes plus 8 bytes for the end marker.
    Put(r, 24, m_pos + 8, 4);
    // Apply the update sequence as a writer would: save each stride's last
    // two bytes in the array and put the sequence number there.
    const uint16_t usn = 0x0102;
    const size_t strides = m_size / 512;
    Put(r, 48, usn, 2);
    // Stride i (from 1) ends at i * 512 - 2. For 1024 bytes that means bytes 510..511 and
    // 1022..1023, which are saved into slots 50 and 52 and then replaced by the sequence number.
    // 0xBEEF goes there instead when i - 1 equals breakSector, so breakSector counts sectors from
    // 0, and -1 or any out-of-range value breaks none.
    for (size_t i = 1; i <= strides; ++i) {
        const size_t tail = i * 512 - 2;
        r[48 + 2 * i] = r[tail];
        r[48 + 2 * i + 1] = r[tail + 1];
        Put(r, tail, static_cast<int>(i) - 1 == breakSector ? 0xBEEF : usn, 2);
    }
    std::vector<std::byte> out(r.size());
    std::memcpy(out.data(), r.data(), r.size());
    return out;
}

}  // namespace salvora::test
