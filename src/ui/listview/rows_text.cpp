// SPDX-License-Identifier: GPL-3.0-or-later
// The copy text of the result list's rows, written straight into UTF-16.
//
// Copying a million rows cell by cell through CellUtf8 and core's
// GetLvwText made a std::string per cell, a local time through the C library
// for each of two dates, the folder's path anew for every row, 250 MB of
// UTF-8 and then its UTF-16 copy. Here each line goes into the one output
// buffer; folder paths, type names and state labels are converted once per
// distinct text, dates take one C library call per hour met, and only a
// name that is not plain ASCII passes through QString::fromUtf8. The text is
// the same, character for character: tests compare the two.
#include <QString>

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "core/text/ansi_text.h"
#include "core/text/file_time.h"
#include "ui/listview/result_model.h"

namespace salvora::ui {
namespace {

bool IsAscii(std::string_view s) {
    unsigned char any = 0;
    for (const char c : s) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// A cell text met again and again (a folder's path, a type name, a state):
// its UTF-8, converted as it converts in the middle of the text.
struct Ready {
    std::string utf8;
    QString utf16;
    size_t ansi = 0;
};

// The output: a QString grown in large steps and written through a pointer.
class Utf16Out {
public:
    explicit Utf16Out(QString& out) : m_out(out), m_used(static_cast<size_t>(out.size())) { Map(); }

    // Room for n more units at Cursor().
    void Need(size_t n) {
        if (m_capacity - m_used < n) Grow(std::max(m_used + n, m_capacity + m_capacity / 2));
    }
    // At least `total` units in all, at once (the estimate for a long copy).
    void Reserve(size_t total) {
        if (total > m_capacity) Grow(total);
    }
    char16_t* Cursor() { return m_data + m_used; }
    void Advance(size_t n) { m_used += n; }
    size_t Used() const { return m_used; }
    char16_t Last() const { return m_data[m_used - 1]; }
    void Drop(size_t n) { m_used -= n; }
    void Finish() { m_out.resize(static_cast<qsizetype>(m_used)); }

private:
    void Grow(size_t capacity) {
        m_out.resize(static_cast<qsizetype>(m_used));  // only what is written is carried over
        m_out.reserve(static_cast<qsizetype>(capacity));
        m_out.resize(static_cast<qsizetype>(capacity));  // not filled: written before it is read
        Map();
    }
    void Map() {
        m_data = reinterpret_cast<char16_t*>(m_out.data());
        m_capacity = static_cast<size_t>(m_out.size());
    }

    QString& m_out;
    char16_t* m_data = nullptr;
    size_t m_used = 0;
    size_t m_capacity = 0;
};

class RowsWriter {
public:
    RowsWriter(QString& out, int width) : m_out(out), m_width(width) {}

    // ASCII text (numbers, dates).
    void Ascii(std::string_view s) {
        m_out.Need(s.size() + Fill());
        char16_t* p = m_out.Cursor();
        for (size_t i = 0; i < s.size(); ++i) p[i] = static_cast<unsigned char>(s[i]);
        m_out.Advance(s.size());
        Pad(s.size());
    }
    void Number(uint64_t value) {
        char digits[20];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        Ascii(std::string_view(digits, static_cast<size_t>(end - digits)));
    }
    // Any UTF-8 text.
    void Utf8(std::string_view s) {
        if (IsAscii(s)) return Ascii(s);
        // Converted with the byte before and after it, as it was within the
        // whole text: a bad sequence turns into the same replacement
        // characters whether or not a space follows it. At the very start
        // of the text nothing comes before it.
        const bool first = m_out.Used() == 0;
        m_scratch.assign(first ? "" : " ");
        m_scratch.append(s);
        m_scratch.push_back(' ');
        const QString text = QString::fromUtf8(m_scratch.data(), static_cast<qsizetype>(m_scratch.size()));
        Units(text, first ? 0 : 1, static_cast<size_t>(text.size()) - (first ? 1 : 2), AnsiLength(s));
    }
    void Cached(const Ready& r) {
        if (m_out.Used() == 0) return Utf8(r.utf8);  // converted for the middle of the text
        Units(r.utf16, 0, static_cast<size_t>(r.utf16.size()), r.ansi);
    }

    void BeginLine() { m_lineStart = m_out.Used(); }
    // Data lines lose their trailing spaces (not those of the header line).
    void EndLine() {
        while (m_out.Used() > m_lineStart && m_out.Last() == u' ') m_out.Drop(1);
        m_out.Need(2);
        char16_t* p = m_out.Cursor();
        p[0] = u'\r';
        p[1] = u'\n';
        m_out.Advance(2);
    }

    Utf16Out& Out() { return m_out; }

    static Ready MakeReady(std::string utf8) {
        Ready r;
        const std::string padded = " " + utf8 + " ";
        const QString text = QString::fromUtf8(padded.data(), static_cast<qsizetype>(padded.size()));
        r.utf16 = text.mid(1, text.size() - 2);
        r.ansi = AnsiLength(utf8);
        r.utf8 = std::move(utf8);
        return r;
    }

private:
    // The spaces after a cell of `ansi` bytes: out to the width, or two
    // when it reaches it (core's GetLvwText).
    size_t FillFor(size_t ansi) const {
        return static_cast<int64_t>(ansi) >= m_width ? 2 : static_cast<size_t>(m_width - static_cast<int64_t>(ansi));
    }
    size_t Fill() const { return m_width > 2 ? static_cast<size_t>(m_width) : 2; }
    void Pad(size_t ansi) {
        const size_t n = FillFor(ansi);
        m_out.Need(n);
        std::fill_n(m_out.Cursor(), n, u' ');
        m_out.Advance(n);
    }
    void Units(const QString& text, size_t from, size_t count, size_t ansi) {
        m_out.Need(count + Fill());
        std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()) + from, count, m_out.Cursor());
        m_out.Advance(count);
        Pad(ansi);
    }

    Utf16Out m_out;
    int64_t m_width;
    size_t m_lineStart = 0;
    std::string m_scratch;
};

}  // namespace

void ResultModel::AppendRowsText(QString& out, std::span<const int> rows, std::span<const int> columns,
                                 int width) const {
    RowsWriter w(out, width);
    const size_t begin = w.Out().Used();
    LocalTimeFormatter times;
    std::vector<std::optional<Ready>> types;
    std::unordered_map<const void*, Ready> folders;  // its entries stay where they are
    std::vector<std::pair<const void*, const Ready*>> recentFolders(4096);
    std::unordered_map<uint32_t, Ready> states;
    const Rows& shown = Shown();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] < 0 || static_cast<size_t>(rows[i]) >= shown.size()) continue;
        const Row& row = shown[static_cast<size_t>(rows[i])];
        const DeletedFileInfo& f = m_infos[row.info];
        w.BeginLine();
        for (const int column : columns) {
            switch (column) {
            case ColName: w.Utf8(f.FileName); break;
            case ColType: {
                if (types.size() <= row.type) types.resize(row.type + 1);
                std::optional<Ready>& t = types[row.type];
                if (!t) t = RowsWriter::MakeReady(m_types.TypeName(row.type).toStdString());
                w.Cached(*t);
                break;
            }
            case ColSize: w.Number(f.Size); break;  // SizeText
            case ColRecord:
                if (IsCarved(f)) w.Ascii({});
                else w.Number(f.RecordNumber);
                break;
            case ColCluster: w.Number(f.MftCluster); break;
            case ColCreated: w.Ascii(times.Format(f.CreationTime)); break;
            case ColModified: w.Ascii(times.Format(f.ModificationTime)); break;
            case ColState: {
                if (!m_statesKnown && !f.Snapshot) {
                    w.Ascii({});
                    break;
                }
                const uint32_t key = static_cast<uint32_t>(f.State) << 8 | f.IntactPercent;
                auto it = states.find(key);
                if (it == states.end())
                    it = states.emplace(key, RowsWriter::MakeReady(StateLabel(f.State, f.IntactPercent))).first;
                w.Cached(it->second);
                break;
            }
            case ColPath: {
                // Most folders are met again soon: a small direct-mapped table
                // in front of the map of every folder met.
                const void* id = f.Folder.Id();
                auto& slot = recentFolders[(reinterpret_cast<uintptr_t>(id) >> 4) & (recentFolders.size() - 1)];
                if (slot.first != id || !slot.second) {
                    auto it = folders.find(id);
                    if (it == folders.end())
                        it = folders.emplace(id, RowsWriter::MakeReady(f.Folder.ShownText(kShownSeparator))).first;
                    slot = {id, &it->second};
                }
                w.Cached(*slot.second);
                break;
            }
            case ColSnapshot:
                if (!f.Snapshot) w.Ascii({});
                else w.Utf8(CellUtf8(rows[i], column));
                break;
            default: w.Utf8(CellUtf8(rows[i], column)); break;
            }
        }
        w.EndLine();
        // Room for the rest at once, from the first lines' length, with half
        // again to spare: a long copy is not moved (and its pages touched
        // anew) each time it outgrows its buffer, and room never written
        // costs address space only.
        if (i == 63 && rows.size() > 1000) {
            const size_t perLine = (w.Out().Used() - begin) / 64 + 1;
            w.Out().Reserve(w.Out().Used() + perLine * (rows.size() - 64) / 2 * 3 + 65536);
        }
    }
    w.Out().Finish();
}

}  // namespace salvora::ui
