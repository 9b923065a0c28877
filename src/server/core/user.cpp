#include "server/core/user.h"

#include "base/utf8.h"
#include "server/files/text.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace server {

namespace {

std::optional<std::string> non_empty(const char* text) {
    if (!text || !*text) return std::nullopt;
    return std::string(text);
}

}  // namespace

PasswordEntry password_entry() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return {non_empty(entry.pw_name), non_empty(entry.pw_dir), non_empty(entry.pw_shell)};
}

bool is_private_group(unsigned group) {
    if (group != getgid()) return false;
    const auto user = current_user_name();
    std::vector<char> buffer(16384);
    struct group entry{};
    struct group* found = nullptr;
    if (!user || getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    if (!entry.gr_name || *user != entry.gr_name) return false;
    for (char** member = entry.gr_mem; member && *member; ++member)
        if (*user != *member) return false;
    return true;
}

std::optional<std::string> current_user_name() { return password_entry().name; }

std::optional<std::filesystem::path> user_home() {
    const auto home = password_entry().home;
    if (!home) return std::nullopt;
    return std::filesystem::path(files::lossy_utf8(*home));
}

std::optional<std::filesystem::path> user_shell() {
    std::error_code error;
    if (const auto shell = password_entry().shell; shell && std::filesystem::exists(*shell, error)) return *shell;
    auto shell = non_empty(std::getenv("SHELL"));
    if (!shell || !base::is_valid_utf8(*shell)) return std::nullopt;
    return std::filesystem::path(*shell);
}

std::optional<std::filesystem::path> home_dir() {
    auto home = non_empty(std::getenv("HOME"));
    if (home && base::is_valid_utf8(*home)) return std::filesystem::path(*home);
    return user_home();
}

}  // namespace server

namespace server::files {

std::string expand_home(const std::string& path) {
    if (path != "~" && !path.starts_with("~/")) return path;
    auto home = home_dir();
    if (!home) return path;
    if (path == "~") return home->string();
    return (*home / path.substr(2)).string();
}

}  // namespace server::files
