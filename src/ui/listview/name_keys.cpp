// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/listview/name_keys.h"

#include <QString>

#include <algorithm>
#include <cstring>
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
size_t CodeUnitKey(const QString& text, std::vector<uint8_t>& key) {
    key.resize(3 * static_cast<size_t>(text.size()) + 1);
    size_t at = 0;
    for (const QChar ch : text) {
        const unsigned u = ch.unicode();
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
    share.tailAt.resize(share.last - share.first);
    for (size_t i = share.first; i < share.last; ++i) {
        const std::string_view utf8 = name(i);
        // The same conversion QCollator's caller makes (bad UTF-8 as U+FFFD).
        const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        size_t len = 0;
#ifdef SALVORA_HAVE_ICU
        if (c) {
            const auto* units = reinterpret_cast<const UChar*>(text.utf16());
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

int NameSortKeys::CompareTails(uint32_t a, uint32_t b) const {
    const int r = std::strcmp(reinterpret_cast<const char*>(m_bytes.data() + m_tail[a]),
                              reinterpret_cast<const char*>(m_bytes.data() + m_tail[b]));
    return (r > 0) - (r < 0);
}

void NameSortKeys::Sort(std::vector<uint32_t>& order, bool descending) const {
    // Heads beside their indices: most comparisons end in the heads, read
    // in order instead of through the index.
    struct Item {
        uint64_t head;
        uint32_t index;
    };
    std::vector<Item> items(order.size());
    for (size_t i = 0; i < order.size(); ++i) items[i] = {m_head[order[i]], order[i]};
    const auto compare = [this](const Item& a, const Item& b) {
        if (a.head != b.head) return a.head < b.head ? -1 : 1;
        // The same first eight bytes: a key ends in its first 0 byte, so
        // one that ended there ended for both.
        if ((a.head & 0xFF) == 0) return 0;
        return CompareTails(a.index, b.index);
    };
    if (descending)
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return compare(b, a) < 0; });
    else
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return compare(a, b) < 0; });
    for (size_t i = 0; i < order.size(); ++i) order[i] = items[i].index;
}

}  // namespace salvora::ui
