// What a program writes to make its session costly, against a real daemon: a flood of repeats
// leaves the other sessions of its worker answering, and an unfinished string reaches neither a
// late watcher nor the next build.

#include "handoff_daemon.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace tolvad_test;

namespace {

class Hostile : public ::testing::Test {
protected:
    Daemon daemon{{"TOLVA_SHELL=/bin/sh"}};
    TempDir work;

    // The first frame of the screen a watcher that attaches now is given: a replay comes in
    // frames of at most 64 KiB, so one shorter than that is the whole replay.
    std::string late_replay(const std::string& id) {
        AttachClient watcher(daemon.socket(), attach_hello(id, nullptr, true));
        EXPECT_TRUE(watcher.attached());
        while (auto frame = watcher.frame())
            if (const auto* output = std::get_if<protocol::AttachFrame::Output>(&frame->value)) return output->bytes;
        ADD_FAILURE() << "no replay";
        return {};
    }
};

// Each repeat fills the largest screen from its top: 12 bytes standing for 500,000 glyphs.
TEST_F(Hostile, EverySessionEchoesWhileAnotherOnItsWorkerFloodsItsScreenWithRepeats) {
    // With a session for every worker beside the flooding one, one of them shares its worker.
    std::vector<std::unique_ptr<AttachClient>> others;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
        others.push_back(ready_shell(daemon.socket(), work.path(), "O" + std::to_string(i)));
        ASSERT_TRUE(others.back()) << "session O" << i;
    }
    auto flooding = ready_shell(daemon.socket(), work.path(), "FLOOD", 1000, 500);
    ASSERT_TRUE(flooding);
    {
        std::string repeats;
        for (int i = 0; i < 6000; ++i) repeats += "\x1b[H\x1b[999999999b";
        std::ofstream(work.path() / "repeats") << repeats;
    }
    // The flood goes on while the test runs, so whatever comes is beside it.
    flooding->type("printf x; while :; do cat repeats; done\r");
    ASSERT_TRUE(flooding->output_until("\x1b[H\x1b[999999999b"));
    flooding.reset();  // the flood then waits for no reader

    for (std::size_t i = 0; i < others.size(); ++i) {
        const std::string mark = "BESIDE" + std::to_string(i);
        others[i]->type("echo " + mark + "-$((6*7))\r");
        EXPECT_TRUE(others[i]->output_until(mark + "-42")) << "session O" << i;
    }
}

// A program that leaves a long string unfinished: a watcher that attaches later is given its
// introducer alone, and so is the next build; the rest of the string is swallowed there too.
TEST_F(Hostile, AnUnfinishedStringReachesALateWatcherAndTheNextBuildAsItsIntroducer) {
    auto client = ready_shell(daemon.socket(), work.path(), "S");
    ASSERT_TRUE(client);
    client->type("printf '\\033_G'; head -c 3000000 /dev/zero | tr '\\0' A; echo; echo ST''RING-SENT\r");
    // What reaches the client went through the terminal first; there the string swallows the
    // shell's output after it.
    ASSERT_TRUE(client->output_until("STRING-SENT"));

    const std::string replay = late_replay("S");
    EXPECT_LT(replay.size(), 64u << 10);
    EXPECT_TRUE(replay.ends_with("\x1b_"));

    ASSERT_TRUE(upgrade_to(daemon, newer_build(daemon.dir().parent_path())));
    const std::string handed_over = late_replay("S");
    EXPECT_LT(handed_over.size(), 64u << 10);
    EXPECT_TRUE(handed_over.ends_with("\x1b_"));

    AttachClient after(daemon.socket(), attach_hello("S"));
    after.type("printf 'A\\033\\\\'; echo EN''DED\r");
    ASSERT_TRUE(after.output_until("ENDED"));
    EXPECT_NE(late_replay("S").find("ENDED"), std::string::npos);
}

}  // namespace
