#include "server/core/descriptor_room.h"

#include "server/handoff/descriptors.h"
#include "server/core/log.h"

#include "base/child_start.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace server {

namespace {

// Carries the started limit across an upgrade; no child sees it.
constexpr std::string_view started_limit_variable = "TOLVAD_STARTED_NOFILE";

// The limit an earlier build of this daemon started with, if it handed one over.
std::optional<rlim_t> handed_limit() {
    const char* text = std::getenv(std::string(started_limit_variable).c_str());
    if (!text) return std::nullopt;
    rlim_t value = 0;
    const std::string_view digits = text;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size() || value == 0) return std::nullopt;
    return value;
}

}  // namespace

void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    base::keep_for_children(handed_limit().value_or(limit.rlim_cur));
    ::unsetenv(std::string(started_limit_variable).c_str());
    if (limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        log::warn(log::core, "没能放宽打开文件的上限", {{"err", base::os_error_text(errno)}});
}

std::string started_limit_entry() {
    return std::string(started_limit_variable) + "=" + std::to_string(base::kept_for_children());
}

bool room_for_outside(std::size_t descriptors) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    // The standard streams besides those listed.
    const std::size_t open = handoff::open_descriptors().size() + 3;
    return open + descriptors + local_descriptor_reserve <= limit.rlim_cur;
}

std::size_t device_descriptor_share() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const rlim_t outside = limit.rlim_cur > local_descriptor_reserve ? limit.rlim_cur - local_descriptor_reserve : 0;
    return static_cast<std::size_t>(std::min<rlim_t>(outside / 2, SIZE_MAX));
}

std::optional<runtime::PartyShare> take_device_descriptors(runtime::PartyRooms& shares, const std::string& device,
                                                           std::size_t descriptors) {
    runtime::PartyShare share(shares.room_of(device));
    if (!share.try_grow(descriptors) || !room_for_outside(descriptors)) return std::nullopt;
    return share;
}

}  // namespace server
