// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filetype/rename_rule.h"

#include <string_view>

#include "core/platform/files.h"

namespace salvora {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

RenamePlan PlanRename(const std::string& path, const std::string& realFormat) {
    RenamePlan plan;
    if (realFormat.empty() || realFormat.starts_with("txt")) return plan;

    const size_t nameStart = [&] {
        const size_t sep = path.find_last_of(kSeparators);
        return sep == std::string::npos ? 0 : sep + 1;
    }();
    const size_t dot = path.find('.', nameStart) == std::string::npos ? std::string::npos : path.rfind('.');
    const std::string_view extension =
        dot == std::string::npos ? std::string_view() : std::string_view(path).substr(dot + 1);

    std::string_view first;
    std::string_view rest = realFormat;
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
    if (first.empty()) return plan;  // a format such as ",x" names no extension to give

    plan.Outcome = RenameOutcome::Renamed;
    plan.NewPath = dot == std::string::npos ? path + "." : path.substr(0, dot + 1);
    plan.NewPath += first;
    return plan;
}

RenameResult RenameToFormat(const std::string& path, const std::string& realFormat) {
    const RenamePlan plan = PlanRename(path, realFormat);
    RenameResult result{plan.Outcome, plan.NewPath, {}};
    if (plan.Outcome != RenameOutcome::Renamed) return result;
    if (auto moved = platform::RenameNoReplace(path, plan.NewPath); !moved) {
        result.Outcome = RenameOutcome::Failed;
        result.Failure = moved.error();
    }
    return result;
}

}  // namespace salvora
