// SPDX-License-Identifier: GPL-3.0-or-later
// QCOW and QCOW2 virtual disks (with a backing file) through libqcow.
#include "core/io/image_format.h"

#ifdef SALVORA_HAVE_LIBQCOW
#include <libqcow.h>

#include "core/io/image_library.h"

namespace salvora {
namespace {

// An encrypted image would need its key; its bytes as stored are noise.
Result<void> RefuseEncrypted(libqcow_file_t* f, const std::string&, std::vector<std::string>&) {
    uint32_t method = LIBQCOW_ENCRYPTION_METHOD_NONE;
    libqcow_error_t* err = nullptr;
    if (libqcow_file_get_encryption_method(f, &method, &err) != 1) {
        libqcow_error_free(&err);
        return {};
    }
    if (method != LIBQCOW_ENCRYPTION_METHOD_NONE)
        return Error::Make(ErrorCode::Unsupported, std::string(ImageFormatName(ImageFormat::Qcow)) + msg::kImageEncrypted);
    return {};
}

const image::LibraryApi<libqcow_file_t, libqcow_error_t> kApi{
    ImageFormat::Qcow,
    libqcow_file_initialize,
    libqcow_file_open,
    LIBQCOW_OPEN_READ,
    libqcow_file_close,
    libqcow_file_free,
    libqcow_error_sprint,
    libqcow_error_free,
    libqcow_file_get_media_size,
    libqcow_file_read_buffer_at_offset,
    libqcow_file_get_utf8_backing_filename_size,
    libqcow_file_get_utf8_backing_filename,
    libqcow_file_set_parent_file,
    RefuseEncrypted,
};

}  // namespace

Result<OpenedImage> OpenQcowImage(const std::string& path) { return image::OpenThrough(kApi, path); }

}  // namespace salvora

#else

namespace salvora {
Result<OpenedImage> OpenQcowImage(const std::string& path) { return OpenImageFile(path, ImageFormat::Qcow); }
}  // namespace salvora

#endif
