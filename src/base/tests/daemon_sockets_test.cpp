/*
 * Checks where daemon_sockets() puts the control and hooks sockets: in the data directory while
 * the path fits, otherwise in a folder under the runtime directory, or nowhere. Paths are built to
 * exact byte lengths around the limit, and the results are compared as values.
 */
#include "base/daemon_sockets.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using base::daemon_sockets;

namespace {

// A directory whose "daemon.sock" path is `length` bytes long.
fs::path directory_with_socket_of(std::size_t length) {
    const std::string lead = "/home/someone/";
    // The lead takes 14 bytes and "/daemon.sock" 12, so a length of 103 leaves 77 for the name.
    // Lengths under 26 would wrap around.
    return fs::path(lead + std::string(length - lead.size() - std::string("/daemon.sock").size(), 'd'));
}

}  // namespace

TEST(DaemonSockets, StayInTheirDirectoryWhileTheyFitElseGoToTheRuntimeFolder) {
    const std::string runtime = "/run/user/1000";
    // In the last case the runtime folder has 91 bytes; "/tolvad-" and "/daemon.sock" bring that
    // to at least 111.
    const struct {
        const char* name;
        fs::path dir;
        std::string runtime_dir;
        bool in_dir;
        bool in_runtime;
    } cases[] = {
        {"a path of 103 bytes", directory_with_socket_of(103), runtime, true, false},
        {"a path of 104 bytes", directory_with_socket_of(104), runtime, false, true},
        {"a data folder of 115 characters", directory_with_socket_of(140), runtime, false, true},
        {"too long without a runtime folder", directory_with_socket_of(104), "", false, false},
        {"a relative runtime folder does not count", directory_with_socket_of(104), "run/user", false, false},
        {"a runtime folder too long itself", directory_with_socket_of(104), "/" + std::string(90, 'r'), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sockets = daemon_sockets(c.dir, c.runtime_dir);
        ASSERT_EQ(sockets.has_value(), c.in_dir || c.in_runtime);
        if (!sockets) continue;
        // The runtime folder's name is not predicted: it is taken from the control socket, and the
        // hooks socket must then share it.
        const fs::path folder = c.in_dir ? c.dir : sockets->control.parent_path();
        EXPECT_EQ(*sockets, (base::DaemonSockets{folder / "daemon.sock", folder / "hooks.sock"}));
        if (c.in_runtime) {
            EXPECT_EQ(folder.parent_path(), fs::path(c.runtime_dir));
            EXPECT_TRUE(folder.filename().string().starts_with("tolvad-"));
        }
        EXPECT_LE(sockets->control.native().size(), base::socket_path_limit);
        EXPECT_LE(sockets->hooks.native().size(), base::socket_path_limit);
    }
}

TEST(DaemonSockets, OneDirectoryHasOneRuntimeFolderAndAnotherHasAnother) {
    const fs::path dir = directory_with_socket_of(120);
    const auto first = daemon_sockets(dir, "/run/user/1000");
    ASSERT_TRUE(first);
    EXPECT_EQ(daemon_sockets(dir, "/run/user/1000"), first);
    EXPECT_EQ(daemon_sockets(dir.string() + "/", "/run/user/1000"), first) << "a trailing slash names the same";
    EXPECT_NE(daemon_sockets(directory_with_socket_of(121), "/run/user/1000"), first);
}
