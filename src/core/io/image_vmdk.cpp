// SPDX-License-Identifier: GPL-3.0-or-later
// VMware virtual disks through libvmdk: monolithic or split, sparse or flat,
// a descriptor file with its extent files beside it, and differencing disks.
#include "core/io/image_format.h"

#ifdef SALVORA_HAVE_LIBVMDK
#include <libvmdk.h>

#include "core/io/image_library.h"

namespace salvora {
namespace {

// The name of extent `i` as the descriptor gives it; empty when none.
std::string ExtentName(libvmdk_handle_t* h, int i, libvmdk_error_t*& err) {
    libvmdk_extent_descriptor_t* d = nullptr;
    if (libvmdk_handle_get_extent_descriptor(h, i, &d, &err) != 1) return {};
    size_t n = 0;
    std::string name;
    if (libvmdk_extent_descriptor_get_utf8_filename_size(d, &n, &err) == 1 && n > 1 && n <= 32768) {
        name.resize(n);
        if (libvmdk_extent_descriptor_get_utf8_filename(d, reinterpret_cast<uint8_t*>(name.data()), n, &err) != 1)
            name.clear();
        name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    }
    libvmdk_extent_descriptor_free(&d, nullptr);
    return name;
}

// Opens the extent files the descriptor names (beside the descriptor) and
// adds them to the image's files. An extent named with a folder is refused
// before the library sees it: libvmdk (20200926) overruns a heap buffer
// joining such a name to the descriptor's folder (found by fuzzing).
Result<void> OpenExtents(libvmdk_handle_t* h, const std::string& path, std::vector<std::string>& files) {
    libvmdk_error_t* err = nullptr;
    auto why = [&err] { return image::TakeError(err, libvmdk_error_sprint, libvmdk_error_free); };
    int count = 0;
    if (libvmdk_handle_get_number_of_extents(h, &count, &err) != 1) return image::Damaged(ImageFormat::Vmdk, why());
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name = ExtentName(h, i, err);
        why();
        if (name.find_first_of("/\\") != std::string::npos)
            return image::Damaged(ImageFormat::Vmdk, "extent " + name);
        names.push_back(std::move(name));
    }
    if (libvmdk_handle_open_extent_data_files(h, &err) != 1) return image::Damaged(ImageFormat::Vmdk, why());
    for (const auto& name : names) {
        const std::string file = image::ParentBeside(path, name);
        if (!file.empty() && file != path) files.push_back(file);
    }
    return {};
}

const image::LibraryApi<libvmdk_handle_t, libvmdk_error_t> kApi{
    ImageFormat::Vmdk,
    libvmdk_handle_initialize,
    libvmdk_handle_open,
    LIBVMDK_OPEN_READ,
    libvmdk_handle_close,
    libvmdk_handle_free,
    libvmdk_error_sprint,
    libvmdk_error_free,
    libvmdk_handle_get_media_size,
    libvmdk_handle_read_buffer_at_offset,
    libvmdk_handle_get_utf8_parent_filename_size,
    libvmdk_handle_get_utf8_parent_filename,
    libvmdk_handle_set_parent_handle,
    OpenExtents,
};

}  // namespace

Result<OpenedImage> OpenVmdkImage(const std::string& path) { return image::OpenThrough(kApi, path); }

}  // namespace salvora

#else

namespace salvora {
Result<OpenedImage> OpenVmdkImage(const std::string& path) { return OpenImageFile(path, ImageFormat::Vmdk); }
}  // namespace salvora

#endif
