// SPDX-License-Identifier: GPL-3.0-or-later
// The list's name sort keys against QCollator itself: for each locale, names
// that collations treat differently (case, accents, composed and decomposed
// letters, Chinese and Japanese, punctuation, digits, bad UTF-8, long names)
// must come out in QCollator's order, ties included, ascending and
// descending.
#include <QCollator>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "ui/listview/name_keys.h"

using namespace salvora::ui;

class TestNameKeys : public QObject {
    Q_OBJECT
private slots:
    void sameOrderAsQCollator_data();
    void sameOrderAsQCollator();
};

namespace {

std::vector<std::string> TrickyNames() {
    std::vector<std::string> v = {
        "a", "A", "á", "b", "B", "ä", "z", "Ö", "o", "é", "e", "e\xCC\x81" /* e + combining acute */, "",
        "file10.txt", "file2.txt", "File2.txt", "_x", "-x", " x", ".hidden", "x y", "x-y", "xy",
        "会议纪要.txt", "照片 2013.jpg", "说明.txt", "中文", "テスト", "ﾃｽﾄ", "ß", "ss", "SS", "Ａ", "\xF0\x9D\x92\x9C",
        "\xF0\x9F\x98\x80.png", "\xFF\xFE", "\xC3", "abc\xED\xA0\x80", "ø", "å", "aa", "ch", "cz", "ł", "l",
        "Ǆ", "ǅ", "ǆ", "ﬁle", "file", "№1", "1", "01", "½", "~", "\x7F", "\xC2\x80", "a\x01", std::string("a\0b", 3),
    };
    v.push_back(std::string(300, 'w') + "1");  // a key longer than the first buffer
    v.push_back(std::string(300, 'w') + "0");
    return v;
}

std::vector<uint32_t> ByQCollator(const QLocale& locale, const std::vector<std::string>& names, bool descending) {
    QCollator c{locale};
    std::vector<QString> q;
    for (const auto& n : names) q.push_back(QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size())));
    std::vector<uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return descending ? c.compare(q[b], q[a]) < 0 : c.compare(q[a], q[b]) < 0;
    });
    return order;
}

}  // namespace

void TestNameKeys::sameOrderAsQCollator_data() {
    QTest::addColumn<QString>("locale");
    for (const char* l : {"C", "zh_CN", "zh_TW", "en_US", "de_DE", "sv_SE", "ja_JP", "fr_FR", "pl_PL", "cs_CZ"})
        QTest::newRow(l) << QString::fromLatin1(l);
}

void TestNameKeys::sameOrderAsQCollator() {
    QFETCH(QString, locale);
    const QLocale loc = locale == QLatin1String("C") ? QLocale::c() : QLocale(locale);
    // Twice: the table alone (one thread), and repeated past the size where
    // the keys are made on several threads.
    const std::vector<std::string> tricky = TrickyNames();
    for (const size_t copies : {size_t{1}, size_t{1500}}) {
        std::vector<std::string> names;
        for (size_t k = 0; k < copies; ++k)
            for (const auto& n : tricky) names.push_back(copies == 1 ? n : n + std::to_string(k % 7));
        const NameSortKeys keys =
            NameSortKeys::Build(loc, names.size(), [&](size_t i) { return std::string_view(names[i]); }, 4);
        QVERIFY(keys.Usable());
        for (const bool descending : {false, true}) {
            std::vector<uint32_t> order(names.size());
            std::iota(order.begin(), order.end(), 0u);
            keys.Sort(order, descending);
            const std::vector<uint32_t> expected = ByQCollator(loc, names, descending);
            for (size_t i = 0; i < order.size(); ++i)
                QVERIFY2(order[i] == expected[i],
                         qPrintable(QStringLiteral("%1 names, %2, place %3: \"%4\", QCollator has \"%5\"")
                                        .arg(names.size())
                                        .arg(descending ? QStringLiteral("descending") : QStringLiteral("ascending"))
                                        .arg(i)
                                        .arg(QString::fromUtf8(names[order[i]].c_str()),
                                             QString::fromUtf8(names[expected[i]].c_str()))));
        }
    }
}

QTEST_GUILESS_MAIN(TestNameKeys)
#include "tst_namekeys.moc"
