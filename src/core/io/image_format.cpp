// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/io/image_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/common/checked.h"

namespace salvora {
namespace {

bool StartsWith(ByteSpan s, size_t at, const char* magic, size_t n) {
    return s.size() >= at + n && std::memcmp(s.data() + at, magic, n) == 0;
}

// Segment numbers of a split raw image: three digits at least ("disk.001");
// more segments than this would be a 1 TiB image cut into 1 MiB pieces.
constexpr unsigned kMaxSplitSegments = 1u << 20;

}  // namespace

ImageFormat DetectImageFormat(ByteSpan head, ByteSpan tail) {
    // Signatures, each at offset 0 of the file unless said:
    //   EWF1 (E01):   45 56 46 09 0D 0A FF 00   "EVF\t\r\n\xff\0"
    //   EWF2 (Ex01):  45 56 46 32 0D 0A 81 00   "EVF2\r\n\x81\0"
    //   VHDX:         "vhdxfile"
    //   VHD dynamic and differencing: the footer's copy, "conectix";
    //   VHD fixed:    the footer only, "conectix" in the last 512 bytes
    //                 (at its offset 1 in the 511-byte footers of old tools)
    //   VMDK sparse:  "KDMV"; ESX sparse "COWD"; descriptor: a text file
    //                 whose first line is "# Disk DescriptorFile"
    //   QCOW:         "QFI" FB
    if (StartsWith(head, 0, "EVF\x09\x0D\x0A\xFF\x00", 8) || StartsWith(head, 0, "EVF2\x0D\x0A\x81\x00", 8))
        return ImageFormat::Ewf;
    if (StartsWith(head, 0, "vhdxfile", 8)) return ImageFormat::Vhdx;
    if (StartsWith(head, 0, "conectix", 8)) return ImageFormat::Vhd;
    if (StartsWith(head, 0, "KDMV", 4) || StartsWith(head, 0, "COWD", 4) ||
        StartsWith(head, 0, "# Disk DescriptorFile", 21))
        return ImageFormat::Vmdk;
    if (StartsWith(head, 0, "QFI\xFB", 4)) return ImageFormat::Qcow;
    if (tail.size() >= 512 && (StartsWith(tail, 0, "conectix", 8) || StartsWith(tail, 1, "conectix", 8)))
        return ImageFormat::Vhd;
    return ImageFormat::Raw;
}

const char* ImageFormatName(ImageFormat f) {
    switch (f) {
    case ImageFormat::Raw: return "原始映像";
    case ImageFormat::Ewf: return "EnCase映像(E01)";
    case ImageFormat::Vhd: return "VHD虚拟磁盘";
    case ImageFormat::Vhdx: return "VHDX虚拟磁盘";
    case ImageFormat::Vmdk: return "VMDK虚拟磁盘";
    case ImageFormat::Qcow: return "QCOW2虚拟磁盘";
    case ImageFormat::SplitRaw: return "分段原始映像";
    }
    return "";
}

namespace {

const char* LibraryOf(ImageFormat f) {
    switch (f) {
    case ImageFormat::Ewf: return "libewf";
    case ImageFormat::Vhd:
    case ImageFormat::Vhdx: return "libvhdi";
    case ImageFormat::Vmdk: return "libvmdk";
    case ImageFormat::Qcow: return "libqcow";
    default: return "";
    }
}

}  // namespace

bool ImageFormatAvailable(ImageFormat f) {
    switch (f) {
    case ImageFormat::Raw:
    case ImageFormat::SplitRaw: return true;
#ifdef SALVORA_HAVE_LIBEWF
    case ImageFormat::Ewf: return true;
#endif
#ifdef SALVORA_HAVE_LIBVHDI
    case ImageFormat::Vhd:
    case ImageFormat::Vhdx: return true;
#endif
#ifdef SALVORA_HAVE_LIBVMDK
    case ImageFormat::Vmdk: return true;
#endif
#ifdef SALVORA_HAVE_LIBQCOW
    case ImageFormat::Qcow: return true;
#endif
    default: return false;
    }
}

Result<OpenedImage> OpenImageFile(const std::string& path, ImageFormat format) {
    if (!ImageFormatAvailable(format) || format == ImageFormat::Raw || format == ImageFormat::SplitRaw) {
        char text[256];
        std::snprintf(text, sizeof text, msg::kFormatNotBuilt, LibraryOf(format), ImageFormatName(format));
        return Error::Make(ErrorCode::Unsupported, text);
    }
    switch (format) {
    case ImageFormat::Ewf: return OpenEwfImage(path);
    case ImageFormat::Vhd:
    case ImageFormat::Vhdx: return OpenVhdiImage(path, format);
    case ImageFormat::Vmdk: return OpenVmdkImage(path);
    case ImageFormat::Qcow: return OpenQcowImage(path);
    default: return Error::Make(ErrorCode::Unsupported, ImageFormatName(format));
    }
}

ConcatSource::ConcatSource(std::vector<std::shared_ptr<ByteSource>> parts) : m_parts(std::move(parts)) {
    for (const auto& p : m_parts) {
        m_starts.push_back(m_size);
        m_size = CheckedAdd(m_size, p->Size()).value_or(UINT64_MAX);
    }
}

uint32_t ConcatSource::SectorSize() const { return m_parts.empty() ? 0 : m_parts.front()->SectorSize(); }

std::string ConcatSource::Label() const { return m_parts.empty() ? std::string() : m_parts.front()->Label(); }

Result<size_t> ConcatSource::ReadAt(uint64_t pos, std::span<std::byte> out) {
    size_t done = 0;
    while (done < out.size() && pos + done < m_size) {
        const uint64_t at = pos + done;
        // The last part starting at or before `at`.
        const size_t i = static_cast<size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), at) - m_starts.begin()) - 1;
        const uint64_t inPart = at - m_starts[i];
        const uint64_t left = m_parts[i]->Size() - inPart;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(out.size() - done, left));
        auto r = m_parts[i]->ReadAt(inPart, out.subspan(done, want));
        if (!r) {
            Error e = r.error();
            e.offset = at;
            return e;
        }
        // A segment shorter now than when it was opened: the image ends there.
        if (*r == 0) break;
        done += *r;
    }
    return done;
}

namespace image {

std::string ParentBeside(const std::string& child, const std::string& storedName) {
    // Both separators: a name written on Windows reaches us with '\\'.
    const auto cut = storedName.find_last_of("/\\");
    const std::string base = cut == std::string::npos ? storedName : storedName.substr(cut + 1);
    if (base.empty() || base == "." || base == "..") return {};
    const auto slash = child.find_last_of("/\\");
    return slash == std::string::npos ? base : child.substr(0, slash + 1) + base;
}

}  // namespace image

std::vector<std::string> SplitRawSegments(const std::string& path, bool (*exists)(const std::string&)) {
    std::vector<std::string> out;
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return out;
    const std::string digits = path.substr(dot + 1);
    if (digits.size() < 3 || digits.find_first_not_of("0123456789") != std::string::npos) return out;
    const unsigned first = static_cast<unsigned>(std::stoul(digits));
    if (first > 1) return out;
    const std::string stem = path.substr(0, dot + 1);
    for (unsigned n = first; n - first < kMaxSplitSegments; ++n) {
        std::string num = std::to_string(n);
        if (num.size() < digits.size()) num.insert(0, digits.size() - num.size(), '0');
        const std::string name = stem + num;
        if (n != first && !exists(name)) break;
        out.push_back(name);
    }
    if (out.size() < 2) out.clear();
    return out;
}

}  // namespace salvora
