// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recovery/file_names.h"

#include "core/platform/target.h"
#include "core/recovery/messages.h"

namespace salvora {
namespace {

#ifdef _WIN32
constexpr std::string_view kRefused = "?/\\<>:\"|*";
#else
constexpr std::string_view kRefused = "?/\\";
#endif

size_t LastSeparator(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.rfind('/');
#endif
}

// Cuts `s` to at most `max` bytes without splitting a UTF-8 sequence.
std::string CutUtf8(std::string s, size_t max) {
    if (s.size() <= max) return s;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
    return s;
}

// Shortens the stem of `name` so that stem + suffix + extension fits.
std::string FitName(const std::string& name, const std::string& suffix) {
    const size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (ext.size() + suffix.size() >= kMaxNameBytes) ext = CutUtf8(ext, kMaxNameBytes / 2);
    stem = CutUtf8(stem, kMaxNameBytes - suffix.size() - ext.size());
    return stem + suffix + ext;
}

// Bytes of an invisible character at name[i] that a name must not keep, or
// 0: C1 controls (U+0080..U+009F) act on terminals, and the bidirectional
// marks, embeddings, overrides and isolates (U+061C, U+200E/F,
// U+202A..U+202E, U+2066..U+2069) reorder what is shown, so that
// "gpj.exe" with U+202E in front reads as "exe.jpg".
size_t InvisibleControl(std::string_view name, size_t i) {
    auto at = [&](size_t k) { return i + k < name.size() ? static_cast<unsigned char>(name[i + k]) : 0u; };
    const unsigned lead = at(0);
    if (lead == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) return 2;
    if (lead == 0xD8 && at(1) == 0x9C) return 2;  // U+061C
    if (lead == 0xE2 && at(1) == 0x80 && (at(2) == 0x8E || at(2) == 0x8F || (at(2) >= 0xAA && at(2) <= 0xAE)))
        return 3;
    if (lead == 0xE2 && at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9) return 3;
    return 0;
}

}  // namespace

std::string CleanFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || kRefused.find(c) != std::string_view::npos) continue;
        if (const size_t n = InvisibleControl(name, i)) {
            i += n - 1;
            continue;
        }
        out += c;
    }
    if (out.empty() || out == "." || out == "..") return msg::kDefaultFileName;
    if (out.size() > kMaxNameBytes) out = FitName(out, "");
    return out;
}

std::string UniqueNameCandidate(const std::string& path, int n) {
    if (n <= 1) return path;
    const size_t sep = LastSeparator(path);
    const std::string folder = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    const std::string suffix = " (" + std::to_string(n) + ")";
    const size_t dot = name.rfind('.');
    std::string candidate = dot == std::string::npos ? name + suffix
                                                     : name.substr(0, dot) + suffix + name.substr(dot);
    if (candidate.size() > kMaxNameBytes) candidate = FitName(name, suffix);
    return folder + candidate;
}

std::optional<std::string> MakeUniqueName(const std::string& path) {
    for (int n = 1; n <= kMaxUniqueNumber; ++n) {
        std::string c = UniqueNameCandidate(path, n);
        if (!platform::PathExists(c)) return c;
    }
    return std::nullopt;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
#ifdef _WIN32
    if (last == '\\' || last == '/') return folder + name;
    return folder + "\\" + name;
#else
    if (last == '/') return folder + name;
    return folder + "/" + name;
#endif
}

}  // namespace salvora
