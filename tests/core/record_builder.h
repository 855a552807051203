// SPDX-License-Identifier: GPL-3.0-or-later
// Builds MFT records byte by byte for the corner cases no real volume shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace salvora::test {

class RecordBuilder {
public:
    explicit RecordBuilder(uint32_t size = 1024, uint16_t flags = 0, uint16_t sequence = 3);

    RecordBuilder& StandardInfo(uint64_t ctime, uint64_t mtime, uint64_t chtime, uint64_t atime);
    RecordBuilder& FileName(const std::u16string& name, uint8_t nameSpace, uint64_t parentRef = 5,
                            uint64_t time = 0);
    RecordBuilder& ResidentData(const std::vector<uint8_t>& content, const std::u16string& streamName = u"");
    RecordBuilder& NonResidentData(const std::vector<uint8_t>& runList, uint64_t dataSize,
                                   uint64_t allocSize, uint64_t initSize, uint16_t attrFlags = 0,
                                   const std::u16string& streamName = u"", uint8_t compressionUnit = 0);
    RecordBuilder& Raw(uint32_t type, const std::vector<uint8_t>& body);  // arbitrary attribute
    RecordBuilder& BaseRecord(uint64_t ref);

    // Finished record, with the end marker, the used size and the update
    // sequence applied (as it lies on disk). `breakSector` >= 0 corrupts the
    // check bytes of that sector.
    std::vector<std::byte> Build(int breakSector = -1) const;

    uint32_t LastAttributeOffset() const { return m_lastAttr; }

private:
    uint32_t Append(uint32_t type, std::vector<uint8_t> attr);
    std::vector<uint8_t> m_rec;
    uint32_t m_pos;
    uint32_t m_lastAttr = 0;
    uint32_t m_size;
};

}  // namespace salvora::test
