// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/name_keys.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <thread>

#ifdef SALVORA_HAVE_ICU
#include <unicode/ucol.h>
#endif

namespace salvora::ui {

namespace {

#ifdef SALVORA_HAVE_ICU
// A collator set as QCollator sets its own (default strength, case
// sensitive, no numeric mode, punctuation significant, normalization on).
UCollator* OpenCollator(const QByteArray& name) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(name.constData(), &status);
    if (U_FAILURE(status)) {
        if (c) ucol_close(c);
        return nullptr;
    }
    ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(c, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        ucol_close(c);
        return nullptr;
    }
    return c;
}
#endif

// For the C locale QCollator compares UTF-16 code units. A unit below 0x7F
// becomes one byte, unit + 1; any other three, 0x80 + its top 4 bits, then
// two of 6 bits each, plus 1. No byte is 0, so the key's 0 ends it (a name
// that begins another sorts first), and byte order is unit order.
size_t CodeUnitKey(const std::u16string& text, std::vector<uint8_t>& key) {
    key.resize(3 * text.size() + 1);
    size_t at = 0;
    for (const char16_t ch : text) {
        const unsigned u = ch;
        if (u < 0x7F) {
            key[at++] = static_cast<uint8_t>(u + 1);
            continue;
        }
        key[at++] = static_cast<uint8_t>(0x80 + (u >> 12));
        key[at++] = static_cast<uint8_t>(((u >> 6) & 0x3F) + 1);
        key[at++] = static_cast<uint8_t>((u & 0x3F) + 1);
    }
    key[at++] = 0;
    return at;
}

// One thread's share: names [first, last). Heads go straight into the
// shared vector; tails into the share's own buffer, moved into place after.
struct Share {
    size_t first = 0, last = 0;
    std::vector<uint64_t> tailAt;  // offsets into `bytes`, fixed up later
    std::vector<uint8_t> bytes;
    bool ok = true;
};

// `icuName` empty: the C locale's code-unit keys (Build asks for ICU's
// only in a build that has it).
void MakeKeys(const QByteArray& icuName, const std::function<std::string_view(size_t)>& name,
              std::vector<uint64_t>& head, Share& share) {
#ifdef SALVORA_HAVE_ICU
    UCollator* c = nullptr;
    if (!icuName.isEmpty() && !(c = OpenCollator(icuName))) {
        share.ok = false;
        return;
    }
#else
    (void)icuName;
#endif
    std::vector<uint8_t> key(256);
    std::u16string text;
    share.tailAt.resize(share.last - share.first);
    for (size_t i = share.first; i < share.last; ++i) {
        const std::string_view utf8 = name(i);
        // The same conversion QCollator's caller makes (bad UTF-8 as U+FFFD);
        // an ASCII name's units are its bytes.
        unsigned char any = 0;
        for (const char ch : utf8) any |= static_cast<unsigned char>(ch);
        if (any < 0x80) {
            text.assign(utf8.begin(), utf8.end());
        } else {
            const QString q = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
            text.assign(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<size_t>(q.size()));
        }
        size_t len = 0;
#ifdef SALVORA_HAVE_ICU
        // QCollator puts an empty name before every other, even one of
        // characters the collation ignores, whose ICU key equals the empty
        // name's: its key is the bare end, below every other key.
        if (c && text.empty()) {
            key[0] = 0;
            len = 1;
        } else if (c) {
            const auto* units = reinterpret_cast<const UChar*>(text.data());
            const auto count = static_cast<int32_t>(text.size());
            int32_t got = ucol_getSortKey(c, units, count, key.data(), static_cast<int32_t>(key.size()));
            if (got > static_cast<int32_t>(key.size())) {
                key.resize(static_cast<size_t>(got));
                got = ucol_getSortKey(c, units, count, key.data(), got);
            }
            len = got > 0 ? static_cast<size_t>(got) : 0;
            if (len == 0) {  // no key (ICU's error): sorts first, as an empty name would
                key[0] = 0;
                len = 1;
            }
        } else
#endif
        {
            len = CodeUnitKey(text, key);
        }
        uint64_t h = 0;
        for (size_t k = 0; k < 8; ++k) h = h << 8 | (k < len ? key[k] : 0);
        head[i] = h;
        share.tailAt[i - share.first] = share.bytes.size();
        if (len > 8) share.bytes.insert(share.bytes.end(), key.begin() + 8, key.begin() + static_cast<ptrdiff_t>(len));
    }
#ifdef SALVORA_HAVE_ICU
    if (c) ucol_close(c);
#endif
}

}  // namespace

NameSortKeys NameSortKeys::Build(const QLocale& locale, size_t n, const std::function<std::string_view(size_t)>& name,
                                 unsigned threads) {
    NameSortKeys out;
    // QCollator compares code units for the C locale and asks ICU for the
    // others, by the locale's BCP 47 name.
    QByteArray icuName;
    if (locale.language() != QLocale::C) {
#ifdef SALVORA_HAVE_ICU
        icuName = locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
#else
        return out;
#endif
    }

    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // Below some tens of thousands of names a thread costs more than it saves.
    constexpr size_t kPerThread = 32768;
    threads = static_cast<unsigned>(std::clamp<size_t>(n / kPerThread, 1, std::min(threads, 16u)));

    out.m_head.resize(n);
    std::vector<Share> shares(threads);
    for (unsigned t = 0; t < threads; ++t) {
        shares[t].first = n * t / threads;
        shares[t].last = n * (t + 1) / threads;
    }
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t)
        workers.emplace_back([&, t] { MakeKeys(icuName, name, out.m_head, shares[t]); });
    MakeKeys(icuName, name, out.m_head, shares[0]);
    for (auto& w : workers) w.join();

    size_t total = 0;
    for (const Share& s : shares) {
        if (!s.ok) return NameSortKeys{};
        total += s.bytes.size();
    }
    out.m_tail.resize(n);
    out.m_bytes.reserve(total);
    for (Share& s : shares) {
        const uint64_t base = out.m_bytes.size();
        for (size_t i = s.first; i < s.last; ++i) out.m_tail[i] = base + s.tailAt[i - s.first];
        out.m_bytes.insert(out.m_bytes.end(), s.bytes.begin(), s.bytes.end());
        std::vector<uint8_t>().swap(s.bytes);
    }
    out.m_usable = true;
    return out;
}

namespace {

// A name during the sort: eight bytes of its key (big-endian, so that
// integer order is byte order), the name's index, and its place in the
// order given, which decides between equal keys.
struct Item {
    uint64_t chunk;
    uint32_t name;
    uint32_t pos;
};

// Stable sort of items by chunk: least significant digit first, 11 bits a
// pass, over the bits in which the chunks differ.
void RadixByChunk(Item* items, size_t n, std::vector<Item>& tmp) {
    uint64_t lo = UINT64_MAX, hi = 0;
    for (size_t i = 0; i < n; ++i) {
        lo = std::min(lo, items[i].chunk);
        hi = std::max(hi, items[i].chunk);
    }
    const unsigned bits = static_cast<unsigned>(std::bit_width(hi - lo));
    if (bits == 0) return;
    constexpr unsigned kDigit = 11;
    constexpr size_t kBuckets = size_t{1} << kDigit;
    tmp.resize(std::max(tmp.size(), n));
    Item* from = items;
    Item* to = tmp.data();
    std::vector<uint32_t> count(kBuckets);
    for (unsigned shift = 0; shift < bits; shift += kDigit) {
        std::fill(count.begin(), count.end(), 0u);
        for (size_t i = 0; i < n; ++i) ++count[((from[i].chunk - lo) >> shift) & (kBuckets - 1)];
        uint32_t at = 0;
        for (uint32_t& c : count) at += std::exchange(c, at);
        for (size_t i = 0; i < n; ++i) to[count[((from[i].chunk - lo) >> shift) & (kBuckets - 1)]++] = from[i];
        std::swap(from, to);
    }
    if (from != items) std::copy_n(from, n, items);
}

}  // namespace

uint64_t NameSortKeys::Chunk(uint32_t name, size_t level) const {
    if (level == 0) return m_head[name];
    // Bytes 8 * level .. 8 * level + 7 of the key, which goes on (the
    // chunks before held no 0) and ends in its 0.
    const uint8_t* p = m_bytes.data() + m_tail[name] + 8 * (level - 1);
    uint64_t c = 0;
    size_t k = 0;
    for (; k < 8; ++k) {
        c = c << 8 | p[k];
        if (p[k] == 0) {
            ++k;
            break;
        }
    }
    return c << (8 * (8 - k));
}

void NameSortKeys::Sort(std::vector<uint32_t>& order, bool descending) const {
    // Eight bytes of key at a time: all names by their first eight, then
    // each run that agrees on them (and has not ended) by the next eight,
    // and so on. Every key byte is read once or so, where comparing pairs
    // read the same long prefixes again and again from scattered places.
    // Descending sorts the complemented chunks; equal keys keep the order
    // given, either way.
    const size_t n = order.size();
    std::vector<Item> items(n);
    const uint64_t flip = descending ? ~uint64_t{0} : 0;
    for (size_t i = 0; i < n; ++i) items[i] = {Chunk(order[i], 0) ^ flip, order[i], static_cast<uint32_t>(i)};
    std::vector<Item> tmp;
    RadixByChunk(items.data(), n, tmp);
    struct Run {
        size_t begin, end, level;
    };
    std::vector<Run> runs;
    auto pushRuns = [&](size_t begin, size_t end, size_t level) {
        for (size_t b = begin; b < end;) {
            size_t e = b + 1;
            while (e < end && items[e].chunk == items[b].chunk) ++e;
            // A chunk whose last byte is 0 holds its key's end: those keys
            // are equal, and stay in the order given.
            if (e - b > 1 && ((items[b].chunk ^ flip) & 0xFF) != 0) runs.push_back({b, e, level + 1});
            b = e;
        }
    };
    pushRuns(0, n, 0);
    while (!runs.empty()) {
        const Run r = runs.back();
        runs.pop_back();
        for (size_t i = r.begin; i < r.end; ++i) items[i].chunk = Chunk(items[i].name, r.level) ^ flip;
        if (r.end - r.begin <= 256)
            std::sort(items.begin() + static_cast<ptrdiff_t>(r.begin), items.begin() + static_cast<ptrdiff_t>(r.end),
                      [](const Item& a, const Item& b) { return a.chunk != b.chunk ? a.chunk < b.chunk : a.pos < b.pos; });
        else
            RadixByChunk(items.data() + r.begin, r.end - r.begin, tmp);
        pushRuns(r.begin, r.end, r.level);
    }
    for (size_t i = 0; i < n; ++i) order[i] = items[i].name;
}

}  // namespace salvora::ui
