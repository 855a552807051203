// SPDX-License-Identifier: GPL-3.0-or-later
// EnCase images (E01 and its segments E02, E03, ...; Ex01) through libewf.
#include "core/io/image_format.h"

#ifdef SALVORA_HAVE_LIBEWF
#include <libewf.h>

#include "core/io/image_library.h"

namespace salvora {
namespace {

std::string Why(libewf_error_t*& e) { return image::TakeError(e, libewf_error_sprint, libewf_error_free); }

// The segments of the image `path` starts: libewf finds them by the EWF
// naming scheme (E01 .. E99, EAA .. ZZZ); a first segment not named so is
// read on its own.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> files;
    libewf_error_t* err = nullptr;
    char** names = nullptr;
    int count = 0;
    if (libewf_glob(path.c_str(), path.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, &err) == 1) {
        for (int i = 0; i < count; ++i) files.emplace_back(names[i]);
        libewf_glob_free(names, count, &err);
    }
    Why(err);
    if (files.empty()) files.push_back(path);
    return files;
}

}  // namespace

Result<OpenedImage> OpenEwfImage(const std::string& path) {
    OpenedImage out;
    out.files = Segments(path);
    std::vector<char*> names;
    for (auto& f : out.files) names.push_back(f.data());

    libewf_error_t* err = nullptr;
    libewf_handle_t* h = nullptr;
    if (libewf_handle_initialize(&h, &err) != 1) return image::Damaged(ImageFormat::Ewf, Why(err));
    if (libewf_handle_open(h, names.data(), static_cast<int>(names.size()), LIBEWF_OPEN_READ, &err) != 1) {
        const std::string why = Why(err);
        libewf_handle_free(&h, nullptr);
        return image::Damaged(ImageFormat::Ewf, why);
    }
    // A set whose last segment is missing opens, and the chunks it held
    // would read as zeros: its segments must end with the "done" section.
    const int corrupted = libewf_handle_segment_files_corrupted(h, &err);
    size64_t size = 0;
    if (corrupted != 0 || libewf_handle_get_media_size(h, &size, &err) != 1 || size == 0) {
        const std::string why = Why(err);
        libewf_handle_close(h, nullptr);
        libewf_handle_free(&h, nullptr);
        return image::Damaged(ImageFormat::Ewf, why);
    }
    out.disk = std::make_shared<image::LibraryImageSource>(
        ImageFormat::Ewf, size, path,
        [h](void* buf, size_t n, uint64_t off, std::string& why) -> int64_t {
            libewf_error_t* e = nullptr;
            const ssize_t r = libewf_handle_read_random(h, buf, n, static_cast<off64_t>(off), &e);
            if (r < 0) why = Why(e);
            return r;
        },
        [h]() mutable {
            libewf_handle_close(h, nullptr);
            libewf_handle_free(&h, nullptr);
        });
    return out;
}

}  // namespace salvora

#else

namespace salvora {
Result<OpenedImage> OpenEwfImage(const std::string& path) { return OpenImageFile(path, ImageFormat::Ewf); }
}  // namespace salvora

#endif
