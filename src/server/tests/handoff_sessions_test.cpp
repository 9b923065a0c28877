// Sessions of a real tolvad carried through upgrades: shells, screens, output and keys.

#include "attach_program.h"
#include "handoff_daemon.h"
#include "server/core/digest.h"
#include "server/session/screen.h"
#include "vt/terminal.h"
#include "vt/tests/helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>

using namespace tolvad_test;

namespace {

// The parent of a process, from its /proc stat; 0 when it is gone.
pid_t parent_of(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return 0;
    std::istringstream rest(stat.substr(name_end + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

// The first number after `prefix` in `text`.
std::optional<long> number_after(const std::string& text, const std::string& prefix) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(prefix + "([0-9]+)"))) return std::nullopt;
    return std::stol(match[1]);
}

// The lines of `text` that are a number and nothing else.
std::vector<long> numbers_in(const std::string& text) {
    std::istringstream lines(text);
    std::vector<long> numbers;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            numbers.push_back(std::stol(line));
    return numbers;
}

// The history and screen of a terminal fed the bytes of an attach connection, as text.
std::string terminal_text(const std::string& output) {
    auto terminal = vt::Terminal::create(80, 24);
    if (!terminal) return {};
    (*terminal)->write(output);
    vt::FormatterTerminalOptions options;
    options.unwrap = true;
    options.trim = true;
    return (*terminal)->format(options).value_or("");
}

// Types one key through a "keys" request; whether it was typed, or none when the connection
// ended before the answer.
std::optional<bool> type_key(Controller& controller, const std::string& session, const std::string& key) {
    const std::string id = "KEY-" + std::to_string(++controller.requests);
    controller.client.send(json{{"type", "keys"}, {"id", id}, {"session", session}, {"keys", {key}}}.dump() + "\n");
    while (auto answer = controller.next("keyed"))
        if (answer->at("id") == id) return answer->at("ok").get<bool>();
    return std::nullopt;
}

std::string without_blanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

// Waits until the file's last byte is `last`; its content then.
std::string content_ending(const std::filesystem::path& path, char last) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    std::string content;
    while ((content = read_file(path)).empty() || content.back() != last)
        if (std::chrono::steady_clock::now() > deadline)
            break;
        else
            std::this_thread::sleep_for(2ms);
    return content;
}

// The number a file holds, once it holds one.
long counted_in(const std::filesystem::path& path) {
    const std::string content = content_ending(path, '\n');
    return content.empty() ? 0 : std::stol(content);
}

// A daemon with a directory of scripts beside it for its sessions' shells.
class HandoffSessions : public ::testing::Test {
protected:
    std::filesystem::path script(const std::string& name, const std::string& body) const {
        const auto path = daemon.dir().parent_path() / name;
        write_program(path, "#!/bin/sh\n" + body);
        return path;
    }

    // Creates the session and waits for `ready` in its output; answers the shell's pid when
    // the script prints "pid <n>".
    std::unique_ptr<AttachClient> open(const std::string& id, const std::filesystem::path& shell,
                                       const std::string& ready) {
        auto hello = attach_hello(id, sh_create("/", {{"TOLVA_SHELL", shell.string()}}));
        auto attachment = std::make_unique<AttachClient>(daemon.socket(), hello);
        EXPECT_TRUE(attachment->attached()) << attachment->reply.dump();
        EXPECT_TRUE(attachment->output_until(ready)) << attachment->output;
        return attachment;
    }

    void TearDown() override {
        if (HasFailure()) std::cerr << read_file(daemon.dir() / "tolvad.log");
    }

    Daemon daemon;
    std::filesystem::path newer = newer_build(daemon.dir().parent_path());
};

// The replay of the largest coloured screen, as the daemon's terminal makes it.
std::size_t coloured_snapshot_bytes() {
    auto screen = server::session::new_terminal(1000, 500);
    if (!screen) return 0;
    screen->terminal->write(coloured_screen_text());
    return vt::testing::replay_of(*screen->terminal).value_or("").size();
}

TEST_F(HandoffSessions, ShellsAndScreensSurviveTheUpgrade) {
    const auto plain = script("plain.sh", "echo \"pid $$\"\nwhile read line; do echo \"got $line\"; done\n");
    const auto full = script(
        "full.sh",
        "printf '\\033[?1049h\\033[Hfull screen\\npid %s\\n' $$\nwhile read line; do echo \"got $line\"; done\n");
    auto first = open("S1", plain, "pid ");
    auto second = open("S2", full, "pid ");
    first->type("before\r");
    ASSERT_TRUE(first->output_until("got before"));
    const auto first_shell = number_after(first->output, "pid ");
    const auto second_shell = number_after(second->output, "pid ");
    ASSERT_TRUE(first_shell && second_shell);

    AttachProgram terminal(daemon.dir(), "S1");
    ASSERT_TRUE(terminal.shows("got before"));

    Controller before(daemon.socket());
    const auto first_screen = before.screen("S1"), second_screen = before.screen("S2");
    ASSERT_TRUE(first_screen && second_screen);
    EXPECT_NE(second_screen->find("full screen"), std::string::npos);

    ASSERT_TRUE(upgrade_to(daemon, newer));

    const pid_t daemon_pid = daemon.process().pid();
    EXPECT_TRUE(daemon.process().running());
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(daemon_pid) + "/exe"), newer);
    for (const long shell : {*first_shell, *second_shell}) EXPECT_EQ(parent_of(static_cast<pid_t>(shell)), daemon_pid);
    Controller after(daemon.socket());
    EXPECT_EQ(after.build, server::handoff::sha256_file(newer));
    EXPECT_EQ(std::set<std::string>(after.sessions.begin(), after.sessions.end()), (std::set<std::string>{"S1", "S2"}));
    EXPECT_EQ(after.screen("S1"), first_screen);
    EXPECT_EQ(after.screen("S2"), second_screen);

    AttachClient again(daemon.socket(), attach_hello("S1", nullptr, true));
    ASSERT_TRUE(again.attached());
    EXPECT_TRUE(again.output_until("got before"));
    again.type("after\r");
    EXPECT_TRUE(again.output_until("got after"));
    EXPECT_NE(read_file(daemon.dir() / "tolvad.log").find("接手了旧版本的会话 restored=2 total=2"), std::string::npos);

    // The terminal's attach client found the new build by itself and shows the screen again.
    ASSERT_TRUE(terminal.shows("got after")) << terminal.seen;
    terminal.type("from the terminal\r");
    EXPECT_TRUE(terminal.shows("got from the terminal"));
}

// Large coloured screens, programs that never stop writing and many small sessions all go
// over in one upgrade and go on, and the hand-off holds about one session's screen at a time
// on either side of the exec, whatever their number.
TEST_F(HandoffSessions, EverySessionGoesOverWhateverItsSizeAndPaceWithinOneScreensBound) {
    const auto dir = daemon.dir().parent_path();
    const auto text = dir / "coloured.txt";
    std::ofstream(text, std::ios::binary) << coloured_screen_text();
    // Ready once its screen is written, in a file: a client need not read the whole screen.
    const auto coloured = script("coloured.sh", "cat " + text.string() +
                                                    "\n: > \"$0.$1\"\nwhile read line; do echo \"got $line\"; done\n");
    const auto small = script("small.sh", "echo ready\nwhile read line; do echo \"got $line\"; done\n");
    // `yes` in rounds of a mebibyte once told to go, each counted in a file: the count goes on
    // only while the daemon reads the terminal.
    const auto busy =
        script("busy.sh",
               "echo ready\nread go\ni=0\nwhile :; do yes | head -c 1048576; i=$((i+1)); echo $i > \"$0.$1\"; done\n");
    constexpr int coloured_sessions = 4, busy_sessions = 2, small_sessions = 24;
    std::vector<std::unique_ptr<AttachClient>> clients;
    for (int i = 0; i < coloured_sessions; ++i) {
        const auto runner = script("coloured-" + std::to_string(i) + ".sh",
                                   "exec " + coloured.string() + " " + std::to_string(i) + "\n");
        auto hello = attach_hello("COLOURED-" + std::to_string(i), sh_create("/", {{"TOLVA_SHELL", runner.string()}}),
                                  false, false, 1000, 500);
        clients.push_back(std::make_unique<AttachClient>(daemon.socket(), hello));
        ASSERT_TRUE(clients.back()->attached());
        ASSERT_TRUE(
            Testing::until([&] { return std::filesystem::exists(coloured.string() + "." + std::to_string(i)); }));
    }
    for (int i = 0; i < busy_sessions; ++i) {
        // The shell's first argument names its count file; the clients stop reading at once.
        const auto runner =
            script("busy-" + std::to_string(i) + ".sh", "exec " + busy.string() + " " + std::to_string(i) + "\n");
        clients.push_back(open("BUSY-" + std::to_string(i), runner, "ready"));
        clients.back()->type("go\r");
        ASSERT_TRUE(Testing::until([&] { return counted_in(busy.string() + "." + std::to_string(i)) >= 1; }));
    }
    for (int i = 0; i < small_sessions; ++i) clients.push_back(open("SMALL-" + std::to_string(i), small, "ready"));
    Controller before(daemon.socket());
    const auto coloured_screen = before.screen("COLOURED-0");
    ASSERT_TRUE(coloured_screen);

    const pid_t pid = daemon.process().pid();
    const std::size_t resident = status_kib(pid, "VmRSS");
    PeakWatch watch(pid);
    Controller upgrading(daemon.socket());
    upgrading.request_upgrade(newer);
    ASSERT_TRUE(upgrading.handed_over());
    // The new build serves once it has adopted every session, which a loaded machine takes long for.
    const auto adopted = [&] {
        return read_file(daemon.dir() / "tolvad.log").find("接手了旧版本的会话") != std::string::npos;
    };
    ASSERT_TRUE(Testing::until(adopted));
    ASSERT_TRUE(wait_until_serving(daemon.socket()));
    const std::size_t peak = watch.stop();

    const int total = coloured_sessions + busy_sessions + small_sessions;
    EXPECT_NE(read_file(daemon.dir() / "tolvad.log")
                  .find("接手了旧版本的会话 restored=" + std::to_string(total) + " total=" + std::to_string(total)),
              std::string::npos);
    Controller after(daemon.socket());
    EXPECT_EQ(after.sessions.size(), static_cast<std::size_t>(total));
    EXPECT_EQ(after.screen("COLOURED-0"), coloured_screen);
    for (int i = 0; i < busy_sessions; ++i) {
        const auto count = busy.string() + "." + std::to_string(i);
        const long now = counted_in(count);
        EXPECT_TRUE(Testing::until([&] { return counted_in(count) > now + 1; })) << "BUSY-" << i;
    }
    for (const std::string id : {"SMALL-0", "SMALL-23", "COLOURED-3"}) {
        AttachClient again(daemon.socket(), attach_hello(id, nullptr, true));
        ASSERT_TRUE(again.attached()) << id;
        again.type("after\r");
        EXPECT_TRUE(again.output_until("got after")) << id;
    }

    // About one session's record a few times over (its text, its value, its bytes) and a
    // margin for the rest of the daemon's work, not one screen per session.
    const std::size_t bound_kib = (6 * coloured_snapshot_bytes() >> 10) + (64u << 10);
    EXPECT_LE(peak - std::min(peak, resident), bound_kib) << "resident " << resident << " KiB, peak " << peak << " KiB";
}

TEST_F(HandoffSessions, FailedUpgradesLetEverySessionGoOn) {
    const auto echo = script("echo.sh", "echo ready\nwhile read line; do echo \"got $line\"; done\n");
    // Passes both checks, then cannot be executed: the sessions were stopped and must resume.
    const auto lost = script("lost.sh", "[ \"$1\" = handoff-check ] && exit 0\n"
                                        "[ \"$1\" = version ] && chmod -x \"$0\" && echo 'tolvad 9.9.9 (protocol 1)'\n"
                                        "exit 0\n");
    const auto old_format = script("old.sh", "[ \"$1\" = handoff-check ] && exit 3\nexit 0\n");
    const auto not_executable = script("plain.txt", "");
    std::filesystem::permissions(not_executable, std::filesystem::perms::owner_read);
    std::vector<std::unique_ptr<AttachClient>> sessions;
    for (const char* id : {"S1", "S2"}) sessions.push_back(open(id, echo, "ready"));
    const struct {
        std::filesystem::path program;
        std::string error;
    } cases[] = {
        {old_format, old_format.string() + " 认不得这一版的交接文件（exit status: 3）"},
        {not_executable, "跑不了 " + not_executable.string() + "：Permission denied (os error 13)"},
        {lost, "exec " + lost.string() + " 失败: Permission denied (os error 13)"},
    };
    Controller controller(daemon.socket());
    const std::size_t descriptors = settled_count(daemon.process().pid());
    int round = 0;
    for (const auto& [program, error] : cases) {
        SCOPED_TRACE(program);
        controller.request_upgrade(program);
        EXPECT_EQ(controller.upgrade_failure(), error);
        for (auto& session : sessions) {
            const std::string line = "round " + std::to_string(++round);
            session->type(line + "\r");
            EXPECT_TRUE(session->output_until("got " + line));
        }
        EXPECT_TRUE(settles_at(daemon.process().pid(), descriptors));
        EXPECT_FALSE(std::filesystem::exists(daemon.dir() / "handoff.json"));
    }
}

TEST_F(HandoffSessions, NoOutputIsLostOrRepeatedAndEveryKeyArrivesOnce) {
    const auto dir = daemon.dir().parent_path();
    const auto stop = dir / "stop", keys_log = dir / "keys.log";
    // A pause after every hundred numbers: the session's history must still hold the screen
    // from before the upgrade, however slowly the machine upgrades.
    const auto counting = script("count.sh", "seq 1 100000000 | while read n && [ ! -e " + stop.string() +
                                                 " ]; do echo $n; case $n in *00) sleep 0.05;; esac; done\n"
                                                 "echo SEQ-END\nread x\n");
    const auto typing = script("keys.sh", "stty raw -echo\necho ready\nexec cat > " + keys_log.string() + "\n");
    auto counter = open("COUNT", counting, "\n100\r");
    auto keys = open("KEYS", typing, "ready");
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::size_t keys_after_upgrade = 20;

    Controller watcher(daemon.socket());
    const auto screen = watcher.screen("COUNT");
    ASSERT_TRUE(screen);
    const std::vector<long> on_screen = numbers_in(*screen);
    ASSERT_FALSE(on_screen.empty()) << *screen;

    // Keys go one at a time, each once the last was answered, until some went through the
    // new build: a fixed count could all be answered before the old image goes. A key whose
    // answer the upgrade cut off may or may not have been typed: a blank typed after it
    // through the new build shows which, and a key that did not arrive is typed again.
    std::atomic<std::size_t> answered = 0;
    int reconnects = 0;
    std::string confirmed;
    std::thread typist([&] {
        auto controller = std::make_unique<Controller>(daemon.socket());
        std::optional<std::size_t> goal;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!goal || confirmed.size() < *goal) {
            if (std::chrono::steady_clock::now() > deadline) return ADD_FAILURE() << "no key met the upgrade";
            const char key = alphabet[confirmed.size() % alphabet.size()];
            if (auto typed = type_key(*controller, "KEYS", std::string(1, key))) {
                EXPECT_TRUE(*typed);
                confirmed += key;
                ++answered;
                continue;
            }
            ++reconnects;
            if (!wait_until_serving(daemon.socket())) return ADD_FAILURE() << "the new build does not serve";
            controller = std::make_unique<Controller>(daemon.socket());
            EXPECT_EQ(type_key(*controller, "KEYS", "space"), true);
            const std::string arrived = without_blanks(content_ending(keys_log, ' '));
            if (arrived == confirmed + key)
                confirmed += key;
            else if (arrived != confirmed)
                return ADD_FAILURE() << "keys typed: " << confirmed << ", arrived: " << arrived;
            if (!goal) goal = confirmed.size() + keys_after_upgrade;
        }
    });

    // The counting stops once the new build runs in the daemon's process: what the shell wrote
    // since the old build stopped reading waits in the terminal for the new one.
    std::atomic<bool> upgrade_over = false;
    std::thread stopper([&] {
        const auto program = "/proc/" + std::to_string(daemon.process().pid()) + "/exe";
        std::error_code ignored;
        while (!upgrade_over && std::filesystem::read_symlink(program, ignored) != newer)
            std::this_thread::sleep_for(1ms);
        std::ofstream(stop).put('\n');
    });
    while (answered < 20) std::this_thread::sleep_for(1ms);
    const bool upgraded = upgrade_to(daemon, newer);
    upgrade_over = true;
    stopper.join();
    typist.join();
    ASSERT_TRUE(upgraded);
    EXPECT_GE(reconnects, 1);

    ASSERT_FALSE(confirmed.empty());
    EXPECT_EQ(without_blanks(content_ending(keys_log, confirmed.back())), confirmed);
    AttachClient again(daemon.socket(), attach_hello("COUNT"));
    ASSERT_TRUE(again.output_until("SEQ-END"));
    const std::vector<long> held = numbers_in(terminal_text(again.output));
    ASSERT_FALSE(held.empty()) << terminal_text(again.output).substr(0, 400);
    EXPECT_LE(held.front(), on_screen.back()) << "the history no longer reaches back to the upgrade";
    for (std::size_t i = 1; i < held.size(); ++i)
        if (held[i] != held[i - 1] + 1) FAIL() << held[i - 1] << " is followed by " << held[i];
}

}  // namespace
