#include "server/session/process.h"

#include <gtest/gtest.h>

namespace server::session {
namespace {

TEST(WorkingDirectoryUrls, FilePathsDecodedKittyPathsAsWritten) {
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file://host.local/home/u/My%20Project", "/home/u/My Project"},
        {"file:///tmp", "/tmp"},
        {"kitty-shell-cwd://host/home/u/a%20b", "/home/u/a%20b"},
        {"file://host", std::nullopt},
        {"http://host/tmp", std::nullopt},
        {"file:///tmp/a%2", "/tmp/a%2"},
        {"file:///tmp/%zz%41%c3%A9", "/tmp/%zzAé"},
        {"file:///tmp/%FF", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cwd_from_url(c.url), c.path) << c.url;
}

}  // namespace
}  // namespace server::session
