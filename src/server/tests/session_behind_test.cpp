// Attach clients that fall behind their session, against a real daemon: each loses only its
// own output and catches up from the screen, no one else waits for it, and the session's
// exit is still its last frame.
#include "attach_program.h"
#include "session_clients.h"

#include "TestSupport/Waiting.h"
#include "vt/terminal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace tolvad_test;

namespace {

using Output = protocol::AttachFrame::Output;

// What a client that lost output is sent before the screen, to start from a fresh terminal.
constexpr std::string_view fresh_terminal = "\x1b"
                                            "c";

// The output of one client as it reads it: the end it has reached, and a terminal fed with it.
struct Reading {
    std::string tail;
    std::size_t bytes = 0;
    bool caught_up = false;                                      // it was given the screen after losing output
    std::vector<std::pair<std::uint16_t, std::uint16_t>> sizes;  // it was told
    std::unique_ptr<vt::Terminal> terminal;

    explicit Reading(bool with_terminal = false) {
        if (with_terminal) terminal = std::move(*vt::Terminal::create(80, 24));
    }

    // Takes the client's next frame; false when its stream ended.
    bool take(AttachClient& client) {
        auto frame = client.frame();
        if (!frame) return false;
        if (const auto* size = std::get_if<protocol::AttachFrame::SessionSize>(&frame->value))
            sizes.emplace_back(size->cols, size->rows);
        const auto* output = std::get_if<Output>(&frame->value);
        if (!output) return true;
        bytes += output->bytes.size();
        caught_up = caught_up || output->bytes.starts_with(fresh_terminal);
        if (terminal) terminal->write(output->bytes);
        tail += output->bytes;
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
        return true;
    }
    bool shows(const std::string& mark) const { return tail.find(mark) != std::string::npos; }

    // Reads until the output shows `mark`; false when the stream ends or patience runs out.
    bool reads_through(AttachClient& client, const std::string& mark) {
        bool open = true;
        return Testing::until([&] { return shows(mark) || !open; }, [&] { open = take(client); }) && shows(mark);
    }

    std::string screen() const {
        vt::FormatterTerminalOptions plain;
        plain.trim = true;
        return terminal->format(plain).value();
    }
};

class Behind : public ::testing::Test {
protected:
    Daemon daemon{{"TOLVA_SHELL=/bin/sh"}};
    TempDir work;

    std::unique_ptr<AttachClient> shell(const std::string& id) {
        auto client = std::make_unique<AttachClient>(daemon.socket(), attach_hello(id, sh_create(work.path())));
        client->type("echo READY-$((6*7))\r");
        EXPECT_TRUE(Reading().reads_through(*client, "READY-42")) << client->reply.dump();
        return client;
    }

    std::unique_ptr<AttachClient> watcher(const std::string& id) {
        auto client = std::make_unique<AttachClient>(daemon.socket(), attach_hello(id, nullptr, true));
        EXPECT_TRUE(client->attached()) << client->reply.dump();
        return client;
    }
};

// A watcher that goes on reading, slowly, holds back neither the session nor the client
// beside it: that one gets all of a large output while the slow one is still far behind,
// and the slow one, once it reads on, is given the screen and ends with it.
TEST_F(Behind, AWatcherReadingSlowlyHoldsNoOneBackAndEndsWithTheFinalScreen) {
    constexpr std::size_t printed = 20'000'000;
    auto fast = shell("BUSY");
    auto slow = watcher("BUSY");
    Reading slow_reading(true);
    std::atomic<bool> fast_through = false;
    std::thread slowly([&] {
        // A frame now and then: far slower than the session writes.
        while (!fast_through && slow_reading.take(*slow)) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    });
    fast->type("head -c " + std::to_string(printed) + " /dev/zero | tr '\\0' x; echo; echo DO''NE\r");
    Reading fast_reading;
    const bool fast_got_all = fast_reading.reads_through(*fast, "DONE");
    fast_through = true;
    slowly.join();
    ASSERT_TRUE(fast_got_all) << "the fast client was held back: " << fast_reading.bytes << " bytes";
    EXPECT_GE(fast_reading.bytes, printed);
    EXPECT_LT(slow_reading.bytes, printed / 2) << "the slow one was not behind";

    ASSERT_TRUE(slow_reading.reads_through(*slow, "DONE"));
    EXPECT_TRUE(slow_reading.caught_up) << "the slow one was sent everything instead of the screen";
    const std::string screen = slow_reading.screen();
    EXPECT_NE(screen.find("\nDONE\n"), std::string::npos)
        << screen.substr(screen.size() - std::min<std::size_t>(screen.size(), 400));
}

// Of the sizes a watcher has not taken only the newest waits for it: a watcher that reads
// nothing during a storm of sizes holds one, loses no output for them, and is told the size
// the session has in the end.
TEST_F(Behind, AStormOfSizesToAWatcherThatDoesNotReadIsBoundedAndEndsAtTheLastSize) {
    auto driver = shell("STORM");
    auto silent = watcher("STORM");
    constexpr int storm = 600'000;
    std::string frames;
    for (int i = 0; i < storm; ++i)
        frames +=
            protocol::AttachFrame{protocol::AttachFrame::Resize{static_cast<std::uint16_t>(100 + i % 2), 30, 0, 0}}
                .encode();
    frames += protocol::AttachFrame{protocol::AttachFrame::Resize{90, 25, 0, 0}}.encode();
    // The driver is sent no sizes: its own output waits for nothing meanwhile.
    driver->send_raw(frames);
    Reading driven;
    driver->type("stty size; echo STO''RMED\r");
    EXPECT_TRUE(driven.reads_through(*driver, "STORMED"));

    Reading reading;
    ASSERT_TRUE(reading.reads_through(*silent, "STORMED"));
    EXPECT_LT(reading.sizes.size(), static_cast<std::size_t>(storm)) << "every size was held for the watcher";
    ASSERT_FALSE(reading.sizes.empty());
    EXPECT_EQ(reading.sizes.back(), (std::pair<std::uint16_t, std::uint16_t>{90, 25}));
    EXPECT_FALSE(reading.caught_up) << "the watcher lost output for sizes";
}

struct FallingBehind {
    const char* name;
    bool session_ends_first;  // before the program reads on
};

class AttachProgramBehind : public Behind, public ::testing::WithParamInterface<FallingBehind> {};

// `tolvad attach` whose terminal stops taking its output while the session floods loses
// output, not its session: it ends with the session's status, whether the session ends
// while it catches up or before it reads on.
TEST_P(AttachProgramBehind, EndsWithTheSessionsStatus) {
    ControlClient control(daemon.socket());
    shell("FLOOD").reset();
    AttachProgram program(daemon.dir(), "FLOOD");
    ASSERT_TRUE(program.shows("READY-42"));
    auto reading = watcher("FLOOD");
    const std::string flood = "head -c 20000000 /dev/zero | tr '\\0' x; echo; echo FLO''ODED";
    program.type(flood + (GetParam().session_ends_first ? "; exit 7\r" : "\r"));
    // The program's terminal is not read meanwhile, so the program stops reading its connection.
    ASSERT_TRUE(Reading().reads_through(*reading, "FLOODED"));
    if (GetParam().session_ends_first) {
        ASSERT_EQ(control.next("exited"), (json{{"type", "exited"}, {"session", "FLOOD"}, {"status", 7}}));
    } else {
        ASSERT_TRUE(program.shows("FLOODED"));
        program.type("exit 7\r");
    }
    EXPECT_EQ(program.status(), 7);
}

INSTANTIATE_TEST_SUITE_P(Table, AttachProgramBehind,
                         ::testing::Values(FallingBehind{"WhileTheSessionRuns", false},
                                           FallingBehind{"AfterTheSessionEnded", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
