// What one party makes a real daemon hold counts in that party's own share: past it the party
// is slowed, not refused, and a party beside it (the application's control connection, an
// attach client) is served meanwhile; the daemon stays within its budget, and the slowed
// party's work is answered in full once what it holds drains.
#include "server/tests/network_linked_daemon.h"
#include "server/tests/session_clients.h"
#include "server/tests/transcript_fixture.h"

#include "base/base64.h"
#include "server/core/stream.h"
#include "server/daemon/state.h"
#include "server/session/screen.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>

using namespace tolvad_test;

namespace {

// Another local program (a process of its own), holding `lines` control connections, each
// with a drop request whose line it leaves unfinished after `bytes` of data. It sends only
// system calls after the fork: everything it sends is made before.
class PartialLinesProgram {
public:
    PartialLinesProgram(const std::filesystem::path& socket, int lines, std::size_t bytes) : data_(bytes, 'A') {
        for (int line = 0; line < lines; ++line)
            heads_.push_back(R"({"role":"control","protocol":1})"
                             "\n"
                             R"({"type":"drop","id":"P)" +
                             std::to_string(line) + R"(","session":"NONE","name":"n","data":")");
        ::sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (::pipe2(to_program_, O_CLOEXEC) != 0 || ::pipe2(from_program_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) run(address);
        ::close(to_program_[0]);
        ::close(from_program_[1]);
    }
    ~PartialLinesProgram() {
        ::close(to_program_[1]);
        ::close(from_program_[0]);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    // Once the daemon stopped reading the program's lines: none of them took more for a while.
    bool held() { return report() == 'h'; }
    // Ends each line; whether each was answered (a drop this large is refused by its size).
    bool finished() {
        const char go = 'g';
        if (::write(to_program_[1], &go, 1) != 1) return false;
        return report() == 'd';
    }

private:
    static constexpr std::string_view tail = "\"}\n";
    static constexpr int quiet_ms = 2000;

    char report() {
        pollfd ready{from_program_[0], POLLIN, 0};
        char got = 0;
        if (::poll(&ready, 1, static_cast<int>(Testing::patience.count())) != 1) return 0;
        return ::read(from_program_[0], &got, 1) == 1 ? got : 0;
    }

    // Writes what each connection has left (its head, its data up to `end`) while any takes
    // more, reading what comes back; true once every connection has been answered "dropped"
    // when `answered` asks for it, else once nothing was taken for the quiet time.
    bool pump(std::size_t end, bool answered, int wait_ms) {
        const std::size_t count = heads_.size();
        for (;;) {
            std::array<pollfd, max_lines> polls{};
            bool writing = false, all_answered = true;
            for (std::size_t line = 0; line < count; ++line) {
                polls[line].fd = fds_[line];
                polls[line].events = POLLIN;
                if (sent_[line] < heads_[line].size() + end) {
                    polls[line].events |= POLLOUT;
                    writing = true;
                }
                all_answered = all_answered && dropped_[line];
            }
            if (answered ? all_answered : !writing) return true;
            if (::poll(polls.data(), count, wait_ms) <= 0) return !answered;
            for (std::size_t line = 0; line < count; ++line) {
                if (polls[line].revents & POLLIN) take_answer(line);
                if (!(polls[line].revents & POLLOUT)) continue;
                const std::size_t head = heads_[line].size();
                std::string_view piece;
                if (sent_[line] < head)
                    piece = std::string_view(heads_[line]).substr(sent_[line]);
                else if (sent_[line] < head + data_.size())
                    piece = std::string_view(data_).substr(sent_[line] - head, end - (sent_[line] - head));
                else
                    piece = tail.substr(sent_[line] - head - data_.size());
                const ssize_t n = ::send(fds_[line], piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) sent_[line] += static_cast<std::size_t>(n);
            }
        }
    }
    // Looks for a "dropped" answer in what the connection's peer sends, keeping the end of
    // the last read for a word cut between reads.
    void take_answer(std::size_t line) {
        static constexpr std::string_view word = "\"dropped\"";
        auto& seen = seen_[line];
        const ssize_t n = ::recv(fds_[line], seen.data() + word.size(), seen.size() - word.size(), MSG_DONTWAIT);
        if (n <= 0) return;
        const std::string_view text(seen.data(), word.size() + static_cast<std::size_t>(n));
        if (text.find(word) != std::string_view::npos) dropped_[line] = true;
        std::memmove(seen.data(), text.data() + text.size() - word.size(), word.size());
    }
    [[noreturn]] void run(const ::sockaddr_un& address) {
        ::close(to_program_[1]);
        ::close(from_program_[0]);
        for (std::size_t line = 0; line < heads_.size(); ++line) {
            fds_[line] = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fds_[line], reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(1);
        }
        pump(data_.size(), false, quiet_ms);
        const char held = 'h';
        char go = 0;
        if (::write(from_program_[1], &held, 1) != 1 || ::read(to_program_[0], &go, 1) != 1) ::_exit(1);
        const char done =
            pump(data_.size() + tail.size(), true, static_cast<int>(Testing::patience.count())) ? 'd' : 'x';
        if (::write(from_program_[1], &done, 1) != 1) ::_exit(1);
        (void)::read(to_program_[0], &go, 1);
        ::_exit(0);
    }

    static constexpr std::size_t max_lines = 8;
    std::string data_;
    std::vector<std::string> heads_;
    std::array<int, max_lines> fds_{};
    std::array<std::size_t, max_lines> sent_{};
    std::array<bool, max_lines> dropped_{};
    std::array<std::array<char, 4096>, max_lines> seen_{};
    int to_program_[2] = {-1, -1};
    int from_program_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// The innocent parties' work while another party holds what it may: the application's drop
// of a megabyte and an attach client's input of 100 KiB, each answered.
void innocents_are_served(Daemon& daemon, const std::filesystem::path& folder, const std::string& mark) {
    ControlClient application(daemon.socket());
    auto shell = ready_shell(daemon.socket(), folder, "INNOCENT-" + mark);
    ASSERT_TRUE(shell);
    // Its agent names the folder, where the drop lands.
    Client hook(daemon.hooks());
    hook.send(json{{"version", 1}, {"agent", "claude"}, {"session", "INNOCENT-" + mark}}.dump() + "\n" +
              json{{"hook_event_name", "PreToolUse"}, {"session_id", "c-" + mark}, {"cwd", folder.string()}}.dump());
    ::shutdown(hook.fd(), SHUT_WR);
    ASSERT_EQ(application.next("hook").value("session", ""), "INNOCENT-" + mark);
    application.request({{"type", "drop"},
                         {"id", "APP-" + mark},
                         {"session", "INNOCENT-" + mark},
                         {"name", "drop.bin"},
                         {"data", base::base64_encode(std::string(768u << 10, 'd'))}});
    const json dropped = application.next("dropped");
    ASSERT_FALSE(dropped.is_null()) << "the application's drop was not answered";
    EXPECT_EQ(dropped.value("id", ""), "APP-" + mark);
    EXPECT_FALSE(dropped.value("path", "").empty()) << dropped.dump();
    std::string input;
    while (input.size() < (100u << 10)) input += ": " + std::string(4000, 'a') + "\r";
    shell->type(input + "echo " + mark + "-$((6*7))\r");
    EXPECT_TRUE(shell->output_until(mark + "-42")) << "the attach client's input was not echoed";
}

// Checks what the daemon grew by against `bound_mib`, and records it with the test.
void grew_within(long before_kib, const PeakMemory& peak, long bound_mib) {
    const long grew_mib = (peak.kib() - before_kib) / 1024;
    ::testing::Test::RecordProperty("daemon_grew_MiB", static_cast<int>(grew_mib));
    EXPECT_LT(grew_mib, bound_mib) << "grew by " << grew_mib << " MiB";
}

class Parties : public ::testing::Test {
protected:
    Daemon daemon{{"TOLVA_SHELL=/bin/sh"}};
    TempDir work;
};

// Four partial lines of 40 MiB from one program take only its own room in the connections'
// buffers, one line at a time: the application's drop and a typed frame are read meanwhile,
// the daemon holds one of those lines, and once the program ends them each of its four is
// answered.
TEST_F(Parties, PartialLinesOfOneProgramHoldOnlyItsShare) {
    const long before = resident_kib(daemon.process().pid());
    PartialLinesProgram program(daemon.socket(), 4, 40u << 20);
    {
        PeakMemory peak(daemon.process().pid());
        ASSERT_TRUE(program.held());
        innocents_are_served(daemon, work.path(), "LINES");
        grew_within(before, peak, static_cast<long>(2 * (server::max_line_bytes >> 20)));
    }
    EXPECT_TRUE(program.finished()) << "the program's lines were not all answered";
}

// HOME for a daemon made after it, with the folder its codex transcripts are read from.
struct HomeFolder {
    HomeFolder() { std::filesystem::create_directories(codex()); }
    std::filesystem::path home() const { return dir.path() / "home"; }
    std::filesystem::path codex() const { return home() / ".codex"; }
    TempDir dir;
};

// A linked daemon with a project, a session in it whose codex transcripts may be read, and a
// paired device with its control streams.
class DeviceParties : public ::testing::Test, protected HomeFolder, protected LinkedDaemon {
protected:
    DeviceParties() : LinkedDaemon({"TOLVA_SHELL=/bin/sh", "HOME=" + home().string()}) {
        const json listed{{"id", "P"}, {"name", "p"}, {"path", work.path().string()}, {"sessions", json::array()}};
        request(json{{"type", "layout"}, {"projects", {listed}}}.dump());
        if (!next_event("layout")) throw std::runtime_error("no layout");
        session = ready_shell(daemon_.socket(), work.path(), "S");
        if (!session) throw std::runtime_error("no session");
        device = paired_device("PHONE");
    }

    // The device's next event of `type` on `stream`, skipping others; null when none comes.
    json next_of_device(std::uint32_t stream, const std::string& type) {
        while (auto line = device->line(stream, Testing::patience)) {
            json event = json::parse(*line);
            if (event.value("type", "") == type) return event;
        }
        return nullptr;
    }

    // A transcript of `rows` rows of about `row_bytes` each, numbered from `first`.
    static std::string rows_of(int first, int rows, std::size_t row_bytes) {
        std::string out;
        for (int n = first; n < first + rows; ++n) {
            json entry = transcript_test::codex_entry(n);
            entry["payload"]["message"] = std::to_string(n) + " " + std::string(row_bytes, 'r');
            out += entry.dump() + "\n";
        }
        return out;
    }

    TempDir work;
    std::unique_ptr<AttachClient> session;
    std::unique_ptr<LinkClient> device;
};

// Appended pages that a device's many follows cannot hand over yet are not read: the daemon
// holds a few of them, the innocent parties are served meanwhile, and once the device reads
// each follow gets every row.
TEST_F(DeviceParties, FollowsOfATranscriptHoldOnlyWhatTheirConnectionTakes) {
    constexpr int follows = 64;
    constexpr int rows = 512;  // a page of 500 and one of 12
    const auto transcript = codex() / "rollout.jsonl";
    transcript_test::append_file(transcript, "");
    const auto control = open_control(*device);
    std::string opens;
    for (int f = 0; f < follows; ++f)
        opens += json{{"type", "transcript_open"},
                      {"id", "f" + std::to_string(f)},
                      {"session", "S"},
                      {"path", transcript.string()},
                      {"agent", "codex"}}
                     .dump() +
                 "\n";
    device->send(control, opens);
    for (int f = 0; f < follows; ++f) ASSERT_FALSE(next_of_device(control, "transcript").is_null()) << f;

    const long before = resident_kib(daemon_.process().pid());
    std::map<std::string, int> received;
    {
        PeakMemory peak(daemon_.process().pid());
        transcript_test::append_file(transcript, rows_of(0, rows, 8000));
        innocents_are_served(daemon_, work.path(), "FOLLOWS");
        int all = 0;
        while (all < follows * rows) {
            const json page = next_of_device(control, "transcript");
            ASSERT_FALSE(page.is_null()) << all << " rows came";
            received[page.value("id", "")] += static_cast<int>(page["rows"].size());
            all += static_cast<int>(page["rows"].size());
        }
        grew_within(before, peak, 160);
    }
    for (int f = 0; f < follows; ++f) EXPECT_EQ(received["f" + std::to_string(f)], rows) << f;
}

// Older pages and pictures asked for on three of a device's control streams at once: the
// pages are read as the device takes them, the daemon holds a few, and every answer comes whole.
TEST_F(DeviceParties, OlderPagesAndPicturesOfManyStreamsHoldOnlyWhatTheDeviceTakes) {
    constexpr int streams = 3;
    constexpr int asked = 8;  // on each stream, of each kind
    const auto transcript = codex() / "rollout.jsonl";
    transcript_test::append_file(transcript, rows_of(0, 2000, 8000));
    const std::string picture_data = base::base64_encode(std::string(9u << 20, 'p'));  // 12 MiB of text
    const json picture = {{"type", "image"}, {"source", {{"type", "base64"}, {"data", picture_data}}}};
    const std::uint64_t picture_at = std::filesystem::file_size(transcript);
    transcript_test::append_file(
        transcript, json{{"type", "user"}, {"message", {{"content", json::array({picture})}}}}.dump() + "\n");
    std::vector<std::uint32_t> controls;
    std::string requests;
    for (int s = 0; s < streams; ++s) {
        controls.push_back(open_control(*device));
        device->send(controls.back(), json{{"type", "transcript_open"},
                                           {"id", "t"},
                                           {"session", "S"},
                                           {"path", transcript.string()},
                                           {"agent", "codex"},
                                           {"limit", 1}}
                                              .dump() +
                                          "\n");
    }
    std::vector<json> backlogs;
    for (const auto control : controls) backlogs.push_back(next_of_device(control, "transcript"));

    const long before = resident_kib(daemon_.process().pid());
    PeakMemory peak(daemon_.process().pid());
    for (int s = 0; s < streams; ++s) {
        std::string flood;
        for (int i = 0; i < asked; ++i) {
            flood += json{{"type", "transcript_older"},
                          {"id", "t"},
                          {"epoch", backlogs[s]["epoch"]},
                          {"before", backlogs[s]["start"]},
                          {"limit", 500}}
                         .dump() +
                     "\n";
            flood += json{{"type", "transcript_image"},
                          {"id", "i" + std::to_string(i)},
                          {"session", "S"},
                          {"path", transcript.string()},
                          {"at", picture_at},
                          {"index", 0}}
                         .dump() +
                     "\n";
        }
        device->send(controls[s], flood);
    }
    innocents_are_served(daemon_, work.path(), "OLDER");
    for (const auto control : controls) {
        int pages = 0, pictures = 0;
        while (pages < asked || pictures < asked) {
            const auto line = device->line(control, Testing::patience);
            ASSERT_TRUE(line) << pages << " pages and " << pictures << " pictures came";
            const json event = json::parse(*line);
            if (event.value("type", "") == "transcript") {
                EXPECT_EQ(event["rows"].size(), 500u);
                ++pages;
            } else if (event.value("type", "") == "transcript_image") {
                EXPECT_TRUE(event.value("data", "") == picture_data) << event.value("error", "");
                ++pictures;
            }
        }
    }
    grew_within(before, peak, 160);
}

// A device's sessions count what their terminals may hold: past its share a new one is refused,
// while the desktop's own sessions open as before; a session the device closes makes room.
TEST_F(DeviceParties, ADevicesSessionsPastItsShareAreRefusedAndTheDesktopsAreNot) {
    constexpr std::size_t fitting =
        server::ServerState::device_terminals_share / server::session::terminal_memory_bound;
    const auto control = open_control(*device);
    std::vector<std::string> made;
    auto create = [&](const std::string& id) {
        device->send(control,
                     json{{"type", "create"}, {"id", id}, {"project", "P"}, {"cols", 1000}, {"rows", 500}}.dump() +
                         "\n");
        return next_of_device(control, "create_result");
    };
    for (std::size_t n = 0; n < fitting; ++n) {
        const json result = create(std::to_string(n));
        ASSERT_TRUE(result.contains("session")) << n << ": " << result.dump();
        made.push_back(result["session"]);
    }
    EXPECT_EQ(create("past").value("error", ""), "failed");

    ControlClient local(daemon_.socket());
    local.request({{"type", "create"}, {"id", "mac"}, {"project", "P"}, {"cols", 1000}, {"rows", 500}});
    EXPECT_TRUE(local.next("create_result").contains("session"));
    EXPECT_TRUE(ready_shell(daemon_.socket(), work.path(), "DESKTOP"));

    device->send(control, json{{"type", "close"}, {"session", made.front()}}.dump() + "\n");
    ASSERT_FALSE(next_of_device(control, "exited").is_null());
    EXPECT_TRUE(create("again").contains("session"));
}

// The application's own burst, past the tasks a connection has in flight: forty pictures and
// thirty completions at once are each answered, none "busy".
TEST_F(DeviceParties, TheApplicationsOwnBurstIsAnsweredInFull) {
    const auto transcript = codex() / "rollout.jsonl";
    const std::string picture_data = base::base64_encode(std::string(300u << 10, 'p'));
    const json picture = {{"type", "image"}, {"source", {{"type", "base64"}, {"data", picture_data}}}};
    transcript_test::append_file(
        transcript, json{{"type", "user"}, {"message", {{"content", json::array({picture})}}}}.dump() + "\n");
    ControlClient application(daemon_.socket());
    constexpr int pictures = 40, completions = 30;
    std::string burst;
    for (int i = 0; i < pictures; ++i)
        burst += json{{"type", "transcript_image"},
                      {"id", "i" + std::to_string(i)},
                      {"session", "S"},
                      {"path", transcript.string()},
                      {"at", 0},
                      {"index", 0}}
                     .dump() +
                 "\n";
    for (int i = 0; i < completions; ++i)
        burst += json{{"type", "complete"},
                      {"id", "c" + std::to_string(i)},
                      {"session", "S"},
                      {"kind", "file"},
                      {"query", ""}}
                     .dump() +
                 "\n";
    application.send_raw(burst);
    int seen_pictures = 0, seen_completions = 0;
    while (seen_pictures < pictures || seen_completions < completions) {
        const json answer = application.next_of({"transcript_image", "completions"});
        ASSERT_FALSE(answer.is_null()) << seen_pictures << " pictures and " << seen_completions << " completions";
        EXPECT_FALSE(answer.contains("error")) << answer.dump().substr(0, 200);
        if (answer.value("type", "") == "transcript_image") {
            EXPECT_TRUE(answer.value("data", "") == picture_data) << answer.value("error", "");
            ++seen_pictures;
        } else {
            ++seen_completions;
        }
    }
}

}  // namespace
