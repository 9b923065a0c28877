/*
 * Runs a real shell through `start_child` and reads its terminal to see which name and which
 * descriptors it received.
 */
#include "child/pty.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace child {
namespace {

// Everything the child wrote until it closed its terminal.
std::string output_of(const StartedChild& started) {
    std::string out;
    char buffer[4096];
    while (true) {
        pollfd fd{started.master.get(), POLLIN, 0};
        // Gives up after 20 seconds without output, so a silent child can't block the loop
        // forever.
        if (::poll(&fd, 1, 20000) <= 0) break;
        const ssize_t got = ::read(started.master.get(), buffer, sizeof buffer);
        // On Linux, reading the master fails with EIO once the last slave descriptor is closed, so
        // an error is the normal end here too.
        if (got <= 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::waitpid(started.pid, nullptr, 0);
    return out;
}

TEST(ChildPty, TheChildGetsItsNameAndNoDescriptorOfOurs) {
    const int leaked = ::dup(STDERR_FILENO);  // without close-on-exec, as a careless library opens one
    ASSERT_GE(leaked, 3);
    // $$ stays the pid of the outer shell even inside the pipelines, so both the name and the
    // descriptor list are that shell's, not those of ls or tr.
    const Command command{{"/bin/sh", "-c", "tr '\\0' ' ' < /proc/$$/cmdline; echo; ls /proc/$$/fd | tr '\\n' ' '"},
                          "/",
                          {{"PATH", "/usr/bin:/bin"}}};
    auto started = start_child(command, 80, 24, "-login");
    ::close(leaked);
    ASSERT_TRUE(started) << started.error().text();
    const std::string out = output_of(*started);
    EXPECT_NE(out.find("-login -c "), std::string::npos) << out;
    // The terminal turns the echoed newline into "\r\n"; the descriptor list must then be exactly
    // the three standard streams.
    EXPECT_TRUE(out.ends_with("\r\n0 1 2 ")) << out;

    // Without `argv0` the program's path is its name.
    auto plain = start_child(command, 80, 24);
    ASSERT_TRUE(plain);
    EXPECT_NE(output_of(*plain).find("/bin/sh -c "), std::string::npos);
}

}  // namespace
}  // namespace child
