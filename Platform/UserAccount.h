#pragma once

#include <optional>
#include <string>

namespace Platform {

// The password database's entry of the real user id: the one place that reads it.
struct UserAccount {
    std::string shell;  // empty when the entry names none
    std::string home;

    // None when the entry cannot be read.
    static std::optional<UserAccount> current();
};

}  // namespace Platform
