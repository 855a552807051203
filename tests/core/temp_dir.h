// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#ifdef _WIN32
#include <random>
#endif
#include <string>
#include <string_view>

namespace salvora::test {

// A path from UTF-8 text. A plain narrow string means the ANSI code page to
// std::filesystem on Windows, which cannot hold every name.
inline std::filesystem::path Utf8Path(std::string_view s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

inline std::string Utf8Text(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

class TempDir {
public:
    TempDir() {
#ifdef _WIN32
        // No mkdtemp: a random name, taken only if create_directory made it.
        std::random_device rd;
        for (int i = 0; i < 100 && m_path.empty(); ++i) {
            auto p = std::filesystem::temp_directory_path() / ("salvora-test-" + std::to_string(rd()));
            std::error_code ec;
            if (std::filesystem::create_directory(p, ec)) m_path = p;
        }
#else
        std::string tmpl = (std::filesystem::temp_directory_path() / "salvora-test-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) m_path = tmpl;
#endif
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string File(std::string_view name) const { return Utf8Text(m_path / Utf8Path(name)); }

    // Writes `bytes` to the file `name` in the folder and returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::string p = File(name);
        std::ofstream(Utf8Path(p), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    std::filesystem::path m_path;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace salvora::test
