/*
 * Checks which path cwd_from_url takes from a reported working directory URL, and which URLs it
 * refuses with nullopt.
 */
#include "server/session/process.h"

#include <gtest/gtest.h>

namespace server::session {
namespace {

TEST(WorkingDirectoryUrls, FilePathsDecodedKittyPathsAsWritten) {
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    // Control characters are refused after decoding too: %C2%9B becomes U+009B and fails, while
    // %C2%A0 is a no-break space and stays. A malformed escape such as %zz or a cut-off %a2 is
    // kept as written, but %FF decodes to invalid UTF-8 and is refused.
    const Case cases[] = {
        {"file://host.local/home/u/My%20Project", "/home/u/My Project"},
        {"file:///tmp", "/tmp"},
        {"kitty-shell-cwd://host/home/u/a%20b", "/home/u/a%20b"},
        {"file://host", std::nullopt},
        {"http://host/tmp", std::nullopt},
        {"file:///tmp/a%2", "/tmp/a%2"},
        {"file:///tmp/%zz%41%c3%A9", "/tmp/%zzAé"},
        {"file:///tmp/%FF", std::nullopt},
        {"file:///tmp/%25%C3%A9%22%27%3B", "/tmp/%é\"';"},
        {"file:///tmp/repo%1B%5D52%3Bc%3BcHduZWQ%3D%07x", std::nullopt},
        {"file:///tmp/bad%0Aname%01%1B%5B31mred", std::nullopt},
        {"file:///tmp/cr%0D", std::nullopt},
        {"file:///tmp/del%7F", std::nullopt},
        {"file:///tmp/c1%C2%9B31m", std::nullopt},
        {"file:///tmp/nbsp%C2%A0", "/tmp/nbsp\u00a0"},
        {"kitty-shell-cwd://host/tmp/a\nb", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cwd_from_url(c.url), c.path) << c.url;
}

}  // namespace
}  // namespace server::session
