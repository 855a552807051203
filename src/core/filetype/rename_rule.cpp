// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filetype/rename_rule.h"

#include <array>
#include <filesystem>
#include <string_view>

#include "core/platform/files.h"
#include "core/platform/platform.h"

namespace salvora {
namespace {

#ifdef _WIN32
// On Windows either slash ends a folder name, so the file name starts after the last of either.
constexpr std::string_view kSeparators = "\\/";
#else
// Elsewhere only '/' separates folders, and a backslash is part of a name.
constexpr std::string_view kSeparators = "/";
#endif

// Only ASCII A–Z fold to lower case; every other byte, including UTF-8 bytes, must match exactly,
// and different lengths never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// RIFF header:
//   offset  width  field
//   0       4      "RIFF"
//   4       4      bytes that follow (little-endian)
//   8       4      form type
// The forms a file of each RIFF extension holds.
struct RiffForm {
    // form is the four bytes as they lie at offset 8, trailing space included ("AVI "); extension
    // is lower case without its dot.
    std::string_view form, extension;
};
// A form not listed here gets no RIFF handling in PlanRename, which falls back to the table's own
// rule.
constexpr RiffForm kRiffForms[] = {
    {"AVI ", "avi"}, {"WAVE", "wav"}, {"WEBP", "webp"},
    {"ACON", "ani"},  // animated cursor
    {"RMID", "rmi"},  // MIDI in a RIFF wrapper
};
constexpr size_t kRiffFormOffset = 8;
// A file that cannot give all 12 bytes has no form to report.
constexpr size_t kRiffHeaderBytes = 12;

// Exact, case-sensitive match on the four bytes; an empty or unknown form gives nullptr.
const RiffForm* FindRiffForm(std::string_view form) {
    for (const RiffForm& f : kRiffForms)
        if (f.form == form) return &f;
    return nullptr;
}

// True when the extension belongs to some form, in any letter case ("WAV" counts); it keeps one
// form's extension from fitting a file of another form.
bool IsRiffExtension(std::string_view extension) {
    for (const RiffForm& f : kRiffForms)
        if (EqualsNoCase(f.extension, extension)) return true;
    return false;
}

}  // namespace

std::string RiffFormType(const std::string& path) {
    // Opening a pipe for reading would wait for a writer.
    std::error_code ec;
    // The error_code overload reports a failure as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    auto source = platform::OpenSourceReadOnly(path);
    if (!source) return {};
    std::array<std::byte, kRiffHeaderBytes> head{};
    // Any failed read gives the empty form.
    if (!(*source)->ReadExact(0, head)) return {};
    const std::string text(reinterpret_cast<const char*>(head.data()), head.size());
    // The four bytes are returned unchecked; PlanRename decides whether they name a known form.
    if (!text.starts_with("RIFF")) return {};
    return text.substr(kRiffFormOffset, 4);
}

RenamePlan PlanRename(const std::string& path, const std::string& realFormat, std::string_view riffForm) {
    RenamePlan plan;
    // kUnknownFormat begins with "txt", so an unidentified file is Skipped and NewPath stays
    // empty.
    if (realFormat.empty() || realFormat.starts_with("txt")) return plan;

    // Dots in folder names must not count as the extension's dot, so the search for one starts
    // after the last separator.
    const size_t nameStart = [&] {
        const size_t sep = path.find_last_of(kSeparators);
        return sep == std::string::npos ? 0 : sep + 1;
    }();
    // rfind over the whole path still lands in the name when the name has any dot:
    // "dir.v2/a.tar.gz" gives "gz", "dir.v2/readme" none, ".profile" gives "profile".
    const size_t dot = path.find('.', nameStart) == std::string::npos ? std::string::npos : path.rfind('.');
    const std::string_view extension =
        dot == std::string::npos ? std::string_view() : std::string_view(path).substr(dot + 1);

    if (const RiffForm* form = FindRiffForm(riffForm)) {
        const bool hasExtension = dot != std::string::npos;
        // movie.AVI of form "AVI " fits without regard to case.
        if (hasExtension && EqualsNoCase(extension, form->extension)) {
            plan.Outcome = RenameOutcome::AlreadyFits;
            return plan;
        }
        // Another form's extension never fits; one of the format's own that
        // names no form ("riff") still does.
        bool listed = false;
        // Walks the comma parts of the format; a name without a dot skips the walk and is never
        // listed.
        for (std::string_view rest = realFormat; hasExtension && !listed;) {
            const size_t comma = rest.find(',');
            listed = EqualsNoCase(rest.substr(0, comma), extension);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        // With "wav,riff": movie.riff of form "AVI " fits, but movie.wav of form "AVI " is renamed
        // because "wav" belongs to another form.
        if (listed && !IsRiffExtension(extension)) {
            plan.Outcome = RenameOutcome::AlreadyFits;
            return plan;
        }
        plan.Outcome = RenameOutcome::Renamed;
        // Replaces what follows the last dot, or appends a dot; "movie." has an empty extension
        // and becomes "movie.avi".
        plan.NewPath = (hasExtension ? path.substr(0, dot + 1) : path + ".") + std::string(form->extension);
        return plan;
    }

    std::string_view first;
    std::string_view rest = realFormat;
    // One pass both looks for a fitting part and keeps the first part as the name to give.
    for (bool isFirst = true;; isFirst = false) {
        const size_t comma = rest.find(',');
        const std::string_view candidate = rest.substr(0, comma);
        if (isFirst) first = candidate;
        if (dot != std::string::npos && EqualsNoCase(candidate, extension)) {
            plan.Outcome = RenameOutcome::AlreadyFits;
            return plan;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // The plan stays Skipped, with no NewPath.
    if (first.empty()) return plan;  // a format such as ",x" names no extension to give

    plan.Outcome = RenameOutcome::Renamed;
    // a.b.tmp with "zip" becomes a.b.zip: only the part after the last dot is replaced.
    plan.NewPath = dot == std::string::npos ? path + "." : path.substr(0, dot + 1);
    plan.NewPath += first;
    return plan;
}

RenameResult RenameToFormat(const std::string& path, const std::string& realFormat) {
    // The file is opened for its form only when PlanRename would not skip it anyway.
    const bool examine = !realFormat.empty() && !realFormat.starts_with("txt");
    const RenamePlan plan = PlanRename(path, realFormat, examine ? RiffFormType(path) : std::string());
    RenameResult result{plan.Outcome, plan.NewPath, {}};
    if (plan.Outcome != RenameOutcome::Renamed) return result;
    // On failure the result keeps the NewPath that was asked for and carries the platform's error.
    if (auto moved = platform::RenameNoReplace(path, plan.NewPath); !moved) {
        result.Outcome = RenameOutcome::Failed;
        result.Failure = moved.error();
    }
    return result;
}

}  // namespace salvora
