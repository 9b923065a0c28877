// Clients that send more than the daemon can pass on, against a real daemon: what the daemon
// holds for them stays bounded, and the other sessions go on answering meanwhile.
#include "network_linked_daemon.h"
#include "session_clients.h"
#include "workspace_client.h"

#include "vt/terminal.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <thread>

using namespace tolvad_test;

namespace {

using Clock = std::chrono::steady_clock;

// Sends `bytes` until all are gone or the daemon stops taking them: no room for a good
// while means it stopped reading. How much went out.
std::size_t send_until_refused(int fd, const std::string& bytes, std::size_t times, int patience_ms = 3000) {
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
            if (::poll(&wanted, 1, patience_ms) <= 0) return sent;
        }
    }
    return sent;
}

// A daemon whose link is on, so that stalled clients may also be a paired device's streams.
class Stalling : public ::testing::Test, protected LinkedDaemon {
protected:
    Stalling() : LinkedDaemon({"TOLVA_SHELL=/bin/sh"}) {}

    Daemon& daemon = daemon_;
    TempDir work;

    // A new /bin/sh session, attached, at its prompt.
    std::unique_ptr<AttachClient> shell(const std::string& id) {
        auto client = std::make_unique<AttachClient>(daemon.socket(), attach_hello(id, sh_create(work.path())));
        EXPECT_TRUE(client->attached()) << client->reply.dump();
        client->type("echo READY-$((6*7))\r");
        EXPECT_TRUE(client->output_until("READY-42"));
        return client;
    }

    // A session showing the longest replay there is.
    std::unique_ptr<AttachClient> big_coloured_screen(const std::string& id) {
        files_test::write_file(work.path() / (id + ".txt"), coloured_screen_text());
        auto client = std::make_unique<AttachClient>(daemon.socket(),
                                                     attach_hello(id, sh_create(work.path()), false, false, 1000, 500));
        EXPECT_TRUE(client->attached()) << client->reply.dump();
        client->type("cat " + id + ".txt; echo SH''OWN\r");
        EXPECT_TRUE(client->output_until("SHOWN"));
        return client;
    }

    // The quiet session still echoes what it is sent (bounds are generous: this is about
    // answering at all, not about speed).
    static void answers(AttachClient& quiet, const std::string& mark) {
        quiet.type("echo " + mark + "-$((6*7))\r");
        EXPECT_TRUE(quiet.output_until(mark + "-42")) << mark;
    }
};

// The Input of `client` for a program that never reads its terminal, offered until the
// daemon stops taking it.
void flood_a_program_that_does_not_read(AttachClient& client) {
    client.type("stty raw -echo; echo SLE''EPING; exec sleep 100000\r");
    ASSERT_TRUE(client.output_until("SLEEPING"));
    const std::string frame = protocol::AttachFrame{protocol::AttachFrame::Input{std::string(1 << 20, 'x')}}.encode();
    EXPECT_LT(send_until_refused(client.fd(), frame, 256), 64u << 20) << "the daemon took every byte";
}

TEST_F(Stalling, InputForAProgramThatDoesNotReadWaitsInTheClient) {
    auto quiet = shell("QUIET");
    auto stuck = shell("STUCK");
    const long before = resident_kib(daemon.process().pid());
    flood_a_program_that_does_not_read(*stuck);
    EXPECT_LT(resident_kib(daemon.process().pid()) - before, 48 << 10);
    answers(*quiet, "WHILE-STUCK");
}

TEST_F(Stalling, AStormOfResizesEndsAtTheLastSizeAndOthersAnswerMeanwhile) {
    auto quiet = shell("QUIET");
    auto stormy = shell("STORMY");
    // A history to reflow, then a silent program.
    stormy->type(
        "i=0; while [ $i -lt 3000 ]; do echo line $i of a history to reflow; i=$((i+1)); done; echo FI''LLED\r");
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
    EXPECT_TRUE(stormy->output_until("31 101"));
}

// The others answer: a control connection opens and a stamp is answered.
void opens_and_stamps(const std::filesystem::path& socket) {
    Client opening(socket);
    opening.send("{\"role\":\"control\",\"protocol\":1}\n");
    bool replayed = false;
    while (auto line = opening.line())
        if ((replayed = line->find("\"type\":\"replayed\"") != std::string::npos)) break;
    EXPECT_TRUE(replayed);
    Client stamp(socket);
    stamp.send(json{{"role", "workspace"}, {"protocol", 1}, {"request", {{"op", "stamp"}, {"path", "/"}}}}.dump() +
               "\n");
    const auto answer = stamp.line();
    EXPECT_TRUE(answer && answer->find("\"stamp\"") != std::string::npos);
}

TEST_F(Stalling, AReplayReadSlowlyWhileTheSessionWritesLosesAndRepeatsNothing) {
    auto big = big_coloured_screen("BIG");
    big->type("i=0; while [ $i -lt 4000 ]; do echo count $i; i=$((i+1)); done; echo COUNT''ED\r");
    ASSERT_TRUE(big->output_until("count 1000\r\n", 60s));
    // Attached halfway through, and not read until the counting is over.
    AttachClient watcher(daemon.socket(), attach_hello("BIG", nullptr, true, false, 1000, 500));
    ASSERT_TRUE(watcher.attached());
    ASSERT_TRUE(big->output_until("COUNTED", 60s));
    ASSERT_TRUE(watcher.output_until("COUNTED"));
    // What the watcher was shown, replayed into a terminal of its own: every count once, in order.
    auto terminal = vt::Terminal::create(1000, 500);
    ASSERT_TRUE(terminal);
    for (std::size_t at = 0; at < watcher.output.size(); at += 64 << 10)
        (*terminal)->write(std::string_view(watcher.output).substr(at, 64 << 10));
    vt::FormatterTerminalOptions plain;
    plain.trim = true;
    const std::string shown = (*terminal)->format(plain).value();
    std::size_t at = shown.find("count 0\n");
    ASSERT_NE(at, std::string::npos) << "the watcher was not shown the first count";
    for (int i = 0; i < 4000; ++i) {
        const std::string line = "count " + std::to_string(i) + "\n";
        ASSERT_EQ(shown.compare(at, line.size(), line), 0) << "at count " << i;
        at += line.size();
    }
}

// Sizes from `client`, bursts of them while the daemon takes them, until it is dropped.
class ResizeStorm {
public:
    explicit ResizeStorm(AttachClient& client)
        : thread_([this, fd = client.fd()] {
              const std::string burst = wide_resizes(64);
              while (!calm_) sent_ += send_until_refused(fd, burst, 1, 100);
          }) {}
    ~ResizeStorm() {
        calm_ = true;
        thread_.join();
    }
    bool begun() const { return sent_ > 0; }

private:
    std::atomic<bool> calm_ = false;
    std::atomic<std::size_t> sent_ = 0;
    std::thread thread_;
};

TEST_F(Stalling, AResizeStormOverAFullWideHistoryHoldsUpNoOpeningEchoHookMessageOrDevice) {
    // The first session, where sessions once went to the worker that accepts connections.
    auto stormy = big_coloured_screen("STORMY");
    // One session more than the daemon has workers: one of them shares the stormy one's worker.
    std::vector<std::unique_ptr<AttachClient>> others;
    for (unsigned i = 0; i <= std::thread::hardware_concurrency(); ++i)
        others.push_back(shell("O" + std::to_string(i)));
    ControlClient control(daemon.socket());
    auto phone = paired_device("BESIDE-STORM");
    {
        ResizeStorm storm(*stormy);
        ASSERT_TRUE(Testing::until([&] { return storm.begun(); }));
        opens_and_stamps(daemon.socket());
        const auto stream = phone->open_stream("{\"role\":\"control\",\"protocol\":1}\n");
        const auto welcome = phone->line(stream, Testing::patience);
        EXPECT_TRUE(welcome && welcome->find("\"welcome\"") != std::string::npos) << welcome.value_or("none");
        for (std::size_t i = 0; i < others.size(); ++i) answers(*others[i], "BESIDE-STORM-" + std::to_string(i));
        Client hook(daemon.hooks());
        hook.send(json{{"agent", "claude"}, {"session", "O0"}}.dump() + "\n" +
                  json{{"hook_event_name", "Notification"}, {"message", "beside the storm"}}.dump());
        ::shutdown(hook.fd(), SHUT_WR);
        EXPECT_EQ(control.next("hook")["session"], "O0");
    }
    // The storm's last size is the session's.
    stormy->resize(1000, 500);
    stormy->type("stty size\r");
    EXPECT_TRUE(stormy->output_until("500 1000"));
}

TEST_F(Stalling, EveryKindStalledAtOnceLeavesTheDaemonWithinItsBudgetAndAnswering) {
    auto big = big_coloured_screen("BIG");
    auto quiet = shell("QUIET");
    auto stuck = shell("STUCK");
    files_test::write_file(work.path() / "big", std::string(8 << 20, 'b'));
    const long before = resident_kib(daemon.process().pid());

    flood_a_program_that_does_not_read(*stuck);
    std::vector<std::unique_ptr<Client>> stalled;
    auto connect = [&](const std::string& first) {
        stalled.push_back(std::make_unique<Client>(daemon.socket()));
        stalled.back()->send(first);
    };
    const json download = {{"role", "workspace"},
                           {"protocol", 1},
                           {"request", {{"op", "download"}, {"path", (work.path() / "big").string()}}}};
    for (int i = 0; i < 20; ++i) {
        connect("{\"role\":\"control\",\"protocol\":1}\n");                           // never reads its events
        connect(attach_hello("QUIET", nullptr, true).dump() + "\n");                  // never reads the screen
        connect(download.dump() + "\n");                                              // never reads the file
        connect(attach_hello("BIG", nullptr, true, false, 1000, 500).dump() + "\n");  // never reads a long replay
    }
    // Request lines begun and never ended: together far more than the daemon's budget.
    const std::string half_line =
        "{\"role\":\"control\",\"protocol\":1}\n{\"type\":\"prompt\",\"text\":\"" + std::string(16u << 20, 'a');
    for (int i = 0; i < 24; ++i) {
        stalled.push_back(std::make_unique<Client>(daemon.socket()));
        send_until_refused(stalled.back()->fd(), half_line, 1, 1000);
    }
    // And Input frames begun and never ended.
    std::vector<std::unique_ptr<AttachClient>> typists;
    const std::string half_frame =
        protocol::AttachFrame{protocol::AttachFrame::Input{std::string(16u << 20, 'x')}}.encode().substr(0, 15u << 20);
    for (int i = 0; i < 12; ++i) {
        typists.push_back(std::make_unique<AttachClient>(daemon.socket(), attach_hello("QUIET", nullptr, true)));
        send_until_refused(typists.back()->fd(), half_frame, 1, 1000);
    }
    // The budget, plus what the allocator keeps of the pieces it handed out and of the
    // replays' one shared capture; without the budget these clients hold far more.
    EXPECT_LT(resident_kib(daemon.process().pid()) - before, (256 + 192) << 10);

    // Meanwhile the others are answered.
    answers(*big, "BIG-WHILE-ALL-STALL");
    answers(*quiet, "WHILE-ALL-STALL");
    opens_and_stamps(daemon.socket());
}

// Many clients of one kind that stall, from the daemon's socket or as the streams of one paired
// device's link: the daemon holds little for them, and the others go on being answered.
enum class From { local, device };

struct StalledKind {
    const char* name;
    int clients;
    long grows_at_most_kib;  // 0 where what is held is not the point
    // What each of them sends before it stalls; the folder is the device's project.
    std::function<std::string(const std::filesystem::path& folder)> first_bytes;
};

const std::vector<StalledKind>& stalled_kinds() {
    static const std::vector<StalledKind> kinds = {
        // The connections' budget, and what the allocator and a device's link keep around it.
        {"request lines never ended", 24, (256 + 128) << 10,
         [](const std::filesystem::path&) {
             return "{\"role\":\"control\",\"protocol\":1}\n{\"type\":\"prompt\",\"text\":\"" +
                    std::string(16u << 20, 'a');
         }},
        {"control streams nobody reads", 60, 64 << 10,
         [](const std::filesystem::path&) { return std::string("{\"role\":\"control\",\"protocol\":1}\n"); }},
        {"watchers of a long replay nobody reads", 60, 64 << 10,
         [](const std::filesystem::path&) {
             return attach_hello("BIG", nullptr, true, false, 1000, 500).dump() + "\n";
         }},
        {"downloads nobody reads", 60, 64 << 10,
         [](const std::filesystem::path& folder) {
             return json{{"role", "workspace"},
                         {"protocol", 1},
                         {"request", {{"op", "download"}, {"path", (folder / "big").string()}}}}
                        .dump() +
                    "\n";
         }},
        {"lists of 100,000 paths", 16, 0,
         [](const std::filesystem::path& folder) {
             json paths = json::array();
             for (int i = 0; i < 100'000; ++i) paths.push_back((folder / ("file" + std::to_string(i))).string());
             return json{{"role", "workspace"},
                         {"protocol", 1},
                         {"request", {{"op", "line_counts"}, {"paths", paths}, {"limit", 100}}}}
                        .dump() +
                    "\n";
         }},
    };
    return kinds;
}

struct StallCase {
    std::size_t kind;
    From from;
};

class StalledFrom : public Stalling, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledFrom, EachKindHoldsLittleAndStopsNothing) {
    const StalledKind& kind = stalled_kinds()[GetParam().kind];
    request(
        json{{"type", "layout"},
             {"projects", {{{"id", "P"}, {"name", "p"}, {"path", work.path().string()}, {"sessions", json::array()}}}}}
            .dump());
    ASSERT_TRUE(next_event("layout"));
    files_test::write_file(work.path() / "big", std::string(8 << 20, 'b'));
    auto big = big_coloured_screen("BIG");
    auto quiet = shell("QUIET");
    std::unique_ptr<LinkClient> device;
    if (GetParam().from == From::device) device = paired_device("STALLING");
    const long before = resident_kib(daemon.process().pid());

    std::vector<std::unique_ptr<Client>> locals;
    for (int i = 0; i < kind.clients; ++i) {
        const std::string first = kind.first_bytes(work.path());
        if (device) {
            // One device's streams share its link: once the daemon stops taking one, it takes no more.
            const auto stream = *device->link().open_stream();
            if (!device->send_unless_refused(stream, first, 1s)) break;
        } else {
            locals.push_back(std::make_unique<Client>(daemon.socket()));
            send_until_refused(locals.back()->fd(), first, 1, 1000);
        }
    }
    const long grown = resident_kib(daemon.process().pid()) - before;
    if (kind.grows_at_most_kib) {
        EXPECT_LT(grown, kind.grows_at_most_kib);
    }
    answers(*big, "BIG-WHILE-STALLED");
    answers(*quiet, "QUIET-WHILE-STALLED");
    opens_and_stamps(daemon.socket());
}

std::vector<StallCase> every_stall_case() {
    std::vector<StallCase> cases;
    for (std::size_t kind = 0; kind < stalled_kinds().size(); ++kind)
        for (const From from : {From::local, From::device}) cases.push_back({kind, from});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, StalledFrom, ::testing::ValuesIn(every_stall_case()),
                         [](const ::testing::TestParamInfo<StallCase>& info) {
                             std::string name = stalled_kinds()[info.param.kind].name;
                             std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                             return name + (info.param.from == From::local ? "_local" : "_device");
                         });

// Frames that each ask the session for something, sent as fast as the daemon takes them by the
// client that sets the session's size: its own local client, or a paired device driving it.
struct CommandFlood {
    const char* name;
    From from;
    bool sizes;  // size frames, else empty Input frames
};

class CommandFloods : public Stalling, public ::testing::WithParamInterface<CommandFlood> {};

// Of sizes only the newest waits, for the session and for each watcher, and an empty Input
// takes room in the session's input like any other: beside silent watchers the daemon stays
// small, another session echoes, a fresh connection opens, and the session ends at the last size.
TEST_P(CommandFloods, WaitInTheClientWhileTheOthersAreServed) {
    const CommandFlood& flood = GetParam();
    auto quiet = shell("QUIET");
    auto flooded = shell("FLOODED");
    std::vector<std::unique_ptr<AttachClient>> silent;  // each told of every size, reading nothing
    for (int i = 0; i < 4; ++i)
        silent.push_back(std::make_unique<AttachClient>(daemon.socket(), attach_hello("FLOODED", nullptr, true)));
    std::unique_ptr<LinkClient> device;
    std::uint32_t stream = 0;
    if (flood.from == From::device) {
        device = paired_device("DRIVING");
        stream = device->open_stream(attach_hello("FLOODED", nullptr, true, true).dump() + "\n");
        const auto reply = device->line(stream);
        ASSERT_TRUE(reply && reply->find("\"attached\"") != std::string::npos) << reply.value_or("none");
    }
    std::string burst;
    for (int i = 0; i < 4096; ++i) {
        const protocol::AttachFrame frame = flood.sizes ? protocol::AttachFrame{protocol::AttachFrame::Resize{
                                                              static_cast<std::uint16_t>(100 + i % 2), 30, 0, 0}}
                                                        : protocol::AttachFrame{protocol::AttachFrame::Input{}};
        burst += frame.encode();
    }
    // What the daemon wrote to the device meanwhile, so that its stream goes on.
    auto take_in = [&] {
        if (!device) return;
        device->stream_ended(stream, 5ms);
        device->received[stream].clear();
    };
    // Each burst whole, however long the daemon takes: a frame cut short would end the stream.
    const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(Testing::patience);
    auto send = [&](const std::string& bytes) -> std::size_t {
        if (!device) return send_until_refused(flooded->fd(), bytes, 1, static_cast<int>(patience.count()));
        const bool taken = device->send_unless_refused(stream, bytes, patience);
        take_in();
        return taken ? bytes.size() : 0;
    };

    const pid_t pid = daemon.process().pid();
    const long before = resident_kib(pid);
    long peak = before;
    std::atomic<bool> calm = false;
    std::atomic<std::size_t> sent = 0;
    std::thread flooding([&] {
        while (!calm) sent += send(burst);
    });
    // Two million frames: queued as they came, they took the daemon past a gigabyte.
    constexpr std::size_t flood_bytes = 2'000'000 * protocol::kFrameHeaderSize;
    const bool flooded_enough = Testing::until([&] {
        peak = std::max(peak, resident_kib(pid));
        return sent >= flood_bytes;
    });
    answers(*quiet, "BESIDE-THE-FLOOD");
    opens_and_stamps(daemon.socket());
    peak = std::max(peak, resident_kib(pid));
    calm = true;
    flooding.join();
    EXPECT_TRUE(flooded_enough) << sent << " bytes taken";
    // The silent watchers' screens and the link's buffers, with room for the allocator.
    EXPECT_LT(peak - before, 32 << 10);

    if (flood.sizes) {
        send(protocol::AttachFrame{protocol::AttachFrame::Resize{90, 25, 0, 0}}.encode());
        // A device's size comes on a connection of its own, which may still hold frames of the flood.
        EXPECT_TRUE(Testing::until([&] { return flooded->output_until("25 90", 200ms); },
                                   [&] {
                                       take_in();
                                       flooded->type("stty size\r");
                                   }));
    } else {
        answers(*flooded, "AFTER-THE-FLOOD");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandFloods,
                         ::testing::Values(CommandFlood{"SizesFromTheSessionsOwnClient", From::local, true},
                                           CommandFlood{"EmptyInputFromTheSessionsOwnClient", From::local, false},
                                           CommandFlood{"SizesFromADeviceDrivingIt", From::device, true},
                                           CommandFlood{"EmptyInputFromADeviceDrivingIt", From::device, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
