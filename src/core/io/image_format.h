// SPDX-License-Identifier: GPL-3.0-or-later
// Disk image formats other than raw: told apart by their content, each read
// through the library made for it (libewf, libvhdi, libvmdk, libqcow),
// which a build may leave out. Split raw images are joined here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/common/bytes.h"
#include "core/common/result.h"
#include "core/io/byte_source.h"

namespace salvora {

enum class ImageFormat : uint8_t { Raw, Ewf, Vhd, Vhdx, Vmdk, Qcow, SplitRaw };

// The format whose signature `head` (the first bytes of a file, 512 or
// more) or `tail` (its last 512 bytes; a fixed VHD has only a footer) shows;
// Raw when none. A VMDK descriptor is text and is told by its first line.
ImageFormat DetectImageFormat(ByteSpan head, ByteSpan tail);

// The format's name for the user ("EnCase映像(E01)", "VHDX虚拟磁盘", ...).
const char* ImageFormatName(ImageFormat f);

// Whether this build reads the format (its library was found at build time).
bool ImageFormatAvailable(ImageFormat f);

// An image opened for reading: its disk's bytes, and every file they come
// from (segments, extent files, parents of a differencing image), which
// recovery must never write to.
struct OpenedImage {
    std::shared_ptr<ByteSource> disk;
    std::vector<std::string> files;
};

// Opens the image at `path` as `format` (not Raw or SplitRaw). A format
// this build lacks is Unsupported, a damaged or incomplete image OpenFailed;
// both with a message for the user.
Result<OpenedImage> OpenImageFile(const std::string& path, ImageFormat format);

// The adapters, one per library (image_*.cpp).
Result<OpenedImage> OpenEwfImage(const std::string& path);
Result<OpenedImage> OpenVhdiImage(const std::string& path, ImageFormat format);  // Vhd or Vhdx
Result<OpenedImage> OpenVmdkImage(const std::string& path);
Result<OpenedImage> OpenQcowImage(const std::string& path);

// Several sources read one after another as one: the segments of a split
// raw image. Every segment but the last must know its size.
class ConcatSource final : public ByteSource {
public:
    explicit ConcatSource(std::vector<std::shared_ptr<ByteSource>> parts);
    Result<size_t> ReadAt(uint64_t pos, std::span<std::byte> out) override;
    uint64_t Size() const override { return m_size; }
    uint32_t SectorSize() const override;
    std::string Label() const override;

private:
    std::vector<std::shared_ptr<ByteSource>> m_parts;
    std::vector<uint64_t> m_starts;  // where each part begins
    uint64_t m_size = 0;
};

// Names of a split raw image's segments when `path` is its first
// ("disk.001", or "disk.000" where counting starts at 0) and a second one
// exists: every following number up to the first missing one. Empty when
// `path` is not named so or has no second segment.
std::vector<std::string> SplitRawSegments(const std::string& path, bool (*exists)(const std::string&));

namespace image {
// The file a differencing image names as its parent (or a descriptor as an
// extent), looked for beside `child`: the name as stored may be a path on
// the machine that made it (a Windows path for VHD), so only its last part
// counts. Empty when no usable name is left.
std::string ParentBeside(const std::string& child, const std::string& storedName);
}  // namespace image

// Texts the user sees.
namespace msg {
// "%s" is the format's name, then the library's.
inline constexpr const char* kFormatNotBuilt = "此版本构建时未包含%s，无法读取%s";
inline constexpr const char* kImageDamaged = "已损坏或不完整，无法读取";
inline constexpr const char* kImageEncrypted = "已加密，无法读取";
// After the format's name; the reason follows in brackets.
inline constexpr const char* kImageUnsafe = "的结构异常，无法安全读取";
inline constexpr const char* kParentMissing = "找不到差异映像的父映像";
inline constexpr const char* kParentChainTooLong = "差异映像的父映像层数太多";
}  // namespace msg

}  // namespace salvora
