// SPDX-License-Identifier: GPL-3.0-or-later
// A fuzz target's entry point run once on each input named on the command
// line (a file, or a folder of them), as libFuzzer runs its corpus. Linked
// with a target instead of libFuzzer, it lets the ordinary build and test run
// replay the seed corpora and the kept crashers with any compiler.
//   volume_replay tests/fuzz/corpus/volume_fuzz tests/data/crashers/volume-...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg = argv[i];
        if (fs::is_directory(arg)) {
            for (const auto& e : fs::directory_iterator(arg))
                if (e.is_regular_file()) inputs.push_back(e.path());
        } else if (fs::is_regular_file(arg)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "replay: %s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    // A replay that finds nothing to run has lost its corpus: say so.
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 2;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A buffer of exactly the input's size, as libFuzzer gives, so that
        // AddressSanitizer sees a read one past its end.
        std::vector<uint8_t> data(raw.begin(), raw.end());
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", p.string().c_str(), data.size());
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::fprintf(stderr, "replay: %zu inputs, all returned\n", inputs.size());
    return 0;
}
