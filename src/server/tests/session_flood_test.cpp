// Sessions whose programs write as fast as they can, against a real daemon: the other
// sessions and new connections are served meanwhile, the busy session's own reading client
// gets everything, its program can be interrupted, SIGTERM still ends the daemon, and the
// daemon's memory stays flat.
#include "session_clients.h"

#include "TestSupport/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

using namespace tolvad_test;

namespace {

using Clock = std::chrono::steady_clock;

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return 0;
}

// The bytes the process has written so far.
std::uint64_t written_bytes(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);)
        if (line.starts_with("wchar:")) return std::stoull(line.substr(6));
    return 0;
}

// Gone, or ended and waiting to be reaped.
bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// An attach connection read on a thread of its own, which keeps only what the checks need:
// how much output came, the longest wait between two frames, and whether it ended.
class ReadingClient {
public:
    // `check` sees every piece of output, in order.
    ReadingClient(const std::filesystem::path& socket, const json& hello,
                  std::function<void(std::string_view)> check = {})
        : client_(socket), check_(std::move(check)) {
        client_.send(hello.dump() + "\n");
        reply = client_.line().value_or("");
        thread_ = std::thread([this] { run(); });
    }
    ~ReadingClient() {
        ::shutdown(client_.fd(), SHUT_RDWR);
        thread_.join();
    }

    void type(const std::string& bytes) {
        client_.send(protocol::AttachFrame{protocol::AttachFrame::Input{bytes}}.encode());
    }

    // Types `bytes`, then reads until the output after them holds `text`; false on time-out.
    bool type_until(const std::string& bytes, const std::string& text, std::chrono::milliseconds limit = 20s) {
        {
            std::lock_guard lock(mutex_);
            watched_ = text;
            window_.clear();
            seen_ = false;
        }
        type(bytes);
        std::unique_lock lock(mutex_);
        const bool found = changed_.wait_for(lock, limit, [&] { return seen_; });
        watched_.clear();
        return found;
    }
    // Forgets the longest gap so far.
    void restart_gaps() {
        std::lock_guard lock(mutex_);
        longest_gap_ = {};
        last_frame_ = Clock::now();
    }
    Clock::duration longest_gap() {
        std::lock_guard lock(mutex_);
        return std::max(longest_gap_, Clock::now() - last_frame_);
    }
    std::size_t received() const { return received_.load(); }
    bool ended() const { return ended_.load(); }

    std::string reply;

private:
    void run() {
        for (;;) {
            auto header = client_.bytes(protocol::kFrameHeaderSize, 600s);
            if (!header) break;
            auto parsed = protocol::parse_frame_header(std::span<const std::uint8_t, protocol::kFrameHeaderSize>(
                reinterpret_cast<const std::uint8_t*>(header->data()), protocol::kFrameHeaderSize));
            if (!parsed) break;
            auto payload = client_.bytes(parsed->length, 600s);
            if (!payload) break;
            std::lock_guard lock(mutex_);
            const auto now = Clock::now();
            longest_gap_ = std::max(longest_gap_, now - last_frame_);
            last_frame_ = now;
            if (parsed->type != 3) continue;
            received_ += payload->size();
            if (check_) check_(*payload);
            if (watched_.empty()) continue;
            window_ += *payload;
            if (window_.find(watched_) != std::string::npos) {
                seen_ = true;
                watched_.clear();
                changed_.notify_all();
            } else if (window_.size() > watched_.size()) {
                window_.erase(0, window_.size() - watched_.size());
            }
        }
        ended_ = true;
    }

    Client client_;
    std::function<void(std::string_view)> check_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string watched_;
    std::string window_;  // the end of the output since the watch began
    bool seen_ = false;
    Clock::time_point last_frame_ = Clock::now();
    Clock::duration longest_gap_{};
    std::atomic<std::size_t> received_{0};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// Whether the daemon ends the connection, waited for without reading: a client that read
// would no longer be one that does not read.
bool ends_unread(Client& client) {
    return Testing::until([&] {
        pollfd wanted{client.fd(), POLLRDHUP, 0};
        return ::poll(&wanted, 1, 0) == 1 && (wanted.revents & (POLLRDHUP | POLLHUP)) != 0;
    });
}

// How long a new control connection waits for the end of its opening.
std::optional<Clock::duration> time_to_replayed(const std::filesystem::path& socket) {
    const auto start = Clock::now();
    Client client(socket);
    client.send("{\"role\":\"control\",\"protocol\":1}\n");
    while (auto line = client.line())
        if (line->find("\"type\":\"replayed\"") != std::string::npos) return Clock::now() - start;
    return std::nullopt;
}

// The process id of `program` once it is the session's foreground process.
std::optional<pid_t> foreground_of(ControlClient& control, const std::string& session, const std::string& program) {
    for (;;) {
        json event = control.next("foreground");
        if (event.is_null()) return std::nullopt;
        if (event.value("session", "") == session && event.contains("process") && event["process"].is_object() &&
            event["process"].value("name", "") == program)
            return event.at("pid").get<pid_t>();
    }
}

class Flooding : public ::testing::Test {
protected:
    Daemon daemon{{"TOLVA_SHELL=/bin/sh"}};
    TempDir work;
    ControlClient control{daemon.socket()};

    // A new /bin/sh session, attached, at its prompt.
    std::unique_ptr<ReadingClient> shell(const std::string& id, std::function<void(std::string_view)> check = {}) {
        auto client = std::make_unique<ReadingClient>(daemon.socket(), attach_hello(id, sh_create(work.path())),
                                                      std::move(check));
        EXPECT_NE(client->reply.find("\"attached\""), std::string::npos) << client->reply;
        EXPECT_TRUE(client->type_until("echo READY-$((6*7))\r", "READY-42"));
        return client;
    }
};

struct FloodCase {
    const char* name;
    int busy_sessions;
    bool busy_client_reads;
    std::chrono::seconds lasting;
};

class Flood : public Flooding, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(Flood, EverythingElseStaysServedAndTheDaemonStaysSmall) {
    const FloodCase& flood = GetParam();
    auto quiet = std::make_unique<AttachClient>(daemon.socket(), attach_hello("QUIET", sh_create(work.path())));
    ASSERT_TRUE(quiet->attached());
    quiet->type("echo READY-$((6*7))\r");
    ASSERT_TRUE(quiet->output_until("READY-42"));

    // A client that does not read is a plain connection nobody reads from.
    std::vector<std::string> ids;
    std::vector<std::unique_ptr<ReadingClient>> readers;
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < flood.busy_sessions; ++i) {
        ids.push_back("BUSY" + std::to_string(i));
        readers.push_back(shell(ids.back()));
    }
    const pid_t daemon_pid = daemon.process().pid();

    std::vector<pid_t> floods;
    for (int i = 0; i < flood.busy_sessions; ++i) {
        readers[i]->type("yes\r");
        auto pid = foreground_of(control, ids[i], "yes");
        ASSERT_TRUE(pid) << ids[i];
        floods.push_back(*pid);
    }
    if (!flood.busy_client_reads) {
        // The readers give way to clients of the same sessions that never read.
        for (const auto& id : ids) {
            idle.push_back(std::make_unique<Client>(daemon.socket()));
            idle.back()->send(attach_hello(id).dump() + "\n");
            auto reply = idle.back()->line();
            ASSERT_TRUE(reply && reply->find("\"attached\"") != std::string::npos);
        }
        readers.clear();
    }
    for (auto& reader : readers) reader->restart_gaps();
    // Each terminal fills its history at once, which it keeps by design: memory counts from then.
    // A program that wrote twice the bytes a history holds has filled it, each row of two bytes
    // taking more than two there.
    constexpr std::uint64_t history_filled = 2 * 10'000'000;
    ASSERT_TRUE(Testing::until([&] {
        return std::all_of(floods.begin(), floods.end(), [](pid_t pid) { return written_bytes(pid) > history_filled; });
    })) << "the flood stopped before the history was full";
    const long memory_before = resident_kib(daemon_pid);

    // Served means answered while the flood goes on; how fast is the stall benchmark's to measure.
    // The bounds are far above a quiet machine's figures, so a loaded one does not fail them.
    constexpr auto served = 10s;
    const auto end = Clock::now() + flood.lasting;
    for (int probe = 0; Clock::now() < end; ++probe) {
        const std::string mark = "p" + std::to_string(probe) + ".";
        const auto typed = Clock::now();
        quiet->type(mark);
        ASSERT_TRUE(quiet->output_until(mark)) << "probe " << probe;
        EXPECT_LE(Clock::now() - typed, served) << "echo at probe " << probe;

        const auto replayed = time_to_replayed(daemon.socket());
        ASSERT_TRUE(replayed) << "probe " << probe;
        EXPECT_LE(*replayed, served) << "opening at probe " << probe;

        EXPECT_LE(resident_kib(daemon_pid) - memory_before, 64 << 10) << "memory at probe " << probe;
        for (auto& reader : readers) {
            EXPECT_FALSE(reader->ended()) << "a reading client was dropped at probe " << probe;
            EXPECT_LE(reader->longest_gap(), served) << "output stalled at probe " << probe;
        }
        std::this_thread::sleep_for(400ms);
    }
    for (auto& reader : readers) EXPECT_GT(reader->received(), 1u << 20);
    // A client that does not read is dropped once it is far enough behind, however long the
    // flood takes to get it there.
    for (auto& client : idle) EXPECT_TRUE(ends_unread(*client));

    // Ctrl-C reaches every flooding program; a client that did not read has been dropped by
    // now, so a new one types it (a client reads its screen before it may type).
    for (int i = 0; i < flood.busy_sessions; ++i) {
        std::optional<ReadingClient> typist;
        if (!flood.busy_client_reads) typist.emplace(daemon.socket(), attach_hello(ids[i], nullptr, true));
        const auto sent = Clock::now();
        (typist ? *typist : *readers[i]).type("\x03");
        while (!process_ended(floods[i]) && Clock::now() - sent < 20s) std::this_thread::sleep_for(5ms);
        EXPECT_LE(Clock::now() - sent, served) << "Ctrl-C to " << ids[i];
    }

    // SIGTERM while a program floods again.
    ReadingClient typist(daemon.socket(), attach_hello(ids[0], nullptr, true));
    typist.type("yes\r");
    ASSERT_TRUE(foreground_of(control, ids[0], "yes"));
    ::kill(daemon_pid, SIGTERM);
    auto finished = daemon.process().wait(20s);
    ASSERT_TRUE(finished) << "SIGTERM did not end the daemon";
    EXPECT_EQ(finished->status, 0);
}

INSTANTIATE_TEST_SUITE_P(Sessions, Flood,
                         ::testing::Values(FloodCase{"OneWithAReadingClient", 1, true, 30s},
                                           FloodCase{"OneWithAClientThatDoesNotRead", 1, false, 15s},
                                           FloodCase{"EightAtOnce", 8, true, 15s}),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the output with the lines a program writes, as the terminal turns them: each
// line feed preceded by a carriage return.
class LinesCheck {
public:
    // The output before the line that begins with `first` is not checked.
    LinesCheck(std::string first, std::function<std::string(std::size_t)> line, std::size_t lines)
        : first_(std::move(first)), line_(std::move(line)), lines_(lines) {}
    void operator()(std::string_view output) {
        for (char c : output) {
            if (failed_ || done()) return;
            if (!started_) {
                window_ += c;
                if (window_.ends_with(first_)) {
                    started_ = true;
                    expected_ = line_(0);
                    at_ = first_.size();
                } else if (window_.size() > first_.size()) {
                    window_.erase(0, 1);
                }
                continue;
            }
            if (c == '\r') continue;
            if (at_ == expected_.size()) {
                ++number_;
                expected_ = line_(number_);
                at_ = 0;
            }
            if (c != expected_[at_++]) failed_ = true;
        }
    }
    bool done() const { return started_ && number_ + 1 == lines_ && at_ == expected_.size(); }
    bool failed() const { return failed_; }
    std::size_t lines_matched() const { return number_; }

private:
    std::string first_;
    std::function<std::string(std::size_t)> line_;
    std::size_t lines_;
    std::string window_, expected_;
    std::size_t at_ = 0, number_ = 0;
    bool started_ = false, failed_ = false;
};

TEST_F(Flooding, AHundredMegabytesReachAReadingClientWhole) {
    constexpr std::size_t lines = 1'000'000;
    auto line = [](std::size_t n) {
        const std::string number = std::to_string(n);
        return std::string(8 - number.size(), '0') + number +
               " the quick brown fox jumps over the lazy dog, 终端输出 \x1b[1;32mok\x1b[0m 0123456789 ~!@#$%^&*()\n";
    };
    const auto file = work.path() / "lines.txt";
    {
        std::ofstream out(file, std::ios::binary);
        for (std::size_t n = 0; n < lines; ++n) out << line(n);
    }
    LinesCheck check(line(0).substr(0, 12), line, lines);
    std::mutex check_mutex;
    auto client = shell("CAT", [&](std::string_view output) {
        std::lock_guard lock(check_mutex);
        check(output);
    });
    ASSERT_TRUE(client->type_until("cat " + file.string() + "; echo END-$((6*7))\r", "END-42", 600s));
    std::lock_guard lock(check_mutex);
    EXPECT_FALSE(check.failed()) << "after line " << check.lines_matched();
    EXPECT_TRUE(check.done()) << "only " << check.lines_matched() << " lines";
    EXPECT_FALSE(client->ended());
}

}  // namespace
