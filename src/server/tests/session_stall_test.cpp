// Clients that send more than the daemon can pass on, against a real daemon: what the daemon
// holds for them stays bounded, and the other sessions go on answering meanwhile.
#include "session_clients.h"

#include <gtest/gtest.h>

#include <poll.h>

using namespace tolvad_test;

namespace {

using Clock = std::chrono::steady_clock;

// Sends `bytes` until all are gone or the daemon stops taking them: no room for a good
// while means it stopped reading. How much went out.
std::size_t send_until_refused(int fd, const std::string& bytes, std::size_t times) {
    std::size_t sent = 0;
    for (std::size_t i = 0; i < times; ++i) {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                at += static_cast<std::size_t>(n);
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN) return sent;
            pollfd wanted{fd, POLLOUT, 0};
            if (::poll(&wanted, 1, 3000) <= 0) return sent;
        }
    }
    return sent;
}

class Stalling : public ::testing::Test {
protected:
    Daemon daemon{{"TOLVA_SHELL=/bin/sh"}};
    TempDir work;

    // A new /bin/sh session, attached, at its prompt.
    std::unique_ptr<AttachClient> shell(const std::string& id) {
        auto client = std::make_unique<AttachClient>(daemon.socket(), attach_hello(id, sh_create(work.path())));
        EXPECT_TRUE(client->attached()) << client->reply.dump();
        client->type("echo READY-$((6*7))\r");
        EXPECT_TRUE(client->output_until("READY-42"));
        return client;
    }

    // The quiet session still echoes what it is sent (bounds are generous: this is about
    // answering at all, not about speed).
    static void answers(AttachClient& quiet, const std::string& mark) {
        quiet.type("echo " + mark + "-$((6*7))\r");
        EXPECT_TRUE(quiet.output_until(mark + "-42", 30s)) << mark;
    }
};

TEST_F(Stalling, InputForAProgramThatDoesNotReadWaitsInTheClient) {
    auto quiet = shell("QUIET");
    auto stuck = shell("STUCK");
    // A program that never reads its terminal, which takes bytes as they come.
    stuck->type("stty raw -echo; echo SLE''EPING; exec sleep 100000\r");
    ASSERT_TRUE(stuck->output_until("SLEEPING"));
    const long before = resident_kib(daemon.process().pid());

    const std::string frame = protocol::AttachFrame{protocol::AttachFrame::Input{std::string(1 << 20, 'x')}}.encode();
    const std::size_t sent = send_until_refused(stuck->fd(), frame, 256);
    EXPECT_LT(sent, 64u << 20) << "the daemon took every byte";
    EXPECT_LT(resident_kib(daemon.process().pid()) - before, 48 << 10);
    answers(*quiet, "WHILE-STUCK");
}

TEST_F(Stalling, AStormOfResizesEndsAtTheLastSizeAndOthersAnswerMeanwhile) {
    auto quiet = shell("QUIET");
    auto stormy = shell("STORMY");
    // A history to reflow, then a silent program.
    stormy->type("i=0; while [ $i -lt 3000 ]; do echo line $i of a history to reflow; i=$((i+1)); done; echo FI''LLED\r");
    ASSERT_TRUE(stormy->output_until("FILLED", 60s));
    std::string storm;
    for (int i = 0; i < 2000; ++i) {
        const auto cols = static_cast<std::uint16_t>(40 + i % 120);
        const auto rows = static_cast<std::uint16_t>(10 + i % 40);
        storm += protocol::AttachFrame{protocol::AttachFrame::Resize{cols, rows, 0, 0}}.encode();
    }
    storm += protocol::AttachFrame{protocol::AttachFrame::Resize{101, 31, 0, 0}}.encode();
    stormy->send_raw(storm);
    answers(*quiet, "DURING-STORM");
    stormy->type("stty size\r");
    EXPECT_TRUE(stormy->output_until("31 101", 30s));
}

}  // namespace
