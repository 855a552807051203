// SPDX-License-Identifier: GPL-3.0-or-later
// VHD (fixed, dynamic, differencing) and VHDX virtual disks through libvhdi.
#include "core/io/image_format.h"

#ifdef SALVORA_HAVE_LIBVHDI
#include <libvhdi.h>

#include "core/io/image_library.h"

namespace salvora {
namespace {

// One table per format: both use the same libvhdi calls, and only the first field differs, so
// damage and parent-chain messages name VHD or VHDX as asked; no afterOpen or beforeOpen check
// runs.
template <ImageFormat F>
const image::LibraryApi<libvhdi_file_t, libvhdi_error_t> kApi{
    F,
    libvhdi_file_initialize,
    libvhdi_file_open,
    LIBVHDI_OPEN_READ,
    libvhdi_file_close,
    libvhdi_file_free,
    libvhdi_error_sprint,
    libvhdi_error_free,
    libvhdi_file_get_media_size,
    libvhdi_file_read_buffer_at_offset,
    libvhdi_file_get_utf8_parent_filename_size,
    libvhdi_file_get_utf8_parent_filename,
    libvhdi_file_set_parent_file,
    nullptr,
};

}  // namespace

// Any format other than Vhdx, including one that is neither, is opened as Vhd.
Result<OpenedImage> OpenVhdiImage(const std::string& path, ImageFormat format) {
    return format == ImageFormat::Vhdx ? image::OpenThrough(kApi<ImageFormat::Vhdx>, path)
                                       : image::OpenThrough(kApi<ImageFormat::Vhd>, path);
}

}  // namespace salvora

#else

namespace salvora {
// A build without libvhdi hands the path to OpenImageFile, which reports the missing format as
// Unsupported.
Result<OpenedImage> OpenVhdiImage(const std::string& path, ImageFormat format) { return OpenImageFile(path, format); }
}  // namespace salvora

#endif
