#include "Platform/UserAccount.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Platform {

std::optional<UserAccount> UserAccount::current() {
    // Entries with long fields need more than the usual buffer; grow it until one fits.
    std::vector<char> buffer(16 * 1024);
    passwd entry{};
    passwd* found = nullptr;
    int failed = 0;
    while ((failed = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < 1024 * 1024)
        buffer.resize(buffer.size() * 2);
    if (failed != 0 || !found) return std::nullopt;
    return UserAccount{found->pw_shell ? found->pw_shell : "", found->pw_dir ? found->pw_dir : ""};
}

}  // namespace Platform
