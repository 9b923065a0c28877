#pragma once

// What the daemon knows of the user it runs as, from the password database and the
// environment.

#include <filesystem>
#include <optional>
#include <string>

namespace server {

// The real user id's entry in the password database; a field is none when empty or when
// the user has no entry.
struct PasswordEntry {
    std::optional<std::string> name;
    std::optional<std::string> home;
    std::optional<std::string> shell;
};
PasswordEntry password_entry();

// Whether `group` is the user's own: the user's primary group, named as the user and with no
// other members listed, as systems that make every user a group of their own set it up.
bool is_private_group(unsigned group);

// The login name of the real user id; none when unknown or empty.
std::optional<std::string> current_user_name();

// The home directory of the real user id from the password database.
std::optional<std::filesystem::path> user_home();

// The password database's login shell when it exists, else a usable SHELL.
std::optional<std::filesystem::path> user_shell();

// HOME when set, valid and non-empty, else `user_home`.
std::optional<std::filesystem::path> home_dir();

}  // namespace server

namespace server::files {

// "~" alone or followed by "/" becomes the home directory; other paths are unchanged.
std::string expand_home(const std::string& path);

}  // namespace server::files
