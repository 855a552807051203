// SPDX-License-Identifier: GPL-3.0-or-later
#include "recovery_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/scan/scanner.h"
#include "fixtures.h"

namespace fs = std::filesystem;

namespace salvora::test {
namespace {

class Collect final : public ScanSink {
public:
    void OnFiles(std::vector<DeletedFileInfo>&& batch) override {
        for (auto& f : batch) files.push_back(std::move(f));
    }
    std::vector<DeletedFileInfo> files;
};

}  // namespace

bool ManifestRow::Has(const std::string& tag) const {
    std::istringstream in(kind);
    for (std::string t; std::getline(in, t, ',');)
        if (t == tag) return true;
    return false;
}

std::vector<ManifestRow> ReadManifest(const std::string& image) {
    std::vector<ManifestRow> rows;
    std::ifstream in(std::string(SALVORA_TEST_DATA_DIR) + "/" + image + ".manifest.tsv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
        if (f.size() < 7) continue;
        ManifestRow r;
        r.record = std::stoull(f[0]);
        r.name = f[1];
        r.folder = f[2];
        r.size = std::stoull(f[3]);
        r.sha256 = f[4];
        r.kind = f[6];
        rows.push_back(r);
    }
    return rows;
}

std::vector<DeletedFileInfo> ScanAll(const Volume& volume) {
    Collect sink;
    (void)ScanMFT(volume, sink);
    return std::move(sink.files);
}

const DeletedFileInfo* FindRecord(const std::vector<DeletedFileInfo>& files, uint64_t record) {
    for (const auto& f : files)
        if (f.RecordNumber == record) return &f;
    return nullptr;
}

std::string Sha256OfFile(const std::string& path) {
    // openssl uses the CPU's SHA instructions: six times faster than
    // sha256sum on the 4 GiB sparse file.
    static const bool haveOpenssl = !RunCommand("command -v openssl").empty();
    const std::string tool = haveOpenssl ? "openssl dgst -sha256 -r" : "sha256sum";
    return RunCommand(tool + " < " + ShellQuote(path)).substr(0, 64);
}

std::string Sha256(const std::vector<std::byte>& data) {
    TempDir dir;
    const std::string p = dir.File("blob");
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
    return Sha256OfFile(p);
}

std::vector<std::byte> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) out[i] = std::byte(static_cast<unsigned char>(raw[i]));
    return out;
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

MemoryVolume LoadMemoryVolume(const std::string& archive) {
    MemoryVolume mv;
    const std::string path = UnpackedImage(archive);
    if (path.empty()) return mv;
    mv.image = std::make_shared<MemorySource>(ReadFileBytes(path));
    auto prepared = PrepareVolume(mv.image, path);
    if (!prepared.ok()) return mv;
    mv.volume = std::move(prepared.volume);
    mv.files = ScanAll(*mv.volume);
    return mv;
}

}  // namespace salvora::test
