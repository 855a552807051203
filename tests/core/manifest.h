// SPDX-License-Identifier: GPL-3.0-or-later
// The manifest of a fixture image, tests/data/NAME.manifest.tsv: one row per
// deleted file the fixture script wrote (make_fixtures.sh, fx_note), in the
// columns record, name, folder, size, sha256, resident, kind, short_name.
// Header-only: the Qt tests read it too.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace salvora::test {

struct ManifestRow {
    uint64_t record = 0;
    std::string name, folder;
    uint64_t size = 0;
    std::string sha256;
    bool resident = false;
    std::string kind;  // comma-separated tags: "nonresident,sparse,tsk_limit"
    std::string shortName;

    bool Has(const std::string& tag) const {
        std::istringstream in(kind);
        for (std::string t; std::getline(in, t, ',');)
            if (t == tag) return true;
        return false;
    }
};

// Rows of tests/data/IMAGE.manifest.tsv ("c4096"), in file order; none when
// the file is missing. Lines starting with '#' are comments.
inline std::vector<ManifestRow> ReadManifest(const std::string& image) {
    std::vector<ManifestRow> rows;
    std::ifstream in(std::string(SALVORA_TEST_DATA_DIR) + "/" + image + ".manifest.tsv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
        if (f.size() < 4) continue;
        f.resize(8);
        ManifestRow r;
        r.record = std::stoull(f[0]);
        r.name = f[1];
        r.folder = f[2];
        r.size = std::stoull(f[3]);
        r.sha256 = f[4];
        r.resident = f[5] == "1";
        r.kind = f[6];
        r.shortName = f[7];
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace salvora::test
