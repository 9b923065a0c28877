#include "server/network/session_edits.h"

#include "server/hooks/text.h"

namespace server {

namespace {

constexpr std::size_t edit_name_limit = 200;

}  // namespace

std::optional<std::string> clean_edit_name(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    bool cut = false;
    const auto kept = hooks::trim_space(hooks::first_characters(*name, edit_name_limit, cut));
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
}

}  // namespace server
